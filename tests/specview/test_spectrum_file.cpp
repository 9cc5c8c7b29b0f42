/*
 * Writes and reads spectrum files through specGraphWidget, checking the exact bytes, the accepted
 * line counts, the slot chooser, the save dialog and the handling of failed writes. The text
 * format is live time, clock time, one count per channel, then a trailer holding the fwhm times
 * 100 and three calibration values. A graph built with its fourth constructor argument true writes
 * the counts only. ScriptedDialogs records warnings as "title|text" strings and scripts the file
 * and slot dialogs. The helpers from filefaults.h lock folders, check access as an unprivileged
 * user and cap the file size, so that failed writes can be shown to keep old files.
 */
#include "filefaults.h"
#include "graphtestutil.h"
#include "specgraphwidget.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Returns an empty array when the file cannot be opened, and callers compare that like any other
// content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes every line with the given ending, so tests can produce LF or CRLF files. A failing
// QVERIFY returns only from this helper.
void writeLines(const QString& path, const QList<QByteArray>& lines, const char* end = "\n")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QByteArray& line : lines)
        file.write(line + end);
}

// Live time, clock time and the counts 0, 1, ... as lines; then optional extra lines.
QList<QByteArray> spectrumLines(int counts, QList<QByteArray> extra = {})
{
    // "100" and "120" are the live and clock times. The count lines hold i + 1, so channel c reads
    // back as c + 1.
    QList<QByteArray> lines{"100", "120"};
    for (int i = 0; i < counts; ++i)
        lines << QByteArray::number(i + 1);
    return lines + extra;
}

} // namespace

