// DOS attributes of the stand-in's files.
//
// The attributes a file or folder carries on Windows are kept in the
// extended attribute user.DOSATTRIB as hexadecimal text ("0x21"), the
// convention Samba and Wine use, so that either can read them too.
// FILE_ATTRIBUTE_DIRECTORY comes from the file type, and a file without
// write permission for anyone reads as read-only, as Wine reports it.
// Setting read-only also clears the Unix write bits; the stand-in does not
// rely on them, though, because root ignores them: every writer checks the
// attribute itself.
#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "os/types.h"

namespace standin {

inline constexpr os::DWORD kFileAttributeTemporary = 0x100;
inline constexpr os::DWORD kFileAttributeOffline = 0x1000;
inline constexpr os::DWORD kFileAttributeNotContentIndexed = 0x2000;

// The attributes SetFileAttributesW and CreateFileW can give a file.
inline constexpr os::DWORD kSettableAttributes =
    os::FILE_ATTRIBUTE_READONLY | os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_SYSTEM |
    os::FILE_ATTRIBUTE_ARCHIVE | kFileAttributeTemporary | kFileAttributeOffline |
    kFileAttributeNotContentIndexed;

// The settable attributes the host object carries (no DIRECTORY, no NORMAL).
os::DWORD StoredAttributes(const std::filesystem::path& host, const struct stat& st);

// What GetFileAttributesW reports: the stored ones, DIRECTORY for a folder,
// and FILE_ATTRIBUTE_NORMAL alone when nothing else is set.
os::DWORD ReportedAttributes(const std::filesystem::path& host, const struct stat& st);

// Stores the settable bits of `attributes`; for a file, read-only also
// clears the Unix write bits and its absence gives the owner write
// permission back. 0 on success, else the errno of the failed step.
int StoreAttributes(const std::filesystem::path& host, const struct stat& st, os::DWORD attributes);

}  // namespace standin
