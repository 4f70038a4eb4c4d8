// Clue lists of one row (LeftHint) or column (TopHint) with the labels that show them.
#pragma once

#include <vector>

#include "engine/base/Types.h"
#include "puzzle/StageData.h"

namespace tv {
class Label;
}

// A row's clue, drawn left of the grid. labels[k] shows nums[count - 1 - k]: the labels are
// laid out from the grid's edge outwards, so the last number comes first.
struct LeftHint {
    int count = 0;
    int nums[puzzle::kMaxRuns] = {};
    // Owned by the board layer; a clue list only points at them. A label that could not be made
    // (missing font) stays as a null entry so the indices keep lining up with nums.
    std::vector<tv::Label*> labels;
};

// A column's clue, drawn above the grid. labels[k] shows nums[k].
struct TopHint {
    int count = 0;
    int nums[puzzle::kMaxRuns] = {};
    std::vector<tv::Label*> labels;
};
