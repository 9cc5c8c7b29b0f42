#include "M17BaseDeviceUI.h"

#include "Console.h"
#include "DevicePanel.h"
#include "MainWindow.h"
#include "m17protocol.h"

#include <QGroupBox>
#include <QLayout>
#include <QPushButton>

M17BaseDeviceUI::M17BaseDeviceUI(std::shared_ptr<M17Protocol> system)
    : m_system(std::move(system))
{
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
    QLayout* layout = m_commandsBox ? m_commandsBox->layout() : nullptr;
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* button = qobject_cast<QPushButton*>(layout->itemAt(i)->widget()))
            button->setEnabled(enabled);
    }
}

void M17BaseDeviceUI::restart()
{
    MainWindow* window = nullptr;
    for (QObject* o = parent(); o && !window; o = o->parent())
        window = qobject_cast<MainWindow*>(o);

    QString target;
    if (const auto* panel = qobject_cast<const DevicePanel*>(parent())) {
        const QString connString = panel->connString();
        if (connString.startsWith(QLatin1String("USB")) || connString.startsWith(QLatin1String("NET")))
            target = connString;
    }
    if (!m_pendingAddress.isEmpty()) {
        target.replace(5, 8, m_pendingAddress);
        m_pendingAddress.clear();
    }
    const bool written = m_system->restart();
    Console::log(DEV_LOG, QStringLiteral("Restart device: ") + (written ? QStringLiteral("OK") : QStringLiteral("FAILED"))
                              + QStringLiteral("\n"));
    Console::log(DEV_LOG, QStringLiteral("Restart device: ") + target + QStringLiteral("\n"));
    if (window)
        window->onRestartDevice(target, this);
}

void M17BaseDeviceUI::restart(QString address)
{
    m_pendingAddress = address;
    restart();
}
