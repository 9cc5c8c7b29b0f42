// Files written whole or not at all.
#ifndef TQ70_FORMATS_WHOLEFILE_H
#define TQ70_FORMATS_WHOLEFILE_H

class QSaveFile;

namespace wholefile {

// Opens the file for writing beside its final name. Where no new file may be created in the folder but an
// existing file may be written, that file is written in place instead.
bool open(QSaveFile& file);

// Writes out what is still buffered and puts the file in place; false when any write failed, and then the
// previous file is kept (or, when written in place, left as far as it was written).
bool commit(QSaveFile& file);

} // namespace wholefile

#endif
