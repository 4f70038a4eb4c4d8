// picruns: writes beside each picture the runs file the game loads instead, when that pays.
//
//   picruns PICTURE.png...
//
// A drawn picture of flat colours is a few ten thousand runs of equal pixels; filling those is a
// tenth of the time decoding the PNG takes (a full-screen picture: 4 ms of the frame that first
// shows it). Written only for pictures of at least 256 x 256 pixels whose runs take at most a
// quarter of their raw pixels; otherwise a runs file left from before is removed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "PngIo.h"
#include "engine/render/PictureRuns.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: picruns PICTURE.png...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string beside = tv::runs::besidePath(path);
        assets::Image image;
        std::string error;
        if (beside.empty() || !assets::readPng(path, image, error)) {
            std::fprintf(stderr, "picruns: %s: %s\n", path.c_str(),
                         beside.empty() ? "not a .png" : error.c_str());
            return 1;
        }
        const std::string file = tv::runs::encode(image.width, image.height, image.rgba.data());
        std::error_code ec;
        if (static_cast<long long>(image.width) * image.height < 256 * 256 ||
            file.size() > image.rgba.size() / 4) {
            std::filesystem::remove(beside, ec);
            continue;
        }
        const std::string scratch = beside + ".tmp";
        {
            std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
            out.write(file.data(), static_cast<std::streamsize>(file.size()));
            if (!out.flush()) {
                std::fprintf(stderr, "picruns: cannot write %s\n", scratch.c_str());
                return 1;
            }
        }
        std::filesystem::rename(scratch, beside, ec);
        if (ec) {
            std::fprintf(stderr, "picruns: cannot write %s: %s\n", beside.c_str(), ec.message().c_str());
            return 1;
        }
    }
    return 0;
}
