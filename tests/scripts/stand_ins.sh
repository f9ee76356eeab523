# Shared by the tests of scripts/: a scratch checkout whose scripts are the real ones, and
# stand-ins on the PATH for the programs the scripts start. Sourced, not run.

# make_scratch_root ROOT DIR: DIR becomes a checkout for HOLBRIX_ROOT, holding a link to ROOT's
# scripts, tools/web with its lock file already installed (so npm is not run) and the build
# folder of every preset of ROOT's CMakePresets.json; anything a script writes there stays out
# of ROOT.
make_scratch_root() {
    mkdir -p "$2/tools/web/node_modules"
    ln -s "$1/scripts" "$2/scripts"
    cp "$1/tools/web/package-lock.json" "$2/tools/web/package-lock.json"
    cp "$1/tools/web/package-lock.json" "$2/tools/web/node_modules/.holbrix-lock"
    for preset in $(sed -n 's|.*"binaryDir": "${sourceDir}/build/\([a-z-]*\)".*|\1|p' "$1/CMakePresets.json"); do
        mkdir -p "$2/build/$preset"
    done
}

# stand_in DIR NAME BODY: an executable DIR/NAME that writes "NAME ARGS" to DIR/ran, then runs
# the shell lines BODY.
stand_in() {
    printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\n%s\n' "$2" "$1" "$3" >"$1/$2"
    chmod +x "$1/$2"
}
