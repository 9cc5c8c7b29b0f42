// The workbench against the simulated probe: the select page, the choice remembered in the settings and an
// unreadable method list. The panel that replaces the workbench at every page change is tested with the panel.

#include "editpagefixture.h"
#include "simmethods.h"

#include "comm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

using tq70sim::CommandRule;
using methodtest::storeChoice;
using methodtest::storedChoice;

namespace {

// Lays out a method-list answer for the simulated probe. The count argument goes into the first
// four bytes, and each name goes into its own 16-byte field from offset 4. Name k therefore starts
// at 4 + 16 * k; the seventh name, k = 6, starts at 100. The count is written whatever number of
// names is given.
tq70sim::Bytes methodList(uint32_t count, const std::vector<std::string>& names)
{
    // Twenty name fields fit, since 4 + 20 * 16 = 324; fields without a name stay zero.
    tq70sim::Bytes bytes(324, 0);
    tq70sim::putU32(bytes, 0, count);
    for (std::size_t k = 0; k < names.size(); ++k)
        tq70sim::putText(bytes, 4 + 16 * k, 16, names[k]);
    return bytes;
}

// findChild searches all descendants by object name and returns nullptr when none matches.
QPushButton* button(QWidget* workbench, const QString& name)
{
    return workbench->findChild<QPushButton*>(name);
}

// The pages sit in a QStackedWidget named "widgets"; the page on show is its current widget.
QWidget* currentPage(QWidget* workbench)
{
    return workbench->findChild<QStackedWidget*>(QStringLiteral("widgets"))->currentWidget();
}

} // namespace

class TestWorkbenchPages : public QObject
{
    Q_OBJECT
private:
    // Both are rebuilt for every test function in init and dropped in cleanup, so no recorded
    // dialog or sent request carries over.
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<SimProbeLink> m_probe;

private slots:
    void initTestCase() { QVERIFY(methodtest::startApplication()); }
    void cleanupTestCase() { comm_shut(); }

    // Clearing the settings first keeps a method choice stored by an earlier test from being read
    // by the next one.
    void init()
    {
        QSettings().clear();
        m_dialogs = std::make_unique<DialogRecorder>();
        m_probe = std::make_unique<SimProbeLink>();
        QVERIFY(m_probe->open());
    }

    void cleanup()
    {
        m_probe.reset();
        m_dialogs.reset();
    }

    void selectPageListsTheFirstSixNames()
    {
        // The count field says 2 while seven names are present. The select page is still expected
        // to fill six buttons from the first six name fields, the empty third one included.
        m_probe->sim().setRule(8345, CommandRule::custom(methodList(
                                         2, {"ABCDEFGHIJKLMNOP", "Soil", "", "Water", "Milk", "Grain", "Seventh"})));
        MethodCalibrationWidget workbench(m_probe->tq70(), nullptr);
        workbench.showPage(1);
        workbench.show();
        // The first name fills all 16 bytes with no zero after it and is still shown whole.
        const QStringList expected{"ABCDEFGHIJKLMNOP", "Soil", "", "Water", "Milk", "Grain"};
        for (int k = 1; k <= 6; ++k) {
            QPushButton* method = button(&workbench, QStringLiteral("btn_method_%1").arg(k));
            QCOMPARE(method->text(), expected[k - 1]);
            QVERIFY(method->isEnabled());
        }
        QCOMPARE(currentPage(&workbench)->objectName(), QStringLiteral("select_method"));
        // Equal minimum and maximum sizes pin the select page at 210 by 300.
        QCOMPARE(workbench.minimumSize(), QSize(210, 300));
        QCOMPARE(workbench.maximumSize(), QSize(210, 300));
        // Buttons only the edit page uses stay hidden here, while Cancel stays visible.
        for (const char* editOnly : {"btn_load_from_file", "btn_save_to_file", "btn_go_back", "btn_save"})
            QVERIFY2(button(&workbench, editOnly)->isHidden(), editOnly);
        QVERIFY(!button(&workbench, "btn_cancel")->isHidden());
        QCOMPARE(m_dialogs->messages.size(), 0);
    }

