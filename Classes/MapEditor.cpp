// The desktop stage editor: a drawing grid with live clues, picture slicing and the writers of the stage
// files.
#include "MapEditor.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "EditorVerdict.h"
#include "GameData.h"
#include "MapScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/View.h"
#include "engine/render/Image.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/services/Clipboard.h"
#include "engine/services/FileUtils.h"
#include "engine/services/MessageBox.h"
#include "puzzle/Grade.h"
#include "puzzle/Runs.h"
#include "puzzle/Solver.h"
#include "puzzle/StageFile.h"

using namespace tv;
using puzzle::kMaxSide;

namespace {

// Lets a designer draw a puzzle picture on the desktop, see its clues and whether it can be
// solved, and write it into the stage file of the chosen size. A touch goes through real2map to
// checkHeart, which flips an entry of cells and its cover sprite; the end of the touch runs
// computeHint and the solver check. makeMap must run before drawing or saving, because it sets the
// grid size. Both ways of saving pass through readStageFileForWrite and writeStageText, which
// check the file before and after the write. A generation number ties a later solver answer to its
// drawing.
constexpr const char* kFont = "fonts/lohit.ttf";
constexpr float kLabelSize = 40;
constexpr float kClueSize = 38;
using puzzle::kPageColumns;
using puzzle::kPageRows;
constexpr int kPageStages = puzzle::kPageBlocks;
// One entry per tab. makeMap copies it to valueB and appendStages writes it into the records it
// adds; a stage edited in place keeps the value it already had, since saveDataMAP changes nothing
// but its grid.
constexpr int kValueB[puzzle::kStageTypes] = {800, 420, 600, 800, 800};
constexpr const char* kTabText[puzzle::kStageTypes] = {"5 X 5", "10 X 10", "15 X 15", "20 X 20", "25 X 25"};

const Color3B kWhite(255, 255, 255);
const Color3B kBlue(0, 0, 255);
const Color3B kYellow(255, 255, 0);
const Color3B kCyan(0, 255, 255);
const Color3B kGreen(0, 255, 0);
const Color3B kOrange(255, 165, 0);
const Color3B kRed(255, 90, 90);
const Color4B kAmbiguous(255, 0, 255, 255);
constexpr float kAmbiguousInset = 8;  // points between a cell's edge and its outline

// Touch areas; the labels of the top bar sit on them.
Rect menuRect(int i) {
    // The areas start at x = 50, 250, 450 and so on, the same x as the tab labels, but are 100
    // wide in steps of 200, so a touch at x = 180 falls between two tabs and selects neither.
    return Rect(50 + 200.0f * i, 2430, 100, 60);
}
const Rect kMakeRect(1000, 2430, 150, 70);
const Rect kSaveRect(1200, 2430, 150, 70);
const Rect kFileRect(50, 2350, 60, 60);
const Rect kFileIndexRect(210, 2350, 60, 60);
const Rect kStageRect(250, 10, 2100, 2050);

void errorBox(const std::string& text) {
    MessageBox::show("ERROR", text);
}

std::string bracketed(const std::string& s) {
    return "[" + s + "]";
}

// Cuts at the last slash: "data/map_5.dat" gives "data", a bare "map_5.dat" gives "." and
// "/map_5.dat" gives "/", so the result is never empty and can go straight to access() or
// createDirectory().
std::string parentDir(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The decimal value of a field as the index field is read: leading digits, anything else 0.
// Clamped, so a field of twenty nines is a large index and not an overflow.
int decimalValue(const std::string& s) {
    long long v = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Clamping after each digit keeps the next multiplication near ten thousand million, well
        // inside long long, and the final value inside int. " 12a" gives 12; an empty field or
        // "-5" gives 0, because the minus sign is not a digit.
        if (v > 1000000000) v = 1000000000;
    }
    return static_cast<int>(v);
}

void checkGraphicsError(Renderer* renderer, int line) {
    const int error = renderer->getError();
    if (error != kRenderNoError)
        tv::log("OpenGL error 0x%04X in %s %s %d\n", error, __FILE__, "onDraw", line);
}

}  // namespace

// Checks the signature, then walks the chunk list without decoding anything, and hands the bytes
// to the decoder once the walk has reached the end mark. Whatever breaks out of the walk leaves
// end false, so the damaged-file message covers truncation, a wrong first chunk and an excessive
// size alike.
bool decodePagePicture(const uint8_t* data, size_t size, Image& out) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!data || size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
        tv::log("MapEditor: the page picture is not a PNG file");
        return false;
    }
    // The chunks must lie inside the file, from the header to the end mark: the decoder goes on
    // reading a chunk that claims gigabytes, for seconds, whatever the file holds.
    auto be32 = [data](size_t at) {
        return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
               static_cast<uint32_t>(data[at + 2]) << 8 | static_cast<uint32_t>(data[at + 3]);
    };
    // Hides the grid's kMaxSide inside this function; here it limits the pixels of a picture, not
    // the cells of a puzzle.
    constexpr uint32_t kMaxSide = 4096;  // a page is at most 200 x 250 pixels
    size_t at = sizeof kSignature;
    bool header = false, end = false;
    // A chunk takes 12 bytes besides its data: length, type and checksum, four each. at never
    // passes size, so the unsigned subtraction cannot wrap round.
    while (!end && size - at >= 12) {
        const uint32_t length = be32(at);
        // Compared by subtraction, since at + 12 + length could wrap where size_t has 32 bits.
        // With 100 bytes left, a length of 88 just fits and 89 ends the walk.
        if (length > size - at - 12) break;
        const uint8_t* type = data + at + 4;
        if (!header) {
            // The first chunk has to be the header, and it needs its 13 data bytes before width
            // and height are read from them. A file that opens with the end mark is refused here
            // too.
            if (std::memcmp(type, "IHDR", 4) != 0 || length < 13) break;
            const uint32_t w = be32(at + 8), h = be32(at + 12);
            if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) break;
            header = true;
        }
        end = std::memcmp(type, "IEND", 4) == 0;
        // Steps over length, type, data and checksum. After the 8-byte signature a header of 13
        // data bytes moves at from 8 to 33, where the next chunk's length stands.
        at += 12 + static_cast<size_t>(length);
    }
    if (!end) {
        tv::log("MapEditor: the page picture is a damaged PNG file (or larger than %u pixels a side)",
                kMaxSide);
        return false;
    }
    return decodeImageData(data, size, out) && out.isValid();
}

