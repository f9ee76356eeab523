# Names the site folder's build, once every other file is in place: writes site_build.js (the
# version, the commit and the build's name, for the page) and the folder's service worker, from
# its source, with the build's name and the files it keeps for offline use.
#   cmake -D FOLDER=site -D SOURCE_DIR=repo -D VERSION=x.y.z -D WORKER=isolation_worker.js -P StampSite.cmake
# The build's name is a digest of the commit and of every file the worker keeps, its own source
# included: any change to the files it keeps gives a new name (the muxer and package.json, not
# kept, are left out), and the worker keeps the new files as a whole.
# Files are written only when their text changes.
cmake_policy(SET CMP0057 NEW)

# The commit, and whether the tree differs from it; "unknown" outside a git checkout.
set(commit unknown)
find_program(git_program git)
if(git_program)
    execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
        OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE head_status ERROR_QUIET)
    if(head_status EQUAL 0 AND head)
        set(commit ${head})
        execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
            OUTPUT_VARIABLE changes RESULT_VARIABLE status_status ERROR_QUIET)
        if(status_status EQUAL 0 AND NOT changes STREQUAL "")
            string(APPEND commit "-changed")
        endif()
    endif()
endif()

# What the worker keeps: everything a browser loads, not Node's package.json nor the worker,
# which the browser fetches for itself, nor the video's muxer (mediabunny/), which only making a
# video loads: keeping it would add its 0.7 MB to every first visit of a plain host.
file(GLOB_RECURSE files RELATIVE ${FOLDER} ${FOLDER}/*)
list(REMOVE_ITEM files package.json isolation_worker.js site_build.js)
list(FILTER files EXCLUDE REGEX "^mediabunny/")
list(SORT files)
set(kept site_build.js ${files})

set(digest_input "commit ${commit}\nworker ")
file(SHA256 ${WORKER} worker_digest)
string(APPEND digest_input "${worker_digest}\n")
foreach(name IN LISTS files)
    file(SHA256 ${FOLDER}/${name} file_digest)
    string(APPEND digest_input "${name} ${file_digest}\n")
endforeach()
string(SHA256 build "${digest_input}")
string(SUBSTRING ${build} 0 16 build)

# write_if_changed(PATH TEXT)
function(write_if_changed path text)
    if(EXISTS ${path})
        file(READ ${path} old)
        if(old STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE ${path} "${text}")
endfunction()

write_if_changed(${FOLDER}/site_build.js "// Made by the build (cmake/StampSite.cmake): what this site was built from.
export const VERSION = '${VERSION}';
export const COMMIT = '${commit}';
// A digest of the site's files, as its service worker names the files it keeps.
export const BUILD = '${build}';
")

file(READ ${WORKER} worker_text)
set(kept_text "")
foreach(name IN LISTS kept)
    string(APPEND kept_text "'${name}', ")
endforeach()
string(REGEX REPLACE ", $" "" kept_text "${kept_text}")
foreach(line "const BUILD = '';" "const KEPT_FILES = [];")
    string(FIND "${worker_text}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${WORKER}: no line '${line}' for the build to fill in")
    endif()
endforeach()
string(REPLACE "const BUILD = '';" "const BUILD = '${build}';" worker_text "${worker_text}")
string(REPLACE "const KEPT_FILES = [];" "const KEPT_FILES = [${kept_text}];" worker_text "${worker_text}")
write_if_changed(${FOLDER}/isolation_worker.js "${worker_text}")
