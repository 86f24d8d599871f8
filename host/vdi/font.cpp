#include "host/vdi/font_data.h"
#include "host/vdi/vdi_host.h"

namespace host {
namespace {

// The system font reports 14 rows from the cell top through its baseline,
// as GEM's own 8 x 16 system font does, though Terminus draws its letters
// on row 11. Text rows drawn with their baseline on the last pixel line of
// a 16-pixel band (as GEM programs draw them) then start 2 pixels into the
// band: a work area of n rows x 16 + 2 pixels holds n rows exactly, and a
// cursor bar from 2 pixels below the band's top spans the character cell.
constexpr int kReportedAscent = 14;
static_assert(kReportedAscent >= 12 && kReportedAscent <= 16);

}  // namespace

const SystemFont& system_font() {
    static const SystemFont font{font_data::cell_w, font_data::cell_h, kReportedAscent,
                                 font_data::glyphs};
    return font;
}

}  // namespace host
