// The elevated copy's end of the page hand-off, in a process of its own, for
// the page request tests.
//
//   vt_page_copy PROCESS_ID HANDLE [URL]...
//
// Takes the first process's pipe as the copy does at its start and sends
// each address. Exit code 2 when the pipe could not be taken, else the
// number of addresses that were refused or not sent whole.
#include <cstdlib>
#include <string>

#include "base/page_requests.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    return 100;
  }
  vt::PageHandOff handOff;
  handOff.processId = static_cast<unsigned long>(std::strtoul(argv[1], nullptr, 10));
  handOff.handle = static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10));
  if (!vt::ConnectPageRequests(handOff)) {
    return 2;
  }
  int refused = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string narrow = argv[i];
    if (!vt::RequestPage(vt::Text(narrow.begin(), narrow.end()))) {
      ++refused;
    }
  }
  vt::DisconnectPageRequests();
  return refused;
}
