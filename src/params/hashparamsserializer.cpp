#include "hashparamsserializer.h"

void HashParamsSerializer::store(const QString& key, const QString& value)
{
    values.insert(key, value);
}

void HashParamsSerializer::store(const QStringList& path, const QString& name, const QString& value)
{
    store(composeKey(path, name), value);
}

QString HashParamsSerializer::load(const QString& key, const QString& defaultValue)
{
    return values.value(key, defaultValue);
}

QString HashParamsSerializer::load(const QStringList& path, const QString& name, const QString& defaultValue)
{
    return load(composeKey(path, name), defaultValue);
}
