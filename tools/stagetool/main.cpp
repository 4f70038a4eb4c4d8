// stagetool: import, export and grade stages (see Stagetool.h for the commands).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/stagetool/Stagetool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return stagetool::run(args, stdout, stderr);
}
