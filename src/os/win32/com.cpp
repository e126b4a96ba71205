#include "os/com.h"

#include <objbase.h>

namespace os {

HRESULT CoInitialize(void* reserved) { return ::CoInitialize(reserved); }

void CoUninitialize() { ::CoUninitialize(); }

}  // namespace os
