#!/bin/sh
# Writes the expected outputs of the CAD regression test (tests/cli/cad_golden_test.cpp):
# every picture of samples/ and tests/data/cad/ improved under each rotation
# 0/90/180/270 with crop on and off, with the stored settings at their defaults
# (a fresh settings folder), into tests/data/cad/golden/STEM-rROT-cropC.wmf.
#
# Usage: tools/mkgolden.sh [QUORVEX]   (default: build/bin/quorvex)
#
# Only run this when a change of the output is intended, and look at what
# changed (tools/wmfcompare.py OLD NEW) before the new files are kept.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
quorvex=${1:-"$root/build/bin/quorvex"}
golden="$root/tests/data/cad/golden"

[ -x "$quorvex" ] || { echo "mkgolden.sh: no program $quorvex" >&2; exit 2; }

config=$(mktemp -d "${TMPDIR:-/tmp}/qvgolden-XXXXXX")
trap 'rm -rf "$config"' EXIT INT TERM

mkdir -p "$golden"
count=0
for input in "$root"/samples/*.wmf "$root"/tests/data/cad/*.wmf; do
    stem=$(basename "$input" .wmf)
    for rotation in 0 90 180 270; do
        for crop in 1 0; do
            out="$golden/$stem-r$rotation-crop$crop.wmf"
            XDG_CONFIG_HOME="$config" "$quorvex" improve -q "$input" -o "$out" \
                --set Rotation=$rotation --set Crop=$crop
            count=$((count + 1))
        done
    done
done
echo "mkgolden.sh: $count files in $golden"
