#!/bin/sh
# The program starts without the libraries its modules hold: it links
# neither the HEIF, AVIF and JPEG XL libraries (the readers module) nor GTK
# (the dialogs module), and each module exports its entry alone.
program="$1"
shift
[ -x "$program" ] || { echo "no program at '$program'"; exit 1; }
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "cannot read the program's libraries"; exit 1; }
echo "$needed"
bad=$(echo "$needed" | grep -Ei 'heif|de265|avif|dav1d|aom|jxl|hwy|gtk|gdk')
if [ -n "$bad" ]; then
    echo "the program links: $bad"
    exit 1
fi
for module in "$@"; do
    [ -f "$module" ] || { echo "no module at '$module'"; exit 1; }
    exported=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TDBVWRu]$/ && $3 !~ /^_(edata|end|bss_start)$|^__bss_start$/ {print $3}')
    echo "$module exports: $exported"
    [ "$(echo "$exported" | wc -l)" -eq 1 ] && [ -n "$exported" ] || { echo "$module exports more or less than its entry"; exit 1; }
done
echo "the program links no library of its modules"
