#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace detail {

// Source of the serial-port list: the machine's serial ports that have hardware behind them.
class DirList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    // The text is not used: the list holds every port, with an empty prefix.
    void suggest(const QString& text);

signals:
    void suggestions(QString prefix, QStringList names);
};

} // namespace detail
