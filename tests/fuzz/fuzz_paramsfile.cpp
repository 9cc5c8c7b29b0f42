// Parameter text files: read by the parameter file's reader and by the plain key and value reader. The bytes
// stand in an in-memory file, so nothing is written to disk.
#include "simpleparamsserializer.h"
#include "slaveparamsserializer.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file for the whole run, reached by its /proc path.
int memoryFile()
{
    static const int fd = memfd_create("params.txt", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    return fd;
}

bool fill(int fd, const uint8_t* data, size_t size)
{
    if (ftruncate(fd, 0) != 0)
        return false;
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memoryFile();
    if (!fill(fd, data, size))
        return 0;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);

    SimpleParamsSerializer store(path);
    SlaveParamsSerializer plain(path);
    store.load(QStringLiteral("Params.show_dose"), QString());
    plain.load(QStringLiteral("Params.show_dose"), QString());
    return 0;
}
