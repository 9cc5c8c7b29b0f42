// Files written whole: in place only where allowed when the folder takes no new file, and a write that
// fails after opening reported with its reason while the old file stays.
#include "filefaults.h"
#include "wholefile.h"

#include <QSaveFile>
#include <QTest>

class WholeFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void lockedFolder_data()
    {
        QTest::addColumn<bool>("inPlaceAllowed");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("in place allowed") << true << QByteArray("new");
        QTest::newRow("never in place") << false << QByteArray("old");
    }

    // An existing file that may be written, in a folder where no file may be created.
    void lockedFolder()
    {
        QFETCH(bool, inPlaceAllowed);
        QFETCH(QByteArray, content);
        LockedFolder locked(dir, QStringLiteral("locked"));
        const QString target = locked.addFile(QStringLiteral("file.txt"), "old", true);
        bool written = false;
        {
            UnprivilegedFileAccess user;
            QVERIFY(user.holds());
            QSaveFile file(target);
            written = wholefile::open(file, inPlaceAllowed ? wholefile::InPlace::Allowed
                                                           : wholefile::InPlace::Never) &&
                      file.write("new") == 3 && wholefile::commit(file);
        }
        QCOMPARE(written, inPlaceAllowed);
        QCOMPARE(readAll(target), content);
        QCOMPARE(locked.entries(), QStringList(QStringLiteral("file.txt")));
    }

    void fullDiskKeepsTheOldFile()
    {
        const QString target = dir.filePath(QStringLiteral("full.txt"));
        QVERIFY(wholefile::write(target, "old"));
        QString error;
        {
            FileSizeLimit full(100);
            QVERIFY(!wholefile::write(target, QByteArray(1000, 'n'), &error));
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(target), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList(QStringLiteral("full.txt")));
    }
};

QTEST_GUILESS_MAIN(WholeFileTest)
#include "test_wholefile.moc"
