// The workbench window: construction, the select page and the page flow, the remembered method.
#include "methodcalibrationwidget.h"

#include "Dialogs.h"
#include "m30protocol.h"
#include "methodnumbers.h"
#include "specwidget.h"
#include "ui_methodcalibrationwidget.h"

#include <QRegularExpressionValidator>
#include <QSettings>
#include <QTimer>

namespace {

const char SettingsGroup[] = "TQ70_methods";
const char IndexKey[] = "method_index";
const char NameKey[] = "method_name";

} // namespace

MethodCalibrationWidget::MethodCalibrationWidget(std::shared_ptr<M30Protocol> protocol, QWidget* parent)
    : QDialog(parent), ui(new Ui::MethodCalibrationWidget), m_spectrumWindow(nullptr),
      m_protocol(std::move(protocol))
{
    ui->setupUi(this);
    // A window of its own that stays our child, so the tab counts the loops it runs (menus, dialogs).
    // Made after the form, whose slots connect by object name, so none of them reaches its buttons.
    m_spectrumWindow = new SpecWidget(this);
    m_spectrumWindow->setWindowFlag(Qt::Window);
    ui->comboBox->addItem(tr("SPECTRUM 1024"));
    ui->comboBox->addItem(tr("SPECTRUM 256"));
    setWindowOpacity(1.0);

    auto* numbers = new QRegularExpressionValidator(MethodNumbers::typingPattern(), this);
    for (const NumberField& field : numberFields())
        field.edit->setValidator(numbers);
    for (const TimeField& time : timeFields())
        time.edit->setValidator(numbers);
}

MethodCalibrationWidget::~MethodCalibrationWidget()
{
    delete ui;
}

void MethodCalibrationWidget::showPage(int page)
{
    if (page == 2) {
        readSettings();
        showMethodsDetails(m_methodIndex, m_methodName);
        return;
    }
    if (page != 1)
        return;
    ui->widgets->setCurrentIndex(0);
    setFixedSize(210, 300);
    M30_calibration_method_name names;
    int status = 0;
    if (!m_protocol->getCalibrationMethodNames(names, status)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not read from unit!"));
        QTimer::singleShot(100, this, &QWidget::hide);
        return;
    }
    QPushButton* const buttons[] = {ui->btn_method_1, ui->btn_method_2, ui->btn_method_3,
                                    ui->btn_method_4, ui->btn_method_5, ui->btn_method_6};
    m_listedNames.clear();
    for (int k = 0; k < 6; ++k) {
        m_listedNames.append(names.nameBytes(k));
        buttons[k]->setText(names.name(k));
    }
    for (QPushButton* editOnly : {ui->btn_load_from_file, ui->btn_save_to_file, ui->btn_go_back, ui->btn_save})
        editOnly->hide();
}

void MethodCalibrationWidget::readSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    m_methodIndex = settings.value(QLatin1String(IndexKey), 0).toInt();
    m_methodKey = settings.value(QLatin1String(NameKey), QString()).toString().toLatin1();
    m_methodName = probeTextOf(m_methodKey);
    settings.endGroup();
}

void MethodCalibrationWidget::writeSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    settings.setValue(QLatin1String(IndexKey), m_methodIndex);
    // One character per byte of the name, so that its bytes come back as the probe listed them.
    settings.setValue(QLatin1String(NameKey), QString::fromLatin1(m_methodKey));
    settings.endGroup();
}

// Neither handler calls QDialog's: the window is not placed over its parent.
void MethodCalibrationWidget::showEvent(QShowEvent*)
{
    readSettings();
}

void MethodCalibrationWidget::hideEvent(QHideEvent*)
{
    writeSettings();
}

void MethodCalibrationWidget::chooseMethod(int k, QPushButton* button)
{
    hide();
    m_methodIndex = k;
    // A button that no list filled names the method by its text.
    m_methodKey = m_listedNames.value(k - 1, button->text().toUtf8());
    m_methodName = probeTextOf(m_methodKey);
    writeSettings();
    emit method_calib(2);
}

void MethodCalibrationWidget::on_btn_method_1_clicked()
{
    chooseMethod(1, ui->btn_method_1);
}

void MethodCalibrationWidget::on_btn_method_2_clicked()
{
    chooseMethod(2, ui->btn_method_2);
}

void MethodCalibrationWidget::on_btn_method_3_clicked()
{
    chooseMethod(3, ui->btn_method_3);
}

void MethodCalibrationWidget::on_btn_method_4_clicked()
{
    chooseMethod(4, ui->btn_method_4);
}

void MethodCalibrationWidget::on_btn_method_5_clicked()
{
    chooseMethod(5, ui->btn_method_5);
}

void MethodCalibrationWidget::on_btn_method_6_clicked()
{
    chooseMethod(6, ui->btn_method_6);
}

void MethodCalibrationWidget::on_btn_go_back_clicked()
{
    hide();
    writeSettings();
    emit method_calib(1);
}

void MethodCalibrationWidget::on_btn_cancel_clicked()
{
    hide();
}

QLineEdit* MethodCalibrationWidget::edit(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

// e_valueJ_K: value J (from 1) of row K.
QLineEdit* MethodCalibrationWidget::valueEdit(int row, int i) const
{
    return edit(QStringLiteral("e_value%1_%2").arg(i + 1).arg(row));
}
