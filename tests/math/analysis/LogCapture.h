#pragma once

#include "logging.h"

#include <string>
#include <vector>

namespace analysistest {

struct LogLine
{
    std::string level;
    int code; // number of a leading "<number>:", which the back end takes off the text
    std::string text;
};

inline std::vector<LogLine>& logLines()
{
    static std::vector<LogLine> lines;
    return lines;
}

inline int captureLine(const char* level, int data, const char* text)
{
    logLines().push_back({level ? level : "", data, text});
    return 1;
}

// Collects every line of the logging back end for the lifetime of the object.
class LogCapture
{
public:
    LogCapture()
    {
        logLines().clear();
        log_redirect(captureLine);
    }
    ~LogCapture() { log_redirect(nullptr); }

    const std::vector<LogLine>& lines() const { return logLines(); }

    // Everything logged under the level, joined.
    std::string text(const std::string& level) const
    {
        std::string joined;
        for (const LogLine& line : logLines())
            if (line.level == level)
                joined += line.text;
        return joined;
    }

    bool contains(const std::string& level, const std::string& part) const
    {
        return text(level).find(part) != std::string::npos;
    }

    void clear() { logLines().clear(); }
};

} // namespace analysistest
