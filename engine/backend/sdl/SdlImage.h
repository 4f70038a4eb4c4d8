// Decoding a PNG file straight into memory the caller owns (a software texture's own pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tv {

// Byte order of each 4-byte pixel the decoder writes.
enum class PixelOrder { Rgba, Bgra };

// Called once the file's header is known sound, with its size and whether any pixel may be
// translucent (false: every pixel decodes with alpha 255); returns where the rows go, top first,
// `pitch` bytes apart (at least width * 4), or null to stop without decoding.
using PixelTarget = std::function<uint8_t*(int width, int height, bool mayBeTranslucent, size_t& pitch)>;

// The checks and the log lines of decodeImageFile; false when the file is refused, cannot be
// decoded, or the target gave no memory (the rows written so far are then meaningless).
bool decodeImageFileInto(const std::string& path, PixelOrder order, const PixelTarget& target);

}  // namespace tv
