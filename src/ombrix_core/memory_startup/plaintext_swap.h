#pragma once

#include <expected>
#include <filesystem>

#include "ombrix_core/memory_startup/failure.h"
#include "ombrix_memory/db_key.h"

// The upgrade of a plaintext memory to an encrypted one in place: the
// encrypted copy is written to "memory.db.encrypting", the plaintext file set
// aside as "memory.db.plaintext-backup", the copy renamed to "memory.db", and
// the plaintext removed. Every rename is flushed to disk, and an upgrade cut
// short at any point is finished or undone at the next start, so the user's
// data is always under "memory.db" or recoverable from the set-aside copy.
namespace ombrix_core::memory_startup {

// Before the store is looked at: a set-aside plaintext copy without
// "memory.db" means the upgrade stopped between its renames, so the copy goes
// back in place (and is upgraded again). Fails when it cannot: the start-up
// must then not take the missing store for a new one.
std::expected<void, DatabaseStartupFailure> restore_interrupted_swap(const std::filesystem::path& live_path);

// Once the key is known: a set-aside plaintext copy beside a "memory.db" that
// opens with the key is what a finished upgrade left; it is removed. A removal
// that fails is logged and tried again at the next start.
void remove_swapped_plaintext(const std::filesystem::path& live_path, const ombrix_memory::DbKey& key);

// Encrypts the plaintext store at `live_path` in place. Refuses while its
// write-ahead log is still there after the copy (another program has the
// plaintext store open, and its later writes would be lost). On failure the
// plaintext store is at `live_path` as before.
std::expected<void, DatabaseStartupFailure> encrypt_in_place(const std::filesystem::path& live_path,
                                                             const ombrix_memory::DbKey& key);

}  // namespace ombrix_core::memory_startup