class TestSpectrumFile : public QObject
{
    Q_OBJECT

private:
    // One temporary directory serves the whole test case and is removed with the test object.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Fixed organisation and application names give QSettings a stable place for
        // LastSaveLoadDir, which saveDialogFiltersAndFolder reads.
        QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
        QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
    }

    void freshGraphBytes()
    {
        specGraphWidget g(nullptr, 0, 1024, false, true);
        g.saveFile(path("fresh.spc"));
        // A fresh 1024-channel graph writes two zero times, 1024 zero counts and the default
        // trailer 680 0 3 0, which makes 1027 lines in all.
        QByteArray expected = "0\n0\n";
        for (int i = 0; i < 1024; ++i)
            expected += "0\n";
        expected += "680 0.000000 3.000000 0.000000\n";
        const QByteArray bytes = readAll(path("fresh.spc"));
        QCOMPARE(bytes.count('\n'), 1027);
        QCOMPARE(bytes, expected);
    }

    void writtenValuesAndFwhm()
    {
        ScriptedDialogs dialogs;
        // The German default locale is active during the write, yet the expected bytes still use
        // dots. The C locale is restored before reading.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        specGraphWidget g(nullptr, 0, 4, false, true);
        TGraphSpectrum* s = g.spectrum(0);
        // 5000000000 needs more than 32 bits and must still be written whole, as must the negative
        // clock time, the negative count and INT_MAX.
        s->liveTime = 5000000000LL;
        s->clockTime = -3;
        s->counts[0] = -7;
        s->counts[3] = 2147483647;
        s->fwhm = 7.1f;
        s->a0 = -1.5f;
        s->a1 = 2.25f;
        s->a2 = 0.000125f;
        g.saveFile(path("values.spc"));
        QCOMPARE(readAll(path("values.spc")),
                 QByteArray("5000000000\n-3\n-7\n0\n0\n2147483647\n709 -1.500000 2.250000 0.000125\n"));
        QLocale::setDefault(QLocale::c());

        // 709 reads back as 7.09; a trailer of 6.8 stays 6.8.
        g.openFile(path("values.spc"));
        QCOMPARE(g.spectrum(0)->fwhm, 7.09f);
        // Seven lines for four channels make N+3 lines, and the trailer's first field, 6.8, is
        // kept as written.
        writeLines(path("fwhm.spc"), {"1", "2", "3", "4", "5", "6", "6.8 0 3 0"});
        g.openFile(path("fwhm.spc"));
        QCOMPARE(g.spectrum(0)->fwhm, 6.8f);
        QVERIFY(dialogs.warnings.isEmpty());
    }

    void countsOnlyFile()
    {
        // With the fourth argument true, only the counts are written, negative ones included, with
        // no times and no trailer.
        specGraphWidget g(nullptr, 0, 3, true, true);
        g.spectrum(0)->counts[0] = -4;
        g.spectrum(0)->counts[2] = 9;
        g.saveFile(path("neg.dat"));
        QCOMPARE(readAll(path("neg.dat")), QByteArray("-4\n0\n9\n"));
        ScriptedDialogs dialogs;
        writeLines(path("short.dat"), {"5"});
        // A single line for three channels is accepted without a warning.
        g.openFile(path("short.dat"));
        QVERIFY(dialogs.warnings.isEmpty());
        QCOMPARE(g.spectrum(0)->counts[0], 0); // the last three channels are cleared
        QCOMPARE(g.spectrum(0)->lastChannelValue, 0);
    }

    void readerLineCounts_data()
    {
        // Each row gives a file body, whether it is accepted, and the fwhm and lastChannelValue it
        // should produce.
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<float>("fwhm");
        QTest::addColumn<int>("lastChannelValue");
        // N = 1024: lines 3..1026 hold channels 0..1023.
        QTest::newRow("as written (N+3)")
            << spectrumLines(1024, {"680 0.000000 3.000000 0.000000"}) << true << 6.8f << 0;
        QTest::newRow("no trailer (N+2)") << spectrumLines(1024) << true << 0.f << 0;
        // spectrumLines(1023) gives 1025 lines, one short of N+2, so the file is rejected.
        QTest::newRow("1025 lines") << spectrumLines(1023) << false << 0.f << 0;
        // An extra count line before the trailer goes into lastChannelValue as 77, and the
        // trailer's 700 gives an fwhm of 7.
        QTest::newRow("count at N+3, trailer at N+4")
            << spectrumLines(1024, {"77", "700 1 2 3"}) << true << 7.f << 77;
        // A single extra line that is not a trailer leaves the fwhm and lastChannelValue at 0.
        QTest::newRow("count at N+3") << spectrumLines(1024, {"55"}) << true << 0.f << 0;
        // The double space makes five space-separated fields, and the trailer is then not used.
        QTest::newRow("five fields end reading") << spectrumLines(1024, {"680 0  3 0"}) << true << 0.f << 0;
        QList<QByteArray> gap = spectrumLines(1024, {"680 0 3 0"});
        gap[1025] = "";
        QTest::newRow("empty line 1026") << gap << false << 0.f << 0;
        QList<QByteArray> gap1027 = spectrumLines(1024, {"680 0 3 0"});
        gap1027.insert(1026, "");
        QTest::newRow("empty line 1027") << gap1027 << true << 0.f << 0;
    }

    void readerLineCounts()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(bool, accepted);
        QFETCH(float, fwhm);
        QFETCH(int, lastChannelValue);
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 1024, false, true);
        // Marks channel 5 so that a rejected file can be seen to leave the counts untouched.
        g.spectrum(0)->counts[5] = 4242;
        QSignalSpy loaded(&g, &specGraphWidget::spectrumLoadedExternaly);
        writeLines(path("lines.spc"), lines);
        g.openFile(path("lines.spc"));
        // A rejected file gives one warning, keeps the old counts and emits no
        // spectrumLoadedExternaly.
        if (!accepted) {
            QCOMPARE(dialogs.warnings, QStringList("File open error|File must have 1027 or 1028 lines!"));
            QCOMPARE(g.spectrum(0)->counts[5], 4242);
            QCOMPARE(loaded.count(), 0);
            return;
        }
        QVERIFY(dialogs.warnings.isEmpty());
        const TGraphSpectrum* s = g.spectrum(0);
        QCOMPARE(s->liveTime, qint64(100));
        QCOMPARE(s->clockTime, qint64(120));
        // Counts 1 to 1021 arrive in channels 0 to 1020, while the last three channels read 0
        // whatever the file held.
        QCOMPARE(s->counts[0], 1);
        QCOMPARE(s->counts[1020], 1021);
        QCOMPARE(s->counts[1021], 0);
        QCOMPARE(s->counts[1022], 0);
        QCOMPARE(s->counts[1023], 0);
        QCOMPARE(s->fwhm, fwhm);
        QCOMPARE(s->lastChannelValue, lastChannelValue);
        QCOMPARE(s->enabled, 1);
        QCOMPARE(loaded.count(), 1);
        // The signal's second argument is the file name without its folder.
        QCOMPARE(loaded.at(0).at(1).toString(), QStringLiteral("lines.spc"));
    }

    void roundTripWithCrLfAndBadNumbers()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 8, false, true);
        // CRLF endings are accepted. "x9" is not a number and reads as a clock time of 0 without a
        // warning. The three numbers after 680 set a0, a1 and a2.
        writeLines(path("crlf.spc"), {"7", "x9", "1", "2", "3", "4", "5", "6", "7", "8", "680 1.5 2.5 0.5"},
                   "\r\n");
        g.openFile(path("crlf.spc"));
        const TGraphSpectrum* s = g.spectrum(0);
        QVERIFY(dialogs.warnings.isEmpty());
        QCOMPARE(s->liveTime, qint64(7));
        QCOMPARE(s->clockTime, qint64(0));
        QCOMPARE(s->counts[4], 5);
        QCOMPARE(s->a0, 1.5f);
        QCOMPARE(s->a1, 2.5f);
        QCOMPARE(s->a2, 0.5f);
        QCOMPARE(s->neutrons, 0);
    }

    void unreadableFile()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 8, false, true);
        // A missing file gives a warning with the title "File open error" and an empty text.
        g.openFile(path("does-not-exist.spc"));
        QCOMPARE(dialogs.warnings, QStringList("File open error|"));
    }

    void hugeLinesAreBounded()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 4, false, true);
        // The 100000-digit clock line reads as 0 but still counts as one line. The following lines
        // therefore fill channels 0 to 3, and the trailer gives 6.8.
        QList<QByteArray> lines{"1", QByteArray(100000, '7'), "3", "4", "5", "6", "680 0 3 0"};
        writeLines(path("huge.spc"), lines);
        g.openFile(path("huge.spc"));
        QVERIFY(dialogs.warnings.isEmpty());
        QCOMPARE(g.spectrum(0)->clockTime, qint64(0));
        QCOMPARE(g.spectrum(0)->counts[0], 3);
        QCOMPARE(g.spectrum(0)->fwhm, 6.8f);
    }

    void slotChoice()
    {
        ScriptedDialogs dialogs;
        // A graph built with 1 as its second argument asks for a slot on open. dialogs.slotPreset
        // records the slot offered, here the current slot 2.
        specGraphWidget g(nullptr, 1, 8, false, true);
        g.setCurrentSlot(2);
        writeLines(path("slot.spc"), spectrumLines(8));
        dialogs.slotAnswer = std::nullopt; // cancel: loads into the current slot
        g.openFile(path("slot.spc"));
        QCOMPARE(dialogs.slotPreset, 2);
        QCOMPARE(g.spectrum(2)->liveTime, qint64(100));
        QCOMPARE(g.currentSlot(), 2);
        // Answering 9 loads the file into slot 9, enables it and makes it current.
        dialogs.slotAnswer = 9;
        g.openFile(path("slot.spc"));
        QCOMPARE(g.currentSlot(), 9);
        QCOMPARE(g.spectrum(9)->counts[0], 1);
        QCOMPARE(g.spectrum(9)->enabled, 1);

        // With 0 as second argument the chooser is never called, so slotPreset keeps its -1.
        specGraphWidget noAsk(nullptr, 0, 8, false, true);
        dialogs.slotPreset = -1;
        noAsk.openFile(path("slot.spc"));
        QCOMPARE(dialogs.slotPreset, -1);
    }

    void slotForm_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("slot");
        QTest::newRow("ok") << true << 4;
        QTest::newRow("cancel") << false << 2;
    }

    void slotForm()
    {
        QFETCH(bool, accept);
        QFETCH(int, slot);
        ScriptedDialogs dialogs;
        // Swaps the scripted slot chooser for the interactive one, so the real form runs.
        SpecDialogHooks::current().chooseSlot = SpecDialogHooks::interactive().chooseSlot;
        specGraphWidget g(nullptr, 1, 8, false, true);
        g.setCurrentSlot(2);
        writeLines(path("form.spc"), spectrumLines(8));
        QString title;
        int preset = -1;
        // openFile blocks in the form's modal loop, so a 10 ms timer polls for the modal dialog.
        // Once found, it records the title and preset index, picks index 4, and presses Ok or
        // Cancel according to the row.
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!form)
                return;
            answer.stop();
            title = form->windowTitle();
            QComboBox* choice = form->findChild<QComboBox*>();
            preset = choice->currentIndex();
            choice->setCurrentIndex(4);
            for (QPushButton* button : form->findChildren<QPushButton*>()) {
                if (button->text() == (accept ? QLatin1String("Ok") : QLatin1String("Cancel")))
                    button->click();
            }
        });
        answer.start();
        g.openFile(path("form.spc"));
        QCOMPARE(title, QStringLiteral("spectrum slot"));
        QCOMPARE(preset, 2);
        // Ok loads the file into slot 4 and makes it current. Cancel loads it into the preset
        // current slot 2.
        QCOMPARE(g.currentSlot(), slot);
        QCOMPARE(g.spectrum(slot)->liveTime, qint64(100));
    }

    void openDialogCancelled()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 8, false, true);
        // Compares the raw bytes of slot 0's spectrum record before and after loadSpectrum, so any
        // change to the record fails the test.
        const QByteArray before(reinterpret_cast<const char*>(g.spectrum(0)), sizeof(TGraphSpectrum));
        g.loadSpectrum();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(g.spectrum(0)), sizeof(TGraphSpectrum)), before);
        QVERIFY(dialogs.warnings.isEmpty());
    }

    void saveDialogFiltersAndFolder()
    {
        ScriptedDialogs dialogs;
        // Removes the stored folder, so the first proposal falls back to the current directory.
        QSettings().remove(QStringLiteral("LastSaveLoadDir"));
        specGraphWidget g(nullptr, 0, 1024, false, true);
        QDir::setCurrent(dir.path());
        dialogs.saveName = path("as-xml.spc");
        // Choosing the XML filter writes an N42 XML document even though the name ends in .spc.
        // The chosen folder is stored under LastSaveLoadDir.
        dialogs.saveFilter = QStringLiteral(" XML files [ANSI N42.42] (*.xml)");
        g.saveSpectrum();
        QCOMPARE(dialogs.proposedPath, QDir::currentPath() + QStringLiteral("/spectrum.spc"));
        QVERIFY(readAll(path("as-xml.spc")).startsWith("<?xml"));
        QCOMPARE(QSettings().value(QStringLiteral("LastSaveLoadDir")).toString(), dir.path());

        QDir().mkpath(path("sub"));
        dialogs.saveName = path("sub/as-text.xml");
        // The spectrum filter writes the text format even into a name ending in .xml.
        dialogs.saveFilter = QStringLiteral("Spectrum files (*.spc)");
        g.saveSpectrum();
        QVERIFY(readAll(path("sub/as-text.xml")).startsWith("0\n0\n0\n"));
        // An empty saveName counts as a cancel, and the proposal now uses the folder of the
        // previous save.
        dialogs.saveName.clear();
        g.saveSpectrum();
        QCOMPARE(dialogs.proposedPath, path("sub") + QStringLiteral("/spectrum.spc"));
        QVERIFY(dialogs.warnings.isEmpty());
    }

    void failedWritesAreReported()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 16, false, true);
        // A path inside folders that do not exist makes both writers fail with the same warning,
        // and nothing is created.
        const QString missing = path("no/such/folder/file");
        g.saveFile(missing);
        g.saveFileAnsi42(missing);
        QCOMPARE(dialogs.warnings, QStringList({"Save spectrum|Can't save spectrum to file.",
                                                "Save spectrum|Can't save spectrum to file."}));
        QVERIFY(!QFile::exists(missing));
    }

    // A file that may not be written is left as it was, and both writers say so.
    void unwritableFileIsKept()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 16, false, true);
        // The file is added as not writable, inside a folder where no file may be created.
        LockedFolder locked(dir, QStringLiteral("keep"));
        const QString keep = locked.addFile(QStringLiteral("keep.spc"), "old\n", false);
        // If checks cannot run as a user without extra rights, the test is skipped.
        UnprivilegedFileAccess user;
        if (!user.holds())
            QSKIP("running as root without the right to check files as another user");
        g.saveFile(keep);
        g.saveFileAnsi42(keep);
        QCOMPARE(dialogs.warnings, QStringList({"Save spectrum|Can't save spectrum to file.",
                                                "Save spectrum|Can't save spectrum to file."}));
        // The old bytes must stay, and no other entry may appear in the folder.
        QCOMPARE(readAll(keep), QByteArray("old\n"));
        QCOMPARE(locked.entries(), QStringList(QStringLiteral("keep.spc")));
    }

    // Existing writable files in a folder where no file may be created: both writers write them in place.
    void writesIntoLockedFolder()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 4, false, true);
        g.spectrum(0)->counts[1] = 9;
        LockedFolder locked(dir, QStringLiteral("locked"));
        const QString text = locked.addFile(QStringLiteral("spectrum.spc"), "old\n", true);
        const QString xml = locked.addFile(QStringLiteral("spectrum.xml"), "old\n", true);
        UnprivilegedFileAccess user;
        if (!user.holds())
            QSKIP("running as root without the right to check files as another user");
        g.saveFile(text);
        g.saveFileAnsi42(xml);
        QVERIFY(dialogs.warnings.isEmpty());
        // The files are written in place. a1 is 768 here against 3 for 1024 channels, and both
        // equal 3072 divided by the channel count.
        QCOMPARE(readAll(text), QByteArray("0\n0\n0\n9\n0\n0\n680 0.000000 768.000000 0.000000\n"));
        const QByteArray doc = readAll(xml);
        QVERIFY(doc.startsWith("<?xml"));
        // The N42 document closes with a CRLF line ending.
        QVERIFY(doc.endsWith("</N42InstrumentData>\r\n"));
        QCOMPARE(locked.entries(),
                 QStringList({QStringLiteral("spectrum.spc"), QStringLiteral("spectrum.xml")}));
    }

    // A write that fails after the file was opened (a full disk) is reported and keeps the old file.
    void fullDiskKeepsOldFiles()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 1024, false, true);
        writeLines(path("full.spc"), {"old"});
        writeLines(path("full.xml"), {"old"});
        {
            // The size limit of 100 bytes holds only inside this block. A 1024-channel file is
            // longer than that, so both writes fail.
            FileSizeLimit full(100);
            g.saveFile(path("full.spc"));
            g.saveFileAnsi42(path("full.xml"));
        }
        QCOMPARE(dialogs.warnings, QStringList({"Save spectrum|Can't save spectrum to file.",
                                                "Save spectrum|Can't save spectrum to file."}));
        QCOMPARE(readAll(path("full.spc")), QByteArray("old\n"));
        QCOMPARE(readAll(path("full.xml")), QByteArray("old\n"));
        // QDir::Hidden also lists hidden files, so a leftover temporary file would make the list
        // longer.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("full.*")}, QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("full.spc"), QStringLiteral("full.xml")}));
    }

    // Times of a long assay (beyond the 32-bit microsecond range) reach the N42 file whole.
    void longAssayToN42()
    {
        ScriptedDialogs dialogs;
        specGraphWidget g(nullptr, 0, 1024, false, true);
        // Times are in microseconds: 7200000000 is 7200 s and 3600000000 is 3600 s. Both exceed
        // the signed 32-bit limit of 2147483647.
        g.spectrum(0)->clockTime = 7200000000LL;
        g.spectrum(0)->liveTime = 3600000000LL;
        g.saveFileAnsi42(path("long.xml"));
        QVERIFY(dialogs.warnings.isEmpty());
        const QByteArray doc = readAll(path("long.xml"));
        QVERIFY(doc.contains("<SampleRealTime>PT7200.00000S</SampleRealTime>"));
        // Besides SampleRealTime, the real and live times each appear twice in the document.
        QCOMPARE(doc.count("<RealTime>PT7200.00000S</RealTime>"), 2);
        QCOMPARE(doc.count("<LiveTime>PT3600.00000S</LiveTime>"), 2);
    }
};

QTEST_MAIN(TestSpectrumFile)
#include "test_spectrum_file.moc"
