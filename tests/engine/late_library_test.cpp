// Libraries opened on first use: all entry points or none, and one clear line for what is missing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/LateLibrary.h"

namespace {

// Opens one library that exists and one that does not, and checks what bind() leaves in the
// pointers and what reaches the log. Each test creates its Lines before the library, because a
// failed open logs at once. The address of sentinel() serves as a non-null start value, so a null
// afterwards proves that bind() wrote it.
int sentinel() {
    return 1;
}

// The sink holds this object's address, so the destructor removes it before the vector goes. It
// restores fixed defaults, not the earlier settings, so two of these must not overlap.
struct Lines {
    std::vector<std::string> got;
    Lines() {
        tv::Log::setQuiet(true);
        tv::Log::setSink([this](const std::string& line) { got.push_back(line); });
    }
    ~Lines() {
        tv::Log::setSink({});
        tv::Log::setQuiet(false);
    }
};

TEST(LateLibraryTest, BindsWhatTheLibraryHasAndNamesTheFirstEntryPointItLacks) {
    Lines lines;
    tv::LateLibrary c("libc.so.6", "Test: libc", "nothing works");
    ASSERT_TRUE(c.isOpen());
    size_t (*length)(const char*) = nullptr;
    int (*absent)() = &sentinel;
    int (*absentToo)() = nullptr;
    EXPECT_TRUE(c.bind("strlen", length));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("tilvane"), 7u);
    // A missing entry point leaves null behind, not what the pointer held before.
    EXPECT_FALSE(c.bind("tilvane_no_such_function", absent));
    EXPECT_EQ(absent, nullptr);
    EXPECT_FALSE(c.bind("tilvane_nor_this_one", absentToo));
    // Both failed binds stay silent; reportMissing() then makes a single line that names the
    // first.
    EXPECT_TRUE(lines.got.empty());
    c.reportMissing();
    ASSERT_EQ(lines.got.size(), 1u);
    EXPECT_NE(lines.got[0].find("Test: libc lacks tilvane_no_such_function; nothing works"),
              std::string::npos)
        << lines.got[0];
}

TEST(LateLibraryTest, ALibraryThatCannotBeOpenedIsSaidOnceAndBindsNothing) {
    Lines lines;
    tv::LateLibrary none("libtilvane-not-installed.so.0", "Test: none", "the game goes on without it");
    EXPECT_FALSE(none.isOpen());
    ASSERT_EQ(lines.got.size(), 1u);
    EXPECT_NE(lines.got[0].find("Test: none cannot be opened ("), std::string::npos) << lines.got[0];
    EXPECT_NE(lines.got[0].find("libtilvane-not-installed.so.0"), std::string::npos) << lines.got[0];
    EXPECT_NE(lines.got[0].find("; the game goes on without it"), std::string::npos) << lines.got[0];
    int (*entry)() = &sentinel;
    // The process has strlen from libc anyway, so this would catch a lookup that went ahead
    // without an open library.
    EXPECT_FALSE(none.bind("strlen", entry));
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(lines.got.size(), 1u);
}

}  // namespace
