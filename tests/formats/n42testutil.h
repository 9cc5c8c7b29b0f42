// Shared by the N42 writer tests: file bytes and the CountedZeroes channel text read back.
#ifndef TQ70_TESTS_N42TESTUTIL_H
#define TQ70_TESTS_N42TESTUTIL_H

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Decodes CountedZeroes text back to counts.
inline std::vector<int> decodeCountedZeroes(const QString& text)
{
    std::vector<int> counts;
    const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int i = 0; i < tokens.size(); ++i) {
        const int value = tokens[i].toInt();
        if (value == 0)
            counts.insert(counts.end(), size_t(tokens.value(++i).toInt()), 0);
        else
            counts.push_back(value);
    }
    return counts;
}

#endif
