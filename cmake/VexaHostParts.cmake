# The host is parts side by side over a common base, each an object library
# whose include path holds only what it may use: its own folder, the base's
# headers (host/host.h, host/trace.h, host/wait.h, host/regular_file.h,
# host/quote.h) and the parts and platform declarations it builds on. Headers are included by
# their path from the top ("host/vdi/framebuffer.h"), so each part's root
# holds host/<part> alone, and an include of the program or of a part
# beside it fails to compile. vexa_host packs the parts into one archive.

set(VEXA_HOST_ROOTS ${CMAKE_BINARY_DIR}/host_layers)

# The base's headers, one by one: the folder holds the parts too.
function(vexa_host_base_root out)
  set(root ${VEXA_HOST_ROOTS}/base)
  file(MAKE_DIRECTORY ${root}/host)
  foreach(header host.h trace.h wait.h regular_file.h quote.h)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/host/${header} ${root}/host/${header} SYMBOLIC)
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# A root holding host/PART, or the whole host/ for the top (host.cpp,
# main.cpp), which puts the parts together.
function(vexa_host_folder_root part out)
  set(root ${VEXA_HOST_ROOTS}/${part})
  if(part STREQUAL "top")
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/host ${root}/host SYMBOLIC)
  else()
    file(MAKE_DIRECTORY ${root}/host)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/host/${part} ${root}/host/${part} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# vexa_host_part(PART [USES part-or-platform...]) - the object library
# vexa_host_PART for the sources host/PART adds (PART base: the files of
# host/ itself that the parts build on); USES names host parts (vdi,
# display ...) and the platform's gem and pc.
function(vexa_host_part part)
  cmake_parse_arguments(P "" "" "USES" ${ARGN})
  add_library(vexa_host_${part} OBJECT)
  vexa_host_base_root(base)
  set(dirs ${base})
  if(NOT part STREQUAL "base")
    vexa_host_folder_root(${part} own)
    list(APPEND dirs ${own})
  endif()
  foreach(use ${P_USES})
    if(use STREQUAL "gem" OR use STREQUAL "pc")
      list(APPEND dirs ${VEXA_LAYER_ROOTS}/${use})
    else()
      list(APPEND dirs ${VEXA_HOST_ROOTS}/${use})
    endif()
  endforeach()
  target_include_directories(vexa_host_${part} PRIVATE ${dirs})
  set_property(GLOBAL APPEND PROPERTY VEXA_HOST_PARTS vexa_host_${part})
endfunction()
