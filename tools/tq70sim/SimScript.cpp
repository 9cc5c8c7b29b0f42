// Script format: one directive per line; '#' starts a comment.
//
//   <command|*> [reply|reject|silence|oversize [BYTES]|payload HEX] [retry N] [status N] [word N] [times N]
//       A rule for one command number, or '*' for every command without a rule of its own.
//       reply: the probe's own answer (the default); reject: a reject frame (0x3002); silence: no answer;
//       oversize: the probe's answer grown to BYTES (default: the reply room the program gives + 1);
//       payload: a reply carrying these hex bytes; retry N: N retry frames (0x3001) before each answer;
//       status/word: status byte and header word of the answer; times N: the rule answers N requests.
//   restart close MS | restart stay      what 8021 does after its acknowledgement
//   stabilised 0|1                      bit 0 of the u32 at byte 56 of the status record (8203)
//   block-size N                        header word of 8100's reply (preferred flash block size)
//   chunk-size N                        data bytes per transfer chunk (8412)
//   records N...                        numbers of the stored records
//   firmware TEXT                       firmware version text (8001)
//   assay samples N interval MS [fwhm N] [dose-rate X] [no-dose]
//   result NUCLIDE UNIT VALUE UNCERTAINTY [limit] [plain]
//                                       one results row; the first such line replaces the default rows
// Numbers may be decimal or 0x-hexadecimal.
#include "SimScript.h"

#include "SimEngine.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tq70sim {

const char* const kScriptHelp =
    "Script directives (one per line, '#' starts a comment):\n"
    "  <command|*> [reply|reject|silence|oversize [BYTES]|payload HEX] [retry N] [status N] [word N] [times "
    "N]\n"
    "      rule for one command number, or '*' for every command without a rule of its own;\n"
    "      reply = the probe's own answer (default), reject = reject frame 0x3002, silence = no answer,\n"
    "      oversize = the answer grown to BYTES (default: reply room + 1), payload = reply with these hex "
    "bytes,\n"
    "      retry N = N retry frames 0x3001 before each answer, status/word = status byte and header word,\n"
    "      times N = the rule answers N requests, then the probe answers normally again\n"
    "  restart close MS | restart stay      what 8021 does after its acknowledgement\n"
    "  stabilised 0|1                      stabilised bit of the status record (8203)\n"
    "  block-size N                        header word of the 8100 reply (preferred flash block size)\n"
    "  chunk-size N                        data bytes per transfer chunk (8412)\n"
    "  records N...                        numbers of the stored records\n"
    "  firmware TEXT                       firmware version text (8001)\n"
    "  assay samples N interval MS [fwhm N] [dose-rate X] [no-dose]\n"
    "  result NUCLIDE UNIT VALUE UNCERTAINTY [limit] [plain]   (the first one replaces the default rows)\n";

namespace {

class LineError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

long long number(const std::string& token, long long low, long long high)
{
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(token, &used, 0);
    } catch (const std::exception&) {
        throw LineError("not a number: " + token);
    }
    if (used != token.size() || v < low || v > high)
        throw LineError("bad number: " + token);
    return v;
}

float decimal(const std::string& token)
{
    try {
        size_t used = 0;
        const float v = std::stof(token, &used);
        if (used == token.size())
            return v;
    } catch (const std::exception&) {
    }
    throw LineError("not a decimal number: " + token);
}

Bytes hexBytes(const std::string& text)
{
    if (text.size() % 2 != 0)
        throw LineError("odd number of hex digits");
    Bytes out;
    for (size_t i = 0; i < text.size(); i += 2)
        out.push_back(uint8_t(number("0x" + text.substr(i, 2), 0, 255)));
    return out;
}

struct Cursor
{
    std::vector<std::string> tokens;
    size_t at = 0;
    bool done() const { return at >= tokens.size(); }
    const std::string& next()
    {
        if (done())
            throw LineError("missing value after " + tokens.back());
        return tokens[at++];
    }
    bool take(const std::string& word)
    {
        if (!done() && tokens[at] == word) {
            ++at;
            return true;
        }
        return false;
    }
};

