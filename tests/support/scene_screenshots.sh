# Tells the demo's three scenes apart in screenshots by their mean colours. Sourced by the
# tests that take them (the demo command's, the page's); the caller defines fail MESSAGE.

# screenshot_figure FX FILE: the screenshot's mean of r, g or b (0 to 1), or another fx figure.
screenshot_figure() {
    convert "$2" -sample 192x108 -format "%[fx:$1]" info:
}

# holds EXPRESSION A [B]: true when awk finds the expression true of the figures a and b.
holds() {
    awk -v a="$2" -v b="${3:-0}" "BEGIN { exit !($1) }"
}

# check_scene_screenshots PREFIX: PREFIX0.png, PREFIX1.png and PREFIX2.png show scenes 0, 1
# and 2; prints each one's figures. Scene 0 has no blue at all: yellowish columns under green
# tops. Scene 1's dim colours and scene 2's bright shifted ones are told apart by their blue
# (over 2 s either side of 5, 20 and 40 s the blue means lie in 0.26-0.31 and 0.45-0.65).
check_scene_screenshots() {
    for scene in 0 1 2; do
        shot="$1$scene.png"
        echo "$(basename "$shot"): mean r $(screenshot_figure mean.r "$shot") g $(screenshot_figure mean.g "$shot")" \
            "b $(screenshot_figure mean.b "$shot"), deviation $(screenshot_figure standard_deviation "$shot")"
        holds 'a > 0.05' "$(screenshot_figure standard_deviation "$shot")" || fail "$(basename "$shot") is uniform"
    done
    holds 'a < 0.01 && b > 0.2' "$(screenshot_figure mean.b "${1}0.png")" "$(screenshot_figure mean.g "${1}0.png")" ||
        fail "$(basename "$1")0.png is not the first terrain"
    holds 'a > 0.15 && a < 0.38' "$(screenshot_figure mean.b "${1}1.png")" ||
        fail "$(basename "$1")1.png is not the second terrain"
    holds 'a > 0.38' "$(screenshot_figure mean.b "${1}2.png")" || fail "$(basename "$1")2.png is not the third terrain"
}
