// The running module's resources and code-page conversion, forwarded to
// kernel32 and user32.
#include "os/resources.h"

#include <windows.h>

namespace os {

namespace {

const wchar_t* Native(LPCWSTR text) { return reinterpret_cast<const wchar_t*>(text); }
::HMODULE Native(HMODULE module) { return reinterpret_cast<::HMODULE>(module); }
::HRSRC Native(HRSRC resource) { return reinterpret_cast<::HRSRC>(resource); }

// EnumResourceNamesW calls back with the platform's types; this hands each
// name on to the seam's callback.
struct NameWalk {
  ENUMRESNAMEPROCW callback;
  LONG_PTR param;
};

::BOOL CALLBACK ForwardName(::HMODULE module, const wchar_t* type, wchar_t* name,
                            ::LONG_PTR param) {
  const auto* walk = reinterpret_cast<const NameWalk*>(param);
  return walk->callback(reinterpret_cast<HMODULE>(module), reinterpret_cast<LPCWSTR>(type),
                        reinterpret_cast<LPWSTR>(name), walk->param);
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  return reinterpret_cast<HMODULE>(::GetModuleHandleW(Native(moduleName)));
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD bufferChars) {
  return ::GetModuleFileNameW(Native(module), reinterpret_cast<wchar_t*>(buffer), bufferChars);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return reinterpret_cast<HRSRC>(::FindResourceW(Native(module), Native(name), Native(type)));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  return ::LoadResource(Native(module), Native(resource));
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  return ::SizeofResource(Native(module), Native(resource));
}

void* LockResource(HGLOBAL data) { return ::LockResource(data); }

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param) {
  NameWalk walk{callback, param};
  return ::EnumResourceNamesW(Native(module), Native(type), ForwardName,
                              reinterpret_cast<::LONG_PTR>(&walk));
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferChars) {
  return ::LoadStringW(Native(instance), id, reinterpret_cast<wchar_t*>(buffer), bufferChars);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int bytes, LPWSTR wide,
                        int wideChars) {
  return ::MultiByteToWideChar(codePage, flags, text, bytes, reinterpret_cast<wchar_t*>(wide),
                               wideChars);
}

}  // namespace os
