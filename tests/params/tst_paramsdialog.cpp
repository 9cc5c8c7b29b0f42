#include "localecheck.h"

#include "Dialogs.h"
#include "paramsdialog.h"
#include "rowcount.h"
#include "simpleparamsserializer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const QString pagesTitle = QStringLiteral("TQ-70 params");

// The TQ70 parameter pages' calls, in their order, with a warden's sections.
void buildLikeTq70Pages(ParamsDialog& dialog)
{
    const QString micro = QString(QChar(0x00b5));
    const QStringList doseUnits{"nGy", micro + "Gy", "mGy", "nSv", micro + "Sv", "mSv", micro + "R", "mR", "R"};
    const QStringList rateUnits{"nGy/hr", micro + "Gy/hr", "mGy/hr", "nSv/hr", micro + "Sv/hr",
                                "mSv/hr", micro + "R/hr", "mR/hr", "R/hr"};
    const QString params = QStringLiteral("Params");
    const QString none;

    dialog.addSection("Warden", params, true);
    dialog.addParam("Serial number", "serial_no", QStringLiteral("XYZWV"), QStringLiteral("NNNNN"));
    dialog.addParam("Model", "model", 1u, QStringList{"NaI (3x3)", "Nai S (2x2)", "BGO S (2x2)"});
    dialog.up();
    dialog.addParam("Set current time", "Params.set_current_time", false, -1);

    dialog.addSection("Connections", params, true);
    dialog.addParam("USB mode", "usb_mode", 2u, QStringList{"Direct", "Ethernet", "Serial"});
    dialog.addParam("GPS enable", "gps_enable", true, -1);
    dialog.up();

    dialog.addSection("Measurement", params, true);
    dialog.addParam("Measurement method", "active_meas_method", 1u, QStringList{"None", "Soil"});
    dialog.addParam("Dose units", "dose_units", 4u, doseUnits);
    dialog.addParam("Floating background", "bg_floating", false, -1);
    dialog.addParam("Background constant [min]", "bg_const", 15, 1, 99, 0);
    dialog.addParam("Background acquire length [s]", "bg_acquire", 0, 1, 99, 0);
    dialog.addParam("Calibration date check", "calib_check", true, -1);
    dialog.addParam("Calib. date check interval [days]", "calib_period", 365, 0, 2000, 0);
    dialog.up();

    dialog.addSection("Alarms", params, true);
    dialog.addSection("Gamma", none, false);
    dialog.addParam("Gamma alarm", "gamma_alarm_status", true, -1);
    dialog.addParam("Gamma threshold [sigma]", "gamma_alarm_threshold_l1", 150u, 0, 99, 0);
    dialog.addParam("Gamma samples above threshold", "gamma_alarm_threshold_count", 3, 0, 99, 0);
    dialog.up();
    dialog.addSection("Dose rate", none, false);
    dialog.addParam("Dose rate alarm", "dose_rate_alarm_status", false, -1);
    dialog.addParam("Dose rate threshold", "dose_rate_alarm_threshold_l1", double(2.5f), 0, 99, 2);
    dialog.addParam("Dose rate alarm unit", "dose_rate_alarm_unit", 4u, rateUnits);
    dialog.addParam("Dose rate samples above threshold", "dose_rate_alarm_threshold_count", 2, 0, 99, 0);
    dialog.up();
    dialog.addSection("Dose", none, false);
    dialog.addParam("Dose alarm", "dose_alarm_status", true, -1);
    dialog.addParam("Dose threshold", "dose_alarm_threshold_l1", 5, 0, 99, 2);
    dialog.addParam("Dose alarm unit", "dose_alarm_unit", 4u, doseUnits);
    dialog.up();
    dialog.up();

    dialog.addSection("Audio", params, true);
    dialog.addParam("Audio volume", "audio_volume", 80, 0, 100, 0);
    dialog.addParam("Audio mode", "audio_mode", 1u, QStringList{"Silent", "Frequency sweep", "Alarm"});
    dialog.addParam("Sweep threshold", "audio_sweep_threshold", 3, 0, 10, 0);
    dialog.up();

    dialog.addSection("Display", params, true);
    dialog.addParam("Contrast", "contrast", 0u, QStringList{"Color", "Monochromatic", "Automatic"});
    dialog.addParam("Light sensor threshold1", "lightint_thr1", 100, 0, 5000, 0);
    dialog.addParam("Light sensor threshold2", "lightint_thr2", 4000, 0, 5000, 0);
    dialog.up();

    dialog.addSection("Calibration", params, true);
    dialog.addSection("Dose rate NaI", none, false);
    dialog.addParam("NaI etalon value", "nai_dr_nominal", QVariant(2.5f), 0, 999, 2);
    dialog.addParam("NaI etalon units", "nai_dr_units", 4u, rateUnits);
    dialog.addParam("NaI calib coefficient", "nai_dr_calib", 1.239, 0, 99999, 2);
    dialog.up();
    dialog.up();
}

