/*
 * Tests TARArchive on archives built in memory block by block and on archives made by the system's
 * tar. The helpers lay out 512-byte headers at fixed field offsets, pad data to whole blocks and
 * add GNU long-name records. Each crafted case isolates one rule of the reader: how the octal size
 * is parsed, which members are reported, how names are assembled, or how unread data is skipped.
 * Every case calls next() to reach an entry, then entry().read() until it stops returning bytes,
 * and compares the names, sizes, types and data collected.
 */
#include "tar_archive.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One walked member: the entry's reported name, size and type, with the bytes actually read, which
// may fall short of size when the stream is cut.
struct Member
{
    QString name;
    qint64 size;
    int type;
    QByteArray data;
};

// Every member of an archive with all of its data, read in pieces of 100 bytes.
QList<Member> walk(QIODevice& device)
{
    QDataStream stream(&device);
    TARArchive archive(stream);
    QList<Member> members;
    // Each entry is read until read() stops returning bytes; it returns -1 once the member's data
    // is used up.
    while (archive.next()) {
        TARArchive::Entry& entry = archive.entry();
        Member m{entry.name(), entry.size(), entry.type(), {}};
        unsigned char piece[100];
        int count;
        while ((count = entry.read(piece, sizeof piece)) > 0)
            m.data.append(reinterpret_cast<const char*>(piece), count);
        members << m;
    }
    return members;
}

// Takes the bytes by value so the QBuffer can point at a local copy for the duration of the walk.
QList<Member> walk(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return walk(buffer);
}

