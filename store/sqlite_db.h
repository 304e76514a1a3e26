// A small RAII layer over SQLite's C API: a connection, a prepared statement with typed binds and
// columns, and a transaction that rolls back unless committed.
//
// Every failure throws SqliteError with SQLite's result code and message; the store turns it into a
// reason for the user at its boundary, so nothing below has to pass error codes around by hand.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tollenby::store {

class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // The extended result code; `code() & 0xff` is the primary one (SQLITE_BUSY, SQLITE_CORRUPT, ...).
    int code() const { return code_; }
    int primary() const { return code_ & 0xff; }

  private:
    int code_;
};

class Statement;

class Database {
  public:
    // Opens `path` (a file name, or a "file:" URI) with SQLite's open flags; throws when it cannot.
    Database(const std::string& path, int flags);
    Database(Database&&) noexcept = default;
    Database& operator=(Database&&) noexcept = default;

    // Runs one or more statements that return no rows.
    void Execute(const char* sql);
    Statement Prepare(std::string_view sql);
    // The first column of the first row of a query that returns one integer (a pragma, a count).
    std::int64_t QueryInteger(const char* sql);
    std::string QueryText(const char* sql);

    void SetBusyTimeout(int milliseconds);
    bool ReadOnly() const;  // opened (or fell back to) read-only, e.g. for a file without write permission
    std::int64_t LastInsertRowId() const;
    int Changes() const;
    sqlite3* Handle() const { return db_.get(); }

    // Throws SqliteError for `code` with the connection's message.
    [[noreturn]] void Fail(int code) const;

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
  public:
    Statement(const Database& db, std::string_view sql);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // Binds are 1-based, as in SQL's ?1, ?2, ...; texts are copied, so a temporary may be passed.
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Statement& BindNull(int index);

    // Advances to the next row: true when there is one, false when the statement is done.
    bool Step();
    // Runs a statement that returns no rows, then resets it for its next use.
    void Run();
    // Makes the statement ready to run again; binds are kept until rebound.
    void Reset();

    // Columns are 0-based, as in SQLite's C API.
    std::int64_t Integer(int column) const;
    std::string Text(int column) const;  // "" for NULL
    std::optional<std::string> OptionalText(int column) const;
    bool IsNull(int column) const;

  private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    [[noreturn]] void Fail(int code) const;

    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// BEGIN on construction, ROLLBACK on destruction unless Commit() ran. Writers begin IMMEDIATE, so the
// write lock is taken (waiting up to the busy timeout) before any work, and never traded up later,
// which is where WAL readers that turn writer run into SQLITE_BUSY without waiting.
class Transaction {
  public:
    enum class Kind { Deferred, Immediate };
    Transaction(Database& db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

  private:
    Database& db_;
    bool open_ = true;
};

}  // namespace tollenby::store
