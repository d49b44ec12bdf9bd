#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The built-in list of outside model providers the user can call with a key
// of their own, their models with tier and price, and the rules that turn a
// provider, a stored model choice and a lane into the model id requested.
// Constant data: nothing here is loaded, stored or changed at run time.
namespace ombrix_core::model_catalog {

struct Model {
  std::string_view id;
  std::string_view label;
  double input_usd_per_mtok;
  double output_usd_per_mtok;
  bool deep;  // the premium "deep" tier; otherwise "budget"
};

struct Provider {
  std::string_view id;
  std::string_view default_model;
  std::string_view budget;
  std::string_view translate;
  std::span<const Model> models;
  std::span<const std::string_view> retired;
  bool custom;  // model ids outside the list may be used
};

enum class Tier : uint8_t { Budget, Deep, Unknown };

enum class Source : uint8_t {
  Default,   // nothing was requested
  Catalog,   // the request is a catalog entry
  Custom,    // an accepted custom id
  Retired,   // a retired id, replaced by the default
  Fallback,  // anything else, replaced by the default
};

struct Resolution {
  std::string model;
  Tier tier;
  Source source;

  friend bool operator==(const Resolution&, const Resolution&) = default;
};

// The providers in catalog order.
std::span<const Provider> providers();

// Compared exactly, not trimmed.
const Provider* find_provider(std::string_view provider_id);

// The provider's model whose id equals the trimmed text.
std::optional<Model> find(std::string_view provider_id, std::string_view model);

Resolution resolve(std::string_view provider_id, std::string_view requested);

// The model id to request on `lane` (a lane name); empty for an unknown provider.
std::string model_for_tag(std::string_view provider_id, std::string_view requested, std::string_view lane);

// Lanes that must run on the provider's budget (or translate) model.
bool budget_only(std::string_view lane);

// A fixed output-token cap that replaces the lane's configured limit.
std::optional<uint32_t> lane_max_tokens(std::string_view lane);

// Whether a user-typed id is acceptable as a custom model id; rejects text
// that looks like a pasted credential.
bool custom_model_ok(std::string_view model);

bool is_selectable(std::string_view provider_id, std::string_view model);

nlohmann::json provider_json(const Provider& provider);

// The answer of the settings screens' catalog request.
nlohmann::json catalog_json();

}  // namespace ombrix_core::model_catalog
