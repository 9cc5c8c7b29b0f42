#pragma once

#include "paramsserializer.h"

#include <QHash>

#include <memory>

// The parameter text file: "key = value" lines sorted by key.
class SimpleParamsSerializer : public ParamsSerializer
{
public:
    SimpleParamsSerializer();
    explicit SimpleParamsSerializer(const QString& fileName);

    void store(const QString& key, const QString& value) override;
    void store(const QStringList& path, const QString& name, const QString& value) override;
    QString load(const QString& key, const QString& defaultValue) override;
    QString load(const QStringList& path, const QString& name, const QString& defaultValue) override;
    bool saveAll(const QString& fileName) override;

    static std::shared_ptr<ParamsSerializer> createSerializer(const QString& fileName);

private:
    void readLine(const QString& line);

    QHash<QString, QString> values;
};
