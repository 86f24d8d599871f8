# The program half is a chain of folders, each a library that sees only the
# folders below it. Headers are included by their path from the top
# ("view/ring.h"), so each folder gets an include root of its own holding
# just that folder: a target can name only the folders of the targets it
# links, and an include that reaches upwards fails to compile.

set(VEXA_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# An include root exposing one top-level folder of the source tree.
function(vexa_layer_root folder out)
  set(root ${VEXA_LAYER_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# vexa_platform: the declarations of the platform the program calls (GEM in
# gem/, the PC's BIOS and DOS in pc/); the host half implements them.
function(vexa_platform_library)
  add_library(vexa_platform INTERFACE)
  vexa_layer_root(gem gem_root)
  vexa_layer_root(pc pc_root)
  target_include_directories(vexa_platform INTERFACE ${gem_root} ${pc_root})
endfunction()

# vexa_layer(FOLDER BELOW) - the library vexa_FOLDER of the sources FOLDER's
# CMakeLists.txt adds, linking only the one layer below it. The layers are
# object libraries: vexa_program packs them into one archive, so a program
# links exactly as it would one library.
function(vexa_layer folder below)
  add_library(vexa_${folder} OBJECT)
  vexa_layer_root(${folder} root)
  target_include_directories(vexa_${folder} PUBLIC ${root})
  target_link_libraries(vexa_${folder} PUBLIC ${below})
endfunction()

# vexa_program_library(LAYER...) - the whole accessory as one archive, on top
# of the host that implements the platform.
function(vexa_program_library)
  add_library(vexa_program STATIC)
  foreach(layer ${ARGN})
    target_sources(vexa_program PRIVATE $<TARGET_OBJECTS:vexa_${layer}>)
  endforeach()
  target_link_libraries(vexa_program PUBLIC vexa_host)
endfunction()
