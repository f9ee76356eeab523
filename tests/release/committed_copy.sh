# Shared by the release's tests: scripts/release packs only a commit, so they run it in a copy
# of this checkout committed as it is now. Sourced, not run.

# committed_copy SOURCE_DIR COPY_DIR: COPY_DIR becomes a git checkout of one commit holding the
# files of SOURCE_DIR that git does not ignore, as they are now (uncommitted changes included),
# with their modes, at an odd second (1600000001) unlike SOURCE_DATE_EPOCH's in the tests;
# fails when it cannot.
committed_copy() {
    mkdir -p "$2" || return 1
    (cd "$1" && git ls-files --cached --others --exclude-standard) | while read -r file; do
        [ -e "$1/$file" ] && echo "$file"
    done >"$2.files" || return 1
    tar -C "$1" -cf - -T "$2.files" | tar -C "$2" -xf - || return 1
    rm -f "$2.files"
    (
        cd "$2" &&
            git init -q &&
            git add -A &&
            GIT_AUTHOR_DATE=@1600000001 GIT_COMMITTER_DATE=@1600000001 git -c user.name=holbrix-test \
                -c user.email=holbrix-test@localhost -c commit.gpgsign=false commit -q -m "the checkout as it is"
    ) >/dev/null 2>&1
}