// Where a stage file is read from and where its replacement goes.
struct MapEditor::FileState {
    std::string name;       // "data/map_5.dat"
    std::string readPath;   // what the game reads now
    std::string writePath;  // the same file, or its copy in the data directory
    // The content as read. New records are appended to a copy of it, and writeStageText puts it
    // back when the new file fails its read-back, so it must stay unchanged until the save is
    // over.
    std::string text;
    int count = 0;  // records in the file, all of them complete
};

MapEditor::~MapEditor() {
    // Both listeners hold callbacks that capture this, so they have to leave the dispatcher before
    // the layer is gone. The director may already be gone at shutdown, hence the null check.
    if (Director* d = Director::peekInstance()) {
        if (touchListener) d->getEventDispatcher()->removeEventListener(touchListener);
        if (keyListener) d->getEventDispatcher()->removeEventListener(keyListener);
    }
}

Scene* MapEditor::createScene() {
    Scene* scene = Scene::create();
    if (!scene) return nullptr;
    if (MapEditor* layer = MapEditor::create()) {
        // The scene was sized before the layer set the editor's resolution.
        scene->setContentSize(layer->visibleSize);
        scene->addChild(layer);
    }
    return scene;
}

MapEditor* MapEditor::create() {
    return createAndInit<MapEditor>();
}

