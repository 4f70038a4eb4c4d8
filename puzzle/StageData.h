// The stage record shared by the game, the editor and the tools, with the stage-type helpers.
#pragma once

#include <type_traits>

namespace puzzle {

inline constexpr int kMaxSide = 25;      // largest board side: grids are sized for it
inline constexpr int kMaxStages = 1500;  // capacity of one stage type in the catalogue
inline constexpr int kMaxRuns = 10;      // a clue list holds at most this many numbers
inline constexpr int kStageTypes = 5;    // 5x5, 10x10, 15x15, 20x20, 25x25
inline constexpr int kMinSide = 5;
inline constexpr int kNameSize = 32;  // name bytes including the terminating NUL

// Cell values of a solution grid.
inline constexpr int kCellEmpty = 0;
inline constexpr int kCellFilled = 1;
inline constexpr int kCellGivenFilled = 4;  // filled, and already filled when the board opens
inline constexpr int kCellGivenEmpty = 5;   // empty, and already marked X when the board opens

// One stage. Kept a trivial aggregate so the catalogue's 7500 records can be copied whole and
// `StageData s{};` is all zeros.
struct StageData {
    int id;
    int width;
    int height;
    int valueA;
    int valueB;
    char name[kNameSize];
    int grid[kMaxSide][kMaxSide];  // [row][column], row 0 at the top
};
static_assert(std::is_trivial_v<StageData> && std::is_standard_layout_v<StageData>);

// Board side of a stage type, 5 for type 0 up to 25 for type 4; 0 for a type out of range.
constexpr int sideForType(int type) {
    return (type >= 0 && type < kStageTypes) ? (type + 1) * 5 : 0;
}

// Stage type of a board side (5 -> 0 ... 25 -> 4); -1 for any other side.
constexpr int typeForSide(int side) {
    return (side >= kMinSide && side <= kMaxSide && side % 5 == 0) ? side / 5 - 1 : -1;
}

// Resource name of the stage file of a type, "data/map_5.dat" ... "data/map_25.dat";
// an empty string for a type out of range.
constexpr const char* stageFileName(int type) {
    constexpr const char* kNames[kStageTypes] = {"data/map_5.dat", "data/map_10.dat", "data/map_15.dat",
                                                 "data/map_20.dat", "data/map_25.dat"};
    return (type >= 0 && type < kStageTypes) ? kNames[type] : "";
}

}  // namespace puzzle
