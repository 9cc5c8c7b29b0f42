/*
 * Builds a device tab's log folder from the stored data folder setting and the name of the nearest
 * DevicePanel among an object and its parents.
 */
#include "LogDir.h"

#include "DevicePanel.h"
#include "Utils.h"

#include <QSettings>

QString LogDir::m_log_dir = QStringLiteral("logs");

QString LogDir::path(QObject* object)
{
    QString name;
    // Without a panel ancestor the name stays empty, and the path ends in "logs//".
    for (QObject* o = object; o; o = o->parent()) {
        if (const auto* panel = qobject_cast<const DevicePanel*>(o)) {
            name = panel->name();
            break;
        }
    }
    QString dataDir = QSettings().value(QStringLiteral("Application/DataDir")).toString();
    resolveEnv(dataDir);
    return dataDir + QLatin1Char('/') + m_log_dir + QLatin1Char('/') + name + QLatin1Char('/');
}
