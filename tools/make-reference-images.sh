#!/usr/bin/env bash
# Renders the pictures of tests/data/real/, samples/ and the improved samples
# (quorvex improve, default settings) with the readers users already have, as
# reference images for tools/fidelity-report.sh:
#
#   tests/data/render/libreoffice/NAME.png   LibreOffice (soffice --convert-to png)
#   tests/data/render/libwmf/NAME.png        libwmf's wmf2gd
#
# Each image is trimmed to its drawing (4 pixels of margin) and scaled down to
# at most 800 pixels on its longer side (render_compare --crop). LibreOffice
# draws a picture on a page: the page is exported at twice its own pixel size
# and then trimmed; wmf2gd draws the picture at 800 pixels on its longer side.
# Run by hand (neither program is needed by the tests) and commit the images
# after looking at them.
#
# Usage: tools/make-reference-images.sh [-b BUILD]
#   -b BUILD   the build folder with bin/quorvex and bin/render_compare
#              (default: build/; they are built when missing)
# Needs soffice (libreoffice-draw) and wmf2gd (libwmf-bin).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
while getopts b: opt; do
    case $opt in
        b) build=$OPTARG ;;
        *) sed -n '2,19s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done

for tool in soffice wmf2gd; do
    command -v "$tool" >/dev/null || { echo "make-reference-images.sh: $tool not found" >&2; exit 2; }
done
cmake --build "$build" --target quorvex render_compare >/dev/null
quorvex=$build/bin/quorvex
compare=$build/bin/render_compare

# shellcheck source=tools/fidelity-inputs.sh
source "$root/tools/fidelity-inputs.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qvrefimg-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
fidelity_inputs "$root" "$quorvex" "$work/inputs"

lo=$root/tests/data/render/libreoffice
gd=$root/tests/data/render/libwmf
mkdir -p "$lo" "$gd" "$work/page" "$work/big" "$work/gd"

# Width and height of a PNG, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }

# LibreOffice with a profile of its own, so that a running LibreOffice is not disturbed.
soffice_png() {
    local filter=$1 out=$2
    shift 2
    soffice -env:UserInstallation="file://$work/profile" --headless \
        --convert-to "$filter" --outdir "$out" "$@" >>"$work/soffice.log" 2>&1
}

status=0
# The pages at their own size, all at once.
soffice_png png "$work/page" "${FIDELITY_FILES[@]}" || true
for input in "${FIDELITY_FILES[@]}"; do
    name=$(basename "$input" .wmf)
    page=$work/page/$name.png
    if [[ -f $page ]]; then
        read -r w h < <(png_size "$page")
        filter="png:draw_png_Export:{\"PixelWidth\":{\"type\":\"long\",\"value\":\"$((2 * w))\"},\"PixelHeight\":{\"type\":\"long\",\"value\":\"$((2 * h))\"}}"
        soffice_png "$filter" "$work/big" "$input" || true
    fi
    if [[ -f $work/big/$name.png ]] && "$compare" --crop "$work/big/$name.png" "$lo/$name.png"; then
        echo "$name: LibreOffice $(png_size "$lo/$name.png" | tr ' ' x)"
    else
        echo "$name: LibreOffice gave no image" >&2
        status=1
    fi
    # wmf2gd prints its progress on standard error.
    rc=0
    wmf2gd --maxwidth=800 --maxheight=800 --maxpect -o "$work/gd/$name.png" "$input" \
        >/dev/null 2>&1 || rc=$?
    if ((rc == 0)) && "$compare" --crop "$work/gd/$name.png" "$gd/$name.png"; then
        echo "$name: libwmf $(png_size "$gd/$name.png" | tr ' ' x)"
    else
        # A picture wmf2gd cannot draw keeps no image; the report says so.
        rm -f "$gd/$name.png"
        echo "$name: wmf2gd gave no image (exit status $rc)" >&2
    fi
done
((status == 0)) || grep -v javaldx "$work/soffice.log" | tail -n 20 >&2
exit "$status"
