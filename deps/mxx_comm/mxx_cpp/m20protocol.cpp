/*
 * Wraps the family-5 command set for one bound connection: each request forwards to its library
 * call and succeeds only when bound and the call returns 0. bind hooks one frame handler, which
 * runs on the library thread, copies live measurement data into a record and posts it to the
 * owner. On the protocol's thread, receiveData emits that record as spectrumData. Calls that take
 * a record pointer to fill check it for null before the binding.
 */
#include "m20protocol.h"

#include "framehandlers.h"
#include "mxx_comm.h"

namespace {

constexpr int FamilyId = 5;
// The fixed selector that clearLogs sends, so callers cannot pass another.
constexpr int ClearAllLogs = 255;

} // namespace

M20Protocol::M20Protocol()
{
    // Registers the record's shared pointer so it can travel in the posted QVariant and match by
    // type id in receiveData.
    qRegisterMetaType<std::shared_ptr<M20_live_meas_data>>("shared_ptr<M20_live_meas_data>");
}

void M20Protocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
    // Only one frame number is hooked; other unsolicited frames of this family get no handler
    // here.
    MXX_hook_async_event(connId, 9302, detail::M20EventSpect);
}

bool M20Protocol::getParams(M20_params& params) const
{
    return isBound() && M20_Get_Params(connId(), params.data(), 1) == 0;
}

bool M20Protocol::setParams(const M20_params& params) const
{
    return isBound() && M20_Set_Params(connId(), params.data(), 1) == 0;
}

bool M20Protocol::getStatus(M20_status& status) const
{
    return isBound() && M20_Get_Status(connId(), status.data(), 1) == 0;
}

bool M20Protocol::getMeasLogEntryList(int value, M20_entry_table_rec* table) const
{
    // A null table fails before the binding is checked or anything is sent.
    return table && isBound() && M20_Get_Meas_Log_Entry_List(connId(), value, table->data(), 1) == 0;
}

bool M20Protocol::clearLogs() const
{
    return isBound() && M20_Clear_Logs(connId(), ClearAllLogs, 1) == 0;
}

bool M20Protocol::writeFile(const QString& name, int mode, const void* data, int length) const
{
    // The UTF-8 temporary lives until the end of the full expression, so its pointer stays valid
    // for the whole call.
    return isBound() && M20_Write_File(connId(), name.toUtf8().constData(), mode, data, length, 1) == 0;
}

bool M20Protocol::measure(int& value) const
{
    return isBound() && M20_Measure(connId(), &value, 1) == 0;
}

bool M20Protocol::getMemoryUsage(unsigned& value, unsigned char* text) const
{
    // Without a text buffer, the capacity passed is 0; with one it is M20_MEMORY_USAGE_TEXT_MAX,
    // so text must hold at least that many bytes.
    return isBound() && M20_Memory_Usage(connId(), &value, reinterpret_cast<char*>(text),
                                         text ? M20_MEMORY_USAGE_TEXT_MAX : 0, 1) == 0;
}

bool M20Protocol::sendEvent(int event) const
{
    return isBound() && M20_Send_Event(connId(), event, 1) == 0;
}

bool M20Protocol::setState(int state) const
{
    return isBound() && M20_Set_State(connId(), state, 1) == 0;
}

bool M20Protocol::getState(int* state) const
{
    return isBound() && M20_Get_State(connId(), state, 1) == 0;
}

bool M20Protocol::getModelRev(int* revision) const
{
    return isBound() && M20_get_model_rev(connId(), revision, 1) == 0;
}

bool M20Protocol::setModelRev(int revision) const
{
    return isBound() && M20_set_model_rev(connId(), revision, 1) == 0;
}

bool M20Protocol::getMeasLogEntry(int n, M20_meas_log_entry* entry) const
{
    // A null entry fails at once; the entry number n is passed unchanged.
    return entry && isBound() && M20_Get_Meas_Log_Entry(connId(), n, 0, entry->data(), 1) == 0;
}

bool M20Protocol::deleteEntry(int n) const
{
    return isBound() && M20_Delete_Entry(connId(), n, 1, 1) == 0;
}

bool M20Protocol::getNoteInfo(int note, int& info) const
{
    return isBound() && M20_Get_Note_Info(connId(), note, &info, 1) == 0;
}

bool M20Protocol::getNote(int note, void* destination, int offset, int length, int* count) const
{
    return isBound() && M20_Get_Note(connId(), note, destination, offset, length, count, 1) == 0;
}

bool M20Protocol::readFile(const QString& name, void* destination, int offset, int length, int* count) const
{
    return isBound() &&
           M20_Read_File(connId(), name.toUtf8().constData(), destination, offset, length, count, 1) == 0;
}

bool M20Protocol::receiveData(QVariant& data)
{
    // Only the live measurement record is accepted; anything else returns false without emitting.
    if (data.userType() != qMetaTypeId<std::shared_ptr<M20_live_meas_data>>())
        return false;
    emit spectrumData(data.value<std::shared_ptr<M20_live_meas_data>>());
    return true;
}

namespace detail {

int M20EventSpect(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    // Copies the payload into a new record, never beyond what the frame holds and zero-filling the
    // rest, and posts it under family 5.
    return FrameHandlers::postRecord<M20_live_meas_data>(FamilyId, frame, owner);
}

} // namespace detail
