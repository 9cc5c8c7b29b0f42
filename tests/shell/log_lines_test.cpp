// Line handling of the logging back end: data prefix, texts with '%', time stamps, file modes,
// overlong lines.
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

using namespace logtest;

// Each test routes lines to the capture callback and fixes the clock so that time stamps are
// known. TearDown removes both hooks, so later tests write with neither.
class LogLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        captured().clear();
        log_redirect(capture);
        log_setclock(fixedClock);
    }
    void TearDown() override
    {
        log_redirect(nullptr);
        log_setclock(nullptr);
    }
};

TEST_F(LogLines, DataPrefixIsStrippedByTheRuleTable)
{
    struct Row
    {
        std::string line;
        int data;
        std::string text;
    };
    const std::string filler62(62, 'x');
    // The rows show the rule: optional spaces, an optional sign and digits, then any text up to
    // the first colon within the first 64 characters. The number becomes data and the text after
    // that colon is kept, so "12:30 started" gives 12 and "30 started". A line that does not start
    // with a number, or whose colon is character 65, passes whole with data 0. A number too large
    // for int is held at INT_MAX.
    const std::vector<Row> rows = {
        {"12: text\n", 12, " text\n"},
        {"12:30 started\n", 12, "30 started\n"},
        {"Device 'probe': CONNECTED.\n", 0, "Device 'probe': CONNECTED.\n"},
        {"  -7:minus", -7, "minus"},
        {"+3 units:rest", 3, "rest"},
        {"1:a:b", 1, "a:b"},
        {"no colon at all", 0, "no colon at all"},
        {":leading colon", 0, ":leading colon"},
        {"x12:letters first", 0, "x12:letters first"},
        {"5" + filler62 + ":tail", 5, "tail"},                                // colon is character 64
        {"5" + filler62 + "x:tail", 0, "5" + filler62 + "x:tail"},            // colon is character 65
        {"99999999999999999999:huge", INT_MAX, "huge"},
        {"", 0, ""},
    };
    for (const Row& row : rows) {
        captured().clear();
        // STRIP is never added as a level, yet the callback still receives the line.
        log_write("STRIP", "%s", row.line.c_str());
        ASSERT_EQ(captured().size(), 1u) << row.line;
        EXPECT_EQ(captured()[0].level, "STRIP");
        EXPECT_EQ(captured()[0].data, row.data) << row.line;
        EXPECT_EQ(captured()[0].text, row.text) << row.line;
    }
}

TEST_F(LogLines, CallbackSeesTheLevelNameAsPassed)
{
    // A null level reaches the callback as the text "(null)". log_error reports under ERROR and
    // strips the data prefix like any other level.
    log_write(nullptr, "%s", "to stdout\n");
    log_append("ANAL_PP", "%d peaks\n", 3);
    log_error("%s", "3:broken\n");
    ASSERT_EQ(captured().size(), 3u);
    EXPECT_EQ(captured()[0].level, "(null)");
    EXPECT_EQ(captured()[1].level, "ANAL_PP");
    EXPECT_EQ(captured()[1].text, "3 peaks\n");
    EXPECT_EQ(captured()[2].level, "ERROR");
    EXPECT_EQ(captured()[2].data, 3);
    EXPECT_EQ(captured()[2].text, "broken\n");
}

TEST_F(LogLines, TimeStampsOfWriteAppendAndError)
{
    const auto folder = freshFolder("stamps");
    ASSERT_EQ(log_addlevel("STAMP", 1, 0, 0, 0, (folder / "stamp.log").c_str()), 0);
    ASSERT_EQ(log_seterror(1, 0, 0, 0, (folder / "error.log").c_str()), 0);

    // log_write starts a line with the stamp and a space, and log_append continues that line
    // without a stamp. In the error file the stamp is followed by a colon instead. The prefix
    // "12:" is dropped from the file too, which leaves the space that followed it.
    log_write("STAMP", "%s", "first half");
    log_append("STAMP", "%s", ", second half\n");
    log_write("STAMP", "%s", "12: data prefix is not written\n");
    log_error("%s", "something failed\n");

    EXPECT_EQ(readFile(folder / "stamp.log"),
              "01/12/2014 16:03:52 first half, second half\n"
              "01/12/2014 16:03:52  data prefix is not written\n");
    EXPECT_EQ(readFile(folder / "error.log"), "01/12/2014 16:03:52:something failed\n");
    // Turns the error file off so later tests do not write into this folder.
    ASSERT_EQ(log_seterror(0, 0, 0, 0, ""), 0);
}

TEST_F(LogLines, PercentSignsInTextsAreWrittenUnchanged)
{
    const auto folder = freshFolder("percent");
    ASSERT_EQ(log_addlevel("PERCENT", 1, 0, 0, 0, (folder / "p.log").c_str()), 0);
    // Each text goes in as the argument to "%s", so its conversion signs are written as they
    // stand.
    const char* texts[] = {"100% done\n", "%s and %d and %n\n", "doubled %% sign\n"};
    for (const char* text : texts)
        log_append("PERCENT", "%s", text);
    EXPECT_EQ(readFile(folder / "p.log"), "100% done\n%s and %d and %n\ndoubled %% sign\n");
}