// What Save writes for the pages above, whatever the locale.
const QByteArray pagesFile = "Params.active_meas_method = 1\n"
                             "Params.audio_mode = 1\n"
                             "Params.audio_sweep_threshold = 3\n"
                             "Params.audio_volume = 80\n"
                             "Params.bg_acquire = 1\n"
                             "Params.bg_const = 15\n"
                             "Params.bg_floating = 0\n"
                             "Params.calib_check = 1\n"
                             "Params.calib_period = 365\n"
                             "Params.contrast = 0\n"
                             "Params.dose_alarm_status = 1\n"
                             "Params.dose_alarm_threshold_l1 = 5\n"
                             "Params.dose_alarm_unit = 4\n"
                             "Params.dose_rate_alarm_status = 0\n"
                             "Params.dose_rate_alarm_threshold_count = 2\n"
                             "Params.dose_rate_alarm_threshold_l1 = 2.5\n"
                             "Params.dose_rate_alarm_unit = 4\n"
                             "Params.dose_units = 4\n"
                             "Params.gamma_alarm_status = 1\n"
                             "Params.gamma_alarm_threshold_count = 3\n"
                             "Params.gamma_alarm_threshold_l1 = 99\n"
                             "Params.gps_enable = 1\n"
                             "Params.lightint_thr1 = 100\n"
                             "Params.lightint_thr2 = 4000\n"
                             "Params.model = 1\n"
                             "Params.nai_dr_calib = 1.24\n"
                             "Params.nai_dr_nominal = 2.5\n"
                             "Params.nai_dr_units = 4\n"
                             "Params.usb_mode = 2\n";

QPushButton* buttonTitled(ParamsDialog& dialog, const QString& text)
{
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("button_box"));
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

QStringList buttonTexts(ParamsDialog& dialog)
{
    QStringList texts;
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

QTreeWidgetItem* itemTitled(ParamsTree* tree, const QString& title)
{
    const QList<QTreeWidgetItem*> items = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

void verifyWarning(const Dialogs::Message& message)
{
    QVERIFY(message.kind == Dialogs::MessageKind::Warning);
}

struct FileDialogCall
{
    Dialogs::FileKind kind;
    QString caption;
    QString dir;
    QString filter;
};

} // namespace

class ParamsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void valueByTitleAndSection_data();
    void valueByTitleAndSection();
    void optionBitsChooseButtons_data();
    void optionBitsChooseButtons();
    void escapeOrCloseEndDialogWithoutCancel();
    void saveAndLoadKeepDialogOpen();
    void loadReadsEitherNotation();
    void failedSaveAndLoadWarn();
    void filtersFollowInsertionOrder();
    void savesOnlyEnabledSavableParameters();
    void restoresGeometryScrollAndExpandStates();
    void sizesTreeForAtMostTwentyRows();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);

    QTemporaryDir dir;
    QList<FileDialogCall> fileDialogCalls;
    QString nextFileName;
    QStringList warnings;
};

