/*
 * Implements the family-3 system commands as thin blocking requests on the bound connection; each
 * is true only when bound and the library call returns 0. Replies are read into zero-filled local
 * buffers, so a failed read leaves nothing stale. Text replies are cut at a fixed width and
 * converted as Latin-1, and the clock travels as six 32-bit integers.
 */
#include "m17protocol.h"

#include "m17_comm.h"
#include "mxx_pack.h"

#include <QByteArray>

namespace {

QString textUpToNul(const char* bytes, std::size_t width)
{
    // The length is taken by mxx_text_length within width, and only that many bytes are converted.
    return QString::fromLatin1(bytes, qsizetype(mxx_text_length(bytes, width)));
}

} // namespace

bool M17Protocol::restart() const
{
    return isBound() && M17_restart(connId()) == 0;
}

bool M17Protocol::flashFW(bool flag, unsigned int value) const
{
    return isBound() && M17_flash_FW(connId(), flag ? 1 : 0, value, 1) == 0;
}

bool M17Protocol::readExtFlash(short block, unsigned char* data) const
{
    return isBound() && M17_read_ext_flash(connId(), block, data, 1) == 0;
}

bool M17Protocol::writeExtFlash(short block, const unsigned char* data, unsigned int length) const
{
    return isBound() && M17_write_ext_flash(connId(), block, data, length, 1) == 0;
}

bool M17Protocol::eraseExtFlash(int& word) const
{
    return isBound() && M17_erase_ext_flash(connId(), &word, 1) == 0;
}

bool M17Protocol::setModelRev(const Revision& revision) const
{
    return isBound() && M17_set_model_rev(connId(), revision.bytes, 1) == 0;
}

bool M17Protocol::getModelRev(Revision& revision) const
{
    // The reply goes into a copy, so on failure the caller's revision stays as it was.
    Revision reply = revision;
    if (!isBound() || M17_get_model_rev(connId(), reply.bytes, 1) != 0)
        return false;
    revision = reply;
    return true;
}

bool M17Protocol::setTime(const QDateTime& dateTime) const
{
    if (!dateTime.isValid())
        return false;
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // Packed at offsets 0, 4, 8, 12, 16 and 20 as year, month, day, hour, minute and second; any
    // request bytes after them stay zero.
    const int fields[6] = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    unsigned char request[M17_DATE_TIME_SIZE] = {};
    for (int i = 0; i < 6; ++i)
        mxx_put_i32(request + 4 * i, fields[i]);
    return isBound() && M17_set_time(connId(), request, 1) == 0;
}

bool M17Protocol::getTime(QDateTime& dateTime) const
{
    unsigned char reply[M17_DATE_TIME_SIZE] = {};
    if (!isBound() || M17_get_time(connId(), reply, 1) != 0)
        return false;
    int fields[6];
    for (int i = 0; i < 6; ++i)
        fields[i] = mxx_get_i32(reply + 4 * i);
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    // A field out of range, such as a month of 13, makes QDate invalid; false is then returned and
    // the argument is left unchanged.
    if (!date.isValid() || !time.isValid())
        return false;
    dateTime.setDate(date);
    dateTime.setTime(time);
    return true;
}

bool M17Protocol::setSerial(const QString& serial) const
{
    char request[M17_SERIAL_SIZE] = {};
    const QByteArray utf8 = serial.toUtf8();
    mxx_put_text(request, sizeof request, utf8.constData(), std::size_t(utf8.size()));
    return isBound() && M17_set_serial(connId(), request, 1) == 0;
}

QString M17Protocol::getSerial() const
{
    // One byte longer than the serial width and zeroed, while the text is measured only within
    // M17_SERIAL_SIZE.
    char reply[M17_SERIAL_SIZE + 1] = {};
    if (!isBound() || M17_get_serial(connId(), reply, 1) != 0)
        return QString();
    return textUpToNul(reply, M17_SERIAL_SIZE);
}

QString M17Protocol::getFWVersion() const
{
    char reply[M17_FW_VERSION_REPLY_SIZE] = {};
    if (!isBound() || M17_get_fw_version(connId(), reply, 1) != 0)
        return QString();
    // Only the first 8 bytes of the reply are taken as the version text, even though the reply
    // buffer is M17_FW_VERSION_REPLY_SIZE long.
    return textUpToNul(reply, 8);
}
