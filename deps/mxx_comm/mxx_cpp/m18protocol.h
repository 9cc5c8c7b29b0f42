#ifndef MXX_CPP_M18PROTOCOL_H
#define MXX_CPP_M18PROTOCOL_H

#include "m18records.h"
#include "protocol.h"

#include <QString>

// The M18 family (4): several device models sharing one command set. Blocking requests that return true
// exactly when the command succeeded; the family sends no unsolicited frames that are handled.
class M18Protocol : public Protocol
{
    Q_OBJECT
public:
    // The screen image of command 8027.
    struct Screen : WireRecord<M18_SCREEN_SIZE>
    {
    };
    // A bit set of model features (0x01 .. 0x80).
    using ModelFeats = unsigned int;
    // An event code of command 8025, passed through unchanged.
    using EventType = int;

    int type() const override { return 4; }

    // The model's name; the empty text for an unknown index.
    static QString getModelName(int model);
    // True when the model has every feature bit that is set (an empty set holds for every model).
    static bool modelHasFeature(int model, ModelFeats features);

    bool getParams(M18_params& params) const;
    bool setParams(const M18_params& params) const;
    bool getStatus(M18_status& status) const;
    bool getStabLogNumEntries(int& a, int& b) const;
    bool getStabLogEntry(int first, int second, int third, M18_stab_log_entry& entry) const;
    bool getAssayLogNumEntries(int& a, int& b) const;
    bool getAssayLogEntry(int first, int second, int third, M18_assay_log_entry& entry) const;
    bool getIdentLogNumEntries(int& a, int& b) const;
    bool getIdentLogEntry(int first, int second, int third, M18_ident_log_entry* identEntry,
                          M18_spect_log_entry* spectEntry) const;
    bool getSurveyLogNumEntries(int& a, int& b) const;
    bool getSurveyLogEntry(int first, int second, M18_survey_log_entry& entry) const;
    bool getSpectLogNumEntries(int value, int& a, int& b) const;
    bool getSpectLogEntry(int first, int second, int third, M18_spect_log_entry& entry) const;
    bool getAirSpectLogNumEntries(int& a, int& b) const;
    bool getAirSpectLogEntry(int first, int second, M18_airspect_log_entry& entry) const;
    bool clearLogs(int value) const;
    bool getLogList(M18_log_list& list) const;
    bool setLogList(const M18_log_list& list) const;
    bool getGPSCoords(MXX_gps_coords& coords) const;
    // False at once when destination is null; at most 2044 bytes are copied.
    bool memoryUsage(int& value, unsigned char* destination, unsigned length) const;
    bool offPMT(bool off) const;
    bool sendEvent(EventType event) const;
    bool getScreen(Screen& screen) const;
    bool clearNucLib() const;
    bool testNucLib() const;
    // More than 64 data bytes are refused before anything is sent.
    bool writeNucLib(unsigned short position, unsigned short length, unsigned char* data) const;
    bool readNucLib(unsigned short first, unsigned short second, unsigned char* destination,
                    unsigned capacity) const;
};

#endif
