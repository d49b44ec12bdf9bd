#include "ombrix_memory/vector.h"

#include <dlfcn.h>
#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <mutex>
#include <system_error>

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

}  // namespace ombrix_memory::vector
