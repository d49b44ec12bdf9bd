#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ombrix_memory::embedded {

// One migration file compiled into the library, bytes exactly as written on disk.
struct SqlFile {
  int32_t version;
  std::string_view name;  // the short name, after "V<version>__"
  std::string_view sql;
};

// Every migration file of src/ombrix_memory/migrations, in version order.
std::span<const SqlFile> sql_files();

}  // namespace ombrix_memory::embedded
