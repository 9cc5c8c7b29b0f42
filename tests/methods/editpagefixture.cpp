/*
 * These are helpers for the method tests: setting the application identity and starting comm,
 * storing and reading the chosen method in QSettings, and writing and reading files. The fixture
 * opens the workbench on page 2 against a simulated probe. openEditPage first clears the settings
 * and creates the dialog recorder before the probe and the widget, so any message raised while
 * opening is caught. closeEditPage tears them down in the reverse order.
 */
#include "editpagefixture.h"

#include "comm.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

namespace methodtest {

bool startApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
    // True only when comm_init returns 0.
    return comm_init() == 0;
}

void storeChoice(int index, const QString& name)
{
    QSettings settings;
    settings.setValue(QStringLiteral("TQ70_methods/method_index"), index);
    settings.setValue(QStringLiteral("TQ70_methods/method_name"), name);
}

QPair<int, QString> storedChoice()
{
    QSettings settings;
    return {settings.value(QStringLiteral("TQ70_methods/method_index")).toInt(),
            settings.value(QStringLiteral("TQ70_methods/method_name")).toString()};
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed open or short write is only warned about; the path is returned either way.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace methodtest

bool EditPageFixture::openEditPage(const tq70sim::Bytes& method)
{
    QSettings().clear();
    methodtest::storeChoice(1, QStringLiteral("Food"));
    m_dialogs = std::make_unique<DialogRecorder>();
    m_probe = std::make_unique<SimProbeLink>();
    if (!m_dir.isValid() || !m_probe->open())
        return false;
    if (!method.empty())
        m_probe->sim().setRule(8346, tq70sim::CommandRule::custom(method));
    m_workbench = std::make_unique<MethodCalibrationWidget>(m_probe->tq70(), nullptr);
    m_workbench->showPage(2);
    m_workbench->show();
    // Opening succeeds only if no message box appeared.
    return m_dialogs->messages.isEmpty();
}

void EditPageFixture::closeEditPage()
{
    // The widget was built on the probe's tq70 link, so it is destroyed before the probe.
    m_workbench.reset();
    m_probe.reset();
    m_dialogs.reset();
}

void EditPageFixture::clickWithFile(const QString& name, const QString& file)
{
    // Replaces any earlier queue with this one path, for the file dialog the click opens.
    m_dialogs->nextFiles = QStringList{file};
    button(name)->click();
}
