#!/bin/sh
# Looks at LibreOffice's pictures the way LibreOffice itself shows them, before
# and after quorvex: every tests/data/real/lo-*.wmf is improved with all fills
# made black (Filledoptions=2, uncropped and unturned so that both pictures
# cover the same area), input and output are converted to PNG by LibreOffice,
# and the PNGs are compared pixel by pixel: of the input's coloured pixels, how
# many are black in the output and how many are still coloured.
#
# Usage: tools/soffice-check.sh [-q QUORVEX] [-s 'NAME=VALUE ...'] [DIR]
#   -q QUORVEX   the program (default: build/bin/quorvex)
#   -s SETTINGS  settings for the run, blank-separated (default: Filledoptions=2 Crop=0)
#   DIR          where the pictures go (default: /tmp/soffice-check); DIR/in, DIR/out
#                hold the PNGs of the inputs and of the improved pictures
# Needs soffice (libreoffice-draw) and python3; nothing else.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
quorvex="$root/build/bin/quorvex"
settings="Filledoptions=2 Crop=0"
while getopts q:s: opt; do
    case $opt in
        q) quorvex=$OPTARG ;;
        s) settings=$OPTARG ;;
        *) sed -n '2,15p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
dir=${1:-/tmp/soffice-check}

command -v soffice >/dev/null || { echo "soffice-check.sh: soffice not found" >&2; exit 2; }
[ -x "$quorvex" ] || { echo "soffice-check.sh: no program $quorvex" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qvsoffice-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$dir/wmf" "$dir/in" "$dir/out" "$work/config"

set_args=""
for s in $settings; do set_args="$set_args --set $s"; done

status=0
for input in "$root"/tests/data/real/lo-*.wmf; do
    name=$(basename "$input" .wmf)
    # shellcheck disable=SC2086  # one word per setting
    XDG_CONFIG_HOME="$work/config" "$quorvex" improve -q "$input" -o "$dir/wmf/$name.wmf" $set_args
    copies=$("$quorvex" records "$dir/wmf/$name.wmf" | grep -c "id='WMFC'" || true)
    echo "$name: $copies embedded picture copies (WMFC escapes) left in the output"
    [ "$copies" -eq 0 ] || status=1
    # A profile of its own, so that a running LibreOffice is not disturbed.
    for pair in "in:$input" "out:$dir/wmf/$name.wmf"; do
        side=${pair%%:*}
        file=${pair#*:}
        soffice -env:UserInstallation="file://$work/profile" --headless \
            --convert-to png --outdir "$dir/$side" "$file" >"$work/soffice.log" 2>&1 ||
            { cat "$work/soffice.log" >&2; exit 1; }
    done
done

python3 - "$dir" <<'EOF' || status=1
import glob, os, struct, sys, zlib

def decode(path):
    """Width, height and rows of (r, g, b) of a PNG (8 bits per channel or a palette)."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG')
    pos, idat, palette = 8, b'', None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    if interlace or (depth != 8 and ctype != 3):
        raise ValueError('%s: unsupported PNG (depth %d, colour type %d, interlace %d)'
                         % (path, depth, ctype, interlace))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = max(1, channels * depth // 8)
    stride = (w * channels * depth + 7) // 8
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if ctype == 3:
            per = 8 // depth
            idx = [(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
                   for x in range(w)]
            rows.append([palette[i] for i in idx])
        elif ctype in (0, 4):
            rows.append([(line[x * channels],) * 3 for x in range(w)])
        else:
            rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(w)])
    return w, h, rows

def coloured(p):
    return max(p) - min(p) > 60          # clearly chromatic: red, green, blue, ...
def black(p):
    return max(p) < 70

fail = False
print('%-16s %9s %9s %9s %9s  %s' % ('picture', 'coloured', 'to black', 'coloured', 'other', 'size'))
print('%-16s %9s %9s %9s %9s' % ('', 'in input', '', 'in output', ''))
for inp in sorted(glob.glob(os.path.join(sys.argv[1], 'in', 'lo-*.png'))):
    name = os.path.basename(inp)
    out = os.path.join(sys.argv[1], 'out', name)
    wi, hi, a = decode(inp)
    wo, ho, b = decode(out)
    if (wi, hi) != (wo, ho):
        print('%-16s input %dx%d and output %dx%d differ in size: not compared' % (name, wi, hi, wo, ho))
        fail = True
        continue
    n = to_black = still = other = 0
    for y in range(hi):
        for x in range(wi):
            if not coloured(a[y][x]):
                continue
            n += 1
            q = b[y][x]
            if black(q): to_black += 1
            elif coloured(q): still += 1
            else: other += 1
    pct = lambda k: '%5.1f%%' % (100.0 * k / n) if n else '    -'
    print('%-16s %9d %9s %9s %9s  %dx%d' % (name[:-4], n, pct(to_black), pct(still), pct(other), wi, hi))
sys.exit(1 if fail else 0)
EOF
echo "PNGs: $dir/in (inputs), $dir/out (improved); improved pictures: $dir/wmf"
exit $status
