#pragma once

#include "paramsserializer.h"

#include <QHash>

#include <memory>

// Labelled report of the detector settings; reads plain "key = value" lines.
class SlaveParamsSerializer : public ParamsSerializer
{
public:
    SlaveParamsSerializer();
    explicit SlaveParamsSerializer(const QString& fileName);

    void store(const QString& key, const QString& value) override;
    void store(const QStringList& path, const QString& name, const QString& value) override;
    QString load(const QString& key, const QString& defaultValue) override;
    QString load(const QStringList& path, const QString& name, const QString& defaultValue) override;
    bool saveAll(const QString& fileName) override;

    static std::shared_ptr<ParamsSerializer> createSerializer(const QString& fileName);

private:
    QHash<QString, QString> values;
};
