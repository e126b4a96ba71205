; An installer of another vendor as setup.exe meets it in the field: it
; carries setup.exe, loads it as a library, finds KWXCompatibilityCheck by
; name and at ordinal 1, and calls it through the System plug-in (__stdcall,
; the plug-in's default) with a pointer and with null. It writes what it got
; to result.txt beside itself, one line:
;   <by name> <by ordinal> <result> <reasons> <result with null>
; ("0" for an address that was not found, "same" for the ordinal's address
; when it is the name's). Built by tests/emulated/shipped_test.sh:
;   makensis -DSETUP=<setup.exe> -DOUT=<caller.exe> nsis_caller.nsi
Unicode true
Name "Caller"
OutFile "${OUT}"
RequestExecutionLevel user
SilentInstall silent

Section
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "/oname=setup.exe" "${SETUP}"
  System::Call 'kernel32::LoadLibraryW(w "$PLUGINSDIR\setup.exe") p.r0'
  StrCpy $1 0
  StrCpy $2 0
  StrCpy $3 -
  StrCpy $4 -
  StrCpy $5 -
  StrCmp $0 0 done
  System::Call 'kernel32::GetProcAddress(p r0, m "KWXCompatibilityCheck") p.r1'
  System::Call 'kernel32::GetProcAddress(p r0, p 1) p.r2'
  StrCmp $1 0 done
  StrCmp $1 $2 0 +2
    StrCpy $2 same
  ; A value the export must overwrite.
  StrCpy $6 99
  System::Call '::$1(*i r6r4) i.r3'
  System::Call '::$1(p 0) i.r5'
  System::Call 'kernel32::FreeLibrary(p r0)'
  StrCpy $1 found
done:
  FileOpen $9 "$EXEDIR\result.txt" w
  FileWrite $9 "$1 $2 $3 $4 $5$\r$\n"
  FileClose $9
SectionEnd
