#include "AssayResultFiles.h"

#include "wholefile.h"

#include <QFile>

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "%.2f" in the C locale, whatever the program's locale.
QByteArray twoDecimals(float value)
{
    char text[64];
    const std::to_chars_result end =
        std::to_chars(std::begin(text), std::end(text), double(value), std::chars_format::fixed, 2);
    return QByteArray(text, int(end.ptr - text));
}

// Probe texts go into one line of a text file: line breaks and other control characters are dropped.
QByteArray lineText(const QString& text)
{
    QString kept;
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category != QChar::Other_Control && category != QChar::Separator_Line &&
            category != QChar::Separator_Paragraph)
            kept += c;
    }
    return kept.toUtf8();
}

// Opens the file for appending and for reading its last byte. `created` only when this open made the
// file: a new file is created exclusively, else the file that is there is opened.
int openForAppend(const QByteArray& name, bool* created)
{
    const int flags = O_RDWR | O_APPEND | O_CLOEXEC;
    const int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0666);
    *created = fd >= 0;
    return fd >= 0 || errno != EEXIST ? fd : ::open(name.constData(), flags);
}

// Whether the byte before `size` is not a line end: the file's last line was cut. A byte that cannot be
// read counts as cut, so that the next line never runs on into it.
bool endsInsideLine(int fd, off_t size)
{
    char last = '\n';
    return size > 0 && (::pread(fd, &last, 1, size - 1) != 1 || last != '\n');
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Cuts off what a failed write added after `size`, never anything before it.
void cutBackTo(int fd, off_t size)
{
    struct stat now;
    if (::fstat(fd, &now) == 0 && now.st_size > size)
        static_cast<void>(::ftruncate(fd, size)); // nothing more to do when even this fails
}

// The line goes in whole or not at all, on a line of its own: a cut line would run on into the next
// assay's. What the file held when it was opened is never cut; the file is removed only when this
// write created it.
bool appendLine(const QString& path, const QByteArray& line)
{
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    const int fd = openForAppend(name, &created);
    if (fd < 0)
        return false;
    bool written = false;
    struct stat opened;
    if (::fstat(fd, &opened) == 0) {
        QByteArray bytes = line;
        if (endsInsideLine(fd, opened.st_size))
            bytes.prepend('\n');
        written = writeAll(fd, bytes);
        if (!written && !created)
            cutBackTo(fd, opened.st_size);
    }
    ::close(fd);
    if (!written && created)
        ::unlink(name.constData());
    return written;
}

} // namespace

bool isCesium(const QString& nuclide, Qt::CaseSensitivity caseSensitivity)
{
    return nuclide.compare(QLatin1String("Cs-137"), caseSensitivity) == 0 ||
           nuclide.compare(QLatin1String("Cs-134"), caseSensitivity) == 0;
}

QString AssayResultFiles::probeId(const QString& serial)
{
    QString id;
    for (const QChar c : serial.mid(4, 4)) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            id += c;
    }
    return id;
}

QByteArray AssayResultFiles::resultsLine(const QString& record, const M30_assay_results& results,
                                         float correctionFactor)
{
    QByteArray line = lineText(record);
    for (int i = 0; i < results.rowCount(); ++i) {
        const QByteArray nuclide = lineText(results.nuclide(i));
        const QByteArray unit = lineText(results.unit(i));
        if (results.limitFlag(i) != 0) {
            line += "     " + nuclide + " <" + twoDecimals(results.value(i)) + ' ' + unit;
            continue;
        }
        const float value = isCesium(results.nuclide(i), Qt::CaseInsensitive)
                                ? results.value(i) * correctionFactor
                                : results.value(i);
        line += "     " + nuclide + ' ' + twoDecimals(value) + ' ' + twoDecimals(results.uncertainty(i)) +
                ' ' + unit;
    }
    line += "    " + twoDecimals(results.dose()) + " nSv";
    line += "    " + twoDecimals(results.doseRate()) + " nSv/hr\n";
    return line;
}

QByteArray AssayResultFiles::spectrumText(qint64 liveTime, qint64 clockTime, const QVector<int>& counts)
{
    QByteArray text = QByteArray::number(liveTime) + '\n' + QByteArray::number(clockTime) + '\n';
    for (int i = 0; i < SpectrumChannels; ++i)
        text += QByteArray::number(counts.value(i)) + '\n';
    return text + "0 0 3 0";
}

QByteArray AssayResultFiles::doseText(const QVector<int>& doseRates)
{
    QByteArray text;
    for (int i = 0; i < DoseLines; ++i)
        text += QByteArray::number(doseRates.value(i)) + '\n';
    return text;
}

QStringList AssayResultFiles::write(const QString& folder, const QString& probeId, const QString& record,
                                    const Assay& assay)
{
    const QString base = folder + QLatin1Char('/') + probeId;
    const QString resultsPath = base + QStringLiteral("_results");
    const QString spectrumPath = base + QStringLiteral("_%1_spect").arg(record);
    const QString dosePath = base + QStringLiteral("_%1_dose").arg(record);
    QStringList failed;
    if (!appendLine(resultsPath, resultsLine(record, assay.results, assay.correctionFactor)))
        failed << resultsPath;
    if (!wholefile::write(spectrumPath, spectrumText(assay.liveTime, assay.clockTime, assay.counts)))
        failed << spectrumPath;
    if (!wholefile::write(dosePath, doseText(assay.doseRates)))
        failed << dosePath;
    return failed;
}
