#include "ombrix_memory/search/federated/options.h"

#include <algorithm>
#include <cmath>

namespace ombrix_memory::search::federated {

double score_floor(double min_score) { return std::isnan(min_score) ? 0.5 : std::max(min_score, 0.5); }

}  // namespace ombrix_memory::search::federated
