/*
 * Small helpers: %NAME% expansion of environment references, numbers with an explicit sign, and a
 * thread sleep.
 */
#include "Utils.h"

#include <QRegularExpression>
#include <QThread>

QString& resolveEnv(QString& text)
{
    // A reference is a % followed by one or more characters that are neither whitespace nor %,
    // then a closing %.
    static const QRegularExpression reference(QStringLiteral("%[^\\s%]+%"));
    qsizetype position = 0;
    for (;;) {
        const QRegularExpressionMatch match = reference.match(text, position);
        if (!match.hasMatch())
            break;
        const QByteArray name = text.mid(match.capturedStart() + 1, match.capturedLength() - 2).toUtf8();
        if (qEnvironmentVariableIsSet(name.constData())) {
            const QString value = QString::fromUtf8(qgetenv(name.constData()));
            text.replace(match.capturedStart(), match.capturedLength(), value);
            // The search resumes after the inserted value, so a value that contains %X% is not
            // expanded again.
            position = match.capturedStart() + value.size();
        } else {
            // For an unset variable the search resumes at its closing %, which may open the next
            // reference. Example: in "%NOPE%HOME%", with NOPE unset and HOME set, the % after NOPE
            // opens %HOME%, which is replaced.
            position = match.capturedEnd() - 1;
        }
    }
    return text;
}

QString signedNum(unsigned int value)
{
    return QLatin1Char('+') + QString::number(value);
}

QString signedNum(int value)
{
    // Zero gets a plus, giving "+0"; negative numbers keep the minus from QString::number.
    return value < 0 ? QString::number(value) : QLatin1Char('+') + QString::number(value);
}

QString signedNum(double value, int decimals)
{
    const QString fixed = QString::number(value, 'f', decimals);
    return value < 0 ? fixed : QLatin1Char('+') + fixed;
}

QString signedNum(float value, int decimals)
{
    return signedNum(static_cast<double>(value), decimals);
}

void msSleep(int milliseconds)
{
    // Negative durations become 0 before the unsigned conversion, which would otherwise turn them
    // into a huge sleep.
    QThread::msleep(static_cast<unsigned long>(qMax(0, milliseconds)));
}