TEST_F(LogLines, AppendKeepsTheFileAndTruncateEmptiesIt)
{
    const auto folder = freshFolder("modes");
    writeFile(folder / "append.log", "earlier run\n");
    writeFile(folder / "truncate.log", "earlier run\n");

    // With the fourth argument set, the earlier contents stay and the expected text shows an empty
    // line before the new one. The level without it starts from an empty file.
    ASSERT_EQ(log_addlevel("APPENDED", 1, 0, 1, 0, (folder / "append.log").c_str()), 0);
    ASSERT_EQ(log_addlevel("TRUNCATED", 1, 0, 0, 0, (folder / "truncate.log").c_str()), 0);
    log_append("APPENDED", "%s", "this run\n");
    log_append("TRUNCATED", "%s", "this run\n");

    EXPECT_EQ(readFile(folder / "append.log"), "earlier run\n\nthis run\n");
    EXPECT_EQ(readFile(folder / "truncate.log"), "this run\n");
}

TEST_F(LogLines, OverlongLinesAreCutAtACharacterBoundary)
{
    const auto folder = freshFolder("long");
    ASSERT_EQ(log_addlevel("LONG", 1, 0, 0, 0, (folder / "long.log").c_str()), 0);

    // 20000 bytes are cut to 9998 plus a newline. In the second text byte 0 is "a" and every
    // character starts at an odd byte, so byte index 9997 is a first byte whose second byte would
    // fall past the cut. The line therefore ends at 9997 bytes, "a" and 4998 whole characters, and
    // the callback's text is those plus the newline, 9998 bytes.
    log_append("LONG", "%s", std::string(20000, 'x').c_str());
    // "a" then 2-byte characters: byte 9998 is the second byte of one of them.
    std::string accented = "a";
    for (int i = 0; i < 9999; ++i)
        accented += "\xc3\xa9";
    log_append("LONG", "%s", accented.c_str());

    const std::string expected = std::string(9998, 'x') + "\n" + accented.substr(0, 9997) + "\n";
    EXPECT_EQ(readFile(folder / "long.log"), expected);
    ASSERT_EQ(captured().size(), 2u);
    EXPECT_EQ(captured()[1].text.size(), 9998u);
}

TEST_F(LogLines, LinesFromSeveralThreadsStayWhole)
{
    // Only the file takes these lines. With the fixed clock every whole line starts with the same
    // stamp, and 4 x 200 = 800 lines shows that none was merged or lost.
    log_redirect(nullptr);
    const auto folder = freshFolder("threads");
    ASSERT_EQ(log_addlevel("THREADS", 1, 0, 0, 0, (folder / "threads.log").c_str()), 0);
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threadCount; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i)
                log_write("THREADS", "thread %d line %d\n", t, i);
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    std::istringstream lines(readFile(folder / "threads.log"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.rfind("01/12/2014 16:03:52 thread ", 0), 0u) << line;
    }
    EXPECT_EQ(count, threadCount * linesPerThread);
}

namespace {

// Returns nonzero, which, as the end of EchoRules shows, keeps the line off standard output.
int consumeAll(const char*, int, const char*)
{
    return 1;
}

std::string stdoutOf(void (*write)())
{
    testing::internal::CaptureStdout();
    write();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST_F(LogLines, EchoRules)
{
    log_redirect(nullptr);
    ASSERT_EQ(log_addlevel("QUIET", 0, 0, 0, 0, ""), 0);
    ASSERT_EQ(log_addlevel("LOUD", 0, 1, 0, 0, ""), 0);
    ASSERT_EQ(log_addlevel("DOUBLE", 0, 0, 0, 0, ""), 0);
    ASSERT_EQ(log_addlevel("DOUBLE", 0, 0, 0, 0, ""), 0);

    // A null level echoes to standard output. A level with the echo flag echoes with its data
    // prefix stripped, and a quiet or unknown level prints nothing.
    EXPECT_EQ(stdoutOf([] { log_write(nullptr, "%s", "no level\n"); }), "no level\n");
    EXPECT_EQ(stdoutOf([] { log_write("LOUD", "%s", "7:loud\n"); }), "loud\n");
    EXPECT_EQ(stdoutOf([] { log_write("QUIET", "%s", "quiet\n"); }), "");
    EXPECT_EQ(stdoutOf([] { log_write("NEVER_ADDED", "%s", "unknown\n"); }), "");

    // log_setlevel changes the first entry of a name, log_write reads the last.
    EXPECT_EQ(log_setlevel("DOUBLE", 1), 0);
    EXPECT_EQ(log_setlevel("LOUD", 0), 0);
    EXPECT_EQ(stdoutOf([] { log_write("LOUD", "%s", "silenced\n"); }), "");
    EXPECT_EQ(stdoutOf([] { log_write("DOUBLE", "%s", "second entry\n"); }), "");
    EXPECT_EQ(log_setlevel("NEVER_ADDED", 1), -1);

    // Once a callback consumes the line, even the null level prints nothing.
    log_redirect(consumeAll);
    EXPECT_EQ(stdoutOf([] { log_write(nullptr, "%s", "consumed\n"); }), "");
}
