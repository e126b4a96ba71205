# Run in the guest while its image is made: the template Wine prefixes that
# every scenario starts from, one of 32-bit Windows and one of 64-bit
# Windows (where 32-bit programs run under WOW64). No .NET and no HTML
# engine while a prefix is made, so that nothing offers a download; the
# browser's document library is registered afterwards, in both views, as
# on Windows.
set -u
export WINEDEBUG=-all
status=0
make() {
  local prefix=$1 started=$SECONDS
  shift
  mkdir -p "$prefix"
  WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml=" "$@" >"/tmp/boot.log" 2>&1
  local rc=$?
  WINEPREFIX=$prefix wineserver -w
  if [ "$rc" -ne 0 ] || [ ! -f "$prefix/system.reg" ]; then
    echo "FAIL: making $prefix: exit code $rc"
    tail -n 30 /tmp/boot.log
    status=1
    return
  fi
  echo "$prefix made in $((SECONDS - started)) s"
}
register_mshtml() {
  local prefix=$1 loader=$2
  WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree=" $loader regsvr32 /s mshtml.dll >/tmp/regsvr.log 2>&1 ||
    { echo "FAIL: mshtml.dll could not be registered in $prefix with $loader"; status=1; }
  WINEPREFIX=$prefix wineserver -w
}
# Wine's own launcher picks the 32-bit loader once wine32 is there, which
# cannot make a 64-bit prefix: the 64-bit loader makes that one.
make /prefixes/win32 env WINEARCH=win32 wine wineboot.exe -i
make /prefixes/win64 env WINEARCH=win64 /usr/lib/wine/wine64 wineboot.exe -i
register_mshtml /prefixes/win32 wine
register_mshtml /prefixes/win64 wine
register_mshtml /prefixes/win64 /usr/lib/wine/wine64
du -sh /prefixes/win32 /prefixes/win64
wine --version
sync
exit $status
