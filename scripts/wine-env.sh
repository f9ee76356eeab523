# Where Wine is and how every script and test runs it. Sourced by the shell scripts and
# read line by line by cmake/HolbrixTests.cmake: one NAME=value a line, nothing quoted.
HOLBRIX_WINE_LOADER=/usr/lib/wine/wine64
HOLBRIX_WINE_SERVER=/usr/lib/wine/wineserver
# Whose date tells Wine that a prefix needs updating (its .update-timestamp holds it).
HOLBRIX_WINE_INF=/usr/share/wine/wine.inf
# Wine's own messages off, no offer to install Mono or Gecko, and no debugger for a crash:
# winedbg would wait (until a test's timeout); without it the program ends with status 5.
HOLBRIX_WINEDEBUG=-all
HOLBRIX_WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=
