// The shape of VEXA.RSC that the program relies on.
//
// rsrc_load takes any sound resource file; this tells whether the loaded one
// can serve VEXA. Trees 0 to 3 and alert texts 0 to 6 are there, and every
// object the program reaches by its index is there as what it is used as:
// the menu's titles and items where the menu tree layout puts them, the
// About box's image with a BITBLK the start-up conversion can follow, the
// exit buttons the dialogs end on and their radio groups, each of a GEM
// object type that a file can carry. No dialog object asks the driver for a
// choice-list action (extended types 1 to 3): a choice list needs INDIRECT
// objects and tables, which no file can carry. Everything else is the
// file's own: more trees, texts and objects, and the types, texts and
// places of every object the program does not reach.
//
//   resource_shape_alert   an alert text naming what does not fit, or null
#pragma once

// Null when the loaded resource has VEXA's shape; else an alert text (one
// plain button) that names the tree and object at fault.
const char* resource_shape_alert();
