#include "ombrix_memory/vector.h"

#include <dlfcn.h>
#include <sqlcipher/sqlite3.h>

#include <bit>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "ombrix_memory/internal/nearest.h"

namespace ombrix_memory::vector {
namespace {

// The build installs the module next to the programs.
std::filesystem::path module_path() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path(".") : program.parent_path()) / "vec0.so";
}

void register_once() {
  void* module = dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return;
  auto* init = reinterpret_cast<void (*)()>(dlsym(module, "sqlite3_vec_init"));
  if (init == nullptr) return;
  sqlite3_auto_extension(init);
}

}  // namespace

void register_extension() {
  static std::once_flag registered;
  std::call_once(registered, register_once);
}

std::vector<uint8_t> to_blob(std::span<const float> vector) {
  std::vector<uint8_t> blob;
  blob.reserve(vector.size() * 4);
  for (const float element : vector) {
    const auto bits = std::bit_cast<uint32_t>(element);
    for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<uint8_t>(bits >> shift));
  }
  return blob;
}

std::optional<std::vector<float>> get(sqlite::Connection& connection, int64_t event_id) {
  auto blob = connection.query_optional_row_cached(
      "SELECT embedding FROM event_vec WHERE rowid = ?1",
      [](const sqlite::Statement& row) { return row.column_blob(0); }, event_id);
  if (!blob || !*blob) return std::nullopt;
  const std::vector<uint8_t>& bytes = **blob;
  std::vector<float> vector(bytes.size() / 4);
  for (size_t i = 0; i < vector.size(); ++i) {
    uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = bits << 8 | bytes[i * 4 + static_cast<size_t>(b)];
    vector[i] = std::bit_cast<float>(bits);
  }
  return vector;
}

std::expected<std::vector<VectorHit>, sqlite::SqliteError> knn_scored(sqlite::Connection& connection,
                                                                      std::span<const float> query, size_t k) {
  return internal::nearest(connection,
                           "SELECT rowid, distance FROM event_vec WHERE embedding MATCH ?1 AND k = ?2 "
                           "ORDER BY distance",
                           query, k);
}

std::expected<std::vector<VectorHit>, sqlite::SqliteError> knn_range_scored(sqlite::Connection& connection,
                                                                            std::span<const float> query,
                                                                            int64_t start_ms, int64_t end_ms,
                                                                            size_t k) {
  // Named, so the candidates come from the time index whatever the planner's statistics say.
  return internal::nearest(connection,
                           "SELECT rowid, distance FROM event_vec WHERE embedding MATCH ?1 AND k = ?2 "
                           "AND rowid IN (SELECT id FROM event_log INDEXED BY idx_event_log_ts "
                           "WHERE ts >= ?3 AND ts < ?4) ORDER BY distance",
                           query, k, start_ms, end_ms);
}

}  // namespace ombrix_memory::vector
