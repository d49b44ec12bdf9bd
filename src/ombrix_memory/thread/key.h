#pragma once

#include <optional>
#include <string>
#include <string_view>

// Threads group the flat event log into conversations: a mail thread, a chat
// channel, a coding-agent conversation, or a window the user keeps returning to.
namespace ombrix_memory::thread {

// The thread an event belongs to: "<source>:<hint>" for a non-blank hint
// (trimmed), else "<source>:<app or unknown>:<normalised title>" when the title
// normalises to something, else none. The source is used as given.
std::optional<std::string> thread_key(std::string_view source, std::optional<std::string_view> thread_hint,
                                      std::optional<std::string_view> app_bundle_id,
                                      std::optional<std::string_view> window_title);

// A window title without what changes while the window stays the same: one
// leading "(12)" counter, leading "•"/"*" markers and the application suffix
// after the last " — ", " – ", " - " or " | " (the first of these, in that
// order, that leaves something before it); trimmed and lower-cased.
std::string normalise_window_title(std::string_view title);

}  // namespace ombrix_memory::thread
