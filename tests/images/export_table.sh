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

# export_code_imports OBJDUMP IMAGE: the instructions that call or jump
# through the import address table in the export's code and in everything
# it reaches by direct calls and branches; nothing when there are none. A
# program that loads setup.exe as a library may find its imports unbound
# (Wine leaves them so), so the export must reach Windows without them. The
# compiler can put a call to the C runtime (memset for a record it zeroes)
# where the source has none: this reads the code as linked.
export_code_imports() {
  local objdump=$1 image=$2 headers base rva iat
  headers=$($objdump -p "$image")
  base=$(printf '%s\n' "$headers" | awk '$1 == "ImageBase" { print $2 }')
  export_tables "$headers"
  rva=$(printf '%s\n' "$export_addresses" | sed -nE '1s/.* ([0-9a-f]+) Export RVA$/\1/p')
  iat=$(printf '%s\n' "$headers" | awk '/Import Address Table Directory/ { print $3, $4 }')
  if [ -z "$base" ] || [ -z "$rva" ] || [ -z "$iat" ]; then
    echo "no export or no import address table in $image"
    return
  fi
  $objdump -d --no-show-raw-insn "$image" | perl -e '
    my ($start, $low, $high) = map { hex } @ARGV;
    $high += $low;
    my (%text, %next, $previous);
    while (<STDIN>) {
      next unless /^\s*([0-9a-f]+):\s+(\S.*?)\s*$/;
      my $at = hex $1;
      $text{$at} = $2;
      $next{$previous} = $at if defined $previous;
      $previous = $at;
    }
    my (@work, %seen) = ($start);
    while (@work) {
      my $at = pop @work;
      while (defined $at && exists $text{$at} && !$seen{$at}++) {
        my ($op, $operands) = $text{$at} =~ /^(\S+)\s*(.*)$/;
        if ($operands =~ /^\*/) {
          # Through memory: an absolute address, or one relative to the
          # instruction pointer that objdump resolves after "#".
          my ($target) = $operands =~ /#\s*0x([0-9a-f]+)/;
          ($target) = $operands =~ /^\*(?:0x)?([0-9a-f]+)$/ unless defined $target;
          printf "%x: %s\n", $at, $text{$at}
            if defined $target && hex($target) >= $low && hex($target) < $high;
          last if $op =~ /^jmp/;
        } elsif ($op =~ /^(ret|hlt|ud2|int3)/) {
          last;
        } elsif ($op =~ /^(call|jmp|j[a-z]+|loop[a-z]*)$/ && $operands =~ /^(?:0x)?([0-9a-f]+)\b/) {
          push @work, hex $1;
          last if $op eq "jmp";
        } elsif ($op eq "jmp") {
          last;
        }
        $at = $next{$at};
      }
    }' "$(printf '%x' $((16#$base + 16#$rva)))" \
    "$(printf '%x' $((16#$base + 16#${iat% *})))" "${iat#* }"
}
