#pragma once

#include <QString>
#include <QStringList>

// Store of parameter values as texts, addressed by key or by section path and name.
class ParamsSerializer
{
public:
    virtual ~ParamsSerializer();

    virtual void store(const QString& key, const QString& value) = 0;
    virtual void store(const QStringList& path, const QString& name, const QString& value) = 0;
    virtual QString load(const QString& key, const QString& defaultValue) = 0;
    virtual QString load(const QStringList& path, const QString& name, const QString& defaultValue) = 0;
    virtual bool saveAll(const QString& fileName) = 0;

    // Why the last read or saveAll failed; empty when it did not.
    QString errorString() const { return lastError; }

    // Every non-empty path element followed by ".", then the name.
    static QString composeKey(const QStringList& path, const QString& name);

protected:
    void setErrorString(const QString& text) { lastError = text; }

private:
    QString lastError;
};
