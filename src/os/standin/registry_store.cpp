/*
 * Keeps the registry in two SQLite tables, keys (a tree linked by parent id) and vals, and serves
 * the session's lookups and changes with one prepared statement per query kind. Names are stored
 * as written and looked up by their upper-cased form, so lookups ignore case while enumeration
 * returns the original spelling. Open builds a new machine's database privately and links it into
 * place, then checks the schema version; CreateRegistryDatabase can open it ahead of time and
 * leave the connection for the first call on that machine to take. Busy waits shrink to a short
 * timeout after a call has timed out, until a write gets through again, and SQLite error codes are
 * mapped to registry status codes.
 */
#include "os/standin/registry_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

#include <sqlite3.h>

#include "os/standin/registry_database.h"
#include "os/standin/registry_names.h"
#include "os/standin/text_encoding.h"

namespace standin {
namespace {

using os::BYTE;
using os::DWORD;

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
constexpr int kImpatientWaitMs = 20;

// Set once a call has waited kBusyTimeoutMs for the database in vain,
// cleared by the next write that gets through (see BusyTimeout).
std::atomic<bool> heldElsewhere{false};

// Example: at the Unix epoch since is 0 and the result is the offset alone; one second later it is
// the offset plus 1,000,000 microseconds times 10, that is 10,000,000 ticks.
std::int64_t Now() {
  // FILETIME: 100-nanosecond ticks since 1601-01-01.
  constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochTicks +
         std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 10;
}

// A value's bytes for a BLOB column: SQLite stores a null pointer as NULL,
// so an empty value binds a pointer to nothing instead.
void BindBytes(SQLite::Statement& statement, int index, const void* data, DWORD size) {
  static const BYTE kNothing = 0;
  // A non-null address with size 0 binds an empty blob, which the NOT NULL data column accepts.
  statement.bind(index, size == 0 ? &kNothing : data, static_cast<int>(size));
}

RegistryValue ReadValue(SQLite::Statement& row) {
  RegistryValue value;
  // Names are kept as WTF-8, so a UTF-16 name with lone surrogates survives the round trip.
  value.name = Wtf8ToUtf16(row.getColumn(0).getString());
  value.type = static_cast<DWORD>(row.getColumn(1).getInt64());
  SQLite::Column data = row.getColumn(2);
  const BYTE* bytes = static_cast<const BYTE*>(data.getBlob());
  // An empty blob reports zero bytes, so assign copies nothing.
  value.data.assign(bytes, bytes + data.getBytes());
  return value;
}

void CreateSchema(RegistryStore& store, const Machine& machine) {
  SQLite::Database& db = store.Db();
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
  // The hives are inserted with fixed ids, so kLocalMachine and kCurrentUser serve both as row ids
  // and as hive numbers.
  for (auto [id, name] : {std::pair{kLocalMachine, "HKEY_LOCAL_MACHINE"},
                          std::pair{kCurrentUser, "HKEY_CURRENT_USER"}}) {
    hive.reset();
    hive.bind(1, id);
    hive.bind(2, name);
    hive.bind(3, name);
    hive.bind(4, Now());
    hive.exec();
  }
  // Each seed's path is walked from its hive, reusing keys that earlier seeds made, so seeds
  // sharing a prefix share those keys.
  for (const RegistrySeed& seed : machine.RegistrySeeds()) {
    std::int64_t key = seed.localMachine ? kLocalMachine : kCurrentUser;
    std::vector<std::u16string_view> names;
    SplitPath(seed.key.c_str(), &names);
    for (std::u16string_view name : names) {
      std::optional<std::int64_t> child = store.FindChild(key, name);
      key = child ? *child : store.AddChild(key, name);
    }
    std::vector<BYTE> bytes;
    // Each UTF-16 unit is written low byte first, then a two-byte null follows, so a seed "AB"
    // becomes six bytes: 41 00 42 00 00 00.
    for (char16_t unit : seed.text) {
      bytes.push_back(static_cast<BYTE>(unit & 0xFF));
      bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    store.StoreValue(key, seed.value, os::REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  // Open refuses any other version, so the version is set only after the schema and seeds are in.
  db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

// Builds a new machine's database beside its place and moves it in with
// link(2), which never replaces a database another program made first.
// Nothing can be lost while it is private, so it is written without syncs
// and made durable once, at the end.
void BuildDatabase(const Machine& machine, const std::filesystem::path& file) {
  // The pid and a per-process counter keep concurrent builders, in this process and in others,
  // from sharing a draft file.
  static std::atomic<unsigned> counter{0};
  const std::string draft =
      file.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  {
    RegistryStore store(
        std::make_unique<SQLite::Database>(draft, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE));
    // The draft has no other reader, so it is written without journal or syncs; switching to WAL
    // afterwards records that journal mode in the file for later connections.
    store.Db().exec("PRAGMA journal_mode = OFF");
    store.Db().exec("PRAGMA synchronous = OFF");
    SQLite::Transaction transaction(store.Db());
    CreateSchema(store, machine);
    transaction.commit();
    store.Db().exec("PRAGMA journal_mode = WAL");
  }
  // The single fsync makes the finished file durable before link makes it visible under its real
  // name.
  int fd = ::open(draft.c_str(), O_RDONLY | O_CLOEXEC);
  bool durable = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) {
    ::close(fd);
  }
  // link fails with EEXIST when another program placed its database first; that counts as success
  // and the other database is used. The draft name is removed either way.
  bool placed = durable && (::link(draft.c_str(), file.c_str()) == 0 || errno == EEXIST);
  ::unlink(draft.c_str());
  if (!placed) {
    throw SQLite::Exception("cannot place the new registry database", SQLITE_CANTOPEN);
  }
}

}  // namespace

// The tree of a key: the key and all the keys below it, as a table `tree`.
#define VT_TREE_OF_KEY                              \
  "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL " \
  "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "

// Maps each query kind to its SQL; the statement slots are indexed by the same enum.
const char* RegistryStore::QueryText(Query query) {
  switch (query) {
    case kFindChild:
      return "SELECT id FROM keys WHERE parent = ? AND fold = ?";
    case kAddChild:
      return "INSERT INTO keys(parent, name, fold, written) VALUES(?, ?, ?, ?)";
    case kKeyExists:
      return "SELECT 1 FROM keys WHERE id = ?";
    case kParentOf:
      return "SELECT parent FROM keys WHERE id = ?";
    case kTouch:
      return "UPDATE keys SET written = ? WHERE id = ?";
    case kFindValue:
      return "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?";
    case kStoreValue:
      return "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
             "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data";
    case kDeleteValue:
      return "DELETE FROM vals WHERE key = ? AND fold = ?";
    case kDeleteTreeValues:
      return VT_TREE_OF_KEY "DELETE FROM vals WHERE key IN tree";
    case kDeleteTreeKeys:
      return VT_TREE_OF_KEY "DELETE FROM keys WHERE id IN tree AND id != ?";
    case kSubKeyAt:
      // Subkeys are enumerated in folded-name order, which ignores case; values are enumerated by
      // insertion id.
      return "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?";
    case kValueAt:
      return "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?";
    case kChildNames:
      return "SELECT name FROM keys WHERE parent = ?";
    case kValueSizes:
      return "SELECT name, length(data) FROM vals WHERE key = ?";
    case kWritten:
      return "SELECT written FROM keys WHERE id = ?";
    case kQueryCount:
      break;
  }
  return "";  // not a query
}

#undef VT_TREE_OF_KEY

// One of the connection's statements, prepared at its first use and reset
// when the method using it is done, so that no statement holds on to the
// call's snapshot of the database beyond its transaction.
class RegistryStore::Use {
 public:
  // A statement is compiled once per connection, on first use, and reused by every later call.
  Use(RegistryStore& store, Query query) {
    std::unique_ptr<SQLite::Statement>& slot = store.statements_[query];
    if (!slot) {
      slot = std::make_unique<SQLite::Statement>(*store.db_, QueryText(query));
    }
    statement_ = slot.get();
  }
  // tryReset reports failure without throwing, so this destructor does not throw while another
  // exception is unwinding.
  ~Use() { statement_->tryReset(); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  SQLite::Statement& operator*() { return *statement_; }
  SQLite::Statement* operator->() { return statement_; }

 private:
  SQLite::Statement* statement_;
};

RegistryStore::RegistryStore(std::unique_ptr<SQLite::Database> db) : db_(std::move(db)) {}

RegistryStore::~RegistryStore() = default;

std::unique_ptr<RegistryStore> RegistryStore::Open(const Machine& machine) {
  const std::filesystem::path file = machine.RegistryFile();
  std::error_code missing;
  // exists with an error_code does not throw; a file whose existence cannot be checked counts as
  // missing, and a build is tried.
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
  // A file with another user_version, a foreign SQLite file among them, is refused with
  // SQLITE_NOTADB, which FromSqlite maps to ERROR_BADDB.
  if (db->execAndGet("PRAGMA user_version").getInt() != kSchemaVersion) {
    throw SQLite::Exception("not a registry database of this program", SQLITE_NOTADB);
  }
  return std::make_unique<RegistryStore>(std::move(db));
}

std::optional<std::int64_t> RegistryStore::FindChild(std::int64_t parent,
                                                     std::u16string_view name) {
  Use find(*this, kFindChild);
  find->bind(1, parent);
  // Lookups match on the folded name, so "Software" finds a key created as "SOFTWARE".
  find->bind(2, Fold(name));
  if (!find->executeStep()) {
    return std::nullopt;
  }
  return find->getColumn(0).getInt64();
}

void RegistryStore::Touch(std::int64_t key) {
  Use touch(*this, kTouch);
  touch->bind(1, Now());
  touch->bind(2, key);
  touch->exec();
}

std::int64_t RegistryStore::AddChild(std::int64_t parent, std::u16string_view name) {
  Use add(*this, kAddChild);
  add->bind(1, parent);
  add->bind(2, Utf16ToWtf8(name));
  add->bind(3, Fold(name));
  add->bind(4, Now());
  add->exec();
  // A new child changes the parent's subkey list, so the parent's last-write time is updated.
  Touch(parent);
  // Read after Touch: an UPDATE leaves the last insert rowid alone, so this is still the new key's
  // id.
  return db_->getLastInsertRowid();
}

bool RegistryStore::KeyExists(std::int64_t key) {
  Use find(*this, kKeyExists);
  find->bind(1, key);
  return find->executeStep();
}

std::optional<std::int64_t> RegistryStore::ParentOf(std::int64_t key) {
  Use parent(*this, kParentOf);
  parent->bind(1, key);
  // A hive has a NULL parent, so it reports no parent, the same as a missing key.
  if (!parent->executeStep() || parent->getColumn(0).isNull()) {
    return std::nullopt;
  }
  return parent->getColumn(0).getInt64();
}

std::optional<RegistryValue> RegistryStore::FindValue(std::int64_t key, std::u16string_view name) {
  Use find(*this, kFindValue);
  find->bind(1, key);
  find->bind(2, Fold(name));
  if (!find->executeStep()) {
    return std::nullopt;
  }
  return ReadValue(*find);
}

void RegistryStore::StoreValue(std::int64_t key, std::u16string_view name, DWORD type,
                               const void* data, DWORD size) {
  // The upsert keeps the row's id when a value is replaced, so its place in enumeration order
  // stays, and keeps the name as it was first written.
  Use store(*this, kStoreValue);
  store->bind(1, key);
  store->bind(2, Utf16ToWtf8(name));
  store->bind(3, Fold(name));
  store->bind(4, static_cast<std::int64_t>(type));
  BindBytes(*store, 5, data, size);
  store->exec();
  Touch(key);
}

bool RegistryStore::DeleteValue(std::int64_t key, std::u16string_view name) {
  Use remove(*this, kDeleteValue);
  remove->bind(1, key);
  remove->bind(2, Fold(name));
  // exec returns the number of changed rows: false when no value had that name.
  return remove->exec() != 0;
}

void RegistryStore::DeleteTree(std::int64_t key, bool keepKey) {
  // Values go first, because this statement finds the tree through the keys rows that the next
  // statement deletes.
  Use values(*this, kDeleteTreeValues);
  values->bind(1, key);
  values->exec();
  Use keys(*this, kDeleteTreeKeys);
  keys->bind(1, key);
  // With keepKey the key's own id is excluded and only what lies below it is removed; otherwise -1
  // is bound in its place.
  keys->bind(2, keepKey ? key : -1);
  keys->exec();
}

std::optional<std::u16string> RegistryStore::SubKeyAt(std::int64_t parent, std::int64_t index) {
  Use find(*this, kSubKeyAt);
  find->bind(1, parent);
  find->bind(2, index);
  if (!find->executeStep()) {
    return std::nullopt;
  }
  return Wtf8ToUtf16(find->getColumn(0).getString());
}

std::optional<RegistryValue> RegistryStore::ValueAt(std::int64_t key, std::int64_t index) {
  Use find(*this, kValueAt);
  find->bind(1, key);
  find->bind(2, index);
  if (!find->executeStep()) {
    return std::nullopt;
  }
  return ReadValue(*find);
}

// Name lengths are counted in UTF-16 units after converting each stored name, since WTF-8 byte
// lengths differ; largestData is in bytes.
RegistryKeyInfo RegistryStore::Info(std::int64_t key) {
  RegistryKeyInfo info;
  Use children(*this, kChildNames);
  children->bind(1, key);
  while (children->executeStep()) {
    ++info.subKeys;
    info.longestSubKey =
        std::max(info.longestSubKey,
                 static_cast<DWORD>(Wtf8ToUtf16(children->getColumn(0).getString()).size()));
  }
  Use list(*this, kValueSizes);
  list->bind(1, key);
  while (list->executeStep()) {
    ++info.values;
    info.longestValueName =
        std::max(info.longestValueName,
                 static_cast<DWORD>(Wtf8ToUtf16(list->getColumn(0).getString()).size()));
    info.largestData =
        std::max(info.largestData, static_cast<DWORD>(list->getColumn(1).getInt64()));
  }
  Use written(*this, kWritten);
  written->bind(1, key);
  written->executeStep();
  info.written = static_cast<std::uint64_t>(written->getColumn(0).getInt64());
  return info;
}

void RegistryStore::SkipCheckpointOnClose() {
  // Closing then leaves the WAL unmerged instead of checkpointing it into the database file.
  sqlite3_db_config(db_->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// After a wait has timed out, later calls give up after 20 ms instead of 5 s, so a lock held
// elsewhere makes calls fail fast instead of stalling each one.
int BusyTimeout() { return heldElsewhere ? kImpatientWaitMs : kBusyTimeoutMs; }

// Sticky: a failure that is not busy leaves the flag as it is; only NoteWriteGotThrough clears it.
void NoteBusy(bool busy) { heldElsewhere = heldElsewhere || busy; }

void NoteWriteGotThrough() { heldElsewhere = false; }

bool IsBusy(const SQLite::Exception& error) {
  // The low byte is the primary result code, so extended codes such as busy-recovery count as busy
  // too.
  int code = error.getErrorCode() & 0xFF;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

os::LSTATUS FromSqlite(const SQLite::Exception& error) {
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

namespace {

// The connection CreateRegistryDatabase opened, until the first call on
// its machine takes it.
std::mutex openedLock;
const Machine* openedFor = nullptr;
std::unique_ptr<RegistryStore> opened;

}  // namespace

std::unique_ptr<RegistryStore> TakeStoreOpenedFor(const Machine& machine) {
  std::lock_guard<std::mutex> lock(openedLock);
  // A connection opened for another machine is left in place, and the caller opens its own.
  if (openedFor != &machine) {
    return nullptr;
  }
  openedFor = nullptr;
  // Ownership passes once; a later take for the same machine gets nullptr until
  // CreateRegistryDatabase runs again.
  return std::move(opened);
}

bool CreateRegistryDatabase(const Machine& machine, std::string* error) {
  try {
    std::unique_ptr<RegistryStore> store = RegistryStore::Open(machine);
    // A successful open shows the database is reachable, so the short wait is dropped.
    NoteWriteGotThrough();
    std::lock_guard<std::mutex> lock(openedLock);
    openedFor = &machine;
    // Replaces any connection left for an earlier machine, which closes it.
    opened = std::move(store);
    return true;
  } catch (const SQLite::Exception& failure) {
    // A busy failure makes later calls wait only briefly.
    NoteBusy(IsBusy(failure));
    *error = failure.what();
    return false;
  } catch (const std::exception& failure) {
    *error = failure.what();
    return false;
  }
}

}  // namespace standin
