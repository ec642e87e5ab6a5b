// The before list: which programs start, from where, in which folder.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "engine/config.h"
#include "engine/settings.h"
#include "tests/support/recording_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace fs = boost::filesystem;

namespace {

class BeforeProgramsTest : public ::testing::Test {
protected:
    // Three recording programs: one in a subfolder, one at the top of work_dir and one in a folder
    // whose name holds a blank. Each records under its bare file name, so "a/one" leaves one.cwd.
    void SetUp() override {
        settings_map.clear();
        settings_map["work_dir"] = work.path().string();
        for (const char* name : {"a/one", "two", "with blank/three"}) {
            write_recording_program(work.path() / name, records.path() / fs::path(name).filename());
        }
    }

    // Puts the list in as the before member of the global config and runs it; a parse failure ends
    // only this helper.
    void run(const std::string& before_json) {
        Json::Reader reader;
        ASSERT_TRUE(reader.parse("{\"before\":" + before_json + "}", config));
        run_before_programs();
    }

    bool started(const char* name) {
        return wait_for_file(records.path() / (std::string(name) + ".cwd"), 10000);
    }
    // Absence is judged over only 300 ms, far shorter than the wait for a start.
    bool not_started(const char* name) {
        return !wait_for_file(records.path() / (std::string(name) + ".cwd"), 300);
    }

    scratch_folder work;
    scratch_folder records;
};

// A missing entry is skipped without stopping the rest, and each program runs with no arguments in
// the folder that holds it.
TEST_F(BeforeProgramsTest, StartsEveryListedProgramInItsOwnFolder) {
    run(R"(["a/one", "missing", "two", "with blank/three"])");
    ASSERT_TRUE(started("one"));
    ASSERT_TRUE(started("two"));
    ASSERT_TRUE(started("three"));
    EXPECT_EQ((work.path() / "a").string() + "\n", read_file(records.path() / "one.cwd"));
    EXPECT_EQ(work.path().string() + "\n", read_file(records.path() / "two.cwd"));
    EXPECT_EQ((work.path() / "with blank").string() + "\n",
              read_file(records.path() / "three.cwd"));
    EXPECT_EQ("", read_file(records.path() / "three.args"));
}

TEST_F(BeforeProgramsTest, StartsTheMembersOfAnObject) {
    run(R"({"z":"two","a":"a/one"})");
    EXPECT_TRUE(started("one"));
    EXPECT_TRUE(started("two"));
}

// A leading '/' is taken below work_dir: the program in work_dir/abs starts, and the one at
// work_dir/two does not.
TEST_F(BeforeProgramsTest, AnAbsoluteElementStaysBelowWorkDir) {
    fs::create_directories(work.path() / "abs");
    write_recording_program(work.path() / "abs" / "two", records.path() / "abs_two");
    run("[\"" + (fs::path("/abs") / "two").string() + "\"]");
    EXPECT_TRUE(started("abs_two"));
    EXPECT_TRUE(not_started("two"));
}

class BeforeNothingTest : public BeforeProgramsTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(BeforeNothingTest, StartsNothing) {
    run(GetParam());
    EXPECT_TRUE(not_started("two"));
}

// Anything other than an array or an object starts nothing, even a plain string that names a real
// program.
INSTANTIATE_TEST_SUITE_P(Values, BeforeNothingTest,
                         ::testing::Values("null", "5", "\"two\"", "[]", "true"));

TEST(BeforeWithoutConfigTest, StartsNothingAndDoesNotThrow) {
    config = Json::Value("text");
    EXPECT_NO_THROW(run_before_programs());
    config = Json::Value();
    EXPECT_NO_THROW(run_before_programs());
}

}  // namespace
