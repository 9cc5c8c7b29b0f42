/*
 * Implements the family-10 requests, each wrapping one M21_ or M17_ codec call and returning true
 * only when the protocol is bound and the call returned 0. The measurement log lives in device
 * files whose names filename builds: readFile pulls a file in ReadChunk pieces, getMeasLogEntry
 * reads a whole measurement file through it, and deleteEntry removes the three files of one entry.
 * bind hooks frame 9302 so M21EventSpect posts an M21_live_meas_data record, and receiveData turns
 * such a posted value into the spectrumData signal.
 */
#include "m21protocol.h"

#include "framehandlers.h"
#include "m17_comm.h"
#include "m20_comm.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

#include <cstring>

namespace {

constexpr int FamilyId = 10;
// Passed to M21_Clear_Logs as its log argument by clearLogs.
constexpr int ClearAllLogs = 255;
// Mode that deleteEntry gives writeFile, together with no data and length 0.
constexpr int DeleteMode = 4;

} // namespace

M21Protocol::M21Protocol()
{
    // Registration lets the record pointer travel in QVariant values and queued signal
    // connections.
    qRegisterMetaType<std::shared_ptr<M21_live_meas_data>>("shared_ptr<M21_live_meas_data>");
}

void M21Protocol::bind(int connId, QThread*)
{
    // The worker argument is ignored; the base class always gets nullptr.
    Protocol::bind(connId, nullptr);
    MXX_hook_async_event(connId, 9302, detail::M21EventSpect);
}

QString M21Protocol::filename(FileType type, int n)
{
    const QString number = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    switch (type) {
    case MeasurementFile:
        // Only a measurement file has the -1 case; for example n = 12 gives "meas/meas0012.dat".
        return n == -1 ? QStringLiteral("meas/last.dat") : QStringLiteral("meas/meas%1.dat").arg(number);
    case NoteFile:
        return QStringLiteral("notes/rec%1.wav").arg(number);
    case AuxFile:
        return QStringLiteral("aux/aux%1.dat").arg(number);
    }
    // Reached only for a value outside the three enumerators.
    return QString();
}

bool M21Protocol::getParams(M21_params& params) const
{
    return isBound() && M21_Get_Params(connId(), params.data(), 1) == 0;
}

bool M21Protocol::setParams(const M21_params& params) const
{
    return isBound() && M21_Set_Params(connId(), params.data(), 1) == 0;
}

bool M21Protocol::getStatus(M21_status& status) const
{
    return isBound() && M21_Get_Status(connId(), status.data(), 1) == 0;
}

bool M21Protocol::getMeasLogEntryList(int value, M21_entry_table_rec* table) const
{
    // A null table fails before any request is sent.
    return table && isBound() && M21_Get_Meas_Log_Entry_List(connId(), value, table->data(), 1) == 0;
}

bool M21Protocol::clearLogs() const
{
    return isBound() && M21_Clear_Logs(connId(), ClearAllLogs, 1) == 0;
}

bool M21Protocol::writeFile(const QString& name, int mode, const void* data, int length) const
{
    // The UTF-8 temporary lives until the end of the full expression, so constData stays valid
    // during the call.
    return isBound() && M21_Write_File(connId(), name.toUtf8().constData(), mode, data, length, 1) == 0;
}

bool M21Protocol::measure(int& value) const
{
    return isBound() && M21_Measure(connId(), &value, 1) == 0;
}

bool M21Protocol::getMemoryUsage(unsigned& value, unsigned char* text) const
{
    // With a null text the codec is given 0 bytes of room, so no text is written.
    return isBound() && M21_Memory_Usage(connId(), &value, reinterpret_cast<char*>(text),
                                         text ? M20_MEMORY_USAGE_TEXT_MAX : 0, 1) == 0;
}

bool M21Protocol::sendEvent(int event) const
{
    return isBound() && M21_Send_Event(connId(), event, 1) == 0;
}

bool M21Protocol::setState(int state) const
{
    return isBound() && M21_Set_State(connId(), state, 1) == 0;
}

bool M21Protocol::getState(int* state) const
{
    return isBound() && M21_Get_State(connId(), state, 1) == 0;
}

bool M21Protocol::getModelRev(int* revision) const
{
    unsigned char bytes[M17_REVISION_SIZE] = {};
    if (!isBound() || M17_get_model_rev(connId(), bytes, 1) != 0)
        return false;
    // A null revision still sends the request and returns true; only the decoded value is dropped.
    if (revision)
        *revision = mxx_get_i32(bytes);
    return true;
}

bool M21Protocol::setModelRev(int revision) const
{
    unsigned char bytes[M17_REVISION_SIZE];
    mxx_put_i32(bytes, revision);
    return isBound() && M17_set_model_rev(connId(), bytes, 1) == 0;
}

bool M21Protocol::getScreen(unsigned char* screen) const
{
    return screen && isBound() && M21_Get_Screen(connId(), screen, 1) == 0;
}

bool M21Protocol::fileInfo(const QString& name, int& value) const
{
    return isBound() && M21_File_Info(connId(), name.toUtf8().constData(), &value, 1) == 0;
}

bool M21Protocol::readFile(const QString& name, unsigned char* destination, int offset, int length,
                           int* total) const
{
    // Kept for the whole loop so every chunk request sees the same valid name bytes.
    const QByteArray utf8 = name.toUtf8();
    // Reset first, so an unbound call reports 0 and a failure partway leaves the count of bytes
    // already copied.
    if (total)
        *total = 0;
    if (!isBound())
        return false;
    // Every request asks for a full ReadChunk even when fewer bytes remain; the surplus is dropped
    // by taken.
    unsigned char chunk[ReadChunk];
    qint64 moved = 0;
    while (moved < length) {
        int count = 0;
        if (M21_Read_File(connId(), utf8.constData(), chunk, int(offset + moved), ReadChunk, &count, 1) != 0)
            return false;
        // Reading the 4063-byte measurement file takes nine chunks of 450 (4050 bytes) and then 13
        // bytes of a tenth reply.
        const int taken = int(qMin<qint64>(count, length - moved));
        // A reply of 0 bytes ends the read with true, leaving total short of length.
        if (taken <= 0)
            break;
        // With a null destination the bytes are counted but not stored.
        if (destination)
            std::memcpy(destination + moved, chunk, std::size_t(taken));
        moved += taken;
        if (total)
            *total = int(moved);
    }
    return true;
}

bool M21Protocol::getMeasLogEntry(int n, M21_meas_log_entry& entry) const
{
    int total = 0;
    // A file shorter than the record makes readFile succeed but the size check fail.
    return readFile(filename(MeasurementFile, n), entry.data(), 0, int(M21_meas_log_entry::Size), &total) &&
           total == int(M21_meas_log_entry::Size);
}

bool M21Protocol::deleteEntry(int n) const
{
    bool any = false;
    for (FileType type : {MeasurementFile, NoteFile, AuxFile})
        any = writeFile(filename(type, n), DeleteMode, nullptr, 0) || any;
    return any;
}

bool M21Protocol::receiveData(QVariant& data)
{
    // Values of other types are refused so they can be offered elsewhere.
    if (data.userType() != qMetaTypeId<std::shared_ptr<M21_live_meas_data>>())
        return false;
    emit spectrumData(data.value<std::shared_ptr<M21_live_meas_data>>());
    return true;
}

namespace detail {

int M21EventSpect(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    return FrameHandlers::postRecord<M21_live_meas_data>(FamilyId, frame, owner);
}

} // namespace detail
