// Outside text in log lines: escaped so it cannot steer a terminal or forge lines, cut so it
// cannot flood the log, and never cut or escaped inside a well-formed character.
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogTextTest, ControlBytesBackslashesAndBrokenUtf8BecomeHexEscapes) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain text", "map_5.dat line 3", "map_5.dat line 3"},
        {"a terminal escape sequence", "\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
        {"a forged second line", "http://x/\r\nGameData: all clear",
         "http://x/\\x0d\\x0aGameData: all clear"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"a backslash, so an escape in the text is not taken for ours", "a\\x41", "a\\x5cx41"},
        {"Greek, Cyrillic and a symbol kept", "Ωμέγα Кошка ★", "Ωμέγα Кошка ★"},
        {"a four-byte character kept", "\xf0\x9f\x90\xb1", "\xf0\x9f\x90\xb1"},
        {"a lone continuation byte", "a\x80z", "a\\x80z"},
        {"a byte that never starts UTF-8", "\xff\xfe", "\\xff\\xfe"},
        {"a character cut at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate half", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tv::logText(c.in), c.out);
    }
}

TEST(LogTextTest, LongTextIsCutAtACharacterWithItsLength) {
    // A 60 KB body from a server: the first few hundred bytes and its length.
    const std::string body(60000, 'a');
    EXPECT_EQ(tv::logText(body), std::string(tv::kLogTextLimit, 'a') + "... (60000 bytes)");
    // Exactly at the limit nothing is cut.
    const std::string full(tv::kLogTextLimit, 'b');
    EXPECT_EQ(tv::logText(full), full);

    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a two-byte character across the limit", "x" + std::string(5, 'a') + "é", "xaaaaa... (8 bytes)"},
        {"an escape across the limit", "abcde\x01", "abcde... (6 bytes)"},
        {"an escape that fits", "ab\x01", "ab\\x01"},
        {"a character that ends at the limit", "abcdé", "abcdé"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tv::logText(c.in, 6), c.out);
    }
}

}  // namespace
