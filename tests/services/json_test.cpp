// The JSON value behind settings.json and the tree dump: round trips, order, and hostile text.
#include "engine/base/Json.h"

#include <gtest/gtest.h>

using tv::Json;

TEST(Json, WritesAndReadsBackKeepingMemberOrder) {
    Json o = Json::object();
    o.set("zeta", 1);
    o.set("alpha", true);
    o.set("text", std::string("quote \" backslash \\ newline \n tab \t bell \x07 \xc3\xa9"));
    o.set("neg", -2147483647 - 1);
    o.set("half", 0.5);
    o.set("zeta", 3);  // replaced in place, keeps its position
    Json arr = Json::array();
    arr.push(Json());
    arr.push("x");
    o.set("list", arr);

    for (int indent : {-1, 2}) {
        std::string text = o.dump(indent);
        Json back;
        std::string error;
        ASSERT_TRUE(Json::parse(text, back, &error)) << error << "\n" << text;
        EXPECT_EQ(back, o) << text;
        ASSERT_EQ(back.size(), 6u);
        EXPECT_EQ(back.keyAt(0), "zeta");
        EXPECT_EQ(back.keyAt(1), "alpha");
        int zeta = 0;
        EXPECT_TRUE(back.find("zeta")->getInt(zeta));
        EXPECT_EQ(zeta, 3);
    }
    EXPECT_EQ(Json(std::string("a\x01")).dump(), "\"a\\u0001\"");
}

TEST(Json, DecodesEscapesIncludingSurrogatePairs) {
    Json v;
    ASSERT_TRUE(Json::parse(R"(["\u00e9\ud83d\ude00\/", 1e2, -0.25, 12345678901])", v));
    EXPECT_EQ(v.at(0).asString(), "\xc3\xa9\xf0\x9f\x98\x80/");
    int n = 0;
    EXPECT_TRUE(v.at(1).getInt(n));
    EXPECT_EQ(n, 100);
    EXPECT_FALSE(v.at(2).getInt(n));  // not integral
    EXPECT_FALSE(v.at(3).getInt(n));  // beyond the int range
}

TEST(Json, RejectsBadTextWithAnError) {
    const char* cases[] = {
        "",
        "   ",
        "{",
        "}",
        "[1,]",
        "{\"a\":}",
        "{\"a\" 1}",
        "{a:1}",
        "{\"a\":1,}",
        "\"open",
        "\"bad \\q\"",
        "\"\\u12\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "\"tab\there\"",
        "01",
        "1.",
        "-",
        "+1",
        "1e",
        "1e999",
        "tru",
        "nul",
        "[1] 2",
        "{\"a\":1}}",
        "\xff",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
    };
    for (const char* c : cases) {
        Json v = 5;
        std::string error;
        EXPECT_FALSE(Json::parse(c, v, &error)) << "accepted: " << c;
        EXPECT_TRUE(v.isNull()) << c;
        EXPECT_FALSE(error.empty()) << c;
    }
    // Nesting far deeper than anything we write is refused instead of exhausting the stack.
    std::string deep(100000, '[');
    Json v;
    std::string error;
    EXPECT_FALSE(Json::parse(deep, v, &error));
    EXPECT_NE(error.find("deep"), std::string::npos) << error;
}
