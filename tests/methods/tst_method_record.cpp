// The method record and the method list as byte images: every field at its offset with a distinct value,
// reserved and probe-owned bytes left as the probe sent them, and the fixed-width text fields.

#include "m30records.h"

#include <QTest>

#include <cstring>

namespace {

// Independent little-endian writers for the expected bytes.
void putLe(QByteArray& b, int at, quint64 value, int width)
{
    // Byte i gets bits 8i to 8i+7, so 0x01020304 at width 4 becomes 04 03 02 01.
    for (int i = 0; i < width; ++i)
        b[at + i] = char(value >> (8 * i));
}

void putF32(QByteArray& b, int at, float value)
{
    // memcpy takes the float's bit pattern without an aliasing cast. The expected bytes are
    // therefore the IEEE bits in little-endian order.
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    putLe(b, at, bits, 4);
}

void putBytes(QByteArray& b, int at, const QByteArray& bytes, int width)
{
    // Shorter text is padded with zero bytes up to width, and longer text is cut at width.
    for (int i = 0; i < width; ++i)
        b[at + i] = i < bytes.size() ? bytes[i] : '\0';
}

// Bytes that no field of the record would write by chance.
QByteArray pattern(int size)
{
    // Byte 0 is 11 and byte 1 is 48. The values cycle with period 256, so neighbouring fields
    // never hold equal bytes.
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 37 + 11) & 0xFF);
    return b;
}

template <typename Record> QByteArray bytesOf(const Record& record)
{
    // The expected image is compared against a copy of the record's raw storage.
    return QByteArray(reinterpret_cast<const char*>(record.data()), int(record.size()));
}

template <typename Record> Record recordOf(const QByteArray& bytes)
{
    Record record;
    // assign loads the bytes as the probe sent them, so fields no setter touches keep the pattern.
    record.assign(bytes.constData(), std::size_t(bytes.size()));
    return record;
}

int rowAt(int row)
{
    // A 16-byte key comes first, then seven rows of 142 bytes. Row 6 starts at 868 and ends at
    // 1010, and bytes 1010 and 1011 hold unitBgStored, giving 1012 bytes in all.
    return 16 + 142 * row;
}

} // namespace

