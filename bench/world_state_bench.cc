// Reading the world model as the briefs, chat context and the servers do: a
// page of open commitments through the admission rules (support recomputed
// from the current events, the pin, the admitted-id set, the dispute cap),
// against the same page read by plain SQL without them; and the dashboard's
// search for people to merge, against the plain read of the rows it compares;
// the whole world-model export against plain reads of the same rows.
// The generated world (10k people, 2k projects, 50k commitments, 50k open
// loops, 100k events and their provenance links; a second one with 40k
// people) is built once and kept in the temporary folder (ombrix-bench/).
//
// Also the collapse pass of repeated commitments and open loops over the same
// world: every row's evidence is a capture of the one chat page or a mail, so
// all rows that take part meet on a single page, the worst case for grouping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/state/action_reads.h"
#include "ombrix_memory/state_edit/export.h"
#include "ombrix_memory/state_collapse/rows.h"
#include "ombrix_memory/testing/page_grouping.h"

#include "ombrix_memory/state_merge/candidates.h"
#include "ombrix_memory/testing/encrypted_db.h"

namespace {

namespace fs = std::filesystem;
namespace state = ombrix_memory::state;
namespace state_collapse = ombrix_memory::state_collapse;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::Statement;

// Bumped whenever the generated world changes, so a stale one is rebuilt.
constexpr int kGeneratorVersion = 2;

constexpr int64_t kPeople = 10'000;
constexpr int64_t kLargePeople = 40'000;
constexpr int64_t kProjects = 2'000;
constexpr int64_t kCommitments = 50'000;
constexpr int64_t kOpenLoops = 50'000;
constexpr int64_t kEvents = 100'000;
constexpr int64_t kStart = 1'700'000'000'000;

const char* kVerbs[] = {"send", "review", "book", "call", "draft", "pay", "share", "check", "finish", "ask"};
const char* kObjects[] = {"the deck",    "the invoice", "the contract", "the room",   "the budget", "the notes",
                          "the roadmap", "the offer",   "the report",   "the slides", "the agenda", "the draft"};

// People are named as in an address book: 60 given names (some the start of
// another, Ann and Anna) by 80 family names, so namesakes and people sharing
// a given or family name abound, as they do in a real memory.
const char* kGivenNames[] = {
    "Ann",    "Anna",   "Annie",  "Ben",    "Bo",     "Carla",  "Chen",   "Dana",   "Dan",    "Daniel",
    "Eli",    "Elena",  "Emma",   "Farah",  "Finn",   "Gia",    "Hana",   "Hugo",   "Ines",   "Ivan",
    "Jon",    "Jonas",  "Kai",    "Kim",    "Lea",    "Leon",   "Lin",    "Lina",   "Luca",   "Maya",
    "Max",    "Mia",    "Nina",   "Noah",   "Nora",   "Omar",   "Ola",    "Paul",   "Paula",  "Quinn",
    "Rosa",   "Rui",    "Sam",    "Sara",   "Sven",   "Tara",   "Tom",    "Tomas",  "Uma",    "Vera",
    "Wen",    "Will",   "Xia",    "Yara",   "Yuki",   "Zoe",    "Aiko",   "Bruno",  "Cleo",   "Dev"};
const char* kFamilyNames[] = {
    "Abbott", "Bauer",  "Becker", "Brandt", "Castro", "Chang",  "Costa",  "Dahl",   "Diaz",   "Dubois",
    "Eriksen", "Fischer", "Fong",  "Garcia", "Gupta",  "Haas",   "Hansen", "Horvat", "Ito",    "Jansen",
    "Kato",   "Keller", "Khan",   "Kim",    "Klein",  "Kowal",  "Lang",   "Larsen", "Lee",    "Lopez",
    "Meyer",  "Moreau", "Mori",   "Nagy",   "Novak",  "Nunez",  "Olsen",  "Ortiz",  "Park",   "Patel",
    "Peters", "Quist",  "Rossi",  "Ruiz",   "Sato",   "Schmid", "Silva",  "Singh",  "Smith",  "Sousa",
    "Stein",  "Suzuki", "Tanaka", "Torres", "Vale",   "Varga",  "Vogel",  "Wagner", "Walsh",  "Weber",
    "Wolf",   "Wong",   "Yamada", "Yilmaz", "Young",  "Zhang",  "Ziegler", "Zimmer", "Alves",  "Berg",
    "Cruz",   "Dutta",  "Engel",  "Falk",   "Gomez",  "Holm",   "Iqbal",  "Jovic",  "Kuhn",   "Lund"};

void fail_on(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "world build failed at %s\n", what);
  std::exit(1);
}

