#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ombrix_memory/sqlite/statement.h"

namespace ombrix_memory::sqlite {

// The idle prepared statements of one connection, keyed by their SQL text. It
// holds at most one idle statement per text and at most kCapacity in all,
// dropping the least recently returned first.
class StatementCache {
 public:
  static constexpr size_t kCapacity = 64;

  struct Entry {
    std::string sql;
    Statement statement;
  };

  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // Hands out the idle statement for `sql`, which leaves the cache until it is put back.
  std::optional<Entry> take(std::string_view sql);
  // Keeps a reset statement for the next take of its text; a text that already
  // has an idle statement keeps that one and this one is finalized.
  void put(Entry entry);
  size_t size() const { return idle_.size(); }

 private:
  using Idle = std::list<Entry>;

  Idle idle_;                                                    // most recently returned first
  std::unordered_map<std::string_view, Idle::iterator> by_sql_;  // keys view the entries' own text
};

// A statement on loan from its connection's cache. It is a Statement in every
// use; when it goes out of scope it is reset, its bindings are cleared and it
// goes back to the cache, or is finalized if the connection has closed since.
class CachedStatement final : public Statement {
 public:
  CachedStatement(CachedStatement&&) noexcept = default;
  CachedStatement& operator=(CachedStatement&& other) noexcept;
  ~CachedStatement() { give_back(); }

 private:
  friend class Connection;
  CachedStatement(StatementCache::Entry entry, std::weak_ptr<StatementCache> cache)
      : Statement(std::move(entry.statement)), sql_(std::move(entry.sql)), cache_(std::move(cache)) {}
  void give_back();

  std::string sql_;
  std::weak_ptr<StatementCache> cache_;
};

}  // namespace ombrix_memory::sqlite
