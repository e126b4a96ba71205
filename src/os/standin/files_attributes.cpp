#include "os/standin/files_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace standin {

namespace {

constexpr const char* kAttributeName = "user.DOSATTRIB";
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

}  // namespace

os::DWORD StoredAttributes(const std::filesystem::path& host, const struct stat& st) {
  os::DWORD bits = 0;
  char text[64];
  ssize_t length = ::getxattr(host.c_str(), kAttributeName, text, sizeof text - 1);
  // Only the text form is read; a binary value (newer Samba) counts as none.
  if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text[length] = '\0';
    bits = static_cast<os::DWORD>(std::strtoul(text + 2, nullptr, 16));
  }
  bits &= kSettableAttributes;
  if (S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0) {
    bits |= os::FILE_ATTRIBUTE_READONLY;
  }
  return bits;
}

os::DWORD ReportedAttributes(const std::filesystem::path& host, const struct stat& st) {
  os::DWORD bits = StoredAttributes(host, st);
  if (S_ISDIR(st.st_mode)) {
    bits |= os::FILE_ATTRIBUTE_DIRECTORY;
  }
  return bits == 0 ? os::FILE_ATTRIBUTE_NORMAL : bits;
}

int StoreAttributes(const std::filesystem::path& host, const struct stat& st,
                    os::DWORD attributes) {
  attributes &= kSettableAttributes;
  char text[16];
  int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attributes));
  int failure = 0;
  if (::setxattr(host.c_str(), kAttributeName, text, static_cast<std::size_t>(length), 0) != 0) {
    failure = errno;
  }
  if (S_ISREG(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    mode_t wanted =
        (attributes & os::FILE_ATTRIBUTE_READONLY) ? (mode & ~kWriteBits) : (mode | S_IWUSR);
    if (wanted != mode && ::chmod(host.c_str(), wanted) != 0 && failure == 0) {
      failure = errno;
    }
  }
  // Without extended attributes (a file system that lacks them) read-only
  // still holds through the mode bits; only the other bits are lost.
  if ((failure == ENOTSUP || failure == EOPNOTSUPP) &&
      (attributes & ~(os::FILE_ATTRIBUTE_READONLY | os::FILE_ATTRIBUTE_ARCHIVE)) == 0) {
    failure = 0;
  }
  return failure;
}

}  // namespace standin
