// The install steps where the stand-in plays the user or the machine: the
// questions (answered through the stand-in's message-box script, without a
// display), a limited user who cannot write the machine-wide registry, and
// the whole install with the build's resources or the machine changed under
// it, through its outcome.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/hosts.h"
#include "base/message_box.h"
#include "base/module.h"
#include "base/registry_paths.h"
#include "base/string_ids.h"
#include "base/texts.h"
#include "install/brand_scripts.h"
#include "install/browser_settings.h"
#include "install/custom_buttons.h"
#include "install/install_sequence.h"
#include "install/search_defaults.h"
#include "install/staged_payload.h"
#include "os/standin/paths.h"
#include "os/standin/resource_blob.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sha256.h"
#include "support/scratch.h"
#include "unit/install_test_support.h"

// The build's resources as the program carries them (cmake/Resources.cmake).
extern "C" {
extern const unsigned char vt_resource_blob[] __attribute__((weak));
extern const unsigned char vt_resource_blob_end[] __attribute__((weak));
}

namespace vt {
namespace {

using test::Absent;
using test::Narrow;
using test::ReadBack;
using test::Sz;

const Text kBrowserKey = u"Software\\Microsoft\\Internet Explorer";
const Text kMain = kBrowserKey + u"\\Main";
const Text kErrorDialog = u"Error Dlg Displayed On Every Error";
const Text kDebugger = u"Disable Script Debugger";
const Text kExtensions = u"Enable Browser Extensions";
const Text kProbeKey = u"SOFTWARE\\Vantor\\BarClient";

std::filesystem::path ScratchRoot() {
  const char* root = std::getenv("VANTOR_ROOT");
  return root == nullptr ? std::filesystem::path() : std::filesystem::path(root);
}

// Boxes without a display: each is logged and answers with its default
// button, or with the word given to AnswerAll.
class MessageBoxScript {
 public:
  MessageBoxScript() : log_(ScratchRoot() / "boxes.log") {
    for (const char* name : {"DISPLAY", "VANTOR_MESSAGEBOX_ANSWERS", "VANTOR_MESSAGEBOX_LOG"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    unsetenv("DISPLAY");
    unsetenv("VANTOR_MESSAGEBOX_ANSWERS");
    setenv("VANTOR_MESSAGEBOX_LOG", log_.c_str(), 1);
  }
  ~MessageBoxScript() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // The stand-in counts the answers it has used over the whole process, so
  // the word is repeated far beyond what any test needs.
  void AnswerAll(const std::string& word) {
    std::string list = word;
    for (int i = 1; i < 500; ++i) {
      list += "," + word;
    }
    setenv("VANTOR_MESSAGEBOX_ANSWERS", list.c_str(), 1);
  }
  void AnswerDefault() { unsetenv("VANTOR_MESSAGEBOX_ANSWERS"); }

  // The boxes shown since the last call, one "caption | text | answer" each.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> lines;
    {
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
      }
    }
    std::filesystem::remove(log_);
    return lines;
  }

 private:
  std::filesystem::path log_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The log line of a box with the string-table text textId.
std::string BoxLine(const std::string& caption, os::UINT textId, const std::string& answer) {
  std::string text;
  for (char c : Narrow(LoadText(textId))) {
    text += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return caption + " | " + text + " | " + answer;
}

using Boxes = std::vector<std::string>;

class BrowserQuestions : public ::testing::Test {
 protected:
  static void SetMain(const Text& name, const char16_t* text) {
    if (text != nullptr) {
      WriteStringValue(os::HKEY_CURRENT_USER, kMain, name, text, Terminator::kOmitted);
    }
  }

  test::Scratch scratch;
  MessageBoxScript boxes;
};

TEST_F(BrowserQuestions, ScriptErrorsAreChangedOnlyAfterYes) {
  const std::string caption = "Installation Question: Script Errors";
  SetMain(kErrorDialog, u"yes");

  boxes.AnswerAll("no");
  ApplyScriptErrorSettings(false, nullptr);
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{BoxLine(caption, 7612, "no")});
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kErrorDialog), Sz(u"yes", false));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger), Absent());

  // Yes is the default button.
  boxes.AnswerDefault();
  ApplyScriptErrorSettings(false, nullptr);
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{BoxLine(caption, 7612, "yes")});
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kErrorDialog), Sz(u"no", false));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger), Sz(u"yes", false));

  // Now nothing needs changing: no question.
  ApplyScriptErrorSettings(false, nullptr);
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{});
}

