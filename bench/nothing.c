/* A Windows program that does nothing: what starting any program costs,
   the floor under every installer's figure. A GUI program, as the
   installers are, so that Wine starts it the same way. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  return 0;
}
