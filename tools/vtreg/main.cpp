// vtreg: reg.exe for the stand-in machine's registry.
//
//   vtreg query  KEY [/v NAME | /ve] [/s]
//   vtreg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   vtreg delete KEY [/v NAME | /ve | /va] [/f]
//   vtreg export KEY FILE [/y]
//   vtreg dump   KEY...     (query /s of each key that exists; for reports)
//
// KEY is HKLM\..., HKCU\..., HKCR\..., HKU\... or the long root names. The
// output, the messages and the exit codes (0 done, 1 failed or missing) are
// those of the reg program Wine ships, so a script can run either; lines end
// with LF here where Wine's end with CR LF.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "format.h"
#include "os/registry.h"
#include "os/standin/registry_database.h"
#include "os/standin/text_encoding.h"

namespace vtreg {
namespace {

using os::DWORD;
using os::HKEY;
using os::LSTATUS;

// The text is converted to UTF-8 and written as raw bytes with no newline added, so each caller
// supplies its own line end.
void Out(const std::u16string& text) {
  std::string bytes = standin::Utf16ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void Out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Every message carries the "reg: " prefix and the call gives exit code 1, so callers can return
// the result directly.
int Fail(const std::string& message) {
  Out("reg: " + message + "\n");
  return 1;
}

int Done() {
  Out(std::string("reg: The operation completed successfully\n"));
  return 0;
}

int InvalidSyntax(const std::string& operation) {
  return Fail("Invalid syntax. Type \"REG " + operation + " /?\" for help.");
}

// A failure other than "not found", in reg.exe's words where it has them.
int Failed(LSTATUS status) {
  if (status == os::ERROR_ACCESS_DENIED) {
    return Fail("Access is denied");
  }
  return Fail("The registry operation failed (error " + std::to_string(status) + ")");
}

// A key that could not be opened: missing, or a registry that fails.
int NotOpened(LSTATUS status) {
  // A missing key and a path the registry cannot accept get the same "not found" wording. Any
  // other status is reported by Failed.
  return status == os::ERROR_FILE_NOT_FOUND || status == os::ERROR_BAD_PATHNAME
             ? Fail("Unable to find the specified registry key")
             : Failed(status);
}

// Asks on the terminal; anything but yes, and the end of input, is no.
bool Confirm(const std::u16string& question) {
  Out(question + u" (Yes|No)");
  // The prompt has no newline, so it is flushed before reading to make it appear.
  std::fflush(stdout);
  std::string answer;
  // When input ends, a newline finishes the prompt line and the answer counts as no.
  if (!std::getline(std::cin, answer)) {
    Out(std::string("\n"));
    return false;
  }
  // Trailing CR and blanks are stripped, so a "Yes" typed with CR LF line ends is still accepted.
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) {
    answer.pop_back();
  }
  return SameText(answer, "y") || SameText(answer, "yes");
}

// Declining still exits with 0, not 1.
int Cancelled() {
  Out(std::string("reg: The registry operation was cancelled\n"));
  return 0;
}

// ---------------------------------------------------------------------------
// Keys.

// An open key, closed when it goes.
class Key {
 public:
  Key() = default;
  // The destructor closes only a handle that Open actually filled, so an unopened or failed Key
  // releases nothing.
  ~Key() {
    if (handle_ != nullptr) {
      os::RegCloseKey(handle_);
    }
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  LSTATUS Open(HKEY parent, const std::u16string& path) {
    // The key is opened read-only. Add opens its own key with full access instead.
    return os::RegOpenKeyExW(parent, path.c_str(), 0, os::KEY_READ, &handle_);
  }
  HKEY Handle() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

struct Value {
  std::u16string name;
  DWORD type = 0;
  Bytes data;
};

std::vector<Value> Values(HKEY key) {
  std::vector<Value> values;
  DWORD longestName = 0;
  DWORD largestData = 0;
  // Asking for the longest name and the largest data first lets one pair of buffers serve every
  // value in the loop. When the query fails, the key shows no values.
  if (os::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &longestName, &largestData, nullptr, nullptr) != os::ERROR_SUCCESS) {
    return values;
  }
  // The extra unit leaves room for the name's terminating null.
  std::vector<char16_t> name(longestName + 1);
  Bytes data(largestData + 1);
  for (DWORD index = 0;; ++index) {
    // chars and size go in as the buffer capacities on every pass and come back as the lengths of
    // this value's name and data.
    DWORD chars = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    Value value;
    if (os::RegEnumValueW(key, index, name.data(), &chars, nullptr, &value.type, data.data(),
                          &size) != os::ERROR_SUCCESS) {
      // Enumeration stops at the first status that is not success, which covers both the end of
      // the values and any error.
      break;
    }
    value.name.assign(name.data(), chars);
    value.data.assign(data.begin(), data.begin() + size);
    values.push_back(std::move(value));
  }
  return values;
}

std::optional<Value> FindValue(HKEY key, const std::u16string& name) {
  Value value;
  value.name = name;
  DWORD size = 0;
  // The first call passes no buffer, to learn the data size. The second call fills the buffer, and
  // size then trims it to the length actually returned.
  if (os::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size) !=
      os::ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data.resize(size);
  if (os::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.data.data(), &size) !=
      os::ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data.resize(size);
  return value;
}

std::vector<std::u16string> SubKeys(HKEY key) {
  std::vector<std::u16string> names;
  std::u16string name;
  // Indexes count up from zero until EnumSubKey stops succeeding.
  for (DWORD index = 0; standin::EnumSubKey(key, index, &name) == os::ERROR_SUCCESS; ++index) {
    names.push_back(name);
  }
  return names;
}

// The path of a subkey as reg prints it.
std::u16string SubPath(const std::u16string& path, const std::u16string& name) {
  std::u16string sub = path;
  sub += u'\\';
  sub += name;
  return sub;
}

std::u16string QueryLine(const std::u16string& shownName, const Value& value) {
  // An empty name is the default value, shown as "(Default)". The four-blank gaps match reg's
  // query layout.
  return u"    " + (shownName.empty() ? u"(Default)" : shownName) + u"    " +
         standin::Utf8ToUtf16(TypeName(value.type)) + u"    " + QueryData(value.type, value.data) +
         u"\n";
}

// ---------------------------------------------------------------------------
// query

// A key's values under its name, then its subkeys: named only, or (with
// recursion) each with its own values and subkeys. The key itself is named
// only when it has values, its subkeys always.
void QueryAll(HKEY key, const std::u16string& path, bool recurse, bool recursing) {
  std::vector<Value> values = Values(key);
  // At the top level, a key with no values prints no heading. During recursion, every key gets a
  // heading, so its subkeys can be told apart.
  if (!values.empty() || recursing) {
    Out(path + u"\n");
    for (const Value& value : values) {
      Out(QueryLine(value.name, value));
    }
    Out(std::string("\n"));
  }
  for (const std::u16string& name : SubKeys(key)) {
    const std::u16string subPath = SubPath(path, name);
    if (!recurse) {
      Out(subPath + u"\n");
      continue;
    }
    Key sub;
    // A subkey that cannot be opened is skipped silently, and its subtree is not shown.
    if (sub.Open(key, name) == os::ERROR_SUCCESS) {
      QueryAll(sub.Handle(), subPath, true, true);
    }
  }
}

// Every key of the tree that holds the value, with that value.
void Search(HKEY key, const std::u16string& path, const std::u16string& name,
            const std::u16string& shown, int* matches) {
  if (std::optional<Value> value = FindValue(key, name)) {
    // Each matching key prints with its one value, followed by a blank line, and adds one to the
    // count that Query reports.
    Out(path + u"\n" + QueryLine(shown, *value) + u"\n");
    ++*matches;
  }
  for (const std::u16string& child : SubKeys(key)) {
    Key sub;
    if (sub.Open(key, child) == os::ERROR_SUCCESS) {
      Search(sub.Handle(), SubPath(path, child), name, shown, matches);
    }
  }
}

int Query(const KeyName& name, const std::vector<std::string>& args) {
  Options options;
  // Options start at args[3], after the program, the operation and the key. /v and /ve name the
  // same thing in two ways, so both together are refused.
  if (!ParseOptions(args, 3, {"ve", "s"}, {"v"}, &options) ||
      (options.Has("v") && options.Has("ve"))) {
    return InvalidSyntax("QUERY");
  }
  Key key;
  if (LSTATUS status = key.Open(name.root, name.path); status != os::ERROR_SUCCESS) {
    return NotOpened(status);
  }
  const bool one = options.Has("v") || options.Has("ve");
  // With /ve there is no word, so Word returns the empty string, which names the default value.
  const std::u16string valueName = standin::Utf8ToUtf16(options.Word("v"));
  // reg output begins with a blank line before any key.
  Out(std::string("\n"));
  if (!one) {
    // This is the outermost call, so the key itself is headed only when it holds values.
    QueryAll(key.Handle(), name.full, options.Has("s"), false);
    return 0;
  }
  if (options.Has("s")) {
    int matches = 0;
    Search(key.Handle(), name.full, valueName, valueName, &matches);
    Out("Search complete. Number of matches found: " + std::to_string(matches) + "\n");
    return 0;
  }
  std::optional<Value> value = FindValue(key.Handle(), valueName);
  if (!value) {
    if (options.Has("ve")) {
      // A default value that is missing is not an error for /ve. It is shown as unset and the exit
      // code is 0.
      Out(name.full + u"\n    (Default)    REG_SZ    (value not set)\n");
      return 0;
    }
    return Fail("Unable to find the specified registry value");
  }
  Out(name.full + u"\n" + QueryLine(valueName, *value) + u"\n");
  return 0;
}

// ---------------------------------------------------------------------------
// add, delete

int Add(const KeyName& name, const std::vector<std::string>& args) {
  Options options;
  // /s must be a single byte, so a separator that takes more than one byte in UTF-8 is refused as
  // invalid syntax.
  if (!ParseOptions(args, 3, {"ve", "f"}, {"v", "t", "s", "d"}, &options) ||
      (options.Has("v") && options.Has("ve")) ||
      (options.Has("s") && options.Word("s").size() != 1)) {
    return InvalidSyntax("ADD");
  }
  DWORD type = os::REG_SZ;
  if (options.Has("t")) {
    std::optional<DWORD> named = TypeFromName(options.Word("t"));
    if (!named) {
      return Fail("Unsupported registry data type [" + options.Word("t") + "]");
    }
    type = *named;
  }
  // Only the number types need /d. The other types treat a missing /d as empty text, for example
  // an empty string or no bytes at all.
  if ((type == os::REG_DWORD || type == os::REG_QWORD) && !options.Has("d")) {
    return Fail("Invalid command line parameters");
  }
  DataError error = DataError::kNone;
  const char16_t separator = options.Has("s") ? static_cast<char16_t>(options.Word("s")[0]) : 0;
  std::optional<Bytes> data =
      ParseData(type, standin::Utf8ToUtf16(options.Word("d")), separator, &error);
  if (!data) {
    return Fail(std::string("The option [/d] must be followed by a valid ") +
                (error == DataError::kNumeric       ? "numeric value"
                 : error == DataError::kHexadecimal ? "hexadecimal value"
                                                    : "string"));
  }

  HKEY key = nullptr;
  // The key is created when it is missing, so add works on a new path. That is why this step,
  // unlike the others, does not use Key.
  LSTATUS status =
      os::RegCreateKeyExW(name.root, name.path.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                          os::KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != os::ERROR_SUCCESS) {
    return status == os::ERROR_FILE_NOT_FOUND || status == os::ERROR_BAD_PATHNAME
               ? Fail("Unable to find the specified registry key")
               : Failed(status);
  }
  const std::u16string valueName = standin::Utf8ToUtf16(options.Word("v"));
  // The existing value is looked up only when /f is absent, so a forced add overwrites without
  // asking.
  if (!options.Has("f") && FindValue(key, valueName)) {
    std::u16string shown = valueName.empty() ? u"(Default)" : valueName;
    if (!Confirm(u"The registry value '" + shown +
                 u"' already exists. Do you want to overwrite it?")) {
      // The raw handle must be closed on every exit from here on.
      os::RegCloseKey(key);
      return Cancelled();
    }
  }
  status = os::RegSetValueExW(key, valueName.c_str(), 0, type, data->data(),
                              static_cast<DWORD>(data->size()));
  os::RegCloseKey(key);
  return status == os::ERROR_SUCCESS ? Done() : Failed(status);
}

int Delete(const KeyName& name, const std::vector<std::string>& args) {
  Options options;
  if (!ParseOptions(args, 3, {"ve", "va", "f"}, {"v"}, &options) ||
      options.Has("v") + options.Has("ve") + options.Has("va") > 1) {
    return InvalidSyntax("DELETE");
  }
  Key key;
  // The key is opened first so that a missing key is reported as missing before any question is
  // asked.
  if (LSTATUS status = key.Open(name.root, name.path); status != os::ERROR_SUCCESS) {
    return NotOpened(status);
  }
  const bool force = options.Has("f");
  LSTATUS status = os::ERROR_SUCCESS;
  if (options.Has("va")) {
    if (!force &&
        !Confirm(u"Are you sure you want to delete all registry values in '" + name.full + u"'?")) {
      return Cancelled();
    }
    // The names are collected in full before any value is deleted, so the deletions cannot shift
    // the enumeration. The loop stops at the first failure, and that status decides the message.
    for (const Value& value : Values(key.Handle())) {
      status = os::SHDeleteValueW(name.root, name.path.c_str(), value.name.c_str());
      if (status != os::ERROR_SUCCESS) {
        break;
      }
    }
  } else if (options.Has("v") || options.Has("ve")) {
    const std::u16string valueName = standin::Utf8ToUtf16(options.Word("v"));
    std::u16string shown = valueName.empty() ? u"(Default)" : valueName;
    if (!force &&
        !Confirm(u"Are you sure you want to delete the registry value '" + shown + u"'?")) {
      return Cancelled();
    }
    status = os::SHDeleteValueW(name.root, name.path.c_str(), valueName.c_str());
    // A missing value has its own message. Any other failure falls through to Failed below.
    if (status == os::ERROR_FILE_NOT_FOUND) {
      return Fail("Unable to find the specified registry value");
    }
  } else {
    if (name.path.empty()) {
      return Fail("Invalid key name");  // a whole root cannot go
    }
    if (!force &&
        !Confirm(u"Are you sure you want to delete the registry key '" + name.full + u"'?")) {
      return Cancelled();
    }
    // This deletes the key together with all of its subkeys.
    status = os::SHDeleteKeyW(name.root, name.path.c_str());
  }
  return status == os::ERROR_SUCCESS ? Done() : Failed(status);
}

// ---------------------------------------------------------------------------
// export

void ExportKey(HKEY key, const std::u16string& path, std::u16string* text) {
  *text += u"[" + path + u"]\r\n";
  // Each key's values come right after its bracketed heading, followed by a blank line, and then
  // its subkeys depth-first.
  for (const Value& value : Values(key)) {
    *text += ExportLine(value.name, value.type, value.data);
  }
  *text += u"\r\n";
  for (const std::u16string& child : SubKeys(key)) {
    Key sub;
    // A subkey that cannot be opened is left out of the file without any message.
    if (sub.Open(key, child) == os::ERROR_SUCCESS) {
      ExportKey(sub.Handle(), SubPath(path, child), text);
    }
  }
}

int Export(const KeyName& name, const std::vector<std::string>& args) {
  Options options;
  // args[3] is the file, so at least four arguments are needed, and the options start after the
  // file.
  if (args.size() < 4 || !ParseOptions(args, 4, {"y"}, {}, &options)) {
    return InvalidSyntax("EXPORT");
  }
  const std::string& file = args[3];
  Key key;
  if (LSTATUS status = key.Open(name.root, name.path); status != os::ERROR_SUCCESS) {
    return NotOpened(status);
  }
  // The file is treated as existing when it can be opened for reading. /y skips the question.
  if (!options.Has("y") && std::ifstream(file).good() &&
      !Confirm(u"The file '" + standin::Utf8ToUtf16(file) +
               u"' already exists. Do you want to overwrite it?")) {
    return Cancelled();
  }
  // UTF-16 with its byte order mark and CR LF line ends, as reg.exe writes.
  std::u16string text = u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n";
  ExportKey(key.Handle(), name.full, &text);
  std::string bytes;
  // Each unit is written low byte first, so the byte order mark becomes FF FE and the file is
  // UTF-16 little-endian.
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  // Binary mode keeps the CR LF pairs exactly as built. trunc replaces any earlier contents.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    return Fail("Unable to write to the file '" + file + "'");
  }
  // A successful export prints no message.
  return 0;
}

// vtreg's own: each key that exists, as query /s shows it.
int Dump(const std::vector<std::string>& args) {
  // Every argument after "dump" is a key, and there are no options.
  for (std::size_t i = 2; i < args.size(); ++i) {
    KeyName name;
    if (!ParseKey(args[i], &name)) {
      // An unreadable key stops the dump here, but the keys before it have already been printed.
      return Fail("Invalid system key");
    }
    Key key;
    // Keys that do not exist are skipped quietly, as the usage text says.
    if (key.Open(name.root, name.path) == os::ERROR_SUCCESS) {
      Out(std::string("\n"));
      // Passing true for recursing heads the top key even when it holds no values.
      QueryAll(key.Handle(), name.full, true, true);
    }
  }
  return 0;
}

int Usage() {
  Out(std::string(
      "Usage: vtreg OPERATION KEY [options]\n"
      "  vtreg query  KEY [/v NAME | /ve] [/s]\n"
      "  vtreg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
      "  vtreg delete KEY [/v NAME | /ve | /va] [/f]\n"
      "  vtreg export KEY FILE [/y]\n"
      "  vtreg dump   KEY...\n"
      "KEY starts with HKLM, HKCU, HKCR or HKU. TYPE is REG_SZ (default), REG_EXPAND_SZ,\n"
      "REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE.\n"
      "The machine is the folder VANTOR_ROOT names (default\n"
      "$XDG_DATA_HOME/vantor-setup/machine).\n"));
  // Asking for help is not a failure, so the exit code is 0.
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    return Fail("Invalid syntax. Type \"REG /?\" for help.");
  }
  const std::string& operation = args[1];
  if (operation == "/?" || operation == "-?" || SameText(operation, "/help") ||
      SameText(operation, "--help")) {
    return Usage();
  }
  // dump is handled apart from the table because it takes several keys instead of one KeyName.
  if (SameText(operation, "dump")) {
    return Dump(args);
  }
  struct Command {
    const char* name;
    int (*run)(const KeyName&, const std::vector<std::string>&);
  };
  const Command commands[] = {
      {"query", Query}, {"add", Add}, {"delete", Delete}, {"export", Export}};
  for (const Command& command : commands) {
    if (!SameText(operation, command.name)) {
      continue;
    }
    std::string upper;
    // The table's names are all lower-case letters, so subtracting 'a' and adding 'A' turns
    // "delete" into "DELETE" for the syntax message.
    for (const char* c = command.name; *c != 0; ++c) {
      upper += static_cast<char>(*c - 'a' + 'A');
    }
    if (args.size() < 3) {
      return InvalidSyntax(upper);
    }
    // /? in place of the key, or right after it, shows the usage before the key is parsed.
    if (args[2] == "/?" || (args.size() > 3 && args[3] == "/?")) {
      return Usage();
    }
    KeyName name;
    if (!ParseKey(args[2], &name)) {
      return Fail("Invalid system key");
    }
    // Each command gets the whole argument list and reads its own options from its own starting
    // index.
    return command.run(name, args);
  }
  return Fail("Invalid option [" + operation + "]. Type \"REG /?\" for help.");
}

}  // namespace
}  // namespace vtreg

// argv[0] is kept, so args[1] is the operation and args[2] is the key.
int main(int argc, char** argv) { return vtreg::Run(std::vector<std::string>(argv, argv + argc)); }