bool MapEditor::init() {
    if (!Layer::init()) return false;
    Director* director = Director::getInstance();
    if (View* view = director->getOpenGLView()) {
        view->setFrameSize(700, 800);
        view->setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::SHOW_ALL);
    }
    // Read after the design resolution is set: originY, the label positions and the scene size in
    // createScene all follow from it, and an earlier reading would place them for the game's
    // resolution.
    visibleSize = director->getVisibleSize();
    setContentSize(visibleSize);
    originX = 250;
    originY = visibleSize.height - 400;
    data = GameData::sharedData();
    tab = 0;
    filledCount = 0;
    fileMode = 1;
    indexMode = 0;
    nameMode = 0;

    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/nemo_sheet2.plist");
    cellBatch = SpriteBatchNode::create("Image/nemo_sheet2.png", SpriteBatchNode::kDefaultCapacity);
    if (cellBatch)
        addChild(cellBatch, 2);
    else
        tv::log("[MapEditor] no cell sheet; filled cells are drawn without covers");

    const float top = visibleSize.height;
    for (int i = 0; i < puzzle::kStageTypes; ++i)
        tabLabels[i] =
            addLabel(kTabText[i], Vec2(50 + 200.0f * i, top - 80), kWhite, "tab" + std::to_string(i));
    makeLabel = addLabel("MAKE ", Vec2(1000, top - 80), kWhite, "make");
    saveLabel = addLabel("SAVE ", Vec2(1200, top - 80), kWhite, "save");
    nameLabel = addLabel("[name]", Vec2(1400, top - 80), kYellow, "name");
    countLabel = addLabel("< 0 >", Vec2(1600, top - 80), kCyan, "count");
    solverLabel = addLabel("", Vec2(1850, top - 80), kGreen, "solver");
    gradeLabel = addLabel("", Vec2(1850, top - 125), kCyan, "grade");
    fileLabel = addLabel("[FILE]", Vec2(50, top - 125), kYellow, "file");
    indexLabel = addLabel("[-1]", Vec2(200, top - 125), kYellow, "index");
    // The texts are kept without the brackets their labels show. "FILE" and "-1" are more than
    // placeholders: makeMap and the SAVE button compare the fields with exactly these words to
    // choose what to do.
    nameText = "name";
    fileText = "FILE";
    indexText = "-1";
    // Has to come after the tab labels are made, because it colours them.
    setTab(0);

    EventDispatcher* dispatcher = director->getEventDispatcher();
    touchListener = EventListenerTouchAllAtOnce::create();
    touchListener->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) { onTouchesBegan(t, e); };
    touchListener->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) { onTouchesMoved(t, e); };
    touchListener->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) { onTouchesEnded(t, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);
    keyListener = EventListenerKeyboard::create();
    keyListener->onKeyReleased = [this](KeyCode key, Event* e) { onKeyReleased(key, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(keyListener, this);
    // update() collects the worker's answers, so without this a drawing that needs the search
    // would stay at "checking...".
    scheduleUpdate();
    return true;
}

// Returns null when the font cannot be loaded, and the members filled from it may stay null; that
// is why code that uses a label tests it first. The anchor is the lower-left corner, so position
// is where the text starts.
Label* MapEditor::addLabel(const std::string& text, const Vec2& position, const Color3B& color,
                           const std::string& name) {
    Label* label = Label::createWithTTF(text, kFont, kLabelSize, Size::ZERO, TextHAlignment::CENTER);
    if (!label) return nullptr;
    label->setAnchorPoint(Vec2(0, 0));
    label->setPosition(position);
    label->setColor(color);
    label->enableShadow(Color4B(0, 0, 0, 200), Size(-3, -3), 0);
    label->setName(name);
    addChild(label, 1);
    return label;
}

// ---------------------------------------------------------------------------------------------
// Screen

void MapEditor::setTab(int t) {
    // Choosing a tab changes no cell and no grid size; that waits for makeMap. The grid can
    // therefore still hold a stage of another tab, which saveDataMAP detects by comparing editType
    // with tab.
    if (t < 0 || t >= puzzle::kStageTypes) return;
    tab = t;
    for (Label* label : tabLabels)
        if (label) label->setColor(kWhite);
    if (tabLabels[t]) tabLabels[t]->setColor(kBlue);
}

int MapEditor::getStageCount(int type) {
    (void)type;
    return kPageRows;
}

// The covers go with the cells: a cover left behind shows a filled cell that is empty, and the
// blocks of a slice would stack eighty of them on a cell.
void MapEditor::clearGrid() {
    for (auto& row : cells)
        for (int& cell : row) cell = 0;
    if (cellBatch) cellBatch->removeAllChildren();
    for (auto& row : covers)
        for (Sprite*& cover : row) cover = nullptr;
    strokeCells.clear();
    forgetVerdict();
}

float MapEditor::cellSizeFor(int side) {
    // The whole grid inside the grid area, right of the row clues and below the column clues, so
    // every cell can be touched and the clues are recomputed for every cell drawn.
    const float fits = std::floor(std::min(kStageRect.getMaxX() - originX, originY - kStageRect.getMinY()) /
                                  static_cast<float>(std::max(side, 1)));
    return std::min(kCell, fits);
}

// Sets up an empty grid for the selected tab, then lets the two text fields decide what fills it.
// The size has to be set before anything is loaded, since checkHeart ignores cells outside
// gridWidth and gridHeight. If loading fails, the empty grid remains and can be drawn on.
void MapEditor::makeMap() {
    filledCount = 0;
    // Rises with the tab and stops at 3: the tabs for sides 5, 10 and 15 give 1, 2 and 3, and the
    // larger ones stay at 3.
    valueA = std::min(tab + 1, 3);
    std::snprintf(stageName, sizeof stageName, "%s", "NEW_name");
    gridWidth = gridHeight = (tab + 1) * 5;
    cellSize = cellSizeFor(gridWidth);
    newStageIndex = 0;
    valueB = kValueB[tab];

    clearGrid();
    // The grid no longer shows the stage an earlier MAKE loaded.
    editLoaded = false;

    // Index "-1" slices a page picture named by the file field and saves it at once. Any other
    // index with the file field at "FILE" loads that stage for editing. Any other index with
    // another file text leaves the grid blank for a new drawing, which SAVE then appends.
    if (indexText == "-1") {
        loadFileMakeData();
    } else if (fileText == "FILE") {
        editIndex = decimalValue(indexText);
        loadData(editIndex);
    }
}

// Copies one stored stage into the grid. index counts from 0, so a file of 20 stages takes 0 to
// 19. editLoaded is set at the very end, so after an error SAVE refuses to overwrite a stage that
// was not loaded.
void MapEditor::loadData(int index) {
    data->loadStageData();
    // getStage takes just an index, so the type has to be selected in the shared data beforehand.
    data->curMap = tab;
    const char* file = puzzle::stageFileName(tab);
    const int count = data->stageCount[tab];
    if (index < 0 || index >= count) {
        char text[160];
        std::snprintf(text, sizeof text, "No stage %d in [%s]: it holds %d", index, file, count);
        errorBox(text);
        return;
    }
    const puzzle::StageData stage = data->getStage(index);
    if (stage.width != gridWidth || stage.height != gridHeight) {
        char text[160];
        std::snprintf(text, sizeof text, "Stage %d of [%s] is %d x %d, not %d x %d", index, file, stage.width,
                      stage.height, gridWidth, gridHeight);
        errorBox(text);
        return;
    }
    editIndex = index;
    // checkHeart flips cells, so this relies on makeMap having emptied the grid and the stroke
    // list. Plain and given filled cells both become 1 here; cells does not keep them apart.
    for (int r = 0; r < gridHeight; ++r)
        for (int c = 0; c < gridWidth; ++c)
            if (stage.grid[r][c] == puzzle::kCellFilled || stage.grid[r][c] == puzzle::kCellGivenFilled)
                checkHeart(Vec2(static_cast<float>(c), static_cast<float>(r)));
    editLoaded = true;
    editType = tab;
    tv::log("[MapEditor] editing stage %d of %s", index, file);
}

// Turns one page picture into a page of stages: decode, slice into blocks, draw each block into
// the grid, take it out as a record, and append the records together. It expects the empty grid
// makeMap has just prepared, and leaves it empty again.
void MapEditor::loadFileMakeData() {
    const int size = (tab + 1) * 5;
    char name[96];
    std::snprintf(name, sizeof name, "map/%d/%s.png", size, fileText.c_str());
    tv::log("Filename : %s", name);

    FileUtils* files = FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(name);
    const std::vector<uint8_t> bytes = path.empty() ? std::vector<uint8_t>() : files->getDataFromFile(path);
    const std::string shown = path.empty() ? std::string(name) : path;
    if (bytes.empty()) {
        errorBox("File Not Found " + bracketed(shown));
        return;
    }
    Image picture;
    if (!decodePagePicture(bytes.data(), bytes.size(), picture)) {
        errorBox("Not a picture " + bracketed(shown));
        return;
    }
    std::vector<puzzle::SlicedBlock> blocks;
    // The 4 is the bytes per pixel of the RGBA data. The slicer accepts just the exact page size,
    // so a picture meant for another tab is refused before any record is made.
    if (puzzle::slicePage(picture.rgba.data(), picture.rgba.size(), picture.width, picture.height, 4, size,
                          blocks) != puzzle::SliceStatus::Ok) {
        char text[96];
        std::snprintf(text, sizeof text, "is %d x %d pixels; a %d X %d page needs %d x %d", picture.width,
                      picture.height, size, size, kPageColumns * size, kPageRows * size);
        errorBox("Wrong picture size " + bracketed(shown) + ": " + text);
        return;
    }

    // Asked before the blocks are drawn, so a missing name costs no work; appendStages asks again
    // for its other caller.
    if (!nameUsable()) return;

    // The whole page goes into the file in one write, so a failure leaves no half page behind.
    std::vector<puzzle::StageData> pictures;
    std::vector<bool> open;
    pictures.reserve(blocks.size());
    for (const puzzle::SlicedBlock& block : blocks) {
        tv::log("image size [%d]", static_cast<int>(picture.rgba.size()));
        int dark = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (block.dark[y][x]) {
                    checkHeart(Vec2(static_cast<float>(x), static_cast<float>(y)));
                    ++dark;
                }
        pictures.push_back(gridPicture());
        // Whether a stage starts open is decided from how many of its size x size cells are dark.
        // open runs parallel to pictures, and appendStages pairs them by index.
        open.push_back(puzzle::slicedBlockIsOpen(dark, size));
        // Needed between blocks for two reasons: checkHeart would switch off cells the last block
        // left filled, and it skips cells still listed in strokeCells, so the next picture would
        // lose every cell it shares with this one.
        clearGrid();
    }
    if (!appendStages(pictures, open, true)) return;
    if (appendedFillers == 0) {
        MessageBox::show("Save", "Save Complete!!");
        return;
    }
    char text[200];
    // newStageIndex counts from 0 and the message from 1. With 80 stages to a page and 130 in the
    // file, 30 fillers make first 160: the page starts at stage 161 on page 3, and the fillers are
    // stages 131 to 160.
    const int first = newStageIndex;
    std::snprintf(text, sizeof text,
                  "Save Complete!!\nThe page starts at stage %d (page %d); stages %d to %d are empty open "
                  "stages that fill the page before it",
                  first + 1, first / kPageStages + 1, first - appendedFillers + 1, first);
    MessageBox::show("Save", text);
}

// A copy of the grid with everything else zero, including the name, the id and the cells outside
// the grid. appendStages fills in the remaining fields; the solver check needs just the size and
// cells.
puzzle::StageData MapEditor::gridPicture() const {
    puzzle::StageData s{};
    s.width = gridWidth;
    s.height = gridHeight;
    for (int r = 0; r < gridHeight && r < kMaxSide; ++r)
        for (int c = 0; c < gridWidth && c < kMaxSide; ++c) s.grid[r][c] = cells[r][c];
    return s;
}

// The format needs a name, and the name field is what gets written.
bool MapEditor::nameUsable() {
    if (!puzzle::nameIsBlank(nameText)) return true;
    errorBox(nameText.empty() ? "The name field is empty: type the stage name first"
                              : "The name field holds only spaces: type the stage name first");
    return false;
}

// Both SAVE paths call this first. A successful save empties the grid, so without it a second
// press would store a blank stage.
bool MapEditor::gridHasPicture() {
    for (int r = 0; r < gridHeight; ++r)
        for (int c = 0; c < gridWidth; ++c)
            if (cells[r][c] == 1) return true;
    errorBox("The grid is empty: draw the picture before SAVE");
    return false;
}

// Loads and checks the file before anything is changed, and fills out with its text, record count
// and target path. False means a message has been shown and nothing was written. append asks for
// the stricter check that an added record can be found again.
bool MapEditor::readStageFileForWrite(int type, FileState& out, bool append) {
    FileUtils* files = FileUtils::getInstance();
    out.name = puzzle::stageFileName(type);
    out.readPath = files->fullPathForFilename(out.name);
    if (out.readPath.empty()) {
        errorBox("File Not Found " + bracketed(out.name));
        return false;
    }
    out.text = files->getStringFromFile(out.readPath);
    if (out.text.empty()) {
        errorBox("Cannot read " + bracketed(out.readPath) + " (missing, empty or unreadable)");
        return false;
    }
    // The stages parsed here are thrown away; just the report matters. Both buffers hold
    // kMaxStages entries because that is the limit readStages passes to the reader.
    std::vector<puzzle::StageData> scratch(puzzle::kMaxStages);
    std::vector<uint8_t> flags(puzzle::kMaxStages);
    const puzzle::StageFileReport report =
        readStages(out.text, out.readPath, type, scratch.data(), flags.data());
    // A file whose count line promises more than can be loaded is refused: saving from the shorter
    // list would make the loss permanent.
    if (report.emptyText || report.count < report.declaredCount) {
        char text[96];
        std::snprintf(text, sizeof text, ": it holds %d stages it can load, its count line says %d",
                      report.count, report.declaredCount);
        errorBox("Stage file shorter than its count " + bracketed(out.readPath) + text);
        return false;
    }
    // A record appended after text the reader ignores could never be read back.
    if (append && !puzzle::readsWhole(report)) {
        errorBox("Stage file does not read back whole " + bracketed(out.readPath) +
                 ": text follows its last stage; mend the file before appending");
        return false;
    }
    out.count = report.count;

    // A file of the data directory is the player's own copy; a resource root that cannot be
    // written (an installed game) gets one there, which the search paths read first.
    const std::string& writable = files->getWritablePath();
    // The file stays where it is if its path begins with the data directory or its folder can be
    // written. The folder is tested, not the file itself.
    if (out.readPath.compare(0, writable.size(), writable) == 0 ||
        ::access(parentDir(out.readPath).c_str(), W_OK) == 0) {
        out.writePath = out.readPath;
    } else {
        // The relative name is kept below the data directory, so "data/map_5.dat" needs its "data"
        // folder created first. readPath still names the original, which is what error messages
        // about the old content should show.
        out.writePath = writable + out.name;
        files->createDirectory(parentDir(out.writePath));
        tv::log("[MapEditor] %s cannot be written; the edited file goes to %s", out.readPath.c_str(),
                out.writePath.c_str());
    }
    return true;
}

// Writes the text, reads it back from disk and compares. count is how many stages the file must
// now hold, and written and open are the records expected from index first on: the appended ones
// after an append, the whole list from 0 after a rewrite.
bool MapEditor::writeStageText(const FileState& file, const std::string& text, int count, int first,
                               const std::vector<puzzle::StageData>& written,
                               const std::vector<uint8_t>& open) {
    FileUtils* files = FileUtils::getInstance();
    if (!files->writeFileAtomically(file.writePath, text)) {
        errorBox("Cannot write " + bracketed(file.writePath) + "; the file is as it was");
        return false;
    }
    // Only what reads back counts as saved: a write that a reader cannot find again is a loss the
    // designer must hear of at once, with the old file back in place.
    std::vector<puzzle::StageData> back(puzzle::kMaxStages);
    std::vector<uint8_t> backOpen(puzzle::kMaxStages);
    const std::string again = files->getStringFromFile(file.writePath);
    const puzzle::StageFileReport report =
        readStages(again, file.writePath, tab, back.data(), backOpen.data());
    std::string why =
        puzzle::readBackProblem(report, count, first, back.data(), backOpen.data(), written, open);
    if (!why.empty()) {
        // The old text goes to writePath, even when it was read from another place. This second
        // write can fail as well, and the message says which of the two happened.
        const bool restored = files->writeFileAtomically(file.writePath, file.text);
        errorBox("Wrote " + bracketed(file.writePath) + " but it does not read back: " + why +
                 (restored ? "; the file is as it was" : "; the old content could not be put back"));
        return false;
    }
    tv::log("[MapEditor] wrote %s (%zu bytes)", tv::logText(file.writePath).c_str(), text.size());
    return true;
}

puzzle::StageFileReport MapEditor::readStages(const std::string& text, const std::string& path, int type,
                                              puzzle::StageData* stages, uint8_t* open) {
    // The reader quotes what it could not read, which is outside text.
    const puzzle::StageLog log = [](const std::string& line) { tv::log("%s", tv::logText(line).c_str()); };
    return puzzle::readStageFile(text, path, stages, open, puzzle::kMaxStages, log,
                                 puzzle::sideForType(type));
}

// Adds pictures behind the existing stages of the current tab. The new text is built in memory and
// written once, so a record that cannot be added leaves the file untouched. pictures and open must
// have the same length, and newStageIndex tells the caller where the first picture went.
bool MapEditor::appendStages(const std::vector<puzzle::StageData>& pictures, const std::vector<bool>& open,
                             bool wholePage) {
    if (!nameUsable()) return false;
    data->loadStageData();
    newStageIndex = data->stageCount[tab];
    const std::string_view name = puzzle::cutName(nameText);
    std::memcpy(stageName, name.data(), name.size());
    stageName[name.size()] = '\0';

    FileState file;
    if (!readStageFileForWrite(tab, file, true)) return false;
    // A slice is a page: it starts on a page of its own, the part page before it made whole with
    // empty open stages (done without play) that carry the name of the part page's last stage,
    // so neither page takes its title from the other.
    const int fillers =
        wholePage && file.count % kPageStages != 0 ? kPageStages - file.count % kPageStages : 0;
    // Added up as long long, so the sum is compared with the limit before anything is narrowed to
    // int.
    const long long total =
        file.count + static_cast<long long>(fillers) + static_cast<long long>(pictures.size());
    if (total > puzzle::kMaxStages) {
        char text[128];
        std::snprintf(text, sizeof text, ": %d stages and %d more exceed the %d a type can hold", file.count,
                      static_cast<int>(total - file.count), puzzle::kMaxStages);
        errorBox("Stage file full " + bracketed(file.readPath) + text);
        return false;
    }
    newStageIndex = file.count + fillers;
    std::vector<puzzle::StageData> records;
    std::vector<uint8_t> recordOpen;
    for (int i = 0; i < fillers; ++i) {
        puzzle::StageData filler{};
        filler.width = filler.height = gridWidth;
        // Fillers exist only when count is not a multiple of the page size, so it is at least 1
        // and count - 1 is a valid index. The name comes from the shared data, which was reloaded
        // above.
        std::memcpy(filler.name, data->stages[tab][file.count - 1].name, sizeof filler.name);
        records.push_back(filler);
        recordOpen.push_back(1);
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        puzzle::StageData stage = pictures[i];
        std::memcpy(stage.name, stageName, sizeof stage.name);
        records.push_back(stage);
        recordOpen.push_back(open[i] ? 1 : 0);
    }
    std::string content = file.text;
    std::string next;
    for (size_t i = 0; i < records.size(); ++i) {
        puzzle::StageData& stage = records[i];
        // Ids carry on from the stages already there: after 130 stages the first record gets 130.
        // Fillers come first in records, so they take the lower ids.
        stage.id = file.count + static_cast<int>(i);
        stage.width = gridWidth;
        stage.height = gridHeight;
        stage.valueA = valueA;
        stage.valueB = valueB;
        const puzzle::AppendStatus status =
            puzzle::appendStage(content, stage.id, stage, recordOpen[i] != 0, next);
        if (status != puzzle::AppendStatus::Ok) {
            errorBox("Cannot append to " + bracketed(file.readPath) + ": " +
                     puzzle::appendStatusText(status));
            return false;
        }
        // The result becomes the input for the next record, so each append sees the ones before
        // it. Swapping avoids copying a text that grows with every stage.
        content.swap(next);
    }
    if (!writeStageText(file, content, file.count + static_cast<int>(records.size()), file.count, records,
                        recordOpen))
        return false;
    tv::log("[MapEditor] appended stages %d..%d to %s", file.count,
            file.count + static_cast<int>(records.size()) - 1, tv::logText(file.writePath).c_str());
    appendedFillers = fillers;
    return true;
}

// Appends the drawing as a new stage. The size is still 0 until the first MAKE, so that case gets
// its own message instead of the empty-grid one.
void MapEditor::saveMap(bool open) {
    if (gridWidth == 0) {
        errorBox("Nothing to save: MAKE a grid first");
        return;
    }
    if (!gridHasPicture()) return;
    // A refused or failed save keeps the drawing, so it can be saved again once fixed.
    if (appendStages({gridPicture()}, {open})) clearGrid();
}

// Writes the grid over the stage loadData brought in, by changing it in the shared data and
// rewriting the whole file from there. Its checks run from cheap to costly, and the shared data is
// changed after the last of them.
void MapEditor::saveDataMAP() {
    if (!editLoaded) {
        errorBox(
            "No stage loaded: with the file field FILE and a stage number in the index field, MAKE first");
        return;
    }
    if (editType != tab) {
        char text[128];
        std::snprintf(text, sizeof text, "The grid holds stage %d of %s: select that tab to save it",
                      editIndex, kTabText[editType]);
        errorBox(text);
        return;
    }
    // Saving empties the grid: a second SAVE would otherwise write an empty picture over the stage.
    if (!gridHasPicture()) return;
    // The file as it is now, so nothing written since MAKE is lost.
    data->loadStageData();
    if (editIndex >= data->stageCount[tab]) {
        char text[128];
        std::snprintf(text, sizeof text, "Stage %d is no longer in [%s]; MAKE again", editIndex,
                      puzzle::stageFileName(tab));
        errorBox(text);
        return;
    }
    puzzle::StageData& stage = data->stages[tab][editIndex];
    // A full copy, because stage refers to the shared entry the game itself reads. If the file
    // cannot be written, the copy goes back, so memory and disk still agree.
    const puzzle::StageData before = stage;
    for (int r = 0; r < gridHeight; ++r)
        for (int c = 0; c < gridWidth; ++c) stage.grid[r][c] = cells[r][c];
    // The cells have to be copied before this call, as it empties the grid on success. It also
    // must not reload the stages, or the edit made just above would be lost.
    if (!saveFile()) {
        stage = before;
        return;
    }
    data->cleared[tab][editIndex] = 1;
    // Storing the board names the current stage as the one it belongs to; with a board of
    // another stage waiting to be resumed that would hand it to the wrong stage.
    const int cur = data->curStage[data->curMap];
    // True when a saved board belongs to another type or stage than the current one. With a board
    // saved for type 1, stage 4 and type 0 current, it is true and the board is left alone; with
    // no saved board it is false.
    const bool keepOther = data->saveFlag && (data->savedType != data->curMap || data->savedStage != cur);
    if (keepOther)
        tv::log("[MapEditor] the unfinished board of stage %d (type %d) stays saved as it is",
                data->savedStage, data->savedType);
    data->saveEditedStage(!keepOther);
}

// Rewrites the current tab's file from the shared data, so the caller's change has to be there
// already. On success the grid is empty; on failure it keeps the drawing.
bool MapEditor::saveFile() {
    const int n = data->stageCount[tab];
    FileState file;
    if (!readStageFileForWrite(tab, file, false)) return false;
    // The rewrite holds exactly the stages in memory. If the file had 40 and memory 38, two stages
    // would vanish, so differing counts stop the save.
    if (file.count != n) {
        char text[128];
        std::snprintf(text, sizeof text, " holds %d stages, the editor has %d: MAKE again", file.count, n);
        errorBox(bracketed(file.readPath) + text);
        return false;
    }
    const std::vector<puzzle::StageData> all(data->stages[tab], data->stages[tab] + n);
    const std::vector<uint8_t> allOpen(data->openFlag[tab], data->openFlag[tab] + n);
    // Given as a full rewrite: count n, first index 0 and the complete list, so the read-back
    // compares every stage and not just the edited one.
    if (!writeStageText(file, puzzle::writeStageFile(data->stages[tab], data->openFlag[tab], n), n, 0, all,
                        allOpen))
        return false;
    clearGrid();
    return true;
}

// The flag keeps a second key release from starting another scene change. Stages are reloaded so
// the game sees what the editor wrote, and edits never saved are dropped with the grid.
void MapEditor::leaveEditor() {
    if (leaving) return;
    leaving = true;
    data->loadStageData();
    Director* director = Director::getInstance();
    // The window goes back to the game's size before the stage-select scene is created, so
    // whatever that scene measures while it is built has the game's resolution and not the
    // editor's.
    if (View* view = director->getOpenGLView()) {
        view->setFrameSize(360, 640);
        view->setDesignResolutionSize(720, 1280, ResolutionPolicy::SHOW_ALL);
    }
    if (Scene* scene = MapScene::createScene())
        director->replaceScene(scene);
    else
        tv::log("[MapEditor] the stage-select screen could not be made");
}

// ---------------------------------------------------------------------------------------------
// Grid

Vec2 MapEditor::map2real(const Vec2& cell) {
    // Gives the centre of a cell. Rows count downwards while y grows upwards, so the row is
    // subtracted: with cells of 80, column 2 of row 1 lies at x = 250 + 160 + 40 = 450 and y =
    // originY - 120.
    return Vec2(originX + cellSize * cell.x + cellSize / 2, originY - cellSize * cell.y - cellSize / 2);
}

Vec2 MapEditor::real2map(const Vec2& point) {
    // The reverse of map2real: with cells of 80, x = 450 gives (450 - 250) / 80 = 2.5, which is
    // column 2. The range test below is written as "not less than" so that a NaN fails it as well.
    const float fc = (point.x - originX) / cellSize;
    const float fr = (originY - point.y) / cellSize;
    // Far outside the screen (or not a number) is off the grid, and never an overflowing cast.
    if (!(std::fabs(fc) < 1e6f) || !(std::fabs(fr) < 1e6f)) return Vec2(-1, -1);
    const int column = static_cast<int>(fc);
    const int row = static_cast<int>(fr);
    if (column < gridWidth && row < gridHeight)
        return Vec2(static_cast<float>(column), static_cast<float>(row));
    return Vec2(-1, -1);
}

// Flips one cell and keeps its cover sprite in step. Touches, loadData and the page slicer all
// draw through it, so the grid has to be empty first when a stored picture is to come out as it
// is.
void MapEditor::checkHeart(const Vec2& cell) {
    const int column = static_cast<int>(cell.x);
    const int row = static_cast<int>(cell.y);
    if (column < 0 || row < 0 || column >= gridWidth || row >= gridHeight) return;
    // A cell flips once per stroke. A finger that wanders back over its own path would otherwise
    // undo what it has just drawn. Exact comparison works because cells have whole-number
    // coordinates.
    if (std::find(strokeCells.begin(), strokeCells.end(), cell) != strokeCells.end()) return;
    if (cells[row][column] == 1) {
        cells[row][column] = 0;
        if (covers[row][column] && cellBatch) cellBatch->removeChild(covers[row][column], true);
        // Cleared together with the removal, so that the next flip does not hand the batch a
        // sprite it no longer holds.
        covers[row][column] = nullptr;
    } else {
        cells[row][column] = 1;
        Sprite* cover = cellBatch ? Sprite::createWithSpriteFrameName("block_cover_linear.png") : nullptr;
        if (cover) {
            // A cover fills nine tenths of its cell and shrinks with it, which leaves the grid
            // lines visible. Without a sheet or frame there is no cover, yet the cell still counts
            // as filled.
            cover->setScale(0.9f * cellSize / kCell);
            cover->setPosition(map2real(cell));
            cellBatch->addChild(cover, 5);
        }
        covers[row][column] = cover;
    }
    strokeCells.push_back(cell);
    // What was said of the drawing no longer holds; the end of the stroke says it anew.
    forgetVerdict();
}

std::string MapEditor::getHintLeftDataAdmin(const int* runs, int count) {
    return puzzle::formatRuns(runs, count);
}

std::string MapEditor::getHintTopDataAdmin(const int* runs, int count) {
    return puzzle::formatRuns(runs, count);
}

// Rebuilds all clues from cells: labels beside and above the grid, and the same numbers as one
// text for the clipboard, rows under "ver" and columns under "hor". Old labels are removed first,
// or they would pile up with each stroke. The filled count and the solver check follow.
void MapEditor::computeHint() {
    for (Label* label : clueLabels) removeChild(label, true);
    clueLabels.clear();

    int runs[puzzle::kMaxLineRuns];
    std::string text = "{\"ver\":[";
    for (int r = 0; r < gridHeight; ++r) {
        // The result is capped at the array size, because the loops below read that many entries
        // of runs. A row 1 1 0 1 0 gives the runs 2 and 1, shown as "2 1 ".
        const int m = std::min(puzzle::scanRuns(&cells[r][0], gridWidth, 1, puzzle::FillRule::Solution,
                                                puzzle::EmptyLine::Zero, runs, puzzle::kMaxLineRuns),
                               puzzle::kMaxLineRuns);
        std::string shown;
        for (int p = 0; p < m; ++p) shown += std::to_string(runs[p]) + " ";
        text += getHintLeftDataAdmin(runs, m);
        if (r + 1 < gridHeight) text += ",";
        if (Label* label = Label::createWithTTF(shown, kFont, kClueSize, Size::ZERO, TextHAlignment::RIGHT)) {
            label->setAnchorPoint(Vec2(1, 0.5f));
            label->setColor(kWhite);
            label->setPosition(Vec2(originX - 10, originY - cellSize / 2 - 3 - cellSize * r));
            addChild(label, 6);
            clueLabels.push_back(label);
        }
    }
    text += "],\"hor\":[";
    for (int c = 0; c < gridWidth; ++c) {
        // A column is read with a step of kMaxSide, the full width of a row in the array.
        // gridWidth would be wrong for any grid smaller than the maximum.
        const int m =
            std::min(puzzle::scanRuns(&cells[0][c], gridHeight, kMaxSide, puzzle::FillRule::Solution,
                                      puzzle::EmptyLine::Zero, runs, puzzle::kMaxLineRuns),
                     puzzle::kMaxLineRuns);
        for (int p = 0; p < m; ++p) {
            Label* label = Label::createWithTTF(std::to_string(runs[p]), kFont, kClueSize, Size::ZERO,
                                                TextHAlignment::CENTER);
            if (!label) continue;
            label->setAnchorPoint(Vec2(0.5f, 0.5f));
            label->setColor(kWhite);
            // Clues stack upwards with the last one nearest the grid: of three, the first sits 113
            // points above the grid's top edge, the second 73 and the third 33.
            label->setPosition(Vec2(originX + cellSize / 2 + cellSize * c, originY - 7 + 40.0f * (m - p)));
            addChild(label, 6);
            clueLabels.push_back(label);
        }
        text += getHintTopDataAdmin(runs, m);
        if (c + 1 < gridWidth) text += ",";
    }
    text += "]}";
    copyToClipboard(text);

    filledCount = 0;
    for (int r = 0; r < gridHeight; ++r)
        for (int c = 0; c < gridWidth; ++c) filledCount += cells[r][c] == 1 ? 1 : 0;
    if (countLabel) {
        char count[32];
        std::snprintf(count, sizeof count, "< %d >", filledCount);
        countLabel->setString(count);
    }
    updateSolverLabel();
}

// What a player would meet: one solution found by line logic alone is the only kind the game
// should ship, so anything else is said in another colour. Single lines answer at once; a drawing
// they leave open goes to the worker, whose search could take longer than a frame.
void MapEditor::updateSolverLabel() {
    // Starts a new generation, so an answer still on its way for the previous drawing can no
    // longer match. Every early return below therefore leaves no old verdict on the screen.
    forgetVerdict();
    if (!solverLabel) return;
    if (gridWidth < puzzle::kMinSide || gridHeight < puzzle::kMinSide) return;
    const puzzle::StageData picture = gridPicture();
    // A line with too many runs cannot be stored as a clue, so it is reported before any solving.
    // Lines are named from 1, and the first one found ends the check.
    for (int i = 0; i < gridHeight; ++i)
        if (puzzle::rowRuns(picture.grid, i, gridWidth, puzzle::FillRule::Solution, puzzle::EmptyLine::Zero)
                .overflow) {
            solverLabel->setString("row " + std::to_string(i + 1) + ": over 10 runs");
            solverLabel->setColor(kRed);
            return;
        }
    for (int i = 0; i < gridWidth; ++i)
        if (puzzle::columnRuns(picture.grid, i, gridHeight, puzzle::FillRule::Solution,
                               puzzle::EmptyLine::Zero)
                .overflow) {
            solverLabel->setString("column " + std::to_string(i + 1) + ": over 10 runs");
            solverLabel->setColor(kRed);
            return;
        }
    PictureVerdict byLines;
    byLines.generation = verdictGeneration;
    // True means line logic settled the grade: it is shown at once and verdictPending stays false.
    if (puzzle::gradeByLines(picture, byLines.grade)) {
        showVerdict(byLines);
        return;
    }
    solverLabel->setString("checking...");
    solverLabel->setColor(kWhite);
    // Made on first need, so drawings that line logic settles never start one. The generation
    // travels with the picture and comes back with the answer.
    if (!verdictWorker) verdictWorker = std::make_unique<EditorVerdict>();
    verdictPending = true;
    verdictWorker->submit(picture, verdictGeneration);
}

// Called for every change of a cell and every clearing of the grid. If picture 7 is with the
// worker and a cell is flipped, the number becomes 8 and the answer for 7 is dropped in update().
void MapEditor::forgetVerdict() {
    ++verdictGeneration;
    verdictPending = false;
    std::memset(ambiguousCells, 0, sizeof ambiguousCells);
    ambiguousCount = 0;
    if (solverLabel) solverLabel->setString("");
    if (gradeLabel) gradeLabel->setString("");
}

void MapEditor::update(float dt) {
    Layer::update(dt);
    PictureVerdict verdict;
    // take() runs before the numbers are compared, so an outdated answer is fetched and dropped
    // here and the labels stay as they are.
    if (verdictWorker && verdictWorker->take(verdict) && verdict.generation == verdictGeneration)
        showVerdict(verdict);
}

// Shared by the immediate answer and the worker's. It relies on forgetVerdict having zeroed
// ambiguousCount and ambiguousCells for this generation, since the loop below adds to the count.
void MapEditor::showVerdict(const PictureVerdict& verdict) {
    verdictPending = false;
    const puzzle::GradeReport& g = verdict.grade;
    if (solverLabel) {
        switch (g.solve.verdict) {
            case puzzle::Verdict::LineSolvable:
                solverLabel->setString("unique, line by line");
                solverLabel->setColor(kGreen);
                break;
            case puzzle::Verdict::UniqueWithSearch:
                solverLabel->setString("unique, needs guessing");
                solverLabel->setColor(kOrange);
                break;
            case puzzle::Verdict::Multiple:
                // A search that gave up also arrives as Multiple, so gaveUp has to be looked at
                // before claiming that several solutions exist.
                solverLabel->setString(g.gaveUp ? "search gave up" : "several solutions");
                solverLabel->setColor(kRed);
                break;
            case puzzle::Verdict::NoSolution:
                solverLabel->setString("no solution");
                solverLabel->setColor(kRed);
                break;
        }
    }
    if (gradeLabel) gradeLabel->setString(g.grade > 0 ? "grade " + std::to_string(g.grade) : "");
    // A verdict without a cell list of exactly this grid's size draws no outlines, and the check
    // also keeps the index below inside differ.
    if (verdict.differ.size() != static_cast<size_t>(gridWidth) * static_cast<size_t>(gridHeight)) return;
    for (int r = 0; r < gridHeight; ++r)
        for (int c = 0; c < gridWidth; ++c) {
            // differ is stored row by row: in a grid 10 wide, row 2, column 3 is entry 23.
            ambiguousCells[r][c] = verdict.differ[static_cast<size_t>(r) * gridWidth + c];
            ambiguousCount += ambiguousCells[r][c];
        }
}

void MapEditor::copyToClipboard(const std::string& text) {
    clueTextShown = text;
    Clipboard::setText(text);
}

void MapEditor::draw(Renderer* renderer, const Transform& transform) {
    if (!renderer) return;
    gridCommand.init(0, transform);
    gridCommand.func = [this](Renderer* r, const Transform& t) { onDraw(r, t); };
    renderer->addCommand(gridCommand);
    // Over the covers of filled cells too, so after everything of global z 0.
    if (ambiguousCount > 0) {
        ambiguityCommand.init(1, transform);
        ambiguityCommand.func = [this](Renderer* r, const Transform& t) { onDrawAmbiguity(r, t); };
        renderer->addCommand(ambiguityCommand);
    }
}

void MapEditor::onDrawAmbiguity(Renderer* renderer, const Transform& transform) {
    if (!renderer) return;
    renderer->pushMatrix();
    renderer->loadMatrix(transform);
    for (int r = 0; r < gridHeight; ++r)
        for (int c = 0; c < gridWidth; ++c) {
            if (!ambiguousCells[r][c]) continue;
            const float inset = kAmbiguousInset * cellSize / kCell;
            // The outline is pulled in from the cell's edges by an amount that shrinks with the
            // cell, so neighbouring outlines stay apart at any grid size. y0 is the upper edge and
            // y1 the lower one, as y grows upwards.
            const float x0 = originX + cellSize * c + inset, x1 = originX + cellSize * (c + 1) - inset;
            const float y0 = originY - cellSize * r - inset, y1 = originY - cellSize * (r + 1) + inset;
            renderer->drawLine(Vec2(x0, y0), Vec2(x1, y0), 2.0f, kAmbiguous);
            renderer->drawLine(Vec2(x1, y0), Vec2(x1, y1), 2.0f, kAmbiguous);
            renderer->drawLine(Vec2(x1, y1), Vec2(x0, y1), 2.0f, kAmbiguous);
            renderer->drawLine(Vec2(x0, y1), Vec2(x0, y0), 2.0f, kAmbiguous);
        }
    renderer->popMatrix();
}

void MapEditor::onDraw(Renderer* renderer, const Transform& transform) {
    if (!renderer) return;
    renderer->pushMatrix();
    renderer->loadMatrix(transform);
    checkGraphicsError(renderer, __LINE__);
    const Color4B yellow(255, 255, 0, 255);
    const Color4B white(255, 255, 255, 255);
    // One line more than there are rows, so the grid is closed at the bottom: 10 rows give 11
    // lines, with 0, 5 and 10 thick and yellow.
    for (int i = 0; i <= gridHeight; ++i) {
        const bool major = i % 5 == 0;
        const float y = originY - cellSize * i;
        // Lines begin 200 points left of the grid, so the row clues stand between them; the
        // vertical lines reach up by the same amount for the column clues.
        renderer->drawLine(Vec2(originX - 200, y), Vec2(originX + cellSize * gridWidth, y),
                           major ? 2.0f : 1.0f, major ? yellow : white);
        checkGraphicsError(renderer, __LINE__);
    }
    for (int j = 0; j <= gridWidth; ++j) {
        const bool major = j % 5 == 0;
        const float x = originX + cellSize * j;
        renderer->drawLine(Vec2(x, originY + 200), Vec2(x, originY - cellSize * gridHeight),
                           major ? 2.0f : 1.0f, major ? yellow : white);
        checkGraphicsError(renderer, __LINE__);
    }
    renderer->popMatrix();
}

// ---------------------------------------------------------------------------------------------
// Input

void MapEditor::onTouchesBegan(const std::vector<Touch*>& touches, Event*) {
    if (touches.empty()) return;
    const Vec2 p = convertToNodeSpace(touches.front()->getLocation());
    // A new stroke may flip any cell again. This has to happen before MAKE or a cell touch is
    // handled below.
    strokeCells.clear();
    tv::log("[MapEditor] began (%.02f, %.02f)", p.x, p.y);

    for (int i = 0; i < puzzle::kStageTypes; ++i)
        if (menuRect(i).containsPoint(p)) {
            setTab(i);
            return;
        }
    if (kMakeRect.containsPoint(p)) {
        makeMap();
    } else if (kSaveRect.containsPoint(p)) {
        // Decided by the file field alone: "FILE" overwrites the stage loaded by MAKE, any other
        // text appends the drawing as a new stage that is not open.
        if (fileText == "FILE")
            saveDataMAP();
        else
            saveMap(false);
    } else if (kFileIndexRect.containsPoint(p)) {
        fileMode = 0;
        indexMode = 1;
        nameMode = 0;
    } else if (kFileRect.containsPoint(p)) {
        fileMode = 1;
        indexMode = 0;
        nameMode = 0;
    } else {
        // Any touch outside the tabs and buttons, a grid cell included, sends the keyboard to the
        // name field. At most one of the three modes is set, and field() depends on that.
        fileMode = 0;
        indexMode = 0;
        nameMode = 1;
    }

    const Vec2 cell = real2map(p);
    if (cell.x >= 0 && cell.x < gridWidth && cell.y >= 0 && cell.y < gridHeight) {
        lastCell = cell;
        checkHeart(cell);
    }
}

void MapEditor::onTouchesMoved(const std::vector<Touch*>& touches, Event*) {
    if (touches.empty()) return;
    const Vec2 cell = real2map(convertToNodeSpace(touches.front()->getLocation()));
    // Moves inside one cell end here. lastCell is also updated off the grid, so leaving and coming
    // back is noticed; strokeCells then decides whether the cell may flip.
    if (cell == lastCell) return;
    if (cell.x >= 0 && cell.x < gridWidth && cell.y >= 0 && cell.y < gridHeight) checkHeart(cell);
    lastCell = cell;
}

void MapEditor::onTouchesEnded(const std::vector<Touch*>& touches, Event*) {
    if (touches.empty()) return;
    const Vec2 p = convertToNodeSpace(touches.front()->getLocation());
    tv::log("pos= %f,%f", p.x, p.y);
    // Clues wait for the end of the stroke, so the clipboard and the solver are not busy with
    // every cell passed. Where the finger lifts counts: outside this area the clues keep their old
    // state.
    if (kStageRect.containsPoint(p)) computeHint();
}

// Returns a reference that onKeyReleased edits in place. The order of tests is the same as in
// fieldLabel() and in the choice of placeholder flag, and all three must agree, or typing would
// change one field and redraw another.
std::string& MapEditor::field() {
    return fileMode ? fileText : (indexMode ? indexText : nameText);
}

Label* MapEditor::fieldLabel() const {
    return fileMode ? fileLabel : (indexMode ? indexLabel : nameLabel);
}

void MapEditor::onKeyReleased(KeyCode key, Event*) {
    tv::log("Key with keycode %d released  [%d]  [%d]", static_cast<int>(key), 32, 97);
    std::string& text = field();
    if (key == KeyCode::KEY_F2) {
        leaveEditor();
        return;
    }
    // A field still showing what it said at start takes the first key as a new text: "[FILE]"
    // typed into is what was typed, not "FILEmine".
    const bool edits = key == KeyCode::KEY_BACKSPACE || key == KeyCode::KEY_F3 || keyCodeToChar(key) != 0;
    bool& placeholder = fileMode ? filePlaceholder : (indexMode ? indexPlaceholder : namePlaceholder);
    // The flag is cleared for good, so "FILE" or "-1" typed later is ordinary text; makeMap
    // compares the text itself and still takes it as the special value. Backspace on a placeholder
    // empties the whole field.
    if (edits && placeholder) {
        text.clear();
        placeholder = false;
    }
    if (key == KeyCode::KEY_BACKSPACE) {
        if (!text.empty()) text.pop_back();
    } else if (key == KeyCode::KEY_F3) {
        text.clear();
    } else if (const char c = keyCodeToChar(key)) {
        // At the limit further characters are dropped and the text stays as it is.
        if (text.size() < kFieldLimit) text += c;
    }
    if (Label* label = fieldLabel()) label->setString(bracketed(text));
}