template <class... Args>
void insert(Statement& statement, const char* what, const Args&... args) {
  statement.reset();
  fail_on(statement.bind_all(args...).has_value() && statement.execute().has_value(), what);
}

void must(Connection& db, const std::string& sql) {
  auto done = db.execute_batch(sql);
  if (!done) std::fprintf(stderr, "%s\n", done.error().to_string().c_str());
  fail_on(done.has_value(), "a batch");
}

// Each event says one thing that a commitment or loop quotes. Most links carry
// the quote, a quarter none (written before quotes were kept); one link in
// twenty quotes words its event no longer holds, so some rows are unsupported
// and the readers must look past their first link.
void generate_world(const fs::path& file, int64_t people) {
  Connection db = ombrix_memory::testing::open_encrypted(file);
  fail_on(ombrix_memory::migrate_and_check(db).has_value(), "migration");
  const auto started = std::chrono::steady_clock::now();
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> verb(0, 9), object(0, 11), percent(0, 99);
  must(db, "BEGIN");

  std::vector<std::string> sayings;
  auto event = db.prepare(
      "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at) "
      "VALUES (?1, ?2, 'text', ?3, 'Chat - team', ?4, '0123456789abcdef', ?1)");
  fail_on(event.has_value(), "event insert");
  for (int64_t i = 1; i <= kEvents; ++i) {
    std::string saying = std::string(kVerbs[verb(random)]) + " " + kObjects[object(random)] + " by Friday";
    const bool mail = i % 4 == 0;
    insert(*event, "event", kStart + i * 30'000, mail ? "gmail" : "capture",
           mail ? std::optional<std::string>() : std::optional<std::string>("com.example.chat"),
           "Person " + std::to_string(i % people) + ": I will " + saying + ", thanks");
    sayings.push_back(std::move(saying));
  }

  // One person in ten also goes by the given name alone, one in a hundred is
  // pinned by the user, and rows arrive four at a time with one update time,
  // as a consolidation pass writes them.
  auto person = db.prepare(
      "INSERT INTO people (display_name, aliases, emails, confidence, base_confidence, created_at, updated_at, "
      "last_evidence_at, mention_count, engagement, person_class, user_pinned) "
      "VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?5, ?5, ?6, ?7, ?8, ?9)");
  fail_on(person.has_value(), "person insert");
  for (int64_t i = 1; i <= people; ++i) {
    const std::string given = kGivenNames[(i * 7) % std::size(kGivenNames)];
    const std::string family = kFamilyNames[(i * 13 / 7) % std::size(kFamilyNames)];
    insert(*person, "person", given + " " + family,
           i % 10 == 0 ? std::optional<std::string>("[\"" + given + "\"]") : std::nullopt,
           "[\"p" + std::to_string(i) + "@example.com\"]", 0.3 + 0.07 * (i % 10), kStart + i / 4 * 4'000, i % 7,
           static_cast<double>(i % 13), i % 50 == 0 ? "public_figure" : "contact", static_cast<int64_t>(i % 100 == 0));
  }
  // The user kept one person in fifty apart from a namesake.
  must(db,
       "INSERT INTO state_merge_blocks (state_table, kept_id, split_id, created_at) "
       "SELECT 'people', id, id + 600, 1 FROM people WHERE id % 50 = 0 AND id + 600 <= (SELECT max(id) FROM people)");
  auto project = db.prepare(
      "INSERT INTO projects (name, status, confidence, base_confidence, created_at, updated_at, last_evidence_at, "
      "mention_count) VALUES (?1, 'active', 0.7, 0.7, ?2, ?2, ?2, 3)");
  fail_on(project.has_value(), "project insert");
  for (int64_t i = 1; i <= kProjects; ++i) {
    insert(*project, "project", "Project " + std::to_string(i), kStart + i * 5'000);
  }

  auto link = db.prepare(
      "INSERT INTO state_provenance (state_table, state_id, event_id, weight, quote) VALUES (?1, ?2, ?3, ?4, ?5)");
  fail_on(link.has_value(), "link insert");
  const auto add_link = [&](const char* table, int64_t row, int64_t event_id) {
    const int roll = percent(random);
    std::optional<std::string> quote;
    if (roll < 5) {
      quote = "postpone the offsite";
    } else if (roll >= 30) {
      quote = sayings[static_cast<size_t>(event_id - 1)];
    }
    insert(*link, "link", table, row, event_id, 1.0, quote);
  };
  std::uniform_int_distribution<int64_t> any_event(1, kEvents);
  for (int64_t i = 1; i <= people; ++i) add_link("people", i, any_event(random));
  for (int64_t i = 1; i <= kProjects; ++i) add_link("projects", i, any_event(random));

  // Three rows in four are open; the rest done, cancelled or retired (aged or
  // merged); one in fifty has a same-day horizon and one in a hundred is pinned.
  auto commitment = db.prepare(
      "INSERT INTO commitments (direction, counterparty_id, description, due_at, status, project_id, confidence, "
      "base_confidence, created_at, updated_at, last_evidence_at, user_pinned, horizon, aged_at, merged_into) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8, ?8, ?8, ?9, ?10, ?11, ?12)");
  fail_on(commitment.has_value(), "commitment insert");
  for (int64_t i = 1; i <= kCommitments; ++i) {
    const int64_t source = 1 + (i * 7'919) % kEvents;
    const int kind = static_cast<int>(i % 20);
    const char* status = kind < 15 ? "open" : kind < 17 ? "done" : kind < 18 ? "cancelled" : "overdue";
    insert(*commitment, "commitment", i % 3 == 0 ? "theirs" : "mine", 1 + i % people,
           sayings[static_cast<size_t>(source - 1)], kStart + 86'400'000 * (i % 30), status, 1 + i % kProjects,
           0.4 + 0.01 * (i % 60), kStart + i * 2'000, static_cast<int64_t>(i % 100 == 0),
           i % 50 == 0 ? std::optional<std::string>("same_day") : std::nullopt,
           i % 40 == 1 ? std::optional<int64_t>(kStart) : std::nullopt,
           i % 40 == 2 ? std::optional<int64_t>(i - 1) : std::nullopt);
    add_link("commitments", i, source);
    if (i % 3 == 0) add_link("commitments", i, any_event(random));
  }
  auto loop = db.prepare(
      "INSERT INTO open_loops (kind, description, counterparty_id, project_id, opened_at, status, confidence, "
      "base_confidence, created_at, updated_at, last_evidence_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0.6, 0.6, ?5, ?5, ?5)");
  fail_on(loop.has_value(), "loop insert");
  for (int64_t i = 1; i <= kOpenLoops; ++i) {
    const int64_t source = 1 + (i * 104'729) % kEvents;
    insert(*loop, "loop", i % 2 == 0 ? "reply_needed" : "waiting_on_them", sayings[static_cast<size_t>(source - 1)],
           1 + i % people, 1 + i % kProjects, kStart + i * 2'000, i % 4 == 0 ? "closed" : "open");
    add_link("open_loops", i, source);
  }
  // Disputes between neighbouring commitments, so the shown confidence is capped here and there.
  must(db,
       "INSERT INTO state_disputes (state_table, field, earlier_id, later_id, status, created_at) "
       "SELECT 'commitments', 'due_at', id, id + 1, 'open', 1 FROM commitments WHERE id % 500 = 3");
  must(db, "COMMIT; PRAGMA optimize;");
  std::fprintf(stderr, "world built in %.0f s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// Built under another name and renamed once its connection has closed (and so
// folded its write-ahead log into the file), so an interrupted build is never taken for a world.
void build_world(const fs::path& path, int64_t people) {
  const fs::path partial = path.string() + ".partial";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(partial.string() + suffix);
  generate_world(partial, people);
  fs::rename(partial, path);
}

// Left open at exit on purpose: SQLCipher's own exit handlers run before
// static destructors, and closing a connection after them crashes.
Connection& open_world(int64_t people) {
  const fs::path folder = fs::temp_directory_path() / "ombrix-bench";
  fs::create_directories(folder);
  const std::string name = people == kPeople ? "world-state" : "world-state-" + std::to_string(people) + "-people";
  const fs::path path = folder / (name + "-v" + std::to_string(kGeneratorVersion) + ".db");
  if (!fs::exists(path)) build_world(path, people);
  return *new Connection(ombrix_memory::testing::open_encrypted(path));
}

Connection& world(int64_t people = kPeople) {
  static Connection& standard = open_world(kPeople);
  if (people == kPeople) return standard;
  static Connection& large = open_world(kLargePeople);
  return large;
}

constexpr ombrix_memory::sqlite::SqlLiteral kOpenFilter =
    "?1 = 1 AND status IN ('open', 'overdue') AND aged_at IS NULL AND merged_into IS NULL";

// Every read is timed on its own so the percentiles can be reported.
template <class Read>
void measure(benchmark::State& state, Read&& read) {
  std::vector<double> us;
  size_t rows = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    rows = read();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  std::ranges::sort(us);
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p95_us"] = us[std::min(us.size() - 1, us.size() * 95 / 100)];
  state.counters["rows"] = static_cast<double>(rows);
}

// The rows a read found, or 0 with the benchmark marked failed.
template <class Read>
size_t rows_or_skip(benchmark::State& state, const Read& read) {
  if (!read) state.SkipWithError(read.error().to_string().c_str());
  return read ? read->size() : 0;
}

// The rows of one plain statement, its second column read.
template <class... Args>
size_t plain_rows(benchmark::State& state, Connection& db, std::string_view sql, const Args&... args) {
  return rows_or_skip(state,
                      db.query_rows_cached(sql, [](const Statement& row) { return row.column_text(1); }, args...));
}

// The page through the readers: rows admitted by evidence or pin, shown confidence capped by disputes.
void BM_OpenCommitmentsPage(benchmark::State& state) {
  Connection& db = world();
  const int64_t limit = state.range(0);
  measure(state, [&] {
    auto page = state::commitments_where_limit_admitted(db, kOpenFilter, 1, std::nullopt, limit);
    return rows_or_skip(state, page);
  });
}
BENCHMARK(BM_OpenCommitmentsPage)->Arg(20)->Arg(200)->Arg(5'000)->Unit(benchmark::kMicrosecond);

// The same page under a host admission: one id in five of the table admitted.
void BM_OpenCommitmentsPageAdmitted(benchmark::State& state) {
  Connection& db = world();
  state::AdmittedIds admitted;
  for (int64_t id = 5; id <= kCommitments; id += 5) admitted.insert(id);
  const int64_t limit = state.range(0);
  measure(state, [&] {
    auto page = state::commitments_where_limit_admitted(db, kOpenFilter, 1, admitted, limit);
    return rows_or_skip(state, page);
  });
}
BENCHMARK(BM_OpenCommitmentsPageAdmitted)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// The baseline: the same columns in the same order by one plain statement, no
// evidence read, no admission, no dispute cap. Its limit is an expression, as
// the readers' is, since SQLite re-prepares a statement at every bind of a
// bare LIMIT parameter.
void BM_OpenCommitmentsPagePlainSql(benchmark::State& state) {
  Connection& db = world();
  const int64_t limit = state.range(0);
  measure(state, [&] {
    return plain_rows(
        state, db,
        "SELECT id, description, due_at, status, confidence, deferred_until, updated_at FROM commitments "
        "WHERE status IN ('open', 'overdue') AND aged_at IS NULL AND merged_into IS NULL "
        "ORDER BY (horizon IS 'same_day') DESC, last_evidence_at DESC, id DESC LIMIT CAST(?1 AS INTEGER)",
        limit);
  });
}
BENCHMARK(BM_OpenCommitmentsPagePlainSql)->Arg(20)->Arg(200)->Arg(5'000)->Unit(benchmark::kMicrosecond);

// The whole world model as the export view reads it: every row with its shown
// confidence, its distinct evidence events and, for people, the person fields.
void BM_WholeExport(benchmark::State& state) {
  Connection& db = world();
  measure(state, [&] {
    auto model = ombrix_memory::state_edit::export_all(db);
    if (!model) state.SkipWithError(model.error().to_string().c_str());
    return model ? model->people.size() + model->projects.size() + model->commitments.size() +
                       model->open_loops.size()
                 : 0;
  });
}
BENCHMARK(BM_WholeExport)->Unit(benchmark::kMillisecond);

// The baseline: each table's rows in export order and its links by plain
// statements, with no shown confidence, person fields or joining of the two.
void BM_WholeExportPlainSql(benchmark::State& state) {
  Connection& db = world();
  measure(state, [&] {
    size_t rows = 0;
    for (const char* sql : {
             "SELECT id, display_name, relationship_summary, confidence, last_evidence_at FROM people "
             "WHERE COALESCE(person_class, '') <> 'self' ORDER BY display_name COLLATE NOCASE, id",
             "SELECT id, name, summary, status, confidence, last_evidence_at FROM projects "
             "ORDER BY name COLLATE NOCASE, id",
             "SELECT id, description, status, due_at, confidence FROM commitments ORDER BY due_at IS NULL, due_at, id",
             "SELECT id, description, kind, status, confidence FROM open_loops ORDER BY opened_at, id",
         }) {
      rows += plain_rows(state, db, sql);
    }
    plain_rows(state, db,
               "SELECT event_id, state_table FROM state_provenance ORDER BY state_table, state_id, event_id");
    return rows;
  });
}
BENCHMARK(BM_WholeExportPlainSql)->Unit(benchmark::kMillisecond);

// A page of the desktop's list: people from the middle of the table.
void BM_ExportPeoplePage(benchmark::State& state) {
  Connection& db = world();
  const int64_t limit = state.range(0);
  measure(state, [&] {
    auto page = ombrix_memory::state_edit::export_page(db, state::StateTable::People, kPeople / 2, limit);
    return rows_or_skip(state, page);
  });
}
BENCHMARK(BM_ExportPeoplePage)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

// The baseline: the same people in the same order and window by one plain
// statement, without the shown confidence, link count, links or person fields.
void BM_ExportPeoplePagePlainSql(benchmark::State& state) {
  Connection& db = world();
  const int64_t limit = state.range(0);
  measure(state, [&] {
    return plain_rows(state, db,
                      "SELECT id, display_name, relationship_summary, confidence, last_evidence_at FROM people "
                      "WHERE COALESCE(person_class, '') <> 'self' ORDER BY display_name COLLATE NOCASE, id "
                      "LIMIT CAST(?1 AS INTEGER) OFFSET CAST(?2 AS INTEGER)",
                      limit, kPeople / 2);
  });
}
BENCHMARK(BM_ExportPeoplePagePlainSql)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);
// Collapse: the active rows of a table with their evidence, as one run reads them.
void BM_CollapseLoad(benchmark::State& state) {
  Connection& db = world();
  const state::StateTable table = state.range(0) == 0 ? state::StateTable::Commitments : state::StateTable::OpenLoops;
  measure(state, [&] {
    auto rows = state_collapse::CollapseRows::load(db, table, std::nullopt);
    if (!rows) state.SkipWithError(rows.error().to_string().c_str());
    return rows ? rows->rows().size() : 0;
  });
}
BENCHMARK(BM_CollapseLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The grouping of the loaded rows: through page and text keys, and against
// every group of the row's page as first described. The rows are loaded once;
// "rows" here counts the groups found.
template <class Group>
void measure_grouping(benchmark::State& state, Group&& group) {
  Connection& db = world();
  const state::StateTable table = state.range(0) == 0 ? state::StateTable::Commitments : state::StateTable::OpenLoops;
  auto loaded = state_collapse::CollapseRows::load(db, table, std::nullopt);
  if (!loaded) {
    state.SkipWithError(loaded.error().to_string().c_str());
    return;
  }
  measure(state, [&] { return group(loaded->rows()); });
}

void BM_CollapseGroups(benchmark::State& state) {
  measure_grouping(state, [](const std::vector<state_collapse::Row>& rows) {
    return state_collapse::CollapseRows(rows).groups().size();
  });
}
BENCHMARK(BM_CollapseGroups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CollapseGroupsByPageOnly(benchmark::State& state) {
  measure_grouping(state, [](const std::vector<state_collapse::Row>& rows) {
    return ombrix_memory::testing::grouped_by_page_only(rows).size();
  });
}
BENCHMARK(BM_CollapseGroupsByPageOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The dashboard's merge suggestions: every person read once, their name keys
// indexed, pairs met from the most recently updated down until twenty are held.
void BM_MergeCandidates(benchmark::State& state) {
  Connection& db = world(state.range(0));
  measure(state, [&] {
    auto found = ombrix_memory::state_merge::candidates(db, state::StateTable::People);
    if (!found) state.SkipWithError(found.error().to_string().c_str());
    return found ? found->size() : 0;
  });
}
BENCHMARK(BM_MergeCandidates)->Arg(kPeople)->Arg(kLargePeople)->Unit(benchmark::kMillisecond);

// The baseline: the same rows and columns (evidence counts included) read by
// the search's own statement, with nothing done with them.
void BM_MergeCandidateRowsPlainSql(benchmark::State& state) {
  Connection& db = world(state.range(0));
  measure(state, [&] {
    auto rows = db.query_rows_cached(
        "SELECT r.id, r.display_name, r.aliases, "
        "(r.user_pinned != 0 OR r.user_edited_at IS NOT NULL OR r.wording_edited != 0), "
        "r.updated_at, r.created_at, r.mention_count, "
        "(SELECT count(*) FROM state_provenance s WHERE s.state_table = 'people' AND s.state_id = r.id) "
        "FROM people r WHERE COALESCE(r.person_class, '') <> 'not_a_person' ORDER BY r.id",
        [](const Statement& row) { return row.column_text(1); });
    if (!rows) state.SkipWithError(rows.error().to_string().c_str());
    return rows ? rows->size() : 0;
  });
}
BENCHMARK(BM_MergeCandidateRowsPlainSql)->Arg(kPeople)->Arg(kLargePeople)->Unit(benchmark::kMillisecond);

}  // namespace
