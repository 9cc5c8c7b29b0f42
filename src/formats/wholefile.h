// Files written whole or not at all.
#ifndef TQ70_FORMATS_WHOLEFILE_H
#define TQ70_FORMATS_WHOLEFILE_H

class QByteArray;
class QSaveFile;
class QString;

namespace wholefile {

// Whether an existing file may be written in place when no new file may be created in its folder.
enum class InPlace { Allowed, Never };

// Opens the file for writing beside its final name. Where no new file may be created in the folder but an
// existing file may be written, that file is written in place instead, unless `inPlace` forbids it.
bool open(QSaveFile& file, InPlace inPlace = InPlace::Allowed);

// Writes out what is still buffered and puts the file in place; false when any write failed, and then the
// previous file is kept (or, when written in place, left as far as it was written).
bool commit(QSaveFile& file);

// Writes the bytes as the whole file: open, write and commit as above. False when any step failed, with
// the reason in `error` when one is given.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace wholefile

#endif
