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

}  // namespace vt
