// Shared by the display tests: a clean display per test, scripts in a
// scratch folder, PNG read-back.
//
//   DisplayTest      fixture: resets the display, makes a small screen and a
//                    scratch folder, shuts the display down afterwards
//   write_file       a file in the scratch folder, by name; returns its path
//   start_headless   display_init headless with a script, then start it
//   run_until_quit   wait and take events until Quit (bounded); false when
//                    it never came
//   read_png         a PNG file as 0 (white) / 1 (black) pixels
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/display/display.h"
#include "host/host.h"

namespace display_support {

class DisplayTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string write_file(const std::string& name, const std::string& text);
    void start_headless(const std::string& script_text);
    bool run_until_quit(std::vector<host::InputEvent>& got, int max_waits = 2000);

    std::string dir_;
    std::string script_path_;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<int> pixels;  // 1 black, 0 white
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
bool read_png(const std::string& path, Picture& picture);

}  // namespace display_support
