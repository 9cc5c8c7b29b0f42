/*
 * Simulates the probe's side of the command link. handle maps each command code to a fixed-size
 * little-endian record held in memory (versions, parameters, status, methods, calibration spectra,
 * stored records, flash blocks) and returns status 0, or status 1 for a malformed request. Every
 * method or spectrum change ends in refreshStoredFlags, which keeps the methods' stored flags
 * matching the spectrum map. Bulk reads go through the transfer buffer: 8410 opens it, 8411 fills
 * it and 8412 reads it in chunks. An assay is driven from outside: 8309 starts it, each
 * nextAssayStep call plays one sample, and 8313 snapshots the current sample into a new record.
 */
#include "ProbeModel.h"

#include "ScreenImage.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tq70sim {

namespace {

// Method record: rows of 142 bytes from byte 16.
constexpr size_t kRowBase = 16;
// Seven rows end at 16 + 142 * 7 = 1010, where the two-byte unit-background flag sits, and 1010 +
// 2 = 1012 is the whole method record.
constexpr size_t kRowSize = 142;
constexpr size_t kUnitBgStored = 1010;
constexpr uint16_t kUnitBackground = 65000;
constexpr size_t kMaxMethods = 20;
// Parameter-record offset of the 1-based active method number, a u32 that ends at the record's
// last byte (1394 + 4 = 1398).
constexpr size_t kActiveMethod = 1394;
// Status-record offset of the word whose bit 0 reports stabilisation.
constexpr size_t kStabilisedWord = 56;
// Calibration counts start at 174 and sample counts at 124, so 1024 four-byte channels end each
// record at 4270 and 4220 bytes.
constexpr int kChannels = 1024;

struct Component
{
    const char* name;
    const char* unit;
    float roiLow;
    float roiHigh;
};

// Row 2, for example, starts at 16 + 284 = 300.
size_t rowAt(int row)
{
    return kRowBase + kRowSize * size_t(row);
}

// The name goes in the 16-byte header and in every row; row 0 describes the method itself and row
// r (1 to 6) takes components[r - 1]. Rows past the component list get their used flag cleared, so
// three components mark rows 0 to 3 as used; components beyond the sixth are never read.
Bytes makeMethod(const std::string& name, const std::vector<Component>& components)
{
    Bytes m(ProbeModel::kMethodSize, 0);
    putText(m, 0, 16, name);
    for (int r = 0; r < 7; ++r) {
        const size_t at = rowAt(r);
        putText(m, at, 16, name);
        putU32(m, at + 60, 3600);
        putU32(m, at + 64, 7200);
        putU32(m, at + 68, 7200);
        putF32(m, at + 80, 1.0f);
        putU16(m, at + 140, 0);
        const bool used = r == 0 || size_t(r) <= components.size();
        putU16(m, at + 74, used ? 1 : 0);
        // Row 0 and unused rows keep only the shared defaults written above.
        if (r == 0 || !used)
            continue;
        const Component& c = components[size_t(r - 1)];
        putText(m, at + 16, 8, c.name);
        putText(m, at + 24, 8, c.unit);
        putF32(m, at + 36, 1.0f);
        putF32(m, at + 84, c.roiLow);
        putF32(m, at + 108, c.roiHigh);
        putF32(m, at + 132, 2.0f);
        putF32(m, at + 136, 500.0f);
    }
    return m;
}

// A smooth gamma spectrum: falling continuum with Cs-134, Cs-137 and K-40 lines (3 keV per channel).
double spectrumShape(int channel)
{
    struct Line
    {
        double centre, amplitude, sigma;
    };
    // Each peak: centre channel, height in counts, and sigma in channels.
    static const Line lines[] = {{201.7, 60, 5.8}, {220.7, 300, 6.1}, {265.3, 50, 6.9}, {487.0, 80, 9.3}};
    // At channel 0 the peaks add almost nothing, so the value is about 2000 + 40 = 2040; at
    // channel 220.7 the tallest peak adds its full 300.
    double v = 2000.0 * std::exp(-channel / 120.0) + 40.0;
    for (const Line& l : lines) {
        const double d = (channel - l.centre) / l.sigma;
        v += l.amplitude * std::exp(-0.5 * d * d);
    }
    return v;
}

// Status 1 with no payload, the answer to every rejected request.
ProbeAnswer fail()
{
    return ProbeAnswer{1, 0, {}, ProbeEffect::None};
}
ProbeAnswer ok(Bytes payload = {})
{
    return ProbeAnswer{0, 0, std::move(payload), ProbeEffect::None};
}

} // namespace