class TestMethodRecord : public QObject
{
    Q_OBJECT
private slots:
    void everyFieldAtItsOffset()
    {
        // 1012 = 16 + 7*142 + 2, the full record.
        const QByteArray probe = pattern(1012);
        auto method = recordOf<M30_calibration_methods>(probe);
        QByteArray expected = probe;

        method.setKeyName("Key");
        putBytes(expected, 0, "Key", 16);
        // Offsets within a row are: name 0 (15 bytes), component 16, unit 24, values 36, times
        // 60/64/68, inUse 74, spectStored 76, correction 80, ROI low 84, ROI high 108, limits
        // 132/136 and spectType 140. Bytes 32–35, 72–73 and 78–79 are not written.
        for (int r = 0; r < 7; ++r) {
            const int at = rowAt(r);
            const QString tag = QString::number(r);
            method.setMethodName(r, QStringLiteral("Method") + tag);
            putBytes(expected, at, "Method" + tag.toLatin1(), 15);
            method.setCompName(r, QStringLiteral("C") + tag);
            putBytes(expected, at + 16, "C" + tag.toLatin1(), 8);
            method.setUnit(r, QStringLiteral("U") + tag);
            putBytes(expected, at + 24, "U" + tag.toLatin1(), 8);
            for (int i = 0; i < 6; ++i) {
                // Values like 100*r+i+0.25 are exact in a float, so QCOMPARE on the read-back
                // values is exact.
                method.setValue(r, i, 100.0f * r + i + 0.25f);
                putF32(expected, at + 36 + 4 * i, 100.0f * r + i + 0.25f);
                method.setRoiLow(r, i, 1000.0f * r + 10 * i);
                putF32(expected, at + 84 + 4 * i, 1000.0f * r + 10 * i);
                method.setRoiHigh(r, i, 1000.0f * r + 10 * i + 5);
                putF32(expected, at + 108 + 4 * i, 1000.0f * r + 10 * i + 5);
            }
            // Each time has distinct bytes, such as 0x01020300+r, so a wrong byte order or offset
            // changes the image.
            method.setMeasTime(r, 0x01020300u + quint32(r));
            putLe(expected, at + 60, 0x01020300u + quint32(r), 4);
            method.setCalibTime(r, 0x11121300u + quint32(r));
            putLe(expected, at + 64, 0x11121300u + quint32(r), 4);
            method.setBgTime(r, 0x21222300u + quint32(r));
            putLe(expected, at + 68, 0x21222300u + quint32(r), 4);
            method.setInUse(r, quint16(0x0A00 + r));
            putLe(expected, at + 74, 0x0A00u + quint32(r), 2);
            method.setCorr(r, 1.5f + r);
            putF32(expected, at + 80, 1.5f + r);
            method.setDetLimit(r, 2.5f + r);
            putF32(expected, at + 132, 2.5f + r);
            method.setAlarmLimit(r, 3.5f + r);
            putF32(expected, at + 136, 3.5f + r);
            method.setSpectType(r, quint16(0x0B00 + r));
            putLe(expected, at + 140, 0x0B00u + quint32(r), 2);
        }
        // Reserved bytes, spect_stored, byte 15 of each row name and unit_bg_stored keep the probe's bytes.
        QCOMPARE(bytesOf(method), expected);

        QCOMPARE(method.keyName(), QStringLiteral("Key"));
        for (int r = 0; r < 7; ++r) {
            const int at = rowAt(r);
            QCOMPARE(method.compName(r), QStringLiteral("C%1").arg(r));
            QCOMPARE(method.unit(r), QStringLiteral("U%1").arg(r));
            QCOMPARE(method.value(r, 5), 100.0f * r + 5.25f);
            QCOMPARE(method.roiLow(r, 3), 1000.0f * r + 30);
            QCOMPARE(method.roiHigh(r, 0), 1000.0f * r + 5);
            QCOMPARE(method.measTime(r), 0x01020300u + quint32(r));
            QCOMPARE(method.calibTime(r), 0x11121300u + quint32(r));
            QCOMPARE(method.bgTime(r), 0x21222300u + quint32(r));
            QCOMPARE(method.inUse(r), quint16(0x0A00 + r));
            QCOMPARE(method.corr(r), 1.5f + r);
            QCOMPARE(method.detLimit(r), 2.5f + r);
            QCOMPARE(method.alarmLimit(r), 3.5f + r);
            QCOMPARE(method.spectType(r), quint16(0x0B00 + r));
            // spectStored has no setter here. It must read the probe's two bytes at offset 76, low
            // byte first.
            QCOMPARE(method.spectStored(r), quint16(quint8(probe[at + 76]) | quint8(probe[at + 77]) << 8));
        }
        // unitBgStored is read from the record's last two bytes.
        QCOMPARE(method.unitBgStored(), quint16(quint8(probe[1010]) | quint8(probe[1011]) << 8));
    }

    void fieldsOutsideTheRecord()
    {
        const QByteArray probe = pattern(1012);
        auto method = recordOf<M30_calibration_methods>(probe);
        // Rows -1, 7 and 1000 lie outside the seven rows. Their setters change nothing, and their
        // getters give 0 or an empty string.
        for (int row : {-1, 7, 1000}) {
            method.setValue(row, 0, 1.0f);
            method.setCompName(row, QStringLiteral("X"));
            method.setSpectType(row, 1);
            QCOMPARE(method.value(row, 0), 0.0f);
            QCOMPARE(method.compName(row), QString());
        }
        // Index -1 and index 6 lie outside a row's six values and ROIs.
        for (int i : {-1, 6}) {
            method.setValue(1, i, 1.0f);
            method.setRoiLow(1, i, 1.0f);
            method.setRoiHigh(6, i, 1.0f);
            QCOMPARE(method.roiHigh(6, i), 0.0f);
        }
        // No setter call above changed a single byte.
        QCOMPARE(bytesOf(method), probe);
    }

