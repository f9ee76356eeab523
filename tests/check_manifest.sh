#!/bin/sh
# Fails unless the executable carries its application manifest, declaring itself DPI-aware
# (per-monitor v2, system-aware as the fallback) as resource 1 of type RT_MANIFEST.
set -eu
exe=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
status=0
"$objdump" -p "$exe" | grep -q 'Entry: ID: 0x000018' || { echo "no RT_MANIFEST resource"; status=1; }
grep -q '<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>' "$exe" || { echo "no per-monitor v2 awareness"; status=1; }
grep -q '<dpiAware[^>]*>true</dpiAware>' "$exe" || { echo "no system-aware fallback"; status=1; }
[ $status -eq 0 ] && echo "manifest: DPI-aware (PerMonitorV2, fallback true)"
exit $status
