// Fuzz target: a stage and a list of moves, undos, redos and hints read from the input, with every board rule
// checked after each.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "puzzle/Board.h"
#include "tests/puzzle/BoardChecks.h"

namespace {

// The input as a stream of choices; past its end every choice is 0.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    int below(int n) {
        if (n <= 0) return 0;
        const unsigned v = n > 256 ? (next() << 8 | next()) : next();
        return static_cast<int>(v % static_cast<unsigned>(n));
    }
    bool done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    const int side = 5 * (1 + in.below(5));
    const puzzle::StageData stage = boardcheck::randomStage(in, side, 25 + in.below(50));
    puzzle::Board board(stage);
    board.place(boardcheck::givenCells(stage));
    bool autoFill = in.below(2) == 1;
    std::string history;
    for (int step = 0; step < 400 && !in.done(); ++step) {
        std::string did;
        std::string err = boardcheck::randomAction(board, in, autoFill, did);
        history += did + "\n";
        if (err.empty()) err = boardcheck::invariants(board);
        if (!err.empty()) {
            std::fprintf(stderr, "board rule broken: %s\nside %d, after:\n%sgrid %s\n", err.c_str(), side,
                         history.c_str(), boardcheck::gridText(board).c_str());
            std::abort();
        }
    }
    return 0;
}
