// FileUtils: search order, refusal of names leaving the search paths, whole reads, atomic writes, data dir.
#include "engine/services/FileUtils.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "ServicesTestUtil.h"

using tv::FileUtils;

namespace {

// Checks FileUtils against real files in temporary folders: which of several copies a name
// resolves to, which names are refused, and whether bytes survive reading and writing unchanged.
// The fixture makes a new singleton for each of its tests, with one folder as the writable path
// and two more as ordered search roots. Tests place files with writeFile, outside FileUtils, and
// then look them up through it. The last test works without the fixture, since it needs the
// default data directory that setWritablePath would override.
void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when the function returns. It does not create parent folders; tests make those
    // first.
    std::ofstream(path, std::ios::binary) << text;
}

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        fu = FileUtils::getInstance();
        fu->setWritablePath(data.path());
        fu->setSearchPaths({rootA.path(), rootB.path()});
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // The writable folder is searched ahead of rootA, and rootA ahead of rootB.
    svctest::TempDir data, rootA, rootB;
    FileUtils* fu = nullptr;
};

}  // namespace

TEST_F(FileUtilsTest, DataDirectoryFirstThenRootsInOrder) {
    ASSERT_TRUE(fu->createDirectory(rootA.file("data")));
    ASSERT_TRUE(fu->createDirectory(rootB.file("data")));
    writeFile(rootB.file("data/map.dat"), "from B");
    writeFile(rootB.file("only-b.txt"), "b");
    EXPECT_EQ(fu->fullPathForFilename("data/map.dat"), rootB.path() + "/data/map.dat");
    // The same name now exists in both roots, and the copy in the earlier root hides the one found
    // a moment ago.
    writeFile(rootA.file("data/map.dat"), "from A");
    EXPECT_EQ(fu->getStringFromFile("data/map.dat"), "from A");
    ASSERT_TRUE(fu->createDirectory(data.file("data")));
    // A copy under the writable path wins over both roots, while only-b.txt, which has no such
    // copy, is still found in the last root.
    writeFile(data.file("data/map.dat"), "edited");
    EXPECT_EQ(fu->fullPathForFilename("data/map.dat"), data.path() + "/data/map.dat");
    EXPECT_EQ(fu->getStringFromFile("data/map.dat"), "edited");
    EXPECT_EQ(fu->getStringFromFile("only-b.txt"), "b");
    EXPECT_EQ(fu->fullPathForFilename("missing.txt"), "");
    EXPECT_EQ(fu->getStringFromFile("missing.txt"), "");
    EXPECT_FALSE(fu->isFileExist("missing.txt"));

    // Bytes come back exactly, NULs included; a full path is read as it is.
    std::string bin("\x00\x01\xff\r\n", 5);
    writeFile(rootA.file("bin.dat"), bin);
    std::vector<uint8_t> bytes = fu->getDataFromFile(fu->fullPathForFilename("bin.dat"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), bin);
}

// A root given relative to the current directory (tilvane --resources Resources) still finds
// and reads its files: the resolved full path must not be resolved a second time.
TEST_F(FileUtilsTest, RelativeRootsReadTheirFiles) {
    ASSERT_TRUE(fu->createDirectory(rootA.file("data")));
    writeFile(rootA.file("data/map.dat"), "relative");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(rootA.path().c_str()), 0);
    // With rootA as the current directory, "." finds data/map.dat and the added "data" root finds
    // the same file as plain map.dat.
    fu->setSearchPaths({"."});
    fu->addSearchPath("data", false);
    EXPECT_EQ(fu->getStringFromFile("data/map.dat"), "relative");
    EXPECT_EQ(fu->getStringFromFile("map.dat"), "relative");
    // The current directory belongs to the whole process, and rootA is deleted when the test ends.
    // The read that follows runs where "." no longer names rootA.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(fu->getStringFromFile("data/map.dat"), "relative") << "still found after a change of directory";
}

