// The workbench form: every object by its name and class, the properties the dialog relies on, and every
// push button reaching a slot of the workbench by its name.

#include "m30protocol.h"
#include "methodcalibrationwidget.h"
#include "specwidget.h"
#include "ui_methodcalibrationwidget.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

// This collects connectSlotsByName warnings raised while the workbench is built. Each test that
// reads it clears it first.
QStringList connectWarnings;

void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Every other message is dropped while this handler is installed.
    if (type == QtWarningMsg && text.contains(QLatin1String("connectSlotsByName")))
        connectWarnings.append(text);
}

// Both bounds are included: names("e_unit%1", 1, 6) gives e_unit1 to e_unit6.
QStringList names(const QString& pattern, int first, int last)
{
    QStringList list;
    for (int n = first; n <= last; ++n)
        list.append(pattern.arg(n));
    return list;
}

} // namespace

class TestWorkbenchForm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MethodCalibrationWidget> build()
    {
        // Each test gets a fresh workbench with its own protocol and no parent. The unique_ptr
        // deletes it when the test ends.
        return std::make_unique<MethodCalibrationWidget>(std::make_shared<M30Protocol>(), nullptr);
    }

    // The form's objects of the type: the workbench's children less its spectrum window and what it holds.
    template <class T> static QList<T*> formObjects(const MethodCalibrationWidget& workbench)
    {
        QList<T*> objects = workbench.findChildren<T*>();
        // Each object's parent chain is walked. Anything at or below spectrumWindow() is dropped,
        // so the spectrum window's own children never count as form objects.
        objects.removeIf([&workbench](const QObject* object) {
            for (; object; object = object->parent())
                if (object == workbench.spectrumWindow())
                    return true;
            return false;
        });
        return objects;
    }

