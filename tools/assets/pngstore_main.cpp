// pngstore: rewrites a picture the game loads in the form it decodes fastest, pixels unchanged.
//
//   pngstore PICTURE.png...
//
// The SVG rasteriser filters every row, and undoing those filters is half the time a full-screen
// picture takes to decode at start; unfiltered rows compressed harder come out smaller as well.
#include <cstdio>
#include <string>

#include "PngIo.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pngstore PICTURE.png...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        assets::Image image;
        std::string error;
        if (!assets::readPng(argv[i], image, error) || !assets::writePngForLoading(argv[i], image, error)) {
            std::fprintf(stderr, "pngstore: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
