#!/usr/bin/env bash
# The hover dictionary across installs of the de, fr and nl builds: its
# numbered files, the path, language and download entries it records, and
# which earlier dictionary files a new install retires.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

HOST='http://toolbar.vantor.example'
DE_URL="$HOST/intl/de/vantordict.dat"
FR_URL="$HOST/intl/fr/vantordict.dat"
INFO="$OPTIONS\\DictDataInfo"
dict() { printf '%s\\vantordict%s.dat' "$FOLDER" "$1"; }

# install PROFILE: a quiet install of that build, which must succeed.
install() {
  run_setup_profile "$1" /q
  expect_rc 0 "$1 /q"
}
# expect_dictionary N LANG: the last install recorded vantordictN.dat for
# LANG; the de build also has a vendor, which every install rewrites.
expect_dictionary() {
  local vendor=()
  if [ "$2" = de ]; then vendor=("$(v Vendor REG_SZ "Vantor Partnervertrieb Test")"); fi
  expect_values "$OPTIONS" \
    "$(v DictDataPath REG_SZ "$(dict "$1")")" \
    "$(v DictionaryToLang REG_SZ "$2")" \
    "$(v HoverDictionary REG_BINARY 01)" \
    "${vendor[@]}"
}
# expect_downloads URL...: the download entries recorded, not yet started.
expect_downloads() {
  local status=() regpath=() url
  for url in "$@"; do
    status+=("$(v "$url" REG_SZ NOT_STARTED)")
    regpath+=("$(v "$url" REG_SZ DictDataPath)")
  done
  expect_values "$DOWNLOADS\\Status" "${status[@]}"
  expect_values "$DOWNLOADS\\Regpath" "${regpath[@]}"
}
# What the toolbar does once it has fetched the recorded downloads.
downloads_done() { reg delete "$DOWNLOADS\\Status" /va /f >/dev/null 2>&1; }

# de, de, fr, de, with the recorded downloads never carried out: a download
# is always recorded, so nothing is filed under DictDataInfo and no file is
# ever retired; each install takes the next number.
fresh_machine
install de
expect_dictionary 1 de
expect_downloads "$DE_URL"
expect_values "$INFO"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat
expect_same_file "$(dict 1)" "$(dirname "$0")/../../payload/dictionary.dat"
# The de build's brand, seen at registration.
expect_value "$SEEN_CU" TargetBrand "REG_SZ VNTRDE"

install de
expect_dictionary 2 de
expect_downloads "$DE_URL"
expect_values "$INFO"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat vantordict2.dat

install fr
expect_dictionary 3 fr
expect_downloads "$DE_URL" "$FR_URL"
expect_values "$INFO"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat vantordict2.dat \
  vantordict3.dat

install de
expect_dictionary 4 de
expect_downloads "$DE_URL" "$FR_URL"
expect_values "$INFO"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat vantordict2.dat \
  vantordict3.dat vantordict4.dat

# A build that needs no dictionary only turns it off: the records stay.
install nl
expect_values "$OPTIONS" \
  "$(v DictDataPath REG_SZ "$(dict 4)")" \
  "$(v DictionaryToLang REG_SZ de)" \
  "$(v HoverDictionary REG_BINARY 00)"
expect_downloads "$DE_URL" "$FR_URL"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat vantordict2.dat \
  vantordict3.dat vantordict4.dat

# de, de, fr, de again, each download carried out before the next install.
fresh_machine
install de
downloads_done
install de
# Same language, nothing filed: nothing is retired.
expect_dictionary 2 de
expect_downloads "$DE_URL"
expect_values "$INFO"
downloads_done
install fr
# A new language: the de dictionary is filed under en2de and stays; the
# old download entries go.
expect_dictionary 3 fr
expect_values "$INFO" "$(v en2de REG_SZ "$(dict 2)")"
expect_downloads "$FR_URL"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat vantordict2.dat \
  vantordict3.dat
downloads_done
install de
# Back to de: fr is filed, the filed de file is deleted and its record goes.
expect_dictionary 4 de
expect_values "$INFO" "$(v en2fr REG_SZ "$(dict 3)")"
expect_downloads "$DE_URL"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat vantordict3.dat \
  vantordict4.dat

# A filed path equal to the one just chosen for the new dictionary (a record
# whose file was removed, so that its number is free again) is not deleted:
# it is the new dictionary.
reg_add "$INFO" /v en2fr /t REG_SZ /d "$(dict 2)"
downloads_done
install fr
expect_dictionary 2 fr
expect_values "$INFO" "$(v en2de REG_SZ "$(dict 4)")"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat vantordict2.dat \
  vantordict3.dat vantordict4.dat
expect_same_file "$(dict 2)" "$(dirname "$0")/../../payload/dictionary.dat"

# A filed path outside the install folder is never deleted, and one inside
# it is found whatever the case of its letters. (The outside folder's name
# is as long as the install folder's, so that taking the path as relative
# to the install folder would name vantordict1.dat there.)
OUTSIDE='C:\Documents\Vantor-old\vantordict1.dat'
mkdir -p "$(dirname "$(host_path "$OUTSIDE")")"
echo keep >"$(host_path "$OUTSIDE")"
reg_add "$INFO" /v en2de /t REG_SZ /d "$OUTSIDE"
downloads_done
install de
expect_dictionary 5 de
expect_file "$OUTSIDE"
expect_file "$(dict 1)"
expect_values "$INFO" "$(v en2fr REG_SZ "$(dict 2)")"
reg_add "$INFO" /v en2fr /t REG_SZ /d 'c:\program files\VANTOR\VANTORDICT4.DAT'
downloads_done
install fr
expect_dictionary 6 fr
expect_values "$INFO" "$(v en2de REG_SZ "$(dict 5)")"
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat vantordict2.dat \
  vantordict3.dat vantordict5.dat vantordict6.dat

finish