void ParamsDialogTest::initTestCase()
{
    QCOMPARE(QLocale::system().decimalPoint(), expectedDecimalPoint());
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
    QVERIFY(dir.isValid());
    Dialogs::setFileHook([this](const Dialogs::FileRequest& request) {
        fileDialogCalls.append({request.kind, request.caption, request.dir, request.filter});
        return nextFileName;
    });
    Dialogs::setMessageHook([this](const Dialogs::Message& message) {
        verifyWarning(message);
        warnings << message.title + QLatin1Char('|') + message.text;
        return QMessageBox::Ok;
    });
}

void ParamsDialogTest::init()
{
    QSettings().clear();
    fileDialogCalls.clear();
    warnings.clear();
    nextFileName.clear();
}

void ParamsDialogTest::cleanup()
{
    QSettings().clear();
}

QString ParamsDialogTest::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void ParamsDialogTest::valueByTitleAndSection_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("int spin box") << "Gamma threshold [sigma]" << "" << QVariant(99);
    QTest::newRow("double spin box") << "Dose rate threshold" << "" << QVariant(2.5);
    QTest::newRow("rounded double") << "NaI calib coefficient" << "" << QVariant(1.24);
    QTest::newRow("check box") << "GPS enable" << "" << QVariant(1u);
    QTest::newRow("unticked check box") << "Set current time" << "" << QVariant(0u);
    QTest::newRow("combo box") << "USB mode" << "" << QVariant(2);
    QTest::newRow("text") << "Serial number" << "" << QVariant(QStringLiteral("XYZWV"));
    QTest::newRow("clamped") << "Background acquire length [s]" << "" << QVariant(1);
    QTest::newRow("in named section") << "Dose alarm" << "Dose" << QVariant(1u);
    QTest::newRow("in outer section") << "Dose alarm" << "Alarms" << QVariant(1u);
    QTest::newRow("wrong section") << "Dose alarm" << "Audio" << QVariant();
    QTest::newRow("section row has no value") << "Alarms" << "" << QVariant();
    QTest::newRow("unknown title") << "Gamma threshold" << "" << QVariant();
    QTest::newRow("case matters") << "gps enable" << "" << QVariant();
    QTest::newRow("empty title finds height row") << "" << "" << QVariant();
    QTest::newRow("duplicate, first in tree") << "Level" << "" << QVariant(1);
    QTest::newRow("duplicate by section") << "Level" << "Audio" << QVariant(2);
}

void ParamsDialogTest::valueByTitleAndSection()
{
    QFETCH(QString, title);
    QFETCH(QString, section);
    QFETCH(QVariant, expected);

    ParamsDialog dialog(pagesTitle, QString(), 0, nullptr);
    buildLikeTq70Pages(dialog);
    dialog.addSection("Alarms", true).addParam("Level", 1, 0, 9, 0).up();
    dialog.addSection("Audio", true).addParam("Level", 2, 0, 9, 0).up();

    const QVariant value = dialog.value(title, section);
    QCOMPARE(value.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
    }
}

void ParamsDialogTest::optionBitsChooseButtons_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("buttons");

    QTest::newRow("0") << 0 << QStringList{"Cancel", "OK"};
    QTest::newRow("4 no cancel") << 4 << QStringList{"OK"};
    QTest::newRow("3 save and load") << 3 << QStringList{"Cancel", "Load", "OK", "Save"};
    QTest::newRow("7") << 7 << QStringList{"Load", "OK", "Save"};
}

void ParamsDialogTest::optionBitsChooseButtons()
{
    QFETCH(int, options);
    QFETCH(QStringList, buttons);

    ParamsDialog dialog(pagesTitle, QString(), options, nullptr);
    QCOMPARE(buttonTexts(dialog), buttons);
}

void ParamsDialogTest::escapeOrCloseEndDialogWithoutCancel()
{
    ParamsDialog dialog(pagesTitle, QString(), 4, nullptr);
    buildLikeTq70Pages(dialog);
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), 0);

    QTimer::singleShot(0, &dialog, [&dialog] { buttonTitled(dialog, "OK")->click(); });
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(dialog.value("Model", ""), QVariant(1));

    QSettings().clear();
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
    QCOMPARE(dialog.exec(), 0);
    QSettings settings;
    settings.beginGroup(pagesTitle);
    QCOMPARE(settings.value("size").toSize(), dialog.size());
    QCOMPARE(settings.value("pos").toPoint(), dialog.pos());
    QVERIFY(settings.contains("scrollbar position"));
    QCOMPARE(settings.beginReadArray("nodes"), 11);
    settings.endArray();
}

