// The build's brand scripts: registry commands run by the install, and named
// settings (the brand code, page additions) looked up by other steps.
//
// The text is lines separated by a line feed; a carriage return is an
// ordinary character. A line whose first six characters are "setkey" or
// "delkey" is a command made of "|"-separated name=value fields; any other
// non-empty line is a name=value setting.
#pragma once

#include "platform/text.h"

namespace vt {

// Removes the first line and its line feed from text and returns the line;
// without a line feed the whole text is the line and text becomes empty.
Text NextLine(Text& text);

// The value of the first field called name in a separator-delimited text, or
// defaultValue when there is none. A field starts at the start of the text or
// right after a separator and ends before the next separator; names are
// compared case-sensitively. Safe for any text, name and separator.
Text FieldValue(const Text& text, const Text& name, const Text& defaultValue, char16_t separator);

// A setting of the build's brand scripts.
Text BrandSetting(const Text& scripts, const Text& name, const Text& defaultValue);

// The brand code ("brandid") of the scripts, "KQPM" when they name none.
Text BrandId(const Text& scripts);
// The build's brand code. The scripts are read from the resource at the first
// call and kept until the process ends.
Text BrandId();

// Carries out every command line of the scripts, top to bottom. Malformed
// lines are skipped and the registry's answers are not looked at.
void RunBrandScripts(const Text& scripts);

}  // namespace vt
