#pragma once

#include <expected>
#include <filesystem>

#include "ombrix_memory/db_key.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory {

// Keys a freshly opened connection with the raw key; must run before any other
// statement. A wrong key is not detected here: SQLCipher fails on the first read.
std::expected<void, MemoryError> apply_key(sqlite::Connection& connection, const DbKey& key);

// Sets the pragmas every memory connection runs with. The writer flag adds
// incremental auto-vacuum (which only takes on a database without tables) and WAL.
std::expected<void, MemoryError> apply_pragmas(sqlite::Connection& connection, bool writer);

// Opens an existing encrypted memory without creating it or following a
// symbolic link, keys it and proves the key with one read. No pragmas are applied.
std::expected<sqlite::Connection, MemoryError> open_encrypted_existing_for_upgrade(
    const std::filesystem::path& path, const DbKey& key);

// As open_encrypted_existing_for_upgrade, read-only: a second view of the live
// memory that can never write to it.
std::expected<sqlite::Connection, MemoryError> open_encrypted_existing_read_only(const std::filesystem::path& path,
                                                                                 const DbKey& key);

}  // namespace ombrix_memory
