/*
 * Maps the family-4 command set onto the link library for one bound connection and answers two
 * static questions about models from fixed tables. Each request succeeds only when the connection
 * is bound and the library call returns 0. Record arguments pass their byte images through data(),
 * so the records are filled or sent exactly as the wire lays them out. A model index selects both
 * a name and a feature bit set from two parallel tables. Any index outside the tables has an empty
 * name and no features.
 */
#include "m18protocol.h"

#include "m18_comm.h"

#include <iterator>

namespace {

// Indexed by model number; entry 5 is empty, so getModelName gives an empty text for it just as
// for an unknown index.
const char* const modelNames[] = {"KV-410", "KV-415", "KV-510", "KV-520", "KV-411", "",
                                  "PW-45",  "PW-95",  "PW-36",  "PW-37",  "TQ-60",  "TQ-62"};

// Feature bits of each model, by model index.
const unsigned modelFeatures[] = {
    0x00,                                    // 0 KV-410
    0x01 | 0x02 | 0x08 | 0x10 | 0x80,        // 1 KV-415
    0x02 | 0x04 | 0x08 | 0x10 | 0x80,        // 2 KV-510
    0x01 | 0x02 | 0x08 | 0x10 | 0x20 | 0x80, // 3 KV-520
    0x02 | 0x08,                             // 4 KV-411
    0x00,                                    // 5
    0x02 | 0x04 | 0x08 | 0x10 | 0x80,        // 6 PW-45
    0x02 | 0x08 | 0x40 | 0x80,               // 7 PW-95
    0x00,                                    // 8 PW-36
    0x02 | 0x08,                             // 9 PW-37
    0x01 | 0x02 | 0x08 | 0x10 | 0x80,        // 10 TQ-60
    0x01 | 0x02 | 0x08 | 0x10 | 0x80,        // 11 TQ-62
};

// Keeps both tables the same length, so any index that knownModel accepts is valid in both.
static_assert(std::size(modelNames) == std::size(modelFeatures), "one feature set per model");

bool knownModel(int model)
{
    // Accepts 0 through 11, the indexes both tables hold; negative or larger values are unknown.
    return model >= 0 && model < int(std::size(modelNames));
}

} // namespace

QString M18Protocol::getModelName(int model)
{
    return knownModel(model) ? QString::fromLatin1(modelNames[model]) : QString();
}

bool M18Protocol::modelHasFeature(int model, ModelFeats features)
{
    // An unknown model counts as having no features, so only an empty request holds for it.
    const unsigned has = knownModel(model) ? modelFeatures[model] : 0u;
    // Every requested bit must be among the model's. Model 4 has 0x0A, so asking 0x0A leaves 0 and
    // gives true. Asking 0x03 leaves 0x01 and gives false.
    return (features & ~has) == 0;
}

bool M18Protocol::getParams(M18_params& params) const
{
    return isBound() && M18_Get_Params(connId(), params.data(), 1) == 0;
}

bool M18Protocol::setParams(const M18_params& params) const
{
    return isBound() && M18_Set_Params(connId(), params.data(), 1) == 0;
}

bool M18Protocol::getStatus(M18_status& status) const
{
    return isBound() && M18_Get_Status(connId(), status.data(), 1) == 0;
}

// Both counts come back through the references and are meaningful only after true; the other count
// queries below work the same way.
bool M18Protocol::getStabLogNumEntries(int& a, int& b) const
{
    return isBound() && M18_Get_Stab_Log_Num_Entries(connId(), &a, &b, 1) == 0;
}

bool M18Protocol::getStabLogEntry(int first, int second, int third, M18_stab_log_entry& entry) const
{
    return isBound() && M18_Get_Stab_Log_Entry(connId(), first, second, third, entry.data(), 1) == 0;
}

bool M18Protocol::getAssayLogNumEntries(int& a, int& b) const
{
    return isBound() && M18_Get_Assay_Log_Num_Entries(connId(), &a, &b, 1) == 0;
}

bool M18Protocol::getAssayLogEntry(int first, int second, int third, M18_assay_log_entry& entry) const
{
    return isBound() && M18_Get_Assay_Log_Entry(connId(), first, second, third, entry.data(), 1) == 0;
}

