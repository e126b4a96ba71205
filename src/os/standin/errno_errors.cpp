#include "os/standin/errno_errors.h"

#include <cerrno>

namespace standin {

os::DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return os::ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return os::ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return os::ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return os::ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return os::ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
    case ETXTBSY:
      return os::ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE:
      return os::ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return os::ERROR_NOT_ENOUGH_MEMORY;
    case EIO:
      return os::ERROR_WRITE_FAULT;
    case ENOTSUP:
      return os::ERROR_NOT_SUPPORTED;
    case ENOEXEC:  // not a program this system runs
    case ELIBBAD:
      return os::ERROR_BAD_EXE_FORMAT;
    default:
      return os::ERROR_ACCESS_DENIED;
  }
}

}  // namespace standin
