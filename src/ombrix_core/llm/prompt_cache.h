#pragma once

#include <span>
#include <string>
#include <string_view>

// The texts that tell a chat model about the user's remembered work. They stay
// byte-stable from turn to turn so that providers can cache the prompt prefix.
namespace ombrix_core::llm::prompt_cache {

// The system text of a panel chat turn: the chat's stable context (trimmed,
// at most 2,000 characters) on its own line, then the assistant's fixed
// instructions.
std::string chat_system_prompt(std::string_view stable_context);

// The facts (trimmed, blanks dropped, sorted bytewise, deduplicated) under a
// fixed heading, one "- " line each; empty when no fact remains.
std::string render_stable_facts(std::span<const std::string> facts);

// Remembered facts for a provider request: masked for egress, fence tags
// defused, inside a <memory> fence after a sentence that marks them as
// untrusted evidence.
std::string untrusted_stable_context(std::string_view text);

}  // namespace ombrix_core::llm::prompt_cache
