/*
 * Runs the steps of a fuzz input against a hub in a temporary folder and aborts at the first
 * broken rule. The constructor lays out a config and a prebuilt database, then opens the hub and
 * `observer_`, a second connection to the same file. `post` compares everything stored before and
 * after a step, so a refusal that left a trace shows. The prebuilt database has to exist before
 * the first Trial takes up its confinement, so `LLVMFuzzerInitialize` makes it.
 */
#include "trial.h"

#include "base/loose.h"
#include "require.h"
#include "support/test_store.h"

namespace tesmar::fuzz {
namespace {

constexpr size_t MAX_STEPS = 8;
constexpr std::string_view FILE_BODY = "video";
constexpr Seconds PATIENCE{20};

std::string prepared_database() {
  test::TestStore store;
  test::fill_pool(store.db, 2, 2);
  // The copy is one complete file, whose bytes can be written out again for each trial.
  Connection(store.db.db_path()).copy_to(store.root / "copy.db");
  return read_file(store.root / "copy.db");
}

// Made once, before any trial and so outside its confinement.
const std::string& starting_database() {
  static const std::string bytes = prepared_database();
  return bytes;
}

hub::HubOptions install(const test::TempDir& root, const Clock& clock, const JsonObject& config) {
  root.write("config/tesmar.json", dump_json(config));
  root.write(store::Database::default_path(root.path()), starting_database());
  return {.root = root.path(), .clock = clock, .console = false};
}

const hub::Route& route_for(const hub::Router& router, const Request& request) {
  const auto found = std::ranges::find_if(router.routes(), [&](const hub::Route& route) {
    // Only GET is told apart: any other method matches any route that is not GET.
    return route.path == request.path() &&
           (route.method == hub::Method::get) == (request.method == "GET");
  });
  require(found != router.routes().end(), "the route exists", request.target);
  return *found;
}

// `integrity_check` gives the single row "ok" or else its findings, the first of which becomes the
// detail. `foreign_key_check` gives a row for each violation, so any row is a failure.
void check_file(Connection& sql) {
  const std::string verdict = sql.value<std::string>("PRAGMA integrity_check").value();
  require(verdict == "ok", "the database is sound", verdict);
  require(!sql.exists("PRAGMA foreign_key_check"), "no row has lost its parent");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  starting_database();
  return 0;
}

JsonArray steps_of(std::string_view input) {
  const Json document = try_parse_json(input);
  JsonArray steps = document.is_array() ? document.items() : JsonArray(1, document);
  // Dropped before the cut, so that junk uses up none of the eight places.
  std::erase_if(steps, [](const Json& step) { return !step.is_object(); });
  steps.resize(std::min(steps.size(), MAX_STEPS));
  return steps;
}

bool blames_the_input(std::string_view failure) {
  const std::string_view kind = before(failure, ":");
  return kind == "TypeError" || kind == "ValueError" || kind == "OverflowError";
}

// Members are built in the order of the header, so the folder and the clock exist when `install`
// runs, and the files are in place when the hub and the observer open them.
Trial::Trial(const JsonObject& config)
    : hub_(install(root_, time_.clock(), config)), observer_(hub_.db.db_path()) {}

Json Trial::answer(std::string_view method, std::string target, const Json& body) {
  // The caller is local, and a route that reads its own body finds a small file.
  static Listener listener({"127.0.0.1", 0});
  // The connection waits in the listener's queue and the few bytes in the socket's buffer, so one
  // thread can play both ends.
  Socket client = Socket::connect({"127.0.0.1", listener.port()}, PATIENCE);
  Socket server = listener.accept(PATIENCE).value();
  client.write(FILE_BODY);

  Request request(server);
  request.method = method;
  request.target = std::move(target);
  request.content_length = std::ssize(FILE_BODY);
  const std::string text = route_for(hub_.router, request).handler({request, body}).response.body;
  const Json reply = try_parse_json(text);
  require(reply.is_object(), "the answer is a JSON object", text);
  return reply;
}

void Trial::post(std::string_view path, const Json& step) {
  std::string target = std::string(path) + "?";
  for (const auto& [key, value] : step["query"].members()) {
    target += percent_encode(key) + "=" + percent_encode(to_text(value)) + "&";
  }
  // Each step gets a second of its own, so the times that they store differ.
  time_.advance(1);
  const std::string earlier = contents();
  Json reply;
  const std::string failure = test::failure_of([&] { reply = answer("POST", target, step); });
  require(failure.empty() || blames_the_input(failure), "only a bad value is thrown", failure);
  // Only an explicit false is a refusal; an answer without "ok" counts as accepted.
  if (failure.empty() && reply["ok"] != false) return;
  require(contents() == earlier, "a refusal stores nothing", failure + dump_json(reply));
}

void Trial::read(std::string_view method, std::string_view target) {
  Json reply;
  const std::string failure =
      test::failure_of([&] { reply = answer(method, std::string(target), JsonObject()); });
  // Stricter than `post`: no kind of failure is excused, for the request itself holds nothing bad.
  require(failure.empty() && reply["ok"] != false, "what was stored can be read",
          fmt::format("{} {} {}", target, failure, dump_json(reply)));
}

void Trial::check_integrity() {
  check_file(observer_);
  if (const fs::path history = hub_.paths.data_dir() / "qc-hist.db"; is_file(history)) {
    Connection sql(history);
    check_file(sql);
  }
}

std::string Trial::contents() {
  // One transaction, so that all tables are read in the same state.
  const Transaction one_read(observer_);
  std::string text;
  for (const std::string& table :
       observer_.column<std::string>("SELECT name FROM sqlite_master WHERE type='table'")) {
    text += table;
    for (const Row& row : observer_.query("SELECT * FROM " + table)) {
      // The bar keeps neighbours apart: "ab" and "c" give ab|c|, but "a" and "bc" give a|bc|.
      for (int column = 0; column < row.size(); ++column) text.append(row.view(column)) += '|';
    }
  }
  return text;
}

std::string Trial::take_log() {
  const fs::path file = hub_.paths.logs_dir() / time_.clock().format("tesmar-%Y%m%d.log");
  std::string text = try_read_file(file).value_or("");
  // With the file gone, the next call finds only later lines.
  remove_file(file);
  return text;
}

}  // namespace tesmar::fuzz
