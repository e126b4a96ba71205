#!/usr/bin/env bash
# The wizard pages hold every element, initial state and command that the
# installer's page set-up and command handling rely on, refer only to
# resources that the program carries, and are compiled into the installer.
# A static check: no machine and no browser.
. "$(dirname "$0")/lib.sh" "$1"

RESOURCES=$(cd "$(dirname "$0")/../../resources" && pwd)
PAGES="$RESOURCES/pages"

# One tag a line, attributes on one line: elements may span lines in a page.
tags() { tr '\n\t' '  ' <"$PAGES/$1" | sed 's/</\n</g' | tr -s ' '; }

# The tag of the element with this id (exactly one), or nothing.
tag_of() {
  local found
  found=$(tags "$1" | grep -E "^<[a-zA-Z]+ [^>]*\bid=\"$2\"")
  [ "$(printf '%s\n' "$found" | grep -c .)" -eq 1 ] && printf '%s\n' "$found"
}

# element PAGE ID [CHECK ARGUMENT]...; the checks: has FRAGMENT, set ATTRIBUTE,
# unset ATTRIBUTE, go TARGET (a click navigates there), tick COMMAND (a click
# sends the command followed by 1 when ticked, 0 when cleared).
element() {
  local page=$1 id=$2 tag
  shift 2
  tag=$(tag_of "$page" "$id")
  if [ -z "$tag" ]; then
    fail "$page: no single element with id \"$id\""
    return
  fi
  while [ $# -gt 0 ]; do
    case $1 in
      has)
        if [[ $tag == *"$2"* ]]; then pass; else fail "$page #$id: lacks [$2] in $tag"; fi ;;
      set)
        if [[ $tag =~ [[:space:]]$2([[:space:]=/>]) ]]; then pass; else fail "$page #$id: not $2"; fi ;;
      unset)
        if [[ $tag =~ [[:space:]]$2([[:space:]=/>]) ]]; then fail "$page #$id: is $2"; else pass; fi ;;
      go) set -- has "onclick=\"document.location='$2'\"" "${@:3}"; continue ;;
      tick)
        set -- has "onclick=\"document.location='$2' + (this.checked ? '1' : '0')\"" "${@:3}"
        continue ;;
      *) fail "unknown check $1"; return ;;
    esac
    shift 2
  done
}

# contains PAGE FRAGMENT...: each fragment somewhere in the page's text.
contains() {
  local page=$1 text
  shift
  text=$(tr '\n' ' ' <"$PAGES/$page" | tr -s ' ')
  for fragment in "$@"; do
    if [[ $text == *"$fragment"* ]]; then pass; else fail "$page: lacks [$fragment]"; fi
  done
}

ALL_PAGES=(vtinstall.htm vtinstall2.htm vtinstall3.htm vtinstall4.htm vtinstall_err.htm
  kwxinstall_err.htm)
IMAGES=(title.gif kwo_sidebar.png kwo_tb.png pie.gif)
STYLES=(wizard.css)

# Page 1: the three options and the licence buttons.
element vtinstall.htm sys has 'type="checkbox"' unset checked tick __sys
element vtinstall.htm stats has 'type="checkbox"' unset checked tick __stats
element vtinstall.htm closeie has 'type="checkbox"' set checked tick __ie
element vtinstall.htm Next has 'value="Agree &amp; Continue &gt;"' go vtinstall2.htm
element vtinstall.htm Cancel has 'value="Disagree"' go __exit
element vtinstall.htm Help go __help
contains vtinstall.htm 'class="licence"' 'Set Vantor as my default search engine'

# Page 2: one group of two radio buttons, none chosen; Next starts disabled.
element vtinstall2.htm adv1 has 'type="radio"' has 'name="adv"' unset checked go __adv1
element vtinstall2.htm adv0 has 'type="radio"' has 'name="adv"' unset checked go __adv0
element vtinstall2.htm finpar has '<p '
element vtinstall2.htm Back go vtinstall.htm
element vtinstall2.htm Next has 'value="Next &gt;"' set disabled go vtinstall3.htm
element vtinstall2.htm Cancel go __exit
element vtinstall2.htm Help go __help
contains vtinstall2.htm 'Enable Sitegrade' 'Disable Sitegrade'

# Page 3: the companion check box, named InstallKWX, found by that name too.
element vtinstall3.htm Checkbox1 has 'type="checkbox"' has 'name="InstallKWX"' unset checked \
  tick __InstallKWX
