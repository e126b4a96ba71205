#include "wizard/page_script.h"

#include <initializer_list>

namespace vt {

namespace {

struct Replacement {
  char16_t character;
  const char16_t* with;
};

Text Replaced(const Text& text, std::initializer_list<Replacement> replacements) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    const Replacement* found = nullptr;
    for (const Replacement& replacement : replacements) {
      if (replacement.character == c) found = &replacement;
    }
    if (found != nullptr) {
      out += found->with;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

Text HtmlEscape(const Text& text) {
  return Replaced(
      text,
      {{u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'"', u"&quot;"}, {u'\'', u"&#39;"}});
}

Text ScriptStringLiteralBody(const Text& text) {
  // Line and paragraph separators end a line in older script engines.
  return Replaced(text, {{u'\\', u"\\\\"},
                         {u'\'', u"\\'"},
                         {u'"', u"\\\""},
                         {u'\n', u"\\n"},
                         {u'\r', u"\\r"},
                         {u'\u2028', u"\\u2028"},
                         {u'\u2029', u"\\u2029"}});
}

Text CheckedScript(const Text& id, bool checked) {
  return u"document.getElementById('" + id + u"').checked=" + (checked ? u"true" : u"false");
}

Text DisabledScript(const Text& id, bool enabled) {
  return u"document.getElementById('" + id + u"').disabled=" + (enabled ? u"false" : u"true");
}

Text VisibilityScript(const Text& id, bool visible) {
  return u"document.getElementById('" + id + u"').style.visibility=\"" +
         (visible ? u"visible" : u"hidden") + u"\"";
}

Text ButtonTextScript(const Text& id, const Text& text) {
  return u"document.getElementById('" + id + u"').value=\"" + ScriptStringLiteralBody(text) + u"\"";
}

Text ErrorTextScript(const Text& errorText) {
  // The text reaches the page as written: escaped for the script's string
  // literal and for HTML alike.
  return u"document.getElementById('data').innerHTML='" +
         ScriptStringLiteralBody(HtmlEscape(errorText)) + u"<br><br>'";
}

Text ProgressScript(long long percent, const Text& downloadDetail, const Text& timeDetail) {
  // The details are the string table's texts with numbers put in; a
  // translation may hold any character.
  return u"set_progress(" + DecimalText(percent) + u",'" + ScriptStringLiteralBody(downloadDetail) +
         u"','" + ScriptStringLiteralBody(timeDetail) + u"')";
}

}  // namespace vt