void ParamsDialogTest::saveAndLoadKeepDialogOpen()
{
    const QString folder = dir.filePath(QStringLiteral("exchange"));
    QVERIFY(QDir().mkpath(folder));
    QSettings().setValue("LastSaveLoadDir", folder);
    const QString saved = folder + QStringLiteral("/pages.txt");
    const QString toLoad = writeFile(QStringLiteral("load.txt"),
                                     "Params.gamma_alarm_threshold_l1 = 7\n"
                                     "gps_enable = 0\n"
                                     "Params.usb_mode = 5\n"
                                     "Params.audio_mode = 2\n"
                                     "Params.dose_rate_alarm_threshold_l1 = 3.75\n"
                                     "Params.model = 0\n");

    ParamsDialog dialog(pagesTitle, QStringLiteral("tq-70_xyzwv_params.txt"), 3, nullptr);
    buildLikeTq70Pages(dialog);
    bool openAfterSave = false;
    bool openAfterLoad = false;
    QTimer::singleShot(0, &dialog, [&] {
        nextFileName = saved;
        buttonTitled(dialog, "Save")->click();
        openAfterSave = dialog.isVisible();
        nextFileName = toLoad;
        buttonTitled(dialog, "Load")->click();
        openAfterLoad = dialog.isVisible();
        buttonTitled(dialog, "OK")->click();
    });
    QCOMPARE(dialog.exec(), 1);
    QVERIFY(openAfterSave);
    QVERIFY(openAfterLoad);
    QVERIFY(warnings.isEmpty());

    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), pagesFile);

    QCOMPARE(fileDialogCalls.size(), 2);
    QVERIFY(fileDialogCalls[0].kind == Dialogs::FileKind::Save);
    QCOMPARE(fileDialogCalls[0].caption, QStringLiteral("Choose a file to store the parameters"));
    QCOMPARE(fileDialogCalls[0].dir, folder + QStringLiteral("/tq-70_xyzwv_params.txt"));
    QCOMPARE(fileDialogCalls[0].filter, QStringLiteral("Kalvenor parameters (*.txt);;"));
    QVERIFY(fileDialogCalls[1].kind == Dialogs::FileKind::Open);
    QCOMPARE(fileDialogCalls[1].caption, QStringLiteral("Choose a file to load the parameters"));
    QCOMPARE(fileDialogCalls[1].dir, folder + QStringLiteral("/tq-70_xyzwv_params.txt"));
    QCOMPARE(QSettings().value("LastSaveLoadDir").toString(), dir.path());

    QCOMPARE(dialog.value("Gamma threshold [sigma]", ""), QVariant(7));
    QCOMPARE(dialog.value("GPS enable", ""), QVariant(0u));
    QCOMPARE(dialog.value("USB mode", ""), QVariant(2));
    QCOMPARE(dialog.value("Audio mode", ""), QVariant(2));
    QCOMPARE(dialog.value("Dose rate threshold", ""), QVariant(3.75));
    QCOMPARE(dialog.value("Model", ""), QVariant(0));
    QCOMPARE(dialog.value("Audio volume", ""), QVariant(80));
}

void ParamsDialogTest::loadReadsEitherNotation()
{
    const QString toLoad = writeFile(QStringLiteral("notation.txt"),
                                     "Params.nai_dr_nominal = 12.5\n"
                                     "Params.nai_dr_calib = 1,5\n"
                                     "Params.bg_const = 250\n"
                                     "Params.audio_volume = 12.5\n");
    ParamsDialog dialog(pagesTitle, QString(), 2, nullptr);
    buildLikeTq70Pages(dialog);
    nextFileName = toLoad;
    buttonTitled(dialog, "Load")->click();

    QCOMPARE(dialog.value("NaI etalon value", ""), QVariant(12.5));
    QCOMPARE(dialog.value("NaI calib coefficient", ""), QVariant(1.5));
    QCOMPARE(dialog.value("Background constant [min]", ""), QVariant(99));
    QCOMPARE(dialog.value("Audio volume", ""), QVariant(0));
}

