// The lines of the logging back end, captured through its redirect hook.
#pragma once

#include "logging.h"

#include <string>
#include <vector>

namespace logtest {

struct CapturedLine
{
    std::string level; // "(null)" for a null level name
    int data;          // the number of a leading "<number>:", which the back end takes off the text
    std::string text;
};

// Collects what the redirect callback sees; consumes nothing.
inline std::vector<CapturedLine>& captured()
{
    static std::vector<CapturedLine> lines;
    return lines;
}

inline int capture(const char* level, int data, const char* text)
{
    captured().push_back({level ? level : "(null)", data, text});
    return 0;
}

// Collects every line of the logging back end for the lifetime of the object.
class LogCapture
{
public:
    LogCapture()
    {
        captured().clear();
        log_redirect(capture);
    }
    ~LogCapture() { log_redirect(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<CapturedLine>& lines() const { return captured(); }

    // Everything logged under the level, joined.
    std::string text(const std::string& level) const
    {
        std::string joined;
        for (const CapturedLine& line : lines())
            if (line.level == level)
                joined += line.text;
        return joined;
    }

    bool contains(const std::string& level, const std::string& part) const
    {
        return text(level).find(part) != std::string::npos;
    }

    void clear() { captured().clear(); }
};

} // namespace logtest
