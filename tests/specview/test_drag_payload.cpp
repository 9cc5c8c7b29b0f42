/*
 * Checks the spectrum data that the graph places on a drag, in the binary stream form and in the
 * line-based text form. Panels and standalone windows build a spectrum from live or loaded counts,
 * and the serializer writes it into a byte array. The binary layout has a fixed 52-byte header
 * plus label bytes and 4 bytes per channel. The text reader is checked for keeping only the first
 * 8096 counts, and a failed text read must leave the target spectrum untouched.
 */
#include "graphtestutil.h"
#include "simplespectrumserializer.h"
#include "specgraphwidget.h"
#include "specpan.h"
#include "spectrum.h"
#include "specwidget.h"

#include <QDataStream>
#include <QTest>
#include <QTextStream>
#include <QtEndian>

#include <memory>

namespace {

// Gives the 4-byte big-endian form that QDataStream uses by default for 32-bit values.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray payloadOf(const std::shared_ptr<Spectrum>& spectrum)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << SimpleSpectrumSerializer(spectrum);
    return bytes;
}

std::unique_ptr<SpecPan> tq70Panel()
{
    // Layer 0 is the assay spectrum and layer 1 the dose rate; switching to 0 leaves the assay
    // layer current for callers.
    auto pan = std::make_unique<SpecPan>(nullptr, 0, 1024, QString(), false, 2, true);
    pan->addNamedLayer(QStringLiteral("Assay 1024 channel spectrum"), 0, 1024, 0, false);
    pan->addNamedLayer(QStringLiteral("Dose Rate"), 1, 1024, 0, true);
    pan->switchToLayer(0);
    return pan;
}

} // namespace

class TestDragPayload : public QObject
{
    Q_OBJECT

private slots:
    void doseRateGoldenBytes()
    {
        auto pan = tq70Panel();
        pan->switchToLayer(1);
        QVector<int> counts(1024);
        // Every count is distinct, so a wrong order or byte order shows up; the last raw value,
        // 1023001, must become 0.
        for (int i = 0; i < 1024; ++i)
            counts[i] = i * 1000 + 1;
        pan->graph()->liveData(7, 9, counts, 1);
        std::unique_ptr<QMimeData> mime(pan->graph()->createDragData());
        QVERIFY(mime);
        QVERIFY(mime->hasFormat(QStringLiteral("application/x-tavrix")));
        const QByteArray payload = mime->data(QStringLiteral("application/x-tavrix"));

        QByteArray expected;
        expected += hex("00000007");                             // live time
        expected += hex("00000009");                             // clock time
        expected += hex("0000000000000000");                     // a0
        expected += hex("4008000000000000");                     // a1 = 3.0
        expected += hex("0000000000000000");                     // a2
        expected += hex("401B333340000000");                     // FWHM 6.8 as a float, widened
        expected += hex("00000000");                             // neutrons
        expected += hex("00000012");                             // 18 bytes of label
        // QDataStream writes a QString as a byte length followed by UTF-16 big-endian code units,
        // so 9 characters take 18 bytes.
        expected += hex("0044006F0073006500200052006100740065"); // "Dose Rate"
        expected += hex("00000000");                             // negative_values
        for (int i = 0; i < 1023; ++i)
            expected += be32(quint32(i * 1000 + 1));
        expected += be32(0); // the last channel is always 0
        // 52 header bytes plus 18 label bytes plus 4 × 1024 count bytes gives 4166.
        QCOMPARE(payload.size(), 4166);
        QCOMPARE(payload, expected);
    }

    void labelWithPanelLabel()
    {
        auto pan = tq70Panel();
        pan->graph()->liveData(1, 1, flatCounts(1024, 1), 0);
        auto spectrum = pan->graph()->dragSpectrum();
        QVERIFY(spectrum);
        QCOMPARE(spectrum->property("label").toString(), QStringLiteral("Assay 1024 channel spectrum"));
        // Inside a panel no slot property is set, while a standalone graph sets slot 0.
        QVERIFY(!spectrum->property("slot").isValid());
        pan->setLabel(QStringLiteral("Probe 7"));
        // Once the panel has a label, it is put before the layer name, joined by " : ".
        QCOMPARE(pan->graph()->dragSpectrum()->property("label").toString(),
                 QStringLiteral("Probe 7 : Assay 1024 channel spectrum"));
    }

    void graphOutsideAPanel()
    {
        SpecWidget window;
        QVector<int> counts(256, 4);
        window.loadSpectrum(&counts);
        auto spectrum = window.graph()->dragSpectrum();
        QVERIFY(spectrum);
        QCOMPARE(spectrum->property("label").toString(), QString());
        QCOMPARE(spectrum->property("slot").toInt(), 0);
        QCOMPARE(spectrum->property("negative_values").toInt(), 0);
        QCOMPARE(spectrum->data().size(), 256);
        QCOMPARE(spectrum->data().last(), 0);
        const QByteArray payload = payloadOf(spectrum);
        // a1 sits at offset 16, after the two 4-byte times and a0; 12 × 256 and 3 × 1024 both give
        // 3072.
        QCOMPARE(payload.mid(16, 8), hex("4028000000000000")); // a1 = 12 for 256 channels
        QCOMPARE(payload.mid(44, 4), hex("00000000"));         // an empty label
        // With an empty label the header is exactly 52 bytes, so the payload is 52 + 4 × 256.
        QCOMPARE(payload.size(), 52 + 4 * 256);
    }

