/*
 * Tests the N42 identification export: saveSpectN42 writes one record and saveFirstRespondN42
 * writes an item, a background and a calibration record. Each test builds M28 records by writing
 * raw values at fixed byte offsets, runs an export into a shared temporary folder and checks the
 * file. Checks compare the file byte for byte with a golden document after the random UUID is
 * masked, parse the spectrum blocks back, or search for fragments. StdoutCapture holds the
 * process's standard output during a call, so tests can check what each export prints and keep
 * test output clean. initTestCase must run first, since it sets the time zone and default locale
 * every export runs under.
 */
#include "filefaults.h"
#include "m28records.h"
#include "n42testutil.h"
#include "xml.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Offsets of the family-11 identification record.
const std::size_t kStartTime = 4, kNeutrons = 24, kLongitude = 104, kLatitude = 108, kAltitude = 112;
// setCount steps four bytes per channel from kSpectrum, which holds 1024 channels, or from
// kCompressed, which holds 256, as recordCounts reads them back.
const std::size_t kRealTime = 238, kLiveTime = 242, kSpectrum = 356, kCompressed = 5704;
const std::size_t kNuclideCount = 10840, kGain = 13916, kHighVoltage = 13920;
const std::size_t kAnalysisVersion = 13924, kTemplateVersion = 13928, kTemplateCount = 13932;

// N42_GOLDEN_DIR is a string literal joined to "/" at compile time. A golden file that cannot be
// opened reads as an empty array, so the comparison fails instead of the test stopping.
QByteArray golden(const char* name)
{
    return readAll(QStringLiteral(N42_GOLDEN_DIR "/") + QLatin1String(name));
}

// The document with its UUID replaced by "{UUID}"; the UUID itself goes to *uuid.
QByteArray withoutUuid(QByteArray doc, QString* uuid = nullptr)
{
    // Compiled once for all calls. Only the first UUID attribute in the document is captured.
    static const QRegularExpression pattern(QStringLiteral("UUID=\"([^\"]*)\""));
    // With no match, captured(1) returns a null string, so *uuid comes back empty and the document
    // is returned unchanged.
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(doc));
    if (uuid)
        *uuid = match.captured(1);
    if (match.hasMatch())
        doc.replace(match.captured(1).toUtf8(), "{UUID}");
    return doc;
}

