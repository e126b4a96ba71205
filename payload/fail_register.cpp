// A toolbar library whose registration fails: it records the setup values
// like the sample library, so a test still sees when it was called, then
// reports E_FAIL without registering anything.
#include "os/types.h"
#include "toolbar_registration.h"

extern "C" VT_EXPORT os::HRESULT OS_WINAPI DllRegisterServer() {
  payload::RecordSetupValues();
  return os::E_FAIL;
}

extern "C" VT_EXPORT os::HRESULT OS_WINAPI DllUnregisterServer() {
  payload::CountUnregistration();
  return os::S_OK;
}
