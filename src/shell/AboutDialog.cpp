#include "AboutDialog.h"
#include "ui_AboutDialog.h"

#include <QDateTime>

// The build's time stamp (UTC, ISO 8601), written by the build.
extern const char tq70BuildTimestamp[];

namespace {

// The build's time stamp in local time.
QString buildDateTime()
{
    QDateTime built = QDateTime::fromString(QString::fromLatin1(tq70BuildTimestamp), Qt::ISODate);
    return built.toLocalTime().toString(Qt::TextDate);
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui_AboutDialog)
{
    m_ui->setupUi(this);
    m_ui->version_text->setText(QStringLiteral(TQ70_VERSION));
    m_ui->version_text->setCursorPosition(0);
    m_ui->date_text->setText(buildDateTime());
    m_ui->date_text->setCursorPosition(0);
}

AboutDialog::~AboutDialog()
{
    delete m_ui;
}
