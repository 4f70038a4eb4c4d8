// The desktop stage editor: a drawing grid with live clues, picture slicing and the writers of the stage
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "puzzle/PageSlice.h"
#include "puzzle/StageData.h"
#include "puzzle/StageFile.h"

namespace tv {
struct Image;
class EventListenerKeyboard;
class EventListenerTouchAllAtOnce;
class Label;
class Sprite;
class SpriteBatchNode;
}  // namespace tv

class EditorVerdict;
class GameData;
struct PictureVerdict;

// A page picture is a PNG file; bytes without the PNG signature, or whose chunks do not fit in
// them, are refused before any decoder sees them (the picture library would try every format it
// knows on them, and read on past the end of a damaged file).
bool decodePagePicture(const uint8_t* data, size_t size, tv::Image& out);

class MapEditor : public tv::Layer {
public:
    static constexpr float kDesignWidth = 2400;
    static constexpr float kDesignHeight = 2500;
    static constexpr float kCell = 90;
    static constexpr size_t kFieldLimit = 20;  // characters a text field takes from the keyboard

    ~MapEditor() override;
    bool init() override;
    void draw(tv::Renderer* renderer, const tv::Transform& transform) override;
    // Takes the worker's verdict of the drawing, when it has come.
    void update(float dt) override;

    static tv::Scene* createScene();
    static MapEditor* create();

    // Screen and files.
    void setTab(int t);
    void makeMap();
    void loadData(int index);
    void loadFileMakeData();
    void saveMap(bool open);
    void saveDataMAP();
    // False (an "ERROR" box shown) when the file was left as it was.
    bool saveFile();
    int getStageCount(int type);
    // F2: the catalogue again, the game's window and resolution, and the stage-select screen.
    void leaveEditor();

    // Grid.
    tv::Vec2 map2real(const tv::Vec2& cell);
    tv::Vec2 real2map(const tv::Vec2& point);
    void checkHeart(const tv::Vec2& cell);
    void computeHint();
    std::string getHintLeftDataAdmin(const int* runs, int count);
    std::string getHintTopDataAdmin(const int* runs, int count);
    void copyToClipboard(const std::string& text);

    void onTouchesBegan(const std::vector<tv::Touch*>& touches, tv::Event* event);
    void onTouchesMoved(const std::vector<tv::Touch*>& touches, tv::Event* event);
    void onTouchesEnded(const std::vector<tv::Touch*>& touches, tv::Event* event);
    void onKeyReleased(tv::KeyCode key, tv::Event* event);

    tv::EventListenerTouchAllAtOnce* touchListener = nullptr;
    tv::EventListenerKeyboard* keyListener = nullptr;
    tv::Size visibleSize;
    int tab = 0;
    int editIndex = 0;
    int newStageIndex = 0;
    int gridWidth = 0;
    int gridHeight = 0;
    int valueA = 1;
    int valueB = 800;
    char stageName[puzzle::kNameSize] = {};
    int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    float originX = 250;
    float originY = 2100;
    tv::Vec2 lastCell{-1, -1};
    int fileMode = 1;
    int indexMode = 0;
    int nameMode = 0;
    tv::Sprite* covers[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    tv::SpriteBatchNode* cellBatch = nullptr;
    int filledCount = 0;
    tv::Label* tabLabels[puzzle::kStageTypes] = {};
    tv::Label* makeLabel = nullptr;
    tv::Label* saveLabel = nullptr;
    tv::Label* nameLabel = nullptr;
    tv::Label* fileLabel = nullptr;
    tv::Label* indexLabel = nullptr;
    tv::Label* countLabel = nullptr;
    // Beside the count: whether the picture on the grid has one solution that line logic finds.
    tv::Label* solverLabel = nullptr;
    // Below the verdict: the difficulty grade, 1 (simple overlaps) to 5 (guessing), of a drawing
    // with one solution.
    tv::Label* gradeLabel = nullptr;
    // Cells in which two solutions of the drawing differ, outlined on the grid: where a cell added
    // or taken away can make the picture unique. None unless the drawing has several solutions.
    uint8_t ambiguousCells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    int ambiguousCount = 0;
    // The drawing needs the search, which runs on a worker; its verdict comes on a later frame.
    bool verdictPending = false;
    std::string nameText;
    std::string fileText;
    std::string indexText;
    // True while a field shows its text from the start, which the first key replaces.
    bool namePlaceholder = true;
    bool filePlaceholder = true;
    bool indexPlaceholder = true;
    // The side of a cell on screen: kCell, or less for a grid that would not fit the grid area.
    float cellSize = kCell;
    std::vector<tv::Vec2> strokeCells;
    std::vector<tv::Label*> clueLabels;
    tv::CustomCommand gridCommand;
    // The stage MAKE loaded (type and index), which SAVE with "FILE" writes back; none until then.
    bool editLoaded = false;
    int editType = 0;
    std::string clueTextShown;  // the clue text of the last computeHint

private:
    struct FileState;
    void onDraw(tv::Renderer* renderer, const tv::Transform& transform);
    void onDrawAmbiguity(tv::Renderer* renderer, const tv::Transform& transform);
    tv::Label* addLabel(const std::string& text, const tv::Vec2& position, const tv::Color3B& color,
                        const std::string& name);
    tv::Label* fieldLabel() const;
    std::string& field();
    void clearGrid();
    void updateSolverLabel();
    void forgetVerdict();
    void showVerdict(const PictureVerdict& verdict);
    bool nameUsable();
    // False (an "ERROR" box shown) when no cell of the grid is filled.
    bool gridHasPicture();
    float cellSizeFor(int side);
    // The stage file of `type` as it is now; false (a box shown) when it cannot be written safely:
    // unreadable, shorter than its count, or, for an append, with text after its last record.
    bool readStageFileForWrite(int type, FileState& out, bool append);
    // Writes `text` and reads the file back: it must hold `count` records, `written` from index
    // `first` on. False (a box shown, the old text put back) otherwise.
    bool writeStageText(const FileState& file, const std::string& text, int count, int first,
                        const std::vector<puzzle::StageData>& written, const std::vector<uint8_t>& open);
    puzzle::StageFileReport readStages(const std::string& text, const std::string& path, int type,
                                       puzzle::StageData* stages, uint8_t* open);
    // Appends one record per picture (only their grids are read) to the stage file of `tab` in one
    // write, on a page of their own when `wholePage`; false (a box shown) when the file was left as
    // it was.
    bool appendStages(const std::vector<puzzle::StageData>& pictures, const std::vector<bool>& open,
                      bool wholePage = false);
    puzzle::StageData gridPicture() const;

    GameData* data = nullptr;
    tv::CustomCommand ambiguityCommand;
    std::unique_ptr<EditorVerdict> verdictWorker;
    int verdictGeneration = 0;  // numbers the drawings, so a late verdict of an older one is ignored
    bool leaving = false;
    int appendedFillers = 0;  // empty open stages the last append put before a slice
};