void ParamsDialogTest::failedSaveAndLoadWarn()
{
    ParamsDialog dialog(pagesTitle, QString(), 3, nullptr);
    buildLikeTq70Pages(dialog);

    const QString unwritable = dir.filePath(QStringLiteral("missing/folder/p.txt"));
    nextFileName = unwritable;
    buttonTitled(dialog, "Save")->click();
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings[0].startsWith(QStringLiteral("Error|")));
    QVERIFY(warnings[0].contains(unwritable));
    QVERIFY(!QFile::exists(unwritable));

    const QString missing = dir.filePath(QStringLiteral("absent.txt"));
    nextFileName = missing;
    buttonTitled(dialog, "Load")->click();
    QCOMPARE(warnings.size(), 2);
    QVERIFY(warnings[1].startsWith(QStringLiteral("Error|")));
    QVERIFY(warnings[1].contains(missing));
    QCOMPARE(dialog.value("Gamma threshold [sigma]", ""), QVariant(99));

    nextFileName.clear();
    buttonTitled(dialog, "Save")->click();
    QCOMPARE(warnings.size(), 2);
}

namespace {

std::shared_ptr<ParamsSerializer> otherStore(const QString& name)
{
    return SimpleParamsSerializer::createSerializer(name);
}

} // namespace

void ParamsDialogTest::filtersFollowInsertionOrder()
{
    ParamsDialog dialog(pagesTitle, QString(), 3, nullptr);
    dialog.addNewExport(&otherStore, "Zeta", "zz", ParamsDialog::ExportSave);
    dialog.addNewExport(&otherStore, "Alpha", "aa", ParamsDialog::ExportLoad);
    dialog.addNewExport(&otherStore, "Middle", "mm", ParamsDialog::ExportSaveLoad);
    dialog.addNewExport(&otherStore, "Text", "txt", ParamsDialog::ExportSaveLoad);

    buttonTitled(dialog, "Save")->click();
    buttonTitled(dialog, "Load")->click();
    QCOMPARE(fileDialogCalls.size(), 2);
    QCOMPARE(fileDialogCalls[0].filter, QStringLiteral("Text (*.txt);;Zeta (*.zz);;Middle (*.mm);;"));
    QCOMPARE(fileDialogCalls[1].filter, QStringLiteral("Text (*.txt);;Alpha (*.aa);;Middle (*.mm);;"));
}

void ParamsDialogTest::savesOnlyEnabledSavableParameters()
{
    ParamsDialog dialog(QStringLiteral("Create KFW from binary"), QString(), 3, nullptr);
    dialog.addParam("KFW file name", "image.kfw", "")
        .addParam("Encrypt file", true, -1)
        .addParam("Major version:", 3, 0, 255, 0)
        .readOnly()
        .addParam("Minor version:", ParamsDialog::DONT_SAVE, 4, 0, 255, 0);
    const QString saved = dir.filePath(QStringLiteral("kfw"));
    nextFileName = saved;
    buttonTitled(dialog, "Save")->click();
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("Encrypt file = 1\n"
                                        "KFW file name = image.kfw\n"));

    nextFileName = writeFile(QStringLiteral("kfw.TXT"), "Major version: = 9\n"
                                                        "Minor version: = 8\n"
                                                        "Encrypt file = 0\n");
    buttonTitled(dialog, "Load")->click();
    QCOMPARE(dialog.value("Encrypt file", ""), QVariant(1u));
    QCOMPARE(dialog.value("Major version:", ""), QVariant(3));

    nextFileName = writeFile(QStringLiteral("kfw2.txt"), "Params.Major version: = 9\n"
                                                         "Params.Minor version: = 8\n"
                                                         "Params.Encrypt file = 0\n");
    dialog.tree()->clear();
    dialog.addSection("Settings", "Params", true)
        .addParam("Encrypt file", true, -1)
        .addParam("Major version:", 3, 0, 255, 0)
        .readOnly()
        .addParam("Minor version:", ParamsDialog::DONT_SAVE, 4, 0, 255, 0);
    buttonTitled(dialog, "Load")->click();
    QCOMPARE(dialog.value("Encrypt file", ""), QVariant(0u));
    QCOMPARE(dialog.value("Major version:", "Settings"), QVariant(9));
}

