/*
 * Decides whether a path may hold an SQLite store, renames a damaged one out of the way and opens
 * one for reading only. The path functions share no state, so each looks at the disk afresh, and
 * failure comes back in the return value for the caller to handle.
 */
#include "engine/store_file.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/time.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string Timestamp() { return LocalTimeText(std::time(nullptr), "%Y%m%d-%H%M%S"); }

// "file:" URI of a path, for the URI-only open parameters.
std::string FileUri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : fs::absolute(path).string()) {
    // These bytes would end or garble the path inside a URI, so '#' becomes %23; buf just fits the
    // percent sign, two digits and the terminator.
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      uri += buf;
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

}  // namespace

std::optional<std::string> NotARegularStore(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
      return std::nullopt;
    case fs::file_type::symlink:
      return "it is a symbolic link";
    case fs::file_type::directory:
      return "it is a folder";
    case fs::file_type::none:
    case fs::file_type::unknown:
      // Cannot be looked at (a folder that cannot be searched): the open says why.
      return std::nullopt;
    default:
      return "it is not a regular file";
  }
}

bool MoveStoreAside(const std::string& path, std::string* moved) {
  std::string target = path + ".damaged-" + Timestamp();
  std::error_code ec;
  // A name already taken gets -1, then -2, since rename would replace an earlier copy.
  for (int n = 1; fs::exists(target, ec); ++n) target = path + ".damaged-" + Timestamp() + "-" + std::to_string(n);
  fs::rename(path, target, ec);
  if (ec) return false;
  // SQLite finds a journal by its database's name, so a -wal left here could be taken for a new
  // store's.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code e2;
    if (fs::exists(path + suffix, e2)) fs::rename(path + suffix, target + suffix, e2);
  }
  *moved = target;
  return true;
}

sqlite3* OpenStoreReadOnly(const std::string& path, const char* probe) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return nullptr;
  for (const std::string& name : {path, FileUri(path) + "?immutable=1"}) {
    sqlite3* db = nullptr;
    // Opening barely touches the file, so only the probe shows that it can be read.
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, probe, nullptr, nullptr, nullptr) == SQLITE_OK)
      return db;
    // A failed open usually still hands out a handle to close; closing null does nothing.
    sqlite3_close(db);
  }
  return nullptr;
}

const char* StoredTypeName(int sqliteType) {
  switch (sqliteType) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a fraction";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "NULL";
  }
}

}  // namespace engine
