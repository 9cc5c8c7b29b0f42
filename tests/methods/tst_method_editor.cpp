// The edit page against the simulated probe: a save without changes sends the record as read, edits reach
// exactly their fields, unreadable numbers are refused, the regions of interest dialog writes one row's
// bounds, and method text files are written and loaded.

#include "editpagefixture.h"
#include "filefaults.h"
#include "paramsdialog.h"

#include "comm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <functional>

using tq70sim::Bytes;
using tq70sim::CommandRule;
using methodtest::readFile;
using methodtest::rowAt;
using methodtest::writeFile;

namespace {

// Copies the bytes as they are, with no terminator or padding. The caller first blanks the field
// with putText so the rest of it is zero.
void putRaw(Bytes& b, std::size_t at, const QByteArray& bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        b.at(at + std::size_t(i)) = uint8_t(bytes[i]);
}

// Low bound i of row r; row 1, bound 0 is 780.123 + 100 = 880.123. The regions dialog shows it as
// 880.12 and the text file writes it as 880.123.
float roiLowOf(int row, int i)
{
    return 780.123f + float(100 * row + 10 * i);
}

// The method "Food" as the probe holds it: values that the editor's notation cannot hold exactly, a UTF-8
// and a Latin-1 unit, a NaN and a negative value, and a pattern in every byte that no field takes.
Bytes probeMethod()
{
    Bytes m(1012);
    // Every byte first gets (i * 37 + 11) & 0xFF (byte 1 holds 48), so any byte the editor fails
    // to carry over breaks a byte-for-byte comparison.
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = uint8_t((i * 37 + 11) & 0xFF);
    tq70sim::putText(m, 0, 16, "Food");
    const char* comps[] = {nullptr, "Cs-134", "Cs-137", "K-40", "", "", ""};
    const QByteArray units[] = {{}, "Bq/kg", "\xC2\xB5Sv", "\xB5Sv", "", "", ""};
    for (int r = 0; r < 7; ++r) {
        // Rows start at 16 + 142r, from 16 for row 0 to 868 for row 6. The last row ends at 1010,
        // where the final two-byte value of the 1012-byte record sits.
        const std::size_t at = rowAt(r);
        tq70sim::putText(m, at, 15, "Food");
        if (r > 0) {
            tq70sim::putText(m, at + 16, 8, comps[r]);
            tq70sim::putText(m, at + 24, 8, "");
            putRaw(m, at + 24, units[r]);
        }
        for (int i = 0; i < 6; ++i) {
            // Value i of row r is 0.123456789(r+1) + i. Row 2, i 2 gives 2.37037, which is the
            // form's e_value3_2; six significant digits cannot hold the float exactly.
            tq70sim::putF32(m, at + 36 + 4 * std::size_t(i), 0.123456789f * float(r + 1) + float(i));
            tq70sim::putF32(m, at + 84 + 4 * std::size_t(i), roiLowOf(r, i));
            tq70sim::putF32(m, at + 108 + 4 * std::size_t(i), roiLowOf(r, i) + 20.5f);
        }
        // Offsets 60, 64 and 68 are read back by the form as measurement, calibration and
        // background times; editing measurement time changes offset 60 in every row.
        tq70sim::putU32(m, at + 60, 3600);
        tq70sim::putU32(m, at + 64, 7200);
        tq70sim::putU32(m, at + 68, 1800);
        tq70sim::putU16(m, at + 74, r <= 3 ? 1 : 0);
        tq70sim::putU16(m, at + 76, r == 2 ? 1 : 0);
        // Row 0's correction of 1.0 is shown as "1". Row 1's 1.2345 shows as "1.23" on the form
        // but as "1.2345" once its own file is loaded.
        tq70sim::putF32(m, at + 80, r == 0 ? 1.0f : 1.2345f * float(r));
        if (r > 0) {
            tq70sim::putF32(m, at + 132, 0.0123456f * float(r));
            tq70sim::putF32(m, at + 136, 1234567.0f);
        }
        // The combo box shows this value. Choosing index 0 writes 0 here in every row.
        tq70sim::putU16(m, at + 140, 1);
    }
    // Row 5 value 2 becomes NaN and row 6 value 1 becomes -2.5, so the save and file paths must
    // carry both.
    tq70sim::putF32(m, rowAt(5) + 40, std::nanf(""));
    tq70sim::putF32(m, rowAt(6) + 36, -2.5f);
    tq70sim::putU16(m, 1010, 1);
    return m;
}

QByteArray goldenFile()
{
    // An unreadable golden file gives an empty array, which then fails the startsWith check in
    // loadFromFile instead of the parse.
    QFile file(qEnvironmentVariable("TQ70_METHODS_DATA") + QStringLiteral("/golden_method.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next modal dialog of the regions of interest once it runs.
void answerRoiDialog(QObject* context, std::function<void(ParamsDialog*)> answer)
{
    // The click blocks while the dialog is modal, but zero-delay timers still run, so this
    // re-posts itself until a ParamsDialog is active. It keeps polling if none ever opens, so arm
    // it only where a dialog will run; parenting to context ends the polling when that object is
    // destroyed.
    QTimer::singleShot(0, context, [context, answer] {
        if (auto* dialog = qobject_cast<ParamsDialog*>(QApplication::activeModalWidget()))
            answer(dialog);
        else
            answerRoiDialog(context, answer);
    });
}

QDoubleSpinBox* boundBox(ParamsDialog* dialog, const QString& title)
{
    // Finds the row titled exactly title at any depth. The spin box in column 1 is returned only
    // when exactly one row matches, otherwise null.
    const QList<QTreeWidgetItem*> items =
        dialog->tree()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return items.size() == 1 ? qobject_cast<QDoubleSpinBox*>(dialog->tree()->itemWidget(items[0], 1)) : nullptr;
}

} // namespace

class TestMethodEditor : public EditPageFixture
{
    Q_OBJECT
private:
    // Every payload the probe got for the save command, refused ones included, since the engine
    // logs a command before its rule answers it.
    std::vector<Bytes> saved() const { return m_probe->sent(8349); }

private slots:
    void initTestCase() { QVERIFY(methodtest::startApplication()); }
    void cleanupTestCase() { comm_shut(); }

    // The edit page of "Food", method 1, shown from the probe's record.
    void init() { QVERIFY(openEditPage(probeMethod())); }

    void cleanup()
    {
        closeEditPage();
        // Puts back the locale that unchangedSaveSendsTheRecordAsRead sets to German, so later
        // tests parse with the system default.
        QLocale::setDefault(QLocale::system());
    }

    void formShowsTheRecord()
    {
        QCOMPARE(edit("e_method_name")->text(), QStringLiteral("Food"));
        QCOMPARE(edit("e_meas_time")->text(), QStringLiteral("3600"));
        QCOMPARE(edit("e_bg_time")->text(), QStringLiteral("1800"));
        QCOMPARE(m_workbench->findChild<QComboBox*>("comboBox")->currentIndex(), 1);
        // Value fields use six significant digits, correction 1.2345 rounds to "1.23", the
        // detection limit 0.0246912 to "0.02", and the alarm limit shows two decimals.
        QCOMPARE(edit("e_value1_0")->text(), QStringLiteral("0.123457"));
        QCOMPARE(edit("e_value3_2")->text(), QStringLiteral("2.37037"));
        QCOMPARE(edit("e_value2_5")->text(), QStringLiteral("nan"));
        QCOMPARE(edit("e_comp_name2")->text(), QStringLiteral("Cs-137"));
        // The UTF-8 and the Latin-1 bytes of rows 2 and 3 must both show the same text.
        QCOMPARE(edit("e_unit2")->text(), QString::fromUtf8("µSv"));
        QCOMPARE(edit("e_unit3")->text(), QString::fromUtf8("µSv"));
        QCOMPARE(edit("e_corr_1")->text(), QStringLiteral("1.23"));
        QCOMPARE(edit("e_det_limit2")->text(), QStringLiteral("0.02"));
        QCOMPARE(edit("e_alarm_limit6")->text(), QStringLiteral("1234567.00"));
        QCOMPARE(edit("e_corr_0")->text(), QStringLiteral("1"));

        // Show and Download follow the stored flags of the rows and of the unit background.
        for (const char* stored : {"btn_show2", "btn_download2", "btn_show256_2", "btn_download256_2", "btn_show_u_bg",
                                   "btn_download_u_bg", "btn_show_u_bg_256", "btn_download_u_bg256"})
            QVERIFY2(button(stored)->isEnabled(), stored);
        for (const char* missing : {"btn_show0", "btn_download1", "btn_show256_3", "btn_download256_6"})
            QVERIFY2(!button(missing)->isEnabled(), missing);
        QVERIFY(button("btn_upload1")->isEnabled());
        for (const char* bottom : {"btn_load_from_file", "btn_save_to_file", "btn_go_back", "btn_save", "btn_cancel"})
            QVERIFY2(button(bottom)->isVisible(), bottom);
    }

    // In a locale with a decimal comma too, an untouched form saves the record byte for byte.
    void unchangedSaveSendsTheRecordAsRead()
    {
        // The workbench is rebuilt under a German locale so the form is filled with a decimal
        // comma in force; the field still shows a point.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_workbench = std::make_unique<MethodCalibrationWidget>(m_probe->tq70(), nullptr);
        m_workbench->showPage(2);
        m_workbench->show();
        QCOMPARE(edit("e_value1_0")->text(), QStringLiteral("0.123457"));
        button("btn_save")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Calibration|Calibration saved."});
        QCOMPARE(saved().size(), std::size_t(1));
        // Equality with probeMethod covers the filler pattern too, so bytes the form never shows
        // must be sent back as read.
        QCOMPARE(saved()[0], probeMethod());
        QVERIFY(m_workbench->isHidden());
    }

    // Renaming sends the old name as the key and the new one in every row; each edit reaches its field.
    void editsReachTheirFields()
    {
        edit("e_method_name")->setText(QStringLiteral("Milk"));
        edit("e_value2_3")->setText(QStringLiteral("12.5"));
        // 12.9 reaches offset 60 as 12: the fraction is dropped, not rounded.
        edit("e_meas_time")->setText(QStringLiteral("12.9"));
        edit("e_comp_name2")->clear();
        edit("e_det_limit1")->setText(QStringLiteral("0.5"));
        edit("e_unit1")->setText(QString::fromUtf8("µGy"));
        m_workbench->findChild<QComboBox*>("comboBox")->setCurrentIndex(0);
        button("btn_save")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Calibration|Calibration saved."});

        // Besides the name, each row gets time 12 and 0 at offset 140 from the combo box. Clearing
        // component 2 also clears the flag at offset 74 of row 2.
        Bytes expected = probeMethod();
        for (int r = 0; r < 7; ++r) {
            const std::size_t at = rowAt(r);
            tq70sim::putText(expected, at, 15, "Milk");
            tq70sim::putU32(expected, at + 60, 12);
            tq70sim::putU16(expected, at + 140, 0);
        }
        tq70sim::putF32(expected, rowAt(3) + 40, 12.5f);
        tq70sim::putText(expected, rowAt(2) + 16, 8, "");
        tq70sim::putU16(expected, rowAt(2) + 74, 0);
        tq70sim::putF32(expected, rowAt(1) + 132, 0.5f);
        tq70sim::putText(expected, rowAt(1) + 24, 8, "\xC2\xB5Gy");
        QCOMPARE(saved().size(), std::size_t(1));
        QCOMPARE(saved()[0], expected);
        QCOMPARE(saved()[0][15], expected[15]);
    }

    void unreadableNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Each text is refused: a comma where a point is read, a negative correction, letters,
        // empty fields, 4294967296 (one past the largest 32-bit value), and 1e39 (beyond the
        // largest float, about 3.4e38).
        QTest::newRow("decimal comma") << "e_value1_1" << "1,5";
        QTest::newRow("negative") << "e_corr_2" << "-1";
        QTest::newRow("text") << "e_alarm_limit3" << "abc";
        QTest::newRow("empty") << "e_value6_0" << "";
        QTest::newRow("empty time") << "e_meas_time" << "";
        QTest::newRow("time beyond 32 bits") << "e_bg_time" << "4294967296";
        QTest::newRow("beyond a float") << "e_det_limit4" << "1e39";
    }

    void unreadableNumbersAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        edit(field)->setText(text);
        button("btn_save")->click();
        // One warning titled Calibration quotes the text. Nothing is sent, the page stays, and the
        // field keeps the text.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(m_dialogs->messages[0].kind == Dialogs::MessageKind::Warning);
        QCOMPARE(m_dialogs->messages[0].title, QStringLiteral("Calibration"));
        QVERIFY(m_dialogs->messages[0].text.contains(QLatin1Char('"') + text + QLatin1Char('"')));
        QVERIFY(saved().empty());
        QVERIFY(m_workbench->isVisible());
        QCOMPARE(edit(field)->text(), text);

        // Save to file checks the form too and refuses before asking for a file name.
        button("btn_save_to_file")->click();
        QVERIFY(m_dialogs->fileRequests.isEmpty());
    }

    void failedSavesKeepTheEdits()
    {
        edit("e_value1_1")->setText(QStringLiteral("7"));
        m_probe->sim().setRule(8349, CommandRule::reject());
        button("btn_save")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not save method!"});
        // A refused save is Critical, and the page stays with the edit in it.
        QVERIFY(m_dialogs->messages[0].kind == Dialogs::MessageKind::Critical);
        QVERIFY(m_workbench->isVisible());
        QCOMPARE(edit("e_value1_1")->text(), QStringLiteral("7"));

        // The read before the save fails: nothing is sent, no file is asked for.
        m_dialogs->clear();
        m_probe->sim().setRule(8346, CommandRule::reject());
        button("btn_save")->click();
        button("btn_save_to_file")->click();
        // Both Save and Save to file read the method first, so both fail with the save message.
        // The one logged save is the refused one from before.
        QCOMPARE(m_dialogs->messageTexts(), QStringList(2, "Database error|Could not save method!"));
        QCOMPARE(saved().size(), std::size_t(1));
        QVERIFY(m_dialogs->fileRequests.isEmpty());
        QVERIFY(m_workbench->isVisible());
    }

    void unreadableMethodLeavesTheForm()
    {
        m_probe->sim().setRule(8346, CommandRule::reject());
        // The workbench is rebuilt while reads are refused. It reports the read error, leaves the
        // name empty, and still sets its minimum size.
        m_workbench = std::make_unique<MethodCalibrationWidget>(m_probe->tq70(), nullptr);
        m_workbench->showPage(2);
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not read method!"});
        QCOMPARE(edit("e_method_name")->text(), QString());
        QCOMPARE(m_workbench->minimumSize(), QSize(1150, 390));
    }

    // OK writes the twelve bounds of the row and nothing else; the title names the unsaved component name.
    void roiDialogWritesOneRow()
    {
        // The dialog's title uses this unsaved text, and OK sends a save of the record at once.
        edit("e_comp_name2")->setText(QStringLiteral("Cs137x"));
        QString title;
        answerRoiDialog(m_workbench.get(), [&title](ParamsDialog* dialog) {
            title = dialog->findChild<QGroupBox*>(QStringLiteral("group_box"))->title();
            for (int i = 1; i <= 6; ++i) {
                // Low bounds 10.25 to 60.25 and high bounds 11.5 to 61.5, written into row 2 at
                // offsets 84 and 108 and nowhere else.
                boundBox(dialog, QStringLiteral("Roi%1_low").arg(i))->setValue(10.0 * i + 0.25);
                boundBox(dialog, QStringLiteral("Roi%1_high").arg(i))->setValue(10.0 * i + 1.5);
            }
            dialog->accept();
        });
        button("btn_roi2")->click();
        QCOMPARE(title, QStringLiteral("Food - Cs137x - ROI"));
        QCOMPARE(m_dialogs->messages.size(), 0);
        Bytes expected = probeMethod();
        for (int i = 0; i < 6; ++i) {
            tq70sim::putF32(expected, rowAt(2) + 84 + 4 * std::size_t(i), 10.0f * float(i + 1) + 0.25f);
            tq70sim::putF32(expected, rowAt(2) + 108 + 4 * std::size_t(i), 10.0f * float(i + 1) + 1.5f);
        }
        QCOMPARE(saved().size(), std::size_t(1));
        QCOMPARE(saved()[0], expected);
    }

    // Bounds left as shown keep their stored values, which two decimals cannot hold.
    void roiDialogUnchanged()
    {
        // The box shows 880.12 but the save must still send 880.123, so untouched boxes keep the
        // stored value instead of the shown one.
        double shown = 0;
        answerRoiDialog(m_workbench.get(), [&shown](ParamsDialog* dialog) {
            shown = boundBox(dialog, QStringLiteral("Roi1_low"))->value();
            dialog->accept();
        });
        button("btn_roi_1")->click();
        QCOMPARE(shown, 880.12);
        QCOMPARE(saved().size(), std::size_t(1));
        QCOMPARE(saved()[0], probeMethod());
    }

    void roiDialogCancelled()
    {
        // Cancel discards the changed bound: nothing is sent and nothing is reported.
        answerRoiDialog(m_workbench.get(), [](ParamsDialog* dialog) {
            boundBox(dialog, QStringLiteral("Roi1_low"))->setValue(1.0);
            dialog->reject();
        });
        button("btn_roi6")->click();
        QVERIFY(saved().empty());
        QCOMPARE(m_dialogs->messages.size(), 0);
    }

    void roiDialogFailures()
    {
        // With saves refused, OK reports the save error.
        m_probe->sim().setRule(8349, CommandRule::reject());
        answerRoiDialog(m_workbench.get(), [](ParamsDialog* dialog) { dialog->accept(); });
        button("btn_roi3")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not save method!"});

        m_dialogs->clear();
        m_probe->sim().setRule(8346, CommandRule::reject());
        // With reads refused the dialog never opens, so no answer is armed.
        button("btn_roi4")->click(); // no dialog runs, so nothing waits for one
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not update ROI(S)!"});
    }

    // The file holds the form over the probe's record; the probe's method stays as it was.
    void saveToFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("food.txt"));
        // 1234567 is written to the file as 1.23457e+06, and the probe gets no save.
        edit("e_value1_1")->setText(QStringLiteral("1234567"));
        edit("e_comp_name6")->setText(QString::fromUtf8("Ümlaut12"));
        m_dialogs->nextFiles = QStringList{path};
        button("btn_save_to_file")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Calibration|Calibration saved."});
        QCOMPARE(m_dialogs->fileRequests.size(), 1);
        QCOMPARE(m_dialogs->fileRequests[0].caption, QStringLiteral("Save calibration to file"));
        QCOMPARE(m_dialogs->fileRequests[0].filter, QStringLiteral("calibration files (*.txt)"));
        QVERIFY(saved().empty());
        QVERIFY(m_workbench->isVisible());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 149);
        QCOMPARE(lines[0], QByteArray("Food"));
        QCOMPARE(lines[3], QByteArray("Cs-137"));
        QCOMPARE(lines[4], QByteArray("\xC2\xB5Sv"));
        QCOMPARE(lines[11], QByteArray("\xC3\x9Cmlaut12"));
        QCOMPARE(lines[13], QByteArray("1.23457e+06"));
        QCOMPARE(lines[55], QByteArray("880.123"));
        QCOMPARE(lines[145], QByteArray("3600"));
    }

    void saveToFileFailures()
    {
        m_dialogs->nextFiles = QStringList{m_dir.filePath(QStringLiteral("missing/food.txt"))};
        button("btn_save_to_file")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Save calibration|Can't save calibration to file."});

        m_dialogs->clear();
        button("btn_save_to_file")->click(); // cancelled
        QCOMPARE(m_dialogs->messages.size(), 0);
        QVERIFY(saved().empty());
    }

    // A disk that fills up while the file is written: the failure is reported and the old file stays.
    void saveToFullDiskKeepsTheOldFile()
    {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("full")));
        // The file must keep its old contents after the failed write, and the listing, hidden
        // files included, must show no leftover file beside it.
        const QString path = writeFile(m_dir.filePath(QStringLiteral("full/food.txt")), "old method\n");
        m_dialogs->nextFiles = QStringList{path};
        {
            FileSizeLimit full(100);
            button("btn_save_to_file")->click();
        }
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Save calibration|Can't save calibration to file."});
        QCOMPARE(readFile(path), QByteArray("old method\n"));
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("full"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"food.txt"});
    }

    // A file written from another method: its regions go to the probe under the current method's name,
    // the rest waits in the form, and the form keeps the current name.
    void loadFromFile()
    {
        QByteArray golden = goldenFile();
        QVERIFY(golden.startsWith("Food\n"));
        // Only the first line's method name changes, so the file comes from another method.
        golden.replace(0, 4, "Soil");
        m_dialogs->nextFiles = QStringList{writeFile(m_dir.filePath(QStringLiteral("soil.txt")), golden)};
        button("btn_load_from_file")->click();
        QCOMPARE(m_dialogs->messages.size(), 0);
        QCOMPARE(m_dialogs->fileRequests[0].caption, QStringLiteral("Load calib from file"));
        QCOMPARE(m_dialogs->fileRequests[0].filter, QStringLiteral("calib files (*.txt)"));

        // The form keeps the current name Food, while every other field takes the file's value.
        QCOMPARE(edit("e_method_name")->text(), QStringLiteral("Food"));
        QCOMPARE(edit("e_comp_name3")->text(), QStringLiteral("K-40"));
        QCOMPARE(edit("e_unit3")->text(), QString::fromUtf8("µSv"));
        QCOMPARE(edit("e_comp_name4")->text(), QString());
        QCOMPARE(edit("e_value1_1")->text(), QStringLiteral("1.23457e+06"));
        QCOMPARE(edit("e_value6_0")->text(), QStringLiteral("3"));
        QCOMPARE(edit("e_corr_1")->text(), QStringLiteral("1.125"));
        QCOMPARE(edit("e_det_limit1")->text(), QStringLiteral("1e-07"));
        QCOMPARE(edit("e_alarm_limit6")->text(), QStringLiteral("6000.25"));
        QCOMPARE(edit("e_calib_time")->text(), QStringLiteral("7200"));

        // The load sends the file's regions at once (low 100r + 10i, high 5.5 more) and keeps
        // every other byte of the probe's record.
        Bytes expected = probeMethod();
        for (int r = 1; r <= 6; ++r)
            for (int i = 0; i < 6; ++i) {
                tq70sim::putF32(expected, rowAt(r) + 84 + 4 * std::size_t(i), float(100 * r + 10 * i));
                tq70sim::putF32(expected, rowAt(r) + 108 + 4 * std::size_t(i), float(100 * r + 10 * i) + 5.5f);
            }
        QCOMPARE(saved().size(), std::size_t(1));
        QCOMPARE(saved()[0], expected);
    }

    // The probe's method, its NaN and negative value included, goes through its own file and back to the
    // probe byte for byte: once with the regions at the load, once with Save.
    void savedFileLoadsAndSavesTheRecord()
    {
        const QString path = m_dir.filePath(QStringLiteral("food.txt"));
        m_dialogs->nextFiles = QStringList{path};
        // Save to file and Save each report success; the load and the Save each send one save, and
        // both must equal the probe's record.
        button("btn_save_to_file")->click();
        m_dialogs->nextFiles = QStringList{path};
        button("btn_load_from_file")->click();
        QCOMPARE(edit("e_value2_5")->text(), QStringLiteral("nan"));
        QCOMPARE(edit("e_value1_6")->text(), QStringLiteral("-2.5"));
        QCOMPARE(edit("e_corr_1")->text(), QStringLiteral("1.2345"));
        button("btn_save")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList(2, "Calibration|Calibration saved."));
        QCOMPARE(saved().size(), std::size_t(2));
        QCOMPARE(saved()[0], probeMethod());
        QCOMPARE(saved()[1], probeMethod());
    }

    void refusedFileChangesNothing()
    {
        // Cutting the golden file before its first line holding 100 leaves fewer than 148 lines.
        const std::size_t reads = m_probe->sent(8346).size();
        const QByteArray truncated = goldenFile().left(goldenFile().indexOf("\n100\n"));
        m_dialogs->nextFiles = QStringList{writeFile(m_dir.filePath(QStringLiteral("short.txt")), truncated)};
        button("btn_load_from_file")->click();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].title, QStringLiteral("Load calibration"));
        QVERIFY2(m_dialogs->messages[0].text.contains(QLatin1String("148 lines")),
                 qPrintable(m_dialogs->messages[0].text));
        // A refused file reads nothing from the probe, saves nothing, and leaves the form as it
        // was: row 1's first value stays 0.246914 (0.123456789 × 2).
        QCOMPARE(m_probe->sent(8346).size(), reads);
        QVERIFY(saved().empty());
        QCOMPARE(edit("e_value1_1")->text(), QStringLiteral("0.246914"));

        // A probe that cannot be read: the form stays as it was too.
        m_dialogs->clear();
        // A whole file is refused too when the probe cannot be read, and the form is unchanged.
        m_probe->sim().setRule(8346, CommandRule::reject());
        m_dialogs->nextFiles = QStringList{writeFile(m_dir.filePath(QStringLiteral("whole.txt")), goldenFile())};
        button("btn_load_from_file")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not load method!"});
        QVERIFY(saved().empty());
        QCOMPARE(edit("e_value1_1")->text(), QStringLiteral("0.246914"));
    }
};

// QTEST_MAIN creates the application object and runs each private slot in turn; the moc include
// supplies this class's Q_OBJECT code.
QTEST_MAIN(TestMethodEditor)
#include "tst_method_editor.moc"
