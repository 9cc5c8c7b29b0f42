/*
 * Keeps parameter values in a hash under the composed key, so a key call and a path-and-name call
 * reach the same entry. writeFile hands lines to ParamsTextFile::writeLines and records the
 * outcome as the error string.
 */
#include "hashparamsserializer.h"

#include "paramstextfile.h"

void HashParamsSerializer::store(const QString& key, const QString& value)
{
    // Storing a key again replaces its earlier value.
    values.insert(key, value);
}

void HashParamsSerializer::store(const QStringList& path, const QString& name, const QString& value)
{
    store(composeKey(path, name), value);
}

QString HashParamsSerializer::load(const QString& key, const QString& defaultValue)
{
    // A key never stored gives defaultValue.
    return values.value(key, defaultValue);
}

QString HashParamsSerializer::load(const QStringList& path, const QString& name, const QString& defaultValue)
{
    return load(composeKey(path, name), defaultValue);
}

bool HashParamsSerializer::writeFile(const QString& fileName, const QStringList& lines)
{
    QString error;
    if (!ParamsTextFile::writeLines(fileName, lines, error)) {
        setErrorString(error);
        return false;
    }
    // Cleared on success, so errorString describes only the latest write.
    setErrorString(QString());
    return true;
}