// Byte i is seed + 7i, so contents differ by position and by seed.
QByteArray content(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

QByteArray octal(quint64 value)
{
    // Eleven zero-padded octal digits and a NUL fill the 12-byte size field; 1000 becomes
    // 00000001750.
    return QByteArray::number(value, 8).rightJustified(11, '0') + '\0';
}

// A header block: name, raw size field, type flag and, optionally, magic and name prefix.
QByteArray header(const QByteArray& name, const QByteArray& sizeField, char flag,
                  const QByteArray& magic = {}, const QByteArray& prefix = {})
{
    // Fields sit at the ustar offsets: name at 0, size at 124, type flag at 156, magic at 257 and
    // name prefix at 345; anything not given stays NUL.
    QByteArray block(512, '\0');
    block.replace(0, name.size(), name);
    block.replace(124, sizeField.size(), sizeField);
    block[156] = flag;
    block.replace(257, magic.size(), magic);
    block.replace(345, prefix.size(), prefix);
    return block;
}

// Data padded to whole blocks.
QByteArray blocks(const QByteArray& data)
{
    // 1000 bytes gain 24 zeros to reach 1024; a multiple of 512, including 0, gains nothing.
    return data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

QByteArray member(const QByteArray& name, const QByteArray& data, char flag = '0')
{
    return header(name, octal(quint64(data.size())), flag) + blocks(data);
}

// A GNU long-name record for the member that follows.
QByteArray longName(const QByteArray& name)
{
    // The record's data is the name plus a NUL, so a 700-byte name needs two data blocks.
    return member("././@LongLink", name + '\0', 'L');
}

// Two zero blocks mark the end of an archive.
const QByteArray kEnd(1024, '\0');

} // namespace

class TestTarArchive : public QObject
{
    Q_OBJECT

private slots:
    // One member of 1000 bytes: read in pieces, then the padding is skipped and the end block found.
    void memberOf1000Bytes()
    {
        QByteArray bytes = member("data.bin", content(1000, 3)) + kEnd;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        TARArchive archive(stream);
        QVERIFY(archive.next());
        TARArchive::Entry& entry = archive.entry();
        QCOMPARE(entry.name(), QStringLiteral("data.bin"));
        QCOMPARE(entry.size(), qint64(1000));
        QCOMPARE(entry.type(), int(TARArchive::Entry::File));
        unsigned char piece[600];
        QCOMPARE(entry.read(piece, 600), 600);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(piece), 600), content(1000, 3).left(600));
        // Of 1000 bytes, 600 came first, leaving 400; after that read returns -1 rather than 0.
        QCOMPARE(entry.read(piece, 600), 400);
        QCOMPARE(entry.read(piece, 600), -1);
        // The walk stops at the first zero block, and asking again keeps returning false.
        QVERIFY(!archive.next());
        QCOMPARE(buffer.pos(), qint64(512 + 1024 + 512)); // header, data with padding, end block
        QVERIFY(!archive.next());
    }

    void crafted_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QList<int>>("types");
        const QByteArray data1000 = blocks(content(1000, 1));
        const QByteArray longName200(200, 'n');
        const QByteArray longName700 = QByteArray(300, 'a') + '/' + QByteArray(399, 'b');

        // Leading and trailing blanks are accepted: octal 1750 is 1 × 512 + 7 × 64 + 5 × 8 = 1000.
        QTest::newRow("blank-padded size") << header("f", "   1750    ", '0') + data1000 + kEnd
                                           << QStringList{"f"} << QList<qint64>{1000} << QList<int>{2};
        // A digit 8 or 9, or a blank between digits, is not octal, and the archive yields no
        // members at all.
        QTest::newRow("digit 8") << header("f", "00000000018", '0') + data1000 + kEnd << QStringList{}
                                 << QList<qint64>{} << QList<int>{};
        QTest::newRow("digit 9") << header("f", "00000000019", '0') + data1000 + kEnd << QStringList{}
                                 << QList<qint64>{} << QList<int>{};
        QTest::newRow("blank inside size") << header("f", "0000 000017", '0') + data1000 + kEnd
                                           << QStringList{} << QList<qint64>{} << QList<int>{};
        // A header with nothing after it, not even an end block, is not reported even with size 0.
        QTest::newRow("header is the last block")
            << header("f", octal(0), '0') << QStringList{} << QList<qint64>{} << QList<int>{};
        QTest::newRow("size 0, then a member")
            << member("zero", {}) + member("b", content(5, 2)) + kEnd << QStringList{"zero", "b"}
            << QList<qint64>{0, 5} << QList<int>{2, 2};
        // 512 bytes fill one block exactly, so the next header follows directly.
        QTest::newRow("size 512 has no padding")
            << member("x", content(512, 4)) + member("y", content(1, 5)) + kEnd << QStringList{"x", "y"}
            << QList<qint64>{512, 1} << QList<int>{2, 2};
        // Octal 37777777777 is 0xFFFFFFFF, the largest size accepted; only the 600 bytes present
        // can be read.
        QTest::newRow("largest size, data cut short")
            << header("big", "37777777777", '0') + content(600, 6) << QStringList{"big"}
            << QList<qint64>{0xFFFFFFFFLL} << QList<int>{2};
        // Everything after the header is the member's data, however it looks.
        QTest::newRow("largest size, a header in its data")
            << header("big", "37777777777", '0') + member("ghost", content(3, 6)) + kEnd << QStringList{"big"}
            << QList<qint64>{0xFFFFFFFFLL} << QList<int>{2};
        // Octal 40000000000 is 2^32, one past the largest, and the archive yields nothing.
        QTest::newRow("4 GiB") << header("huge", "40000000000", '0') + data1000 + kEnd << QStringList{}
                               << QList<qint64>{} << QList<int>{};
        // Expected types: 1 for a directory, 0 for a NUL flag and for a link, and 2 for a regular
        // '0' file.
        QTest::newRow("directory, NUL flag, link")
            << member("d/", {}, '5') + member("old", content(3, 7), '\0') + member("link", {}, '2') + kEnd
            << QStringList{"d/", "old", "link"} << QList<qint64>{0, 3, 0} << QList<int>{1, 0, 0};
        // The L record's data replaces the next header's name, and the record itself is never
        // reported.
        QTest::newRow("long name") << longName(longName200) + member("short", content(3, 8)) + kEnd
                                   << QStringList{QString::fromLatin1(longName200)} << QList<qint64>{3}
                                   << QList<int>{2};
        QTest::newRow("long name over two blocks")
            << longName(longName700) + member("short", content(3, 9)) + member("next", {}) + kEnd
            << QStringList{QString::fromLatin1(longName700), "next"} << QList<qint64>{3, 0}
            << QList<int>{2, 2};
        // An empty long name is ignored and the member keeps its own name.
        QTest::newRow("empty long name") << longName({}) + member("short", {}) + kEnd << QStringList{"short"}
                                         << QList<qint64>{0} << QList<int>{2};
        // A long-name record with no member after it yields nothing.
        QTest::newRow("long name, then the end")
            << longName(longName200) << QStringList{} << QList<qint64>{} << QList<int>{};
        // With the ustar magic and version, the prefix is joined to the name with a slash.
        QTest::newRow("ustar prefix") << header("file", octal(0), '0',
                                                QByteArray("ustar\0"
                                                           "00",
                                                           8),
                                                "dir/sub") +
                                             kEnd
                                      << QStringList{"dir/sub/file"} << QList<qint64>{0} << QList<int>{2};
        // With the GNU magic the prefix field is ignored, whatever bytes it holds.
        QTest::newRow("no prefix in GNU headers")
            << header("file", octal(0), '0', QByteArray("ustar  \0", 8), "\x01\x02junk") + kEnd
            << QStringList{"file"} << QList<qint64>{0} << QList<int>{2};
        // Name bytes are decoded as Latin-1, one byte to one character.
        QTest::newRow("Latin-1 name")
            << member("gr\xfc\xdf", {}) + kEnd << QStringList{QStringLiteral("gr\u00fc\u00df")}
            << QList<qint64>{0} << QList<int>{2};
        QTest::newRow("empty stream") << QByteArray() << QStringList{} << QList<qint64>{} << QList<int>{};
    }

    void crafted()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<int>, types);
        const QList<Member> members = walk(archive);
        QStringList gotNames;
        QList<qint64> gotSizes;
        QList<int> gotTypes;
        for (const Member& m : members) {
            gotNames << m.name;
            gotSizes << m.size;
            gotTypes << m.type;
            // A member may deliver less data than its size when the stream ends early, but never
            // more.
            QVERIFY(m.data.size() <= m.size);
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotSizes, sizes);
        QCOMPARE(gotTypes, types);
    }

    // Data is read whole, and members that are not read (or only in part) are stepped over.
    void dataAndSkipping()
    {
        QByteArray bytes = member("one", content(700, 1)) + member("two", content(1024, 2)) +
                           member("three", content(1, 3)) + kEnd;
        const QList<Member> members = walk(bytes);
        QCOMPARE(members.size(), 3);
        QCOMPARE(members[0].data, content(700, 1));
        QCOMPARE(members[1].data, content(1024, 2));
        QCOMPARE(members[2].data, content(1, 3));

        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        TARArchive archive(stream);
        QVERIFY(archive.next());
        unsigned char piece[10];
        // A null buffer gives -1 and a zero length gives 0.
        QCOMPARE(archive.entry().read(nullptr, 10), -1);
        QCOMPARE(archive.entry().read(piece, 0), 0);
        QCOMPARE(archive.entry().read(piece, 10), 10);
        QVERIFY(archive.next()); // the rest of "one" is skipped
        QCOMPARE(archive.entry().name(), QStringLiteral("two"));
        QVERIFY(archive.next()); // "two" is not read at all
        QCOMPARE(archive.entry().name(), QStringLiteral("three"));
        QCOMPARE(archive.entry().read(piece, 10), 1);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(piece), 1), content(1, 3));

        // A user who finishes the entry ends the walk.
        archive.entry().finish();
        QVERIFY(!archive.entry().isValid());
        QCOMPARE(archive.entry().read(piece, 10), -1);
        QVERIFY(!archive.next());
    }

    // The largest size is stepped over in 64 bits: a member that is not read is skipped whole, up to the
    // end of the stream.
    void largestMemberSkippedWhole()
    {
        QByteArray bytes = header("big", "37777777777", '0') + member("ghost", content(3, 6)) + kEnd;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        TARArchive archive(stream);
        QVERIFY(archive.next());
        // next() skips the whole declared size, passing over the ghost member and the end blocks,
        // so it finds no further header and the buffer is at its end.
        QCOMPARE(archive.entry().size(), qint64(0xFFFFFFFFLL));
        QVERIFY(!archive.next());
        QVERIFY(buffer.atEnd());
    }

    void defaultEntry()
    {
        // A default-constructed entry, and any copy of it, reads -1 like a finished one.
        const TARArchive::Entry entry;
        QVERIFY(!entry.isValid());
        QCOMPARE(entry.name(), QString());
        QCOMPARE(entry.size(), qint64(0));
        QCOMPARE(entry.type(), 0);
        TARArchive::Entry copy = entry;
        unsigned char piece[4];
        QCOMPARE(copy.read(piece, 4), -1);
    }

    void systemArchives_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("paths");
        // 150 characters exceed the 100-byte name field. 602 characters plus their NUL take two
        // blocks of long-name data. The 130-character path fits only when split at a slash into
        // prefix and name.
        const QString oneBlock = QString(150, QLatin1Char('l'));
        const QString twoBlocks = QString(200, QLatin1Char('d')) + "/" + QString(200, QLatin1Char('e')) +
                                  "/" + QString(200, QLatin1Char('f'));
        const QString prefixed =
            QString(60, QLatin1Char('p')) + "/" + QString(60, QLatin1Char('q')) + "/file.txt";
        // "exact" gets 512 bytes to fill one block exactly, "empty" gets none, and each other file
        // gets 1000 plus its path's length.
        const QStringList common{"a.txt", "empty", "exact", "sub/", "sub/b"};
        QTest::newRow("gnu") << "gnu" << common + QStringList{oneBlock, twoBlocks, prefixed};
        QTest::newRow("v7") << "v7" << common;
        QTest::newRow("ustar") << "ustar" << common + QStringList{prefixed};
        // GNU tar keeps long posix names in extended headers, which this reader steps over.
        QTest::newRow("posix") << "posix" << common;
    }

    // Archives made by the system's tar: every file, folder and name as put in.
    void systemArchives()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, paths);
        const QString tar = QStandardPaths::findExecutable(QStringLiteral("tar"));
        QVERIFY2(!tar.isEmpty(), "tar is needed to make the archives");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QHash<QString, QByteArray> contents;
        // --no-recursion keeps each path to one member in the order given, so the names read back
        // compare equal to paths; -C makes them relative to the input folder.
        QStringList arguments{
            "--format=" + format, "--no-recursion", "-cf", dir.filePath("archive.tar"), "-C",
            dir.filePath("in")};
        for (const QString& path : paths) {
            const QString full = dir.filePath("in/" + path);
            if (path.endsWith('/')) {
                QVERIFY(QDir().mkpath(full));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(full).path()));
                QFile file(full);
                QVERIFY(file.open(QIODevice::WriteOnly));
                contents[path] = path == "empty"   ? QByteArray()
                                 : path == "exact" ? content(512, 1)
                                                   : content(1000 + path.size(), 2);
                file.write(contents[path]);
            }
            arguments << path;
        }
        QProcess process;
        process.start(tar, arguments);
        QVERIFY(process.waitForFinished(10000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

        QFile archiveFile(dir.filePath("archive.tar"));
        QVERIFY(archiveFile.open(QIODevice::ReadOnly));
        QStringList names;
        for (const Member& m : walk(archiveFile)) {
            // A posix archive can hold extended-header members whose names contain PaxHeaders;
            // they come back as type 0 and are not among the paths.
            if (m.name.contains(QLatin1String("PaxHeaders"))) { // posix extended headers: other members
                QCOMPARE(m.type, 0);
                continue;
            }
            names << m.name;
            if (m.name.endsWith('/')) {
                QCOMPARE(m.type, 1);
                continue;
            }
            QCOMPARE(m.type, format == "v7" ? 0 : 2); // old archives mark files with a NUL flag
            // Each file's size depends on its path length, so a member matched to the wrong
            // contents would show here.
            QCOMPARE(m.size, qint64(contents.value(m.name).size()));
            QCOMPARE(m.data, contents.value(m.name));
        }
        QCOMPARE(names, paths);
    }
};

QTEST_GUILESS_MAIN(TestTarArchive)
#include "test_tar_archive.moc"
