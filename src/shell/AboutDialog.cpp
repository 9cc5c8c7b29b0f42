#include "AboutDialog.h"
#include "ui_AboutDialog.h"

#include <QDateTime>

namespace {

// The build's time stamp (UTC, ISO 8601) in local time.
QString buildDateTime()
{
    QDateTime built = QDateTime::fromString(QStringLiteral(TQ70_BUILD_TIMESTAMP), Qt::ISODate);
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
