// PNG reading and writing on stb_image.

#include "platform/image.h"

#include "platform/error.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>

namespace platform {

// A position outside the picture reads as transparent black instead of failing. Inside, rows are
// packed without padding, so in a picture 10 wide pixel (3, 2) starts at byte (2 * 10 + 3) * 4 =
// 92.
Color RgbaImage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color{0.0f, 0.0f, 0.0f, 0.0f};
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

bool read_png(const std::filesystem::path& file, RgbaImage& out) {
    int w = 0;
    int h = 0;
    int n = 0;
    // The last argument asks for four channels whatever the file holds; n only receives the file's
    // own count.
    unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    // Returning before out is touched leaves the caller's picture as it was.
    if (data == nullptr) return false;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    std::memcpy(out.pixels.data(), data, out.pixels.size());
    stbi_image_free(data);
    return true;
}

void write_png(const std::filesystem::path& file, const RgbaImage& image) {
    // The size test must come first, because the encoder reads width * height * 4 bytes from the
    // buffer.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4 ||
        stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) == 0) {
        throw BadInput(file.string() + ": cannot write the picture");
    }
}

}  // namespace platform
