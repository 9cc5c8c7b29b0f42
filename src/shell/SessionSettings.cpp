/*
 * Keeps run-wide key/value pairs in one static map shared by every caller. Nothing is loaded or
 * saved, so each run starts empty.
 */
#include "SessionSettings.h"

QMap<QString, QVariant> SessionSettings::m_values;

QVariant SessionSettings::value(const QString& key, const QVariant& defaultValue)
{
    return m_values.value(key, defaultValue);
}

void SessionSettings::setValue(const QString& key, const QVariant& value)
{
    m_values.insert(key, value);
}

int SessionSettings::remove(const QString& key)
{
    return static_cast<int>(m_values.remove(key));
}
