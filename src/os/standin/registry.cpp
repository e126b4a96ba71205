// The stand-in registry: the seam's registry calls over one SQLite database
// per machine, with Windows' rules.
//
// Keys form a tree in the table `keys` (the two hives are its roots);
// values live in `vals`, their order of creation kept by their row id,
// which is the order RegEnumValueW walks, as on Windows. Names are stored
// as given and found through an upper-cased copy (the `fold` columns), so
// that "Software" and "SOFTWARE" are one key, as Windows compares them.
//
// Subkey paths split at backslashes. A path that starts with one is
// refused with ERROR_BAD_PATHNAME, as Windows NT does; a trailing one and
// repeated ones in the middle are passed over, as Wine does. A name may
// hold at most 255 units.
//
// Every call runs in one transaction and either does all it reports or
// nothing. Database failures come back as registry error codes, never as
// exceptions.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "os/registry.h"
#include "os/standin/machine.h"
#include "os/standin/paths.h"
#include "os/standin/registry_database.h"

namespace standin {
namespace {

using os::BYTE;
using os::DWORD;
using os::HKEY;
using os::LPCWSTR;
using os::LSTATUS;
using os::REGSAM;

constexpr LSTATUS kErrorNoAccess = 998;  // ERROR_NOACCESS: an unreadable buffer

constexpr int kSchemaVersion = 1;
// How long a call waits for another process's transaction. Installers
// running at once hold the database for milliseconds at a time; a process
// that keeps it longer than this has it for good (a stuck program, a
// database shell left in a transaction), and once a call has waited this
// long in vain, later calls of this process wait only kImpatientWaitMs,
// until a write gets through: a registry call on Windows never blocks for long,
// so neither may a whole install's worth of them.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kImpatientWaitMs = 20;
constexpr std::int64_t kLocalMachine = 1;
constexpr std::int64_t kCurrentUser = 2;
constexpr std::size_t kMaxKeyNameUnits = 255;

constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;
// What a limited user may not ask for on HKEY_LOCAL_MACHINE.
constexpr REGSAM kWriteRights = os::KEY_SET_VALUE | os::KEY_CREATE_SUB_KEY | os::KEY_CREATE_LINK |
                                kDelete | kWriteDac | kWriteOwner;

// ---------------------------------------------------------------------------
// Names in the database.

// UTF-16 as UTF-8 for the TEXT columns, so that the database reads well in
// the sqlite3 shell; a lone surrogate is encoded on its own (WTF-8), so any
// name Windows accepts comes back unchanged.
std::string ToStored(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromStored(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    char32_t c = lead;
    std::size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    if (extra > 0) {
      c = lead & (0x3F >> extra);
    }
    if (i + extra >= text.size()) {
      break;  // cut short: only ever by a damaged database
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Windows compares registry names after mapping lower case to upper case,
// with the same table as file names.
std::string Fold(std::u16string_view name) { return ToStored(Upcase(name)); }

std::int64_t Now() {
  // FILETIME: 100-nanosecond ticks since 1601-01-01.
  constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochTicks +
         std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 10;
}

// Splits a subkey path into its names (none for a null or empty path).
LSTATUS SplitPath(LPCWSTR path, std::vector<std::u16string_view>* names) {
  names->clear();
  if (path == nullptr) {
    return os::ERROR_SUCCESS;
  }
  std::u16string_view rest(path);
  if (!rest.empty() && rest.front() == u'\\') {
    return os::ERROR_BAD_PATHNAME;
  }
  while (!rest.empty()) {
    std::size_t end = rest.find(u'\\');
    std::u16string_view name = rest.substr(0, end);
    if (name.size() > kMaxKeyNameUnits) {
      return os::ERROR_INVALID_PARAMETER;
    }
    if (!name.empty()) {
      names->push_back(name);
    }
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
  }
  return os::ERROR_SUCCESS;
}

bool IsEmpty(LPCWSTR text) { return text == nullptr || *text == 0; }

std::u16string_view ValueName(LPCWSTR name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

// ---------------------------------------------------------------------------
// The database.

// A value's bytes for a BLOB column: SQLite stores a null pointer as NULL,
// so an empty value binds a pointer to nothing instead.
void BindBytes(SQLite::Statement& statement, int index, const void* data, DWORD size) {
  static const BYTE kNothing = 0;
  statement.bind(index, size == 0 ? &kNothing : data, static_cast<int>(size));
}

std::optional<std::int64_t> FindChild(SQLite::Database& db, std::int64_t parent,
                                      std::u16string_view name) {
  SQLite::Statement find(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
  find.bind(1, parent);
  find.bind(2, Fold(name));
  if (!find.executeStep()) {
    return std::nullopt;
  }
  return find.getColumn(0).getInt64();
}

void Touch(SQLite::Database& db, std::int64_t key) {
  SQLite::Statement touch(db, "UPDATE keys SET written = ? WHERE id = ?");
  touch.bind(1, Now());
  touch.bind(2, key);
  touch.exec();
}

std::int64_t AddChild(SQLite::Database& db, std::int64_t parent, std::u16string_view name) {
  SQLite::Statement add(db, "INSERT INTO keys(parent, name, fold, written) VALUES(?, ?, ?, ?)");
  add.bind(1, parent);
  add.bind(2, ToStored(name));
  add.bind(3, Fold(name));
  add.bind(4, Now());
  add.exec();
  Touch(db, parent);
  return db.getLastInsertRowid();
}

bool KeyExists(SQLite::Database& db, std::int64_t key) {
  SQLite::Statement find(db, "SELECT 1 FROM keys WHERE id = ?");
  find.bind(1, key);
  return find.executeStep();
}

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

Value ReadValue(SQLite::Statement& row) {
  Value value;
  value.name = FromStored(row.getColumn(0).getString());
  value.type = static_cast<DWORD>(row.getColumn(1).getInt64());
  SQLite::Column data = row.getColumn(2);
  const BYTE* bytes = static_cast<const BYTE*>(data.getBlob());
  value.data.assign(bytes, bytes + data.getBytes());
  return value;
}

std::optional<Value> FindValue(SQLite::Database& db, std::int64_t key, std::u16string_view name) {
  SQLite::Statement find(db, "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?");
  find.bind(1, key);
  find.bind(2, Fold(name));
  if (!find.executeStep()) {
    return std::nullopt;
  }
  return ReadValue(find);
}

// Writes a value; an existing one keeps its name's case and its place in
// the order, as Windows does when a value is set again.
void StoreValue(SQLite::Database& db, std::int64_t key, std::u16string_view name, DWORD type,
                const void* data, DWORD size) {
  SQLite::Statement store(db,
                          "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                          "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, "
                          "data = excluded.data");
  store.bind(1, key);
  store.bind(2, ToStored(name));
  store.bind(3, Fold(name));
  store.bind(4, static_cast<std::int64_t>(type));
  BindBytes(store, 5, data, size);
  store.exec();
  Touch(db, key);
}

// Removes the keys below `key` and all their values, and the values of
// `key` itself; the key goes too unless keepKey.
void DeleteTree(SQLite::Database& db, std::int64_t key, bool keepKey) {
  constexpr char kTree[] =
      "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL "
      "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";
  SQLite::Statement values(db, std::string(kTree) + "DELETE FROM vals WHERE key IN tree");
  values.bind(1, key);
  values.exec();
  SQLite::Statement keys(db, std::string(kTree) + "DELETE FROM keys WHERE id IN tree AND id != ?");
  keys.bind(1, key);
  keys.bind(2, keepKey ? key : -1);
  keys.exec();
}

void CreateSchema(SQLite::Database& db, const Machine& machine) {
  db.exec(
      "CREATE TABLE keys("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a stale handle stays stale
      "  parent INTEGER,"                        // NULL for the hives
      "  name TEXT NOT NULL,"                    // as created
      "  fold TEXT NOT NULL,"                    // upper-cased, for lookups
      "  written INTEGER NOT NULL);"             // last write, FILETIME ticks
      "CREATE UNIQUE INDEX keys_by_name ON keys(parent, fold);"
      "CREATE TABLE vals("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // the enumeration order
      "  key INTEGER NOT NULL,"
      "  name TEXT NOT NULL,"
      "  fold TEXT NOT NULL,"
      "  type INTEGER NOT NULL,"
      "  data BLOB NOT NULL);"
      "CREATE UNIQUE INDEX vals_by_name ON vals(key, fold);");
  SQLite::Statement hive(
      db, "INSERT INTO keys(id, parent, name, fold, written) VALUES(?, NULL, ?, ?, ?)");
  for (auto [id, name] : {std::pair{kLocalMachine, "HKEY_LOCAL_MACHINE"},
                          std::pair{kCurrentUser, "HKEY_CURRENT_USER"}}) {
    hive.reset();
    hive.bind(1, id);
    hive.bind(2, name);
    hive.bind(3, name);
    hive.bind(4, Now());
    hive.exec();
  }
  for (const RegistrySeed& seed : machine.RegistrySeeds()) {
    std::int64_t key = seed.localMachine ? kLocalMachine : kCurrentUser;
    std::vector<std::u16string_view> names;
    SplitPath(seed.key.c_str(), &names);
    for (std::u16string_view name : names) {
      std::optional<std::int64_t> child = FindChild(db, key, name);
      key = child ? *child : AddChild(db, key, name);
    }
    std::vector<BYTE> bytes;
    for (char16_t unit : seed.text) {
      bytes.push_back(static_cast<BYTE>(unit & 0xFF));
      bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    StoreValue(db, key, seed.value, os::REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

// Builds a new machine's database beside its place and moves it in with
// link(2), which never replaces a database another program made first.
// Nothing can be lost while it is private, so it is written without syncs
// and made durable once, at the end.
void BuildDatabase(const Machine& machine, const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  const std::string draft =
      file.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  {
    SQLite::Database db(draft, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    SQLite::Transaction transaction(db);
    CreateSchema(db, machine);
    transaction.commit();
    db.exec("PRAGMA journal_mode = WAL");
  }
  int fd = ::open(draft.c_str(), O_RDONLY | O_CLOEXEC);
  bool durable = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) {
    ::close(fd);
  }
  bool placed = durable && (::link(draft.c_str(), file.c_str()) == 0 || errno == EEXIST);
  ::unlink(draft.c_str());
  if (!placed) {
    throw SQLite::Exception("cannot place the new registry database", SQLITE_CANTOPEN);
  }
}

// Set once a call has waited kBusyTimeoutMs for the database in vain,
// cleared by the next write that gets through (see kBusyTimeoutMs).
std::atomic<bool> heldElsewhere{false};

int BusyTimeout() { return heldElsewhere ? kImpatientWaitMs : kBusyTimeoutMs; }

bool IsBusy(const SQLite::Exception& error) {
  int code = error.getErrorCode() & 0xFF;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Opens the machine's registry database, building it first when new.
std::unique_ptr<SQLite::Database> OpenDatabase(const Machine& machine) {
  const std::filesystem::path file = machine.RegistryFile();
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) {
    BuildDatabase(machine, file);
  }
  auto db =
      std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE, BusyTimeout());
  // WAL lets readers in other processes go on while one installer writes;
  // NORMAL still keeps every committed call through a crash of the program.
  // VANTOR_REGISTRY_SYNC is for the benchmark alone, which measures what
  // more durability would cost: "full" syncs the log at every call's
  // commit, "rollback" leaves WAL for a rollback journal synced in full.
  const char* sync = std::getenv("VANTOR_REGISTRY_SYNC");
  const std::string_view durability = sync != nullptr ? sync : "normal";
  const bool rollback = durability == "rollback";
  db->exec(rollback ? "PRAGMA journal_mode = DELETE" : "PRAGMA journal_mode = WAL");
  db->exec(rollback || durability == "full" ? "PRAGMA synchronous = FULL"
                                            : "PRAGMA synchronous = NORMAL");
  if (db->execAndGet("PRAGMA user_version").getInt() != kSchemaVersion) {
    throw SQLite::Exception("not a registry database of this program", SQLITE_NOTADB);
  }
  return db;
}

LSTATUS FromSqlite(const SQLite::Exception& error) {
  switch (error.getErrorCode() & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR:  // a table missing: not a database this code made
      return os::ERROR_BADDB;
    case SQLITE_CANTOPEN:
      return os::ERROR_CANTOPEN;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return os::ERROR_CANTWRITE;
    case SQLITE_NOMEM:
      return os::ERROR_OUTOFMEMORY;
    default:  // I/O errors, a full disk, another process holding the lock too long
      return os::ERROR_REGISTRY_IO_FAILED;
  }
}

// ---------------------------------------------------------------------------
// Handles and the state behind them.

struct KeyHandle {
  std::uint64_t generation;  // the database it was opened on
  std::int64_t key;
  std::int64_t hive;
  REGSAM access;
};

struct State {
  std::mutex mutex;
  const Machine* machine = nullptr;
  std::unique_ptr<SQLite::Database> db;
  std::uint64_t generation = 0;
  std::unordered_set<KeyHandle*> handles;

  ~State() {
    for (KeyHandle* handle : handles) {
      delete handle;
    }
  }
};

State& Global() {
  static State state;
  return state;
}

bool IsPredefined(HKEY key) {
  auto value = reinterpret_cast<std::intptr_t>(key);
  return value >= static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000000u)) &&
         value <= static_cast<std::intptr_t>(static_cast<std::int32_t>(0x800000FFu));
}

// A key a call works on: the handle's key, or a predefined root's.
struct Target {
  std::int64_t key = 0;
  std::int64_t hive = 0;
  REGSAM access = 0;
};

// One call's view of the registry, inside its transaction.
class Session {
 public:
  Session(State& state, bool write)
      : state_(state),
        transaction_(*state.db, write ? SQLite::TransactionBehavior::IMMEDIATE
                                      : SQLite::TransactionBehavior::DEFERRED),
        write_(write) {}

  SQLite::Database& Db() { return *state_.db; }
  bool Committed() const { return committed_; }
  void Commit() {
    transaction_.commit();
    committed_ = true;
  }

  // A limited user reads HKEY_LOCAL_MACHINE but changes nothing there.
  bool ReadOnly(std::int64_t hive) const {
    return hive == kLocalMachine && !state_.machine->Config().administrator;
  }

  // What a handle asked for grants, with the generic rights mapped.
  REGSAM Granted(REGSAM desired, std::int64_t hive) const {
    if (desired & kMaximumAllowed) {
      desired |= ReadOnly(hive) ? os::KEY_READ : os::KEY_ALL_ACCESS;
    }
    if (desired & kGenericAll) {
      desired |= os::KEY_ALL_ACCESS;
    }
    if (desired & kGenericRead) {
      desired |= os::KEY_READ;
    }
    if (desired & kGenericWrite) {
      desired |= os::KEY_WRITE;
    }
    return desired & ~(kMaximumAllowed | kGenericAll | kGenericRead | kGenericWrite);
  }

  LSTATUS Resolve(HKEY handle, Target* target) {
    if (handle == nullptr) {
      return os::ERROR_INVALID_HANDLE;
    }
    if (handle == os::HKEY_LOCAL_MACHINE || handle == os::HKEY_CURRENT_USER) {
      target->hive = handle == os::HKEY_LOCAL_MACHINE ? kLocalMachine : kCurrentUser;
      target->key = target->hive;
      target->access = Granted(kMaximumAllowed, target->hive);
      return os::ERROR_SUCCESS;
    }
    if (handle == os::HKEY_CLASSES_ROOT) {
      return ResolveClasses(target);
    }
    if (IsPredefined(handle)) {
      // HKEY_USERS and the rest: the stand-in has one user and nothing else.
      return os::ERROR_FILE_NOT_FOUND;
    }
    auto* key = reinterpret_cast<KeyHandle*>(handle);
    if (!state_.handles.contains(key) || key->generation != state_.generation) {
      return os::ERROR_INVALID_HANDLE;
    }
    if (!KeyExists(Db(), key->key)) {
      return os::ERROR_KEY_DELETED;
    }
    *target = {key->key, key->hive, key->access};
    return os::ERROR_SUCCESS;
  }

  // Walks names down from a key. Missing keys are created when create is
  // set (*created tells whether the last one was), else ERROR_FILE_NOT_FOUND.
  LSTATUS Walk(Target* target, const std::vector<std::u16string_view>& names, bool create,
               bool* created = nullptr) {
    if (created != nullptr) {
      *created = false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::optional<std::int64_t> child = FindChild(Db(), target->key, names[i]);
      if (child) {
        target->key = *child;
        continue;
      }
      if (!create) {
        return os::ERROR_FILE_NOT_FOUND;
      }
      if (ReadOnly(target->hive)) {
        return os::ERROR_ACCESS_DENIED;
      }
      target->key = AddChild(Db(), target->key, names[i]);
      if (created != nullptr && i + 1 == names.size()) {
        *created = true;
      }
    }
    return os::ERROR_SUCCESS;
  }

  // Resolves handle and walks subKey below it.
  LSTATUS Locate(HKEY handle, LPCWSTR subKey, bool create, Target* target,
                 bool* created = nullptr) {
    std::vector<std::u16string_view> names;
    LSTATUS status = Resolve(handle, target);
    if (status == os::ERROR_SUCCESS) {
      status = SplitPath(subKey, &names);
    }
    if (status == os::ERROR_SUCCESS) {
      status = Walk(target, names, create, created);
    }
    return status;
  }

  KeyHandle* NewHandle(const Target& target, REGSAM access) {
    auto handle =
        std::make_unique<KeyHandle>(KeyHandle{state_.generation, target.key, target.hive, access});
    state_.handles.insert(handle.get());
    return handle.release();
  }

 private:
  // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes, made again
  // when someone removed it.
  LSTATUS ResolveClasses(Target* target) {
    target->hive = kLocalMachine;
    target->key = kLocalMachine;
    target->access = Granted(kMaximumAllowed, kLocalMachine);
    for (std::u16string_view name : {u"SOFTWARE", u"Classes"}) {
      std::optional<std::int64_t> child = FindChild(Db(), target->key, name);
      if (!child && !write_) {
        return os::ERROR_FILE_NOT_FOUND;
      }
      target->key = child ? *child : AddChild(Db(), target->key, name);
    }
    return os::ERROR_SUCCESS;
  }

  State& state_;
  SQLite::Transaction transaction_;
  bool write_;
  bool committed_ = false;
};

// (Re)opens the database when the current machine is not the one it
// belongs to. Handles of the old one turn invalid.
void Attach(State& state) {
  const Machine& machine = Machine::Current();
  if (state.machine == &machine && state.db) {
    return;
  }
  if (state.db && state.machine != nullptr) {
    // A machine whose folder is gone (a finished test's) needs no
    // checkpoint, and one costs syncs.
    std::error_code error;
    if (!std::filesystem::exists(state.machine->RegistryFile(), error)) {
      sqlite3_db_config(state.db->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
  }
  state.db.reset();
  state.machine = &machine;
  ++state.generation;
  state.db = OpenDatabase(machine);
}

// Runs one call: under the lock, in one transaction, committed when the
// call succeeds (unless it committed itself) and rolled back otherwise.
template <class Body>
LSTATUS Run(bool write, Body&& body) {
  State& state = Global();
  std::lock_guard<std::mutex> lock(state.mutex);
  try {
    Attach(state);
    state.db->setBusyTimeout(BusyTimeout());
    Session session(state, write);
    LSTATUS status = body(session);
    if (status == os::ERROR_SUCCESS && !session.Committed()) {
      session.Commit();
    }
    // Readers go on beside a writer; only a write shows the lock is free.
    if (write) {
      heldElsewhere = false;
    }
    return status;
  } catch (const SQLite::Exception& error) {
    heldElsewhere = heldElsewhere || IsBusy(error);
    return FromSqlite(error);
  } catch (const std::bad_alloc&) {
    return os::ERROR_OUTOFMEMORY;
  } catch (const std::exception&) {
    return os::ERROR_REGISTRY_IO_FAILED;
  }
}

// The unit right behind a caller's data, read as Windows reads it: the caller
// never said the buffer reaches that far, so the address checker is told
// this one load is intended (direct loads, no memcpy, which it would check).
__attribute__((no_sanitize_address)) char16_t UnitBehind(const BYTE* where) {
  const volatile BYTE* bytes = where;
  return static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
}

// Windows adds the terminating null a caller left out of a string's size
// when the unit right after the data is one (the common mistake of passing
// the length without it). It reads that unit from the caller's buffer.
DWORD StoredSize(DWORD type, const BYTE* data, DWORD size) {
  bool text = type == os::REG_SZ || type == os::REG_EXPAND_SZ || type == os::REG_MULTI_SZ;
  if (!text || data == nullptr || size < sizeof(char16_t)) {
    return size;
  }
  std::size_t units = size / sizeof(char16_t);
  char16_t last = 0;
  std::memcpy(&last, data + (units - 1) * sizeof(char16_t), sizeof last);
  if (last == 0) {
    return size;  // ends in its null: the unit behind is not looked at
  }
  return UnitBehind(data + units * sizeof(char16_t)) == 0
             ? size + static_cast<DWORD>(sizeof(char16_t))
             : size;
}

LSTATUS SetValue(Session& session, const Target& target, LPCWSTR name, DWORD type, const BYTE* data,
                 DWORD size) {
  if ((target.access & os::KEY_SET_VALUE) == 0 || session.ReadOnly(target.hive)) {
    return os::ERROR_ACCESS_DENIED;
  }
  if (data == nullptr && size > 0) {
    return kErrorNoAccess;
  }
  const DWORD stored = StoredSize(type, data, size);
  if (stored == size) {
    StoreValue(session.Db(), target.key, ValueName(name), type, data, size);
  } else {
    // The null Windows adds is the one it found behind the data; store it
    // from our own copy rather than read the caller's buffer any further.
    std::vector<BYTE> copy(data, data + size);
    copy.resize(stored, 0);
    StoreValue(session.Db(), target.key, ValueName(name), type, copy.data(), stored);
  }
  return os::ERROR_SUCCESS;
}

// RegQueryValueExW's rules: with no buffer only the size (zero when the
// value is missing); a buffer too small gets nothing and the size needed.
// A string that does not end in a null gets one behind its data when the
// buffer has room for it, as NT does (the reported size stays the stored
// one).
LSTATUS QueryValue(Session& session, const Target& target, LPCWSTR name, DWORD* type, BYTE* data,
                   DWORD* size) {
  if (data != nullptr && size == nullptr) {
    return os::ERROR_INVALID_PARAMETER;
  }
  const DWORD capacity = data != nullptr ? *size : 0;
  if (data == nullptr && size != nullptr) {
    *size = 0;
  }
  std::optional<Value> value = FindValue(session.Db(), target.key, ValueName(name));
  if (!value) {
    return os::ERROR_FILE_NOT_FOUND;
  }
  if (type != nullptr) {
    *type = value->type;
  }
  const std::size_t bytes = value->data.size();
  if (size != nullptr) {
    *size = static_cast<DWORD>(bytes);
  }
  if (data == nullptr) {
    return os::ERROR_SUCCESS;
  }
  if (capacity < bytes) {
    return os::ERROR_MORE_DATA;
  }
  if (bytes > 0) {
    std::memcpy(data, value->data.data(), bytes);
  }
  bool text = value->type == os::REG_SZ || value->type == os::REG_EXPAND_SZ ||
              value->type == os::REG_MULTI_SZ;
  if (text && bytes >= sizeof(char16_t) && bytes + sizeof(char16_t) <= capacity) {
    char16_t last = 0;
    std::memcpy(&last, value->data.data() + bytes - sizeof(char16_t), sizeof last);
    if (last != 0) {
      std::memset(data + bytes, 0, sizeof(char16_t));
    }
  }
  return os::ERROR_SUCCESS;
}

}  // namespace

bool CreateRegistryDatabase(const Machine& machine, std::string* error) {
  try {
    OpenDatabase(machine);
    heldElsewhere = false;
    return true;
  } catch (const SQLite::Exception& failure) {
    heldElsewhere = heldElsewhere || IsBusy(failure);
    *error = failure.what();
    return false;
  } catch (const std::exception& failure) {
    *error = failure.what();
    return false;
  }
}

os::LSTATUS EnumSubKey(os::HKEY key, os::DWORD index, std::u16string* name) {
  return Run(false, [&](Session& session) -> LSTATUS {
    Target target;
    if (LSTATUS status = session.Resolve(key, &target); status != os::ERROR_SUCCESS) {
      return status;
    }
    if ((target.access & os::KEY_ENUMERATE_SUB_KEYS) == 0) {
      return os::ERROR_ACCESS_DENIED;
    }
    SQLite::Statement find(session.Db(),
                           "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
    find.bind(1, target.key);
    find.bind(2, static_cast<std::int64_t>(index));
    if (!find.executeStep()) {
      return os::ERROR_NO_MORE_ITEMS;
    }
    *name = FromStored(find.getColumn(0).getString());
    return os::ERROR_SUCCESS;
  });
}

}  // namespace standin

namespace os {

using standin::Run;
using standin::Session;
using standin::Target;

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/,
                        DWORD /*options*/, REGSAM desired, void* /*securityAttributes*/,
                        HKEY* result, DWORD* disposition) {
  if (result == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  standin::KeyHandle* handle = nullptr;
  bool created = false;
  LSTATUS status = Run(true, [&](Session& session) -> LSTATUS {
    std::vector<std::u16string_view> names;
    Target target;
    LSTATUS found = session.Resolve(key, &target);
    if (found == ERROR_SUCCESS) {
      found = standin::SplitPath(subKey, &names);
    }
    if (found != ERROR_SUCCESS) {
      return found;
    }
    REGSAM access = session.Granted(desired, target.hive);
    if ((access & standin::kWriteRights) != 0 && session.ReadOnly(target.hive)) {
      return ERROR_ACCESS_DENIED;
    }
    if (LSTATUS walked = session.Walk(&target, names, true, &created); walked != ERROR_SUCCESS) {
      return walked;
    }
    session.Commit();
    handle = session.NewHandle(target, access);
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) {
    return status;
  }
  *result = reinterpret_cast<HKEY>(handle);
  if (disposition != nullptr) {
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, HKEY* result) {
  if (result == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  // A predefined key opened without a subkey is handed back as it is.
  if (standin::IsEmpty(subKey) && standin::IsPredefined(key)) {
    *result = key;
    return ERROR_SUCCESS;
  }
  standin::KeyHandle* handle = nullptr;
  LSTATUS status = Run(false, [&](Session& session) -> LSTATUS {
    Target target;
    if (LSTATUS found = session.Locate(key, subKey, false, &target); found != ERROR_SUCCESS) {
      return found;
    }
    REGSAM access = session.Granted(desired, target.hive);
    if ((access & standin::kWriteRights) != 0 && session.ReadOnly(target.hive)) {
      return ERROR_ACCESS_DENIED;
    }
    session.Commit();
    handle = session.NewHandle(target, access);
    return ERROR_SUCCESS;
  });
  *result = status == ERROR_SUCCESS ? reinterpret_cast<HKEY>(handle) : nullptr;
  return status;
}

LSTATUS RegCloseKey(HKEY key) {
  if (standin::IsPredefined(key)) {
    return ERROR_SUCCESS;
  }
  standin::State& state = standin::Global();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto* handle = reinterpret_cast<standin::KeyHandle*>(key);
  if (key == nullptr || state.handles.erase(handle) == 0) {
    return ERROR_INVALID_HANDLE;
  }
  delete handle;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD size) {
  return Run(true, [&](Session& session) -> LSTATUS {
    Target target;
    if (LSTATUS status = session.Resolve(key, &target); status != ERROR_SUCCESS) {
      return status;
    }
    return standin::SetValue(session, target, valueName, type, data, size);
  });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  if (reserved != nullptr || (data != nullptr && size == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return Run(false, [&](Session& session) -> LSTATUS {
    Target target;
    if (LSTATUS status = session.Resolve(key, &target); status != ERROR_SUCCESS) {
      return status;
    }
    if ((target.access & KEY_QUERY_VALUE) == 0) {
      return ERROR_ACCESS_DENIED;
    }
    return standin::QueryValue(session, target, valueName, type, data, size);
  });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameChars,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  if (valueName == nullptr || valueNameChars == nullptr || reserved != nullptr ||
      (data != nullptr && size == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return Run(false, [&](Session& session) -> LSTATUS {
    Target target;
    if (LSTATUS status = session.Resolve(key, &target); status != ERROR_SUCCESS) {
      return status;
    }
    if ((target.access & KEY_QUERY_VALUE) == 0) {
      return ERROR_ACCESS_DENIED;
    }
    SQLite::Statement find(session.Db(),
                           "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id "
                           "LIMIT 1 OFFSET ?");
    find.bind(1, target.key);
    find.bind(2, static_cast<std::int64_t>(index));
    if (!find.executeStep()) {
      return ERROR_NO_MORE_ITEMS;
    }
    standin::Value value = standin::ReadValue(find);
    DWORD bytes = static_cast<DWORD>(value.data.size());
    // Type and size are reported even when name or data do not fit; the
    // name is written only when it fits with its null, the data only when
    // it fits as well.
    if (type != nullptr) {
      *type = value.type;
    }
    DWORD capacity = size != nullptr ? *size : 0;
    if (size != nullptr) {
      *size = bytes;
    }
    if (*valueNameChars <= value.name.size()) {
      return ERROR_MORE_DATA;
    }
    std::memcpy(valueName, value.name.c_str(), (value.name.size() + 1) * sizeof(char16_t));
    *valueNameChars = static_cast<DWORD>(value.name.size());
    if (data != nullptr) {
      if (capacity < bytes) {
        return ERROR_MORE_DATA;
      }
      if (bytes > 0) {
        std::memcpy(data, value.data.data(), bytes);
      }
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classChars, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values,
                         DWORD* maxValueNameChars, DWORD* maxValueBytes,
                         DWORD* securityDescriptorBytes, FILETIME* lastWriteTime) {
  if (reserved != nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return Run(false, [&](Session& session) -> LSTATUS {
    Target target;
    if (LSTATUS status = session.Resolve(key, &target); status != ERROR_SUCCESS) {
      return status;
    }
    if ((target.access & KEY_QUERY_VALUE) == 0) {
      return ERROR_ACCESS_DENIED;
    }
    DWORD keyCount = 0;
    DWORD longestKey = 0;
    SQLite::Statement children(session.Db(), "SELECT name FROM keys WHERE parent = ?");
    children.bind(1, target.key);
    while (children.executeStep()) {
      ++keyCount;
      longestKey = std::max(
          longestKey,
          static_cast<DWORD>(standin::FromStored(children.getColumn(0).getString()).size()));
    }
    DWORD valueCount = 0;
    DWORD longestName = 0;
    DWORD largestData = 0;
    SQLite::Statement list(session.Db(), "SELECT name, length(data) FROM vals WHERE key = ?");
    list.bind(1, target.key);
    while (list.executeStep()) {
      ++valueCount;
      longestName =
          std::max(longestName,
                   static_cast<DWORD>(standin::FromStored(list.getColumn(0).getString()).size()));
      largestData = std::max(largestData, static_cast<DWORD>(list.getColumn(1).getInt64()));
    }
    SQLite::Statement written(session.Db(), "SELECT written FROM keys WHERE id = ?");
    written.bind(1, target.key);
    written.executeStep();
    auto ticks = static_cast<std::uint64_t>(written.getColumn(0).getInt64());

    // Keys of the stand-in have no class.
    if (keyClass != nullptr && classChars != nullptr && *classChars > 0) {
      keyClass[0] = 0;
    }
    if (classChars != nullptr) {
      *classChars = 0;
    }
    if (maxClassChars != nullptr) {
      *maxClassChars = 0;
    }
    if (subKeys != nullptr) {
      *subKeys = keyCount;
    }
    if (maxSubKeyChars != nullptr) {
      *maxSubKeyChars = longestKey;
    }
    if (values != nullptr) {
      *values = valueCount;
    }
    if (maxValueNameChars != nullptr) {
      *maxValueNameChars = longestName;
    }
    if (maxValueBytes != nullptr) {
      *maxValueBytes = largestData;
    }
    if (securityDescriptorBytes != nullptr) {
      *securityDescriptorBytes = 0;
    }
    if (lastWriteTime != nullptr) {
      lastWriteTime->dwLowDateTime = static_cast<DWORD>(ticks);
      lastWriteTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS SHSetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD type, const void* data,
                    DWORD size) {
  return Run(true, [&](Session& session) -> LSTATUS {
    Target target;
    // A subkey is created (and opened for setting values, so a read-only
    // handle does not matter); without one the handle itself is used.
    LSTATUS status = session.Locate(key, subKey, true, &target);
    if (status != ERROR_SUCCESS) {
      return status;
    }
    if (!standin::IsEmpty(subKey)) {
      target.access = KEY_SET_VALUE;
    }
    return standin::SetValue(session, target, value, type, static_cast<const BYTE*>(data), size);
  });
}

LSTATUS SHGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD* type, void* data, DWORD* size) {
  if (data != nullptr && size == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return Run(false, [&](Session& session) -> LSTATUS {
    Target target;
    LSTATUS status = session.Locate(key, subKey, false, &target);
    if (status != ERROR_SUCCESS) {
      return status;
    }
    if (standin::IsEmpty(subKey) && (target.access & KEY_QUERY_VALUE) == 0) {
      return ERROR_ACCESS_DENIED;
    }
    return standin::QueryValue(session, target, value, type, static_cast<BYTE*>(data), size);
  });
}

LSTATUS SHDeleteValueW(HKEY key, LPCWSTR subKey, LPCWSTR value) {
  return Run(true, [&](Session& session) -> LSTATUS {
    Target target;
    LSTATUS status = session.Locate(key, subKey, false, &target);
    if (status != ERROR_SUCCESS) {
      return status;
    }
    if (session.ReadOnly(target.hive)) {
      return ERROR_ACCESS_DENIED;
    }
    SQLite::Statement remove(session.Db(), "DELETE FROM vals WHERE key = ? AND fold = ?");
    remove.bind(1, target.key);
    remove.bind(2, standin::Fold(standin::ValueName(value)));
    if (remove.exec() == 0) {
      return ERROR_FILE_NOT_FOUND;
    }
    standin::Touch(session.Db(), target.key);
    return ERROR_SUCCESS;
  });
}

LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return Run(true, [&](Session& session) -> LSTATUS {
    Target target;
    LSTATUS status = session.Locate(key, subKey, false, &target);
    if (status != ERROR_SUCCESS) {
      return status;
    }
    if (session.ReadOnly(target.hive)) {
      return ERROR_ACCESS_DENIED;
    }
    // Without a subkey the key's contents go and the key stays, as Wine
    // does (it deletes the tree below the handle).
    bool keepKey = standin::IsEmpty(subKey) || target.key == target.hive;
    SQLite::Statement parent(session.Db(), "SELECT parent FROM keys WHERE id = ?");
    parent.bind(1, target.key);
    if (parent.executeStep() && !parent.getColumn(0).isNull()) {
      standin::Touch(session.Db(), parent.getColumn(0).getInt64());
    }
    standin::DeleteTree(session.Db(), target.key, keepKey);
    standin::Touch(session.Db(), target.key);
    return ERROR_SUCCESS;
  });
}

LSTATUS SHRegGetUSValueW(LPCWSTR subKey, LPCWSTR value, DWORD* type, void* data, DWORD* size,
                         BOOL ignoreHKCU, void* defaultData, DWORD defaultSize) {
  if (data != nullptr && size == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return Run(false, [&](Session& session) -> LSTATUS {
    // The user's value first, the machine's when the user has none.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      if (root == HKEY_CURRENT_USER && ignoreHKCU) {
        continue;
      }
      Target target;
      LSTATUS status = session.Locate(root, subKey, false, &target);
      if (status == ERROR_SUCCESS) {
        status = standin::QueryValue(session, target, value, type, static_cast<BYTE*>(data), size);
      }
      if (status != ERROR_FILE_NOT_FOUND) {
        return status;
      }
    }
    if (defaultData == nullptr || defaultSize == 0) {
      return ERROR_FILE_NOT_FOUND;
    }
    // The default data as far as the buffer holds it; the type stays.
    if (data != nullptr) {
      DWORD copied = std::min(defaultSize, *size);
      std::memcpy(data, defaultData, copied);
      *size = copied;
    } else if (size != nullptr) {
      *size = defaultSize;
    }
    return ERROR_SUCCESS;
  });
}

}  // namespace os
