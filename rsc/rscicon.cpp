// rscicon: the program's icon, drawn from the About box's image in the
// resource source, as PNG files for the desktop and as pixels the executable
// sets as its window's icon.
//
//   rscicon SOURCE TREE OBJECT OUTDIR HEADER
//
// takes the image object OBJECT of tree TREE (the About box's) and writes
// OUTDIR/vexa-N.png for N = 16, 32, 48 and 64 and HEADER, a C++
// header holding the 64-pixel icon as RGBA bytes (vexa_icon_size,
// vexa_icon_rgba). The image's set pixels are black and its clear ones
// white; it is centred in a square whose rest is transparent, and each size
// is the area average of that square drawn four times as large, so every
// size is an exact division of it.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gem/aes.h"
#include "rsc/rsc_source.h"

namespace {

struct Rgba {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // 4 bytes a pixel
};

bool image_bit(const rsctool::Image& im, int x, int y) {
    std::size_t at = static_cast<std::size_t>(y) * im.wb + static_cast<std::size_t>(x / 16) * 2;
    unsigned word = im.bytes[at] | (im.bytes[at + 1] << 8);
    return (word >> (15 - x % 16)) & 1;
}

// The image centred in a square, each pixel as a block of zoom x zoom.
Rgba square(const rsctool::Image& im, int zoom) {
    int w = im.wb * 8, h = im.hl, side = std::max(w, h);
    int left = (side - w) / 2, top = (side - h) / 2;
    Rgba out{side * zoom, side * zoom, {}};
    out.px.assign(static_cast<std::size_t>(out.w) * out.h * 4, 0);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            int ix = x / zoom - left, iy = y / zoom - top;
            if (ix < 0 || iy < 0 || ix >= w || iy >= h) continue;
            uint8_t v = image_bit(im, ix, iy) ? 0 : 255;
            uint8_t* p = &out.px[(static_cast<std::size_t>(y) * out.w + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return out;
}

// Area average down to size x size (size divides the square's side).
// Colours are weighted by their cover, so transparency does not darken.
Rgba shrink(const Rgba& big, int size) {
    int k = big.w / size;
    Rgba out{size, size, std::vector<uint8_t>(static_cast<std::size_t>(size) * size * 4)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            long alpha = 0, colour[3] = {0, 0, 0};
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx) {
                    const uint8_t* p =
                        &big.px[(static_cast<std::size_t>(y * k + dy) * big.w + x * k + dx) * 4];
                    alpha += p[3];
                    for (int c = 0; c < 3; ++c) colour[c] += p[c] * p[3];
                }
            uint8_t* q = &out.px[(static_cast<std::size_t>(y) * size + x) * 4];
            for (int c = 0; c < 3; ++c)
                q[c] = alpha ? static_cast<uint8_t>((colour[c] + alpha / 2) / alpha) : 0;
            q[3] = static_cast<uint8_t>((alpha + k * k / 2) / (k * k));
        }
    return out;
}

bool write_png(const std::string& path, const Rgba& img) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(img.w), static_cast<png_uint_32>(img.h), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < img.h; ++y)
            png_write_row(png, &img.px[static_cast<std::size_t>(y) * img.w * 4]);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

bool write_header(const std::string& path, const Rgba& img) {
    std::ostringstream s;
    s << "// Made by rscicon from the About box's image; not edited by hand.\n"
      << "#pragma once\n\n"
      << "inline constexpr int vexa_icon_size = " << img.w << ";\n"
      << "inline constexpr unsigned char vexa_icon_rgba[] = {";
    for (std::size_t i = 0; i < img.px.size(); ++i)
        s << (i % 16 ? " " : "\n    ") << static_cast<int>(img.px[i]) << ",";
    s << "\n};\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << s.str();
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "Usage: rscicon SOURCE TREE OBJECT OUTDIR HEADER\n");
        return 2;
    }
    const std::string source = argv[1], outdir = argv[4], header = argv[5];
    const std::size_t tree = std::strtoul(argv[2], nullptr, 10);
    const std::size_t object = std::strtoul(argv[3], nullptr, 10);
    std::optional<rsctool::Model> model = rsctool::parse_source_file(source, "rscicon");
    if (!model) return 1;
    if (model->trees.size() <= tree || model->trees[tree].objects.size() <= object ||
        (model->trees[tree].objects[object].type & 0xFF) != G_IMAGE) {
        std::fprintf(stderr, "rscicon: %s: object %s of tree %s is no image\n", source.c_str(),
                     argv[3], argv[2]);
        return 1;
    }
    const rsctool::Image& im = model->trees[tree].objects[object].image;
    if (im.wb <= 0 || im.hl <= 0 || im.wb % 2 ||
        im.bytes.size() != static_cast<std::size_t>(im.wb) * im.hl || im.wb * 8 > 64 ||
        im.hl > 64) {
        std::fprintf(stderr, "rscicon: %s: the image is not 1 to 64 pixels a side\n",
                     source.c_str());
        return 1;
    }
    // The square's side, drawn four times as large, divides by every size.
    const int sizes[] = {16, 32, 48, 64};
    Rgba big = square(im, 4);
    for (int size : sizes) {
        if (big.w % size) {
            std::fprintf(stderr, "rscicon: a %d-pixel square does not shrink to %d pixels\n",
                         big.w / 4, size);
            return 1;
        }
        std::string path = outdir + "/vexa-" + std::to_string(size) + ".png";
        if (!write_png(path, shrink(big, size))) {
            std::fprintf(stderr, "rscicon: %s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    if (!write_header(header, shrink(big, 64))) {
        std::fprintf(stderr, "rscicon: %s: cannot be written\n", header.c_str());
        return 1;
    }
    return 0;
}
