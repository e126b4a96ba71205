// The command line into InstallOptions. The input is the build's locale, a
// null byte, then the command line; without a null byte it is all command
// line and the locale is "en".
//
// Beyond "no crash", every field is checked against the rules: switches as
// case-sensitive substrings, the wizard's fixed start values, the quiet-only
// switches ignored without "/q", and targetHome empty or 2 to 3 units taken
// from right after the first "/s:".
#include <cstddef>
#include <cstdint>

#include "base/options.h"
#include "fuzz_input.h"

namespace {

using vt::Text;

bool Has(const Text& line, std::u16string_view option) { return line.find(option) != Text::npos; }

// The "/s:" value, read unit by unit without the code under test's helpers.
Text ExpectedTargetHome(const Text& line) {
  const std::size_t at = line.find(u"/s:");
  if (at == Text::npos) {
    return Text();
  }
  Text value;
  for (std::size_t i = at + 3; i < line.size() && line[i] != u' '; ++i) {
    value.push_back(line[i]);
  }
  return value.size() == 2 || value.size() == 3 ? value : Text();
}

bool Same(const vt::InstallOptions& a, const vt::InstallOptions& b) {
  return a.enableSitegrade == b.enableSitegrade && a.quiet == b.quiet &&
         a.searchDefaultsOnly == b.searchDefaultsOnly && a.oem == b.oem &&
         a.closeBrowserWindows == b.closeBrowserWindows && a.systemSearch == b.systemSearch &&
         a.usageStats == b.usageStats && a.needsDictionary == b.needsDictionary &&
         a.machineInstall == b.machineInstall && a.targetHome == b.targetHome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::BytesOf(data, size);
  Text locale = u"en";
  if (const std::size_t end = bytes.find('\0'); end != std::string_view::npos) {
    locale = fuzz::TextOf(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  const Text line = fuzz::TextOf(bytes);
  const vt::InstallOptions options = vt::ReadInstallOptions(line, locale);

  FUZZ_CHECK(options.needsDictionary == (locale != u"en" && locale != u"nl"));
  FUZZ_CHECK(options.quiet == Has(line, u"/q"));
  FUZZ_CHECK(options.oem == Has(line, u"/o"));
  FUZZ_CHECK(options.machineInstall == Has(line, u"/m"));

  FUZZ_CHECK(options.targetHome.empty() || options.targetHome.size() == 2 ||
             options.targetHome.size() == 3);
  FUZZ_CHECK(options.targetHome.find(u' ') == Text::npos);
  FUZZ_CHECK(options.targetHome == ExpectedTargetHome(line));

  if (options.quiet) {
    FUZZ_CHECK(options.enableSitegrade == Has(line, u"/a"));
    FUZZ_CHECK(options.systemSearch == !Has(line, u"/-b"));
    FUZZ_CHECK(options.searchDefaultsOnly == Has(line, u"/d"));
    FUZZ_CHECK(options.usageStats == Has(line, u"/u"));
    FUZZ_CHECK(options.closeBrowserWindows == Has(line, u"/c"));
  } else {
    // A wizard run starts from fixed values whatever the line holds.
    FUZZ_CHECK(options.enableSitegrade);
    FUZZ_CHECK(options.closeBrowserWindows);
    FUZZ_CHECK(options.systemSearch);
    FUZZ_CHECK(!options.usageStats);
    FUZZ_CHECK(!options.searchDefaultsOnly);
    // The quiet-only switches change nothing without "/q". They are added
    // after a space, so none of them can join the line's end into another
    // switch, and "/s:" still ends where it did.
    const vt::InstallOptions withQuietOnly =
        vt::ReadInstallOptions(line + u" /a /-b /d /u /c", locale);
    FUZZ_CHECK(Same(options, withQuietOnly));
  }
  return 0;
}
