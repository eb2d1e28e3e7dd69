#!/bin/bash
# Renders the scalable icon app/resources/icons/kovrane.svg into the PNG sizes the
# desktop's icon theme asks for (app/resources/icons/kovrane-SIZE.png). The 32-pixel
# icon is the hand-drawn app/resources/kovrane.png (tools/make_resources.py), crisper
# at that size than a rendering. Needs rsvg-convert (librsvg2-bin); the PNGs are
# kept in the repository, so building needs neither.
set -euo pipefail
icons=$(cd "$(dirname "${BASH_SOURCE[0]}")/../app/resources/icons" && pwd)
for size in 16 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$icons/kovrane.svg" -o "$icons/kovrane-$size.png"
done
