/*
 * Maps registry handles to keys in the store and walks the key tree for each call inside one
 * SQLite transaction. Resolve turns a predefined root or a KeyHandle pointer into a Target (key
 * id, hive, granted rights); Locate then splits the subkey path and Walk follows or creates
 * children from there. Creating keys needs a write transaction: in a read-first session Walk and
 * ResolveClasses return WriteNeeded so that the call reruns with the write lock. Attach swaps the
 * database when the current machine changes and bumps a generation counter, after which every
 * earlier handle fails Resolve.
 */
#include "os/standin/registry_session.h"

#include <filesystem>
#include <optional>

#include "os/standin/registry_names.h"

namespace standin {
namespace {

constexpr os::REGSAM kDelete = 0x00010000;
constexpr os::REGSAM kWriteDac = 0x00040000;
constexpr os::REGSAM kWriteOwner = 0x00080000;
constexpr os::REGSAM kMaximumAllowed = 0x02000000;
constexpr os::REGSAM kGenericAll = 0x10000000;
constexpr os::REGSAM kGenericWrite = 0x40000000;
constexpr os::REGSAM kGenericRead = 0x80000000;

}  // namespace

const os::REGSAM kWriteRights = os::KEY_SET_VALUE | os::KEY_CREATE_SUB_KEY | os::KEY_CREATE_LINK |
                                kDelete | kWriteDac | kWriteOwner;

// Deletes every KeyHandle still in the set when the static state is destroyed at exit; these
// pointers came from NewHandle's release().
RegistryState::~RegistryState() {
  for (KeyHandle* handle : handles) {
    delete handle;
  }
}

RegistryState& Registry() {
  static RegistryState state;
  return state;
}

// Writers begin IMMEDIATE so the write lock is held from the start and cannot fail later on
// upgrading; kRead and kReadFirst begin DEFERRED and lock nothing until they read.
Session::Session(RegistryState& state, Access access)
    : state_(state),
      transaction_(state.store->Db(), access == Access::kWrite
                                          ? SQLite::TransactionBehavior::IMMEDIATE
                                          : SQLite::TransactionBehavior::DEFERRED),
      access_(access) {}

// Records the wish and returns a status that ends the body early; Run sees WantsWrite and repeats
// the call in write mode.
os::LSTATUS Session::WriteNeeded() {
  wantsWrite_ = true;
  return os::ERROR_LOCK_VIOLATION;
}

void Session::Commit() {
  transaction_.commit();
  committed_ = true;
}

// ReadOnly is false for HKEY_CURRENT_USER in every case; HKEY_LOCAL_MACHINE is read-only when the
// machine's configuration gives no administrator rights.
bool Session::ReadOnly(std::int64_t hive) const {
  return hive == kLocalMachine && !standin::HasAdministratorRights(state_.machine->Config());
}

// Example: MAXIMUM_ALLOWED on HKEY_LOCAL_MACHINE for a limited user becomes KEY_READ, and
// GENERIC_WRITE adds KEY_WRITE; the generic and maximum bits are then cleared, so the result holds
// only specific rights.
os::REGSAM Session::Granted(os::REGSAM desired, std::int64_t hive) const {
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

os::LSTATUS Session::Resolve(os::HKEY handle, Target* target) {
  if (handle == nullptr) {
    return os::ERROR_INVALID_HANDLE;
  }
  // The two hives are their own key ids, so a root's Target key equals its hive.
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
  // Any other value is taken as a pointer NewHandle gave out; it is dereferenced only after the
  // set lookup confirms that, and a handle from before the last Attach fails on its generation.
  auto* key = reinterpret_cast<KeyHandle*>(handle);
  if (!state_.handles.contains(key) || key->generation != state_.generation) {
    return os::ERROR_INVALID_HANDLE;
  }
  // Key ids are never reused, so a deleted key's id finds no row and the handle reports
  // ERROR_KEY_DELETED.
  if (!Store().KeyExists(key->key)) {
    return os::ERROR_KEY_DELETED;
  }
  *target = {key->key, key->hive, key->access};
  return os::ERROR_SUCCESS;
}

os::LSTATUS Session::Walk(Target* target, const std::vector<std::u16string_view>& names,
                          bool create, bool* created) {
  if (created != nullptr) {
    *created = false;
  }
  // Each name is looked up under the key found for the previous one; target->key moves down as it
  // goes, so on failure it is left at the last key reached.
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::optional<std::int64_t> child = Store().FindChild(target->key, names[i]);
    if (child) {
      target->key = *child;
      continue;
    }
    if (!create) {
      return os::ERROR_FILE_NOT_FOUND;
    }
    // The read-only check comes before the write check, so a limited user gets ERROR_ACCESS_DENIED
    // at once instead of a rerun in write mode that would fail the same way.
    if (ReadOnly(target->hive)) {
      return os::ERROR_ACCESS_DENIED;
    }
    if (!Writing()) {
      return WriteNeeded();
    }
    target->key = Store().AddChild(target->key, names[i]);
    // Only the last name sets *created; once an earlier name is missing every later one is created
    // too, so the flag is set in that case as well.
    if (created != nullptr && i + 1 == names.size()) {
      *created = true;
    }
  }
  return os::ERROR_SUCCESS;
}

os::LSTATUS Session::Locate(os::HKEY handle, os::LPCWSTR subKey, bool create, Target* target,
                            bool* created) {
  // Each step runs only if the one before succeeded; names are views into subKey, which must stay
  // alive through Walk.
  std::vector<std::u16string_view> names;
  os::LSTATUS status = Resolve(handle, target);
  if (status == os::ERROR_SUCCESS) {
    status = SplitPath(subKey, &names);
  }
  if (status == os::ERROR_SUCCESS) {
    status = Walk(target, names, create, created);
  }
  return status;
}

// The unique_ptr frees the handle if the insert into the set throws; once it succeeds the set owns
// it and the raw pointer becomes the HKEY.
KeyHandle* Session::NewHandle(const Target& target, os::REGSAM access) {
  auto handle =
      std::make_unique<KeyHandle>(KeyHandle{state_.generation, target.key, target.hive, access});
  state_.handles.insert(handle.get());
  return handle.release();
}

// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes, made again when
// someone removed it.
os::LSTATUS Session::ResolveClasses(Target* target) {
  target->hive = kLocalMachine;
  target->key = kLocalMachine;
  target->access = Granted(kMaximumAllowed, kLocalMachine);
  for (std::u16string_view name : {u"SOFTWARE", u"Classes"}) {
    std::optional<std::int64_t> child = Store().FindChild(target->key, name);
    // A pure read never creates: a missing SOFTWARE or Classes is reported as not found. A
    // read-first pass asks for the write lock, and a write pass makes the missing key.
    if (!child && access_ == Access::kRead) {
      return os::ERROR_FILE_NOT_FOUND;
    }
    if (!child && !Writing()) {
      return WriteNeeded();
    }
    target->key = child ? *child : Store().AddChild(target->key, name);
  }
  return os::ERROR_SUCCESS;
}

void Attach(RegistryState& state) {
  const Machine& machine = Machine::Current();
  // Calls on the same machine keep the open connection and with it their handles.
  if (state.machine == &machine && state.store) {
    return;
  }
  if (state.store && state.machine != nullptr) {
    std::error_code error;
    // When the old machine's database file is gone, closing its connection writes no checkpoint
    // back into it.
    if (!std::filesystem::exists(state.machine->RegistryFile(), error)) {
      state.store->SkipCheckpointOnClose();
    }
  }
  state.store.reset();
  state.machine = &machine;
  // Bumping the generation invalidates every handle opened on the previous store, even though its
  // pointer stays in the set.
  ++state.generation;
  // A connection CreateRegistryDatabase already opened for this machine is reused; otherwise Open
  // builds the file first if it is missing.
  state.store = TakeStoreOpenedFor(machine);
  if (!state.store) {
    state.store = RegistryStore::Open(machine);
  }
}

}  // namespace standin
