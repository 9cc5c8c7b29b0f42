// Tar archives walked member by member, each member's data read in pieces.
#include "tar_archive.h"

#include <QBuffer>
#include <QDataStream>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    TARArchive archive(stream);
    unsigned char piece[700];
    while (archive.next()) {
        TARArchive::Entry& entry = archive.entry();
        if (entry.size() < 0 || entry.type() < 0 || entry.type() > 2)
            std::abort();
        // Read part of every other member, to step over the rest.
        if (entry.name().size() % 2 == 0) {
            int count;
            while ((count = entry.read(piece, sizeof piece)) > 0) {
                if (count > int(sizeof piece))
                    std::abort();
            }
        } else {
            entry.read(piece, 100);
        }
    }
    return 0;
}
