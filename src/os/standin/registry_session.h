// Handles of the stand-in registry and the calls' sessions: which key a
// handle stands for and what it may do, and how one call runs.
//
// Every call runs in one transaction and either does all it reports or
// nothing. Database failures come back as registry error codes, never as
// exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "os/standin/machine.h"
#include "os/standin/registry_store.h"
#include "os/types.h"

namespace standin {

// What a limited user may not ask for on HKEY_LOCAL_MACHINE.
extern const os::REGSAM kWriteRights;

// An open key: what RegOpenKeyExW and RegCreateKeyExW hand out.
struct KeyHandle {
  std::uint64_t generation;  // the database it was opened on
  std::int64_t key;
  std::int64_t hive;
  os::REGSAM access;
};

// The process's registry: its connection and its open handles.
struct RegistryState {
  std::mutex mutex;
  const Machine* machine = nullptr;
  std::unique_ptr<RegistryStore> store;
  std::uint64_t generation = 0;
  std::unordered_set<KeyHandle*> handles;

  ~RegistryState();
};

RegistryState& Registry();

// A key a call works on: the handle's key, or a predefined root's.
struct Target {
  std::int64_t key = 0;
  std::int64_t hive = 0;
  os::REGSAM access = 0;
};

// How a call holds the database: reading (a snapshot, no write lock),
// writing (the write lock from the start), or reading first and writing
// only when the call turns out to change something.
enum class Access { kRead, kReadFirst, kWrite };

// One call's view of the registry, inside its transaction.
class Session {
 public:
  Session(RegistryState& state, Access access);

  RegistryStore& Store() { return *state_.store; }
  bool Committed() const { return committed_; }
  void Commit();
  bool Writing() const { return access_ == Access::kWrite; }
  // In a call that reads first: the call has to change something, so it
  // runs again from the start in a write transaction. The status it
  // returns ends the reading pass and never reaches the caller.
  os::LSTATUS WriteNeeded();
  bool WantsWrite() const { return wantsWrite_; }

  // A limited user reads HKEY_LOCAL_MACHINE but changes nothing there.
  bool ReadOnly(std::int64_t hive) const;
  // What a handle asked for grants, with the generic rights mapped.
  os::REGSAM Granted(os::REGSAM desired, std::int64_t hive) const;

  os::LSTATUS Resolve(os::HKEY handle, Target* target);
  // Walks names down from a key. Missing keys are created when create is
  // set (*created tells whether the last one was), else ERROR_FILE_NOT_FOUND.
  os::LSTATUS Walk(Target* target, const std::vector<std::u16string_view>& names, bool create,
                   bool* created = nullptr);
  // Resolves handle and walks subKey below it.
  os::LSTATUS Locate(os::HKEY handle, os::LPCWSTR subKey, bool create, Target* target,
                     bool* created = nullptr);
  KeyHandle* NewHandle(const Target& target, os::REGSAM access);

 private:
  os::LSTATUS ResolveClasses(Target* target);

  RegistryState& state_;
  SQLite::Transaction transaction_;
  Access access_;
  bool committed_ = false;
  bool wantsWrite_ = false;
};

// (Re)opens the database when the current machine is not the one it
// belongs to. Handles of the old one turn invalid.
void Attach(RegistryState& state);

// Runs one pass of a call: under the lock, in one transaction, committed
// when the call succeeds (unless it committed itself) and rolled back
// otherwise. *wantsWrite tells whether a reading-first pass asked for the
// write lock.
template <class Body>
os::LSTATUS RunPass(Access access, Body& body, bool* wantsWrite) {
  RegistryState& state = Registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  try {
    Attach(state);
    state.store->Db().setBusyTimeout(BusyTimeout());
    Session session(state, access);
    os::LSTATUS status = body(session);
    *wantsWrite = session.WantsWrite();
    if (status == os::ERROR_SUCCESS && !session.Committed()) {
      session.Commit();
    }
    // Readers go on beside a writer; only a write shows the lock is free.
    if (access == Access::kWrite) {
      NoteWriteGotThrough();
    }
    return status;
  } catch (const SQLite::Exception& error) {
    NoteBusy(IsBusy(error));
    return FromSqlite(error);
  } catch (const std::bad_alloc&) {
    return os::ERROR_OUTOFMEMORY;
  } catch (const std::exception&) {
    return os::ERROR_REGISTRY_IO_FAILED;
  }
}

// Runs one call in one transaction. A call that writes only in some cases
// (creating a key that may exist, deleting what may be missing) reads
// first, so that the common case takes no write lock; when it must write,
// it runs again from the start holding the write lock, and what it does is
// what that transaction alone decides.
template <class Body>
os::LSTATUS Run(Access access, Body&& body) {
  bool wantsWrite = false;
  os::LSTATUS status = RunPass(access, body, &wantsWrite);
  if (access == Access::kReadFirst && wantsWrite) {
    status = RunPass(Access::kWrite, body, &wantsWrite);
  }
  return status;
}

}  // namespace standin