TEST_F(BrowserQuestions, NoScriptErrorQuestionWhenNothingIsAskedFor) {
  struct Case {
    const char16_t* version;
    const char16_t* errorDialog;
    const char16_t* debugger;
  };
  const Case cases[] = {
      {u"6.0.2900.2180", nullptr, nullptr},
      {u"6.0.2900.2180", u"NO", u"Yes"},
      {u"5.0.3700.1000", u"yes", u"no"},  // too old for these settings
  };
  for (const Case& c : cases) {
    for (const Text& name : {kErrorDialog, kDebugger}) {
      DeleteValue(os::HKEY_CURRENT_USER, kMain, name);
    }
    WriteStringValue(os::HKEY_CURRENT_USER, kBrowserKey, u"Version", c.version,
                     Terminator::kOmitted);
    SetMain(kErrorDialog, c.errorDialog);
    SetMain(kDebugger, c.debugger);
    ApplyScriptErrorSettings(false, nullptr);
    EXPECT_EQ(boxes.TakeBoxes(), Boxes{}) << Narrow(c.version);
    EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger),
              c.debugger ? Sz(c.debugger, false) : Absent())
        << Narrow(c.version);
  }
}

TEST_F(BrowserQuestions, BrowserExtensionsQuestionOnlyForNo) {
  struct Case {
    const char16_t* value;  // nullptr: missing
    const char* answer;     // nullptr: the default button
    bool asked;
    bool result;
  };
  const Case cases[] = {
      {u"no", "no", true, false}, {u"NO", nullptr, true, true}, {u"No", "no", true, false},
      {u"nO", "yes", true, true}, {u"no ", "no", false, true},  {nullptr, "no", false, true},
      {u"", "no", false, true},   {u"yes", "no", false, true},  {u"n", "no", false, true},
  };
  const std::string caption = "Installation Question: BHO";
  for (const Case& c : cases) {
    DeleteValue(os::HKEY_CURRENT_USER, kMain, kExtensions);
    SetMain(kExtensions, c.value);
    if (c.answer != nullptr) {
      boxes.AnswerAll(c.answer);
    } else {
      boxes.AnswerDefault();
    }
    const std::string label = Narrow(c.value ? c.value : u"(missing)");
    EXPECT_EQ(CheckBrowserExtensions(false, nullptr), c.result) << label;
    EXPECT_EQ(boxes.TakeBoxes(),
              c.asked ? Boxes{BoxLine(caption, 7600, c.answer ? c.answer : "yes")} : Boxes{})
        << label;
    // The answer is not written here; the install turns extensions on later.
    EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kExtensions),
              c.value ? Sz(c.value, false) : Absent())
        << label;
  }
}

TEST_F(BrowserQuestions, AdministratorPassesTheWriteAccessCheckSilently) {
  EXPECT_TRUE(CheckMachineWriteAccess(nullptr));
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{});
}

// A machine whose user is not an administrator.
class LimitedUserSteps : public ::testing::Test {
 protected:
  test::Scratch scratch{"[user]\nadministrator = false\n"};
};

TEST_F(LimitedUserSteps, WriteAccessCheckTellsTheUserAndFails) {
  MessageBoxScript boxes;
  EXPECT_FALSE(CheckMachineWriteAccess(nullptr));
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{BoxLine("Unable to Install", 7602, "ok")});
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, kProbeKey, u"test"), Absent());
}

TEST_F(LimitedUserSteps, SearchDefaultsLoseOnlyTheMachineRow) {
  WriteStringValue(os::HKEY_CURRENT_USER, kBrowserKey, u"Version", u"6.0.2900.2180",
                   Terminator::kOmitted);
  ApplySearchDefaults();
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, kBrowserKey + u"\\Search", u"SearchAssistant"),
            Absent());
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, u"Use Search Asst"), Sz(u"no", true));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, u"Search Bar"),
            Sz(u"http://search.vantor.example/ie", true));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kBrowserKey + u"\\SearchUrl", u"provider"),
            Sz(u"vntr", true));
}

