/*
 * Reads and writes the parameter text file of "key = value" lines through the inherited values
 * table and writeFile. Reading prefixes keys that lack "Params" with "Params." and converts file
 * values to their stored form. Saving sorts the keys, skips the never-written set, rejects keys
 * and values that would break the line format, and converts back. Scaled keys hold a hundredth of
 * the file number, and hex keys hold decimal while the file holds 0x hex. One raw key keeps its
 * text nearly untouched, and all other values have their decimal point normalised. Key sets are
 * compared in lower case, so matching ignores case.
 */
#include "simpleparamsserializer.h"

#include "paramsnumber.h"
#include "paramstextfile.h"

#include <QSet>

#include <algorithm>

namespace {

QSet<QString> lowerCaseSet(std::initializer_list<const char*> keys)
{
    // Lowercased entries pair with key.toLower() in the lookups, which makes them
    // case-insensitive.
    QSet<QString> set;
    for (const char* key : keys)
        set.insert(QString::fromLatin1(key).toLower());
    return set;
}

bool isScaledKey(const QString& key)
{
    static const QSet<QString> keys = lowerCaseSet({
        "SlaveParams.defaults.ppCs137", "SlaveParams.defaults.fwhmCs137",
        "SlaveParams.actual.ppCs137", "SlaveParams.actual.fwhmCs137"});
    return keys.contains(key.toLower());
}

// Params.error_mask is kept in decimal like the others so that it survives Save and Load.
bool isHexKey(const QString& key)
{
    static const QSet<QString> keys = lowerCaseSet({
        "SlaveParams.defaults.Oscillator", "SlaveParams.actual.Oscillator",
        "SlaveParams.defaults.Flags", "SlaveParams.actual.Flags",
        "SlaveParams.defaults.chsumLUT", "SlaveParams.actual.chsumLUT",
        "Params.dpdata0", "Params.dpdata1", "Params.supress_stab", "Params.setup_iwrap",
        "Params.bt_hf_uuid", "Params.bt_hf_type", "Params.bt_gps_uuid", "Params.show_dose",
        "Params.dose_filter_len", "Params.error_mask"});
    return keys.contains(key.toLower());
}

bool isNeverWrittenKey(const QString& key)
{
    // These keys are still read into the table; only saveAll leaves them out.
    static const QSet<QString> keys = lowerCaseSet({
        "Params.serial_no", "Params.set_current_time", "Params.pws_revision",
        "Params.cpu_revision", "Params.model.TQ-60", "Params.model.TQ-62",
        "Params.model.KV-410", "Params.model.KV-411", "Params.model.KV-415",
        "Params.model.KV-510", "Params.model.KV-510.has_gm", "Params.model.KV-510.has_neut",
        "Params.model.KV-520", "Params.model.PW-36", "Params.model.PW-37", "Params.model.PW-45",
        "Params.model.PW-45.has_gm", "Params.model.PW-45.has_neut", "Params.model.PW-95",
        "Kalvenor serial number", "Params.model.has_hama", "Params.rv88p", "Params.rv88sc",
        "Params.Serial number", "Params.disable_bluetooth", "Params.kalvenor_logo"});
    return keys.contains(key.toLower());
}

bool isRawKey(const QString& key)
{
    return key.compare(QLatin1String("Params.manual_mode_passphrase"), Qt::CaseInsensitive) == 0;
}

QString scaledForFile(const QString& value)
{
    // Parses the value, multiplies by 100 in float precision and writes it with 6; e.g. a stored
    // "1.5" becomes 150 in the file.
    const float number = float(ParamsNumber::read(value));
    const float product = number * 100.0f;
    return ParamsNumber::write(product, 6);
}

QString scaledFromFile(const QString& text)
{
    // The file text gets the locale decimal point before parsing, then is divided by 100; e.g.
    // "150" gives 1.5.
    const float number = float(ParamsNumber::read(ParamsNumber::withLocaleDecimalPoint(text)));
    const float quotient = number / 100.0f;
    return ParamsNumber::write(quotient, 6);
}

QString hexForFile(const QString& value)
{
    bool ok = false;
    // A value that is not a base-10 unsigned 32-bit number is written as "0x0"; e.g. "255" gives
    // "0xff".
    quint32 number = value.toUInt(&ok, 10);
    if (!ok)
        number = 0;
    return QStringLiteral("0x") + QString::number(number, 16);
}

QString hexFromFile(const QString& text)
{
    // The 0x prefix matches in any case; text without it is treated like an ordinary value.
    if (!text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return ParamsNumber::normaliseDecimalPoint(text);
    bool ok = false;
    // E.g. "0x1F" gives "31"; bad hex digits give "0".
    quint32 number = text.mid(2).toUInt(&ok, 16);
    if (!ok)
        number = 0;
    return QString::number(number);
}

} // namespace

SimpleParamsSerializer::SimpleParamsSerializer() = default;

SimpleParamsSerializer::SimpleParamsSerializer(const QString& fileName)
{
    QStringList lines;
    QString error;
    // On a read error the error string is set and the table stays empty.
    if (!ParamsTextFile::readLines(fileName, lines, error)) {
        setErrorString(error);
        return;
    }
    for (const QString& line : std::as_const(lines))
        readLine(line);
}

void SimpleParamsSerializer::readLine(const QString& line)
{
    // Only the first '=' splits, so a value may itself contain '='; lines without one are skipped.
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return;
    QString key = line.left(equals).simplified();
    // Keys that already contain "Params" in any case, such as SlaveParams ones, keep their form.
    // E.g. "dpdata0 = 0x10" is stored as Params.dpdata0 with value 16.
    if (!key.contains(QLatin1String("Params"), Qt::CaseInsensitive))
        key.prepend(QLatin1String("Params."));
    const QString part = line.mid(equals + 1);

    QString value;
    // The prefixed key chooses the conversion. The raw key drops only the one character after '=',
    // the space saveAll writes, and keeps every other space.
    if (isScaledKey(key))
        value = scaledFromFile(part.simplified());
    else if (isHexKey(key))
        value = hexFromFile(part.simplified());
    else if (isRawKey(key))
        value = part.mid(1);
    else
        value = ParamsNumber::normaliseDecimalPoint(part.simplified());
    values.insert(key, value);
}

bool SimpleParamsSerializer::saveAll(const QString& fileName)
{
    QStringList keys = values.keys();
    // Sorted with QString's operator<, so the file order is stable and upper-case names come
    // before lower-case ones.
    std::sort(keys.begin(), keys.end());

    QStringList lines;
    for (const QString& key : std::as_const(keys)) {
        // Skipped before the checks, so these keys neither appear in the file nor cause a failure.
        if (isNeverWrittenKey(key))
            continue;
        const QString& value = values[key];
        // A '=' in a key would move the split point on reading, and a line break would split the
        // line. The first such key stops the save before anything is written.
        if (key.contains(QLatin1Char('=')) || ParamsTextFile::hasLineBreak(key)) {
            setErrorString(QStringLiteral("the key \"%1\" cannot be written").arg(key.simplified()));
            return false;
        }
        if (ParamsTextFile::hasLineBreak(value)) {
            setErrorString(QStringLiteral("the value of %1 holds a line break").arg(key));
            return false;
        }
        if (isScaledKey(key))
            lines << key + QLatin1String(" = ") + scaledForFile(value);
        else if (isHexKey(key))
            lines << key + QLatin1String(" = ") + hexForFile(value);
        else
            lines << key + QLatin1String(" = ") + value;
    }

    return writeFile(fileName, lines);
}

std::shared_ptr<ParamsSerializer> SimpleParamsSerializer::createSerializer(const QString& fileName)
{
    // An empty name gives an empty serializer without touching any file.
    if (fileName.isEmpty())
        return std::make_shared<SimpleParamsSerializer>();
    return std::make_shared<SimpleParamsSerializer>(fileName);
}
