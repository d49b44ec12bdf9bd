#include "ombrix_core/capture/own_app.h"

#include <array>
#include <string>

#include "ombrix_memory/ascii.h"

namespace ombrix_core::capture::own_app {

namespace {

constexpr std::array<std::string_view, 3> kNames{"ombrixai", "ombrix", "ombrix-desktop-quiln"};
constexpr std::array<std::string_view, 2> kIdentifiers{"com.tavrel.ombrixai", "dev.ombrix.quiln"};

bool is_name(std::string_view lowered) {
  for (std::string_view name : kNames) {
    if (lowered == name) return true;
  }
  return false;
}

}  // namespace

bool is_own_app(std::string_view bundle_id, std::string_view process_name) {
  if (bundle_id.empty() && process_name.empty()) return true;
  const std::string id = ombrix_memory::ascii_lower(bundle_id);
  for (std::string_view own : kIdentifiers) {
    if (id == own || (id.size() > own.size() && id.starts_with(own) && id[own.size()] == '.')) return true;
  }
  return is_name(id) || is_name(ombrix_memory::ascii_lower(process_name));
}

}  // namespace ombrix_core::capture::own_app
