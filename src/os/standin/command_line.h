// Command lines by the Windows rules: joining arguments into one line, as a
// Windows parent would, and splitting one into arguments, as the C runtime
// of a Windows child does.
#pragma once

#include <string>
#include <vector>

namespace standin {

// Joins UTF-8 arguments with single spaces, quoting each one that is empty
// or holds a blank, tab or double quote (backslashes before a quote doubled).
std::u16string JoinCommandLine(int count, char** args);
std::u16string QuoteArgument(const std::u16string& arg);
// Splits a whole command line the way the C runtime fills argv: argv[0] by
// the rule for the program's name, the rest by the rule for arguments.
std::vector<std::u16string> SplitCommandLine(const std::u16string& line);

}  // namespace standin
