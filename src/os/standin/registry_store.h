// The stand-in registry's database: one SQLite file per machine
// (Machine::RegistryFile()), the connection to it, and every statement the
// registry calls run on it.
//
// Keys form a tree in the table `keys` (the two hives are its roots);
// values live in `vals`, their order of creation kept by their row id,
// which is the order RegEnumValueW walks, as on Windows. Names are stored
// as given (WTF-8) and found through an upper-cased copy (the `fold`
// columns), so that "Software" and "SOFTWARE" are one key, as Windows
// compares them.
//
// The statements throw SQLite::Exception; the calls' runner turns them into
// registry status codes (FromSqlite).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "os/standin/machine.h"
#include "os/types.h"

namespace standin {

inline constexpr std::int64_t kLocalMachine = 1;
inline constexpr std::int64_t kCurrentUser = 2;

struct RegistryValue {
  std::u16string name;
  os::DWORD type = 0;
  std::vector<os::BYTE> data;
};

// What RegQueryInfoKeyW reports of a key.
struct RegistryKeyInfo {
  os::DWORD subKeys = 0;
  os::DWORD longestSubKey = 0;  // units
  os::DWORD values = 0;
  os::DWORD longestValueName = 0;  // units
  os::DWORD largestData = 0;       // bytes
  std::uint64_t written = 0;       // FILETIME ticks
};

// One connection to a machine's registry database, with its statements
// prepared once for the connection's life.
class RegistryStore {
 public:
  // Opens the machine's database, building it first when there is none.
  // Throws SQLite::Exception when it cannot, or when the file is not a
  // registry database of this program.
  static std::unique_ptr<RegistryStore> Open(const Machine& machine);
  explicit RegistryStore(std::unique_ptr<SQLite::Database> db);
  ~RegistryStore();

  SQLite::Database& Db() { return *db_; }

  std::optional<std::int64_t> FindChild(std::int64_t parent, std::u16string_view name);
  // Adds a subkey (and marks its parent written); its id.
  std::int64_t AddChild(std::int64_t parent, std::u16string_view name);
  bool KeyExists(std::int64_t key);
  std::optional<std::int64_t> ParentOf(std::int64_t key);
  // Marks a key as written now.
  void Touch(std::int64_t key);

  std::optional<RegistryValue> FindValue(std::int64_t key, std::u16string_view name);
  // Writes a value; an existing one keeps its name's case and its place in
  // the order, as Windows does when a value is set again.
  void StoreValue(std::int64_t key, std::u16string_view name, os::DWORD type, const void* data,
                  os::DWORD size);
  // False when there was no such value.
  bool DeleteValue(std::int64_t key, std::u16string_view name);
  // Removes the keys below `key` and all their values, and the values of
  // `key` itself; the key goes too unless keepKey.
  void DeleteTree(std::int64_t key, bool keepKey);

  // The index-th subkey's name in the order Windows enumerates subkeys (by
  // upper-cased name), and the index-th value in its order of creation.
  std::optional<std::u16string> SubKeyAt(std::int64_t parent, std::int64_t index);
  std::optional<RegistryValue> ValueAt(std::int64_t key, std::int64_t index);
  RegistryKeyInfo Info(std::int64_t key);

  // A database whose file is gone (a finished test's machine) needs no
  // checkpoint when it closes, and one costs syncs.
  void SkipCheckpointOnClose();

 private:
  enum Query {
    kFindChild,
    kAddChild,
    kKeyExists,
    kParentOf,
    kTouch,
    kFindValue,
    kStoreValue,
    kDeleteValue,
    kDeleteTreeValues,
    kDeleteTreeKeys,
    kSubKeyAt,
    kValueAt,
    kChildNames,
    kValueSizes,
    kWritten,
    kQueryCount
  };
  class Use;
  static const char* QueryText(Query query);

  std::unique_ptr<SQLite::Database> db_;
  // After the connection, so that they are finalized before it closes.
  std::unique_ptr<SQLite::Statement> statements_[kQueryCount];
};

// The connection that creating the machine's database opened, handed to
// the first registry call on that machine, so that a process opens its
// database once. Null when there is none (or it was taken).
std::unique_ptr<RegistryStore> TakeStoreOpenedFor(const Machine& machine);

// How long a call waits for another process's transaction. Installers
// running at once hold the database for milliseconds at a time; a process
// that keeps it longer than this has it for good (a stuck program, a
// database shell left in a transaction), and once a call has waited this
// long in vain, later calls of this process wait only a short while, until
// a write gets through: a registry call on Windows never blocks for long,
// so neither may a whole install's worth of them.
int BusyTimeout();
// Tells the wait above how the last call fared: `busy` after it waited in
// vain, `wrote` after a write got through.
void NoteBusy(bool busy);
void NoteWriteGotThrough();

bool IsBusy(const SQLite::Exception& error);
// A database failure as the registry status code Windows gives for it.
os::LSTATUS FromSqlite(const SQLite::Exception& error);

}  // namespace standin
