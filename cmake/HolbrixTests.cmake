# GoogleTest in both builds, and holbrix_test() to declare a test program.
#
# Native builds use Debian's libgtest-dev. Windows builds compile GoogleTest from its
# sources with the cross toolchain and run every test program under wine64 with a private
# prefix in the build folder; a fixture starts one Wine server for the whole ctest run.

if(HOLBRIX_WINDOWS)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()

    # Wine's paths and environment, as the scripts have them: HOLBRIX_WINE_LOADER,
    # HOLBRIX_WINE_SERVER, HOLBRIX_WINEDEBUG, HOLBRIX_WINEDLLOVERRIDES.
    set(wine_env_file ${PROJECT_SOURCE_DIR}/scripts/wine-env.sh)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wine_env_file})
    file(STRINGS ${wine_env_file} wine_env_lines REGEX "^HOLBRIX_[A-Z_]+=")
    foreach(line IN LISTS wine_env_lines)
        string(REGEX MATCH "^([A-Z_]+)=(.*)$" unused "${line}")
        set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endforeach()
    if(NOT HOLBRIX_WINE_LOADER OR NOT HOLBRIX_WINE_SERVER OR NOT HOLBRIX_WINEDLLOVERRIDES)
        message(FATAL_ERROR "${wine_env_file} does not name Wine's loader, server and environment")
    endif()
    set(HOLBRIX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    set(HOLBRIX_WINE_ENV WINEPREFIX=${HOLBRIX_WINEPREFIX} WINEDEBUG=${HOLBRIX_WINEDEBUG}
        "WINEDLLOVERRIDES=${HOLBRIX_WINEDLLOVERRIDES}")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${HOLBRIX_WINE_ENV} ${HOLBRIX_WINE_LOADER})

    # Every test program prints a crash's exception code and address and ends at once.
    add_library(holbrix_crash_report OBJECT ${PROJECT_SOURCE_DIR}/tests/support/crash_report_win32.cpp)
    target_link_libraries(holbrix_crash_report PRIVATE GTest::gtest)
else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

# holbrix_test(NAME [WINDOWS_ONLY] SOURCES ... [LIBRARIES ...] [LABELS ...] [TIMEOUT s])
# Tests of portable code run in every build; WINDOWS_ONLY tests (Win32 code) only under
# Wine. Every test program links gtest_main, and under Wine the crash report too.
function(holbrix_test name)
    cmake_parse_arguments(ARG "WINDOWS_ONLY" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    if(ARG_WINDOWS_ONLY AND NOT HOLBRIX_WINDOWS)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    if(HOLBRIX_WINDOWS)
        # Self-contained executables: Wine finds no MinGW runtime DLLs.
        target_link_options(${name} PRIVATE -static)
        target_link_libraries(${name} PRIVATE holbrix_crash_report)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    # Under Wine every test has a timeout of its own (ctest's default is 1500 s): a hang
    # fails within minutes; a crash ends the program at once (see crash_report_win32.cpp).
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    elseif(HOLBRIX_WINDOWS)
        set_tests_properties(${name} PROPERTIES TIMEOUT 120)
    endif()
endfunction()
