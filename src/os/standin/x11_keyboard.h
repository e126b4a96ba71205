// The keyboard's state from the X server the stand-in's windows live on.
#pragma once

namespace standin {

// Whether a key of the virtual-key code (VK_SHIFT, VK_CONTROL, VK_MENU) is
// down right now, left or right. False without a display.
bool KeyIsDown(int virtualKey);

}  // namespace standin