// Catches what is written to the standard output while it lives.
class StdoutCapture
{
public:
    // The order matters. stdout is flushed before the swap, so earlier buffered output still
    // reaches the real stream. dup keeps the original descriptor so restore can put it back.
    StdoutCapture()
    {
        file_.open();
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(file_.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    // restore runs first, so everything still buffered in stdio is flushed into the file before it
    // is read. The rewind is needed because writes through the duplicated descriptor moved the
    // shared file offset to the end.
    QByteArray take()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    // Can be called more than once: saved_ is set to -1 after the first restore, so the destructor
    // does nothing after take.
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// Nuclide entries sit 96 bytes apart from 10848. The name is at +0 (32 bytes), the category at +32
// and the confidence at +88. Index 31 is the last of the 32 slots.
void setNuclide(M28_identify_entry& r, int i, const QString& name, quint32 category, float confidence)
{
    r.setText(10848 + 96 * std::size_t(i), 32, name);
    r.setU32(10880 + 96 * std::size_t(i), category);
    r.setF32(10936 + 96 * std::size_t(i), confidence);
}

// The double's bits are copied into an integer so that setU64 stores them unchanged. Template
// entries sit 52 bytes apart from 13936. Used is at +0, the name at +8 (36 bytes) and the
// threshold at +44.
void setTemplate(M28_identify_entry& r, int j, const QString& name, quint32 used, double threshold)
{
    quint64 bits;
    std::memcpy(&bits, &threshold, sizeof bits);
    r.setU32(13936 + 52 * std::size_t(j), used);
    r.setText(13944 + 52 * std::size_t(j), 36, name);
    r.setU64(13980 + 52 * std::size_t(j), bits);
}

void setCount(M28_identify_entry& r, bool compressed, int channel, qint32 value)
{
    r.setI32((compressed ? kCompressed : kSpectrum) + 4 * std::size_t(channel), value);
}

void setLocation(M28_identify_entry& r, float latitude, float longitude, float altitude)
{
    r.setF32(kLatitude, latitude);
    r.setF32(kLongitude, longitude);
    r.setF32(kAltitude, altitude);
}

// The record of the golden document "ident_item.xml".
std::unique_ptr<M28_identify_entry> itemRecord()
{
    // The names carry characters that need escaping in text or attributes (&, <, the double quote)
    // and a literal "%1". Together with the golden file, they check how the writer escapes text.
    auto r = std::make_unique<M28_identify_entry>();
    r->setU32(kStartTime, 1700000000);
    r->setU32(kNeutrons, 17);
    setLocation(*r, 48.5f, 16.25f, 200.0f);
    r->setU32(kRealTime, 123456);
    r->setU32(kLiveTime, 2250000);
    setCount(*r, false, 0, 5);
    setCount(*r, false, 2, 7);
    // Compressed channel 255 is the last of 256, and -1 puts a negative count in that block.
    setCount(*r, true, 2, 3);
    setCount(*r, true, 255, -1);
    r->setU32(kNuclideCount, 3);
    setNuclide(*r, 0, QStringLiteral("Cs-137"), 2, 0.95f);
    setNuclide(*r, 1, QStringLiteral("U-235"), 1, 12.5f);
    setNuclide(*r, 2, QStringLiteral("A&B<C"), 9, 0.5f);
    r->setF32(kGain, 1.5f);
    r->setF32(kHighVoltage, 850.25f);
    r->setU32(kAnalysisVersion, 0x04030201);
    r->setU32(kTemplateVersion, 0x07FF000A);
    r->setU32(kTemplateCount, 2);
    setTemplate(*r, 0, QStringLiteral("Cs&Co \"x\""), 1, 0.25);
    setTemplate(*r, 1, QStringLiteral("T%1"), 0, 1e-5);
    return r;
}

M28_ident_metadata_entry metadata(quint32 userId, const QString& distance, const QString& shielding)
{
    // The user id is at offset 8, the distance at 12 (32 bytes) and the shielding at 44 (38
    // bytes). noUserDocument shows that user id 0 means no user is assigned.
    M28_ident_metadata_entry m;
    m.setU32(8, userId);
    m.setText(12, 32, distance);
    m.setText(44, 38, shielding);
    return m;
}

M28_users_entry user(const QString& name, const QString& phone)
{
    // The name is at offset 8 (32 bytes) and the phone number at 40 (64 bytes).
    M28_users_entry u;
    u.setText(8, 32, name);
    u.setText(40, 64, phone);
    return u;
}

// Holds one Spectrum element of an export, with the texts of its child elements.
struct ParsedBlock
{
    QString calibration;
    QString sourceType;
    QString realTime;
    QString liveTime;
    std::vector<int> counts;
};

// SourceType, RealTime, LiveTime and ChannelData are put into the most recent Spectrum block.
// Every one of them must come after a Spectrum start tag, since last() needs a block. error must
// not be null; it is set to an empty string when the parse succeeds.
QList<ParsedBlock> spectrumBlocks(const QByteArray& doc, QString* error)
{
    QList<ParsedBlock> blocks;
    QXmlStreamReader xml(doc);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("Spectrum"))
            blocks << ParsedBlock{
                xml.attributes().value(QLatin1String("CalibrationIDs")).toString(), {}, {}, {}, {}};
        else if (name == QLatin1String("SourceType"))
            blocks.last().sourceType = xml.readElementText();
        else if (name == QLatin1String("RealTime"))
            blocks.last().realTime = xml.readElementText();
        else if (name == QLatin1String("LiveTime"))
            blocks.last().liveTime = xml.readElementText();
        else if (name == QLatin1String("ChannelData"))
            blocks.last().counts = decodeCountedZeroes(xml.readElementText());
    }
    *error = xml.hasError() ? xml.errorString() : QString();
    return blocks;
}

std::vector<int> recordCounts(const M28_identify_entry& r, bool compressed)
{
    std::vector<int> counts;
    // The loop reads 256 channels for the compressed spectrum and 1024 for the linear one,
    // matching the block sizes the writer emits.
    for (int i = 0; i < (compressed ? 256 : 1024); ++i)
        counts.push_back(compressed ? r.compressedSpectrum(i) : r.spectrum(i));
    return counts;
}

// Counts with runs of zeros, negative values and more than 40 non-zero values in a row.
void fillCounts(M28_identify_entry& r, int seed)
{
    // Example with seed 1: channel 0 and every eleventh channel are 0, and channel 1 gives
    // (7919+1)%2000-50 = 1870. Any channel whose remainder is below 50 comes out negative.
    for (int i = 0; i < 1024; ++i)
        setCount(r, false, i, (i * seed) % 11 == 0 ? 0 : (i * 7919 + seed) % 2000 - 50);
    // With seed 1, every third compressed channel is 0, and channel 1 holds 1*1+1 = 2.
    for (int i = 0; i < 256; ++i)
        setCount(r, true, i, i % (seed + 2) == 0 ? 0 : i * seed + 1);
}

} // namespace

