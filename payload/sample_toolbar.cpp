// The sample toolbar library: a COM in-process server as far as the
// installer can tell. It has no toolbar behind it; what it does is register
// itself the way a toolbar does and leave a record of the setup values it
// saw (toolbar_registration.h).
#include "os/types.h"
#include "toolbar_registration.h"

namespace {

// SELFREG_E_CLASS: the class could not be registered.
constexpr os::HRESULT kSelfRegErrorClass = static_cast<os::HRESULT>(0x80040201u);

}  // namespace

extern "C" VT_EXPORT os::HRESULT OS_WINAPI DllRegisterServer() {
  payload::RecordSetupValues();
  return payload::RegisterToolbar() ? os::S_OK : kSelfRegErrorClass;
}

extern "C" VT_EXPORT os::HRESULT OS_WINAPI DllUnregisterServer() {
  payload::CountUnregistration();
  payload::UnregisterToolbar();
  return os::S_OK;
}