TEST_F(LimitedUserSteps, BrandScriptsGoOnPastARefusedLine) {
  const Text key = scratch.UserKey();
  RunBrandScripts(u"setkey|hkey=2|key=" + key + u"|value=m|contents=x\n" + u"setkey|hkey=1|key=" +
                  key + u"|value=u|contents=y");
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, key, u"m"), Absent());
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, key, u"u"), Sz(u"y", false));
}

// --- The whole install ---------------------------------------------------------

// The build's resources with changes, in the program's place until the object
// goes. A resource is hidden by changing its type's first letter in place,
// so that every record keeps its length; one is added as a record at the end.
class ChangedResources {
 public:
  ChangedResources()
      : bytes_(reinterpret_cast<const std::byte*>(vt_resource_blob),
               reinterpret_cast<const std::byte*>(vt_resource_blob_end)) {}
  ~ChangedResources() { standin::ReplaceProgramResources(Original()); }
  ChangedResources(const ChangedResources&) = delete;
  ChangedResources& operator=(const ChangedResources&) = delete;

  bool Hide(const Text& type, os::WORD id) {
    const standin::ResourceBlob blob = standin::ResourceBlob::Parse(bytes_);
    const standin::ResourceEntry* entry = blob.Find(Named(type), Numbered(id));
    if (entry == nullptr || entry->type.isNumber) return false;
    // The record's header ends where its data starts: the data's size, the
    // header's own size, then the type's name.
    for (std::size_t header = 16; header <= 256 && header <= entry->offset; header += 4) {
      const std::size_t start = entry->offset - header;
      if (DwordAt(start) == entry->size && DwordAt(start + 4) == header) {
        bytes_[start + 8] = std::byte{'X'};
        return true;
      }
    }
    return false;
  }

  void Add(const standin::ResourceId& type, const standin::ResourceId& name,
           std::string_view data) {
    std::vector<std::byte> header;
    PutId(header, type);
    PutId(header, name);
    while ((8 + header.size()) % 4 != 0) header.push_back(std::byte{0});
    PutDword(header, 0);      // DataVersion
    PutWord(header, 0x30);    // MemoryFlags
    PutWord(header, 0x0409);  // LanguageId
    PutDword(header, 0);      // Version
    PutDword(header, 0);      // Characteristics
    while (bytes_.size() % 4 != 0) bytes_.push_back(std::byte{0});
    PutDword(bytes_, static_cast<os::DWORD>(data.size()));
    PutDword(bytes_, static_cast<os::DWORD>(8 + header.size()));
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    for (char c : data) bytes_.push_back(static_cast<std::byte>(c));
  }

  // The changed resources take the program's place.
  void Use() { standin::ReplaceProgramResources(bytes_); }

  static standin::ResourceId Named(const Text& name) { return {false, 0, name}; }
  static standin::ResourceId Numbered(os::WORD number) { return {true, number, {}}; }

 private:
  static std::span<const std::byte> Original() {
    return {reinterpret_cast<const std::byte*>(vt_resource_blob),
            reinterpret_cast<const std::byte*>(vt_resource_blob_end)};
  }
  os::DWORD DwordAt(std::size_t at) const {
    os::DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<os::DWORD>(bytes_[at + i]);
    return value;
  }
  static void PutWord(std::vector<std::byte>& out, os::WORD value) {
    out.push_back(static_cast<std::byte>(value & 0xFF));
    out.push_back(static_cast<std::byte>(value >> 8));
  }
  static void PutDword(std::vector<std::byte>& out, os::DWORD value) {
    PutWord(out, static_cast<os::WORD>(value & 0xFFFF));
    PutWord(out, static_cast<os::WORD>(value >> 16));
  }
  static void PutId(std::vector<std::byte>& out, const standin::ResourceId& id) {
    if (id.isNumber) {
      PutWord(out, 0xFFFF);
      PutWord(out, id.number);
      return;
    }
    for (char16_t c : id.name) PutWord(out, c);
    PutWord(out, 0);
  }

  std::vector<std::byte> bytes_;
};

