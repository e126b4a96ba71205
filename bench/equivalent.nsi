; The quiet install as a packager would write it with NSIS: the same payload,
; the same registry values, the same registration call, the same custom
; button file. Built by scripts/bench.sh:
;   makensis -DPAYLOAD=<toolbar library> -DBUTTON=<button file> -DOUTFILE=<exe> equivalent.nsi
; -DSTORE=1 stores the payload uncompressed, as the installer carries it.
; -DTARGET=amd64-unicode makes a 64-bit program, to compare with the 64-bit
; test twin under Wine; by default it is NSIS's own default target, a
; 32-bit program like setup.exe.
Unicode true
!ifndef TARGET
!define TARGET x86-unicode
!endif
Target ${TARGET}
!ifdef STORE
SetCompress off
!endif

!define TOOLBAR_KEY "Software\Vantor\Vantor Toolbar\4.0"
!define SETUP_KEY "${TOOLBAR_KEY}\Setup"

Name "Vantor Toolbar"
OutFile "${OUTFILE}"
SilentInstall silent
RequestExecutionLevel admin
!if ${TARGET} == amd64-unicode
InstallDir "$PROGRAMFILES64\Vantor"
!else
InstallDir "$PROGRAMFILES\Vantor"
!endif

Section
  SetOutPath "$INSTDIR"
  File "/oname=VantorToolbar1.dll" "${PAYLOAD}"

  WriteRegBin HKCU "${TOOLBAR_KEY}\Options" "HoverDictionary" 00
  WriteRegDWORD HKCU "${TOOLBAR_KEY}\Options\Custom Buttons\S_VANTORNEWS.XML" "order" 999
  WriteRegDWORD HKCU "${SETUP_KEY}" "IsInstalling" 1
  WriteRegDWORD HKCU "${SETUP_KEY}" "EnableSitegrade" 0
  WriteRegDWORD HKCU "${SETUP_KEY}" "InstallerSystemSearch" 1
  WriteRegDWORD HKCU "${SETUP_KEY}" "EnableUsageStats" 0
  WriteRegStr HKCU "${SETUP_KEY}" "TargetBrand" "VNTR"

  ClearErrors
  RegDLL "$INSTDIR\VantorToolbar1.dll"
  IfErrors 0 +2
    SetErrorLevel 4

  DeleteRegValue HKCU "${SETUP_KEY}" "TargetBrand"
  DeleteRegValue HKCU "${SETUP_KEY}" "IsInstalling"
  WriteRegStr HKCU "Software\Microsoft\Internet Explorer\Main" "Enable Browser Extensions" "yes"

  SetShellVarContext all
  SetOutPath "$APPDATA\Vantor\Custom Buttons"
  File "/oname=VANTORNEWS.XML" "${BUTTON}"
SectionEnd