// All slots share dir. Its files stay until the test object is destroyed, so tests use distinct
// file names.
class TestN42Identification : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Every export runs under a comma-decimal locale and a zone west of UTC, so the byte-exact
        // comparisons would catch output that follows either one.
        qputenv("TZ", "America/New_York");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void itemDocument()
    {
        const auto item = itemRecord();
        const QString file = path("item.xml");
        // saveSpectN42 prints "file_name:" and the path, so that line is captured and checked.
        StdoutCapture out;
        const int result = saveSpectN42(
            file, *item, metadata(3, QStringLiteral("1 m"), QStringLiteral("Lead <2mm>")),
            user(QStringLiteral("Jane Doe"), QStringLiteral("+43 1 234")), QStringLiteral("VX12-0042"));
        QCOMPARE(out.take(), "file_name:" + file.toUtf8() + "\n");
        QCOMPARE(result, 0);
        QString uuid;
        QCOMPARE(withoutUuid(readAll(file), &uuid), golden("ident_item.xml"));
        // The UUID must have the braced, lowercase version-4 form, which is 38 characters long.
        QVERIFY2(
            QRegularExpression(
                QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}$"))
                .match(uuid)
                .hasMatch(),
            qPrintable(uuid));
    }

    // No user assigned: the user texts are "Not defined" whatever the user record holds. Also no nuclide,
    // no template, an empty instrument id and the extremes of the value formats.
    void noUserDocument()
    {
        M28_identify_entry item;
        // These values test the edges of the number formats: a tiny and a large float, a negative
        // altitude and voltage, and all-ones unsigned fields.
        setLocation(item, 1e-5f, 1234567.0f, -3.5f);
        item.setU32(kRealTime, 0xFFFFFFFF);
        item.setU32(kNeutrons, 0xFFFFFFFF);
        item.setU32(kAnalysisVersion, 0xFFFFFFFF);
        item.setF32(kHighVoltage, -0.5f);
        const QString shielding =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ab"); // fills its 38 bytes
        StdoutCapture out;
        // User id 0 is passed while the user record still holds a name and phone number. The
        // golden file checks that neither appears.
        QCOMPARE(saveSpectN42(path("user0.xml"), item, metadata(0, QString(), shielding),
                              user(QStringLiteral("Jane Doe"), QStringLiteral("+43 1 234")), QString()),
                 0);
        out.take();
        QCOMPARE(withoutUuid(readAll(path("user0.xml"))), golden("ident_user0.xml"));
    }

    void threeEntryDocument()
    {
        auto item = std::make_unique<M28_identify_entry>();
        item->setU32(kStartTime, 1700000000);
        item->setU32(kNeutrons, 5);
        setLocation(*item, 1, 2, 3);
        item->setU32(kRealTime, 1000000);
        item->setU32(kLiveTime, 900000);
        setCount(*item, false, 0, 1);
        item->setF32(kGain, 2);
        item->setF32(kHighVoltage, 700);
        item->setU32(kTemplateCount, 1);
        setTemplate(*item, 0, QStringLiteral("Ra"), 1, 100);
        // Of the background and calibration records only times and spectra count.
        auto background = std::make_unique<M28_identify_entry>();
        background->setU32(kStartTime, 5);
        background->setU32(kNeutrons, 99);
        setLocation(*background, 9, 9, 9);
        background->setU32(kRealTime, 2000000);
        background->setU32(kLiveTime, 1999995);
        background->setU32(kNuclideCount, 1);
        setNuclide(*background, 0, QStringLiteral("Bg"), 1, 1);
        background->setF32(kGain, 9);
        background->setU32(kTemplateCount, 1);
        setTemplate(*background, 0, QStringLiteral("BgT"), 1, 1);
        auto calibration = std::make_unique<M28_identify_entry>();
        calibration->setU32(kRealTime, 3000000);
        calibration->setU32(kLiveTime, 2500000);
        setCount(*calibration, false, 1023, 8);
        setCount(*calibration, true, 0, 4);
        calibration->setF32(kHighVoltage, 1);

        // saveFirstRespondN42 takes a char pointer, so the path is encoded with the local 8-bit
        // encoding.
        const QByteArray name = QFile::encodeName(path("three.xml"));
        StdoutCapture out;
        const int result =
            saveFirstRespondN42(name.constData(), *background, *calibration, *item,
                                metadata(1, QStringLiteral("d"), QStringLiteral("s")),
                                user(QStringLiteral("U"), QStringLiteral("P")), QStringLiteral("ID&1"));
        // Unlike saveSpectN42, this export prints nothing.
        QCOMPARE(out.take(), QByteArray());
        QCOMPARE(result, 0);
        QCOMPARE(withoutUuid(readAll(path("three.xml"))), golden("ident_three.xml"));
    }

    // Every spectrum block reads back as its record's counts and times, in the order item, background,
    // calibration.
    void blocksParseBack()
    {
        M28_identify_entry records[3];
        for (int k = 0; k < 3; ++k) {
            fillCounts(records[k], k + 1);
            // Example for k = 0: the real time is 1000007 µs, which rounds to "PT1.00001S". For k
            // = 1 the live time is 1800000 µs, written "PT1.80000S". QString::number ignores the
            // German default locale, so the expected text uses a point.
            records[k].setU32(kRealTime, 1000000u * quint32(k + 1) + 7);
            records[k].setU32(kLiveTime, 900000u * quint32(k + 1));
        }
        const QByteArray name = QFile::encodeName(path("blocks.xml"));
        // The records go in as background (records[1]), calibration (records[2]) and item
        // (records[0]). The document lists them as item, background, calibration, which is why the
        // loop below maps block b to records[b / 2].
        QCOMPARE(saveFirstRespondN42(name.constData(), records[1], records[2], records[0],
                                     metadata(0, {}, {}), user({}, {}), QString()),
                 0);
        QString error;
        const QList<ParsedBlock> blocks = spectrumBlocks(readAll(path("blocks.xml")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Each record gives two blocks: linear (LinEnCal) first, then compressed (CmpEnCal).
        QCOMPARE(blocks.size(), 6);
        const char* const types[] = {"Item", "Background", "Calibration"};
        for (int b = 0; b < 6; ++b) {
            const M28_identify_entry& r = records[b / 2];
            const bool compressed = b % 2 == 1;
            QCOMPARE(blocks[b].calibration, QLatin1String(compressed ? "CmpEnCal" : "LinEnCal"));
            QCOMPARE(blocks[b].sourceType, QLatin1String(types[b / 2]));
            QCOMPARE(blocks[b].realTime, QStringLiteral("PT%1.00001S").arg(b / 2 + 1));
            QCOMPARE(blocks[b].liveTime,
                     QStringLiteral("PT%1S").arg(QString::number(0.9 * (b / 2 + 1), 'f', 5)));
            QCOMPARE(blocks[b].counts, recordCounts(r, compressed));
        }
    }

    void onlyTheUuidDiffers()
    {
        const auto item = itemRecord();
        const auto meta = metadata(3, QStringLiteral("x"), QStringLiteral("y"));
        const auto u = user(QStringLiteral("a"), QStringLiteral("b"));
        StdoutCapture out;
        QCOMPARE(saveSpectN42(path("one.xml"), *item, meta, u, QStringLiteral("id")), 0);
        QCOMPARE(saveSpectN42(path("two.xml"), *item, meta, u, QStringLiteral("id")), 0);
        out.take();
        QString first, second;
        const QByteArray one = withoutUuid(readAll(path("one.xml")), &first);
        const QByteArray two = withoutUuid(readAll(path("two.xml")), &second);
        QCOMPARE(one, two);
        // 38 is the 36-character UUID plus its two braces.
        QCOMPARE(first.size(), 38);
        QVERIFY(first != second);
    }

    // Counts beyond the record's room for 32 results and 32 templates are clamped; texts that fill their
    // field end there; characters XML does not allow are dropped; the document stays well-formed.
    void recordCountsAndTextsAreBounded()
    {
        const auto item = itemRecord();
        // Both counts are far above the 32 slots the record holds. The checks below expect exactly
        // 32 entries of each kind.
        item->setU32(kNuclideCount, 1000);
        item->setU32(kTemplateCount, 0xFFFFFFFF);
        // Slot 31 is the last slot. Its 32-character name fills the whole field, and category 6
        // must show up as the type "Fission product".
        setNuclide(*item, 31, QStringLiteral("N2345678901234567890123456789012"), 6, 1);
        // In the expected attribute, \x01 is dropped, the quotes and angle brackets become
        // entities, and the tab becomes &#9;.
        setTemplate(*item, 31, QStringLiteral("a\x01\"<b>\"\tc"), 7, -2.5);
        StdoutCapture out;
        QCOMPARE(saveSpectN42(path("bounded.xml"), *item, metadata(0, {}, {}), user({}, {}), QString()), 0);
        out.take();
        const QByteArray doc = readAll(path("bounded.xml"));
        QCOMPARE(doc.count("<Nuclide>"), 32);
        QCOMPARE(doc.count("<ombn42o:IsoTemplate "), 32);
        QVERIFY(doc.contains("<NuclideName>N2345678901234567890123456789012</NuclideName>\r\n"
                             "               <NuclideType>Fission product</NuclideType>"));
        QVERIFY(doc.contains("<ombn42o:IsoTemplate Name=\"a&quot;&lt;b&gt;&quot;&#9;c\" Used=\"7\" "
                             "Threshold=\"-2.5\">32</ombn42o:IsoTemplate>"));
        // Parsing the document back shows it is well-formed and the name round-trips, with only
        // the \x01 missing.
        QXmlStreamReader xml(doc);
        QString templateName;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("IsoTemplate"))
                templateName = xml.attributes().value(QLatin1String("Name")).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(templateName, QStringLiteral("a\"<b>\"\tc"));
    }

    void failures()
    {
        const auto item = itemRecord();
        const QString missing = dir.filePath(QStringLiteral("no/such/folder/file.xml"));
        const QByteArray missingName = QFile::encodeName(missing);
        StdoutCapture out;
        // The missing folder makes the export fail with 1, yet saveSpectN42 still prints its file
        // name first.
        QCOMPARE(saveSpectN42(missing, *item, metadata(0, {}, {}), user({}, {}), QString()), 1);
        QCOMPARE(out.take(), "file_name:" + missing.toUtf8() + "\n");
        StdoutCapture none;
        QCOMPARE(saveFirstRespondN42(missingName.constData(), *item, *item, *item, metadata(0, {}, {}),
                                     user({}, {}), QString()),
                 1);
        // A null file name is also rejected with 1, and prints nothing.
        QCOMPARE(
            saveFirstRespondN42(nullptr, *item, *item, *item, metadata(0, {}, {}), user({}, {}), QString()),
            1);
        QCOMPARE(none.take(), QByteArray());
        QVERIFY(!QFile::exists(missing));

        // A write that fails after opening keeps the old file.
        QFile old(path("full.xml"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        const QByteArray fullName = QFile::encodeName(path("full.xml"));
        {
            // The block scopes the limit to the export call alone, so reading the old file back
            // below is not limited.
            FileSizeLimit full(2000);
            QCOMPARE(saveFirstRespondN42(fullName.constData(), *item, *item, *item, metadata(0, {}, {}),
                                         user({}, {}), QString()),
                     1);
        }
        QCOMPARE(readAll(path("full.xml")), QByteArray("old"));
    }

    // The file name of the three-entry export is in the local 8-bit encoding (UTF-8 here).
    void threeEntryFileNameDecoded()
    {
        const auto item = itemRecord();
        // A non-ASCII name is passed as UTF-8 bytes, so the file exists only if the export decodes
        // the name the same way.
        const QString name = dir.filePath(QStringLiteral("spektrum-\u00fc\u00df.xml"));
        QCOMPARE(saveFirstRespondN42(name.toUtf8().constData(), *item, *item, *item, metadata(0, {}, {}),
                                     user({}, {}), QString()),
                 0);
        QVERIFY(QFile::exists(name));
    }
};

QTEST_GUILESS_MAIN(TestN42Identification)
#include "test_n42_identification.moc"
