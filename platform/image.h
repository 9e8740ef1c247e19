#pragma once
// Image files: PNG pictures read into and written from RGBA pixels (screenshots, sprites, textures).

#include "platform/math.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

// RGBA pixels, 8 bits a channel, the top row first.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // The colour of a pixel, channels 0..1.
    Color at(int x, int y) const;
};

// Reads a PNG (or another image format the decoder knows) as RGBA; false when it cannot be read.
bool read_png(const std::filesystem::path& file, RgbaImage& out);
// Writes RGBA pixels as a PNG file. Throws BadInput when the file cannot be written.
void write_png(const std::filesystem::path& file, const RgbaImage& image);

}  // namespace platform
