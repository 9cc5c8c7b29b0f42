#pragma once

#include <QObject>
#include <QString>

// Encoder of the privileges token.
class Passphrase : public QObject
{
    Q_OBJECT
public:
    explicit Passphrase(QObject* parent = nullptr);

    // Base64 of the text's UTF-8 bytes XOR the repeated key's bytes; empty for an empty key.
    static QString encode(const QString& text, const QString& key);
};