std::filesystem::path HostPathOf(const Text& windowsPath) {
  standin::WindowsPath parsed;
  if (standin::ParseWindowsPath(windowsPath, &parsed) != os::ERROR_SUCCESS) return {};
  return standin::Locate(parsed).host;
}

std::vector<std::string> Entries(const Text& windowsFolder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(HostPathOf(windowsFolder), error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The names of the files created in a folder while the object watches it.
class CreatedFiles {
 public:
  explicit CreatedFiles(const Text& windowsFolder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = fd_ >= 0 && inotify_add_watch(fd_, HostPathOf(windowsFolder).c_str(),
                                              IN_CREATE | IN_MOVED_TO) >= 0;
  }
  ~CreatedFiles() {
    if (fd_ >= 0) close(fd_);
  }
  CreatedFiles(const CreatedFiles&) = delete;
  CreatedFiles& operator=(const CreatedFiles&) = delete;

  bool Watching() const { return watching_; }
  std::vector<std::string> Take() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) names.emplace_back(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
  bool watching_ = false;
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& each : names) {
    if (each == name) return true;
  }
  return false;
}

// A payload as the unit tests' build carries it, compressed: a cabinet of
// a few lines of text (tests/fixtures/cabinets/lines.cab).
std::string_view TextFileCabinet() {
  os::DWORD size = 0;
  const os::BYTE* bytes = LoadResourceBytes(OwnModule(), os::MakeIntResource(1), u"TESTCAB", &size);
  return std::string_view(reinterpret_cast<const char*>(bytes), bytes != nullptr ? size : 0);
}

// The SHA-256 of the file TextFileCabinet() holds, as the build records one.
std::string TextFileDigest() {
  os::DWORD size = 0;
  const os::BYTE* bytes = LoadResourceBytes(OwnModule(), os::MakeIntResource(5), u"TESTCAB", &size);
  Sha256 hash;
  hash.Update(bytes, size);
  return Narrow(HexDigest(hash.Finish()));
}

InstallRequest QuietRequest(const Text& brandScripts = Text()) {
  InstallRequest request;
  request.options.quiet = true;
  request.options.systemSearch = true;
  request.brandScripts = brandScripts;
  request.locale = u"en";
  return request;
}

Text InstallFolder() { return GetShellFolderPath(os::CSIDL_PROGRAM_FILES) + u"\\Vantor\\"; }

// Each failure that ends an install with a text of its own, as the outcome
// gives it. No file of a payload is left behind, and nothing in the
// temporary folder but the log.
TEST(WholeInstall, EachFailureNamesItsText) {
  enum class Change {
    kNone,
    kNoLibrary,
    kNotALibrary,
    kWriteCutShort,
    kFolderIsAFile,
    kOtherDigest
  };
  struct Case {
    const char* what;
    std::string machineIni;
    Change change;
    os::UINT failureText;
    bool libraryInPlace;  // VantorToolbar1.dll in the install folder afterwards
  };
  const Case cases[] = {
      {"no toolbar library in the build", "", Change::kNoLibrary, ids::kCannotExtract, false},
      {"the library's write cut short", "", Change::kWriteCutShort, ids::kCannotExtract, false},
      {"a library whose digest is not the build's", "", Change::kOtherDigest, ids::kCannotExtract,
       false},
      {"an install folder the user may not write", "[user]\nadministrator = false\n", Change::kNone,
       ids::kCannotCopy, false},
      {"a file where the install folder belongs", "", Change::kFolderIsAFile, ids::kCannotCopy,
       false},
      {"a toolbar file that is no library", "", Change::kNotALibrary, ids::kInvalidFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Scratch scratch{c.machineIni};
    MessageBoxScript boxes;
    ChangedResources resources;
    if (c.change == Change::kNoLibrary || c.change == Change::kNotALibrary) {
      ASSERT_TRUE(resources.Hide(u"DLL", 210));
    }
    if (c.change == Change::kNotALibrary || c.change == Change::kOtherDigest) {
      ASSERT_TRUE(resources.Hide(u"PAYLOADDIGEST", 210));
    }
    if (c.change == Change::kNotALibrary) {
      // The unit tests' build carries its payloads compressed: a cabinet of
      // a text file, with that file's digest.
      resources.Add(ChangedResources::Named(u"DLL"), ChangedResources::Numbered(210),
                    TextFileCabinet());
      resources.Add(ChangedResources::Named(u"PAYLOADDIGEST"), ChangedResources::Numbered(210),
                    TextFileDigest());
    }
    if (c.change == Change::kOtherDigest) {
      // The digest of another file: the library is the build's own, but not
      // the one the build recorded.
      resources.Add(ChangedResources::Named(u"PAYLOADDIGEST"), ChangedResources::Numbered(210),
                    TextFileDigest());
    }
    resources.Use();
    const Text programFiles = GetShellFolderPath(os::CSIDL_PROGRAM_FILES);
    if (c.change == Change::kFolderIsAFile) {
      ASSERT_TRUE(WriteBufferToNewFile(programFiles + u"\\Vantor", "file", 4));
    }

    InstallOutcome outcome;
    if (c.change == Change::kWriteCutShort) {
      // The machine's registry is open and its files are written before the
      // limit: only the payload's own write may reach it.
      ASSERT_GT(ResourceSize(210, u"DLL"), 4096u);
      ASSERT_EQ(ReadBack(os::HKEY_CURRENT_USER, kSetupKey, u"IsInstalling"), Absent());
      rlimit saved = {};
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
      rlimit low = saved;
      low.rlim_cur = 1024;
      void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
      outcome = Install(QuietRequest());
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, previous);
    } else {
      outcome = Install(QuietRequest());
    }

    EXPECT_EQ(outcome.result, os::E_FAIL);
    EXPECT_EQ(outcome.failureText, c.failureText);
    EXPECT_EQ(FileExists(InstallFolder() + u"VantorToolbar1.dll"), c.libraryInPlace);
    // A library that was not the build's never ran: it registered nothing.
    EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kToolbarVersionKey + u"Registration", u"Registered"),
              Absent());
    // Only the install's log stays, and no payload under its private name.
    EXPECT_EQ(Entries(GetTempFolder()), std::vector<std::string>{"VantorToolbarSetup.log"});
    for (const std::string& name : Entries(InstallFolder())) {
      EXPECT_NE(name.rfind("VantorSetup-", 0), 0u) << name;
    }
    EXPECT_EQ(boxes.TakeBoxes(), Boxes{});
  }
}

