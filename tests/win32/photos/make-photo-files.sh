#!/usr/bin/env bash
# Makes the photo files the Windows readers' tests decode (PhotoFormatsTest),
# on the build machine with the formats' own encoders, into the folder given:
# two source pictures as netpbm files, then each encoded in the ways the
# tests name. The Windows programs cannot run the Linux encoders, so the
# files are made here, at build time.
#
# photo.ppm: 61 x 43 (rows of an odd number of bytes, wider than high),
# smooth ramps in red and green and a blue checkerboard, so that a row
# order, a channel order or a row padding fault shows.
# blocks.ppm: the same size in 8 x 8 blocks of 48 colours, for GIF.
# alpha.pgm: opacity falling from left to right, fully transparent at the
# right edge, for the WebP file with transparency.
# The lossy files' decodings by the formats' own tools on the build machine
# (name.ppm beside them) are what the Windows decodings are held to: the
# encoders' own loss is no fault of the decoding.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
rm -f ./*.webp ./*.gif ./*.tif ./*.heic ./*.avif ./*.jxl ./*.png ./*.ppm ./*.pgm

perl -e '
  my ($w, $h) = (61, 43);
  open(my $photo, ">", "photo.ppm") or die; binmode $photo;
  open(my $blocks, ">", "blocks.ppm") or die; binmode $blocks;
  open(my $alpha, ">", "alpha.pgm") or die; binmode $alpha;
  print $photo "P6\n$w $h\n255\n";
  print $blocks "P6\n$w $h\n255\n";
  print $alpha "P5\n$w $h\n255\n";
  for my $y (0 .. $h - 1) {
    for my $x (0 .. $w - 1) {
      print $photo pack("C3", int($x * 255 / ($w - 1)), int($y * 255 / ($h - 1)),
                        ((($x >> 2) + ($y >> 2)) % 2) ? 200 : 40);
      my ($bx, $by) = ($x >> 3, $y >> 3);
      print $blocks pack("C3", $bx * 36, $by * 51, (($bx + $by) % 2) * 255);
      print $alpha pack("C", int(($w - 1 - $x) * 255 / ($w - 1)));
    }
  }'

quiet() { "$@" >/dev/null 2>&1 || { echo "make-photo-files: $1 failed" >&2; "$@"; exit 1; }; }

pnmtopng photo.ppm > photo.png
pnmtopng -alpha=alpha.pgm photo.ppm > photo-alpha.png

# WebP: lossless, lossy, lossless with transparency (-exact keeps the
# colours of transparent pixels; they do not matter over black).
quiet cwebp -lossless photo.png -o photo-lossless.webp
quiet cwebp -q 90 photo.png -o photo-lossy.webp
quiet cwebp -lossless -exact photo-alpha.png -o photo-alpha.webp
# What libwebp decodes the lossy file to, here.
quiet dwebp -ppm photo-lossy.webp -o photo-lossy.webp.ppm

# GIF: plain and interlaced.
pamtogif blocks.ppm > blocks.gif 2>/dev/null
pamtogif -interlace blocks.ppm > blocks-interlaced.gif 2>/dev/null

# TIFF: one uncompressed file, and tiffcp's compressions of it, JPEG among
# them.
pnmtotiff -none photo.ppm > photo-none.tif 2>/dev/null
for method in lzw zip packbits jpeg:90; do
  quiet tiffcp -c "$method" photo-none.tif "photo-${method%%:*}.tif"
done
# What libtiff decodes the JPEG file to, here (its RGBA interface).
quiet tiff2rgba photo-jpeg.tif photo-jpeg-rgba.tif
tifftopnm -alphaout=/dev/null photo-jpeg-rgba.tif > photo-jpeg.tif.ppm 2>/dev/null
rm photo-jpeg-rgba.tif

# HEIF, AVIF and JPEG XL, for the system's codecs.
quiet heif-enc -q 90 photo.png -o photo.heic
quiet avifenc --min 0 --max 16 photo.png photo.avif
quiet cjxl -q 95 photo.png photo.jxl
