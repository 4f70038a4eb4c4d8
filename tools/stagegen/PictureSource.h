// Reading the designers' pixel-art page sources and the page list that orders them into stage files.
#pragma once

#include <string>
#include <vector>

#include "puzzle/PageSlice.h"

namespace stagegen {

// One picture of a page: its stage name and its rows, '#' for a filled cell and '.' for an empty one.
struct Picture {
    std::string name;
    std::vector<std::string> rows;
    int line = 0;  // where its "> name" line is in the source, for messages
};

// One page of 80 pictures, the source of one sheet "map/<size>/<sheet>.png".
struct Page {
    int size = 0;
    std::string sheet;  // letters and digits only: the editor's file field accepts nothing else
    std::vector<Picture> pictures;
};

// The layout the editor slices, from the one slicing rule.
inline constexpr int kBlockColumns = puzzle::kPageColumns;
inline constexpr int kBlockRows = puzzle::kPageRows;
inline constexpr int kPageStages = puzzle::kPageBlocks;

// Parses a page source. Format, one item a line:
//   ; a comment            (blank lines are ignored too)
//   > Name of the picture  (starts a picture; its `size` rows follow)
//   #..##.                 (one row: '#' filled, '.' empty, exactly `size` characters)
// Every problem is appended to `errors` as "file:line: message"; the page is usable only when
// no error was added.
Page parsePage(const std::string& text, const std::string& fileName, int size, const std::string& sheet,
               std::vector<std::string>& errors);

struct PageRef {
    int size = 0;
    std::string sheet;
};

// Parses the page list: lines "<size> <sheet>" in stage order, '#' starts a comment.
std::vector<PageRef> parsePageList(const std::string& text, const std::string& fileName,
                                   std::vector<std::string>& errors);

bool readWholeFile(const std::string& path, std::string& out);
bool writeWholeFile(const std::string& path, const std::string& data);

}  // namespace stagegen
