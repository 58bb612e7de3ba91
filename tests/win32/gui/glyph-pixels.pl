#!/usr/bin/perl
# Counts the pixels of an X window dump (xwd, 24 or 32 bits a pixel) inside
# a rectangle that carry the saver's glyph colour: red 20, blue 20 and a
# brighter green, as the glyphs are stamped. Prints the count and the
# rectangle's pixel count.
#   glyph-pixels.pl DUMP X Y WIDTH HEIGHT
use strict;
use warnings;

my ($file, $x0, $y0, $w, $h) = @ARGV;
open(my $in, '<:raw', $file) or die "glyph-pixels: $file: $!\n";
local $/;
my $data = <$in>;
close $in;
my @f = unpack('N25', $data);
my ($header, $width, $height, $order, $bpp, $stride, $ncolors) = @f[0, 4, 5, 7, 11, 12, 19];
die "glyph-pixels: $bpp bits a pixel\n" unless $bpp == 32 || $bpp == 24;
my $start = $header + 12 * $ncolors;
my $bytes = $bpp / 8;
my ($glyph, $all) = (0, 0);
for my $y ($y0 .. $y0 + $h - 1) {
    next if $y < 0 || $y >= $height;
    for my $x ($x0 .. $x0 + $w - 1) {
        next if $x < 0 || $x >= $width;
        my @p = unpack('C3', substr($data, $start + $y * $stride + $x * $bytes, 3));
        my ($r, $g, $b) = $order == 0 ? @p[2, 1, 0] : @p[0, 1, 2];
        ++$all;
        ++$glyph if $r == 20 && $b == 20 && $g > 20;
    }
}
print "$glyph $all\n";
