# shellcheck shell=bash
# Sourced by tools/make-reference-images.sh and tools/fidelity-report.sh: the
# pictures whose renderings are compared.
#
#   fidelity_inputs ROOT QUORVEX DIR
#
# improves every samples/NAME.wmf with quorvex under the default settings (a
# settings folder of its own) into DIR/NAME-improved.wmf, and sets the array
# FIDELITY_FILES to tests/data/real/*.wmf, samples/*.wmf and those improved
# pictures, in that order. A picture's name in the tables and images is its
# file name without .wmf.
fidelity_inputs() {
    local root=$1 quorvex=$2 dir=$3 input name
    mkdir -p "$dir/config"
    FIDELITY_FILES=("$root"/tests/data/real/*.wmf "$root"/samples/*.wmf)
    for input in "$root"/samples/*.wmf; do
        name=$(basename "$input" .wmf)
        XDG_CONFIG_HOME="$dir/config" "$quorvex" improve -q "$input" \
            -o "$dir/$name-improved.wmf" || return 1
        FIDELITY_FILES+=("$dir/$name-improved.wmf")
    done
}
