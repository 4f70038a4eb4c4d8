// Fuzz target: the readers of outside puzzle formats keep every bound, and what they accept makes a
// stage that the writers turn into text read back the same.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "puzzle/PuzzleText.h"

// Parses the input as puzzle text and traps when the result breaks a rule. A refusal must carry an
// error and no puzzles; an accepted text must hold at least one puzzle with consistent sizes and
// row clues that fit. Puzzles with a goal that fit a stage are then written in three formats and
// parsed again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const puzzle::PuzzleParse p = puzzle::parsePuzzleText(text);
    if (!p.ok) {
        if (p.error.empty() || !p.puzzles.empty()) __builtin_trap();
        return 0;
    }
    if (p.puzzles.empty()) __builtin_trap();
    for (const puzzle::TextPuzzle& t : p.puzzles) {
        if (t.width < 1 || t.width > puzzle::kMaxTextSide || t.height < 1 || t.height > puzzle::kMaxTextSide)
            __builtin_trap();
        if (!t.rows.empty() && (t.rows.size() != static_cast<size_t>(t.height) ||
                                t.columns.size() != static_cast<size_t>(t.width)))
            __builtin_trap();
        if (!t.goal.empty() && t.goal.size() != static_cast<size_t>(t.width) * t.height) __builtin_trap();
        for (const auto& line : t.rows) {
            // The shortest line that holds the clues: their sum plus one gap between neighbours,
            // so 3 and 1 need 5 cells.
            long need = line.empty() ? 0 : static_cast<long>(line.size()) - 1;
            for (int v : line) {
                if (v <= 0) __builtin_trap();
                need += v;
            }
            if (need > t.width) __builtin_trap();
        }
        // Without a goal there are no cells to copy, and a larger side would overrun the stage
        // grid.
        if (t.goal.empty() || t.width > puzzle::kMaxSide || t.height > puzzle::kMaxSide) continue;
        puzzle::StageData s{};
        s.width = t.width;
        s.height = t.height;
        // The stage starts zeroed and the last byte is left alone, so a cut title still ends in a
        // null.
        std::memcpy(s.name, t.title.data(), std::min(t.title.size(), sizeof s.name - 1));
        for (int r = 0; r < t.height; ++r)
            for (int c = 0; c < t.width; ++c) s.grid[r][c] = t.goal[static_cast<size_t>(r) * t.width + c];
        const puzzle::TextPuzzle want = puzzle::puzzleOfStage(s);
        for (const std::string& out : {puzzle::writeNon(s), puzzle::writeXml(&s, 1), puzzle::writeGrid(s)}) {
            const puzzle::PuzzleParse back = puzzle::parsePuzzleText(out);
            // Only the goal is compared, not the title or clues.
            if (!back.ok || back.puzzles.size() != 1 || back.puzzles[0].goal != want.goal) __builtin_trap();
        }
        (void)puzzle::writeSvgSheet(&s, 1, 0);
    }
    return 0;
}
