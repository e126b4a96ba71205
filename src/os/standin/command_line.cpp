#include "os/standin/command_line.h"

namespace standin {

std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > text.size()) {
        len = 1;
      } else {
        char32_t value = c & (0x3F >> (len - 1));
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
          unsigned char cc = static_cast<unsigned char>(text[i + k]);
          if ((cc & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          value = (value << 6) | (cc & 0x3F);
        }
        if (ok && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
          cp = value;
        } else {
          len = 1;
        }
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string QuoteArgument(const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) {
    return arg;
  }
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // Backslashes before a quote are doubled, and the quote escaped.
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled too.
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

std::u16string JoinCommandLine(int count, char** args) {
  std::u16string line;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      line.push_back(u' ');
    }
    line += QuoteArgument(FromUtf8(args[i]));
  }
  return line;
}

std::vector<std::u16string> SplitCommandLine(const std::u16string& line) {
  std::vector<std::u16string> args;
  const std::size_t n = line.size();
  std::size_t i = 0;

  // The program's name follows its own rule: quotes only group, backslashes
  // are plain characters, and the name ends at the first blank outside
  // quotes, even a leading one (which leaves the name empty).
  std::u16string program;
  bool inQuotes = false;
  for (; i < n && (inQuotes || (line[i] != u' ' && line[i] != u'\t')); ++i) {
    if (line[i] == u'"') {
      inQuotes = !inQuotes;
    } else {
      program.push_back(line[i]);
    }
  }
  args.push_back(std::move(program));

  while (true) {
    while (i < n && (line[i] == u' ' || line[i] == u'\t')) {
      ++i;
    }
    if (i >= n) {
      break;
    }
    std::u16string arg;
    inQuotes = false;
    while (i < n && (inQuotes || (line[i] != u' ' && line[i] != u'\t'))) {
      std::size_t backslashes = 0;
      while (i < n && line[i] == u'\\') {
        ++backslashes;
        ++i;
      }
      if (i < n && line[i] == u'"') {
        arg.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          arg.push_back(u'"');
          ++i;
        } else if (inQuotes && i + 1 < n && line[i + 1] == u'"') {
          // A doubled quote inside quotes is one literal quote, and the
          // quotes go on (the runtime's rule since 2008).
          arg.push_back(u'"');
          i += 2;
        } else {
          inQuotes = !inQuotes;
          ++i;
        }
      } else {
        arg.append(backslashes, u'\\');
        if (i < n && (inQuotes || (line[i] != u' ' && line[i] != u'\t'))) {
          arg.push_back(line[i]);
          ++i;
        }
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace standin
