#include "ombrix_memory/browser_provenance/error.h"

namespace ombrix_memory::browser_provenance {

std::string Error::to_string() const {
  if (const auto* refused = refusal()) return "browser provenance refused: " + refused->reason;
  return sqlite()->to_string();
}

FaultClass fault_class(const Error& error) {
  if (error.refusal() != nullptr) return FaultClass::ProvenanceRefused;
  return sqlite::fault_class(*error.sqlite());
}

}  // namespace ombrix_memory::browser_provenance