void ParamsDialogTest::restoresGeometryScrollAndExpandStates()
{
    {
        QSettings settings;
        settings.beginGroup(pagesTitle);
        settings.setValue("pos", QPoint(30, 40));
        settings.setValue("size", QSize(520, 360));
        settings.setValue("scrollbar position", 3);
        settings.beginWriteArray("nodes", 2);
        settings.setArrayIndex(0);
        settings.setValue("node name", "Gamma");
        settings.setValue("node expand", 1);
        settings.setArrayIndex(1);
        settings.setValue("node name", "Connections");
        settings.setValue("node expand", 0);
        settings.endArray();
    }

    ParamsDialog dialog(pagesTitle, QString(), 0, nullptr);
    buildLikeTq70Pages(dialog);
    ParamsTree* tree = dialog.tree();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(dialog.size(), QSize(520, 360));
    QTRY_COMPARE(dialog.pos(), QPoint(30, 40));
    QVERIFY(itemTitled(tree, "Gamma")->isExpanded());
    QVERIFY(!itemTitled(tree, "Connections")->isExpanded());
    QVERIFY(!itemTitled(tree, "Dose")->isExpanded());
    QVERIFY(itemTitled(tree, "Audio")->isExpanded());
    QCOMPARE(tree->verticalScrollBar()->value(), 3);

    itemTitled(tree, "Dose")->setExpanded(true);
    tree->verticalScrollBar()->setValue(5);
    dialog.hide();

    QSettings settings;
    settings.beginGroup(pagesTitle);
    QCOMPARE(settings.value("scrollbar position").toInt(), 5);
    QCOMPARE(settings.value("size").toSize(), QSize(520, 360));
    QList<QPair<QString, int>> nodes;
    const int count = settings.beginReadArray("nodes");
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        nodes.append({settings.value("node name").toString(), settings.value("node expand").toInt()});
    }
    settings.endArray();
    const QList<QPair<QString, int>> expected{{"Warden", 1},   {"Connections", 0},
                                              {"Measurement", 1}, {"Alarms", 1},
                                              {"Gamma", 1},    {"Dose rate", 0},
                                              {"Dose", 1},     {"Audio", 1},
                                              {"Display", 1},  {"Calibration", 1},
                                              {"Dose rate NaI", 0}};
    QCOMPARE(nodes, expected);
}

void ParamsDialogTest::sizesTreeForAtMostTwentyRows()
{
    ParamsDialog small(QStringLiteral("Small"), QString(), 0, nullptr);
    small.addParam("One", 1, 0, 9, 0).addParam("Two", 2, 0, 9, 0);
    small.show();
    QVERIFY(QTest::qWaitForWindowExposed(&small));
    QCOMPARE(small.size(), QSize(421, 300));
    small.hide();

    ParamsDialog dialog(QStringLiteral("Many"), QString(), 0, nullptr);
    dialog.addSection("Section", true);
    for (int i = 0; i < 33; ++i)
        dialog.addParam(QStringLiteral("Item %1").arg(i), i, 0, 99, 0);
    QCOMPARE(rowCount(*dialog.tree()->model()), 35);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ParamsTree* tree = dialog.tree();
    QVERIFY(tree->rowHeight() >= QLineEdit().sizeHint().height());
    QTRY_COMPARE(tree->viewport()->height(), 20 * tree->rowHeight());
    QVERIFY(tree->verticalScrollBar()->maximum() > 0);
}

QTEST_MAIN(ParamsDialogTest)
#include "tst_paramsdialog.moc"