    void methodList()
    {
        // The list is a 4-byte count followed by 20 names of 16 bytes each, 4 + 320 = 324 bytes.
        QByteArray bytes(324, '\0');
        putLe(bytes, 0, 3, 4);
        putBytes(bytes, 4, "ABCDEFGHIJKLMNOP", 16); // a full field: no zero byte
        putBytes(bytes, 20, "Soil", 16);
        putBytes(bytes, 36, "B\xE9ton", 16); // Latin-1
        // Slots 7 and 19 are past the count of 3, yet name() reads them. Reading is limited by the
        // 20 slots, not by the count.
        putBytes(bytes, 4 + 16 * 7, "Beyond", 16);
        putBytes(bytes, 4 + 16 * 19, "Last", 16);
        auto list = recordOf<M30_calibration_method_name>(bytes);
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.name(0), QStringLiteral("ABCDEFGHIJKLMNOP"));
        QCOMPARE(list.name(1), QStringLiteral("Soil"));
        QCOMPARE(list.name(2), QString::fromUtf8("Béton"));
        QCOMPARE(list.nameBytes(2), QByteArray("B\xE9ton"));
        QCOMPARE(list.nameBytes(0), QByteArray("ABCDEFGHIJKLMNOP"));
        // Slot 3 is all zeros, so it reads as empty.
        QCOMPARE(list.name(3), QString());
        QCOMPARE(list.name(7), QStringLiteral("Beyond"));
        QCOMPARE(list.name(19), QStringLiteral("Last"));
        QCOMPARE(list.name(20), QString());
        QCOMPARE(list.name(-1), QString());
        QCOMPARE(list.nameBytes(20), QByteArray());

