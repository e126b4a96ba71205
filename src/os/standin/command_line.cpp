#include "os/standin/command_line.h"

#include "os/standin/text_encoding.h"

namespace standin {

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
    line += QuoteArgument(Utf8ToUtf16(args[i]));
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
