// Appending stages to a stage file's text with the checks the editor makes before it writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "puzzle/StageData.h"
#include "puzzle/StageFile.h"

namespace puzzle {

// The two numbers the editor writes into a new stage's header (fifth and fourth fields).
inline constexpr int kNewStageValueB[kStageTypes] = {800, 420, 600, 800, 800};
constexpr int newStageValueA(int type) {
    return type + 1 < 3 ? type + 1 : 3;
}

struct AppendOutcome {
    bool ok = false;
    int firstId = 0;    // the id of the first appended stage: the count the file had
    std::string error;  // why nothing was appended, for the person who asked
};

// Builds in `out` the stage file `oldText`, of boards `side` cells wide (0: any), with one record
// per stage appended (ids from the file's count on; each stage's grid, size, values and name as
// given; open flags by `open`, missing ones 0). Refused, with `out` empty: a text that is empty
// (unless `allowNew`, which takes it as a file without stages), one that does not read back whole
// (fewer records than its count line says, or text after the last one: the new count would bury
// the damage, or the new record would sit where no reader finds it), one that would exceed
// kMaxStages, and any stage that appendStage refuses. `existing`, when given, receives the
// records the file holds. The reader's diagnostics go to `log`.
AppendOutcome appendStagesToText(std::string_view oldText, std::string_view fileName, int side, bool allowNew,
                                 const std::vector<StageData>& stages, const std::vector<bool>& open,
                                 std::string& out, const StageLog& log,
                                 std::vector<StageData>* existing = nullptr);

}  // namespace puzzle
