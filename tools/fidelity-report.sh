#!/usr/bin/env bash
# How close our renderer comes to the readers users already have: every
# picture of tests/data/real/, samples/ and the improved samples (quorvex
# improve, default settings) is drawn by our player at 800 pixels on its
# longer side (800 wide through quorvex preview) and compared
# (render_compare) with the reference images of
# LibreOffice and libwmf in tests/data/render/ (tools/make-reference-images.sh
# makes them). Prints a markdown table:
#
#   overlap  the drawn cells of either image with a drawn cell of the other
#            within one cell, over the cells drawn in either (both images
#            trimmed to their drawing, on a grid of 200 cells along the
#            longer side; 1.000: the same drawing give or take a cell)
#   colour   of those cells, the share whose colour matches the other image's
#            (render_compare --help and its source tell how)
#
# Usage: tools/fidelity-report.sh [-b BUILD] [-o DIR]
#   -b BUILD   the build folder (default: build/); quorvex, render_png and
#              render_compare are built there when missing
#   -o DIR     keep our images in DIR (default: a temporary folder)
# render_compare OURS.png REFERENCE.png shows the figures of one picture in
# full (with the strict overlap, without the tolerance of one cell).
# Our images come from `quorvex preview FILE --before` when the program has
# that command, else from render_png over the same player.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
out=
while getopts b:o: opt; do
    case $opt in
        b) build=$OPTARG ;;
        o) out=$OPTARG ;;
        *) sed -n '2,25s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done

cmake --build "$build" --target quorvex render_png render_compare >/dev/null
quorvex=$build/bin/quorvex
compare=$build/bin/render_compare

# shellcheck source=tools/fidelity-inputs.sh
source "$root/tools/fidelity-inputs.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qvfidelity-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
fidelity_inputs "$root" "$quorvex" "$work/inputs"
[[ -n $out ]] || out=$work/ours
mkdir -p "$out"

preview=0
"$quorvex" preview --help >/dev/null 2>&1 && preview=1
render() {
    if ((preview)); then
        XDG_CONFIG_HOME="$work/inputs/config" "$quorvex" preview "$1" --before --width 800 -o "$2" >/dev/null
    else
        "$build/bin/render_png" --size 800 "$1" "$2" >/dev/null
    fi
}

# "overlap | colour" of our image against a reference, or why there is none.
measure() {
    local ours=$1 ref=$2 figures
    if [[ ! -f $ref ]]; then
        echo "no image | -"
    elif [[ ! -f $ours ]]; then
        echo "not drawn | -"
    elif figures=$("$compare" --values "$ours" "$ref" 2>/dev/null); then
        echo "${figures% *} | ${figures#* }"
    else
        echo "0.000 | -"
    fi
}

lo=$root/tests/data/render/libreoffice
gd=$root/tests/data/render/libwmf
echo "| picture | overlap with LibreOffice | colour agreement with LibreOffice | overlap with libwmf | colour agreement with libwmf |"
echo "|---|---:|---:|---:|---:|"
for input in "${FIDELITY_FILES[@]}"; do
    name=$(basename "$input" .wmf)
    render "$input" "$out/$name.png" || rm -f "$out/$name.png"
    echo "| $name | $(measure "$out/$name.png" "$lo/$name.png") | $(measure "$out/$name.png" "$gd/$name.png") |"
done
echo
if ((preview)); then how="quorvex preview --before, 800 pixels wide"; else how="render_png, 800 pixels on the longer side"; fi
echo "Ours drawn by $how. Both images are trimmed to their drawing and laid on one grid of 200 cells along the longer side. Overlap: the drawn cells of either image with a drawn cell of the other within one cell, over the cells drawn in either. Colour: of those cells, the share whose colour matches a neighbour's in the other image (solid cells: mean colours within an RGB distance of 60; lines, edges and text: ink within 15 degrees of hue). \"no image\": that reader could not draw the picture."
