/*
 * Checks file names and path joining, the home, documents and temporary folders, reading and
 * replacing whole files, emptying a folder, and the screen values. The folder settings and the
 * screen values belong to the whole process, so the first are reset by a fixture and the second at
 * the end of their own test. The file tests work on full paths inside temporary folders and do not
 * depend on those settings.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Screen.h"
#include "support/TempDir.h"

namespace platform {
namespace platform_paths_test {
namespace {

class PathsTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so a home that points into a temporary folder does not
    // reach the next test.
    void TearDown() override { resetDirectories(); }
};

TEST(SafeFileName, RejectsNamesThatLeaveTheirFolder) {
    // The name is a std::string so that the last case can hold a zero byte: "a", 0, "b" with
    // length 3. A C string would end at "a" and look harmless. Two dots are refused only as the
    // whole name, which is why "a..b" and "..hidden" pass.
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"color.data.918x1536-17", true},
        {"a..b", true},
        {"..hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/etc/passwd", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeFileName(c.name), c.safe) << c.name;
    EXPECT_EQ(pathInDirectory("/data/docs", "f.png"), "/data/docs/f.png");
    EXPECT_EQ(pathInDirectory("/data/docs/", "f.png"), "/data/docs/f.png");
    // The checked join gives no path at all for such a name, instead of a cleaned-up one.
    EXPECT_EQ(pathInDirectory("/data/docs", "../f.png"), std::nullopt);
    // joinPath does not check the name; it only avoids a doubled "/".
    EXPECT_EQ(joinPath("/data/docs", "a/b"), "/data/docs/a/b");
    EXPECT_EQ(joinPath("/data/docs/", "f.png"), "/data/docs/f.png");
    EXPECT_EQ(joinPath("", "f.png"), "f.png");
}

TEST_F(PathsTest, DirectoriesFollowTheHomeUnlessSetApart) {
    zovtest::TempDir dir;
    setHomeDirectory(dir.path());
    EXPECT_EQ(homeDirectory(), dir.path());
    // Both folders are derived from the home until they are set themselves.
    EXPECT_EQ(documentsDirectory(), dir.path() + "/Documents");
    EXPECT_EQ(temporaryDirectory(), dir.path() + "/tmp");
    setDocumentsDirectory("/somewhere/docs");
    setTemporaryDirectory("/somewhere/tmp");
    EXPECT_EQ(documentsDirectory(), "/somewhere/docs");
    EXPECT_EQ(temporaryDirectory(), "/somewhere/tmp");
    // Has to undo the home as well as the two folders set apart from it.
    resetDirectories();
    EXPECT_NE(homeDirectory(), dir.path());
    // The default temporary folder is a private one, never the shared one.
    EXPECT_NE(temporaryDirectory(), std::filesystem::temp_directory_path().string());
    EXPECT_NE(temporaryDirectory().find("zovscan-"), std::string::npos);
}

TEST(Files, ReadsWholeFilesAndReportsWhatIsMissing) {
    zovtest::TempDir dir;
    // The length is passed because the data starts with a zero byte, where a C string would
    // already end.
    ASSERT_TRUE(writeFileAtomically(dir.file("a.bin"), "\x00\x01\x02", 3));
    const auto bytes = readFile(dir.file("a.bin"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 1, 2}));
    ASSERT_TRUE(writeFileAtomically(dir.file("empty"), "", 0));
    // An empty file is read successfully as zero bytes; a missing file gives no value.
    EXPECT_EQ(readFile(dir.file("empty"))->size(), 0u);

    Error error;
    EXPECT_FALSE(readFile(dir.file("none"), &error));
    EXPECT_EQ(error.code, kFileErrorNotFound);
    // A folder is reported like a missing file. The code was already this value from the call
    // before, so it is the failure itself that is new here.
    EXPECT_FALSE(readFile(dir.path(), &error));  // a folder
    EXPECT_EQ(error.code, kFileErrorNotFound);
    // The last argument limits the size: the file has 3 bytes and 2 are allowed.
    EXPECT_FALSE(readFile(dir.file("a.bin"), &error, 2));
    EXPECT_EQ(error.code, kFileErrorTooLarge);
    // Missing parent folders are not created for the caller.
    EXPECT_FALSE(writeFileAtomically(dir.file("no/such/folder/x"), "x", 1, &error));
    EXPECT_EQ(error.code, kFileErrorCannotWrite);
    // No temporary file is left behind.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // The two entries are a.bin and empty. A leftover from one of the writes, including the failed
    // one, would raise the count.
    EXPECT_EQ(entries, 2u);
}

TEST(Files, ReplacesAnExistingFileWhole) {
    zovtest::TempDir dir;
    ASSERT_TRUE(writeFileAtomically(dir.file("f"), "long old content", 16));
    // The new content is shorter on purpose. Written over the old bytes without cutting the file,
    // it would read "newg old content".
    ASSERT_TRUE(writeFileAtomically(dir.file("f"), "new", 3));
    const auto bytes = readFile(dir.file("f"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "new");
}

TEST(Files, RemovesTheContentsOfAFolderButNotWhatLinksPointTo) {
    zovtest::TempDir dir;
    zovtest::TempDir outside;
    const std::string tmp = dir.file("tmp");
    std::filesystem::create_directories(tmp + "/nested/deeper");
    std::ofstream(tmp + "/a.png") << "x";
    std::ofstream(tmp + "/nested/deeper/b.png") << "y";
    std::ofstream(outside.file("keep")) << "z";
    // The link leads to a second temporary folder. Removal must delete the link itself and not go
    // through it, or "keep" would vanish.
    std::filesystem::create_directory_symlink(outside.path(), tmp + "/link");
    EXPECT_TRUE(removeDirectoryContents(tmp));
    // Only the contents go; the folder stays and can be used again.
    EXPECT_TRUE(std::filesystem::is_directory(tmp));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    EXPECT_TRUE(std::filesystem::exists(outside.file("keep")));
    Error error;
    // A folder that does not exist is an error, not an already empty folder.
    EXPECT_FALSE(removeDirectoryContents(dir.file("none"), &error));
    EXPECT_EQ(error.code, kFileErrorNotFound);
}

TEST(Screen, BoundsAndScaleAreSettable) {
    // Expects the default values at the start, so other tests in the same process must not leave
    // changed ones behind.
    EXPECT_EQ(Screen::mainBounds(), (Size{390, 844}));
    EXPECT_EQ(Screen::mainScale(), 3.0);
    Screen::setMainBounds(Size{375, 667});
    Screen::setMainScale(2.0);
    EXPECT_EQ(Screen::mainBounds(), (Size{375, 667}));
    EXPECT_EQ(Screen::mainScale(), 2.0);
    // There is no fixture to do this. The checks above are EXPECT, which continue after a failure,
    // so this line is still reached.
    Screen::reset();
    EXPECT_EQ(Screen::mainBounds(), (Size{390, 844}));
}

}  // namespace
}  // namespace platform_paths_test
}  // namespace platform
