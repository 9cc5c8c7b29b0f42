// A line that no output takes costs no formatting: the back end's calls of vsnprintf, strftime and
// localtime_r are wrapped at link time (see CMakeLists.txt) and counted around each log call.
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace logtest;

namespace {

// Counts of the three wrapped library calls made during one log call. Equality and printing let
// EXPECT_EQ compare and show whole rows.
struct Formatting
{
    int texts = 0;  // vsnprintf
    int stamps = 0; // strftime
    int clocks = 0; // localtime_r

    bool operator==(const Formatting& other) const
    {
        return texts == other.texts && stamps == other.stamps && clocks == other.clocks;
    }
};

// Shared by the wrappers and formattingOf. Any call of a wrapped function in the program adds to
// it, not only calls from the back end.
Formatting counted;

std::ostream& operator<<(std::ostream& out, const Formatting& f)
{
    return out << "{texts " << f.texts << ", stamps " << f.stamps << ", clocks " << f.clocks << "}";
}

} // namespace

extern "C" {
// With the linker's symbol wrapping, calls of these functions arrive at the __wrap_ versions
// below. Those versions count each call and pass it on to the library function under its __real_
// name.
int __real_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
size_t __real_strftime(char* buffer, size_t size, const char* format, const struct tm* time);
struct tm* __real_localtime_r(const time_t* time, struct tm* result);

int __wrap_vsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
    ++counted.texts;
    return __real_vsnprintf(buffer, size, format, args);
}

size_t __wrap_strftime(char* buffer, size_t size, const char* format, const struct tm* time)
{
    ++counted.stamps;
    return __real_strftime(buffer, size, format, time);
}

struct tm* __wrap_localtime_r(const time_t* time, struct tm* result)
{
    ++counted.clocks;
    return __real_localtime_r(time, result);
}
}

namespace {

int consumeAll(const char*, int, const char*)
{
    return 1;
}

// What one log call formats, with the outputs that setUp arranged; stdout is kept out of the log.
Formatting formattingOf(const std::function<void()>& setUp, const std::function<void()>& log)
{
    setUp();
    testing::internal::CaptureStdout();
    // Reset after CaptureStdout and read before GetCapturedStdout, so only the log call's own work
    // is counted.
    counted = Formatting();
    log();
    const Formatting seen = counted;
    testing::internal::GetCapturedStdout();
    // Undoes any hook or error output that the row's set-up made, so every row starts from the
    // same outputs.
    log_redirect(nullptr);
    log_seterror(0, 0, 0, 0, "");
    return seen;
}

} // namespace

TEST(LogQuiet, NothingIsFormattedForALevelThatNoOutputTakes)
{
    const auto folder = freshFolder("quiet");
    ASSERT_EQ(log_addlevel("SILENT", 0, 0, 0, 0, ""), 0);
    ASSERT_EQ(log_addlevel("ECHOED", 0, 1, 0, 0, ""), 0);
    ASSERT_EQ(log_addlevel("FILED", 1, 0, 0, 0, (folder / "filed.log").c_str()), 0);
    const std::string errorFile = (folder / "error.log").string();

    const auto nothing = [] {};
    const auto redirected = [] { log_redirect(consumeAll); };
    const auto errorsShown = [] { log_seterror(0, 1, 0, 0, ""); };
    const auto errorsFiled = [errorFile] { log_seterror(1, 0, 0, 0, errorFile.c_str()); };
    // Expected counts are {texts, stamps, clocks}. A line that some output takes is formatted
    // once. Only a line that log_write or log_error starts in a file reads the clock and formats a
    // stamp, so an append to a file, an echo and a callback each cost one text.
    const struct
    {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> log;
        Formatting expected;
    } rows[] = {
        // No output takes the line.
        {"unregistered level", nothing, [] { log_write("ANAL_PP", "width:%f idel:%d\n", 2.5, 3); }, {0, 0, 0}},
        {"unregistered append", nothing, [] { log_append("IDENT2", "%s", "  In range.\n"); }, {0, 0, 0}},
        {"level without echo or file", nothing, [] { log_write("SILENT", "%d\n", 1); }, {0, 0, 0}},
        {"error log without outputs", nothing, [] { log_error("%s failed\n", "x"); }, {0, 0, 0}},
        // Some output takes it: formatted once, stamped only for a file.
        {"level with a file", nothing, [] { log_write("FILED", "%d\n", 1); }, {1, 1, 1}},
        {"append to a file", nothing, [] { log_append("FILED", "%d\n", 2); }, {1, 0, 0}},
        {"echoed level", nothing, [] { log_write("ECHOED", "%d\n", 3); }, {1, 0, 0}},
        {"null level", nothing, [] { log_write(nullptr, "%d\n", 4); }, {1, 0, 0}},
        {"redirect hook", redirected, [] { log_write("ANAL_PP", "%d\n", 5); }, {1, 0, 0}},
        {"error shown", errorsShown, [] { log_error("%d\n", 6); }, {1, 0, 0}},
        {"error file", errorsFiled, [] { log_error("%d\n", 7); }, {1, 1, 1}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(formattingOf(row.setUp, row.log), row.expected) << row.name;

    // substr(20) skips a stamp such as "01/12/2014 16:03:52 " with its trailing space. The append
    // continued the line that log_write started, hence "1\n2\n".
    EXPECT_EQ(readFile(folder / "filed.log").substr(20), "1\n2\n");
}
