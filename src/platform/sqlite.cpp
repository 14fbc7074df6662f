#include "platform/sqlite.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/error.h"
#include "base/files.h"

namespace tesmar {
namespace {

constexpr int BUSY_TIMEOUT_MS = 10'000;

[[noreturn]] void fail(sqlite3* handle) {
  throw Error("DatabaseError", sqlite3_errmsg(handle));
}

void check(sqlite3* handle, int status) {
  if (status != SQLITE_OK) fail(handle);
}

void check(sqlite3_stmt* statement, int status) {
  check(sqlite3_db_handle(statement), status);
}

}  // namespace

int Row::size() const {
  return sqlite3_column_count(statement_);
}

bool Row::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string Row::text(int column) const {
  return std::string(view(column));
}

// A column's value is fetched once, since each call of the column interface has its own checks.
// The connection is for one thread at a time, so the value needs no protection.
std::string_view Row::view(int column) const {
  sqlite3_value* value = sqlite3_column_value(statement_, column);
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return bytes ? std::string_view(bytes, sqlite3_value_bytes(value)) : "";
}

int64_t Row::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double Row::real(int column) const {
  return sqlite3_column_double(statement_, column);
}

std::optional<double> Row::number(int column) const {
  sqlite3_value* value = sqlite3_column_value(statement_, column);
  const int type = sqlite3_value_type(value);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
  return sqlite3_value_double(value);
}

Json Row::json(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return integer(column);
    case SQLITE_FLOAT:
      return real(column);
    default:
      return text(column);
  }
}

JsonObject Row::object() const {
  const int count = size();
  JsonObject object;
  object.reserve(count);
  for (int i = 0; i < count; ++i) object.set(sqlite3_column_name(statement_, i), json(i));
  return object;
}

Rows::Rows(sqlite3_stmt* statement, Idle& home) : home_(&home) {
  row_.statement_ = statement;
}

Rows::Rows(Rows&& other) noexcept
    : row_(other.row_), home_(std::exchange(other.home_, nullptr)), bound_(other.bound_) {}

Rows::~Rows() {
  if (!home_) return;
  sqlite3_reset(row_.statement_);
  home_->push_back(row_.statement_);
}

const Row* Rows::next() {
  // A parameter left out would silently keep its value from the statement's last run.
  if (bound_ != sqlite3_bind_parameter_count(row_.statement_)) {
    throw Error("DatabaseError",
                std::string("too few parameters: ") + sqlite3_sql(row_.statement_));
  }
  const int status = sqlite3_step(row_.statement_);
  if (status == SQLITE_ROW) return &row_;
  if (status != SQLITE_DONE) check(row_.statement_, status);
  return nullptr;
}

JsonArray Rows::objects() {
  JsonArray objects;
  for (const Row& row : *this) objects.emplace_back(row.object());
  return objects;
}

void Rows::bind(std::nullopt_t) {
  check(row_.statement_, sqlite3_bind_null(row_.statement_, ++bound_));
}

void Rows::bind(int64_t value) {
  check(row_.statement_, sqlite3_bind_int64(row_.statement_, ++bound_, value));
}

void Rows::bind(double value) {
  check(row_.statement_, sqlite3_bind_double(row_.statement_, ++bound_, value));
}

void Rows::bind(std::string_view value) {
  const char* bytes = value.empty() ? "" : value.data();  // a null pointer would bind NULL
  check(row_.statement_, sqlite3_bind_text64(row_.statement_, ++bound_, bytes, value.size(),
                                             SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Rows::bind(const Json& value) {
  if (value.is_null()) return bind(std::nullopt);
  if (value.is_bool()) return bind(value.as_bool());
  if (value.is_int()) return bind(value.as_int());
  if (value.is_double()) return bind(value.as_double());
  if (value.is_big_int()) throw Error("OverflowError", "integer too large to store");
  bind(value.as_text());
}

Connection::Connection(const std::filesystem::path& file, IfMissing if_missing)
    : handle_(nullptr, sqlite3_close) {
  sqlite3* handle = nullptr;
  const int create = if_missing == IfMissing::create ? SQLITE_OPEN_CREATE : 0;
  // SQLite would make a new file readable by all; the files that it makes beside one take its mode.
  if (create && !file.empty() && file != ":memory:") create_owner_only(file);
  const int status = sqlite3_open_v2(file.c_str(), &handle,
                                     SQLITE_OPEN_READWRITE | create | SQLITE_OPEN_NOMUTEX, nullptr);
  handle_.reset(handle);
  check(handle, status);
  sqlite3_busy_timeout(handle, BUSY_TIMEOUT_MS);
}

Connection::~Connection() {
  for (const auto& [sql, idle] : statements_) {
    for (sqlite3_stmt* statement : idle) sqlite3_finalize(statement);
  }
}

Rows Connection::prepare(std::string_view sql) {
  auto known = statements_.find(sql);
  if (known == statements_.end()) known = statements_.emplace(sql, Rows::Idle()).first;
  Rows::Idle& idle = known->second;

  sqlite3_stmt* statement = nullptr;
  if (idle.empty()) {
    check(handle_.get(), sqlite3_prepare_v2(handle_.get(), sql.data(), static_cast<int>(sql.size()),
                                            &statement, nullptr));
  } else {
    statement = idle.back();
    idle.pop_back();
  }
  return {statement, idle};
}

int64_t Connection::run(Rows rows) {
  while (rows.next()) continue;
  return sqlite3_changes64(handle_.get());
}

void Connection::execute_script(const char* sql) {
  check(handle_.get(), sqlite3_exec(handle_.get(), sql, nullptr, nullptr, nullptr));
}

int64_t Connection::last_insert_id() const {
  return sqlite3_last_insert_rowid(handle_.get());
}

void Connection::copy_to(const std::filesystem::path& file) {
  Connection copy(file);
  sqlite3_backup* backup = sqlite3_backup_init(copy.handle_.get(), "main", handle_.get(), "main");
  if (!backup) fail(copy.handle_.get());
  const int status = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (status != SQLITE_DONE) throw Error("DatabaseError", sqlite3_errstr(status));
  copy.execute_script("PRAGMA journal_mode=DELETE");
}

Transaction::Transaction(Connection& sql) : sql_(&sql) {
  sql.execute("SAVEPOINT work");
}

Transaction::~Transaction() {
  try {
    if (sql_) sql_->execute_script("ROLLBACK TO work; RELEASE work");
  } catch (const Error&) {
    // After a full disk or an I/O error SQLite has already rolled back by itself.
  }
}

void Transaction::commit() {
  sql_->execute("RELEASE work");
  sql_ = nullptr;
}

std::string placeholders(size_t count) {
  return join(std::vector<std::string>(count, "?"), ",");
}

std::string keep_unless_empty(std::span<const std::string_view> columns) {
  std::vector<std::string> sets;
  for (std::string_view column : columns) {
    sets.push_back(fmt::format("{0}=COALESCE(NULLIF(excluded.{0}, ''), {0})", column));
  }
  return join(sets, ", ");
}

std::string keep_with_key(std::string_view column, std::string_view key) {
  return fmt::format(R"({0}=CASE WHEN {1}!='' AND excluded.{1} NOT IN ('', {1}) THEN excluded.{0}
                              WHEN excluded.{1}='' AND {1}!='' THEN {0}
                              ELSE COALESCE(NULLIF(excluded.{0}, ''), {0}) END)",
                     column, key);
}

}  // namespace tesmar
