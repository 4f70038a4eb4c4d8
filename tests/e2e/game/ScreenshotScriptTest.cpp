// The scripts that make the README's screenshots still show what their names say: each picture is
// taken with a dump beside it, and the dump must be that screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "GameE2e.h"

namespace game {
namespace {

// The committed script with a dump after every shot: docs/screens/x.png gets x.json beside it.
std::string withDumps(const std::string& script) {
    std::istringstream in(script);
    std::string line, out;
    // getline strips the line end and the loop puts it back, so a dump added after a final shot
    // still starts on its own line even if the script has no trailing newline.
    while (std::getline(in, line)) {
        out += line + "\n";
        const size_t at = line.find("shot docs/screens/");
        if (at == std::string::npos) continue;
        const size_t end = line.find(".png", at);
        // The 5 skips "shot ", leaving the path up to its extension: for "shot
        // docs/screens/title.png", at is 0 and end is 23, so 18 characters are kept and the line
        // added is "dump docs/screens/title.json".
        out += "dump " + line.substr(at + 5, end - at - 5) + ".json\n";
    }
    return out;
}

// One expected picture: name is the file name shared by the .png and its .json, shows is the test
// that the dumped tree must pass.
struct Screen {
    const char* name;
    std::function<bool(const Json&)> shows;
};

TEST(Screenshots, TheReadmeScriptsShowEveryScreenTheyName) {
    e2e::TempDir work, data1, data2;
    // The shot paths are relative and the program runs in the work directory, so the pictures land
    // here and not in the source tree.
    std::filesystem::create_directories(work.file("docs/screens"));
    e2e::writeFile(work.file("main.txt"), withDumps(Script::fromFile("screenshots.txt").text()));
    e2e::writeFile(work.file("allclear.txt"), withDumps(Script::fromFile("screenshots-allclear.txt").text()));
    const std::vector<std::string> common = {"--headless", "--frame", "396x704", "--ranking-url",
                                             "http://127.0.0.1:1/"};
    // The arguments come by value, so the common ones can be put in front. A failed ASSERT leaves
    // only this lambda; the test itself goes on.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), common.begin(), common.end());
        e2e::RunResult r = e2e::runProgram(args, work.path(), 60);
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    };
    run({"--data-dir", data1.path(), "--script", "main.txt"});
    // A second data directory keeps the first run's progress out of this one, which the all-clear
    // text below depends on.
    run({"--data-dir", data2.path(), "--resources", fixturePath("last-stage"), "--resources",
         sourcePath("Resources"), "--resources", TILVANE_GENERATED_RESOURCES, "--script", "allclear.txt"});

    const Screen screens[] = {
        {"title", [](const Json& t) { return ofType(t, "IntroScene") && withText(t, "No Play"); }},
        {"tutorial",
         [](const Json& t) { return withImage(t, "Image/gesture_first.png") && !ofType(t, "BoardLayer"); }},
        {"play-left",
         [](const Json& t) {
             // At least five filled cells, so a board that has only just been opened does not
             // pass.
             return withImage(t, "Image/bg2.png") && shownBoard(t, 5).marks(1) >= 5 &&
                    !ofType(t, "Navigator");
         }},
        {"settings", [](const Json& t) { return withImage(t, "Image/popup_setting.png") != nullptr; }},
        {"play-right", [](const Json& t) { return withImage(t, "Image/bg.png") && !ofType(t, "Navigator"); }},
        {"retry", [](const Json& t) { return withImage(t, "Image/msg_retry.png") != nullptr; }},
        {"leave", [](const Json& t) { return withImage(t, "Image/msg_map.png") != nullptr; }},
        {"success",
         [](const Json& t) {
             return withImage(t, "Image/popup_success.png") && withText(t, "WORLD 000000 broken") &&
                    withImage(t, "Image/popup_record.png");
         }},
        {"stage-select", [](const Json& t) { return ofType(t, "MapScene") && !ofType(t, "GameScene"); }},
        {"all-clear",
         [](const Json& t) {
             // Only the last stage was played, from a first launch.
             return withImage(t, "Image/popup_clear.png") &&
                    withText(t, "You reached the last stage of this size.");
         }},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        const std::string base = work.file(std::string("docs/screens/") + s.name);
        e2e::Picture pic;
        // A picture that can't be read ends the whole test, while a wrong size or a wrong screen
        // is reported and the loop goes on.
        ASSERT_TRUE(e2e::readPng(base + ".png", pic));
        // Width and height are those given to --frame above; change them together.
        EXPECT_EQ(pic.width, 396);
        EXPECT_EQ(pic.height, 704);
        Json tree;
        ASSERT_TRUE(e2e::parseJson(e2e::readFile(base + ".json"), tree));
        EXPECT_TRUE(s.shows(tree));
    }
}

}  // namespace
}  // namespace game
