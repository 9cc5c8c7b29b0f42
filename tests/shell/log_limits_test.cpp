// Limits of the back end's fixed tables.
#include "LogTestSupport.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {

// Counts the levels this file's tests added through addLevel. The back end's level table keeps
// them between tests, so the table test starts its loop here and fills only the slots still free.
int levelsAdded = 0;

int addLevel(const std::string& name, int open, const std::string& path)
{
    const int result = log_addlevel(name.c_str(), open, 0, 0, 0, path.c_str());
    if (result == 0)
        ++levelsAdded;
    return result;
}

} // namespace

TEST(LogLimits, NamesAndPathsAreBounded)
{
    // The pairs of calls give the name limit: 20 characters fail and 19 pass below. A null name
    // fails too.
    EXPECT_EQ(log_addlevel(std::string(20, 'N').c_str(), 0, 0, 0, 0, ""), -1);
    EXPECT_EQ(log_addlevel(nullptr, 0, 0, 0, 0, ""), -1);
    // "/tmp/" plus 251 characters is 256 characters and fails, while a path of exactly 255 passes
    // below. The error file has the same bound.
    EXPECT_EQ(log_addlevel("P", 1, 0, 0, 0, ("/tmp/" + std::string(251, 'p')).c_str()), -1);
    EXPECT_EQ(log_seterror(1, 0, 0, 0, ("/tmp/" + std::string(251, 'p')).c_str()), -1);
    EXPECT_EQ(addLevel(std::string(19, 'N'), 0, ""), 0);

    const auto folder = freshFolder("limits");
    std::string path = (folder / "").string();
    path += std::string(255 - path.size(), 'p');
    ASSERT_EQ(path.size(), 255u);
    EXPECT_EQ(addLevel("LONGPATH", 1, path), 0);
    log_append("LONGPATH", "%s", "fits\n");
    EXPECT_EQ(readFile(path), "fits\n");
}

TEST(LogLimits, TheTableHoldsTwentyFiveLevels)
{
    const auto folder = freshFolder("table");
    for (int i = levelsAdded; i < LOG_MAX_LEVELS; ++i)
        ASSERT_EQ(addLevel("L" + std::to_string(i), 0, ""), 0) << i;
    // A level refused for a full table does not open its file, and log_setlevel then finds no
    // entry for its name.
    EXPECT_EQ(addLevel("ONE_TOO_MANY", 1, (folder / "never.log").string()), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "never.log"));
    EXPECT_EQ(log_setlevel("L24", 1), 0);
    EXPECT_EQ(log_setlevel("ONE_TOO_MANY", 1), -1);
}
