// A thin layer over SQLite. Failures are a "DatabaseError".
//
//   sql.execute("UPDATE products SET title=? WHERE product_id=?", title, id);
//   for (const Row& row : sql.query("SELECT title FROM products")) use(row.text(0));
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "base/text.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tesmar {

// The current row of a query. NULL reads as "" or 0 unless asked for through get<std::optional>.
class Row {
 public:
  int size() const;
  bool is_null(int column) const;
  std::string text(int column) const;
  // The same without a copy; valid until the next row.
  std::string_view view(int column) const;
  int64_t integer(int column) const;
  double real(int column) const;
  // An integer or a real, but not a text that reads as one.
  std::optional<double> number(int column) const;
  Json json(int column) const;
  // Every column under its name.
  JsonObject object() const;

  // T is std::string, int64_t, double, Json, or an optional of one.
  template <class T>
  T get(int column) const {
    if constexpr (std::same_as<T, std::string>) {
      return text(column);
    } else if constexpr (std::same_as<T, int64_t>) {
      return integer(column);
    } else if constexpr (std::same_as<T, double>) {
      return real(column);
    } else if constexpr (std::same_as<T, Json>) {
      return json(column);
    } else {
      return is_null(column) ? T() : T(get<typename T::value_type>(column));
    }
  }

 private:
  friend class Rows;
  sqlite3_stmt* statement_ = nullptr;
};

// A running query, to be walked once. It must not outlive its connection.
class Rows {
 public:
  Rows(Rows&& other) noexcept;
  ~Rows();

  // Null after the last row.
  const Row* next();
  JsonArray objects();

  struct Iterator {
    Rows* rows;
    const Row* row;
    const Row& operator*() const { return *row; }
    void operator++() { row = rows->next(); }
    bool operator==(std::default_sentinel_t) const { return row == nullptr; }
  };
  Iterator begin() { return {this, next()}; }
  std::default_sentinel_t end() { return {}; }

 private:
  friend class Connection;
  using Idle = std::vector<sqlite3_stmt*>;
  Rows(sqlite3_stmt* statement, Idle& home);

  void bind(std::nullopt_t);
  void bind(int64_t value);
  void bind(double value);
  void bind(std::string_view value);
  void bind(const std::string& value) { bind(std::string_view(value)); }
  void bind(const char* value) { bind(std::string_view(value)); }
  void bind(const Json& value);
  void bind(std::integral auto value) { bind(static_cast<int64_t>(value)); }
  template <class T>
  void bind(const std::optional<T>& value) {
    value ? bind(*value) : bind(std::nullopt);
  }
  template <class T>
  void bind(const std::vector<T>& values) {
    for (const T& value : values) bind(value);
  }

  Row row_;
  Idle* home_;  // where the statement goes back to
  int bound_ = 0;
};

// For one thread at a time. Each statement text is prepared once, however often it runs.
// Parameters are numbers, texts, optionals, scalar Json values, or vectors that fill one "?" each.
class Connection {
 public:
  enum class IfMissing { create, fail };

  // Waits up to 10 s for another connection's lock. A file that it creates is its owner's alone,
  // and so are the journal files that SQLite makes beside it.
  explicit Connection(const std::filesystem::path& file, IfMissing if_missing = IfMissing::create);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  template <class... Parameters>
  [[nodiscard]] Rows query(std::string_view sql, const Parameters&... parameters) {
    Rows rows = prepare(sql);
    (rows.bind(parameters), ...);
    return rows;
  }

  // Returns the number of rows changed.
  template <class... Parameters>
  int64_t execute(std::string_view sql, const Parameters&... parameters) {
    return run(query(sql, parameters...));
  }

  // The first column of the first row; nothing without a row, or when it is NULL.
  template <class T, class... Parameters>
  std::optional<T> value(std::string_view sql, const Parameters&... parameters) {
    Rows rows = query(sql, parameters...);
    const Row* row = rows.next();
    return row ? row->get<std::optional<T>>(0) : std::nullopt;
  }

  // The first column of every row.
  template <class T, class... Parameters>
  std::vector<T> column(std::string_view sql, const Parameters&... parameters) {
    std::vector<T> values;
    for (const Row& row : query(sql, parameters...)) values.push_back(row.get<T>(0));
    return values;
  }

  // The first row by column name.
  template <class... Parameters>
  std::optional<JsonObject> object(std::string_view sql, const Parameters&... parameters) {
    Rows rows = query(sql, parameters...);
    const Row* row = rows.next();
    return row ? std::optional(row->object()) : std::nullopt;
  }

  template <class... Parameters>
  bool exists(std::string_view sql, const Parameters&... parameters) {
    return query(sql, parameters...).next() != nullptr;
  }

  // Several statements without parameters.
  void execute_script(const char* sql);
  int64_t last_insert_id() const;
  // Writes a consistent copy of the database, as one self-contained file.
  void copy_to(const std::filesystem::path& file);

 private:
  Rows prepare(std::string_view sql);
  int64_t run(Rows rows);

  std::unique_ptr<sqlite3, int (*)(sqlite3*)> handle_;
  std::unordered_map<std::string, Rows::Idle, TextHash, std::equal_to<>> statements_;
};

// Undoes what was written since its construction unless committed. Outside a transaction it is
// one; inside, a savepoint.
class Transaction {
 public:
  explicit Transaction(Connection& sql);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  void commit();

 private:
  Connection* sql_;  // null once committed
};

// "?,?,?", for an IN list filled by a vector.
std::string placeholders(size_t count);

// "a=COALESCE(NULLIF(excluded.a, ''), a), ...": the SET list of an upsert in which an empty
// incoming text keeps the stored one, since a page that leaves a field out does not clear it.
std::string keep_unless_empty(std::span<const std::string_view> columns);
inline std::string keep_unless_empty(std::initializer_list<std::string_view> columns) {
  return keep_unless_empty(std::span(columns.begin(), columns.size()));
}
// The same for a column that belongs with a key column, as a shop's name with its id: another key
// brings its own value, also an empty one, and an empty key changes neither where one is stored.
// A key that shows where none was stored is no other key: the value stays unless one comes.
std::string keep_with_key(std::string_view column, std::string_view key);

}  // namespace tesmar
