// Pages that the first, un-elevated process opens for its elevated copy.
//
// An administrator's wizard runs in an elevated copy of the program
// (base/elevation.h), but the web pages it opens (the success page, the
// help's FAQ) belong in the user's ordinary browser session, not in one
// with the administrator's full token. So the first process, which waits
// for the copy, opens them: the copy appends each address to a request
// file in the user's temporary folder, named by a number that the first
// process gives it on its command line, and the first process reads the
// file while it waits. Addresses are UTF-16 lines; only web addresses
// (http and https) are opened.
#pragma once

#include <functional>

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// The first process's end: the request file, made new, read while the
// copy runs and deleted when done.
class PageRequests {
 public:
  PageRequests() = default;
  ~PageRequests();
  PageRequests(const PageRequests&) = delete;
  PageRequests& operator=(const PageRequests&) = delete;

  // Makes a new request file in `folder` (with its trailing backslash);
  // false when none can be made, and the copy then opens its pages itself.
  bool Create(const Text& folder);
  // The number that names the file, for the copy's command line; 0 before
  // Create succeeds.
  unsigned Number() const { return number_; }
  // Hands every complete request written since the last call to `open`.
  void Take(const std::function<void(const Text& url)>& open);

 private:
  os::HANDLE file_ = nullptr;
  Text path_;
  unsigned number_ = 0;
  std::string pending_;  // bytes of a request not yet complete
};

// The request file's path for a number, in `folder`.
Text PageRequestPath(const Text& folder, unsigned number);

// Whether an address may be opened for the copy: http or https, without
// control characters, at most 2083 characters.
bool IsOpenableRequest(const Text& url);

// The copy's end. Set once at start from the command line (0: no first
// process to ask); afterwards RequestPage appends the address to the file
// and is true when the whole request was written.
void SetPageRequestNumber(unsigned number);
bool RequestPage(const Text& url);

}  // namespace vt
