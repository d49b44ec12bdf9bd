#include "ombrix_memory/sqlite/statement_cache.h"

#include <utility>

namespace ombrix_memory::sqlite {

std::optional<StatementCache::Entry> StatementCache::take(std::string_view sql) {
  auto found = by_sql_.find(sql);
  if (found == by_sql_.end()) return std::nullopt;
  const Idle::iterator at = found->second;
  by_sql_.erase(found);  // before the entry's text, which its key views, moves away
  Entry entry = std::move(*at);
  idle_.erase(at);
  return entry;
}

void StatementCache::put(Entry entry) {
  if (by_sql_.contains(entry.sql)) return;
  idle_.push_front(std::move(entry));
  by_sql_.emplace(idle_.front().sql, idle_.begin());
  if (idle_.size() > kCapacity) {
    by_sql_.erase(idle_.back().sql);
    idle_.pop_back();
  }
}

CachedStatement& CachedStatement::operator=(CachedStatement&& other) noexcept {
  if (this != &other) {
    give_back();
    Statement::operator=(std::move(other));
    sql_ = std::move(other.sql_);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

void CachedStatement::give_back() {
  if (statement_ == nullptr) return;
  std::shared_ptr<StatementCache> cache = cache_.lock();
  if (!cache) return;  // the connection closed: the Statement finalizes itself
  reset();
  cache->put({std::move(sql_), Statement(std::move(*this))});
}

}  // namespace ombrix_memory::sqlite
