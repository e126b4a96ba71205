// A full disk without a file system to fill, for the fault tests where
// mounting a small tmpfs is not allowed. Preloaded into a program
// (LD_PRELOAD), it gives every file below one folder a shared budget of
// bytes: writes take what is left of it and then fail with ENOSPC, as a
// file system does once it runs out of room.
//
//   VT_ENOSPC_DIR     the folder, an absolute host path without a trailing
//                     slash; or one file's path
//   VT_ENOSPC_BUDGET  the bytes that still fit below it (default 0)
//
// Only the calls that put data into a file are counted; space given back
// by deleting or truncating is not, so a run starts with what it is told
// is free. Files elsewhere are written as usual.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_llong budget = -1;  // -1: not read from the environment yet

static long long Budget(void) {
  long long current = atomic_load(&budget);
  if (current < 0) {
    const char* text = getenv("VT_ENOSPC_BUDGET");
    long long start = text != NULL ? atoll(text) : 0;
    long long unset = -1;
    atomic_compare_exchange_strong(&budget, &unset, start < 0 ? 0 : start);
    current = atomic_load(&budget);
  }
  return current;
}

// Whether fd is a file below the folder, or the file itself.
static int Limited(int fd) {
  const char* dir = getenv("VT_ENOSPC_DIR");
  if (dir == NULL || *dir == '\0') {
    return 0;
  }
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) {
    return 0;
  }
  target[length] = '\0';
  size_t prefix = strlen(dir);
  return strncmp(target, dir, prefix) == 0 && (target[prefix] == '/' || target[prefix] == '\0');
}

// Takes up to `wanted` bytes of the budget: how many fit, or -1 with
// ENOSPC when nothing does. Files elsewhere get all they ask for.
static ssize_t Take(int fd, size_t wanted) {
  if (wanted == 0 || !Limited(fd)) {
    return (ssize_t)wanted;
  }
  long long left = Budget();
  for (;;) {
    if (left <= 0) {
      errno = ENOSPC;
      return -1;
    }
    long long granted = (long long)wanted < left ? (long long)wanted : left;
    if (atomic_compare_exchange_weak(&budget, &left, left - granted)) {
      return (ssize_t)granted;
    }
  }
}

#define NEXT(name) ((__typeof__(&(name)))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* data, size_t size) {
  ssize_t allowed = Take(fd, size);
  return allowed < 0 ? -1 : NEXT(write)(fd, data, (size_t)allowed);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  ssize_t allowed = Take(fd, size);
  return allowed < 0 ? -1 : NEXT(pwrite)(fd, data, (size_t)allowed, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, __off64_t offset) {
  ssize_t allowed = Take(fd, size);
  return allowed < 0 ? -1 : NEXT(pwrite64)(fd, data, (size_t)allowed, offset);
}

// Vectored writes are cut to their first buffer when the budget is short;
// a short write is what a caller must expect from a full disk anyway.
ssize_t writev(int fd, const struct iovec* parts, int count) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    total += parts[i].iov_len;
  }
  ssize_t allowed = Take(fd, total);
  if (allowed < 0) {
    return -1;
  }
  if ((size_t)allowed == total || count == 0) {
    return NEXT(writev)(fd, parts, count);
  }
  size_t first = parts[0].iov_len < (size_t)allowed ? parts[0].iov_len : (size_t)allowed;
  return NEXT(write)(fd, parts[0].iov_base, first);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (Limited(fd) && length > 0 && Take(fd, (size_t)length) != (ssize_t)length) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(fallocate)(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
  if (Limited(fd) && length > 0 && Take(fd, (size_t)length) != (ssize_t)length) {
    return ENOSPC;
  }
  return NEXT(posix_fallocate)(fd, offset, length);
}

ssize_t copy_file_range(int in, __off64_t* inOffset, int out, __off64_t* outOffset, size_t size,
                        unsigned flags) {
  ssize_t allowed = Take(out, size);
  return allowed < 0 ? -1
                     : NEXT(copy_file_range)(in, inOffset, out, outOffset, (size_t)allowed, flags);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t size) {
  ssize_t allowed = Take(out, size);
  return allowed < 0 ? -1 : NEXT(sendfile)(out, in, offset, (size_t)allowed);
}
