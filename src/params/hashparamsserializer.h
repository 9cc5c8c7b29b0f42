#pragma once

#include "paramsserializer.h"

#include <QHash>

// A store that keeps its values in memory, keyed by the composed key; subclasses write the file.
class HashParamsSerializer : public ParamsSerializer
{
public:
    void store(const QString& key, const QString& value) override;
    void store(const QStringList& path, const QString& name, const QString& value) override;
    QString load(const QString& key, const QString& defaultValue) override;
    QString load(const QStringList& path, const QString& name, const QString& defaultValue) override;

protected:
    // Writes the lines as the whole file; on failure keeps the reason as the error string.
    bool writeFile(const QString& fileName, const QStringList& lines);

    QHash<QString, QString> values;
};
