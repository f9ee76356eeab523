# holbrix_headers(FOLDER TARGET...): the headers of FOLDER/ for TARGET and for whatever links it.
#
# Includes name their folder ("core/allocator.h"), but no target sees the whole source tree:
# each folder's headers are reached through an include root of their own in the build tree,
# holding one forwarding header per header of the folder, and only the targets that link the
# folder's library get that root. An include of a folder a target does not link finds no file
# and stops the build, so dependencies can only point the way the libraries link.
function(holbrix_headers folder)
    set(source ${PROJECT_SOURCE_DIR}/${folder})
    set(root ${CMAKE_BINARY_DIR}/include_roots/${folder})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
    # A header that has moved away leaves no forwarder behind.
    file(GLOB forwarders RELATIVE ${root}/${folder} ${root}/${folder}/*.h)
    foreach(name IN LISTS forwarders)
        if(NOT name IN_LIST headers)
            file(REMOVE ${root}/${folder}/${name})
        endif()
    endforeach()
    # Written only when the text changes, so that a new configure rebuilds nothing.
    foreach(name IN LISTS headers)
        file(CONFIGURE OUTPUT ${root}/${folder}/${name} @ONLY
             CONTENT "// Made by the build: ${folder}/${name} for the targets that link its library.\n#pragma once\n#include \"${source}/${name}\"\n")
    endforeach()
    foreach(target IN LISTS ARGN)
        target_include_directories(${target} PUBLIC ${root})
    endforeach()
endfunction()
