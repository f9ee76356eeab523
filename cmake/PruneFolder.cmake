# Removes what a folder holds beyond the names it should, so that a file renamed or dropped
# from the sources does not stay behind in a build folder that is served or copied whole:
#   cmake -D FOLDER=path -D KEEP="name;name;..." -P PruneFolder.cmake
cmake_policy(SET CMP0057 NEW)
file(GLOB entries RELATIVE "${FOLDER}" "${FOLDER}/*")
foreach(entry IN LISTS entries)
    if(NOT entry IN_LIST KEEP)
        file(REMOVE_RECURSE "${FOLDER}/${entry}")
        message("removed ${FOLDER}/${entry}: no longer part of the folder")
    endif()
endforeach()
