#!/usr/bin/perl
# Lists a key of a Wine prefix's saved registry, as reg query /s lists it,
# from the prefix's files (system.reg for HKLM, user.reg for HKCU) rather
# than through a program:
#
#   hive_listing.pl PREFIX VIEW WOW64 KEY
#
# VIEW is 32 or 64: with WOW64 1 (a 64-bit prefix), the 32-bit view of
# HKLM\Software is its Wow6432Node branch (and of HKLM\Software\Classes,
# Classes\Wow6432Node), as a 32-bit program sees it. One line per key under
# KEY (KEY included): "KEY<tab>"; one per value: "KEY<tab>NAME    TYPE    DATA",
# the key named as asked (HKEY_LOCAL_MACHINE\..., without the Wow6432Node a
# 32-bit program never sees), the data as reg prints it.
use strict;
use warnings;

my ($prefix, $view, $wow64, $key) = @ARGV;
die "usage: $0 PREFIX VIEW WOW64 KEY\n" unless defined $key;

my %roots = (HKLM => 'HKEY_LOCAL_MACHINE', HKCU => 'HKEY_CURRENT_USER');
my ($root, $path) = $key =~ /^(HKLM|HKCU|HKEY_LOCAL_MACHINE|HKEY_CURRENT_USER)(?:\\(.*))?$/i
  or die "$0: not a key of HKLM or HKCU: $key\n";
$root = uc $root;
$root = 'HKLM' if $root eq 'HKEY_LOCAL_MACHINE';
$root = 'HKCU' if $root eq 'HKEY_CURRENT_USER';
$path //= '';
my $long = $roots{$root} . ($path eq '' ? '' : "\\$path");

# Where the key lies in the file.
my $stored = $path;
if ($view == 32 && $wow64 && $root eq 'HKLM' && $stored !~ /^software\\(classes\\)?wow6432node(\\|$)/i) {
  $stored =~ s/^(software\\classes)(\\|$)/$1\\Wow6432Node$2/i
    or $stored =~ s/^(software)(\\|$)/$1\\Wow6432Node$2/i;
}

my $file = "$prefix/" . ($root eq 'HKLM' ? 'system.reg' : 'user.reg');
open(my $in, '<', $file) or die "$0: $file: $!\n";

# A quoted string of the file, without its quotes: \\, \", \n, \r, \t, \0
# and \xNNNN (a UTF-16 unit) escaped.
sub unquote {
  my ($text) = @_;
  $text =~ s/\\(x([0-9a-fA-F]{1,4})|.)/
    defined $2 ? chr(hex $2) : ($1 eq 'n' ? "\n" : $1 eq 'r' ? "\r" : $1 eq 't' ? "\t" : $1 eq '0' ? "\0" : $1)/ge;
  return $text;
}

# UTF-16LE bytes as text, up to the first null unit.
sub utf16 {
  my @bytes = @_;
  my $text = '';
  for (my $i = 0; $i + 1 < @bytes; $i += 2) {
    my $unit = $bytes[$i] | ($bytes[$i + 1] << 8);
    $text .= chr $unit;
  }
  return $text;
}

my %types = (0 => 'REG_NONE', 1 => 'REG_SZ', 2 => 'REG_EXPAND_SZ', 3 => 'REG_BINARY', 4 => 'REG_DWORD',
  7 => 'REG_MULTI_SZ', 11 => 'REG_QWORD');

# TYPE and DATA of a value's right-hand side, as reg prints them.
sub value {
  my ($data) = @_;
  if ($data =~ /^"(.*)"$/s) {
    return ('REG_SZ', unquote($1));
  }
  if ($data =~ /^str\(([0-9a-f]+)\):"(.*)"$/s) {
    my ($type, $text) = (hex $1, unquote($2));
    if ($type == 7) {
      $text =~ s/\0+$//;
      $text =~ s/\0/\\0/g;
    }
    return ($types{$type} // sprintf('REG_0x%x', $type), $text);
  }
  if ($data =~ /^dword:([0-9a-f]{8})$/) {
    return ('REG_DWORD', sprintf('0x%x', hex $1));
  }
  if ($data =~ /^hex(?:\(([0-9a-f]+)\))?:(.*)$/s) {
    my $type = defined $1 ? hex $1 : 3;
    my @bytes = map { hex } grep { length } split /,/, $2;
    if ($type == 1 || $type == 2 || $type == 7) {
      my $text = utf16(@bytes);
      $text =~ s/\0+$//;
      $text =~ s/\0/\\0/g;
      return ($types{$type}, $text);
    }
    if ($type == 4 && @bytes == 4) {
      return ('REG_DWORD', sprintf('0x%x', $bytes[0] | $bytes[1] << 8 | $bytes[2] << 16 | $bytes[3] << 24));
    }
    if ($type == 11 && @bytes == 8) {
      my $high = $bytes[4] | $bytes[5] << 8 | $bytes[6] << 16 | $bytes[7] << 24;
      my $low = $bytes[0] | $bytes[1] << 8 | $bytes[2] << 16 | $bytes[3] << 24;
      return ('REG_QWORD', $high ? sprintf('0x%x%08x', $high, $low) : sprintf('0x%x', $low));
    }
    return ($types{$type} // sprintf('REG_0x%x', $type), join('', map { sprintf '%02X', $_ } @bytes));
  }
  return ('REG_UNKNOWN', $data);
}

# A line as UTF-8 (the guest's perl has no encoding layers).
sub output {
  my ($line) = @_;
  utf8::encode($line);
  print $line;
}

my $current;   # the key being read, named as asked; undef outside KEY
my $pending = '';
while (my $line = <$in>) {
  $line =~ s/\r?\n$//;
  # A value continued on the next line ends with a backslash; the next line
  # is indented.
  $line =~ s/^\s+// if $pending ne '';
  if ($line =~ /\\$/ && $line !~ /^\[/) {
    $pending .= substr($line, 0, -1);
    next;
  }
  $line = $pending . $line;
  $pending = '';
  if ($line =~ /^\[(.*)\](?:\s+\d+)?$/) {
    my $name = $1;
    $name =~ s/\\\\/\\/g;
    $current = undef;
    if (lc $name eq lc $stored || ($stored eq '' ? 1 : lc(substr($name, 0, length($stored) + 1)) eq lc("$stored\\"))) {
      $current = $long . substr($name, length $stored);
      output("$current\t\n");
    }
    next;
  }
  next unless defined $current;
  my ($name, $data);
  if ($line =~ /^@=(.*)$/s) {
    ($name, $data) = ('(Default)', $1);
  } elsif ($line =~ /^"((?:[^"\\]|\\.)*)"=(.*)$/s) {
    ($name, $data) = (unquote($1), $2);
  } else {
    next;
  }
  my ($type, $text) = value($data);
  output("$current\t$name    $type    $text\n");
}
