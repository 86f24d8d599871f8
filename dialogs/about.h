// The About box (tree 1) and its image.
//
//   about_dialog          show the About box
//   prepare_about_image   convert the About image to screen format, once
//   convert_object_image  an image object's bits from standard to device format
//   transform_image       vr_trnfm of one plane, width in bytes
//   fill_mfdb             an MFDB of one plane over width bytes by height rows
#pragma once

#include <cstdint>

#include "gem/aes.h"
#include "gem/vdi.h"

void about_dialog();
void prepare_about_image();
void convert_object_image(OBJECT* tree, int16_t object);
void transform_image(int16_t* source, int16_t source_width, int16_t* target, int16_t target_width,
                     int16_t height);
void fill_mfdb(MFDB& mfdb, int16_t* address, int16_t width, int16_t height);
