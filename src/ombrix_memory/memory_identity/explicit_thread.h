#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrix_memory::memory_identity {

// The stored thread key of an event when it names a conversation of its own
// (a mail thread, a chat channel), rather than mirroring the key the event log
// derives from the source, application and window title alone. None for a
// missing or empty key, or one equal to that derived key.
std::optional<std::string> explicit_thread(std::string_view source, std::optional<std::string_view> app_bundle_id,
                                           std::optional<std::string_view> window_title,
                                           std::optional<std::string_view> thread_key);

}  // namespace ombrix_memory::memory_identity
