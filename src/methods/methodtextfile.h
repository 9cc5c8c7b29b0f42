// The method text file: one method on 148 lines, one value per line. Rows are those of the method record
// (0 the background, 1 to 6 the components); value and region indices count from 0.
#ifndef TQ70_METHODS_METHODTEXTFILE_H
#define TQ70_METHODS_METHODTEXTFILE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct M30_calibration_methods;

class MethodTextFile
{
public:
    static constexpr int LineCount = 148;
    static constexpr int Components = 6;
    // Longer files are refused unread.
    static constexpr qint64 MaxBytes = 64 * 1024;

    // Line numbers, from 1.
    static constexpr int MethodNameLine = 1;
    static int compNameLine(int row) { return 2 * row; }
    static int unitLine(int row) { return 2 * row + 1; }
    static int valueLine(int row, int i) { return row == 0 ? 50 + i : 14 + 6 * (row - 1) + i; }
    static int roiLowLine(int row, int i) { return 56 + 12 * (row - 1) + 2 * i; }
    static int roiHighLine(int row, int i) { return roiLowLine(row, i) + 1; }
    static int corrLine(int row) { return 127 + row; }
    static int detLimitLine(int row) { return 133 + row; }
    static int alarmLimitLine(int row) { return 139 + row; }
    static constexpr int MeasTimeLine = 146;
    static constexpr int CalibTimeLine = 147;
    static constexpr int BgTimeLine = 148;

    // The file of a method: its name, the component names and units as the editor holds them (six each),
    // and the record's numbers.
    MethodTextFile(const QString& methodName, const QStringList& compNames, const QStringList& units,
                   const M30_calibration_methods& method);

    // Checks the whole file first: exactly 148 lines (empty lines after them are ignored), on every number
    // line a number as the writer writes it. On refusal returns nothing and error says why.
    static std::optional<MethodTextFile> parse(const QByteArray& bytes, QString* error);

    QString line(int number) const { return m_lines.value(number - 1); }
    QByteArray toUtf8() const;

private:
    MethodTextFile() = default;
    enum class LineKind { Text, Number, Seconds };
    static LineKind kindOf(int number);

    QStringList m_lines;
};

#endif