// Builds the idle probe: firmware text, stabilised status, a few parameter fields, methods Food
// (three components) and Soil (two), one calibration spectrum and stored records 1, 2 and 3.
ProbeModel::ProbeModel(std::string serial)
    : m_serial(std::move(serial)), m_versions(kVersionsSize, 0), m_params(kParamsSize, 0),
      m_status(kStatusSize, 0)
{
    setFirmwareVersion("1.4.2");
    setStabilised(true);
    putU16(m_params, 2, 1);        // dose unit
    putU32(m_params, 268, 10);     // background constant, minutes
    putU16(m_params, 272, 60);     // background acquire, seconds
    putU16(m_params, 832, 5);      // audio volume
    putF32(m_params, 966, 1.0f);   // NaI dose-rate calibration
    putF32(m_params, 970, 100.0f); // NaI etalon dose rate
    putU32(m_params, kActiveMethod, 1);

    m_methods.push_back(makeMethod(
        "Food",
        {{"Cs-134", "Bq/kg", 780, 820}, {"Cs-137", "Bq/kg", 630, 700}, {"K-40", "Bq/kg", 1380, 1540}}));
    m_methods.push_back(makeMethod("Soil", {{"Cs-137", "Bq/kg", 630, 700}, {"K-40", "Bq/kg", 1380, 1540}}));

    // Calibration record for row 2 of Food, type 0: index at 0, method name at 2, type at 18,
    // channel count at 50, counts from 174, scaled by 20.
    Bytes calib(kCalibSpectrumSize, 0);
    putU16(calib, 0, 2);
    putText(calib, 2, 16, "Food");
    putU32(calib, 18, 0);
    putU32(calib, 50, kChannels);
    putU64(calib, 156, 3600000);
    putU64(calib, 164, 3540000);
    for (int c = 0; c < kChannels; ++c)
        putU32(calib, 174 + 4 * size_t(c), uint32_t(std::lround(spectrumShape(c) * 20)));
    m_spectra[SpectrumKey("Food", 2, 0)] = calib;
    // Must follow the insert so Food row 2 reports its spectrum as stored.
    refreshStoredFlags();

    setStoredRecords({1, 2, 3});
    m_screen = defaultScreen();
}

// The engine reads these sizes when an Oversize rule must exceed them; unlisted commands give 0.
// 8412 allows the 8-byte chunk header plus the largest chunk.
size_t ProbeModel::replyCapacity(uint16_t command)
{
    switch (command) {
    case 8001:
        return kVersionsSize;
    case 8002:
    case 8012:
        return kDateTimeSize;
    case 8007:
        return 8;
    case 8008:
    case 8015:
    case 8017:
    case 8204:
    case 8302:
    case 8330:
    case 8334:
        return 4;
    case 8101:
        return 64;
    case 8201:
        return kParamsSize;
    case 8203:
        return kStatusSize;
    case 8319:
        return 92;
    case 8321:
        return 10;
    case 8345:
        return kMethodNamesSize;
    case 8346:
        return kMethodSize;
    case 8353:
        return kCalibSpectrumSize;
    case 8410:
        return 8;
    case 8411:
        return 68;
    case 8412:
        return 8 + kMaxChunk;
    case 8421:
        return 44;
    case 8424:
        return 2115;
    case 8425:
        return 1651;
    case 8426:
        return 1835;
    default:
        return 0;
    }
}

