#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>

// What the settings screens show of the deep-context policy: how large a
// request may be and what one at the cap may cost.
namespace ombrix_core::deep_context {

nlohmann::json policy_json(uint64_t cap_tokens);

// The cost estimate of one request at the cap for a catalog model of one of
// the four providers; JSON null for anything else.
nlohmann::json model_at_cap_json(std::string_view provider_id, std::string_view model_id);

}  // namespace ombrix_core::deep_context
