// The schema's contract: a new database migrated to the current version holds
// exactly the tables, columns, indexes, triggers and views that testdata/schema
// describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using sqlite::Connection;
using sqlite::Statement;

struct Column {
  std::string name;
  std::string type;
  bool notnull = false;
  bool pk = false;
  std::optional<std::string> default_value;
  bool operator==(const Column&) const = default;
};

struct Index {
  std::string name;
  bool unique = false;
  bool partial = false;
  std::vector<std::string> columns;
  bool operator==(const Index&) const = default;
};

struct Table {
  std::string kind;  // strict, plain or virtual
  std::vector<Column> columns;
  std::map<std::string, Index> indexes;
  std::set<std::string> triggers;
};

struct Schema {
  std::map<std::string, Table> tables;
  std::set<std::string> views;
};

std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// Reads every .schema file; a malformed line fails the test with its place.
Schema read_fixture(const std::filesystem::path& folder) {
  Schema schema;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".schema") files.push_back(entry.path());
  }
  std::ranges::sort(files);
  for (const auto& file : files) {
    std::ifstream in(file);
    Table* table = nullptr;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      std::string keyword;
      if (!(words >> keyword)) continue;
      const std::string where = file.filename().string() + ":" + std::to_string(number);
      if (keyword == "table") {
        std::string name, kind;
        words >> name >> kind;
        EXPECT_TRUE(kind == "strict" || kind == "plain" || kind == "virtual") << where;
        EXPECT_FALSE(schema.tables.contains(name)) << where << ": table " << name << " described twice";
        table = &schema.tables[name];
        table->kind = kind;
      } else if (keyword == "view") {
        std::string name;
        words >> name;
        schema.views.insert(name);
      } else if (table == nullptr) {
        ADD_FAILURE() << where << ": " << keyword << " before any table";
      } else if (keyword == "column") {
        Column column;
        words >> column.name >> column.type;
        column.type = upper(column.type);
        for (std::string flag; words >> flag;) {
          if (flag == "notnull") column.notnull = true;
          else if (flag == "pk") column.pk = true;
          else if (flag.starts_with("default=")) {
            std::string rest;
            std::getline(words, rest);
            column.default_value = flag.substr(8) + rest;
          } else ADD_FAILURE() << where << ": unknown column flag " << flag;
        }
        table->columns.push_back(column);
      } else if (keyword == "index") {
        Index index;
        words >> index.name;
        for (std::string word; words >> word;) {
          if (word == "unique") index.unique = true;
          else if (word == "partial") index.partial = true;
          else if (word == "on" && words >> word) index.columns = split(word, ',');
          else ADD_FAILURE() << where << ": unknown index word " << word;
        }
        table->indexes[index.name] = index;
      } else if (keyword == "trigger") {
        std::string name;
        words >> name;
        table->triggers.insert(name);
      } else {
        ADD_FAILURE() << where << ": unknown keyword " << keyword;
      }
    }
  }
  return schema;
}

template <class T, class Read>
std::vector<T> rows(Connection& db, const std::string& sql, Read read) {
  auto statement = db.prepare(sql);
  EXPECT_TRUE(statement) << sql << ": " << statement.error().to_string();
  std::vector<T> out;
  while (statement) {
    auto row = statement->step();
    EXPECT_TRUE(row) << sql;
    if (!row || !*row) break;
    out.push_back(read(*statement));
  }
  return out;
}

std::string text(const Statement& row, int column) { return row.column_optional_text(column).value().value_or(""); }
int64_t number(const Statement& row, int column) { return row.column_optional_int64(column).value().value_or(0); }

