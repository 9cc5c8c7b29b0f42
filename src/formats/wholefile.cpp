#include "wholefile.h"

#include <QSaveFile>

namespace wholefile {

bool open(QSaveFile& file, InPlace inPlace)
{
    file.setDirectWriteFallback(inPlace == InPlace::Allowed);
    return file.open(QIODevice::WriteOnly);
}

bool commit(QSaveFile& file)
{
    // A buffered write that fails only while the file closes would not stop the commit; without a
    // commit the file object discards what it wrote.
    return file.flush() && file.commit();
}

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (open(file) && file.write(bytes) == bytes.size() && commit(file))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace wholefile
