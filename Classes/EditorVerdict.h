// The editor's check of a drawing on a worker thread: verdict, grade and the cells two solutions
// disagree on, without the frame loop ever waiting for the search.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "puzzle/Grade.h"
#include "puzzle/StageData.h"

struct PictureVerdict {
    int generation = 0;  // the drawing it belongs to, as the editor numbered it
    puzzle::GradeReport grade;
    // Row-major, width x height: 1 where the two solutions found differ. Empty unless there are two.
    std::vector<uint8_t> differ;
};

// One worker that checks the drawings handed to it. Only the newest drawing matters to the designer:
// one still waiting when a newer one comes is dropped, and a search still running is told to stop.
class EditorVerdict {
public:
    // Boards the search may examine for one drawing before it says it gave up (some pictures of
    // noise would take minutes).
    static constexpr long kMaxSearchNodes = 4000;

    EditorVerdict() = default;
    // Stops the search under way (within one search board) and waits for the worker to end.
    ~EditorVerdict();
    EditorVerdict(const EditorVerdict&) = delete;
    EditorVerdict& operator=(const EditorVerdict&) = delete;

    void submit(const puzzle::StageData& picture, int generation);
    // The verdict finished last, once; false when none is new.
    bool take(PictureVerdict& out);
    // What the worker computes for a drawing.
    static PictureVerdict check(const puzzle::StageData& picture, int generation,
                                const std::atomic<bool>* cancel = nullptr);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};  // set under the mutex, read by the search without it
    bool hasJob_ = false;
    puzzle::StageData job_{};
    int jobGeneration_ = 0;
    bool hasResult_ = false;
    PictureVerdict result_;
    std::thread thread_;
};
