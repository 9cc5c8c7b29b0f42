#pragma once

#include <QString>
#include <QStringList>

// Whole-file reading and atomic writing of the line-based parameter files.
class ParamsTextFile
{
public:
    // Largest file a reader accepts.
    static constexpr qint64 maxFileSize = 4 * 1024 * 1024;

    // Reads the lines of a text file in the locale encoding (a Unicode byte-order mark wins).
    // Returns false and sets error when the file cannot be read.
    static bool readLines(const QString& fileName, QStringList& lines, QString& error);

    // Writes every line followed by a line end, whole or not at all.
    static bool writeLines(const QString& fileName, const QStringList& lines, QString& error);

    // True when the text holds a character that would end a line.
    static bool hasLineBreak(const QString& text);
};
