/*
 * Stores parameter values in a QSettings object, all under the group the constructor opens and the
 * destructor closes. Path-based calls open one nested group per non-empty path element and close
 * the same number afterwards. This leaves the constructor's group current between calls.
 */
#include "settingsparamsserializer.h"

SettingsParamsSerializer::SettingsParamsSerializer(const QString& group)
{
    settings.beginGroup(group);
}

SettingsParamsSerializer::~SettingsParamsSerializer()
{
    settings.endGroup();
}

void SettingsParamsSerializer::store(const QString& key, const QString& value)
{
    settings.setValue(key, value);
}

void SettingsParamsSerializer::store(const QStringList& path, const QString& name, const QString& value)
{
    const int depth = beginPath(path);
    settings.setValue(name, value);
    endPath(depth);
}

QString SettingsParamsSerializer::load(const QString& key, const QString& defaultValue)
{
    return settings.value(key, defaultValue).toString();
}

QString SettingsParamsSerializer::load(const QStringList& path, const QString& name,
                                       const QString& defaultValue)
{
    const int depth = beginPath(path);
    const QString value = settings.value(name, defaultValue).toString();
    endPath(depth);
    return value;
}

bool SettingsParamsSerializer::saveAll(const QString&)
{
    // QSettings persists values itself, so nothing is written here and the file name is unused.
    return true;
}

int SettingsParamsSerializer::beginPath(const QStringList& path)
{
    int depth = 0;
    for (const QString& element : path) {
        // Empty elements open no group, so depth counts only opened groups; e.g. ("SlaveParams",
        // "", "defaults") opens two.
        if (element.isEmpty())
            continue;
        settings.beginGroup(element);
        ++depth;
    }
    return depth;
}

void SettingsParamsSerializer::endPath(int depth)
{
    while (depth-- > 0)
        settings.endGroup();
}