// In a wizard run a custom button that cannot be written is told in a box
// the install owns; the install still succeeds. A quiet run shows nothing.
TEST(WholeInstall, AButtonThatCannotBeWrittenIsToldOnlyInTheWizard) {
  test::Scratch scratch;
  MessageBoxScript boxes;
  const Text button = CustomButtonPath(u"UNITBUTTON.XML");
  ASSERT_TRUE(WriteBufferToNewFile(button, "old", 3));
  ASSERT_TRUE(SetReadOnly(button, true));

  InstallRequest wizard = QuietRequest();
  wizard.options.quiet = false;
  wizard.owner = reinterpret_cast<os::HWND>(0x4242);
  // A box with OK alone answers OK whatever else is asked of it.
  boxes.AnswerAll("cancel");
  EXPECT_TRUE(Install(wizard).Succeeded());
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{BoxLine(Narrow(LoadText(ids::kButtonsFailedCaption)),
                                             ids::kButtonsFailedText, "ok")});

  EXPECT_TRUE(Install(QuietRequest()).Succeeded());
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{});
}

// The brand values an earlier build left go before this build's scripts run,
// so what the scripts write stays.
TEST(WholeInstall, StaleBrandValuesGoBeforeTheBrandScripts) {
  test::Scratch scratch;
  ASSERT_EQ(ReadTextResource(u"VENDOR"), Text());  // nothing written after the scripts
  struct Value {
    os::HKEY root;
    Text key;
    Text name;
  };
  const Value values[] = {
      {os::HKEY_LOCAL_MACHINE, kBrandingKey, u"brand"},
      {os::HKEY_LOCAL_MACHINE, kBarClientRoot, u"brand"},
      {os::HKEY_CURRENT_USER, kOptionsKey, u"Vendor"},
      {os::HKEY_CURRENT_USER, kBarClientOptionsKey, u"Vendor"},
  };
  for (const Value& v : values) {
    WriteStringValue(v.root, v.key, v.name, u"stale", Terminator::kOmitted);
  }
  const Text scripts = u"\nsetkey|hkey=2|key=" + kBrandingKey + u"|value=brand|contents=fresh\n" +
                       u"setkey|hkey=1|key=" + kBarClientOptionsKey +
                       u"|value=Vendor|contents=fresh\n";

  ASSERT_TRUE(Install(QuietRequest(scripts)).Succeeded());
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, kBrandingKey, u"brand"), Sz(u"fresh", false));
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, kBarClientRoot, u"brand"), Absent());
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kOptionsKey, u"Vendor"), Absent());
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kBarClientOptionsKey, u"Vendor"), Sz(u"fresh", false));
}

