// Pages that the first, un-elevated process opens for its elevated copy.
//
// An administrator's wizard runs in an elevated copy of the program
// (base/elevation.h), but the web pages it opens (the success page, the
// help's FAQ) belong in the user's ordinary browser session, not in one
// with the administrator's full token. So the first process, which waits
// for the copy, opens them. It makes an anonymous pipe and names its id and
// the pipe's write end on the copy's command line; the copy duplicates that
// handle out of the first process once, at its start, and writes each
// address to it. Nothing is ever opened by a name that someone else could
// have made first or swapped: the elevated copy writes only into a pipe
// the first process made. Addresses are UTF-16 lines; only web addresses
// (http and https) are opened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// Where the copy sends its pages: the first process and its handle.
struct PageHandOff {
  os::DWORD processId = 0;
  std::uintptr_t handle = 0;
  bool empty() const { return processId == 0 || handle == 0; }
};

// The first process's end: the pipe, made new, read while the copy runs and
// closed when done.
class PageRequests {
 public:
  PageRequests() = default;
  ~PageRequests();
  PageRequests(const PageRequests&) = delete;
  PageRequests& operator=(const PageRequests&) = delete;

  // Makes the pipe; false when it cannot, and the copy then opens no page.
  bool Create();
  // What the copy's command line carries; empty before Create succeeds.
  PageHandOff HandOff() const;
  // Hands every complete request written since the last call to `open`;
  // never waits for more.
  void Take(const std::function<void(const Text& url)>& open);

 private:
  os::HANDLE read_ = nullptr;
  os::HANDLE write_ = nullptr;
  std::string pending_;  // bytes of a request not yet complete
};

// Whether an address may go to a browser: http or https, without control
// characters or a double quote (which would end the address on the
// browser's command line), at most 2083 characters.
bool IsOpenableRequest(const Text& url);

// The copy's end. Connect once at start with what the command line names:
// the handle is duplicated out of the first process and must be a pipe.
// False, with the last error set, when that fails; RequestPage is then
// false for every page. RequestPage is true when the whole request went
// into the pipe.
bool ConnectPageRequests(const PageHandOff& handOff);
void DisconnectPageRequests();
bool RequestPage(const Text& url);

}  // namespace vt
