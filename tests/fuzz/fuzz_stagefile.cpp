// Fuzz target: the stage-file reader stays inside its tables; its fast path reads as the checked one.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "puzzle/StageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static puzzle::StageData stages[puzzle::kMaxStages];
    static uint8_t open[puzzle::kMaxStages];
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto report = puzzle::readStageFile(text, "fuzz.dat", stages, open, [](const std::string&) {});
    if (report.count < 0 || report.count > puzzle::kMaxStages) __builtin_trap();
    for (int i = 0; i < report.count; ++i) {
        const auto& s = stages[i];
        if (s.width < 5 || s.width > 25 || s.height < 5 || s.height > 25) __builtin_trap();
        if (strnlen(s.name, sizeof s.name) >= sizeof s.name) __builtin_trap();
        if (open[i] > 1) __builtin_trap();
    }
    // What the writer makes of it must read back to the same records.
    std::string again = puzzle::writeStageFile(stages, open, report.count);
    static puzzle::StageData back[puzzle::kMaxStages];
    static uint8_t backOpen[puzzle::kMaxStages];
    auto second = puzzle::readStageFile(again, "again.dat", back, backOpen, [](const std::string&) {});
    if (second.count != report.count) __builtin_trap();
    for (int i = 0; i < report.count; ++i) {
        // The writer turns a line break inside a name into a space; nothing else may change.
        char expected[sizeof stages[i].name];
        std::memcpy(expected, stages[i].name, sizeof expected);
        for (char& c : expected)
            if (c == '\r' || c == '\n') c = ' ';
        if (std::memcmp(&back[i].grid, &stages[i].grid, sizeof back[i].grid) != 0 ||
            std::strcmp(back[i].name, expected) != 0)
            __builtin_trap();
    }
    // As the game reads it, for one board size: records of other sizes are skipped, never loaded.
    const int side = 5 * (1 + static_cast<int>(size % 5));
    auto typed = puzzle::readStageFile(
        text, "typed.dat", back, backOpen, [](const std::string&) {}, side);
    if (typed.count < 0 || typed.count > report.count) __builtin_trap();
    for (int i = 0; i < typed.count; ++i)
        if (back[i].width != side || back[i].height != side || back[i].id != i) __builtin_trap();
    // The fast path for well-formed records reads exactly as the checked reader: same report, same
    // log lines, same table bytes, nothing written past the count. Small tables keep a run quick.
    constexpr int kSmall = 40;
    static puzzle::StageData fastStages[kSmall];
    static puzzle::StageData checkedStages[kSmall];
    static uint8_t fastOpen[kSmall];
    static uint8_t checkedOpen[kSmall];
    std::memset(fastStages, 0x5A, sizeof fastStages);
    std::memset(checkedStages, 0x5A, sizeof checkedStages);
    std::memset(fastOpen, 0x5A, sizeof fastOpen);
    std::memset(checkedOpen, 0x5A, sizeof checkedOpen);
    std::string fastLog;
    std::string checkedLog;
    const auto fast = puzzle::readStageFile(
        text, "f.dat", fastStages, fastOpen, kSmall, [&](const std::string& line) { fastLog += line + "\n"; },
        side);
    const auto checked = puzzle::readStageFileChecked(
        text, "f.dat", checkedStages, checkedOpen, kSmall,
        [&](const std::string& line) { checkedLog += line + "\n"; }, side);
    if (fast.count != checked.count || fast.declaredCount != checked.declaredCount ||
        fast.emptyText != checked.emptyText || fast.trailingText != checked.trailingText ||
        fast.problems != checked.problems || fastLog != checkedLog ||
        std::memcmp(fastStages, checkedStages, sizeof fastStages) != 0 ||
        std::memcmp(fastOpen, checkedOpen, sizeof fastOpen) != 0)
        __builtin_trap();
    return 0;
}