    // The choice is in the settings before method_calib(2) goes out; an empty button stores an empty name.
    void methodButtonStoresTheChoice_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("name");
        QTest::newRow("second") << 2 << "Soil";
        QTest::newRow("empty third") << 3 << "";
    }

    void methodButtonStoresTheChoice()
    {
        QFETCH(int, k);
        QFETCH(QString, name);
        // An older choice is stored first, so the test shows it gets overwritten rather than
        // written into empty settings.
        storeChoice(5, QStringLiteral("Old"));
        MethodCalibrationWidget workbench(m_probe->tq70(), nullptr);
        workbench.showPage(1);
        workbench.show();
        QList<int> pages;
        QPair<int, QString> storedAtSignal;
        // The slot reads the settings at the moment method_calib is emitted, which shows the
        // choice was stored before the signal went out.
        connect(&workbench, &MethodCalibrationWidget::method_calib, this, [&](int page) {
            pages.append(page);
            storedAtSignal = storedChoice();
        });
        button(&workbench, QStringLiteral("btn_method_%1").arg(k))->click();
        QCOMPARE(pages, QList<int>{2});
        QCOMPARE(storedAtSignal, qMakePair(k, name));
        // The select page hides itself once a method is picked; its owner replaces it on the
        // signal.
        QVERIFY(workbench.isHidden());
    }

    // The select page reports the failure, is shown by its owner and hides itself shortly after; the
    // remembered method stays as it was.
    void unreadableMethodListHidesTheSelectPage()
    {
        storeChoice(4, QStringLiteral("Milk"));
        // Rejecting the method-list command makes reading the list fail.
        m_probe->sim().setRule(8345, CommandRule::reject());
        MethodCalibrationWidget workbench(m_probe->tq70(), nullptr);
        workbench.showPage(1);
        // Messages are recorded as title and text joined by "|", and the parent widget is kept
        // with each one.
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not read from unit!"});
        QCOMPARE(m_dialogs->messages[0].parent, &workbench);
        // "PushButton" is the button's untouched text, so no name was filled in after the failure.
        QCOMPARE(button(&workbench, "btn_method_1")->text(), QStringLiteral("PushButton"));
        workbench.show();
        QVERIFY(workbench.isVisible());
        // QTRY_VERIFY polls while running the event loop, which gives the delayed hide time to
        // happen.
        QTRY_VERIFY(workbench.isHidden());
        QCOMPARE(storedChoice(), qMakePair(4, QStringLiteral("Milk")));
    }

    // A name the probe lists in Latin-1: shown decoded, while every request names the method by the probe's
    // bytes, so the method opens, saves unchanged and takes a calibration spectrum.
    void latin1NameOpensTheMethod()
    {
        // Five raw bytes with 0xE9 in second place, which is é in Latin-1 and is not valid UTF-8
        // on its own.
        const tq70sim::Bytes name{0x42, 0xE9, 0x74, 0x6F, 0x6E};
        // The key is the name in the form the requests carry it, and it is compared byte for byte
        // below.
        const tq70sim::Bytes key = simmethods::nameField(name);
        m_probe->sim().editProbe(
            [&](tq70sim::ProbeModel& probe) { simmethods::renameMethod(probe, "Food", name); });

        MethodCalibrationWidget select(m_probe->tq70(), nullptr);
        select.showPage(1);
        select.show();
        QCOMPARE(button(&select, "btn_method_1")->text(), QString::fromUtf8("Béton"));
        // Clicking stores the choice, which the separate edit workbench created next then reads.
        button(&select, "btn_method_1")->click();

        MethodCalibrationWidget edit(m_probe->tq70(), nullptr);
        edit.showPage(2);
        edit.show();
        QCOMPARE(m_dialogs->messages.size(), 0);
        QCOMPARE(edit.findChild<QLineEdit*>(QStringLiteral("e_method_name"))->text(),
                 QString::fromUtf8("Béton"));
        // Exactly one method read has gone out so far, and it names the method by the probe's own
        // bytes rather than by re-encoded text.
        QCOMPARE(m_probe->sent(8346), std::vector<tq70sim::Bytes>{key});
        QVERIFY(button(&edit, "btn_show2")->isEnabled()); // the probe's spectrum of the renamed method

        tq70sim::Bytes stored;
        // Reads what the probe holds for the method straight from the model, without going over
        // the link, so the saved payload can be compared with it.
        m_probe->sim().editProbe(
            [&](tq70sim::ProbeModel& probe) { stored = probe.handle(8346, key).payload; });
        button(&edit, "btn_save")->click();
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Calibration|Calibration saved."});
        // The save adds a second request carrying the same key.
        QCOMPARE(m_probe->sent(8346), std::vector<tq70sim::Bytes>(2, key));
        // The one write carries exactly what the probe held, so the Latin-1 name comes through the
        // round trip unchanged.
        QCOMPARE(m_probe->sent(8349), std::vector<tq70sim::Bytes>{stored});

        QTemporaryDir dir;
        // A spectrum file of two header lines followed by 1024 lines of channel values.
        QByteArray spectrum = "10\n12\n";
        for (int c = 0; c < 1024; ++c)
            spectrum += "1\n";
        // The dialog recorder hands this path to the next file dialog that opens.
        m_dialogs->nextFiles =
            QStringList{methodtest::writeFile(dir.filePath(QStringLiteral("s.spc")), spectrum)};
        edit.show();
        button(&edit, "btn_upload1")->click();
        QCOMPARE(m_probe->sent(8352).size(), std::size_t(1));
        const tq70sim::Bytes upload = m_probe->sent(8352)[0];
        // Bytes 2 to 17 of the upload payload carry the method key.
        QCOMPARE(tq70sim::Bytes(upload.begin() + 2, upload.begin() + 18), key);
    }

    void pagesOtherThanOneAndTwo()
    {
        MethodCalibrationWidget workbench(m_probe->tq70(), nullptr);
        // Page 0 changes nothing visible; page 3 switches to the edit page without sending any
        // request to the probe.
        workbench.showPage(0);
        workbench.showPage(3);
        QCOMPARE(currentPage(&workbench)->objectName(), QStringLiteral("edit_method"));
        QCOMPARE(m_probe->sent(8345).size(), std::size_t(0));
        QCOMPARE(m_probe->sent(8346).size(), std::size_t(0));

        // Without a remembered method the edit page asks for the empty name, which the probe refuses.
        workbench.showPage(2);
        QCOMPARE(m_probe->sent(8346).back(), tq70sim::Bytes(16, 0));
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"Database error|Could not read method!"});
    }
};

QTEST_MAIN(TestWorkbenchPages)
#include "tst_workbench_pages.moc"
