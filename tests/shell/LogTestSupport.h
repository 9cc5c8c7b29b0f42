// The log tests' fixed clock and scratch files, beside the captured lines.
#pragma once

#include "logcapture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace logtest {

// 1 December 2014, 16:03:52 UTC (the tests run with TZ=UTC).
constexpr time_t fixedTime = 1417449832;

inline time_t fixedClock()
{
    return fixedTime;
}

// A fresh folder below the test's own home.
inline std::filesystem::path freshFolder(const std::string& name)
{
    const char* home = std::getenv("HOME");
    std::filesystem::path folder = std::filesystem::path(home ? home : "/tmp") / "logtest" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace logtest