        // A count above 20 is reported as 20.
        putLe(bytes, 0, 25, 4);
        QCOMPARE(recordOf<M30_calibration_method_name>(bytes).count(), 20);
        // The count is unsigned, so 0xFFFFFFFF is also capped at 20 rather than read as negative.
        putLe(bytes, 0, 0xFFFFFFFFu, 4);
        QCOMPARE(recordOf<M30_calibration_method_name>(bytes).count(), 20);
    }

    // Field, text written, bytes that the field then holds (over a field of 0xEE bytes), text read back.
    void textFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readBack");

        const QString sixteen = QStringLiteral("ABCDEFGHIJKLMNOP");
        const QByteArray sixteenBytes = sixteen.toLatin1();
        QTest::newRow("key of 16 bytes, no zero") << "key" << sixteen << sixteenBytes << sixteen;
        // The key field is 16 bytes, and longer text is cut there.
        QTest::newRow("key cut at 16 bytes") << "key" << sixteen + "QRST" << sixteenBytes << sixteen;
        QTest::newRow("short key padded") << "key" << "Food" << QByteArray("Food\0\0\0\0\0\0\0\0\0\0\0\0", 16)
                                          << "Food";
        // A name is written into 15 bytes at most, and byte 15 keeps the probe's 0xEE. With no
        // zero among the first 15 bytes the reader runs on into byte 15, which reads as
        // QChar(0xEE).
        QTest::newRow("method name of 15 keeps byte 15")
            << "name" << sixteen.left(15) << sixteenBytes.left(15) + '\xEE' << sixteen.left(15) + QChar(0xEE);
        QTest::newRow("method name of 16 written as 15")
            << "name" << sixteen << sixteenBytes.left(15) + '\xEE' << sixteen.left(15) + QChar(0xEE);
        // A short name is zero-padded through byte 14 only, and byte 15 still holds 0xEE.
        QTest::newRow("short method name") << "name" << "Soil" << QByteArray("Soil\0\0\0\0\0\0\0\0\0\0\0\xEE", 16)
                                           << "Soil";
        // A component of exactly 8 bytes fills its field with no terminating zero.
        QTest::newRow("component of 8, no zero") << "comp" << "Cs-137AB" << QByteArray("Cs-137AB") << "Cs-137AB";
        QTest::newRow("unit in UTF-8") << "unit" << QString::fromUtf8("µSv/h") << QByteArray("\xC2\xB5Sv/h\0\0", 8)
                                       << QString::fromUtf8("µSv/h");
        // "aµµµµ" is 9 bytes in UTF-8, and cutting at 8 would split the fourth µ. So only 7 bytes
        // are written, the 8th is zero and "aµµµ" reads back.
        QTest::newRow("unit cut before a character")
            << "unit" << QString::fromUtf8("aµµµµ") << QByteArray("a\xC2\xB5\xC2\xB5\xC2\xB5\0", 8)
            << QString::fromUtf8("aµµµ");
        // Five µ make 10 bytes, and the cut at 8 falls between characters, so four µ fill the
        // field.
        QTest::newRow("unit cut at a character boundary")
            << "unit" << QString::fromUtf8("µµµµµ") << QByteArray("\xC2\xB5\xC2\xB5\xC2\xB5\xC2\xB5", 8)
            << QString::fromUtf8("µµµµ");
    }

    void textFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readBack);

        // The 0xEE background shows any byte a setter writes outside its field.
        QByteArray probe(1012, '\xEE');
        auto method = recordOf<M30_calibration_methods>(probe);
        int at = 0;
        if (field == "key") {
            // setKeyName takes bytes, so the text is passed as UTF-8.
            method.setKeyName(text.toUtf8());
            QCOMPARE(method.keyName(), readBack);
        } else if (field == "name") {
            at = rowAt(3);
            method.setMethodName(3, text);
            QCOMPARE(method.methodName(3), readBack);
        } else if (field == "comp") {
            at = rowAt(3) + 16;
            method.setCompName(3, text);
            QCOMPARE(method.compName(3), readBack);
        } else {
            at = rowAt(3) + 24;
            method.setUnit(3, text);
            QCOMPARE(method.unit(3), readBack);
        }
        QByteArray expected = probe;
        // Only the field's bytes may differ from the probe's.
        expected.replace(at, bytes.size(), bytes);
        QCOMPARE(bytesOf(method), expected);
    }

    // A text that reads as the field already does leaves the field's bytes alone, whatever encoding the
    // probe used; a changed text is written as UTF-8.
    void unchangedTextKeepsItsBytes()
    {
        QByteArray probe(1012, '\0');
        putBytes(probe, rowAt(1) + 24, "\xB5Sv", 8);            // Latin-1
        putBytes(probe, rowAt(2) + 24, "\xC2\xB5Sv", 8);        // UTF-8
        putBytes(probe, rowAt(3) + 16, "Cs\xFF\xFE", 8);        // neither: read as Latin-1
        putBytes(probe, 0, "Food", 16);
        probe[5] = 'x';                                           // behind the terminating zero
        auto method = recordOf<M30_calibration_methods>(probe);
        QCOMPARE(method.unit(1), QString::fromUtf8("µSv"));
        QCOMPARE(method.unit(2), QString::fromUtf8("µSv"));
        QCOMPARE(method.compName(3), QString::fromLatin1("Cs\xFF\xFE"));
        // Writing back the text each field already reads as leaves its bytes alone. This holds for
        // Latin-1, UTF-8, undecodable bytes and the byte behind the key's zero.
        method.setUnit(1, method.unit(1));
        method.setUnit(2, method.unit(2));
        method.setCompName(3, method.compName(3));
        method.setKeyName("Food");
        QCOMPARE(bytesOf(method), probe);

        // A changed unit is written in UTF-8, so µ becomes C2 B5 even though the probe stored this
        // field in Latin-1.
        method.setUnit(1, QString::fromUtf8("µGy"));
        QCOMPARE(bytesOf(method).mid(rowAt(1) + 24, 8), QByteArray("\xC2\xB5Gy\0\0\0\0", 8));
    }
};

QTEST_GUILESS_MAIN(TestMethodRecord)
#include "tst_method_record.moc"
