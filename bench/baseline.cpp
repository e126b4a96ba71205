// The bare work of a quiet install, the floor the installer's figures are
// measured against: copy the toolbar library into the install folder and
// write the registry values an install leaves into a SQLite database, all
// of them in one transaction. No seam, no Windows rules, one process.
//
//   baseline init DATABASE                      an empty table of values
//   baseline run PAYLOAD FOLDER DATABASE [durable]
//   baseline steps CABINET TEMP FOLDER DATABASE
//
// The database keeps the journal the stand-in registry keeps (WAL,
// synchronous NORMAL), so that what the installer costs beyond this is its
// own work, not a different durability. "durable" also flushes the copied
// library to disk and renames it into place, as the stand-in's CopyFileW
// does; without it the copy is a plain one.
//
// "steps" is the same work done the way the install's steps lay it out: the
// library expanded from the build's cabinet (one file, MSZIP, its checksums
// not checked) into a file in TEMP, that file copied into the folder (the
// durable copy), the values written, the temporary file removed. The
// library is neither loaded nor registered.
#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

struct Value {
  std::string key;
  std::string name;
  std::uint32_t type;
  std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> Dword(std::uint32_t number) {
  return {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
          static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

// UTF-16LE bytes of ASCII text, with or without the terminating null, as the
// stand-in stores what each writer gives it.
std::vector<std::uint8_t> Text(std::string_view text, bool withNull) {
  std::vector<std::uint8_t> bytes;
  for (char c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
  }
  if (withNull) {
    bytes.insert(bytes.end(), {0, 0});
  }
  return bytes;
}

// What a quiet install of the benchmark build leaves in a seeded registry:
// the installer's own values, the brand script's, and those the toolbar
// library's registration writes.
std::vector<Value> InstalledValues() {
  const std::string toolbar = "HKEY_CURRENT_USER\\Software\\Vantor\\Vantor Toolbar\\4.0\\";
  const std::string clsid =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{5E0B3C7A-2D4F-4A91-B8C6-71F3D9A20E54}";
  return {
      {toolbar + "Options", "HoverDictionary", kRegBinary, {0}},
      {toolbar + "Options\\Custom Buttons\\S_VANTORNEWS.XML", "order", kRegDword, Dword(999)},
      {toolbar + "Setup", "EnableSitegrade", kRegDword, Dword(0)},
      {toolbar + "Setup", "InstallerSystemSearch", kRegDword, Dword(1)},
      {toolbar + "Setup", "EnableUsageStats", kRegDword, Dword(0)},
      {toolbar + "Registration", "IsInstalling", kRegDword, Dword(1)},
      {toolbar + "Registration", "TargetBrand", kRegSz, Text("VNTR", true)},
      {toolbar + "Registration", "EnableSitegrade", kRegDword, Dword(0)},
      {toolbar + "Registration", "InstallerSystemSearch", kRegDword, Dword(1)},
      {toolbar + "Registration", "EnableUsageStats", kRegDword, Dword(0)},
      {toolbar + "Registration", "Registered", kRegDword, Dword(1)},
      {clsid, "", kRegSz, Text("Vantor Toolbar", true)},
      {clsid + "\\InprocServer32", "", kRegSz,
       Text("C:\\Program Files\\Vantor\\VantorToolbar1.dll", true)},
      {clsid + "\\InprocServer32", "ThreadingModel", kRegSz, Text("Apartment", true)},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
       "{5E0B3C7A-2D4F-4A91-B8C6-71F3D9A20E54}", kRegSz, Text("Vantor Toolbar", true)},
      {"HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main",
       "Enable Browser Extensions", kRegSz, Text("yes", false)},
  };
}

bool Check(sqlite3* db, int status, const char* what) {
  if (status == SQLITE_OK || status == SQLITE_DONE || status == SQLITE_ROW) {
    return true;
  }
  std::fprintf(stderr, "baseline: %s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

bool Exec(sqlite3* db, const char* sql) {
  return Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

sqlite3* Open(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::fprintf(stderr, "baseline: cannot open %s: %s\n", file.c_str(), sqlite3_errmsg(db));
    sqlite3_close(db);
    return nullptr;
  }
  if (!Exec(db, "PRAGMA journal_mode = WAL") || !Exec(db, "PRAGMA synchronous = NORMAL")) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

int Init(const std::string& file) {
  sqlite3* db = Open(file);
  if (db == nullptr) {
    return 1;
  }
  bool ok = Exec(db,
                 "CREATE TABLE IF NOT EXISTS vals(key TEXT NOT NULL, name TEXT NOT NULL, "
                 "type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name))");
  sqlite3_close(db);
  return ok ? 0 : 1;
}

bool WriteValues(const std::string& file) {
  sqlite3* db = Open(file);
  if (db == nullptr) {
    return false;
  }
  sqlite3_stmt* store = nullptr;
  bool ok = Exec(db, "BEGIN IMMEDIATE") &&
            Check(db,
                  sqlite3_prepare_v2(db,
                                     "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
                                     "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                                     "data = excluded.data",
                                     -1, &store, nullptr),
                  "prepare");
  for (const Value& value : InstalledValues()) {
    if (!ok) {
      break;
    }
    sqlite3_bind_text(store, 1, value.key.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(store, 2, value.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(store, 3, value.type);
    sqlite3_bind_blob(store, 4, value.data.data(), static_cast<int>(value.data.size()),
                      SQLITE_STATIC);
    ok = Check(db, sqlite3_step(store), "insert");
    sqlite3_reset(store);
  }
  sqlite3_finalize(store);
  ok = ok && Exec(db, "COMMIT");
  return sqlite3_close(db) == SQLITE_OK && ok;
}

bool CopyPayload(const std::filesystem::path& payload, const std::filesystem::path& folder,
                 bool durable) {
  const std::filesystem::path target = folder / "VantorToolbar1.dll";
  const std::filesystem::path written = durable ? folder / ".baseline-copy.tmp" : target;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::copy_file(payload, written,
                                  std::filesystem::copy_options::overwrite_existing, error)) {
    std::fprintf(stderr, "baseline: cannot copy %s: %s\n", payload.c_str(),
                 error.message().c_str());
    return false;
  }
  if (durable) {
    int fd = ::open(written.c_str(), O_WRONLY | O_CLOEXEC);
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
      ::close(fd);
    }
    if (!synced || ::rename(written.c_str(), target.c_str()) != 0) {
      std::perror("baseline: durable copy");
      return false;
    }
  }
  return true;
}

std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  }
  return value;
}

// Expands the one file of an MSZIP cabinet (one folder, no reserved fields)
// into `target`: each data block is a deflate stream of its own that may
// refer back to the 32 KiB of output before it.
bool ExpandCabinet(const std::filesystem::path& cabinet, const std::filesystem::path& target) {
  std::ifstream in(cabinet, std::ios::binary);
  const std::vector<std::uint8_t> cab((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  constexpr std::size_t kHeader = 36, kFolder = 8, kBlockHeader = 8, kWindow = 32768;
  if (cab.size() < kHeader + kFolder || std::memcmp(cab.data(), "MSCF", 4) != 0 ||
      Le(cab, 30, 2) != 0 || Le(cab, 26, 2) != 1 || Le(cab, kHeader + 6, 2) != 1) {
    std::fprintf(stderr, "baseline: %s is not a one-folder MSZIP cabinet\n", cabinet.c_str());
    return false;
  }
  std::size_t at = Le(cab, kHeader, 4);
  const std::uint32_t blocks = Le(cab, kHeader + 4, 2);
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  z_stream z{};
  bool ok = out >= 0 && inflateInit2(&z, -MAX_WBITS) == Z_OK;
  std::vector<std::uint8_t> output(2 * kWindow);
  std::size_t history = 0;  // bytes of the previous block kept at the front
  for (std::uint32_t block = 0; ok && block < blocks; ++block) {
    const std::size_t packed = at + kBlockHeader <= cab.size() ? Le(cab, at + 4, 2) : 0;
    const std::size_t plain = packed != 0 ? Le(cab, at + 6, 2) : 0;
    at += kBlockHeader;
    ok = packed > 2 && plain <= kWindow && at + packed <= cab.size() && cab[at] == 'C' &&
         cab[at + 1] == 'K';
    if (!ok) break;
    inflateReset(&z);
    if (history != 0) {
      inflateSetDictionary(&z, output.data(), static_cast<uInt>(history));
    }
    z.next_in = const_cast<Bytef*>(cab.data() + at + 2);
    z.avail_in = static_cast<uInt>(packed - 2);
    z.next_out = output.data() + history;
    z.avail_out = static_cast<uInt>(plain);
    ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_out == 0 &&
         ::write(out, output.data() + history, plain) == static_cast<ssize_t>(plain);
    // The block just written becomes the next one's history.
    std::memmove(output.data(), output.data() + history, plain);
    history = plain;
    at += packed;
  }
  inflateEnd(&z);
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "baseline: cannot expand %s\n", cabinet.c_str());
  return ok;
}

bool InstallSteps(const std::string& cabinet, const std::filesystem::path& temp,
                  const std::string& folder, const std::string& database) {
  const std::filesystem::path extracted = temp / "vantorbar.dll";
  std::error_code error;
  std::filesystem::create_directories(temp, error);
  bool ok = ExpandCabinet(cabinet, extracted) && CopyPayload(extracted, folder, true) &&
            WriteValues(database);
  std::filesystem::remove(extracted, error);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "init") {
    return Init(args[1]);
  }
  if ((args.size() == 4 || (args.size() == 5 && args[4] == "durable")) && args[0] == "run") {
    bool ok = CopyPayload(args[1], args[2], args.size() == 5) && WriteValues(args[3]);
    return ok ? 0 : 1;
  }
  if (args.size() == 5 && args[0] == "steps") {
    return InstallSteps(args[1], args[2], args[3], args[4]) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: baseline init DATABASE\n"
               "       baseline run PAYLOAD FOLDER DATABASE [durable]\n"
               "       baseline steps CABINET TEMP FOLDER DATABASE\n");
  return 2;
}
