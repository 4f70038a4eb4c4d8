// The desktop program's command line: options, their checks and the --help text.
#pragma once

#include <string>
#include <vector>

namespace desktop {

struct Options {
    std::vector<std::string> resources;  // resource roots in search order (first wins)
    std::string dataDir;
    std::string rankingUrl;
    bool rankingUrlSet = false;
    bool headless = false;
    bool frameSet = false;
    int frameWidth = 0, frameHeight = 0;
    std::string script;
    bool editor = false;
    std::string logFile;
    bool help = false;
    bool version = false;
};

// False with a message for the user when the command line is not usable.
bool parseCommandLine(int argc, char** argv, Options& out, std::string& error);
// "WxH" with both sides whole numbers from 1 to 16384.
bool parseFrameSize(const std::string& text, int& width, int& height);
std::string helpText(const char* programName);

}  // namespace desktop
