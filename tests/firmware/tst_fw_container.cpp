// The firmware container: its bytes, round trips masked and unmasked, the checksum checks and the failures.
#include "containerbytes.h"
#include "filefaults.h"
#include "fw_utils.h"

#include <QBuffer>
#include <QDataStream>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace fwtest;

// These tests write containers into a temporary directory with createKFW and read them back with
// loadKFW and readKFW, checking the bytes and the error log.
class TestFwContainer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Writes bytes under name in the temporary directory and returns the path; the result of
    // writeFile is not checked.
    QString writeRaw(const QString& name, const QByteArray& bytes)
    {
        const QString p = path(name);
        writeFile(p, bytes);
        return p;
    }

private slots:
    void headerBytesOfTheByteExample()
    {
        const QString raw = writeRaw(QStringLiteral("eight.bin"), QByteArray::fromHex("0102030405060708"));
        const QString out = path(QStringLiteral("eight.kfw"));
        const QDate before = QDate::currentDate();
        // An eight-byte image, plain, version 1.5, image size 8, with 12 as the third argument.
        QVERIFY(createKFW(out, raw, 12, QStringLiteral("TQ-70"), 1, 5, false, 8));
        const QDate after = QDate::currentDate();
        const QByteArray file = readFile(out);
        // 72 header bytes and the 8 image bytes make 80.
        QCOMPARE(file.size(), 80);
        QCOMPARE(file.left(20), QByteArray("KALVENOR FIRMWARE\0\0\0", 20));
        QCOMPARE(file.mid(20, 20), QByteArray("TQ-70").leftJustified(20, '\0'));
        // Image size 8 as a little-endian word at offset 40.
        QCOMPARE(file.mid(40, 4), QByteArray::fromHex("08000000"));
        // The 12 passed in, little-endian, at offset 44.
        QCOMPARE(file.mid(44, 4), QByteArray::fromHex("0c000000"));
        // Version word 0x0105: minor 5 in the low byte and major 1 in the next.
        QCOMPARE(file.mid(48, 4), QByteArray::fromHex("05010000"));
        // Raw checksum: XOR of the little-endian words 0x04030201 and 0x08070605 gives 0x0C040404,
        // stored as 04 04 04 0c.
        QCOMPARE(file.mid(52, 4), QByteArray::fromHex("0404040c"));
        // Unmasked, so the stored bytes equal the plain ones and the second checksum is the same.
        QCOMPARE(file.mid(56, 4), QByteArray::fromHex("0404040c"));
        // The four bytes at offset 68 are zero in this unmasked container.
        QCOMPARE(file.mid(68, 4), QByteArray::fromHex("00000000"));
        QCOMPARE(file.mid(72), QByteArray::fromHex("0102030405060708"));
        // Made today, at a local time of day.
        const auto packed = [](QDate d) { return quint32(d.year()) << 16 | quint32(d.month()) << 8 | quint32(d.day()); };
        const quint32 date = qFromLittleEndian<quint32>(file.constData() + 60);
        // Either date passes, in case midnight falls during creation.
        QVERIFY(date == packed(before) || date == packed(after));
        // The time word keeps its top byte zero, since hour, minute and second fill only the three
        // low bytes.
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 64) >> 24, 0u);
    }

    void dateTimeAndVersionFields_data()
    {
        QTest::addColumn<unsigned>("major");
        QTest::addColumn<unsigned>("minor");
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("1.5") << 1u << 5u << QByteArray::fromHex("05010000");
        // Major 300 keeps only its low 8 bits, 300 & 0xFF = 44 = 0x2c.
        QTest::newRow("300.5 cut to 8 bits") << 300u << 5u << QByteArray::fromHex("052c0000");
        QTest::newRow("0.300 cut to 8 bits") << 0u << 300u << QByteArray::fromHex("2c000000");
    }

    void dateTimeAndVersionFields()
    {
        QFETCH(unsigned, major);
        QFETCH(unsigned, minor);
        QFETCH(QByteArray, version);
        // A fixed date and time, so the packed fields can be compared byte for byte.
        const QDateTime when(QDate(2014, 12, 1), QTime(9, 5, 3));
        const KFWHeader h = makeKFWHeader(QByteArray(8, '\0'), 12, QStringLiteral("TQ-70"), major, minor, false, when);
        QByteArray raw;
        QDataStream out(&raw, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::BigEndian); // the header ignores the stream's byte order
        out << h;
        // The header alone takes 72 bytes.
        QCOMPARE(raw.size(), 72);
        QCOMPARE(raw.mid(48, 4), version);
        // 2014 is 0x07DE, so the date word is 0x07DE0C01, stored as 01 0c de 07.
        QCOMPARE(raw.mid(60, 4), QByteArray::fromHex("010cde07"));
        // The time 9:05:03 packs as 0x00090503, stored as 03 05 09 00.
        QCOMPARE(raw.mid(64, 4), QByteArray::fromHex("03050900"));

        KFWHeader back;
        QDataStream in(raw);
        // Read back through a big-endian stream as well, so both directions ignore the stream's
        // byte order.
        in.setByteOrder(QDataStream::BigEndian);
        in >> back;
        QCOMPARE(back.version, h.version);
        QCOMPARE(back.date, h.date);
        QCOMPARE(back.time, h.time);
    }

    void createThenLoad_data()
    {
        QTest::addColumn<int>("rawSize");
        QTest::addColumn<int>("imageSize");
        QTest::addColumn<bool>("encrypt");
        for (bool encrypt : {false, true}) {
            const char* kind = encrypt ? "masked" : "plain";
            QTest::addRow("%s, exact", kind) << 1000 << 1000 << encrypt;
            QTest::addRow("%s, size not a multiple of 4", kind) << 1001 << 1001 << encrypt;
            // A 700-byte raw file goes into a 1024-byte image, and a 1500-byte one is cut to 1024.
            QTest::addRow("%s, raw image filled up", kind) << 700 << 1024 << encrypt;
            QTest::addRow("%s, raw image cut", kind) << 1500 << 1024 << encrypt;
        }
    }

    void createThenLoad()
    {
        QFETCH(int, rawSize);
        QFETCH(int, imageSize);
        QFETCH(bool, encrypt);
        const QByteArray raw = pattern(rawSize, rawSize);
        const QString in = writeRaw(QStringLiteral("image.bin"), raw);
        const QString out = path(QStringLiteral("image.kfw"));
        QVERIFY(createKFW(out, in, 12, QStringLiteral("TQ-70"), 2, 9, encrypt, unsigned(imageSize)));

        QByteArray plain = raw.left(imageSize);
        // The expected image: raw bytes cut to imageSize, and any shortfall filled with 0xFF.
        plain += QByteArray(imageSize - plain.size(), char(0xFF));
        const QByteArray stored = encrypt ? masked(plain) : plain;
        QCOMPARE(readFile(out).mid(72), stored);
        if (encrypt) {
            QVERIFY(stored != plain);
            // The last bytes of a size not a multiple of 4 belong to no word and stay plain.
            QCOMPARE(stored.right(imageSize % 4), plain.right(imageSize % 4));
        }

        KFWHeader h;
        QByteArray buffer(imageSize, '\0');
        QVERIFY(loadKFW(out, h, buffer));
        // loadKFW hands back the bytes as stored, still masked when the container is masked.
        QCOMPARE(buffer, stored);
        QCOMPARE(h.image_size, quint32(imageSize));
        // The raw sum covers the plain image and the enc sum covers the stored bytes.
        QCOMPARE(h.raw_chsum, wordXor(plain));
        QCOMPARE(h.enc_chsum, wordXor(stored));
        QCOMPARE(isKFWEncrypted(h), encrypt);
        // Version 2.9 packs as 0x0209.
        QCOMPARE(h.version, 0x0209u);
    }

    void loadsContainersMadeByHand()
    {
        // Container builds its bytes independently of createKFW, so loadKFW is checked against a
        // second writer, plain and masked.
        Container c;
        c.plain = pattern(4096);
        for (bool mask : {false, true}) {
            c.masked = mask;
            const QString file = writeRaw(QStringLiteral("hand.kfw"), c.bytes());
            KFWHeader h;
            QByteArray buffer(4096, '\0');
            QVERIFY(loadKFW(file, h, buffer));
            QCOMPARE(buffer, c.stored());
        }
    }

    void checksumFailuresAreLogged()
    {
        Container c;
        c.plain = pattern(256);
        c.masked = true;
        QByteArray bytes = c.bytes();
        // Flipping bit 0x10 in image byte 100 changes both the stored and the plain bytes, so both
        // sums fail.
        bytes[72 + 100] = char(bytes[72 + 100] ^ 0x10);
        const QString flipped = writeRaw(QStringLiteral("flipped.kfw"), bytes);

        logtest::LogCapture log;
        KFWHeader h;
        QByteArray buffer(256, '\0');
        QVERIFY(!loadKFW(flipped, h, buffer));
        // Both sums are wrong; the plain one is checked first.
        QCOMPARE(logLines(log), QStringList{"MAIN|Incorrect raw checksum while loading" + flipped + "!"});

        bytes = c.bytes();
        // Offset 56 starts the enc checksum field, so only the enc check fails and the raw check
        // before it passes.
        bytes[56] = char(bytes[56] ^ 1);
        const QString badEnc = writeRaw(QStringLiteral("enc.kfw"), bytes);
        log.clear();
        QVERIFY(!loadKFW(badEnc, h, buffer));
        // The logged text puts the path right after "loading", with no space.
        QCOMPARE(logLines(log), QStringList{"MAIN|Incorrect enc checksum while loading" + badEnc + "!"});
    }

    // The sums run over the caller's whole buffer, 0xFF fill included.
    void bufferSizes_data()
    {
        // Extra bytes of buffer beyond the 64-byte image; negative means the buffer is smaller.
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("logged");
        // A buffer smaller than the image fails without any log line.
        QTest::newRow("smaller") << -4 << false << QString();
        QTest::newRow("exact") << 0 << true << QString();
        // One extra 0xFF word XORs 0xFFFFFFFF into the raw sum, so the raw check fails and is
        // logged.
        QTest::newRow("one 0xFF word more") << 4 << false << QStringLiteral("raw");
        // Two 0xFF words XOR to zero, leave both sums unchanged, and the load succeeds.
        QTest::newRow("two 0xFF words cancel") << 8 << true << QString();
    }

    void bufferSizes()
    {
        QFETCH(int, extra);
        QFETCH(bool, loads);
        QFETCH(QString, logged);
        Container c;
        c.plain = pattern(64);
        const QString file = writeRaw(QStringLiteral("sizes.kfw"), c.bytes());
        logtest::LogCapture log;
        KFWHeader h;
        QByteArray buffer(64 + extra, '\0');
        QCOMPARE(loadKFW(file, h, buffer), loads);
        QCOMPARE(logLines(log).size(), logged.isEmpty() ? 0 : 1);
        if (loads)
            QCOMPARE(buffer, c.plain + QByteArray(extra, char(0xFF)));
    }

    void unreadableContainers()
    {
        logtest::LogCapture log;
        KFWHeader h;
        QByteArray buffer(16, '\0');
        QVERIFY(!loadKFW(path(QStringLiteral("missing.kfw")), h, buffer));
        // 71 bytes, one short of the header; this and the missing file fail without any log line.
        QVERIFY(!loadKFW(writeRaw(QStringLiteral("short.kfw"), QByteArray(71, 'K')), h, buffer));
        QVERIFY(logLines(log).isEmpty());

        // A short image is filled with 0xFF and then judged by its sums.
        Container c;
        c.plain = pattern(16);
        QBuffer cut;
        // The header and only 8 of the 16 image bytes.
        cut.setData(c.bytes().left(72 + 8));
        cut.open(QIODevice::ReadOnly);
        // readKFW reads from any open device; the name passed in only stands for the source.
        QVERIFY(!readKFW(cut, QStringLiteral("cut"), h, buffer));
        // The missing 8 bytes read as 0xFF, so the sums no longer match and the read fails.
        QCOMPARE(buffer.right(8), QByteArray(8, char(0xFF)));
    }

    void deviceNameField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("short") << QStringLiteral("TQ-70") << QByteArray("TQ-70").leftJustified(20, '\0');
        QTest::newRow("20 bytes, no terminator") << QStringLiteral("ABCDEFGHIJKLMNOPQRST")
                                                 << QByteArray("ABCDEFGHIJKLMNOPQRST");
        // A name longer than 20 bytes is cut to 20, with no terminator.
        QTest::newRow("longer, cut") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW") << QByteArray("ABCDEFGHIJKLMNOPQRST");
    }

    void deviceNameField()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, field);
        const QString in = writeRaw(QStringLiteral("n.bin"), pattern(8));
        const QString out = path(QStringLiteral("n.kfw"));
        QVERIFY(createKFW(out, in, 12, name, 0, 1, false, 8));
        QCOMPARE(readFile(out).mid(20, 20), field);
    }

    void createFailures()
    {
        const QString in = writeRaw(QStringLiteral("ok.bin"), pattern(32));
        const QString missing = path(QStringLiteral("nothing.bin"));
        const QString noFolder = path(QStringLiteral("no/such/folder/x.kfw"));
        const QString out = path(QStringLiteral("kept.kfw"));
        // An existing container that every failed create below must leave untouched.
        writeFile(out, "old container");

        logtest::LogCapture log;
        QVERIFY(!createKFW(out, missing, 12, QStringLiteral("TQ-70"), 1, 0, true, 32));
        QVERIFY(!createKFW(noFolder, in, 12, QStringLiteral("TQ-70"), 1, 0, true, 32));
        // One byte over MaxKFWImageSize is refused.
        QVERIFY(!createKFW(out, in, 12, QStringLiteral("TQ-70"), 1, 0, true, MaxKFWImageSize + 1));
        QCOMPARE(logLines(log),
                 (QStringList{"ERROR|Can't open file " + missing + "!", "ERROR|Can't open file " + noFolder + "!",
                              "ERROR|Image too large for a firmware container: " + in + "!"}));
        QCOMPARE(readFile(out), QByteArray("old container"));
        // No file was made in the missing folder.
        QVERIFY(!QFile::exists(noFolder));

        // A disk that fills up while the container is written.
        log.clear();
        {
            // The scoped limit caps files at 40 bytes, fewer than the 72-byte header plus the
            // 32-byte image, so the write fails partway.
            FileSizeLimit full(40);
            QVERIFY(!createKFW(out, in, 12, QStringLiteral("TQ-70"), 1, 0, true, 32));
        }
        QCOMPARE(logLines(log), QStringList{"ERROR|Can't write file " + out + "!"});
        // Even a write that fails partway leaves the old container untouched.
        QCOMPARE(readFile(out), QByteArray("old container"));
    }
};

// Runs the test slots without a GUI.
QTEST_GUILESS_MAIN(TestFwContainer)
#include "tst_fw_container.moc"