element vtinstall3.htm Back go vtinstall2.htm
element vtinstall3.htm Next has 'value="Finish &gt;"' go __install
element vtinstall3.htm Cancel go __exit
element vtinstall3.htm Help go __help
contains vtinstall3.htm 'document.getElementsByName(id)[0]' 'src="kwo_sidebar.png"' \
  'src="kwo_tb.png"'

# The progress page: the elements and the two functions the installer calls.
element vtinstall4.htm step2 has 'class="active"'
element vtinstall4.htm step3 has 'class="next"'
element vtinstall4.htm progress_bar
element vtinstall4.htm progress_detail_1 has 'class="detail"'
element vtinstall4.htm progress_detail_2 has 'class="detail"'
element vtinstall4.htm install_progress has 'src="pie.gif"'
element vtinstall4.htm Cancel has 'value="Cancel"' go __exit
element vtinstall4.htm Help go __help
contains vtinstall4.htm 'function set_progress(percent, detail_1, detail_2)' \
  'function set_active_step(step)' '#install_progress { visibility: hidden;' \
  '.active { color: #008000;' '.next { color: #BCBCBC; }' '.detail { color: #676767;' \
  'background-color: #e0e0e0;' "cancel.value = 'Close';"

# The error pages: the span for the error text, then the way out.
element vtinstall_err.htm data has '<span '
element vtinstall_err.htm Cancel has 'value="Cancel"' go __exit
element vtinstall_err.htm Help go __help
element kwxinstall_err.htm data has '<span '
element kwxinstall_err.htm Cancel has 'value="Finish"' go __exit
element kwxinstall_err.htm Help go __help

# Every page: the wizard's frame from the shared stylesheet, and nothing from
# outside the program.
contains wizard.css 'background-color: buttonface;' 'font-family: Tahoma, sans-serif;' \
  'width: 594px;' 'height: 415px;' 'top: 416px;'
if grep -qiE '(src|href)="?[a-z]+:|url\(|@import' "$PAGES/wizard.css"; then
  fail "wizard.css refers to something outside the program"
else pass; fi
for page in "${ALL_PAGES[@]}"; do
  contains "$page" '<meta http-equiv="MSThemeCompatible" content="yes">' '<body scroll="no">' \
    '<link rel="stylesheet" type="text/css" href="wizard.css">' 'src="title.gif"'
  # Pages, images and styles named in a page are resources of the program.
  for target in $(tags "$page" | grep -oE "(src=\"|href=\"|document.location=')[^\"']*" |
    sed -E "s/^(src=\"|href=\"|document.location=')//"); do
    case $target in
      __*) pass ;;
      *) if grep -qiF "\"pages/$target\"" "$RESOURCES/pages.rc"; then pass; else
        fail "$page refers to $target, which is not a resource"; fi ;;
    esac
  done
  if grep -v '^<!DOCTYPE' "$PAGES/$page" | grep -qiE '(src|href)="?[a-z]+:|url\('; then
    fail "$page refers to something outside the program"
  else pass; fi
done

# The resource script names each file by its name in upper case, as RT_HTML.
for file in "${ALL_PAGES[@]}" "${IMAGES[@]}" "${STYLES[@]}"; do
  name=$(printf '%s' "$file" | tr a-z A-Z)
  if grep -qxF "$name 23 \"pages/$file\"" "$RESOURCES/pages.rc"; then pass; else
    fail "pages.rc lacks $name"
  fi
done

# The installer carries each file byte for byte, under its name.
compiled=$(ls "$BUILD"/src/setup.resources/resources.{res,o} 2>/dev/null | head -n 1)
if [ -z "$compiled" ]; then
  fail "no compiled resources of setup in $BUILD"
else
  hex() { od -An -v -tx1 | tr -d ' \n'; }
  blob=$(hex <"$compiled")
  for file in "${ALL_PAGES[@]}" "${IMAGES[@]}" "${STYLES[@]}"; do
    name=$(printf '%s' "$file" | tr a-z A-Z | iconv -f ASCII -t UTF-16LE | hex)
    if grep -qF "$name" <<<"$blob"; then pass; else fail "$compiled: no resource named $file"; fi
    if grep -qF "$(hex <"$PAGES/$file")" <<<"$blob"; then pass; else
      fail "$compiled: $file differs from the source"
    fi
  done
fi

finish
