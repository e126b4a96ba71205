// The stand-in registry: the seam's registry calls over one SQLite database
// per machine, with Windows' rules. Names are registry_names.h's, the
// database registry_store.h's, handles and each call's transaction
// registry_session.h's, and what a call does with the caller's buffers
// registry_buffers.h's.
//
// Every call runs in one transaction and either does all it reports or
// nothing. Database failures come back as registry error codes, never as
// exceptions.
#include "os/registry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/standin/registry_buffers.h"
#include "os/standin/registry_database.h"
#include "os/standin/registry_names.h"
#include "os/standin/registry_session.h"

namespace standin {

os::LSTATUS EnumSubKey(os::HKEY key, os::DWORD index, std::u16string* name) {
  return Run(Access::kRead, [&](Session& session) -> os::LSTATUS {
    Target target;
    if (os::LSTATUS status = session.Resolve(key, &target); status != os::ERROR_SUCCESS) {
      return status;
    }
    if ((target.access & os::KEY_ENUMERATE_SUB_KEYS) == 0) {
      return os::ERROR_ACCESS_DENIED;
    }
    std::optional<std::u16string> found = session.Store().SubKeyAt(target.key, index);
    if (!found) {
      return os::ERROR_NO_MORE_ITEMS;
    }
    *name = std::move(*found);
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
  LSTATUS status = Run(standin::Access::kReadFirst, [&](Session& session) -> LSTATUS {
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
  LSTATUS status = Run(standin::Access::kRead, [&](Session& session) -> LSTATUS {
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
  standin::RegistryState& state = standin::Registry();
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
  return Run(standin::Access::kWrite, [&](Session& session) -> LSTATUS {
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
  return Run(standin::Access::kRead, [&](Session& session) -> LSTATUS {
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
  return Run(standin::Access::kRead, [&](Session& session) -> LSTATUS {
    Target target;
    if (LSTATUS status = session.Resolve(key, &target); status != ERROR_SUCCESS) {
      return status;
    }
    if ((target.access & KEY_QUERY_VALUE) == 0) {
      return ERROR_ACCESS_DENIED;
    }
    std::optional<standin::RegistryValue> value = session.Store().ValueAt(target.key, index);
    if (!value) {
      return ERROR_NO_MORE_ITEMS;
    }
    return standin::CopyEnumeratedValue(*value, valueName, valueNameChars, type, data, size);
  });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classChars, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values,
                         DWORD* maxValueNameChars, DWORD* maxValueBytes,
                         DWORD* securityDescriptorBytes, FILETIME* lastWriteTime) {
  if (reserved != nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return Run(standin::Access::kRead, [&](Session& session) -> LSTATUS {
    Target target;
    if (LSTATUS status = session.Resolve(key, &target); status != ERROR_SUCCESS) {
      return status;
    }
    if ((target.access & KEY_QUERY_VALUE) == 0) {
      return ERROR_ACCESS_DENIED;
    }
    const standin::RegistryKeyInfo info = session.Store().Info(target.key);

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
      *subKeys = info.subKeys;
    }
    if (maxSubKeyChars != nullptr) {
      *maxSubKeyChars = info.longestSubKey;
    }
    if (values != nullptr) {
      *values = info.values;
    }
    if (maxValueNameChars != nullptr) {
      *maxValueNameChars = info.longestValueName;
    }
    if (maxValueBytes != nullptr) {
      *maxValueBytes = info.largestData;
    }
    if (securityDescriptorBytes != nullptr) {
      *securityDescriptorBytes = 0;
    }
    if (lastWriteTime != nullptr) {
      lastWriteTime->dwLowDateTime = static_cast<DWORD>(info.written);
      lastWriteTime->dwHighDateTime = static_cast<DWORD>(info.written >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS SHSetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD type, const void* data,
                    DWORD size) {
  return Run(standin::Access::kWrite, [&](Session& session) -> LSTATUS {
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
  return Run(standin::Access::kRead, [&](Session& session) -> LSTATUS {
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
  return Run(standin::Access::kReadFirst, [&](Session& session) -> LSTATUS {
    Target target;
    LSTATUS status = session.Locate(key, subKey, false, &target);
    if (status != ERROR_SUCCESS) {
      return status;
    }
    if (session.ReadOnly(target.hive)) {
      return ERROR_ACCESS_DENIED;
    }
    if (!session.Writing()) {
      // Deleting what is not there changes nothing.
      return session.Store().FindValue(target.key, standin::ValueName(value))
                 ? session.WriteNeeded()
                 : ERROR_FILE_NOT_FOUND;
    }
    if (!session.Store().DeleteValue(target.key, standin::ValueName(value))) {
      return ERROR_FILE_NOT_FOUND;
    }
    session.Store().Touch(target.key);
    return ERROR_SUCCESS;
  });
}

LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return Run(standin::Access::kReadFirst, [&](Session& session) -> LSTATUS {
    Target target;
    LSTATUS status = session.Locate(key, subKey, false, &target);
    if (status != ERROR_SUCCESS) {
      return status;
    }
    if (session.ReadOnly(target.hive)) {
      return ERROR_ACCESS_DENIED;
    }
    if (!session.Writing()) {
      return session.WriteNeeded();
    }
    // Without a subkey the key's contents go and the key stays, as Wine
    // does (it deletes the tree below the handle).
    bool keepKey = standin::IsEmpty(subKey) || target.key == target.hive;
    if (std::optional<std::int64_t> parent = session.Store().ParentOf(target.key)) {
      session.Store().Touch(*parent);
    }
    session.Store().DeleteTree(target.key, keepKey);
    session.Store().Touch(target.key);
    return ERROR_SUCCESS;
  });
}

LSTATUS SHRegGetUSValueW(LPCWSTR subKey, LPCWSTR value, DWORD* type, void* data, DWORD* size,
                         BOOL ignoreHKCU, void* defaultData, DWORD defaultSize) {
  if (data != nullptr && size == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return Run(standin::Access::kRead, [&](Session& session) -> LSTATUS {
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
