// File-system faults for the writers' tests: a user without override rights (so that folder and file
// permissions hold when the tests run as root), and a disk that fills up after a file was opened.
#ifndef TQ70_TESTS_FILEFAULTS_H
#define TQ70_TESTS_FILEFAULTS_H

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

// While it lives, file access of the calling thread is checked as the user "nobody" when the process runs
// as root (the file-system ids are per thread); otherwise it changes nothing. Folders the test uses must
// be searchable by others.
class UnprivilegedFileAccess
{
public:
    static constexpr unsigned kNobody = 65534;

    UnprivilegedFileAccess()
    {
        if (geteuid() != 0)
            return;
        setfsgid(kNobody);
        setfsuid(kNobody);
        switched_ = setfsuid(unsigned(-1)) == int(kNobody);
    }
    ~UnprivilegedFileAccess()
    {
        if (geteuid() != 0)
            return;
        setfsuid(0);
        setfsgid(0);
    }
    // False when running as root and the ids could not be changed: permission checks do not hold.
    bool holds() const { return geteuid() != 0 || switched_; }

    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

private:
    bool switched_ = false;
};

// While it lives, no file of the process can grow beyond the given size: writes past it fail as on a
// full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// A folder (below a temporary folder, which is made searchable by others) in which nobody may create
// files, holding files that were put there before it was locked. Unlocked again when it goes.
class LockedFolder
{
public:
    LockedFolder(const QTemporaryDir& parent, const QString& name) : path_(parent.filePath(name))
    {
        QFile::setPermissions(parent.path(), kSearchable | QFileDevice::WriteOwner);
        QDir().mkpath(path_);
        QFile::setPermissions(path_, kSearchable);
    }
    ~LockedFolder() { QFile::setPermissions(path_, kSearchable | QFileDevice::WriteOwner); }

    // Puts a file into the folder; everybody may write it when `writable`, nobody otherwise.
    QString addFile(const QString& name, const QByteArray& content, bool writable)
    {
        const QString file = path_ + QLatin1Char('/') + name;
        QFile::setPermissions(path_, kSearchable | QFileDevice::WriteOwner);
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(content);
        out.close();
        const QFileDevice::Permissions readable =
            QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        const QFileDevice::Permissions writes =
            QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        QFile::setPermissions(file, writable ? readable | writes : readable);
        QFile::setPermissions(path_, kSearchable);
        return file;
    }
    const QString& path() const { return path_; }
    // Names in the folder: a writer must leave no temporary file behind.
    QStringList entries() const { return QDir(path_).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private:
    static constexpr QFileDevice::Permissions kSearchable = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                            QFileDevice::ReadOther | QFileDevice::ExeOther;
    QString path_;
};

#endif
