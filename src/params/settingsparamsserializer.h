/*
 * Declares a ParamsSerializer backed by QSettings, with one group held open for the object's
 * lifetime.
 */
#pragma once

#include "paramsserializer.h"

#include <QSettings>

// Keeps parameter values in the application's settings under one group.
class SettingsParamsSerializer : public ParamsSerializer
{
public:
    explicit SettingsParamsSerializer(const QString& group);
    ~SettingsParamsSerializer() override;

    void store(const QString& key, const QString& value) override;
    void store(const QStringList& path, const QString& name, const QString& value) override;
    QString load(const QString& key, const QString& defaultValue) override;
    QString load(const QStringList& path, const QString& name, const QString& defaultValue) override;
    bool saveAll(const QString& fileName) override;

private:
    int beginPath(const QStringList& path);
    void endPath(int depth);

    // Default-constructed, so it uses the application's organisation and name; its current group
    // shifts during path calls.
    QSettings settings;
};
