// The About box and the conversion of its image to the screen's format.
#include "dialogs/about.h"

#include "common/globals.h"
#include "common/objects.h"
#include "common/rsc_ids.h"
#include "dialogs/driver.h"

void about_dialog() {
    Rect small = object_rect(menu_tree, MENU_BAR);
    OBJECT* tree = nullptr;
    rsrc_gaddr(R_TREE, TREE_ABOUT, &tree);
    run_dialog(tree, 0, small);
    // run_dialog leaves the exit button SELECTED in the tree, which stays in memory; without this,
    // OK would look pressed at the next opening.
    deselect_object(tree, ABOUT_OK);
}

void prepare_about_image() {
    OBJECT* tree = nullptr;
    rsrc_gaddr(R_TREE, TREE_ABOUT, &tree);
    convert_object_image(tree, ABOUT_IMAGE);
}

void convert_object_image(OBJECT* tree, int16_t object) {
    BITBLK* image = reinterpret_cast<BITBLK*>(tree[object].ob_spec);
    // Source and target are the same memory, so the image is converted in place and its
    // standard-format bits are gone afterwards.
    transform_image(image->bi_pdata, image->bi_wb, image->bi_pdata, image->bi_wb, image->bi_hl);
}

void transform_image(int16_t* source, int16_t source_width, int16_t* target, int16_t target_width,
                     int16_t height) {
    MFDB from;
    MFDB to;
    fill_mfdb(from, source, source_width, height);
    // vr_trnfm converts away from the source's format: 1 here means standard, so the result is
    // device-specific.
    from.fd_stand = 1;
    fill_mfdb(to, target, target_width, height);
    to.fd_stand = 0;
    vr_trnfm(vdi_handle, &from, &to);
}

void fill_mfdb(MFDB& mfdb, int16_t* address, int16_t width, int16_t height) {
    mfdb.fd_addr = address;
    // The width arrives in bytes: 4 gives 32 pixels here and 2 words in fd_wdwidth, so it must be
    // even.
    mfdb.fd_w = static_cast<int16_t>(width * 8);
    mfdb.fd_h = height;
    mfdb.fd_wdwidth = static_cast<int16_t>(width / 2);
    mfdb.fd_nplanes = 1;
    mfdb.fd_r1 = mfdb.fd_r2 = mfdb.fd_r3 = 0;
}
