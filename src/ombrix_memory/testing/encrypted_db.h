#pragma once

#include <filesystem>
#include <stdexcept>

#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/db_key.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/vector.h"

namespace ombrix_memory::testing {

inline DbKey test_key(char digit = 'a') { return *DbKey::from_hex(std::string(64, digit)); }

// Opens (creating if needed) a memory connection the way the programs do:
// read-write, keyed, with the writer's pragmas.
inline sqlite::Connection open_encrypted(const std::filesystem::path& path, const DbKey& key = test_key()) {
  vector::register_extension();
  auto connection = sqlite::Connection::open(
      path, sqlite::kOpenReadWrite | sqlite::kOpenCreate | sqlite::kOpenUri | sqlite::kOpenNoMutex);
  if (!connection) throw std::runtime_error(connection.error().to_string());
  if (auto keyed = apply_key(*connection, key); !keyed) throw std::runtime_error(keyed.error().to_string());
  if (auto set = apply_pragmas(*connection, true); !set) throw std::runtime_error(set.error().to_string());
  return std::move(*connection);
}

}  // namespace ombrix_memory::testing
