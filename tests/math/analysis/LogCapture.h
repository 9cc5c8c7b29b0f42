#pragma once

#include "LogTestSupport.h"

#include <string>
#include <vector>

namespace analysistest {

// level, data (the number of a leading "<number>:", which the back end takes off the text), text
using LogLine = logtest::CapturedLine;

// Collects every line of the logging back end for the lifetime of the object.
class LogCapture
{
public:
    LogCapture()
    {
        logtest::captured().clear();
        log_redirect(logtest::capture);
    }
    ~LogCapture() { log_redirect(nullptr); }

    const std::vector<LogLine>& lines() const { return logtest::captured(); }

    // Everything logged under the level, joined.
    std::string text(const std::string& level) const
    {
        std::string joined;
        for (const LogLine& line : lines())
            if (line.level == level)
                joined += line.text;
        return joined;
    }

    bool contains(const std::string& level, const std::string& part) const
    {
        return text(level).find(part) != std::string::npos;
    }

    void clear() { logtest::captured().clear(); }
};

} // namespace analysistest
