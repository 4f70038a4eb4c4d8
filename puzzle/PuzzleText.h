// Nonogram puzzles in the formats designers trade them in: .non clues, the puzzle XML, and #/. grids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/StageData.h"

namespace puzzle {

enum class PuzzleFormat { Non, Xml, Grid };
const char* puzzleFormatName(PuzzleFormat format);

// One puzzle as a file gives it: clues, a picture, or both. Sizes are as written (the readers
// accept up to kMaxTextSide a side, so a puzzle of a size the game lacks can be named as such).
struct TextPuzzle {
    std::string title;  // as written, may be empty
    int width = 0;
    int height = 0;
    std::vector<std::vector<int>> rows;     // run lengths per row, top first; {} is an empty line
    std::vector<std::vector<int>> columns;  // per column, leftmost first; empty when only a goal
    std::vector<int8_t> goal;               // width * height cells, row-major, 0/1; empty when none
    int line = 1;                           // where the puzzle starts in its file
};

inline constexpr int kMaxTextSide = 200;

struct PuzzleParse {
    bool ok = false;
    PuzzleFormat format = PuzzleFormat::Non;
    std::vector<TextPuzzle> puzzles;  // at least one when ok
    int errorLine = 0;                // the line the error is about, when !ok
    std::string error;                // e.g. "row clue 3: runs need 12 cells, the row has 10"
};

// Guesses the format from the text (a '<' first: XML; a '#' or '.' first: a grid; else .non) and
// reads it. Every count, number and length is checked against the text and kMaxTextSide before it
// is used, so no input makes the readers allocate more than a small multiple of its own size.
// Clues are checked against their line length: a bad clue line fails the file with its number.
PuzzleParse parsePuzzleText(std::string_view text);
PuzzleParse parseNon(std::string_view text);
PuzzleParse parseXml(std::string_view text);
PuzzleParse parseGrid(std::string_view text);

// A stage's clues (from its solution, as the game shows them) and picture as a TextPuzzle.
TextPuzzle puzzleOfStage(const StageData& s);

// Writers. Each gives the clues and, where the format has one, the solution; names are written
// so the readers above give them back (quotes, markup and line breaks cannot break the file).
std::string writeNon(const StageData& s);
std::string writeXml(const StageData* stages, int count);  // one <puzzleset>, a <puzzle> each
std::string writeGrid(const StageData& s);
// A printable sheet: the empty grids with their clues, laid out as the stage list lays out a page
// (8 across, 10 down, by index), each with its number (index + 1) and name. `first` is the index of
// stages[0]; the sheet fits an A4 page.
std::string writeSvgSheet(const StageData* stages, int count, int first);

}  // namespace puzzle