private slots:
    void objectsByNameAndClass()
    {
        const auto workbench = build();
        QCOMPARE(workbench->objectName(), QStringLiteral("MethodCalibrationWidget"));

        QStringList lineEdits{"e_method_name", "e_meas_time", "e_calib_time", "e_bg_time"};
        // That is 4 + 6 + 6 + 7 + 6 + 6 = 35 named edits, plus 42 value edits, for 77 in all.
        lineEdits += names("e_comp_name%1", 1, 6) + names("e_unit%1", 1, 6) + names("e_corr_%1", 0, 6) +
                     names("e_det_limit%1", 1, 6) + names("e_alarm_limit%1", 1, 6);
        // arg(v).arg("%1") leaves a "%1" for names(), which gives e_value3_0 to e_value3_6 when v
        // is 3.
        for (int v = 1; v <= 6; ++v)
            lineEdits += names(QStringLiteral("e_value%1_%2").arg(v).arg("%1"), 0, 6);
        // The names are listed exactly as the form has them, irregular spellings included, because
        // slots are found by these names. 6 + 24 + 35 gives 65 buttons.
        QStringList buttons = names("btn_method_%1", 1, 6) +
                              QStringList{"btn_roi_1", "btn_roi2", "btn_roi3", "btn_roi4", "btn_roi5", "btn_roi6",
                                          "btn_load_from_file", "btn_save_to_file", "btn_go_back", "btn_save",
                                          "btn_cancel", "btn_upload0", "btn_upload1", "btn_upload2", "btn_upoad3",
                                          "btn_upload4", "btn_upload5", "btn_upload6", "btn_upload_u_bg",
                                          "btn_show_u_bg", "btn_download_u_bg", "btn_upload_u_bg_256",
                                          "btn_show_u_bg_256", "btn_download_u_bg256"};
        buttons += names("btn_show%1", 0, 6) + names("btn_download%1", 0, 6) + names("btn_upload256_%1", 0, 6) +
                   names("btn_show256_%1", 0, 6) + names("btn_download256_%1", 0, 6);
        QStringList hboxes = names("horizontalLayout_%1", 2, 21);
        hboxes.prepend("horizontalLayout");

        const struct
        {
            const char* className;
            QStringList objects;
        } expected[] = {
            {"QLineEdit", lineEdits},
            {"QPushButton", buttons},
            {"QLabel", names("label_%1", 2, 37) + QStringList{"label"}},
            {"QHBoxLayout", hboxes},
            {"QVBoxLayout", {"verticalLayout", "verticalLayout_2", "verticalLayout_3", "verticalLayout_4"}},
            {"QGridLayout", {"gridLayout"}},
            {"QStackedWidget", {"widgets"}},
            {"QFrame", {"frame"}},
            {"QComboBox", {"comboBox"}},
            {"QWidget", {"select_method", "edit_method"}},
        };
        // The class name must match exactly, so a QPushButton is never counted under QWidget.
        // Sorting compares the names regardless of their order.
        for (const auto& kind : expected) {
            QStringList found;
            for (QObject* object : formObjects<QObject>(*workbench))
                if (QLatin1String(object->metaObject()->className()) == QLatin1String(kind.className))
                    found.append(object->objectName());
            QStringList wanted = kind.objects;
            found.sort();
            wanted.sort();
            QCOMPARE(found, wanted);
        }
        // These counts guard the lists themselves, so that a dropped name cannot shrink both sides
        // of a comparison unnoticed.
        QCOMPARE(buttons.size(), 65);
        QCOMPARE(lineEdits.size(), 77);
    }

    void everyButtonReachesItsSlot()
    {
        connectWarnings.clear();
        // The handler is active only around construction, when setupUi connects slots by name. Any
        // warning then means a button or signal found no matching slot.
        const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
        const auto workbench = build();
        // The previous handler is restored before the checks, so test failures are reported
        // normally.
        qInstallMessageHandler(previous);
        QCOMPARE(connectWarnings, QStringList());

        const QMetaObject* meta = workbench->metaObject();
        const QList<QPushButton*> buttons = formObjects<QPushButton>(*workbench);
        QCOMPARE(buttons.size(), 65);
        for (QPushButton* button : buttons) {
            // Each button needs a slot named on_<name>_clicked(), the pattern connectSlotsByName
            // uses.
            const QByteArray slot = "on_" + button->objectName().toLatin1() + "_clicked()";
            QVERIFY2(meta->indexOfSlot(slot.constData()) >= 0, slot.constData());
        }
    }

    void formAsBuilt()
    {
        const auto workbench = build();
        const auto child = [&workbench](const char* name) { return workbench->findChild<QWidget*>(name); };
        const auto edit = [&workbench](const char* name) { return workbench->findChild<QLineEdit*>(name); };
        QCOMPARE(workbench->windowTitle(), QStringLiteral("Calibration methods"));
        QCOMPARE(workbench->windowModality(), Qt::ApplicationModal);
        QCOMPARE(workbench->contextMenuPolicy(), Qt::NoContextMenu);
        // The dialog opens on the edit_method page.
        QCOMPARE(workbench->findChild<QStackedWidget*>("widgets")->currentWidget(), child("edit_method"));

        QVERIFY(!edit("e_corr_0")->isEnabled());
        // The disabled correction of row 0 shows "1".
        QCOMPARE(edit("e_corr_0")->text(), QStringLiteral("1"));
        QCOMPARE(edit("e_method_name")->maxLength(), 15);
        QCOMPARE(edit("e_comp_name4")->maxLength(), 8);
        QCOMPARE(edit("e_unit6")->maxLength(), 8);
        edit("e_unit6")->setText(QStringLiteral("0123456789"));
        // maxLength cuts text set from code as well as typed text.
        QCOMPARE(edit("e_unit6")->text(), QStringLiteral("01234567"));
        QCOMPARE(qobject_cast<QPushButton*>(child("btn_method_4"))->text(), QStringLiteral("PushButton"));
        QCOMPARE(qobject_cast<QLabel*>(child("label_20"))->text(), QStringLiteral("det.  limit"));

        // Number fields take only numbers in the program's one notation; text fields take anything.
        for (const char* number : {"e_value6_0", "e_value1_3", "e_corr_2", "e_alarm_limit6", "e_bg_time"})
            QVERIFY2(edit(number)->validator(), number);
        for (const char* text : {"e_method_name", "e_comp_name1", "e_unit1"})
            QVERIFY2(!edit(text)->validator(), text);
        QLineEdit* value = edit("e_value2_2");
        value->clear();
        QTest::keyClicks(value, QStringLiteral("-1,5e+3x"));
        // The validator drops the '-', ',' and 'x' keystrokes and keeps "15e+3", the same notation
        // MethodNumbers::parse accepts without a sign.
        QCOMPARE(value->text(), QStringLiteral("15e+3"));

        auto* combo = workbench->findChild<QComboBox*>("comboBox");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("SPECTRUM 1024"));
        QCOMPARE(combo->itemText(1), QStringLiteral("SPECTRUM 256"));
        // The combo box refuses a third item, so it stays at two spectrum sizes.
        combo->addItem(QStringLiteral("third"));
        QCOMPARE(combo->count(), 2);

        // The grid: nine rows, nothing in column 12, the irregular names where they belong.
        auto* grid = workbench->findChild<QGridLayout*>("gridLayout");
        QCOMPARE(grid->rowCount(), 9);
        for (int row = 0; row < 9; ++row)
            QVERIFY(!grid->itemAtPosition(row, 12));
        // Cell (3, 13) holds horizontalLayout_6, whose first widget is btn_upoad3.
        QCOMPARE(grid->itemAtPosition(3, 13)->layout()->objectName(), QStringLiteral("horizontalLayout_6"));
        QCOMPARE(grid->itemAtPosition(3, 13)->layout()->itemAt(0)->widget(), child("btn_upoad3"));
        QCOMPARE(grid->itemAtPosition(8, 14)->layout()->itemAt(2)->widget(), child("btn_download_u_bg256"));
        QCOMPARE(grid->itemAtPosition(2, 4)->widget(), child("e_value3_2"));
        QCOMPARE(grid->itemAtPosition(7, 2)->widget(), child("e_value1_0"));
        QCOMPARE(grid->itemAtPosition(1, 11)->widget(), child("btn_roi_1"));

        // The bottom row belongs to the dialog, so it stays when the page changes.
        for (const char* bottom : {"btn_load_from_file", "btn_save_to_file", "btn_go_back", "btn_save", "btn_cancel"})
            QCOMPARE(child(bottom)->parentWidget(), static_cast<QWidget*>(workbench.get()));
    }

    void namedDialogKeepsItsName()
    {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("Other"));
        Ui::MethodCalibrationWidget form;
        // setupUi keeps an object name the dialog already has. It fixes the width at 1400 and the
        // height between 330 and 400.
        form.setupUi(&dialog);
        QCOMPARE(dialog.objectName(), QStringLiteral("Other"));
        QCOMPARE(dialog.size(), QSize(1400, 400));
        QCOMPARE(dialog.minimumSize(), QSize(1400, 330));
        QCOMPARE(dialog.maximumSize(), QSize(1400, 400));
    }
};

QTEST_MAIN(TestWorkbenchForm)
#include "tst_workbench_form.moc"