TEST_F(FileUtilsTest, RefusesNamesThatLeaveTheSearchPaths) {
    ASSERT_TRUE(fu->createDirectory(rootA.file("sub")));
    writeFile(rootA.file("secret.txt"), "secret");
    writeFile(rootA.file("sub/ok..name"), "fine");
    // "sub/../secret.txt" would lead to a file that exists inside rootA, so an empty answer shows
    // that the ".." component itself is refused, not just a path that ends up outside.
    for (const char* name : {"../secret.txt", "sub/../secret.txt", "sub/..", "..", "/etc/passwd", ""}) {
        EXPECT_EQ(fu->fullPathForFilename(name), "") << name;
    }
    // The length of 12 covers ten letters, the NUL and the x. A lookup that stopped at the NUL
    // would find the real secret.txt.
    EXPECT_EQ(fu->fullPathForFilename(std::string("secret.txt\0x", 12)), "");
    // Two dots inside a component are an ordinary name.
    EXPECT_EQ(fu->getStringFromFile("sub/ok..name"), "fine");
}

// A file is read into the string at the size the system gives; one whose size reads as 0 (the
// kernel's own files) or that is longer than one read step still comes whole.
TEST_F(FileUtilsTest, ReadsWholeFilesOfAnySize) {
    std::string big;
    // Running numbers make the text differ along its length, so a block read twice, dropped or
    // misplaced changes the result.
    for (int i = 0; big.size() < 200001; ++i) big += std::to_string(i) + (i % 7 ? "," : "\n");
    const std::string sizes[] = {"", "x", std::string(65536, 'a'), std::string(65537, 'b'), big};
    for (const std::string& text : sizes) {
        const std::string path = data.file("whole.bin");
        writeFile(path, text);
        const std::string got = fu->getStringFromFile(path);
        EXPECT_EQ(got.size(), text.size());
        // Compared inside EXPECT_TRUE, a mismatch reports the size alone; EXPECT_EQ would print
        // both strings, up to 200 KB each.
        EXPECT_TRUE(got == text) << "a file of " << text.size() << " bytes read otherwise";
    }
    struct stat st {};
    ASSERT_EQ(stat("/proc/self/status", &st), 0);
    // Confirms the premise of the case: the system reports 0 bytes for a file that does have
    // content.
    ASSERT_EQ(st.st_size, 0);
    const std::string status = fu->getStringFromFile("/proc/self/status");
    EXPECT_EQ(status.rfind("Name:", 0), 0u) << status.substr(0, 80);
    EXPECT_NE(status.find("\nPid:"), std::string::npos);
}

TEST_F(FileUtilsTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    std::string path = data.file("out.bin");
    ASSERT_TRUE(fu->writeFileAtomically(path, "first version, fairly long"));
    // Shorter than the first version, so any leftover tail would show; the NUL checks that the
    // length is taken from the string and not from a terminator.
    ASSERT_TRUE(fu->writeFileAtomically(path, std::string("v2\0", 3)));
    EXPECT_EQ(fu->getStringFromFile(path), std::string("v2\0", 3));
    int entries = 0;
    DIR* d = opendir(data.path().c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++entries;
    closedir(d);
    // The one entry is out.bin itself, after two writes to the same path.
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";

    // A directory that does not exist: the write fails and reports it.
    EXPECT_FALSE(fu->writeFileAtomically(data.file("no/such/dir/x"), "x"));
}

TEST(FileUtilsDataDir, DefaultFollowsXdgThenHome) {
    svctest::TempDir xdg, home;
    const char* oldXdg = getenv("XDG_DATA_HOME");
    const char* oldHome = getenv("HOME");
    // Copies, because the setenv calls below may invalidate the pointers from getenv. The old
    // pointers still tell unset from empty when the values are restored.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.path().c_str(), 1);

    // An empty XDG_DATA_HOME is expected to behave like an unset one. The c_str() in the first row
    // stays valid because path() returns a reference to a string held by xdg, which outlives the
    // loop.
    struct Case {
        const char* xdg;  // null: unset
        std::string expected;
    } cases[] = {
        {xdg.path().c_str(), xdg.path() + "/tilvane/"},
        {"", home.path() + "/.local/share/tilvane/"},
        {nullptr, home.path() + "/.local/share/tilvane/"},
    };
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        // The instance is made anew after the environment changes, so the path belongs to this
        // case and not to the one before.
        FileUtils::destroyInstance();
        EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
        struct stat st;
        // The directory must exist already, missing parents included: home starts out empty,
        // without .local or share.
        EXPECT_TRUE(stat(c.expected.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            << c.expected << " not created";
    }
    // Drops the instance that points into the temporary folders before these are removed.
    FileUtils::destroyInstance();
    if (oldXdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}
