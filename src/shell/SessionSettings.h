#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// In-memory key/value store of the run; never written to disk.
class SessionSettings
{
public:
    static QVariant value(const QString& key, const QVariant& defaultValue = QVariant());
    static void setValue(const QString& key, const QVariant& value);
    // Number of entries removed (0 or 1).
    static int remove(const QString& key);

private:
    static QMap<QString, QVariant> m_values;
};