// The migrated database, read back into the fixture's shape.
Schema read_database(Connection& db) {
  Schema schema;
  struct Listed {
    std::string name, type;
    bool strict;
  };
  auto tables = rows<Listed>(db, "SELECT name, type, strict FROM pragma_table_list WHERE schema = 'main'",
                             [](const Statement& r) { return Listed{text(r, 0), text(r, 1), number(r, 2) != 0}; });
  // sqlite-vec keeps its vectors in ordinary tables named after the virtual table.
  auto vec0_tables = rows<std::string>(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND sql LIKE '%USING vec0%'",
                                       [](const Statement& r) { return text(r, 0); });
  auto is_vec0_shadow = [&](const std::string& name) {
    return std::ranges::any_of(vec0_tables, [&](const std::string& v) { return name.starts_with(v + "_"); });
  };
  for (const auto& listed : tables) {
    if (listed.type == "shadow" || listed.type == "view" || listed.name.starts_with("sqlite_")) continue;
    if (listed.type == "table" && is_vec0_shadow(listed.name)) continue;
    Table& table = schema.tables[listed.name];
    table.kind = listed.type == "virtual" ? "virtual" : listed.strict ? "strict" : "plain";
    if (table.kind != "virtual") {
      table.columns = rows<Column>(
          db, "SELECT name, type, \"notnull\", pk, dflt_value, hidden FROM pragma_table_xinfo('" + listed.name + "')",
          [](const Statement& r) {
            return Column{text(r, 0), upper(text(r, 1)), number(r, 2) != 0, number(r, 3) != 0,
                          r.column_optional_text(4).value()};
          });
    }
    auto indexes = rows<Index>(db, "SELECT name, \"unique\", partial, origin FROM pragma_index_list('" + listed.name + "')",
                               [](const Statement& r) {
                                 Index index{text(r, 0), number(r, 1) != 0, number(r, 2) != 0, {}};
                                 if (text(r, 3) != "c") index.name.clear();  // automatic: primary key or UNIQUE
                                 return index;
                               });
    for (auto& index : indexes) {
      if (index.name.empty()) continue;
      index.columns = rows<std::string>(db, "SELECT name FROM pragma_index_info('" + index.name + "') ORDER BY seqno",
                                        [](const Statement& r) { return text(r, 0); });
      table.indexes[index.name] = index;
    }
  }
  struct Object {
    std::string type, name, table;
  };
  for (const auto& object : rows<Object>(db, "SELECT type, name, tbl_name FROM sqlite_schema WHERE type IN ('trigger', 'view')",
                                         [](const Statement& r) { return Object{text(r, 0), text(r, 1), text(r, 2)}; })) {
    if (object.type == "view") {
      schema.views.insert(object.name);
    } else {
      schema.tables[object.table].triggers.insert(object.name);
    }
  }
  return schema;
}

std::string describe(const Column& c) {
  return c.name + " " + c.type + (c.notnull ? " notnull" : "") + (c.pk ? " pk" : "") +
         (c.default_value ? " default=" + *c.default_value : "");
}

std::string describe(const Index& i) {
  std::string columns;
  for (const auto& c : i.columns) columns += (columns.empty() ? "" : ",") + c;
  return i.name + (i.unique ? " unique" : "") + (i.partial ? " partial" : "") + " on " + columns;
}

TEST(SchemaContract, MigratedDatabaseMatchesTheDescribedSchema) {
  const Schema expected = read_fixture(std::filesystem::path(OMBRIX_TESTDATA_DIR) / "schema");
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
  ASSERT_TRUE(migrate_and_check(db));
  const Schema actual = read_database(db);

  for (const auto& [name, want] : expected.tables) {
    auto found = actual.tables.find(name);
    if (found == actual.tables.end()) {
      ADD_FAILURE() << "missing table " << name;
      continue;
    }
    const Table& got = found->second;
    EXPECT_EQ(got.kind, want.kind) << name;
    if (want.kind != "virtual") {
      std::vector<std::string> want_columns, got_columns;
      for (const auto& c : want.columns) want_columns.push_back(describe(c));
      for (const auto& c : got.columns) got_columns.push_back(describe(c));
      EXPECT_EQ(got_columns, want_columns) << "columns of " << name;
    }
    for (const auto& [index_name, index] : want.indexes) {
      auto got_index = got.indexes.find(index_name);
      if (got_index == got.indexes.end()) ADD_FAILURE() << "missing index " << index_name << " on " << name;
      else EXPECT_EQ(describe(got_index->second), describe(index)) << name;
    }
    for (const auto& [index_name, index] : got.indexes) {
      EXPECT_TRUE(want.indexes.contains(index_name)) << "undescribed index " << describe(index) << " on " << name;
    }
    for (const auto& trigger : want.triggers) EXPECT_TRUE(got.triggers.contains(trigger)) << "missing trigger " << trigger << " on " << name;
    for (const auto& trigger : got.triggers) EXPECT_TRUE(want.triggers.contains(trigger)) << "undescribed trigger " << trigger << " on " << name;
  }
  for (const auto& [name, table] : actual.tables) {
    EXPECT_TRUE(expected.tables.contains(name)) << "undescribed table " << name;
  }
  for (const auto& view : expected.views) EXPECT_TRUE(actual.views.contains(view)) << "missing view " << view;
  for (const auto& view : actual.views) EXPECT_TRUE(expected.views.contains(view)) << "undescribed view " << view;
}

}  // namespace
}  // namespace ombrix_memory
