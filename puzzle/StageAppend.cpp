// The appending writer's checks, shared by the editor and the stage tool.
#include "puzzle/StageAppend.h"

namespace puzzle {

// Builds a stage file's new text in memory: it reads the old text back, refuses it if stages are
// missing or text is left over, then appends the new stages one by one. Each append works on the
// text the previous one produced. Results are handed over only after the last append succeeds; on
// failure out is empty, existing is untouched and result.error gives the reason.
AppendOutcome appendStagesToText(std::string_view oldText, std::string_view fileName, int side, bool allowNew,
                                 const std::vector<StageData>& stages, const std::vector<bool>& open,
                                 std::string& out, const StageLog& log, std::vector<StageData>* existing) {
    AppendOutcome result;
    // Cleared before oldText is read, so oldText must not be a view into out.
    out.clear();
    const std::string name(fileName);
    if (oldText.empty() && !allowNew) {
        result.error = name + " is missing, empty or unreadable";
        return result;
    }
    std::vector<StageData> records(kMaxStages);
    std::vector<uint8_t> flags(kMaxStages);
    int count = 0;
    if (!oldText.empty()) {
        const StageFileReport report =
            readStageFile(oldText, fileName, records.data(), flags.data(), kMaxStages, log, side);
        // Zero stages read with problems reported is refused even when the declared count is 0,
        // since 0 < 0 alone would let it pass.
        if (report.count < report.declaredCount || (report.count == 0 && report.problems > 0)) {
            result.error = name + " holds " + std::to_string(report.count) +
                           " complete stages, its count line says " + std::to_string(report.declaredCount);
            return result;
        }
        if (report.trailingText) {
            result.error = name + " does not read back whole: text follows its last stage";
            return result;
        }
        count = report.count;
    }
    if (count + static_cast<long long>(stages.size()) > kMaxStages) {
        result.error = name + ": " + std::to_string(count) + " stages and " + std::to_string(stages.size()) +
                       " more exceed the " + std::to_string(kMaxStages) + " a type can hold";
        return result;
    }
    std::string content(oldText);
    std::string next;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        StageData stage = stages[i];
        // With 12 stages read, three new ones get ids 12, 13 and 14, whatever ids they came with.
        stage.id = count + static_cast<int>(i);
        // open may be shorter than stages; entries past its end count as false.
        const AppendStatus status = appendStage(content, stage.id, stage, i < open.size() && open[i], next);
        if (status != AppendStatus::Ok) {
            result.error = "cannot append to " + name + ": " + appendStatusText(status);
            return result;
        }
        content.swap(next);
    }
    if (existing) {
        records.resize(static_cast<std::size_t>(count));
        *existing = std::move(records);
    }
    out = std::move(content);
    result.ok = true;
    result.firstId = count;
    return result;
}

}  // namespace puzzle
