// The archive cache: <work_dir>/<name>.zip, entries by their '/' path, read once, kept for the
// life of the process, safe from many threads.
#include <gtest/gtest.h>
#include <harlox.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "tests/support/scratch_folder.h"
#include "tests/virtual_domain/zip_builder.h"

namespace fs = boost::filesystem;

namespace {

// A null record and a record with null data both give the empty string, so a miss and an empty
// entry look the same here; AnEmptyEntryIsFoundWithNoBytes checks the record pointer for that
// reason.
std::string bytes_of(const zip_cache_record* record) {
    if (record == nullptr || record->data == nullptr) return std::string();
    return std::string(record->data, record->size);
}

class Harlox : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The cache keeps each archive's entries for the life of the process, so the test name
        // keeps one test from finding entries that another test cached under the same archive
        // name; the pid keeps parallel processes apart.
        name = std::string("harlox-") + info->name() + "-" + std::to_string(getpid());
        archive = executable_work_dir() / (name + ".zip");
    }
    void TearDown() override {
        boost::system::error_code ignored;
        fs::remove(archive, ignored);
    }

    std::string name;
    fs::path archive;
};

TEST_F(Harlox, EntriesByPath) {
    // At i = 0 the byte is 0, so the entry holds NUL bytes; a reader that stopped at the first
    // NUL, or ignored size, would fail the comparison.
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    write_zip(archive, {{"a.txt", "top"}, {"dir/sub/b.txt", "nested"}, {"big.bin", big}});

    EXPECT_EQ("top", bytes_of(zipGetCache(name.c_str(), "a.txt")));
    EXPECT_EQ("nested", bytes_of(zipGetCache(name.c_str(), "dir/sub/b.txt")));
    EXPECT_EQ(big, bytes_of(zipGetCache(name.c_str(), "big.bin")));
    // Lookups are exact: a backslash is not turned into '/', and letter case is kept.
    EXPECT_EQ(nullptr, zipGetCache(name.c_str(), "dir\\sub\\b.txt"));
    EXPECT_EQ(nullptr, zipGetCache(name.c_str(), "A.TXT"));
    // No entry named "dir/" was written, and a folder prefix of a stored entry does not match it.
    EXPECT_EQ(nullptr, zipGetCache(name.c_str(), "dir/"));
    EXPECT_EQ(nullptr, zipGetCache((name + "-absent").c_str(), "a.txt"));
    EXPECT_EQ(nullptr, zipGetCache(nullptr, "a.txt"));
    EXPECT_EQ(nullptr, zipGetCache(name.c_str(), nullptr));
}

// The empty entry is found with size 0; only the pointer separates it from a miss.
TEST_F(Harlox, AnEmptyEntryIsFoundWithNoBytes) {
    write_zip(archive, {{"empty", ""}});
    const zip_cache_record* record = zipGetCache(name.c_str(), "empty");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->size);
}

// Cached records are pointer-stable: the first lookup's record is returned again and its bytes
// stay as they were first read.
TEST_F(Harlox, AnEntryIsReadOnceAndKept) {
    write_zip(archive, {{"a.txt", "first"}});
    const zip_cache_record* first = zipGetCache(name.c_str(), "a.txt");
    ASSERT_EQ("first", bytes_of(first));

    // The rewritten archive changes a.txt, but the cached record still wins; b.txt was never
    // cached, so it is read from the new archive.
    write_zip(archive, {{"a.txt", "second, longer"}, {"b.txt", "new"}});
    EXPECT_EQ(first, zipGetCache(name.c_str(), "a.txt"));
    EXPECT_EQ("first", bytes_of(first));
    EXPECT_EQ("new", bytes_of(zipGetCache(name.c_str(), "b.txt")));

    // With the file gone, the kept record is still served.
    fs::remove(archive);
    EXPECT_EQ("first", bytes_of(zipGetCache(name.c_str(), "a.txt")));
}

// The first call finds no archive at all; the later success shows a failed lookup is not stored
// and the archive is read again.
TEST_F(Harlox, AMissIsNotRemembered) {
    EXPECT_EQ(nullptr, zipGetCache(name.c_str(), "late.txt"));
    write_zip(archive, {{"late.txt", "arrived"}});
    EXPECT_EQ("arrived", bytes_of(zipGetCache(name.c_str(), "late.txt")));
}

// Gives 16 entries of different length and letter, so a record handed to the wrong entry fails the
// byte comparison.
TEST_F(Harlox, ConcurrentCallersShareOneRecordPerEntry) {
    const int entries = 16;
    std::map<std::string, std::string> content;
    for (int i = 0; i < entries; ++i) {
        content["e" + std::to_string(i)] = std::string(1000 + i * 100, static_cast<char>('a' + i));
    }
    write_zip(archive, content);

    const int threads = 8;
    std::vector<std::vector<const zip_cache_record*>> seen(
        threads, std::vector<const zip_cache_record*>(entries));
    // wrong is atomic because every worker may increment it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < entries; ++i) {
                    // Thread t starts its sweep at entry t, so different threads ask for different
                    // entries at the same moment and also race on the same ones.
                    const int e = (i + t) % entries;
                    const std::string entry = "e" + std::to_string(e);
                    const zip_cache_record* r = zipGetCache(name.c_str(), entry.c_str());
                    if (bytes_of(r) != content[entry]) ++wrong;
                    // Round 0 records the pointer each thread got; in rounds 1 to 49 any other
                    // pointer for the same entry counts as wrong.
                    if (round == 0)
                        seen[t][e] = r;
                    else if (seen[t][e] != r)
                        ++wrong;
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(0, wrong);
    // Equal vectors mean all 8 threads received the same record for each of the 16 entries, not
    // just equal bytes.
    for (int t = 1; t < threads; ++t) EXPECT_EQ(seen[0], seen[t]);
}

}  // namespace
