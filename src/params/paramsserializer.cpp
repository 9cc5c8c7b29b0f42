/*
 * Gives the parameter store its virtual destructor and the rule that joins a path and a name into
 * one dotted key.
 */
#include "paramsserializer.h"

ParamsSerializer::~ParamsSerializer() = default;

QString ParamsSerializer::composeKey(const QStringList& path, const QString& name)
{
    QString key;
    for (const QString& element : path) {
        // Empty elements add no dot: path {"a", "", "b"} with name "x" gives "a.b.x", and an empty
        // path gives just "x".
        if (!element.isEmpty())
            key += element + QLatin1Char('.');
    }
    return key + name;
}
