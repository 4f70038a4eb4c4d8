// The whole-game runs' helpers: screen places, stage solutions as taps, dumps, the settings file,
// the program run as a player would, and the local ranking server.
#include "GameE2e.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "../../fixtures/net/ReadUntilClosed.h"
#include "puzzle/StageFile.h"

namespace game {

// ---------------------------------------------------------------------------------------------
// Screen places

const HandButtons& hand(int leftRight) {
    return leftRight == 2 ? kRightHand : kLeftHand;
}

Vec2 settingOMark(int style) {
    // Styles count from 1 and stand 100 points apart: style 1 is at x 285, style 3 at x 485. The X
    // row below shares the same columns.
    return Vec2(285.0f + 100.0f * static_cast<float>(style - 1), 775);
}
Vec2 settingXMark(int style) {
    return Vec2(285.0f + 100.0f * static_cast<float>(style - 1), 640);
}

// Eight icons to a row, counted from the top left. Icon 9 is column 1 of row 1: its corner is
// (149.5, 840) and the point returned is (184, 874.5). The divisions stay in integers until the
// cast, which is what makes j / 8 a whole row number.
Vec2 stageIcon(int j) {
    // Lower-left corner in the stage-select layer, which stands 120 points up on the screen.
    const float x = 79.5f + 70.0f * static_cast<float>(j % 8);
    const float y = 790.0f - 70.0f * static_cast<float>(j / 8) + 120.0f;
    return Vec2(x + 34.5f, y + 34.5f);
}

Vec2 stageTab(int t) {
    static const tv::Rect tabs[4] = {tv::Rect(20, 1000, 156, 110), tv::Rect(190, 1010, 156, 110),
                                     tv::Rect(360, 1010, 156, 110), tv::Rect(535, 1010, 156, 110)};
    // An index outside 0 to 3 falls back to the first tab, so the table is never read past its
    // ends. Tab 0 gives (98, 1175), the middle of its rectangle raised by 120 points.
    const tv::Rect& r = tabs[t < 0 || t > 3 ? 0 : t];
    return Vec2(r.getMidX(), r.getMidY() + 120.0f);
}

namespace {

// How a board of one width is laid out: offsetX and top are in the layer's own unscaled points,
// where a cell is 90 wide, while scale and position then place the whole layer on the screen.
struct Geometry {
    int width;
    float offsetX;
    float top;
    float scale;
    Vec2 position;
};
const Geometry kGeometry[] = {
    {5, 30, 537, 1.01f, Vec2(0, 0)},
    {10, 5, 1000, 0.64f, Vec2(-131, -235)},
    {15, 0, 1450, 0.455f, Vec2(-190, -350)},
    {20, -30, 1900, 0.355f, Vec2(-220, -400)},
    {25, -110, 2350, 0.288f, Vec2(-223, -450)},
};

const Geometry& geometry(int width) {
    for (const Geometry& g : kGeometry)
        if (g.width == width) return g;
    // A nonfatal failure: the test is marked failed but goes on with the 5-wide row, so callers
    // have a valid reference to work with.
    ADD_FAILURE() << "no board geometry for width " << width;
    return kGeometry[0];
}

}  // namespace

// Turns a cell into the screen point of its middle, first in the layer's unscaled points, then
// through the layer's scale and shift. For width 5, cell (0, 0): the layer point is (275, 492),
// and scaling by 1.01 about (360, 640) puts it at about (279.15, 820.52) on the screen.
Vec2 cellOnScreen(int width, int column, int row) {
    const Geometry& g = geometry(width);
    const float qx = g.offsetX + 245.0f + 90.0f * static_cast<float>(column);
    const float qy = g.top - 45.0f - 90.0f * static_cast<float>(row);
    // The board layer is scaled about its centre inside the frame that stands at (5, 330).
    return Vec2(5.0f + g.position.x + 360.0f + g.scale * (qx - 360.0f),
                330.0f + g.position.y + 640.0f + g.scale * (qy - 640.0f));
}

// Takes a point in the board layer's unscaled points, as dumped for the layer's children, and not
// a screen point from cellOnScreen. For width 5, (275, 492) gives 0.5 and 0.5, so cell (0, 0). The
// pair is (column, row), while the cell arrays are indexed [row][column].
std::pair<int, int> boardCell(int width, const Vec2& p) {
    const Geometry& g = geometry(width);
    const float fc = (p.x - g.offsetX - 200.0f) / 90.0f;
    const float fr = (g.top - p.y) / 90.0f;
    // Tested before the casts, because truncation goes toward zero: a point half a cell left of
    // the board, at -0.5, would otherwise count as column 0.
    if (fc < 0 || fr < 0) return {-1, -1};
    const int c = static_cast<int>(fc), r = static_cast<int>(fr);
    if (c >= width || r >= width) return {-1, -1};
    return {c, r};
}

// ---------------------------------------------------------------------------------------------
// Stages

StageFile readStageFile(const std::string& path) {
    StageFile out;
    const std::string text = e2e::readFile(path);
    if (text.empty()) {
        ADD_FAILURE() << "cannot read the stage file " << path;
        return out;
    }
    // The reader fills buffers of kMaxStages entries that the caller provides. They live on the
    // heap, and only the first report.count entries are copied out below.
    auto stages = std::make_unique<puzzle::StageData[]>(puzzle::kMaxStages);
    auto open = std::make_unique<uint8_t[]>(puzzle::kMaxStages);
    std::string problems;
    // Each complaint of the reader is gathered in problems, so the check that follows can print
    // them all at once. That check is nonfatal, and the stages that were read are still returned.
    const puzzle::StageFileReport report =
        puzzle::readStageFile(text, path, stages.get(), open.get(), puzzle::kMaxStages,
                              [&problems](const std::string& line) { problems += line + "\n"; });
    EXPECT_EQ(report.problems, 0) << problems;
    out.stages.assign(stages.get(), stages.get() + report.count);
    out.open.assign(open.get(), open.get() + report.count);
    return out;
}

std::string sourcePath(const std::string& relative) {
    return std::string(TILVANE_SOURCE_DIR) + "/" + relative;
}
std::string fixturePath(const std::string& relative) {
    return sourcePath("tests/fixtures/e2e/" + relative);
}

const StageFile& shipped(int type) {
    // Each type is read once per process. A std::map does not move its entries when others are
    // added, so references handed out earlier, and references to stages inside them, stay valid
    // while more types are loaded.
    static std::map<int, StageFile> cache;
    auto it = cache.find(type);
    if (it != cache.end()) return it->second;
    char path[64];
    // Types count from 0 and the files are named by side length: type 0 reads map_5.dat, type 4
    // reads map_25.dat.
    std::snprintf(path, sizeof path, "Resources/data/map_%d.dat", (type + 1) * 5);
    return cache.emplace(type, readStageFile(sourcePath(path))).first->second;
}

bool filledInSolution(int value) {
    // Given filled cells count as part of the picture; only the two kinds of empty cell do not.
    return value != puzzle::kCellEmpty && value != puzzle::kCellGivenEmpty;
}

int solutionCellCount(const puzzle::StageData& stage) {
    int n = 0;
    for (int r = 0; r < stage.height; ++r)
        for (int c = 0; c < stage.width; ++c) n += filledInSolution(stage.grid[r][c]) ? 1 : 0;
    return n;
}

// Lists the taps that solve a stage, row by row. Cells the stage gives as filled need no tap, and
// with automatic filling on, neither do cells in a row or column that is filled from end to end,
// apart from the very first tap.
std::vector<Vec2> solvingTaps(const puzzle::StageData& stage, bool autoFillOn) {
    const int w = stage.width, h = stage.height;
    // With automatic filling off both lists stay false, so the skip further down never applies and
    // each remaining picture cell gets its own tap.
    std::vector<bool> fullRow(h, false), fullColumn(w, false);
    if (autoFillOn) {
        for (int r = 0; r < h; ++r) {
            bool all = true;
            for (int c = 0; c < w; ++c) all = all && filledInSolution(stage.grid[r][c]);
            fullRow[r] = all;
        }
        for (int c = 0; c < w; ++c) {
            bool all = true;
            for (int r = 0; r < h; ++r) all = all && filledInSolution(stage.grid[r][c]);
            fullColumn[c] = all;
        }
    }
    std::vector<std::pair<int, int>> cells;  // (column, row)
    bool first = true;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int v = stage.grid[r][c];
            if (!filledInSolution(v) || v == puzzle::kCellGivenFilled) continue;
            // The first touch is what makes the filling run; after it the full lines are done.
            if (!first && (fullRow[r] || fullColumn[c])) continue;
            cells.emplace_back(c, r);
            first = false;
        }
    std::vector<Vec2> out;
    for (auto [c, r] : cells) out.push_back(cellOnScreen(w, c, r));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Scripts

namespace {
std::string num(double v) {
    char buf[32];
    // Two decimals are enough for points and seconds alike: 0.6 is written as 0.60.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}
}  // namespace

Script Script::fromFile(const std::string& name) {
    Script s;
    // The text is taken over as it stands, so further calls on the script add their lines after
    // those of the file. A missing or empty file is a nonfatal failure.
    s._text = e2e::readFile(sourcePath("tests/e2e/scripts/" + name));
    EXPECT_FALSE(s._text.empty()) << "no script tests/e2e/scripts/" << name;
    return s;
}

Script& Script::wait(double seconds) {
    return line("wait " + num(seconds));
}
Script& Script::tap(const Vec2& p) {
    return line("tap " + num(p.x) + " " + num(p.y));
}
Script& Script::taps(const std::vector<Vec2>& points, double pause) {
    for (const Vec2& p : points) {
        tap(p);
        // A pause of zero or less writes the taps back to back, with no wait line between them.
        if (pause > 0) wait(pause);
    }
    return *this;
}
Script& Script::drag(const Vec2& a, const Vec2& b, int steps) {
    return line("drag " + num(a.x) + " " + num(a.y) + " " + num(b.x) + " " + num(b.y) + " " +
                std::to_string(steps));
}
Script& Script::key(const std::string& k) {
    return line("key " + k);
}
Script& Script::shot(const std::string& file) {
    return line("shot " + file);
}
Script& Script::dump(const std::string& file) {
    return line("dump " + file);
}
Script& Script::background() {
    return line("background");
}
Script& Script::foreground() {
    return line("foreground");
}
Script& Script::quit() {
    return line("quit");
}
Script& Script::abort() {
    return line("abort");
}
// The other building calls end up here. The newline is added here, so raw must be a single command
// without one; returning the script itself is what lets calls be chained.
Script& Script::line(const std::string& raw) {
    _text += raw;
    _text += '\n';
    return *this;
}
// Expects the title to be coming up. After the tap it waits 0.8 s, which leaves 0.2 s beyond the
// 0.6 s of tints and slide before the next command touches the list.
Script& Script::titleToStageList() {
    // The button takes touches at once; its three tints and the slide take 0.6 s.
    return wait(0.2).tap(kTitlePlay).wait(0.8);
}

// ---------------------------------------------------------------------------------------------
// Tree dumps

namespace {
// Visits a node before its children, and children in their dumped order, so results come in tree
// order. The pointers collected point into the tree itself: the Json must outlive them, and a
// temporary tree serves only within the expression that made it.
void collect(const Json& n, const std::function<bool(const Json&)>& pred, std::vector<const Json*>& out) {
    if (!n.isObject()) return;
    if (pred(n)) out.push_back(&n);
    const Json* kids = n.find("children");
    if (!kids) return;
    for (size_t i = 0; i < kids->size(); ++i) collect(kids->at(i), pred, out);
}
const std::string& str(const Json& n, const char* key) {
    // A missing or non-string value yields this shared empty string, so a predicate can compare
    // any node's fields without first checking that they exist.
    static const std::string empty;
    const Json* v = n.find(key);
    return v && v->isString() ? v->asString() : empty;
}
float numberIn(const Json& n, const char* key, const char* sub) {
    const Json* v = n.find(key);
    // A missing number reads as NaN rather than 0, because 0 is a real coordinate. Comparisons
    // with NaN such as < and == are false, so a test expecting a place near some value fails.
    if (!v) return NAN;
    const Json* s = v->find(sub);
    return s ? static_cast<float>(s->asNumber(NAN)) : NAN;
}
}  // namespace

std::vector<const Json*> findAll(const Json& root, const std::function<bool(const Json&)>& pred) {
    std::vector<const Json*> out;
    collect(root, pred, out);
    return out;
}
const Json* findFirst(const Json& root, const std::function<bool(const Json&)>& pred) {
    // Gathers all matches and takes the first in tree order, so a parent wins over its
    // descendants.
    auto all = findAll(root, pred);
    return all.empty() ? nullptr : all.front();
}
std::string type(const Json& n) {
    return str(n, "type");
}
std::string name(const Json& n) {
    return str(n, "name");
}
std::string text(const Json& n) {
    return str(n, "text");
}
std::string image(const Json& n) {
    return str(n, "image");
}
std::string frame(const Json& n) {
    return str(n, "frame");
}
int z(const Json& n) {
    const Json* v = n.find("z");
    int out = 0;
    return v && v->getInt(out) ? out : 0;
}
bool visible(const Json& n) {
    const Json* v = n.find("visible");
    // The node's own flag only: a hidden parent is not taken into account, and a node without the
    // flag counts as hidden.
    return v && v->asBool();
}
Vec2 position(const Json& n) {
    return Vec2(numberIn(n, "position", "x"), numberIn(n, "position", "y"));
}
Vec2 scale(const Json& n) {
    return Vec2(numberIn(n, "scale", "x"), numberIn(n, "scale", "y"));
}
tv::Rect box(const Json& n) {
    return tv::Rect(numberIn(n, "boundingBox", "x"), numberIn(n, "boundingBox", "y"),
                    numberIn(n, "boundingBox", "width"), numberIn(n, "boundingBox", "height"));
}
tv::Color3B color(const Json& n) {
    return tv::Color3B(static_cast<uint8_t>(numberIn(n, "color", "r")),
                       static_cast<uint8_t>(numberIn(n, "color", "g")),
                       static_cast<uint8_t>(numberIn(n, "color", "b")));
}
const Json& children(const Json& n) {
    // Nodes without a child array share this empty one, so callers can loop over the result
    // without a null check.
    static const Json none = Json::array();
    const Json* v = n.find("children");
    return v && v->isArray() ? *v : none;
}

const Json* ofType(const Json& root, const std::string& t) {
    return findFirst(root, [&](const Json& n) { return type(n) == t; });
}
const Json* withText(const Json& root, const std::string& t) {
    // Nodes that carry no text also read as an empty string, so the find keeps a search for an
    // empty text from matching them.
    return findFirst(root, [&](const Json& n) { return n.find("text") && text(n) == t; });
}
const Json* withImage(const Json& root, const std::string& file) {
    return findFirst(root, [&](const Json& n) { return image(n) == file; });
}
const Json* named(const Json& root, const std::string& nm) {
    return findFirst(root, [&](const Json& n) { return name(n) == nm; });
}
const Json* particles(const Json& root) {
    // Matches by prefix: rfind starting at position 0 can only succeed at the very start, so type
    // names that go on after ParticleSystem are found too.
    return findFirst(root, [](const Json& n) { return type(n).rfind("ParticleSystem", 0) == 0; });
}
std::vector<std::string> labelTexts(const Json& root) {
    std::vector<std::string> out;
    for (const Json* n : findAll(root, [](const Json& n) { return type(n) == "Label"; }))
        out.push_back(text(*n));
    return out;
}

// Counts cells in one state, 1 for an O and 2 for an X, over a square of width by width cells.
int ShownBoard::marks(int state) const {
    int n = 0;
    for (int r = 0; r < width; ++r)
        for (int c = 0; c < width; ++c) n += cells[r][c] == state ? 1 : 0;
    return n;
}

// Rebuilds the board from what is drawn, not from the game's own state: it looks at the direct
// children of the board layer and sorts them by z and frame name. Without such a layer, as under
// the tutorial, found stays false and the cells say nothing.
ShownBoard shownBoard(const Json& tree, int width) {
    ShownBoard out;
    out.width = width;
    const Json* board = ofType(tree, "BoardLayer");
    if (!board) return out;
    out.found = true;
    const Json& kids = children(*board);
    for (size_t i = 0; i < kids.size(); ++i) {
        const Json& k = kids.at(i);
        const std::string f = frame(k);
        // Cover tiles are only counted, not placed. An untouched 5 x 5 board shows 25, and a
        // solved one only as many as the picture has cells.
        if (z(k) == 6 && f == "block_cover_new.png") ++out.tiles;
        // Marks sit at z 7 (the counter's O icon is a child too, at z 10).
        if (z(k) != 7) continue;
        // Only the end of the frame name decides between O and X, so the check holds for whichever
        // mark style is set. The full names are kept in oFrames and xFrames for tests that care
        // about the style.
        const bool o = f.find("_omark.png") != std::string::npos;
        const bool x = f.find("_xmark.png") != std::string::npos;
        if (!o && !x) continue;
        auto [c, r] = boardCell(width, position(k));
        // boardCell gives -1 for both parts when a point is off the board, so testing the column
        // is enough. The stray mark fails the test but the remaining marks are still read.
        if (c < 0) {
            ADD_FAILURE() << "a mark outside the board at " << position(k).x << ", " << position(k).y;
            continue;
        }
        out.cells[r][c] = o ? 1 : 2;
        (o ? out.oFrames : out.xFrames).insert(f);
    }
    return out;
}

std::string describe(const int (&cells)[puzzle::kMaxSide][puzzle::kMaxSide], int width) {
    std::string s;
    for (int r = 0; r < width; ++r) {
        // The clamp keeps the index inside the four characters: 3 and above show as a question
        // mark, negatives as a dot. Cells 0, 1, 1, 1, 0 become ".OOO.", and each row ends in a
        // newline, so row r starts at r * (width + 1).
        for (int c = 0; c < width; ++c) s += ".OX?"[std::min(3, std::max(0, cells[r][c]))];
        s += '\n';
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Settings

std::string breakInfo(int stageCount, const std::set<int>& cleared) {
    std::string s;
    // One entry for each stage and a closing 0 after the last comma: three stages with stage 0
    // cleared give "1,0,0,0".
    for (int i = 0; i < stageCount; ++i) s += cleared.count(i) ? "1," : "0,";
    return s + "0";
}

bool savedBoard(const Json& settings, int (&out)[puzzle::kMaxSide][puzzle::kMaxSide]) {
    const std::string s = stringOf(settings, "SAVED_DATA");
    std::vector<int> v;
    std::stringstream in(s);
    std::string tok;
    while (std::getline(in, tok, ',')) v.push_back(std::atoi(tok.c_str()));
    // The stored list has the full kMaxSide by kMaxSide cells whatever the board's width, so a
    // shorter or longer one is refused before out is touched. Entry i goes to row i / kMaxSide,
    // column i % kMaxSide.
    if (v.size() != static_cast<size_t>(puzzle::kMaxSide * puzzle::kMaxSide)) return false;
    for (size_t i = 0; i < v.size(); ++i) out[i / puzzle::kMaxSide][i % puzzle::kMaxSide] = v[i];
    return true;
}

// The reverse of savedBoard: row by row over the full square, with commas between the values and
// none after the last.
std::string savedData(const int (&cells)[puzzle::kMaxSide][puzzle::kMaxSide]) {
    std::string s;
    for (int i = 0; i < puzzle::kMaxSide * puzzle::kMaxSide; ++i) {
        if (i) s += ',';
        s += std::to_string(cells[i / puzzle::kMaxSide][i % puzzle::kMaxSide]);
    }
    return s;
}

int intOf(const Json& settings, const char* key, int fallback) {
    const Json* v = settings.find(key);
    int out = fallback;
    // The fallback is named again because getInt may fail on a value of another type; the result
    // then does not depend on what it left in out.
    return v && v->getInt(out) ? out : fallback;
}
std::string stringOf(const Json& settings, const char* key) {
    const Json* v = settings.find(key);
    return v && v->isString() ? v->asString() : std::string();
}
bool boolOf(const Json& settings, const char* key, bool fallback) {
    const Json* v = settings.find(key);
    return v && v->isBool() ? v->asBool() : fallback;
}

Json seasonedPlayer() {
    Json s = Json::object();
    // The tutorial opens the first three boards, so a count of 3 lets a test go from the stage
    // list straight to a playable board.
    s.set("PLAY_CNT", 3);
    s.set("FIRST_PLAY", false);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Player

Player::Player() = default;

Player::~Player() {
    const char* keep = std::getenv("TILVANE_E2E_KEEP");
    // The run's files are kept when the test has failed, or whenever TILVANE_E2E_KEEP is set to
    // something; its value is then the directory they go under. This happens in the destructor's
    // body, while _work and _data still exist.
    if (!::testing::Test::HasFailure() && !(keep && *keep)) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string base = keep && *keep ? keep : std::filesystem::temp_directory_path().string();
    std::string target =
        base + "/tilvane-e2e-" + (info ? std::string(info->test_suite_name()) + "." + info->name() : "run");
    // A test with several players keeps each of them.
    static std::map<std::string, int> players;
    // The count is read before it is raised: the first player of a test finds 0 and keeps the
    // plain name, the second finds 1 and gets "-2".
    if (int n = players[target]++; n > 0) target += "-" + std::to_string(n + 1);
    // The calls taking ec report errors there instead of throwing, since an exception leaving a
    // destructor would end the whole test program. The old target goes first, so files of an
    // earlier run do not mix with these.
    std::error_code ec;
    std::filesystem::remove_all(target, ec);
    std::filesystem::create_directories(target, ec);
    std::filesystem::copy(_work.path(), target, std::filesystem::copy_options::recursive, ec);
    std::filesystem::copy(_data.path(), target + "/data", std::filesystem::copy_options::recursive, ec);
    std::printf("[ kept ] %s\n", target.c_str());
}

// Replaces the whole file. Call it before play, as the program is pointed at this data directory
// when it starts.
void Player::writeSettings(const Json& settings) const {
    e2e::writeFile(_data.file("settings.json"), settings.dump(2));
}

bool Player::hasSettings() const {
    return e2e::fileExists(_data.file("settings.json"));
}

Json Player::settings() const {
    Json out;
    const std::string text = e2e::readFile(_data.file("settings.json"));
    if (text.empty() || !e2e::parseJson(text, out) || !out.isObject()) {
        ADD_FAILURE() << "no readable settings.json in " << _data.path();
        // An empty object lets the test carry on: the lookups then give their fallbacks or empty
        // strings.
        return Json::object();
    }
    return out;
}

e2e::RunResult Player::run(const Script& script, double timeoutSeconds) {
    // Each run writes its own numbered script, run1.txt, run2.txt and so on. The data directory is
    // the same for all of them, which is how a second play finds what the first one stored.
    ++_runs;
    const std::string scriptFile = "run" + std::to_string(_runs) + ".txt";
    e2e::writeFile(_work.file(scriptFile), script.text());
    std::vector<std::string> args = {"--headless",
                                     "--data-dir",
                                     _data.path(),
                                     "--log",
                                     _work.file("game.log"),
                                     "--frame",
                                     std::to_string(kFrameWidth) + "x" + std::to_string(kFrameHeight),
                                     "--ranking-url",
                                     _rankingUrl,
                                     "--script",
                                     scriptFile};
    if (!_extraRoots.empty()) {
        // Naming any root replaces the defaults, so the shipped ones follow the test's own.
        for (const std::string& r : _extraRoots) args.insert(args.end(), {"--resources", r});
        args.insert(args.end(),
                    {"--resources", sourcePath("Resources"), "--resources", TILVANE_GENERATED_RESOURCES});
    }
    return e2e::runProgram(args, _work.path(), timeoutSeconds);
}

void Player::play(const Script& script, bool aborts) {
    const auto t0 = std::chrono::steady_clock::now();
    e2e::RunResult r = run(script);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("[ run %d ] %.2f s of real time\n", _runs, seconds);
    // A failed ASSERT leaves only this function, not the test that called it, so the caller's own
    // checks still run afterwards. The log or the error output is printed here because it tells
    // why those fail too.
    ASSERT_FALSE(r.timedOut) << "the run did not end\n" << log();
    ASSERT_TRUE(r.exited) << "the program died\n" << r.err;
    // A script that ends in abort must leave status 134 and any other 0, so a wrong aborts flag
    // fails the run in both directions.
    ASSERT_EQ(r.status, aborts ? 134 : 0) << r.err;
}

Json Player::tree(const std::string& file) const {
    Json out;
    const std::string text = e2e::readFile(_work.file(file));
    if (text.empty() || !e2e::parseJson(text, out)) ADD_FAILURE() << "no readable dump " << file;
    return out;
}

e2e::Picture Player::picture(const std::string& file) const {
    e2e::Picture pic;
    EXPECT_TRUE(e2e::readPng(_work.file(file), pic)) << file << " is no PNG picture";
    // The size is checked because a picture of another size would be scaled by pixel() without
    // complaint.
    EXPECT_EQ(pic.width, kFrameWidth) << file;
    EXPECT_EQ(pic.height, kFrameHeight) << file;
    return pic;
}

std::string Player::log() const {
    return e2e::readFile(_work.file("game.log"));
}

tv::Color4B Player::pixel(const e2e::Picture& pic, const Vec2& p) {
    // Points are given on a 720 x 1280 screen with y going up, while picture rows count from the
    // top. In a 720 x 1280 picture, (300, 480) is column 300, row 800. Keep x below 720 and y
    // above 0, or the result lies one past the edge.
    const float sx = static_cast<float>(pic.width) / 720.0f, sy = static_cast<float>(pic.height) / 1280.0f;
    return pic.at(static_cast<int>(p.x * sx), static_cast<int>((1280.0f - p.y) * sy));
}

// ---------------------------------------------------------------------------------------------
// Ranking server

RankingServer::~RankingServer() {
    // Ends the server even when a test leaves early, so no child process outlives its owner.
    stop();
}

// Starts the server as a child with its standard output on a pipe, and learns the port from the
// line it prints. Port 0 lets the system pick a free one, so tests running side by side do not
// collide. Returns false if no port could be read within ten seconds.
bool RankingServer::start(const std::string& logFile) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // After this, descriptor 1 is the pipe, and both original ends can be closed without
        // losing it.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(RANKING_SERVER_EXE, RANKING_SERVER_EXE, "--port", "0", "--log", logFile.c_str(),
              "--update-rate", "0", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit skips the exit handlers and buffered output copied
        // from the test program, which would otherwise run or be printed twice.
        _exit(127);
    }
    // As long as the parent held this writing end open, read would never report the end of the
    // pipe, and a server that died at once would cost the full ten seconds.
    close(fds[1]);
    // Stored before the port is known, so stop() also ends and reaps a child whose start is
    // reported as failed.
    _pid = pid;
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for a whole line, since a read may return only part of the text and cut the port
    // number short.
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // The 100 ms limit brings the loop back to check the deadline even when the server prints
        // nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    const char* prefix = "listening on 127.0.0.1:";
    const size_t at = out.find(prefix);
    if (at == std::string::npos) return false;
    _port = std::atoi(out.c_str() + at + std::strlen(prefix));
    return _port > 0;
}

void RankingServer::stop() {
    // Makes a second call harmless, and keeps kill away from 0 and -1, which address whole groups
    // of processes instead of one child.
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    int status = 0;
    // Collects the child so it does not remain as a zombie, and means the server is gone when
    // stop() returns.
    waitpid(_pid, &status, 0);
    _pid = -1;
}

std::string RankingServer::url() const {
    return "http://127.0.0.1:" + std::to_string(_port) + "/";
}

// A small HTTP client giving the status and the body. Status 0 with an empty body stands for any
// failure before a readable status line: no socket, no connection, a send cut short or a malformed
// reply.
std::pair<int, std::string> RankingServer::get(const std::string& pathAndQuery) const {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {0, ""};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(_port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return {0, ""};
    }
    // The reply is read until the server closes the connection, so the request has to ask for
    // that; on a connection kept open the read would go on waiting.
    const std::string request =
        "GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the server into an error return, where SIGPIPE
    // would end the test program.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return {0, ""};
    }
    const std::string reply = testnet::readUntilClosed(fd);
    close(fd);
    int status = 0;
    if (std::sscanf(reply.c_str(), "HTTP/1.1 %d", &status) != 1) return {0, ""};
    // The body starts after the blank line that ends the headers, four bytes past the position
    // found.
    const size_t body = reply.find("\r\n\r\n");
    return {status, body == std::string::npos ? std::string() : reply.substr(body + 4)};
}

bool RankingServer::reportClear(int type, int stage, int score) const {
    char q[160];
    std::snprintf(q, sizeof q,
                  "/service/grivlet_process2.php?process=update&gubun=04&type=%d&stage=%d&score=%d", type,
                  stage, score);
    return get(q).first == 200;
}

int RankingServer::clears(int type, int stage) const {
    char q[160];
    std::snprintf(q, sizeof q, "/service/grivlet_process2.php?process=select&gubun=04&type=%d&stage=%d", type,
                  stage);
    auto [status, body] = get(q);
    // -1 tells a failed request apart from a stage nobody has cleared, which reads as 0. atoi also
    // gives 0 for a body that does not start with a number.
    return status == 200 ? std::atoi(body.c_str()) : -1;
}

}  // namespace game
