#!/bin/sh
# The locker links no photo decoder, no glyph engine and no photo code:
# neither the libraries (its NEEDED entries) nor the program's own image,
# glyph, catalogue or rain functions (its defined symbols).
locker="$1"
[ -x "$locker" ] || { echo "no locker at '$locker'"; exit 1; }
needed=$(readelf -d "$locker" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "cannot read the locker's libraries"; exit 1; }
echo "$needed"
bad=$(echo "$needed" | grep -Ei 'jpeg|png|tiff|gif|webp|heif|avif|jxl|freetype|fontconfig|harfbuzz|gtk|gdk|cairo|pango|glib|z\.so')
if [ -n "$bad" ]; then
    echo "the locker links: $bad"
    exit 1
fi
symbols=$(nm -C --defined-only "$locker") || { echo "cannot read the locker's symbols"; exit 1; }
echo "$symbols" | grep -q 'RunLocker' || { echo "no RunLocker among the symbols: nm reads nothing useful"; exit 1; }
ours=$(echo "$symbols" | grep -E 'LoadImageFile|ReadJpeg|ReadPng|LoadBmp|GlyphAtlas|GlyphMatcher|FontRasterizer|StampText|RevealCycle|ImageCatalogue|RainEngine|ColorImage' | head)
if [ -n "$ours" ]; then
    echo "the locker holds photo or glyph code:"
    echo "$ours"
    exit 1
fi
echo "the locker is free of photo and glyph code"
