// Log files of the back end: shared files, reopening, closing, and the error file.
#include "LogTestSupport.h"

#include <gtest/gtest.h>

using namespace logtest;
namespace fs = std::filesystem;

TEST(LogFiles, TwoLevelsShareOneFileAndReopenItOnce)
{
    const auto folder = freshFolder("shared");
    const fs::path path = folder / "shared.log";
    ASSERT_EQ(log_addlevel("FIRST", 1, 0, 0, 0, path.c_str()), 0);
    ASSERT_EQ(log_addlevel("SECOND", 1, 0, 1, 0, path.c_str()), 0);
    log_append("FIRST", "%s", "one\n");
    log_append("SECOND", "%s", "two\n");
    EXPECT_EQ(readFile(path), "one\ntwo\n");

    // Rotation: after a reopen both levels write into the new file at the path.
    fs::rename(path, folder / "shared.log.1");
    ASSERT_EQ(log_reinit(), 0);
    log_append("SECOND", "%s", "three\n");
    log_append("FIRST", "%s", "four\n");
    EXPECT_EQ(readFile(folder / "shared.log.1"), "one\ntwo\n");
    EXPECT_EQ(readFile(path), "three\nfour\n");
}

TEST(LogFiles, FailedReopenLeavesNoHandleBehind)
{
    const auto folder = freshFolder("reinit");
    const fs::path logs = folder / "logs";
    fs::create_directories(logs);
    const fs::path path = logs / "run.log";
    ASSERT_EQ(log_addlevel("RUN", 1, 0, 0, 0, path.c_str()), 0);
    ASSERT_EQ(log_addlevel("RUN_TOO", 1, 0, 0, 0, path.c_str()), 0);
    ASSERT_EQ(log_seterror(1, 0, 0, 0, (logs / "error.log").c_str()), 0);
    log_append("RUN", "%s", "before\n");

    captured().clear();
    log_redirect(capture);
    fs::remove_all(logs);
    EXPECT_EQ(log_reinit(), -1);
    ASSERT_FALSE(captured().empty());
    EXPECT_EQ(captured()[0].level, "ERROR");
    EXPECT_EQ(captured()[0].text,
              "Error opening logfile '" + path.string() + "': No such file or directory\n");
    log_redirect(nullptr);

    // Writing must not touch the closed stream (the sanitizer build checks this).
    log_append("RUN", "%s", "lost\n");
    log_append("RUN_TOO", "%s", "lost\n");
    EXPECT_FALSE(fs::exists(path));

    // The levels hold no handle any more, so a level added for the same path opens it afresh.
    fs::create_directories(logs);
    ASSERT_EQ(log_addlevel("RUN_AGAIN", 1, 0, 0, 0, path.c_str()), 0);
    log_append("RUN_AGAIN", "%s", "after\n");
    EXPECT_EQ(readFile(path), "after\n");
    EXPECT_EQ(log_close(), 0);
}

TEST(LogFiles, CloseClosesSharedFilesOnce)
{
    const auto folder = freshFolder("close");
    const fs::path path = folder / "close.log";
    ASSERT_EQ(log_addlevel("CLOSE_A", 1, 0, 0, 0, path.c_str()), 0);
    ASSERT_EQ(log_addlevel("CLOSE_B", 1, 0, 0, 0, path.c_str()), 0);
    log_append("CLOSE_B", "%s", "kept\n");
    EXPECT_EQ(log_close(), 0);
    log_append("CLOSE_A", "%s", "dropped\n");
    log_append("CLOSE_B", "%s", "dropped\n");
    EXPECT_EQ(readFile(path), "kept\n");
    EXPECT_EQ(log_reinit(), 0);
}

TEST(LogFiles, ReplacingTheErrorFileClosesThePreviousOne)
{
    log_setclock(fixedClock);
    const auto folder = freshFolder("errors");
    ASSERT_EQ(log_seterror(1, 0, 0, 0, (folder / "first.log").c_str()), 0);
    log_error("%s", "one\n");
    ASSERT_EQ(log_seterror(1, 0, 1, 0, (folder / "second.log").c_str()), 0);
    log_error("%s", "two\n");
    // A failed set-up keeps the working error file.
    EXPECT_EQ(log_seterror(1, 0, 0, 0, (folder / "missing" / "third.log").c_str()), -1);
    log_error("%s", "three\n");
    EXPECT_EQ(readFile(folder / "first.log"), "01/12/2014 16:03:52:one\n");
    EXPECT_EQ(readFile(folder / "second.log"),
              "01/12/2014 16:03:52:two\n"
              "01/12/2014 16:03:52:Error opening logfile '" + (folder / "missing" / "third.log").string()
                  + "': No such file or directory\n"
              "01/12/2014 16:03:52:three\n");
    log_setclock(nullptr);
    // The leak check at exit finds the first file if it was never closed.
}
