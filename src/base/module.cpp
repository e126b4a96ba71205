#include "base/module.h"

#include "os/resources.h"

namespace vt {

namespace {
os::HMODULE ownModule = nullptr;
}

os::HMODULE OwnModule() { return ownModule != nullptr ? ownModule : os::GetModuleHandleW(nullptr); }

void SetOwnModule(os::HMODULE module) { ownModule = module; }

}  // namespace vt
