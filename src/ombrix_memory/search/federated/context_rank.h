#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "ombrix_memory/search/federated/hit.h"

// Which federated hits the chat context keeps, and in what order.
namespace ombrix_memory::search::federated {

// The hits plausibly about the question, best first, at most `limit`: those
// whose lower-cased title and excerpt contain any of `terms`, and those a
// vector lane found, whose words need not match.
std::vector<FederatedHit> rank_context_hits(std::span<const std::string> terms, std::vector<FederatedHit> hits,
                                            size_t limit);

}  // namespace ombrix_memory::search::federated
