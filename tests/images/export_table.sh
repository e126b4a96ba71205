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
