# Prints a built file's path and size, with CMake alone (no POSIX tools on Windows):
#   cmake -D FILE=path -P PrintFileSize.cmake
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
message("${name}: ${FILE}, ${size} bytes")