// "brandid=" with nothing after it is an empty brand, not the default one: the
// install neither writes "TargetBrand" for the registration nor deletes it.
TEST(WholeInstall, AnEmptyBrandIdLeavesTargetBrandAlone) {
  const Text record = kToolbarVersionKey + u"Registration";
  struct Case {
    const char* what;
    Text scripts;
    test::StoredValue after;  // "TargetBrand" after the install
    // "TargetBrand" as the library saw it. The library copies the bytes it
    // read with SHSetValueW, which adds a null when one happens to follow
    // them in memory: only the text is compared.
    const char16_t* seen;
  };
  const Case cases[] = {
      {"brandid=", u"\nbrandid=\n", Sz(u"OLD", false), u"OLD"},
      {"no brandid line", u"\npage1=x\n", Absent(), u"KQPM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Scratch scratch;
    WriteStringValue(os::HKEY_CURRENT_USER, kSetupKey, u"TargetBrand", u"OLD",
                     Terminator::kOmitted);
    ASSERT_TRUE(Install(QuietRequest(c.scripts)).Succeeded());
    EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kSetupKey, u"TargetBrand"), c.after);
    EXPECT_EQ(Narrow(ReadStringValue(os::HKEY_CURRENT_USER, record, u"TargetBrand")),
              Narrow(c.seen));
  }
}

// A build whose language needs no dictionary never writes the dictionary it
// may carry. Nothing at all is written in the temporary folder but the log.
TEST(WholeInstall, ADictionaryThatIsNotNeededIsNeverExtracted) {
  for (bool needed : {false, true}) {
    SCOPED_TRACE(needed ? "needed" : "not needed");
    test::Scratch scratch;
    ChangedResources resources;
    resources.Add(ChangedResources::Named(u"DAT"), ChangedResources::Numbered(227),
                  TextFileCabinet());
    resources.Use();
    CreatedFiles inTemp(GetTempFolder());
    ASSERT_TRUE(inTemp.Watching());
    ASSERT_FALSE(GetInstallFolder(u"Vantor").empty());
    CreatedFiles installed(InstallFolder());
    ASSERT_TRUE(installed.Watching());
    InstallRequest request = QuietRequest();
    request.options.needsDictionary = needed;
    ASSERT_TRUE(Install(request).Succeeded());
    EXPECT_EQ(inTemp.Take(), std::vector<std::string>{"VantorToolbarSetup.log"});
    const std::vector<std::string> names = installed.Take();
    EXPECT_TRUE(Contains(names, "VantorToolbar1.dll"));
    EXPECT_EQ(Contains(names, "vantordict1.dat"), needed);
    EXPECT_EQ(FileExists(InstallFolder() + u"vantordict1.dat"), needed);
  }
}

// The Help button's FAQ page is under the build's language, except for "en".
TEST(WholeInstall, HelpPageFollowsTheBuildsLocale) {
  test::Scratch scratch;
  EXPECT_EQ(Narrow(HelpPageUrl()), VT_TOOLBAR_HOST "/faq.html#dog");
  ChangedResources resources;
  resources.Add(ChangedResources::Numbered(6), ChangedResources::Named(u"LOCALE"),
                std::string_view("de\0", 3));
  resources.Use();
  EXPECT_EQ(Narrow(GetLocale()), "de");
  EXPECT_EQ(Narrow(HelpPageUrl()), VT_TOOLBAR_HOST "/intl/de/faq.html#dog");
}

}  // namespace
}  // namespace vt
