// The store's tables, made and brought up to date.
//
// The format's version lives in SQLite's user_version. Each version is a step from the one before; a new
// store takes every step from the first, so an old store and a new one end up alike. The file carries
// our application_id, so that a database of some other program is never taken for an old store.
#pragma once

#include "store/sqlite_db.h"

namespace tollenby::store {

inline constexpr int kSchemaVersion = 2;
inline constexpr int kStoreApplicationId = 0x546f6c6c;  // "Toll"

// Makes an empty file a store or brings an older store to kSchemaVersion, in one transaction, so that
// a store is at one version or the next and never between. Throws StoreDataError for a newer store or
// a database that is not ours, SqliteError when the file cannot be read or written.
void BringSchemaUpToDate(Database& db);

// Checks, without writing, that the file is a store this version reads: ours, and not newer.
// Returns its version (0 for an empty file).
int CheckedSchemaVersion(Database& db);

}  // namespace tollenby::store