bool M18Protocol::getIdentLogNumEntries(int& a, int& b) const
{
    return isBound() && M18_Get_Ident_Log_Num_Entries(connId(), &a, &b, 1) == 0;
}

bool M18Protocol::getIdentLogEntry(int first, int second, int third, M18_ident_log_entry* identEntry,
                                   M18_spect_log_entry* spectEntry) const
{
    // Either entry may be null, and its data pointer is then passed to the library as null; the
    // index arguments go through unchanged.
    return isBound() &&
           M18_Get_Ident_Log_Entry(connId(), first, second, third, identEntry ? identEntry->data() : nullptr,
                                   spectEntry ? spectEntry->data() : nullptr, 1) == 0;
}

bool M18Protocol::getSurveyLogNumEntries(int& a, int& b) const
{
    return isBound() && M18_Get_Survey_Log_Num_Entries(connId(), &a, &b, 1) == 0;
}

bool M18Protocol::getSurveyLogEntry(int first, int second, M18_survey_log_entry& entry) const
{
    return isBound() && M18_Get_Survey_Log_Entry(connId(), first, second, entry.data(), 1) == 0;
}

bool M18Protocol::getSpectLogNumEntries(int value, int& a, int& b) const
{
    return isBound() && M18_Get_Spect_Log_Num_Entries(connId(), value, &a, &b, 1) == 0;
}

bool M18Protocol::getSpectLogEntry(int first, int second, int third, M18_spect_log_entry& entry) const
{
    return isBound() && M18_Get_Spect_Log_Entry(connId(), first, second, third, entry.data(), 1) == 0;
}

bool M18Protocol::getAirSpectLogNumEntries(int& a, int& b) const
{
    return isBound() && M18_Get_AirSpect_Log_Num_Entries(connId(), &a, &b, 1) == 0;
}

bool M18Protocol::getAirSpectLogEntry(int first, int second, M18_airspect_log_entry& entry) const
{
    return isBound() && M18_Get_AirSpect_Log_Entry(connId(), first, second, entry.data(), 1) == 0;
}

bool M18Protocol::clearLogs(int value) const
{
    return isBound() && M18_Clear_Logs(connId(), value, 1) == 0;
}

bool M18Protocol::getLogList(M18_log_list& list) const
{
    return isBound() && M18_Get_Log_List(connId(), list.data(), 1) == 0;
}

bool M18Protocol::setLogList(const M18_log_list& list) const
{
    return isBound() && M18_Set_Log_List(connId(), list.data(), 1) == 0;
}

bool M18Protocol::getGPSCoords(MXX_gps_coords& coords) const
{
    return isBound() && M18_Get_GPS_Coords(connId(), coords.data(), 1) == 0;
}

bool M18Protocol::memoryUsage(int& value, unsigned char* destination, unsigned length) const
{
    // A null destination fails before the binding is checked or anything is sent.
    return destination && isBound() && M18_Memory_Usage(connId(), &value, destination, length, 1) == 0;
}

bool M18Protocol::offPMT(bool off) const
{
    return isBound() && M18_PMT_Off(connId(), off ? 1 : 0, 1) == 0;
}

bool M18Protocol::sendEvent(EventType event) const
{
    return isBound() && M18_Send_Event(connId(), event, 1) == 0;
}

bool M18Protocol::getScreen(Screen& screen) const
{
    return isBound() && M18_Get_Screen(connId(), screen.data(), 1) == 0;
}

bool M18Protocol::clearNucLib() const
{
    return isBound() && M18_Clear_Nuc_Lib(connId(), 1) == 0;
}

bool M18Protocol::testNucLib() const
{
    return isBound() && M18_Test_Nuc_Lib(connId(), 1) == 0;
}

bool M18Protocol::writeNucLib(unsigned short position, unsigned short length, unsigned char* data) const
{
    return isBound() && M18_Write_Nuc_Lib(connId(), position, length, data, 1) == 0;
}

bool M18Protocol::readNucLib(unsigned short first, unsigned short second, unsigned char* destination,
                             unsigned capacity) const
{
    return isBound() && M18_Read_Nuc_Lib(connId(), first, second, destination, capacity, 1) == 0;
}
