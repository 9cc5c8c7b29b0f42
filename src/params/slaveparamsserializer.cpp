/*
 * Reads detector settings from "key = value" lines and saves them as a labelled report. The
 * constructor keeps every line that has an '=', with key and value simplified and without the
 * prefixing or conversions of the parameter file. saveAll writes only keys found in the label
 * table, each as its padded label, a space and the value. Keys without a label are left out.
 */
#include "slaveparamsserializer.h"

#include "paramstextfile.h"

#include <QMap>

namespace {

const QMap<QString, QString>& reportLabels()
{
    // Each label is padded to 19 characters so the values line up. A QMap iterates in key order,
    // which puts upper-case names such as Flags and PotHV before calGainADC0 and the rest.
    static const QMap<QString, QString> labels = {
        {QStringLiteral("SlaveParams.defaults.Flags"), QStringLiteral("Flags:             ")},
        {QStringLiteral("SlaveParams.defaults.GainADC0"), QStringLiteral("GainADC0:          ")},
        {QStringLiteral("SlaveParams.defaults.LLDiscr"), QStringLiteral("LL Discriminator:  ")},
        {QStringLiteral("SlaveParams.defaults.OffsetADC0"), QStringLiteral("OffsetADC0:        ")},
        {QStringLiteral("SlaveParams.defaults.Oscillator"), QStringLiteral("Oscillator:        ")},
        {QStringLiteral("SlaveParams.defaults.PotHV"), QStringLiteral("HV potentiometer:  ")},
        {QStringLiteral("SlaveParams.defaults.calGainADC0"), QStringLiteral("Calib. GainADC0:   ")},
        {QStringLiteral("SlaveParams.defaults.calOffsetADC0"), QStringLiteral("Calib.OffsetADC0:  ")},
        {QStringLiteral("SlaveParams.defaults.fwhmCs137"), QStringLiteral("FWHM:              ")},
        {QStringLiteral("SlaveParams.defaults.nch"), QStringLiteral("Number of channels:")},
        {QStringLiteral("SlaveParams.defaults.ppCs137"), QStringLiteral("Peak Pos. 662 keV: ")},
    };
    return labels;
}

} // namespace

SlaveParamsSerializer::SlaveParamsSerializer() = default;

SlaveParamsSerializer::SlaveParamsSerializer(const QString& fileName)
{
    QStringList lines;
    QString error;
    if (!ParamsTextFile::readLines(fileName, lines, error)) {
        setErrorString(error);
        return;
    }
    for (const QString& line : std::as_const(lines)) {
        const int equals = line.indexOf(QLatin1Char('='));
        // Lines without '=' are ignored; only the first '=' splits.
        if (equals >= 0)
            values.insert(line.left(equals).simplified(), line.mid(equals + 1).simplified());
    }
}

bool SlaveParamsSerializer::saveAll(const QString& fileName)
{
    QStringList lines;
    const auto& labels = reportLabels();
    for (auto label = labels.cbegin(); label != labels.cend(); ++label) {
        const auto value = values.constFind(label.key());
        // A labelled key missing from the values is skipped.
        if (value == values.cend())
            continue;
        // A line break in a value aborts the save before anything is written.
        if (ParamsTextFile::hasLineBreak(*value)) {
            setErrorString(QStringLiteral("the value of %1 holds a line break").arg(label.key()));
            return false;
        }
        lines << label.value() + QLatin1Char(' ') + *value;
    }
    return writeFile(fileName, lines);
}

std::shared_ptr<ParamsSerializer> SlaveParamsSerializer::createSerializer(const QString& fileName)
{
    // An empty name gives an empty serializer without reading a file.
    if (fileName.isEmpty())
        return std::make_shared<SlaveParamsSerializer>();
    return std::make_shared<SlaveParamsSerializer>(fileName);
}
