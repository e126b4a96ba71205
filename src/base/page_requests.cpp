#include "base/page_requests.h"

#include <string>

#include "os/errors.h"
#include "os/files.h"
#include "platform/files.h"

namespace vt {

namespace {

constexpr unsigned kMaxNumber = 99;
constexpr std::size_t kMaxUrlChars = 2083;
constexpr std::size_t kMaxPendingBytes = 2 * (kMaxUrlChars + 1);

// The copy's request file number; written once at start, before any page.
unsigned requestNumber = 0;

}  // namespace

Text PageRequestPath(const Text& folder, unsigned number) {
  return folder + u"VantorToolbarSetup.pages-" + DecimalText(number);
}

bool IsOpenableRequest(const Text& url) {
  if (url.size() > kMaxUrlChars) {
    return false;
  }
  const Text lower = ToLowerAscii(url.substr(0, 8));
  if (lower.rfind(u"http://", 0) != 0 && lower.rfind(u"https://", 0) != 0) {
    return false;
  }
  for (char16_t c : url) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

PageRequests::~PageRequests() {
  if (file_ != nullptr) {
    os::CloseHandle(file_);
    os::DeleteFileW(path_.c_str());
  }
}

bool PageRequests::Create(const Text& folder) {
  if (folder.empty()) {
    return false;
  }
  // A new file each run: one left by a run that ended abruptly, or another
  // wizard's, is passed over. The copy appends while this end reads, and
  // both ends share every right: the file is this run's alone.
  for (unsigned number = 1; number <= kMaxNumber; ++number) {
    const Text path = PageRequestPath(folder, number);
    os::HANDLE file =
        os::CreateFileW(path.c_str(), os::GENERIC_READ,
                        os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, nullptr,
                        os::CREATE_NEW, os::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != os::INVALID_HANDLE_VALUE) {
      file_ = file;
      path_ = path;
      number_ = number;
      return true;
    }
    if (os::GetLastError() != os::ERROR_FILE_EXISTS) {
      return false;
    }
  }
  return false;
}

void PageRequests::Take(const std::function<void(const Text& url)>& open) {
  if (file_ == nullptr) {
    return;
  }
  char buffer[4096];
  os::DWORD read = 0;
  while (os::ReadFile(file_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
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

void SetPageRequestNumber(unsigned number) { requestNumber = number; }

bool RequestPage(const Text& url) {
  if (requestNumber == 0 || !IsOpenableRequest(url)) {
    return false;
  }
  const Text folder = GetTempFolder();
  if (folder.empty()) {
    return false;
  }
  // The file exists only while the first process waits for us.
  os::HANDLE file =
      os::CreateFileW(PageRequestPath(folder, requestNumber).c_str(), os::FILE_APPEND_DATA,
                      os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, nullptr,
                      os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == os::INVALID_HANDLE_VALUE) {
    return false;
  }
  std::string bytes;
  for (char16_t c : url + u"\n") {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  os::DWORD written = 0;
  const bool whole =
      os::WriteFile(file, bytes.data(), static_cast<os::DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  os::CloseHandle(file);
  return whole;
}

}  // namespace vt
