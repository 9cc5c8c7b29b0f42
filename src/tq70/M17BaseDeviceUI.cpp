/*
 * Holds the generated panel form and the probe's system protocol for derived probe panels. It
 * stores the splitter layout per device class, switches the command box buttons together, and
 * restarts the probe before handing reconnection to the enclosing main window. The form stays
 * empty until a derived class builds it, so the settings calls test for its splitter first.
 * restart(QString) only parks an address for the plain restart to use.
 */
#include "M17BaseDeviceUI.h"
#include "ui_DevicePanel.h"

#include "Console.h"
#include "DevicePanel.h"
#include "MainWindow.h"
#include "m17protocol.h"

#include <QList>
#include <QSettings>

namespace {

const char* const SplitterKey = "splitter";

} // namespace

M17BaseDeviceUI::M17BaseDeviceUI(std::shared_ptr<M17Protocol> system)
    : m_form(new Ui_DevicePanel()), m_system(std::move(system))
{
}

// The form's widgets are children of this widget and go with it.
M17BaseDeviceUI::~M17BaseDeviceUI()
{
    delete m_form;
}

bool M17BaseDeviceUI::formBuilt() const
{
    // The generated form's members stay null until its setup runs, so a null splitter means the
    // form is not built.
    return m_form->splitter != nullptr;
}

void M17BaseDeviceUI::writeSettings()
{
    if (!formBuilt())
        return;
    QSettings settings;
    settings.beginGroup(devClass() + QStringLiteral(" panel"));
    settings.setValue(QLatin1String(SplitterKey), m_form->splitter->saveState());
}

void M17BaseDeviceUI::readSettings()
{
    if (!formBuilt())
        return;
    QSettings settings;
    settings.beginGroup(devClass() + QStringLiteral(" panel"));
    QSplitter* splitter = m_form->splitter;
    if (settings.contains(QLatin1String(SplitterKey))) {
        splitter->restoreState(settings.value(QLatin1String(SplitterKey)).toByteArray());
        return;
    }
    const int panes = splitter->count();
    if (panes == 0)
        return;
    const double width = splitter->width();
    // An 800 pixel splitter with three panes gets the sizes 200, 300 and 300.
    QList<int> sizes{int(width * 0.25)};
    for (int i = 1; i < panes; ++i)
        sizes << int(width * 0.75 / (panes - 1));
    splitter->setSizes(sizes);
}

void M17BaseDeviceUI::enableAllActions()
{
    setAllActionsEnabled(true);
}

void M17BaseDeviceUI::disableAllActions()
{
    setAllActionsEnabled(false);
}

void M17BaseDeviceUI::setAllActionsEnabled(bool enabled)
{
    QLayout* layout = m_form->commands_box ? m_form->commands_box->layout() : nullptr;
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        // Spacers and nested layouts have no widget, and labels are no buttons; both fall out
        // here.
        auto* button = qobject_cast<QPushButton*>(layout->itemAt(i)->widget());
        if (button)
            button->setEnabled(enabled);
    }
}

void M17BaseDeviceUI::restart()
{
    MainWindow* window = nullptr;
    // The main window is looked up through every ancestor, not just the direct parent.
    for (QObject* o = parent(); o && !window; o = o->parent())
        window = qobject_cast<MainWindow*>(o);

    QString target;
    if (const auto* panel = qobject_cast<const DevicePanel*>(parent())) {
        const QString connString = panel->connString();
        // Any other connection string, or a parent that is no DevicePanel, leaves the target
        // empty.
        if (connString.startsWith(QLatin1String("USB")) || connString.startsWith(QLatin1String("NET")))
            target = connString;
    }
    if (!m_pendingAddress.isEmpty()) {
        // The parked address is used once and then cleared, so a later plain restart targets the
        // panel's own connection.
        target.replace(5, 8, m_pendingAddress);
        m_pendingAddress.clear();
    }
    const bool written = m_system->restart();
    Console::log(DEV_LOG, QStringLiteral("Restart device: ") +
                              (written ? QStringLiteral("OK") : QStringLiteral("FAILED")) +
                              QStringLiteral("\n"));
    Console::log(DEV_LOG, QStringLiteral("Restart device: ") + target + QStringLiteral("\n"));
    // The main window is asked to reconnect even when the restart command failed; either outcome
    // only goes to the log.
    if (window)
        window->onRestartDevice(target, this);
}

void M17BaseDeviceUI::restart(QString address)
{
    m_pendingAddress = address;
    restart();
}
