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

    bool operator==(const CapturedLine& other) const
    {
        return level == other.level && data == other.data && text == other.text;
    }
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

    // The lines logged under the level, in order.
    std::vector<CapturedLine> atLevel(const std::string& level) const
    {
        std::vector<CapturedLine> found;
        for (const CapturedLine& line : lines())
            if (line.level == level)
                found.push_back(line);
        return found;
    }

    // How many lines under the level are exactly the text.
    int count(const std::string& level, const std::string& text) const
    {
        int n = 0;
        for (const CapturedLine& line : lines())
            n += line.level == level && line.text == text;
        return n;
    }

    // The texts of the lines that start with the prefix, under any level, in order.
    std::vector<std::string> startingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const CapturedLine& line : lines())
            if (line.text.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line.text);
        return found;
    }

    void clear() { captured().clear(); }
};

} // namespace logtest