CommandRule parseRule(Cursor& c)
{
    CommandRule rule;
    if (c.take("reply")) {
    } else if (c.take("reject")) {
        rule.action = CommandRule::Action::Reject;
    } else if (c.take("silence")) {
        rule.action = CommandRule::Action::Silence;
    } else if (c.take("oversize")) {
        rule.action = CommandRule::Action::Oversize;
        if (!c.done() && std::isdigit(static_cast<unsigned char>(c.tokens[c.at][0])))
            rule.oversizeBytes = size_t(number(c.next(), 1, kMaxPayload));
    } else if (c.take("payload")) {
        rule.action = CommandRule::Action::Custom;
        rule.payload = hexBytes(c.next());
    }
    while (!c.done()) {
        const std::string key = c.next();
        if (key == "retry")
            rule.retries = int(number(c.next(), 0, 1000));
        else if (key == "status")
            rule.status = uint8_t(number(c.next(), 0, 255));
        else if (key == "word")
            rule.word = uint16_t(number(c.next(), 0, 65535));
        else if (key == "times")
            rule.uses = int(number(c.next(), 1, 1000000));
        else
            throw LineError("unknown rule option: " + key);
    }
    return rule;
}

void parseAssay(Cursor& c, AssayScript& script)
{
    while (!c.done()) {
        const std::string key = c.next();
        if (key == "samples")
            script.totalSamples = int(number(c.next(), 1, 100000));
        else if (key == "interval")
            script.intervalMs = int(number(c.next(), 0, 3600000));
        else if (key == "fwhm")
            script.fwhmX100 = uint16_t(number(c.next(), 0, 65535));
        else if (key == "dose-rate")
            script.doseRate = decimal(c.next());
        else if (key == "no-dose")
            script.doseFrames = false;
        else
            throw LineError("unknown assay option: " + key);
    }
}

AssayRow parseResult(Cursor& c)
{
    AssayRow row;
    row.nuclide = c.next();
    row.unit = c.next();
    row.value = decimal(c.next());
    row.uncertainty = decimal(c.next());
    while (!c.done()) {
        const std::string flag = c.next();
        if (flag == "limit")
            row.limitFlag = 1;
        else if (flag == "plain")
            row.plainFlag = 1;
        else
            throw LineError("unknown result flag: " + flag);
    }
    return row;
}

void applyLine(Cursor& c, SimEngine& engine, bool& resultsReplaced)
{
    const std::string head = c.next();
    if (head == "*" || std::isdigit(static_cast<unsigned char>(head[0]))) {
        const CommandRule rule = parseRule(c);
        if (head == "*")
            engine.setDefaultRule(rule);
        else
            engine.setRule(uint16_t(number(head, 0, 65535)), rule);
        return;
    }
    if (head == "restart") {
        RestartBehaviour b;
        const std::string mode = c.next();
        if (mode == "close")
            b.delayMs = int(number(c.next(), 0, 3600000));
        else if (mode == "stay")
            b.closeLink = false;
        else
            throw LineError("restart takes 'close MS' or 'stay'");
        engine.setRestartBehaviour(b);
    } else if (head == "stabilised") {
        engine.setStabilised(number(c.next(), 0, 1) == 1);
    } else if (head == "block-size") {
        engine.setPreferredBlockSize(uint16_t(number(c.next(), 0, 65535)));
    } else if (head == "chunk-size") {
        engine.setTransferChunkSize(size_t(number(c.next(), 1, kMaxPayload - 8)));
    } else if (head == "records") {
        std::vector<int32_t> numbers;
        while (!c.done())
            numbers.push_back(int32_t(number(c.next(), 0, 0x7fffffff)));
        engine.setStoredRecords(numbers);
    } else if (head == "firmware") {
        const std::string text = c.next();
        engine.editProbe([&text](ProbeModel& p) { p.setFirmwareVersion(text); });
    } else if (head == "assay") {
        engine.editProbe([&c](ProbeModel& p) {
            AssayScript script = p.assayScript();
            parseAssay(c, script);
            p.setAssayScript(script);
        });
    } else if (head == "result") {
        const AssayRow row = parseResult(c);
        engine.editProbe([&](ProbeModel& p) {
            AssayScript script = p.assayScript();
            if (!resultsReplaced)
                script.results.clear();
            script.results.push_back(row);
            p.setAssayScript(script);
        });
        resultsReplaced = true;
    } else {
        throw LineError("unknown directive: " + head);
    }
    if (!c.done())
        throw LineError("unexpected: " + c.tokens[c.at]);
}

} // namespace

bool applyScript(const std::string& text, SimEngine& engine, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    bool resultsReplaced = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        Cursor c;
        std::istringstream words(line);
        for (std::string w; words >> w;)
            c.tokens.push_back(w);
        if (c.tokens.empty())
            continue;
        try {
            applyLine(c, engine, resultsReplaced);
        } catch (const LineError& e) {
            if (error)
                *error = "line " + std::to_string(lineNumber) + ": " + e.what();
            return false;
        }
    }
    return true;
}

bool applyScriptFile(const std::string& path, SimEngine& engine, std::string* error)
{
    std::ifstream file(path);
    if (!file) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return applyScript(text.str(), engine, error);
}

} // namespace tq70sim
