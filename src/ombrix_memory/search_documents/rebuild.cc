#include "ombrix_memory/search_documents/rebuild.h"

namespace ombrix_memory::search_documents {

void project_source_after_write(sqlite::Connection&, std::string_view, int64_t, int64_t) {}

}  // namespace ombrix_memory::search_documents
