#include "base/page_requests.h"

#include <string>

#include "os/errors.h"
#include "os/files.h"
#include "os/process.h"
#include "os/security.h"

namespace vt {

namespace {

constexpr std::size_t kMaxUrlChars = 2083;
constexpr std::size_t kMaxPendingBytes = 2 * (kMaxUrlChars + 1);
// Room for a few whole requests, so that the copy's write seldom waits for
// the first process's next look.
constexpr os::DWORD kPipeBytes = 4 * kMaxPendingBytes;

// The copy's end of the pipe; set once at start, before any page.
os::HANDLE requestPipe = nullptr;

}  // namespace

bool IsOpenableRequest(const Text& url) {
  if (url.size() > kMaxUrlChars) {
    return false;
  }
  const Text lower = ToLowerAscii(url.substr(0, 8));
  if (lower.rfind(u"http://", 0) != 0 && lower.rfind(u"https://", 0) != 0) {
    return false;
  }
  for (char16_t c : url) {
    if (c < 0x20 || c == 0x7F || c == u'"') return false;
  }
  return true;
}

PageRequests::~PageRequests() {
  if (read_ != nullptr) {
    os::CloseHandle(read_);
    os::CloseHandle(write_);
  }
}

bool PageRequests::Create() {
  if (read_ != nullptr) {
    return true;
  }
  os::HANDLE read = nullptr;
  os::HANDLE write = nullptr;
  // Not inheritable: the copy takes the write end itself, and no other
  // program this process starts gets it.
  if (!os::CreatePipe(&read, &write, nullptr, kPipeBytes)) {
    return false;
  }
  read_ = read;
  write_ = write;
  return true;
}

PageHandOff PageRequests::HandOff() const {
  if (write_ == nullptr) {
    return {};
  }
  return {os::GetCurrentProcessId(), reinterpret_cast<std::uintptr_t>(write_)};
}

void PageRequests::Take(const std::function<void(const Text& url)>& open) {
  if (read_ == nullptr) {
    return;
  }
  // This process holds the write end itself, for the copy to take; a read
  // of an empty pipe would wait for ever, so it reads only what is there.
  os::DWORD available = 0;
  while (os::PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    char buffer[4096];
    os::DWORD read = 0;
    const os::DWORD want = available < sizeof buffer ? available : sizeof buffer;
    if (!os::ReadFile(read_, buffer, want, &read, nullptr) || read == 0) {
      return;
    }
    pending_.append(buffer, read);
    // Whole UTF-16 units, each request ending with a line feed.
    std::size_t start = 0;
    for (std::size_t at = 0; at + 1 < pending_.size(); at += 2) {
      if (pending_[at] == '\n' && pending_[at + 1] == '\0') {
        Text url;
        for (std::size_t i = start; i < at; i += 2) {
          url.push_back(static_cast<char16_t>(static_cast<unsigned char>(pending_[i]) |
                                              (static_cast<unsigned char>(pending_[i + 1]) << 8)));
        }
        if (IsOpenableRequest(url)) {
          open(url);
        }
        start = at + 2;
      }
    }
    pending_.erase(0, start);
    // A request longer than any address is dropped whole.
    if (pending_.size() > kMaxPendingBytes) {
      pending_.clear();
    }
  }
}

bool ConnectPageRequests(const PageHandOff& handOff) {
  DisconnectPageRequests();
  if (handOff.empty()) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return false;
  }
  os::HANDLE first = os::OpenProcess(os::PROCESS_DUP_HANDLE, 0, handOff.processId);
  if (first == nullptr) {
    return false;
  }
  os::HANDLE pipe = nullptr;
  const bool duplicated =
      os::DuplicateHandle(first, reinterpret_cast<os::HANDLE>(handOff.handle),
                          os::CurrentProcessHandle(), &pipe, 0, 0, os::DUPLICATE_SAME_ACCESS) != 0;
  const os::DWORD error = os::GetLastError();
  os::CloseHandle(first);
  if (!duplicated) {
    os::SetLastError(error);
    return false;
  }
  // Whatever else the id and the value might name (another program that
  // got the id of a first process that ended), only a pipe is written to.
  if (os::GetFileType(pipe) != os::FILE_TYPE_PIPE) {
    os::CloseHandle(pipe);
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return false;
  }
  requestPipe = pipe;
  return true;
}

void DisconnectPageRequests() {
  if (requestPipe != nullptr) {
    os::CloseHandle(requestPipe);
    requestPipe = nullptr;
  }
}

bool RequestPage(const Text& url) {
  if (requestPipe == nullptr || !IsOpenableRequest(url)) {
    return false;
  }
  std::string bytes;
  for (char16_t c : url + u"\n") {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  os::DWORD written = 0;
  return os::WriteFile(requestPipe, bytes.data(), static_cast<os::DWORD>(bytes.size()), &written,
                       nullptr) &&
         written == bytes.size();
}

}  // namespace vt
