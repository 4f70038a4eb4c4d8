// Pictures stored as runs of equal pixels: the build writes one beside a drawn picture whose runs
// are few, and loading it is a fill per run instead of a PNG decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tv {

struct Image;

namespace runs {

// "TVRUNS" 0x01 '\n', width and height as 32-bit little-endian numbers, then runs in reading
// order (rows from the top, across row ends): a run length as a base-128 number, low groups
// first, each group's high bit saying another follows, then the run's r, g, b, a bytes. The runs
// cover the picture exactly.
inline constexpr char kMagic[8] = {'T', 'V', 'R', 'U', 'N', 'S', 0x01, '\n'};

// The file of w x h RGBA pixels (rows from the top).
std::string encode(int width, int height, const uint8_t* rgba);
// False, saying why, for anything but a whole well-formed file of an allowed size.
bool decode(const uint8_t* data, size_t size, Image& out, std::string& error);

// Called once the whole file is known sound, with its size and whether any pixel is translucent;
// returns where the rows go, top first, `pitch` bytes apart (at least width * 4), or null to
// stop. Nothing is written before it is called, so a refused file leaves the target untouched.
using RowsTarget = std::function<uint8_t*(int width, int height, bool translucent, size_t& pitch)>;
// The same into the caller's rows; `bgra` writes each pixel's bytes as b, g, r, a.
bool decodeInto(const uint8_t* data, size_t size, bool bgra, const RowsTarget& target, std::string& error);

// Where the runs file of a picture would be: "Image/bg.png" -> "Image/bg.runs" (empty for a name
// not ending in ".png").
std::string besidePath(const std::string& picturePath);

}  // namespace runs

// Decodes the picture at `path`, from the runs file beside it when there is one of the same
// size, else from the picture file itself. Logs and returns false when neither gives pixels.
bool decodePictureFile(const std::string& path, Image& out);
// Only the runs file beside the picture at `path`, into the caller's rows: false (without a word)
// when there is none, false and logged when it is damaged or not of the picture's size, and then
// the target has not been called.
bool decodeRunsBeside(const std::string& path, bool bgra, const runs::RowsTarget& target);

}  // namespace tv
