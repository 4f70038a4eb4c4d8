// The stage tool's commands: import puzzles of the outside formats, export stages, grade them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace stagetool {

// stagetool import FILE... --into DIR/map_<size>.dat [--name NAME] [--max-nodes N]
// stagetool export DIR/map_<size>.dat [--stage N | --page P] --format non|xml|grid|svg [--out PATH]
// stagetool grade FILE... [--max-nodes N]
// What each file and stage came to goes to `out`, problems with the command or the files to `err`.
// Exit status: 0 all done; 1 some file or puzzle was not taken (import) or a file read with
// problems; 2 a bad command line, or a file that cannot be read or written.
int run(const std::vector<std::string>& args, FILE* out, FILE* err);

// The name a stage gets from outside text: printable ASCII, a comma as a space (it would end the
// header field), other characters as '?', cut to 31 bytes; empty text gives `fallback`.
std::string stageName(const std::string& text, const std::string& fallback);

}  // namespace stagetool
