// The rules every SQLite store file of the game keeps (prefs.db, services.db):
// a store is a regular file in its folder, never reached through a link (the
// journal would be written beside the link's target), is moved aside whole
// when damaged, and is read as an unchanging file when its folder cannot be
// written.
#pragma once

#include <optional>
#include <string>

struct sqlite3;

namespace engine {

// Why the file at `path` cannot be a store ("a symbolic link", "a folder",
// ...), or nullopt when it is a regular file or does not exist yet. Links are
// looked at, never followed; a linked folder is the user's choice and is fine
// (so SQLite's own no-follow flag, which refuses any link on the way, is not used).
std::optional<std::string> NotARegularStore(const std::string& path);

// Moves a damaged SQLite store and its journal files (-wal, -shm), which
// belong to it, aside as PATH.damaged-<time>, kept for a look. The new name
// goes to `moved`; false when it cannot be moved.
bool MoveStoreAside(const std::string& path, std::string* moved);

// The store opened for reading only, when it cannot be written: first as
// usual, then as an unchanging file (a read-only folder cannot hold the
// shared-memory file a WAL store is otherwise read through). `probe` is a
// query the store must answer. nullptr when neither works.
sqlite3* OpenStoreReadOnly(const std::string& path, const char* probe);

// How a stored value that is not an integer is named in a warning: "text",
// "a blob", "NULL", "a fraction" (SQLite's type codes).
const char* StoredTypeName(int sqliteType);

}  // namespace engine
