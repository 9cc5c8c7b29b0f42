// The TQ70 probe's behaviour behind the link: system family 3 and family 12 commands answered
// from fixture records, stored records, methods, calibration spectra and the assay playback.
// No I/O; the engine calls it under its lock.
#pragma once

#include "SimFrameCodec.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace tq70sim {

struct AssayRow
{
    std::string nuclide;
    std::string unit;
    float value = 0;
    float uncertainty = 0;
    int32_t limitFlag = 0;
    int32_t plainFlag = 0;
};

struct AssayScript
{
    int totalSamples = 5;
    int intervalMs = 200;    // between samples
    uint16_t fwhmX100 = 652; // FWHM at Cs-137 x 100 in every spectrum frame
    float doseRate = 85.0f;  // nSv/h, in the dose field of the kind-1 frames
    bool doseFrames = true;  // a kind-1 frame before each sample's results
    std::vector<AssayRow> results = {{"Cs-134", "Bq/kg", 4.0f, 1.5f, 1, 0},
                                     {"Cs-137", "Bq/kg", 10.0f, 2.0f, 0, 0},
                                     {"K-40", "Bq/kg", 350.0f, 40.0f, 0, 1}};
};

enum class ProbeEffect { None, Restart, AssayStarted, AssayStopped, AssayCalculated };

struct ProbeAnswer
{
    uint8_t status = 0;
    uint16_t word = 0;
    Bytes payload;
    ProbeEffect effect = ProbeEffect::None;
};

class ProbeModel
{
public:
    static constexpr size_t kVersionsSize = 415;
    static constexpr size_t kDateTimeSize = 24;
    static constexpr size_t kParamsSize = 1398;
    static constexpr size_t kStatusSize = 372;
    static constexpr size_t kMethodNamesSize = 324;
    static constexpr size_t kMethodSize = 1012;
    static constexpr size_t kCalibSpectrumSize = 4270;
    static constexpr size_t kSpectrumDataSize = 4220;
    static constexpr size_t kAssayResultsSize = 676;
    static constexpr size_t kMaxChunk = 8170;
    static constexpr size_t kRecordSize = 8 + kAssayResultsSize + kSpectrumDataSize;

    explicit ProbeModel(std::string serial = "C7001234");

    ProbeAnswer handle(uint16_t command, const Bytes& request);
    // Reply room the program gives the command (0: no reply data).
    static size_t replyCapacity(uint16_t command);

    const std::string& serial() const { return m_serial; }
    void setSerial(const std::string& serial) { m_serial = serial; }
    void setFirmwareVersion(const std::string& text);
    bool stabilised() const;
    void setStabilised(bool on);
    void setPreferredBlockSize(uint16_t bytes) { m_blockSize = bytes; }
    void setTransferChunkSize(size_t bytes);
    void setAssayScript(const AssayScript& script) { m_assay = script; }
    const AssayScript& assayScript() const { return m_assay; }
    void setStoredRecords(const std::vector<int32_t>& numbers);
    // The screen image of transfer buffer kind 8 (ScreenImage.h).
    void setScreenImage(Bytes image) { m_screen = std::move(image); }
    std::vector<int32_t> storedRecordNumbers() const;
    Bytes& params() { return m_params; }
    Bytes& status() { return m_status; }
    const std::map<uint16_t, Bytes>& flashBlocks() const { return m_flash; }
    int eventFilter() const { return m_eventFilter; }
    // Flag and checksum of the last flash command (8103), if one came.
    std::optional<std::pair<int32_t, uint32_t>> lastFlash() const { return m_lastFlash; }

    bool assayRunning() const { return m_assayRunning; }
    // The frames of the next sample; the last sample (act == total) ends the assay.
    std::vector<SimFrame> nextAssayStep();
    SimFrame resultsFrame() const;

private:
    struct StoredRecord
    {
        int32_t number;
        uint32_t time;
        Bytes data;
    };
    struct TransferBuffer
    {
        int32_t handle = 0;
        int32_t id = 0;
        Bytes data;
        bool prepared = false;
    };
    using SpectrumKey = std::tuple<std::string, uint16_t, uint32_t>; // method, index, type

    ProbeAnswer dateTimeReply() const;
    ProbeAnswer setDateTime(const Bytes& request);
    ProbeAnswer methodNames() const;
    ProbeAnswer method(const Bytes& request) const;
    ProbeAnswer saveMethod(const Bytes& request);
    ProbeAnswer uploadSpectrum(const Bytes& request);
    ProbeAnswer downloadSpectrum(const Bytes& request) const;
    ProbeAnswer prepareTransfer(const Bytes& request);
    ProbeAnswer transferChunk(const Bytes& request) const;
    ProbeAnswer startAssay();
    ProbeAnswer storeAssay();

    int findMethod(const std::string& name) const;
    void refreshStoredFlags();
    Bytes spectrumData(int act, bool dose) const;
    Bytes assayResults() const;
    int64_t now() const;

    std::string m_serial;
    Bytes m_versions;
    Bytes m_params;
    Bytes m_status;
    uint32_t m_modelRevision = 0x01000201;
    int m_eventFilter = 0;
    int64_t m_clockOffset = 0;
    uint16_t m_blockSize = 4096;
    size_t m_chunkSize = kMaxChunk;
    std::map<uint16_t, Bytes> m_flash;
    std::optional<std::pair<int32_t, uint32_t>> m_lastFlash;
    std::vector<Bytes> m_methods;
    std::map<SpectrumKey, Bytes> m_spectra;
    std::vector<StoredRecord> m_records;
    TransferBuffer m_transfer;
    Bytes m_screen;
    int32_t m_nextHandle = 0x51;
    AssayScript m_assay;
    bool m_assayRunning = false;
    int m_actSample = 0;
};

} // namespace tq70sim
