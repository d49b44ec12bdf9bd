#include "ombrix_memory/transcript_segments/records.h"

namespace ombrix_memory::transcript_segments {

std::optional<std::string> Speaker::key() const {
  switch (kind) {
    case Kind::Me: return "me";
    case Kind::Other: return "other";
    case Kind::OtherSlot: return "other:" + std::to_string(slot);
    case Kind::Unidentified:
    case Kind::SystemNotice: break;
  }
  return std::nullopt;
}

}  // namespace ombrix_memory::transcript_segments
