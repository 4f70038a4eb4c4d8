// The editor's drawing check on its worker thread.
#include "EditorVerdict.h"

#include <utility>

EditorVerdict::~EditorVerdict() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        cancel_ = true;
    }
    wake_.notify_all();
    // A checker that never got a drawing has no thread to join. The lock is released by now, since
    // the worker needs it to wake, see stop_ and return.
    if (thread_.joinable()) thread_.join();
}

void EditorVerdict::submit(const puzzle::StageData& picture, int generation) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = picture;
        jobGeneration_ = generation;
        hasJob_ = true;
        cancel_ = true;  // whatever runs now is for an older drawing
        // The worker starts with the first drawing and then serves all later ones.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

bool EditorVerdict::take(PictureVerdict& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasResult_) return false;
    out = std::move(result_);
    hasResult_ = false;
    return true;
}

PictureVerdict EditorVerdict::check(const puzzle::StageData& picture, int generation,
                                    const std::atomic<bool>* cancel) {
    PictureVerdict v;
    v.generation = generation;
    puzzle::SolveDetail detail;
    v.grade = puzzle::gradeStage(picture, kMaxSearchNodes, &detail, cancel);
    if (detail.solutions.size() >= 2) {
        const auto& a = detail.solutions[0];
        const auto& b = detail.solutions[1];
        v.differ.resize(a.size());
        // Solutions 1,0,1 and 1,1,0 give 0,1,1.
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) v.differ[i] = a[i] != b[i] ? 1 : 0;
    }
    return v;
}

void EditorVerdict::run() {
    for (;;) {
        puzzle::StageData picture;
        int generation = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || hasJob_; });
            if (stop_) return;
            picture = job_;
            generation = jobGeneration_;
            hasJob_ = false;
            // Cleared under the same lock that takes the job, so a submit coming later sets it
            // again and stops this search; clearing it after unlocking could erase that request.
            cancel_ = false;
        }
        // Runs without the lock, so submit and take need not wait for the search.
        PictureVerdict v = check(picture, generation, &cancel_);
        std::lock_guard<std::mutex> lock(mutex_);
        // A cancelled search also stores its verdict, replacing one not yet taken; its generation
        // tells which drawing it belongs to.
        result_ = std::move(v);
        hasResult_ = true;
    }
}
