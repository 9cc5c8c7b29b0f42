#include "wholefile.h"

#include <QSaveFile>

namespace wholefile {

bool open(QSaveFile& file)
{
    file.setDirectWriteFallback(true);
    return file.open(QIODevice::WriteOnly);
}

bool commit(QSaveFile& file)
{
    // A buffered write that fails only while the file closes would not stop the commit; without a
    // commit the file object discards what it wrote.
    return file.flush() && file.commit();
}

} // namespace wholefile