void ProbeModel::setFirmwareVersion(const std::string& text)
{
    std::fill(m_versions.begin(), m_versions.end(), 0);
    // The width is at most 414, so longer text is cut and the record's last byte always stays
    // zero.
    putText(m_versions, 0, std::min<size_t>(text.size(), kVersionsSize - 1), text);
}

bool ProbeModel::stabilised() const
{
    return getU32(m_status, kStabilisedWord) & 1u;
}

void ProbeModel::setStabilised(bool on)
{
    const uint32_t word = getU32(m_status, kStabilisedWord);
    // Only bit 0 changes; the word's other bits are kept.
    putU32(m_status, kStabilisedWord, on ? (word | 1u) : (word & ~1u));
}

void ProbeModel::setTransferChunkSize(size_t bytes)
{
    // At least 1 so the chunk-count division never divides by zero, at most kMaxPayload - 8 so a
    // chunk plus its 8-byte header fits one payload.
    m_chunkSize = std::clamp<size_t>(bytes, 1, kMaxPayload - 8);
}

ProbeAnswer ProbeModel::handle(uint16_t command, const Bytes& request)
{
    // Unlisted commands answer status 0 with no payload; a fixed-size request of the wrong length
    // fails. The effect tells the engine what to do after the reply.
    switch (command) {
    case 8001:
        return ok(m_versions);
    case 8002:
    case 8012:
        return dateTimeReply();
    case 8003:
    case 8013:
        return setDateTime(request);
    case 8007: {
        Bytes serial(8, 0);
        putText(serial, 0, 8, m_serial);
        return ok(serial);
    }
    case 8008: {
        Bytes rev(4, 0);
        putU32(rev, 0, m_modelRevision);
        return ok(rev);
    }
    case 8105:
        if (request.size() != 4)
            return fail();
        m_modelRevision = getU32(request, 0);
        return ok();
    case 8104:
        if (request.empty())
            return fail();
        m_serial = getText(request, 0, 8);
        return ok();
    case 8015: {
        Bytes filter(4, 0);
        putU32(filter, 0, uint32_t(m_eventFilter));
        return ok(filter);
    }
    case 8016:
        if (request.size() != 4)
            return fail();
        m_eventFilter = int(getU32(request, 0));
        return ok();
    case 8021: {
        ProbeAnswer a = ok();
        a.effect = ProbeEffect::Restart;
        m_assayRunning = false;
        return a;
    }
    case 8100: {
        // Clearing all blocks prepares for a new image; the reply word carries the preferred block
        // size.
        m_flash.clear();
        ProbeAnswer a = ok();
        a.word = m_blockSize;
        return a;
    }
    case 8101: {
        if (request.size() != 2)
            return fail();
        Bytes block(64, 0);
        auto it = m_flash.find(getU16(request, 0));
        if (it != m_flash.end())
            std::copy_n(it->second.begin(), std::min<size_t>(64, it->second.size()), block.begin());
        return ok(block);
    }
    case 8102:
        if (request.size() < 2)
            return fail();
        // A u16 block number followed by the block bytes; a repeated number replaces the block,
        // and a 2-byte request stores an empty one.
        m_flash[getU16(request, 0)] = Bytes(request.begin() + 2, request.end());
        return ok();
    case 8103:
        if (request.size() != 8)
            return fail();
        m_lastFlash = std::make_pair(int32_t(getU32(request, 0)), getU32(request, 4));
        return ok();
    case 8201:
        return ok(m_params);
    case 8202:
        if (request.size() != kParamsSize)
            return fail();
        // Replaces the whole record, including the active-method number read by assayResults.
        m_params = request;
        return ok();
    case 8203:
        return ok(m_status);
    case 8309:
        return startAssay();
    case 8310: {
        ProbeAnswer a = ok();
        a.effect = ProbeEffect::AssayStopped;
        m_assayRunning = false;
        return a;
    }
    case 8313:
        return storeAssay();
    case 8345:
        return methodNames();
    case 8346:
        return method(request);
    case 8349:
        return saveMethod(request);
    case 8352:
        return uploadSpectrum(request);
    case 8353:
        return downloadSpectrum(request);
    case 8410: {
        if (request.size() != 4)
            return fail();
        // Discards any prepared data and issues a fresh handle; the reply holds 1 and that handle.
        m_transfer = TransferBuffer();
        m_transfer.handle = m_nextHandle++;
        Bytes info(8, 0);
        putU32(info, 0, 1);
        putU32(info, 4, uint32_t(m_transfer.handle));
        return ok(info);
    }
    case 8411:
        return prepareTransfer(request);
    case 8412:
        return transferChunk(request);
    case 8455: {
        ProbeAnswer a = ok();
        a.effect = ProbeEffect::AssayCalculated;
        return a;
    }
    default:
        return ok();
    }
}

