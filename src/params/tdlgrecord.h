#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

// One field of the record-driven form.
struct TDlgRecord
{
    enum Kind { Text = 1, Choice = 2, Integer = 4, CheckBox = 7 };

    enum Flag {
        OnlyPlainCharacters = 0x01,
        NoDigits = 0x02,
        ReadOnly = 0x04,
        NotEmpty = 0x08,
        NoSpaces = 0x10,
        Password = 0x20,
        Disabled = 0x40,
        EmptyTakesDefault = 0x80,
    };

    int kind = Text;
    int flags = 0;
    QString hint;
    QWidget* editor = nullptr;
    QWidget* extraWidget = nullptr;
    QString label;
    QString integerText;
    QString ownText;
    int ownNumber = 0;
    QString enteredText;
    int enteredNumber = 0;
    // The caller's variables; null binds the record to its own text or number.
    QString* boundText = nullptr;
    int* boundNumber = nullptr;
    int maxLength = 0;
    QString defaultText;
    int defaultNumber = 0;
    float minimum = 0;
    float maximum = 0;
    QStringList choices;
    int colourMarker = 0;
    QColor markerColour;

    // The variable the record writes; its own field when the caller gave none.
    QString& textVariable() { return boundText ? *boundText : ownText; }
    int& numberVariable() { return boundNumber ? *boundNumber : ownNumber; }
};
