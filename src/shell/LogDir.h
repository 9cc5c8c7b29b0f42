#pragma once

#include <QString>

class QObject;

// Log folder of the device tab that holds an object.
class LogDir
{
public:
    // <expanded "Application/DataDir">/logs/<device name>/ ; the folder is not created.
    static QString path(QObject* object);

    static QString m_log_dir;
};
