/*
 * Gives each display test a small fresh screen and a scratch folder, and takes both away
 * afterwards. A test writes a script through start_headless, collects the resulting events with
 * run_until_quit, and can check a saved picture with read_png. SetUp must have run first, since
 * the file paths are built from dir_.
 */
#include "tests/display/display_support.h"

#include <png.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/display/display_test_hooks.h"
#include "host/vdi/framebuffer.h"

namespace display_support {

void DisplayTest::SetUp() {
    host::display_test::reset();
    host::screen_init(64, 32);
    host::screen().take_dirty();
    char name[] = "display_test.XXXXXX";
    // mkdtemp writes the real name over the X's, so name must be a writable array.
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = std::filesystem::absolute(name).string();
    script_path_ = dir_ + "/script.txt";
}

void DisplayTest::TearDown() {
    host::display_shutdown();
    host::display_test::reset();
    // With an error code, a failed removal does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string DisplayTest::write_file(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // The temporary stream closes here, so the text is on disk before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void DisplayTest::start_headless(const std::string& script_text) {
    write_file("script.txt", script_text);
    host::Config config;
    config.headless = true;
    config.script = script_path_;
    host::display_init(config);
    host::display_start_script();
}

bool DisplayTest::run_until_quit(std::vector<host::InputEvent>& got, int max_waits) {
    for (int i = 0; i < max_waits; ++i) {
        host::display_wait(2000);
        while (!host::events().empty()) {
            host::InputEvent e = host::events().pop();
            // Quit is appended too; events behind it stay queued.
            got.push_back(e);
            if (e.kind == host::InputEvent::Kind::Quit) return true;
        }
    }
    return false;
}

bool read_png(const std::string& path, Picture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Read before the format is overwritten: a colour file is converted, yet still returns false.
    bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.clear();
    for (uint8_t b : bytes) {
        if (b != 0 && b != 255) return false;  // only black and white belong in it
        picture.pixels.push_back(b == 0 ? 1 : 0);
    }
    return grey;
}

}  // namespace display_support
