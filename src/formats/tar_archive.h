// Tar archives (POSIX ustar blocks, with GNU long-name records) read member by member from a data stream.
#ifndef TQ70_FORMATS_TAR_ARCHIVE_H
#define TQ70_FORMATS_TAR_ARCHIVE_H

#include <QString>
#include <QtGlobal>

class QDataStream;

// Walks the members of an archive on a stream it does not own (the stream must outlive it); never seeks
// backwards and never writes. Use: next() until it returns false, reading each entry() as far as wanted;
// what is left unread is skipped by the following next().
class TARArchive
{
public:
    // One member: its header, and its data as far as it has been consumed.
    class Entry
    {
    public:
        enum Type { Other = 0, Directory = 1, File = 2 };

        Entry() = default;
        // Reads the member's header (after a GNU long-name record, if any) and leaves the stream at the
        // member's first data byte. Invalid when a header is incomplete, its size is not an octal number
        // below 4 GiB, or the stream ends right after it.
        explicit Entry(QDataStream& stream);

        const QString& name() const { return name_; }
        qint64 size() const { return qint64(size_); }
        int type() const { return type_; }
        bool isValid() const { return valid_; }

        // Reads up to maxLength of the member's data; the number of bytes read (fewer at the end of the data
        // or of the stream), or -1 when nothing can be read (all read, no buffer, invalid, stream error).
        int read(unsigned char* buffer, unsigned int maxLength);
        // Steps the stream past the rest of the data and its padding; the entry is invalid afterwards.
        void finish();

    private:
        friend class TARArchive;

        bool readHeader(const char* block);
        bool readLongName();

        QDataStream* stream_ = nullptr;
        QString name_;
        bool valid_ = false;
        quint64 size_ = 0;
        quint64 position_ = 0;
        int type_ = Other;
    };

    explicit TARArchive(QDataStream& stream);

    // Steps to the next member; true when there is one.
    bool next();
    Entry& entry() { return entry_; }

private:
    QDataStream* stream_;
    Entry entry_;
};

#endif
