// Parser of the pixel-art page sources and of the page list.
#include "tools/stagegen/PictureSource.h"

#include <fstream>
#include <sstream>

namespace stagegen {
namespace {

// Turns page sources and the page list into records line by line, and moves whole files to and
// from strings in binary mode. The parsers do not stop at a fault: they append a message and go
// on, so one run can show many faults at once. A caller therefore has to look at whether the error
// list grew before it uses the result.
std::string where(const std::string& file, int line) {
    return file + ":" + std::to_string(line) + ": ";
}

bool sheetNameOk(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!ok) return false;
    }
    return true;
}

// getline splits at '\n' only, so a file with CRLF line ends leaves a '\r' on each line. Unless
// stripped, it would make a row of 5 cells measure 6.
std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

}  // namespace

Page parsePage(const std::string& text, const std::string& fileName, int size, const std::string& sheet,
               std::vector<std::string>& errors) {
    Page page;
    page.size = size;
    page.sheet = sheet;
    if (!sheetNameOk(sheet)) errors.push_back(fileName + ": sheet name must be letters and digits only");
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    Picture* cur = nullptr;
    // Checks the picture that has just ended, so it has to run before cur moves to the next one.
    // It can only find too few rows, since the loop never stores more than size.
    auto finish = [&]() {
        if (cur && static_cast<int>(cur->rows.size()) != size)
            errors.push_back(where(fileName, cur->line) + "picture '" + cur->name + "' has " +
                             std::to_string(cur->rows.size()) + " rows, expected " + std::to_string(size));
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trimRight(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '>') {
            finish();
            std::string name = line.substr(1);
            while (!name.empty() && name.front() == ' ') name.erase(name.begin());
            if (name.empty()) errors.push_back(where(fileName, lineNo) + "empty picture name");
            if (name.size() > 31) errors.push_back(where(fileName, lineNo) + "name longer than 31 bytes");
            if (name.find(',') != std::string::npos)
                errors.push_back(where(fileName, lineNo) + "a name must not hold a comma");
            page.pictures.push_back(Picture{name, {}, lineNo});
            // Taken anew after each push, because the push may move the vector's storage and leave
            // the old pointer dangling.
            cur = &page.pictures.back();
            continue;
        }
        if (!cur) {
            errors.push_back(where(fileName, lineNo) + "row before the first picture name");
            continue;
        }
        // A row of the wrong length is reported but still stored below, so the same fault does not
        // also cause a message about missing rows.
        if (static_cast<int>(line.size()) != size) {
            errors.push_back(where(fileName, lineNo) + "row of " + std::to_string(line.size()) +
                             " cells, expected " + std::to_string(size));
        }
        for (char c : line) {
            if (c != '#' && c != '.') {
                errors.push_back(where(fileName, lineNo) + "cells are '#' or '.', found '" +
                                 std::string(1, c) + "'");
                break;
            }
        }
        if (static_cast<int>(cur->rows.size()) >= size) {
            errors.push_back(where(fileName, lineNo) + "too many rows in '" + cur->name + "'");
        } else {
            cur->rows.push_back(line);
        }
    }
    // No '>' line follows the last picture, so its row count is checked here.
    finish();
    if (static_cast<int>(page.pictures.size()) != kPageStages)
        errors.push_back(fileName + ": " + std::to_string(page.pictures.size()) + " pictures, a page holds " +
                         std::to_string(kPageStages));
    return page;
}

std::vector<PageRef> parsePageList(const std::string& text, const std::string& fileName,
                                   std::vector<std::string>& errors) {
    std::vector<PageRef> out;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trimRight(raw);
        // In the list '#' opens a comment, unlike in a page source, where it is a filled cell. The
        // text before it is trimmed again, so a line holding only a comment becomes empty and is
        // skipped.
        size_t hash = line.find('#');
        if (hash != std::string::npos) line = trimRight(line.substr(0, hash));
        if (line.empty()) continue;
        std::istringstream fields(line);
        PageRef ref;
        std::string extra;
        // Reading extra succeeds only when a third field exists. "10 a" passes, "10 a b" fails on
        // the extra field and "12 a" fails because 12 is no multiple of 5.
        if (!(fields >> ref.size >> ref.sheet) || (fields >> extra) || ref.size < 5 || ref.size > 25 ||
            ref.size % 5 != 0) {
            errors.push_back(where(fileName, lineNo) +
                             "expected '<size> <sheet>' with size 5, 10, 15, 20 or 25");
            continue;
        }
        out.push_back(ref);
    }
    return out;
}

// When the file cannot be opened, out keeps its old value. An empty file counts as read and gives
// an empty string.
bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

}  // namespace stagegen
