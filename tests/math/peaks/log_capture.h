// Collects the analysis library's log lines through the logging back end's redirect hook.
#pragma once

#include <string>
#include <vector>

#include "logging.h"

namespace logcap {

struct Line
{
    std::string level;
    std::string text;
    bool operator==(const Line& other) const { return level == other.level && text == other.text; }
};

// A function-local static gives one list shared by every Capture and by the hook, which takes no
// context argument.
inline std::vector<Line>& captured()
{
    static std::vector<Line> lines;
    return lines;
}

inline int collect(const char* level, int, const char* text)
{
    // A null level is stored as an empty string so that level comparisons never see null.
    captured().push_back({level ? level : "", text});
    return 1;
}

// Installs the hook for its lifetime, starting with no lines.
class Capture
{
public:
    Capture()
    {
        // Clearing before installing the hook keeps lines from earlier tests out of this capture.
        captured().clear();
        log_redirect(collect);
    }
    // Copying is deleted so that only one object removes the hook, and removes it only once.
    ~Capture() { log_redirect(nullptr); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    const std::vector<Line>& lines() const { return captured(); }
    void clear() { captured().clear(); }

    std::vector<Line> atLevel(const std::string& level) const
    {
        std::vector<Line> found;
        for (const Line& line : captured()) {
            if (line.level == level)
                found.push_back(line);
        }
        return found;
    }

    bool contains(const std::string& level, const std::string& text) const { return count(level, text) > 0; }

    // Matches level and the whole text exactly, trailing newline included, so a fragment of a line
    // does not count.
    int count(const std::string& level, const std::string& text) const
    {
        int n = 0;
        for (const Line& line : captured())
            n += line.level == level && line.text == text;
        return n;
    }

    // Lines whose text starts with the prefix, in order.
    std::vector<std::string> startingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const Line& line : captured()) {
            // A text shorter than the prefix compares unequal and is skipped.
            if (line.text.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line.text);
        }
        return found;
    }
};

} // namespace logcap
