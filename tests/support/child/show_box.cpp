// Shows one message box through the seam and exits with its answer, so that
// a test can drive a real dialog in a process of its own.
//
//   vt_show_box CAPTION STYLE
#include <cstdlib>
#include <string>

#include "os/dialogs.h"
#include "os/standin/text_encoding.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    return 100;
  }
  std::u16string caption = standin::Utf8ToUtf16(argv[1]);
  auto style = static_cast<os::UINT>(std::strtoul(argv[2], nullptr, 0));
  int answer = os::MessageBoxW(nullptr, u"Go on?", caption.c_str(), style);
  // Straight out: under the leak checker, what GTK keeps until the end would
  // otherwise turn the answer into a leak report's exit code.
  std::_Exit(answer);
}