int64_t ProbeModel::now() const
{
    // Host time shifted by the offset setDateTime stored, so the set time keeps running.
    return int64_t(std::time(nullptr)) + m_clockOffset;
}

ProbeAnswer ProbeModel::dateTimeReply() const
{
    const std::time_t t = std::time_t(now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    Bytes b(kDateTimeSize, 0);
    // Six u32 fields in UTC: year, month 1 to 12, day, hour, minute, second.
    const int fields[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    for (size_t i = 0; i < 6; ++i)
        putU32(b, 4 * i, uint32_t(fields[i]));
    return ok(b);
}

ProbeAnswer ProbeModel::setDateTime(const Bytes& request)
{
    if (request.size() != kDateTimeSize)
        return fail();
    std::tm tm{};
    tm.tm_year = int(getU32(request, 0)) - 1900;
    tm.tm_mon = int(getU32(request, 4)) - 1;
    tm.tm_mday = int(getU32(request, 8));
    tm.tm_hour = int(getU32(request, 12));
    tm.tm_min = int(getU32(request, 16));
    tm.tm_sec = int(getU32(request, 20));
    // The year is not range-checked; second 60 and a day past the month's end pass here and timegm
    // normalises them, e.g. 31 April becomes 1 May.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return fail();
    m_clockOffset = int64_t(timegm(&tm)) - int64_t(std::time(nullptr));
    return ok();
}

int ProbeModel::findMethod(const std::string& name) const
{
    for (size_t i = 0; i < m_methods.size(); ++i)
        if (getText(m_methods[i], 0, 16) == name)
            return int(i);
    return -1;
}

// A row's flag at offset 76 is set when any spectrum, of any type, carries this method's name and
// that row index. The unit-background flag is set in every method once any spectrum has index
// 65000, whatever its name.
void ProbeModel::refreshStoredFlags()
{
    for (Bytes& m : m_methods) {
        const std::string name = getText(m, 0, 16);
        bool unitBg = false;
        for (int r = 0; r < 7; ++r) {
            bool stored = false;
            for (const auto& entry : m_spectra) {
                const auto& [method, index, type] = entry.first;
                stored |= method == name && index == r;
                unitBg |= index == kUnitBackground;
            }
            putU16(m, rowAt(r) + 76, stored ? 1 : 0);
        }
        putU16(m, kUnitBgStored, unitBg ? 1 : 0);
    }
}

ProbeAnswer ProbeModel::methodNames() const
{
    Bytes b(kMethodNamesSize, 0);
    putU32(b, 0, uint32_t(m_methods.size()));
    // The count holds the full method number while at most 20 names are listed; 4 + 16 * 20 = 324.
    for (size_t i = 0; i < m_methods.size() && i < kMaxMethods; ++i)
        putText(b, 4 + 16 * i, 16, getText(m_methods[i], 0, 16));
    return ok(b);
}

ProbeAnswer ProbeModel::method(const Bytes& request) const
{
    if (request.size() != 16)
        return fail();
    const int i = findMethod(getText(request, 0, 16));
    return i < 0 ? fail() : ok(m_methods[size_t(i)]);
}

// The request header names the method to replace and row 0 gives the name to keep. An unknown
// header name adds a method while fewer than 20 exist. A changed name is written into the header
// and carried to every spectrum key of the old name; the stored flags the request carried are then
// recomputed.
ProbeAnswer ProbeModel::saveMethod(const Bytes& request)
{
    if (request.size() != kMethodSize)
        return fail();
    const std::string key = getText(request, 0, 16);
    const std::string name = getText(request, rowAt(0), 16);
    if (name.empty())
        return fail();
    int i = findMethod(key);
    if (i < 0) {
        if (m_methods.size() >= kMaxMethods)
            return fail();
        m_methods.push_back(request);
        i = int(m_methods.size() - 1);
    }
    Bytes& m = m_methods[size_t(i)];
    m = request;
    putText(m, 0, 16, name);
    if (name != key) {
        // std::map keys cannot change in place, so the map is rebuilt.
        std::map<SpectrumKey, Bytes> renamed;
        for (auto& entry : m_spectra) {
            SpectrumKey k = entry.first;
            if (std::get<0>(k) == key)
                std::get<0>(k) = name;
            renamed[k] = entry.second;
        }
        m_spectra.swap(renamed);
    }
    refreshStoredFlags();
    return ok();
}

ProbeAnswer ProbeModel::uploadSpectrum(const Bytes& request)
{
    if (request.size() != kCalibSpectrumSize)
        return fail();
    const uint16_t index = getU16(request, 0);
    // Index 65000 is the unit background, stored under an empty name whatever the name field says;
    // other indices must be 0 to 6 and name an existing method. An upload with an existing key
    // replaces it.
    const std::string name = index == kUnitBackground ? std::string() : getText(request, 2, 16);
    if (index != kUnitBackground && (index > 6 || findMethod(name) < 0))
        return fail();
    m_spectra[SpectrumKey(name, index, getU32(request, 18))] = request;
    refreshStoredFlags();
    return ok();
}

ProbeAnswer ProbeModel::downloadSpectrum(const Bytes& request) const
{
    // Index at 0, 1-based method number at 18, type at 20; e.g. index 2, method 1, type 0 finds
    // the constructor's Food calibration. Unit-background lookups ignore the method number.
    if (request.size() != 22)
        return fail();
    const uint16_t index = getU16(request, 0);
    const uint16_t methodIndex = getU16(request, 18);
    std::string name;
    if (index != kUnitBackground) {
        if (methodIndex < 1 || methodIndex > m_methods.size())
            return fail();
        name = getText(m_methods[methodIndex - 1u], 0, 16);
    }
    auto it = m_spectra.find(SpectrumKey(name, index, getU16(request, 20)));
    return it == m_spectra.end() ? fail() : ok(it->second);
}

void ProbeModel::setStoredRecords(const std::vector<int32_t>& numbers)
{
    m_records.clear();
    for (int32_t n : numbers) {
        // Each record holds only its number and a time n hours after a fixed base (record 3 is
        // 10800 s after it); the rest stays zero.
        StoredRecord r{n, uint32_t(1767225600 + 3600 * (int64_t(n) % 100000)), Bytes(kRecordSize, 0)};
        putU32(r.data, 0, uint32_t(n));
        putU32(r.data, 4, r.time);
        m_records.push_back(std::move(r));
    }
}

std::vector<int32_t> ProbeModel::storedRecordNumbers() const
{
    std::vector<int32_t> out;
    for (const StoredRecord& r : m_records)
        out.push_back(r.number);
    return out;
}

ProbeAnswer ProbeModel::prepareTransfer(const Bytes& request)
{
    if (request.size() != 68)
        return fail();
    // Kind at 0, id at 4, selector at 8. Kind 1 lists record numbers as u32s, kind 11 copies the
    // record numbered by the selector, kind 8 copies the screen; other kinds or a missing record
    // fail and leave the buffer untouched.
    const int32_t kind = int32_t(getU32(request, 0));
    const int32_t selector0 = int32_t(getU32(request, 8));
    int32_t items = 0;
    Bytes data;
    if (kind == 1) {
        for (const StoredRecord& r : m_records) {
            data.resize(data.size() + 4);
            putU32(data, data.size() - 4, uint32_t(r.number));
        }
        items = int32_t(m_records.size());
    } else if (kind == 11) {
        auto it = std::find_if(m_records.begin(), m_records.end(),
                               [&](const StoredRecord& r) { return r.number == selector0; });
        if (it == m_records.end())
            return fail();
        data = it->data;
        items = 1;
    } else if (kind == 8) {
        data = m_screen;
        items = 1;
    } else {
        return fail();
    }
    // A buffer never opened with 8410 gets its handle here.
    if (m_transfer.handle == 0)
        m_transfer.handle = m_nextHandle++;
    m_transfer.id = int32_t(getU32(request, 4));
    m_transfer.data = std::move(data);
    m_transfer.prepared = true;
    Bytes reply(68, 0);
    putU32(reply, 0, uint32_t(kind));
    putU32(reply, 4, uint32_t(items));
    putU32(reply, 8, uint32_t(m_transfer.data.size()));
    // Rounds up: three record numbers are 12 bytes, (12 + 8170 - 1) / 8170 = 1 chunk.
    putU32(reply, 12, uint32_t((m_transfer.data.size() + m_chunkSize - 1) / m_chunkSize));
    return ok(reply);
}

ProbeAnswer ProbeModel::transferChunk(const Bytes& request) const
{
    if (request.size() != 12 || !m_transfer.prepared)
        return fail();
    // Offset at 0, handle at 4; the reply holds the length at 0 and data from 8. For 4904 bytes
    // with chunks of 1000, offset 4000 returns 904 bytes; an offset equal to the size returns 0.
    const int32_t offset = int32_t(getU32(request, 0));
    if (int32_t(getU32(request, 4)) != m_transfer.handle || offset < 0 ||
        size_t(offset) > m_transfer.data.size())
        return fail();
    const size_t length = std::min(m_chunkSize, m_transfer.data.size() - size_t(offset));
    Bytes reply(8 + length, 0);
    putU32(reply, 0, uint32_t(length));
    std::copy_n(m_transfer.data.begin() + offset, length, reply.begin() + 8);
    return ok(reply);
}

ProbeAnswer ProbeModel::startAssay()
{
    ProbeAnswer a = ok();
    // A start while running gives no AssayStarted, so the engine never begins a second tick chain.
    if (!m_assayRunning) {
        m_assayRunning = true;
        m_actSample = 0;
        a.effect = ProbeEffect::AssayStarted;
    }
    return a;
}

ProbeAnswer ProbeModel::storeAssay()
{
    // One above the highest stored number, or 1 with none. Results go at 8 and the current
    // sample's cumulative spectrum at 684, ending at kRecordSize, 4904.
    int32_t number = 1;
    for (const StoredRecord& r : m_records)
        number = std::max(number, r.number + 1);
    StoredRecord r{number, uint32_t(now()), Bytes(kRecordSize, 0)};
    putU32(r.data, 0, uint32_t(number));
    putU32(r.data, 4, r.time);
    const Bytes results = assayResults();
    std::copy(results.begin(), results.end(), r.data.begin() + 8);
    const Bytes spectrum = spectrumData(m_actSample, false);
    std::copy(spectrum.begin(), spectrum.end(), r.data.begin() + 8 + kAssayResultsSize);
    m_records.push_back(std::move(r));
    return ok();
}

Bytes ProbeModel::spectrumData(int act, bool dose) const
{
    const int total = std::max(1, m_assay.totalSamples);
    // E.g. act 2 at 200 ms gives 0.4 s, written as 400 at 106 and 392 at 114.
    const double seconds = act * m_assay.intervalMs / 1000.0;
    Bytes b(kSpectrumDataSize, 0);
    putU32(b, 0, kChannels);
    putU16(b, 4, m_assay.fwhmX100);
    putU16(b, 6, uint16_t(act));
    putF32(b, 12,
           dose ? m_assay.doseRate + 0.25f * float(act % 4) : float(m_assay.doseRate * seconds / 3600.0));
    putU32(b, 18, uint32_t(act * 12));
    putU32(b, 22, 0);
    putF32(b, 26, float(m_assay.doseRate * act));
    putU32(b, 42, 1);
    putU32(b, 46, 0);
    putU32(b, 50, uint32_t(act));
    putU32(b, 54, uint32_t(total));
    putU32(b, 102, !dose && act >= total ? 1 : 0);
    putU64(b, 106, uint64_t(std::llround(seconds * 1000)));
    putU64(b, 114, uint64_t(std::llround(seconds * 980)));
    uint64_t sum = 0;
    for (int c = 0; c < kChannels; ++c) {
        // Dose frames hold one copy of the shape, sample frames the shape times act, so their
        // counts grow each sample.
        const uint32_t count = uint32_t(std::lround(spectrumShape(c) * (dose ? 1 : act)));
        putU32(b, 124 + 4 * size_t(c), count);
        sum += count;
    }
    // Clamped to fit the u16 total.
    putU16(b, 122, uint16_t(std::min<uint64_t>(sum, 65535)));
    return b;
}

Bytes ProbeModel::assayResults() const
{
    Bytes b(kAssayResultsSize, 0);
    const size_t rows = std::min<size_t>(m_assay.results.size(), 20);
    putU16(b, 0, uint16_t(rows));
    const uint32_t active = getU32(m_params, kActiveMethod);
    // Left zero when the active number is outside 1 to the method count.
    if (active >= 1 && active <= m_methods.size())
        putText(b, 2, 16, getText(m_methods[active - 1], 0, 16));
    const double hours = m_actSample * m_assay.intervalMs / 3600000.0;
    putF32(b, 28, float(m_assay.doseRate * hours));
    putF32(b, 32, m_assay.doseRate);
    for (size_t i = 0; i < rows; ++i) {
        const AssayRow& row = m_assay.results[i];
        // Up to 20 rows of 32 bytes from 36, so 36 + 32 * 20 = 676.
        const size_t at = 36 + 32 * i;
        putText(b, at, 8, row.nuclide);
        putText(b, at + 8, 8, row.unit);
        putF32(b, at + 16, row.value);
        putF32(b, at + 20, row.uncertainty);
        putU32(b, at + 24, uint32_t(row.limitFlag));
        putU32(b, at + 28, uint32_t(row.plainFlag));
    }
    return b;
}

SimFrame ProbeModel::resultsFrame() const
{
    return SimFrame{10014, 0, 0, assayResults()};
}

std::vector<SimFrame> ProbeModel::nextAssayStep()
{
    std::vector<SimFrame> frames;
    if (!m_assayRunning)
        return frames;
    ++m_actSample;
    // A spectrum frame is a u16 kind followed by the spectrum record.
    auto spectrumFrame = [&](uint16_t kind, bool dose) {
        SimFrame f{10002, 0, 0, Bytes(2, 0)};
        putU16(f.payload, 0, kind);
        const Bytes body = spectrumData(m_actSample, dose);
        f.payload.insert(f.payload.end(), body.begin(), body.end());
        return f;
    };
    // Frames go out in this order: optional dose spectrum (kind 1), results, sample spectrum (kind
    // 3).
    if (m_assay.doseFrames)
        frames.push_back(spectrumFrame(1, true));
    frames.push_back(resultsFrame());
    frames.push_back(spectrumFrame(3, false));
    // With the default total of 5, the fifth call ends the assay.
    if (m_actSample >= std::max(1, m_assay.totalSamples))
        m_assayRunning = false;
    return frames;
}

} // namespace tq70sim
