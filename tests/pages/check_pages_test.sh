#!/usr/bin/env bash
# The page check (scripts/check-pages.js) passes the shipped pages and fails
# each page that is broken on purpose, naming the page, the line and the rule.
# Works on copies in a temporary folder.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
checker="$here/scripts/check-pages.js"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
}

# The shipped pages pass.
if out=$(node "$checker" "$here"/resources/pages/*.htm 2>&1); then pass; else
  fail "the shipped pages do not pass: $out"
fi

# broken PAGE RULE MARKER PERL-EDIT: a fresh copy of the page with the edit
# applied fails the check with "PAGE:LINE:COLUMN: RULE:", where LINE is the
# first line of the broken copy that holds MARKER.
broken() {
  local page=$1 rule=$2 marker=$3 edit=$4 copy line out status
  copy="$work/case$((passed + failed))"
  mkdir -p "$copy"
  cp "$here/resources/pages/$page" "$copy/"
  perl -0pi -e "$edit" "$copy/$page"
  if cmp -s "$here/resources/pages/$page" "$copy/$page"; then
    fail "$page: the edit for $rule changed nothing"
    return
  fi
  line=$(grep -nF -- "$marker" "$copy/$page" | head -n 1 | cut -d: -f1)
  out=$(node "$checker" "$copy/$page" 2>&1)
  status=$?
  if [ "$status" -ne 1 ]; then
    fail "$page broken for $rule: exit status $status, not 1: $out"
  elif ! grep -qE "^$page:$line:[0-9]+: $rule: " <<<"$out"; then
    fail "$page broken for $rule: no finding at line $line: $out"
  else
    pass
  fi
}

# Script elements: a later syntax, a reserved word as a property name, a
# trailing comma in an object literal, a feature the old engine lacks.
broken vtinstall4.htm es3-syntax 'let line' 's/var line = /let line = /'
broken vtinstall4.htm es3-syntax 'cancel.class' "s/cancel.value = 'Close';/cancel.class = 'x';/"
broken vtinstall4.htm es3-syntax '{ a: 1, }' 's/(function set_text\(id, text\) \{)/$1\n  var o = { a: 1, };/'
broken vtinstall4.htm missing-feature 'textContent' 's/element.innerHTML = text;/element.textContent = text;/'
broken vtinstall4.htm missing-feature 'JSON' 's/(function set_text\(id, text\) \{)/$1\n  text = JSON.stringify(text);/'
broken vtinstall3.htm missing-feature 'bind(document)' \
  's/var byId = document.getElementById;/var byId = document.getElementById.bind(document);/'
# Event attributes, on a later line of a tag that spans lines, with
# character references decoded as the browser does.
broken vtinstall.htm es3-syntax '=&gt;' "s/onclick=\"document.location='__ie'/onclick=\"(() =&gt; 1)(); document.location='__ie'/"
broken vtinstall2.htm missing-feature 'querySelector' \
  "s/onclick=\"document.location='__adv0'\"/onclick=\"document.querySelector('#adv0')\"/"
broken vtinstall3.htm missing-feature 'addEventListener' \
  "s/(id=\"Checkbox1\"\n)/\$1  onload=\"this.addEventListener('click', f)\"\n/"
broken vtinstall_err.htm es3-syntax 'javascript:' \
  's/(<b>Help<\/b>)/<a href="javascript:const x = 1">$1<\/a>/'
# Markup: an element and an attribute that HTML 4.01 lacks, the browser
# control's own attribute anywhere but on the body, an end tag that closes
# nothing, and another document type.
broken vtinstall2.htm html401-transitional '<section>' 's/(<div class="choice">)/<section>$1/; s/(Disable Sitegrade<\/label>)/$1<\/section>/'
broken vtinstall.htm html401-transitional 'data-step' 's/<div class="options">/<div class="options" data-step="1">/'
broken vtinstall4.htm html401-transitional 'scroll="no" class' 's/<table class="steps">/<table scroll="no" class="steps">/'
broken kwxinstall_err.htm html401-transitional '</b></b>' 's/(<b>Finish<\/b>)/$1<\/b>/'
broken kwxinstall_err.htm doctype '<!DOCTYPE html>' 's/\A<!DOCTYPE[^>]*>/<!DOCTYPE html>/'

# Scripts on standard input: each accepted one gives a line of its string
# literals' UTF-16 units; a rejected one is named by its place and shown.
out=$(printf "f('a','')\0g('\\\\u00e9\\\\n')" | node "$checker" --scripts 2>&1)
if [ "$out" = $'0061 -\n00e9000a' ]; then pass; else fail "good scripts on standard input: $out"; fi
out=$(printf "f('a')\0f('b\nc')\0x.addEventListener('click', f)" | node "$checker" --scripts 2>&1)
status=$?
if [ "$status" -eq 1 ] && grep -q "^script 2:1:3: es3-syntax: Unterminated string constant" <<<"$out" &&
  grep -qF '  the script: "f('"'"'b\nc'"'"')"' <<<"$out" &&
  grep -q "^script 3:1:3: missing-feature: addEventListener" <<<"$out"; then
  pass
else fail "bad scripts on standard input: status $status: $out"; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