    void missingPropertiesAndNoSpectrum()
    {
        auto spectrum = std::make_shared<Spectrum>(QVector<int>{5, 6}, 1u, 2u, 0u, 0u, 0.5f);
        const QByteArray payload = payloadOf(spectrum);
        // Missing properties are written as zero for neutrons and negative_values.
        QCOMPARE(payload.mid(40, 4), hex("00000000"));
        // An unset label is written as a null QString, which QDataStream marks with length
        // 0xFFFFFFFF.
        QCOMPARE(payload.mid(44, 4), hex("FFFFFFFF")); // null label
        QCOMPARE(payload.mid(48, 4), hex("00000000"));
        // The serializer writes the counts as given, without zeroing the last one; that zeroing
        // happens only in the graph's drag spectrum.
        QCOMPARE(payload.mid(52), hex("0000000500000006"));
        QCOMPARE(payloadOf(nullptr), QByteArray());
    }

    void dataStreamRoundTrip()
    {
        // The counts include a negative value and one above 16 bits, and the clock time is above
        // the signed 32-bit range, so both ends of the integer handling are checked.
        auto source = std::make_shared<Spectrum>(QVector<int>{-3, 0, 70000}, 11u, 4000000000u, 0u, 0u, 7.25f);
        source->setProperty("neutrons", -2);
        source->setProperty("label", QStringLiteral("Ünïcode"));
        source->setProperty("negative_values", 1);
        const QByteArray payload = payloadOf(source);

        // The single-count target shows that reading replaces the data instead of adding to it.
        auto target = std::make_shared<Spectrum>(QVector<int>{9}, 0u, 0u, 0u, 0u, 0.f);
        SimpleSpectrumSerializer reader(target);
        QDataStream in(payload);
        in >> reader;
        QCOMPARE(target->data(), (QVector<int>{-3, 0, 70000}));
        QCOMPARE(target->liveTime(), 11u);
        QCOMPARE(target->clockTime(), 4000000000u);
        QCOMPARE(target->fwhmCs137(), 7.25f);
        QCOMPARE(target->property("neutrons").toInt(), -2);
        QCOMPARE(target->property("label").toString(), QStringLiteral("Ünïcode"));
        QCOMPARE(target->property("negative_values").toInt(), 1);
    }

    void textForm()
    {
        auto spectrum = std::make_shared<Spectrum>(QVector<int>{1, -2, 3}, 5u, 6u, 0u, 0u, 6.8f);
        QString text;
        QTextStream out(&text);
        out << SimpleSpectrumSerializer(spectrum);
        out.flush();
        // Live time and clock time come first, then one count per line, then a trailer with FWHM
        // to two decimals and three fixed-point numbers.
        QCOMPARE(text, QStringLiteral("5\n6\n1\n-2\n3\n6.80 0.000000 1024.000000 0.000000\n"));

        auto target = std::make_shared<Spectrum>(QVector<int>{9}, 0u, 0u, 0u, 0u, 0.f);
        SimpleSpectrumSerializer reader(target);
        QTextStream in(&text);
        in >> reader;
        QVERIFY(reader.isOk());
        QCOMPARE(target->data(), (QVector<int>{1, -2, 3}));
        QCOMPARE(target->liveTime(), 5u);
        QCOMPARE(target->clockTime(), 6u);
        QCOMPARE(target->fwhmCs137(), 6.8f);
    }

    // Counts beyond the graph's 8096 channels are dropped; the text still reads.
    void textReaderKeepsFirst8096Counts()
    {
        QString text = QStringLiteral("5\n6\n");
        for (int i = 1; i <= 8097; ++i)
            text += QString::number(i) + QLatin1Char('\n');
        // 8097 counts are written; the trailer must still be found after the extra line.
        text += QStringLiteral("6.80 0.000000 0.379447 0.000000\n");
        auto target = std::make_shared<Spectrum>(QVector<int>{9}, 0u, 0u, 0u, 0u, 0.f);
        SimpleSpectrumSerializer reader(target);
        QTextStream in(&text);
        in >> reader;
        QVERIFY(reader.isOk());
        QCOMPARE(target->data().size(), 8096);
        QCOMPARE(target->data().first(), 1);
        QCOMPARE(target->data().last(), 8096);
        QCOMPARE(target->liveTime(), 5u);
        QCOMPARE(target->fwhmCs137(), 6.8f);
    }

    // Each row lacks a valid four-field trailer, has a count line with more than one field, or is
    // cut short.
    void textReaderRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no trailer") << QStringLiteral("5\n6\n1\n2\n");
        QTest::newRow("two fields") << QStringLiteral("5\n6\n1\n2 3\n6.80 0 3 0\n");
        QTest::newRow("three fields") << QStringLiteral("5\n6\n1\n2 3 4\n6.80 0 3 0\n");
        QTest::newRow("one line") << QStringLiteral("5\n");
        QTest::newRow("empty") << QString();
    }

    void textReaderRejects()
    {
        QFETCH(QString, text);
        auto target = std::make_shared<Spectrum>(QVector<int>{9}, 1u, 2u, 0u, 0u, 3.f);
        SimpleSpectrumSerializer reader(target);
        QVERIFY(reader.isOk());
        QTextStream in(&text);
        in >> reader;
        QVERIFY(!reader.isOk());
        // After a failed read, data, live time and FWHM all keep the values the target was built
        // with.
        QCOMPARE(target->data(), QVector<int>{9});
        QCOMPARE(target->liveTime(), 1u);
        QCOMPARE(target->fwhmCs137(), 3.f);
    }
};

QTEST_MAIN(TestDragPayload)
#include "test_drag_payload.moc"
