// COM start-up and shut-down of the calling thread.
#pragma once

#include "os/types.h"

namespace os {

HRESULT CoInitialize(void* reserved);
void CoUninitialize();

}  // namespace os
