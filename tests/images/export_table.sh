# setup.exe's export tables as objdump -p prints them, for the tests that
# read them (sourced). objdump lists the export address table ("[   0]
# +base[   1] 1840 Export RVA": index, then the ordinal) and the name table
# ("[   0] NAME": the index into the address table).

# export_tables <objdump -p output>: sets export_addresses and export_names,
# the rows of each table.
export_tables() {
  export_addresses=$(printf '%s\n' "$1" |
    sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' | grep -F '+base[' || true)
  export_names=$(printf '%s\n' "$1" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[' || true)
}

# export_is_only_check: whether the tables hold one entry each, ordinal 1
# under the plain name KWXCompatibilityCheck; prints them when not.
export_is_only_check() {
  if [ "$(printf '%s\n' "$export_addresses" | grep -c .)" -eq 1 ] &&
    printf '%s\n' "$export_addresses" | grep -Eq '^\s*\[ *0\] \+base\[ *1\] [0-9a-f]+ Export RVA$' &&
    [ "$(printf '%s\n' "$export_names" | grep -c .)" -eq 1 ] &&
    printf '%s\n' "$export_names" | grep -Eq '^\s*\[ *0\] KWXCompatibilityCheck$'; then
    return 0
  fi
  printf '%s\n%s\n' "${export_addresses:-(no addresses)}" "${export_names:-(no names)}" |
    sed 's/^/    /'
  return 1
}

# export_code_faults OBJDUMP IMAGE: the instructions of the export's code,
# and of everything it reaches by direct calls and branches, that would
# misbehave in a program that loads setup.exe as a library; nothing when
# there are none. Such a program's loader may leave the image unbound and
# unrelocated (Wine does), so the export's code must not
#   - call or jump through the import address table ("import table"): the
#     compiler can put a call to the C runtime (memset for a record it
#     zeroes) where the source has none;
#   - use an absolute address of the image as a memory operand ("absolute
#     read"): a relocation site that is not an immediate, which reads the
#     calling program's memory when the image is not where the address says
#     (clang for mingw reaches external data through pointer slots so);
#   - jump indirectly ("indirect jump"): a switch's jump table, or anything
#     this walk cannot follow.
# Each line: address, instruction, the reason in brackets. This reads the
# code as linked.
export_code_faults() {
  local objdump=$1 image=$2 headers base size rva iat relocs
  headers=$($objdump -p "$image")
  base=$(printf '%s\n' "$headers" | awk '$1 == "ImageBase" { print $2 }')
  size=$(printf '%s\n' "$headers" | awk '$1 == "SizeOfImage" { print $2 }')
  export_tables "$headers"
  rva=$(printf '%s\n' "$export_addresses" | sed -nE '1s/.* ([0-9a-f]+) Export RVA$/\1/p')
  iat=$(printf '%s\n' "$headers" | awk '/Import Address Table Directory/ { print $3, $4 }')
  if [ -z "$base" ] || [ -z "$size" ] || [ -z "$rva" ] || [ -z "$iat" ]; then
    echo "no export or no import address table in $image"
    return
  fi
  # The relocation sites, one offset in the image a line.
  relocs=$(mktemp) || return
  printf '%s\n' "$headers" |
    sed -nE 's/^\s*reloc\s+[0-9]+ offset\s+[0-9a-f]+ \[([0-9a-f]+)\] (HIGHLOW|DIR64)$/\1/p' >"$relocs"
  $objdump -d --no-show-raw-insn "$image" | perl -e '
    my ($start, $base, $size, $low, $high, $relocs) = @ARGV;
    ($start, $base, $size, $low, $high) = map { hex } ($start, $base, $size, $low, $high);
    $high += $low;
    my %reloc;
    open(my $in, "<", $relocs) or die "$relocs: $!";
    while (<$in>) { chomp; $reloc{$base + hex $_} = 1 if length }
    my (%text, %next, $previous);
    while (<STDIN>) {
      next unless /^\s*([0-9a-f]+):\s+(\S.*?)\s*$/;
      my $at = hex $1;
      $text{$at} = $2;
      $next{$previous} = $at if defined $previous;
      $previous = $at;
    }
    my (@work, %seen) = ($start);
    my $report = sub { printf "%x: %s [%s]\n", $_[0], $text{$_[0]}, $_[1] };
    while (@work) {
      my $at = pop @work;
      while (defined $at && exists $text{$at} && !$seen{$at}++) {
        my ($op, $operands) = $text{$at} =~ /^(\S+)\s*(.*)$/;
        $operands =~ s/\s*<[^>]*>//g;
        my $end = $next{$at} // $at + 16;
        my $relocated = grep { $reloc{$_} } $at .. $end - 1;
        # The operands without immediates, symbols and the target objdump
        # resolves after "#": what is left that names an address of the
        # image is a memory operand.
        (my $memory = $operands) =~ s/\$0x[0-9a-f]+//g;
        my ($resolved) = $memory =~ /#\s*0x([0-9a-f]+)/;
        $memory =~ s/\s*#.*$//;
        my ($through) = $memory =~ /^\*(?:%[a-z]s:)?(?:0x)?([0-9a-f]+)$/;
        $through = $resolved if $memory =~ /^\*/ && defined $resolved;
        my $direct = $op =~ /^(call|jmp|j[a-z]+|loop[a-z]*)$/ && $operands !~ /^\*/;
        my $absolute = !$direct && grep { my $v = hex; $v >= $base && $v < $base + $size }
          $memory =~ /(?:^|[^0-9a-fx])(?:0x)?([0-9a-f]{5,})\b/g;
        if (defined $through && hex($through) >= $low && hex($through) < $high) {
          $report->($at, "import table");
        } elsif ($absolute || ($relocated && $operands !~ /\$0x/)) {
          $report->($at, "absolute read");
        }
        if ($op =~ /^jmp/ && $operands =~ /^\*/) {
          $report->($at, "indirect jump") unless defined $through && hex($through) >= $low && hex($through) < $high;
          last;
        } elsif ($op =~ /^(ret|hlt|ud2|int3)/) {
          last;
        } elsif ($direct && $operands =~ /^(?:0x)?([0-9a-f]+)\b/) {
          push @work, hex $1;
          last if $op eq "jmp";
        } elsif ($op eq "jmp") {
          last;
        }
        $at = $next{$at};
      }
    }' "$(printf '%x' $((16#$base + 16#$rva)))" "$base" "$size" \
    "$(printf '%x' $((16#$base + 16#${iat% *})))" "${iat#* }" "$relocs"
  rm -f "$relocs"
}
