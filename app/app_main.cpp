// Start-up and the outer event loop.
#include "app/app.h"
#include "common/globals.h"
#include "dialogs/about.h"
#include "dialogs/driver.h"
#include "dialogs/shape.h"
#include "files/modes.h"
#include "gem/accessory.h"
#include "gem/vdi.h"
#include "view/draw.h"

namespace {

// The only alert text the program holds itself: the resource file is missing.
const char fatal_alert[] = "[3] [Fatal Error !|Vexa.rsc|File Not Found] [ Abort ]";
const char accessory_name[] = "  Vexa";

}  // namespace

void app_main() {
    if (!app_init()) return;
    wind_update(END_UPDATE);
    outer_loop();
}

// Quitting the host: nothing captured so far may stay in the buffer.
void app_shutdown() { files_shutdown(); }

int16_t app_init() {
    app_id = appl_init();              // 1. register with GEM
    if (rsrc_load("VEXA.RSC") == 0) {  // 2. the resource file
        graf_mouse(ARROW, nullptr);
        form_alert(1, fatal_alert);
        return 0;
    }
    // A sound file that is not VEXA's would be read at indices it does not
    // have, or as objects of other types: refused before anything uses it.
    if (const char* wrong = resource_shape_alert()) {
        graf_mouse(ARROW, nullptr);
        form_alert(1, wrong);
        return 0;
    }
    wind_update(BEG_UPDATE);  // 3. held until app_main
    int16_t work_in[11];      // 4. workstation inputs
    for (int i = 0; i < 10; ++i) work_in[i] = 1;
    work_in[10] = 2;
    int16_t char_w, char_h;  // 5. physical handle
    vdi_handle = graf_handle(&char_w, &char_h, &view_state.cell_w, &view_state.cell_h);
    int16_t work_out[57];  // 6. virtual workstation
    v_opnvwk(work_in, &vdi_handle, work_out);
    text_height = work_out[48];            // 7. largest character height
    scroll_source_form.fd_addr = nullptr;  // 8. both name the screen
    scroll_target_form.fd_addr = nullptr;
    acc_menu_id = menu_register(app_id, accessory_name);  // 9. the desk menu entry
    prepare_about_image();                                // 10. once, before the menu shows
    rsrc_gaddr(R_TREE, 0, &menu_tree);                    // 11. the menu bar
    menu_bar(menu_tree, 1);                               // 12.
    Rect& desk = view_state.desk;                         // 13. the desktop's work area
    wind_get(0, WF_WORKXYWH, &desk.x, &desk.y, &desk.w, &desk.h);
    return 1;
}

void outer_loop() {
    for (;;) {
        evnt_mesag(msg_buffer);
        wind_update(BEG_UPDATE);
        if (handle_message() == -1) {
            run_talk_loop();  // releases the lock itself
        } else {
            wind_update(END_UPDATE);
        }
    }
}
