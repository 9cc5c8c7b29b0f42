// Stabilisation log files read in either byte order (the first byte chooses), written back and read again:
// the second reading must give the first.
#include "stabilization_log_serializer.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Reads into a record kept across runs (it is large; the reader clears it first).
const Durvik_vx12_stab_file& readLog(const QByteArray& bytes, QDataStream::ByteOrder order, int slot)
{
    static std::unique_ptr<Durvik_vx12_stab_file> files[2] = {std::make_unique<Durvik_vx12_stab_file>(),
                                                              std::make_unique<Durvik_vx12_stab_file>()};
    QDataStream stream(bytes);
    stream.setByteOrder(order);
    stream >> *files[slot];
    return *files[slot];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto order = data[0] & 1 ? QDataStream::LittleEndian : QDataStream::BigEndian;
    const auto& first =
        readLog(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), order, 0);
    if (first.header.record_count == 0)
        return 0;
    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    out.setByteOrder(order);
    out << first;
    const auto& second = readLog(written, order, 1);
    if (std::memcmp(&first, &second, sizeof(Durvik_vx12_stab_file)) != 0)
        std::abort();
    return 0;
}
