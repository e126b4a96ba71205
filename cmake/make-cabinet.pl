#!/usr/bin/perl
# Makes a cabinet of one file, MSZIP compressed, as the program's payloads
# travel:
#
#   make-cabinet.pl <cabinet> <file>
#
# The cabinet holds the file under its own name, without its folder, with
# its modification time and the archive attribute. The file is cut into
# data blocks of 32 KiB; each is one deflate stream at zlib's best level
# that may refer back into the block before it, as the format allows (the
# expander keeps the last 32 KiB it wrote as the next block's dictionary).
# Compressing each block alone, as the general tools do, costs about 5 % on a
# library. Each block carries its checksum.
use strict;
use warnings;
use Compress::Raw::Zlib;
use File::Basename qw(basename);

@ARGV == 2 or die "usage: make-cabinet.pl <cabinet> <file>\n";
my ($cabinet, $file) = @ARGV;
open my $in, '<:raw', $file or die "make-cabinet: $file: $!\n";
my $bytes = do { local $/; <$in> };
close $in;
my $name = basename($file);
length $name < 256 && $name !~ /[^\x20-\x7e]/
  or die "make-cabinet: $name: a name of printable ASCII under 256 characters only\n";
length $bytes <= 0x7fff8000 or die "make-cabinet: $file is too large for one folder\n";

# A data block's checksum: the XOR of its bytes taken four at a time as
# little-endian numbers, the last one to three bytes packed high to low.
sub checksum {
  my ($data, $seed) = @_;
  my $sum = $seed;
  my $whole = length($data) & ~3;
  $sum ^= $_ for unpack 'V*', substr($data, 0, $whole);
  my $tail = 0;
  $tail = ($tail << 8) | ord for split //, substr($data, $whole);
  return ($sum ^ $tail) & 0xffffffff;
}

my $block = 32768;
my @blocks;
for (my $at = 0; $at < length $bytes; $at += $block) {
  my $plain = substr($bytes, $at, $block);
  my %options = (-Level => Z_BEST_COMPRESSION, -WindowBits => -MAX_WBITS, -AppendOutput => 1);
  $options{-Dictionary} = substr($bytes, $at - $block, $block) if $at > 0;
  my ($deflate, $status) = Compress::Raw::Zlib::Deflate->new(%options);
  $status == Z_OK or die "make-cabinet: deflate: $status\n";
  my $packed = 'CK';
  $deflate->deflate($plain, $packed) == Z_OK or die "make-cabinet: deflate failed\n";
  $deflate->flush($packed, Z_FINISH) == Z_OK or die "make-cabinet: deflate failed\n";
  my $sizes = pack 'vv', length $packed, length $plain;
  push @blocks, pack('V', checksum($sizes, checksum($packed, 0))) . $sizes . $packed;
}

# The file's date and time as the format keeps them (local time, two
# seconds a step).
my @t = localtime((stat $file)[9]);
my $date = (($t[5] - 80) << 9) | (($t[4] + 1) << 5) | $t[3];
my $time = ($t[2] << 11) | ($t[1] << 5) | ($t[0] >> 1);

my $header_size = 36;
my $folder_size = 8;
my $entry = pack('VVvvvv', length $bytes, 0, 0, $date, $time, 0x20) . $name . "\0";
my $first_block = $header_size + $folder_size + length $entry;
my $data = join '', @blocks;
my $total = $first_block + length $data;
my $header = 'MSCF' . pack('VVVVV', 0, $total, 0, $header_size + $folder_size, 0)
  . pack('CCvvvvv', 3, 1, 1, 1, 0, 0, 0);
my $folder = pack 'Vvv', $first_block, scalar @blocks, 1;

open my $out, '>:raw', $cabinet or die "make-cabinet: $cabinet: $!\n";
print $out $header, $folder, $entry, $data or die "make-cabinet: $cabinet: $!\n";
close $out or die "make-cabinet: $cabinet: $!\n";
