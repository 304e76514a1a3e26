/*
 * RAII wrappers over the SQLite C API: Database owns a connection, Statement a prepared statement
 * on it, Transaction a BEGIN that rolls back unless committed. Every failing call goes through
 * Throw, which raises SqliteError with the connection's message and an extended code. Statements
 * are reused by binding, stepping and resetting.
 */
#include "store/sqlite_db.h"

namespace tollenby::store {

namespace {

[[noreturn]] void Throw(sqlite3* db, int code) {
    // The connection's message describes the latest failure on it; without a connection, the code's.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    int extended = db ? sqlite3_extended_errcode(db) : code;
    // The connection's latest code may belong to an earlier call, so it is kept only when its low
    // byte matches the code this call returned. For example, a call returning SQLITE_BUSY (5)
    // while the connection still reports an extended code whose low byte is 10 throws with 5.
    if ((extended & 0xff) != (code & 0xff)) extended = code;
    throw SqliteError(extended, message);
}

}  // namespace

Database::Database(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    // With extended result codes, a failed open already reports the detailed code.
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    db_.reset(raw);  // closed on every path, even when the open failed
    if (rc != SQLITE_OK) Throw(raw, rc);
}

void Database::Execute(const char* sql) {
    int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
}

Statement Database::Prepare(std::string_view sql) {
    return Statement(*this, sql);
}

std::int64_t Database::QueryInteger(const char* sql) {
    Statement statement(*this, sql);
    // Only the first column of the first row is read; a statement yielding no row is an error
    // rather than a zero.
    if (!statement.Step()) throw SqliteError(SQLITE_ERROR, std::string("no row from: ") + sql);
    return statement.Integer(0);
}

std::string Database::QueryText(const char* sql) {
    Statement statement(*this, sql);
    if (!statement.Step()) throw SqliteError(SQLITE_ERROR, std::string("no row from: ") + sql);
    return statement.Text(0);
}

void Database::SetBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(db_.get(), milliseconds);
}

bool Database::ReadOnly() const {
    return sqlite3_db_readonly(db_.get(), "main") == 1;
}

std::int64_t Database::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_.get());
}

int Database::Changes() const {
    return sqlite3_changes(db_.get());
}

void Database::Fail(int code) const {
    Throw(db_.get(), code);
}

Statement::Statement(const Database& db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    // PERSISTENT tells SQLite the statement is kept and rerun, as Run and Reset allow.
    int rc = sqlite3_prepare_v3(db.Handle(), sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    statement_.reset(raw);
    if (rc != SQLITE_OK) db.Fail(rc);
}

void Statement::Fail(int code) const {
    Throw(sqlite3_db_handle(statement_.get()), code);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(statement_.get(), index, value);
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT has SQLite copy the bytes, so `text` may end as soon as Bind returns.
    int rc =
        sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

Statement& Statement::BindNull(int index) {
    int rc = sqlite3_bind_null(statement_.get(), index);
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

bool Statement::Step() {
    int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement must be reset before it can run again; its error stays on the connection.
    sqlite3_reset(statement_.get());
    Fail(rc);
}

void Statement::Run() {
    // Result rows are discarded; the reset lets the caller bind new values and run it again, as
    // SummarizeStoredKeywords does per row.
    while (Step()) {
    }
    Reset();
}

void Statement::Reset() {
    sqlite3_reset(statement_.get());
}

std::int64_t Statement::Integer(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_.get(), column);
    // SQL NULL reads as an empty string here; OptionalText keeps the difference.
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

std::optional<std::string> Statement::OptionalText(int column) const {
    if (IsNull(column)) return std::nullopt;
    return Text(column);
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

Transaction::Transaction(Database& db, Kind kind) : db_(db) {
    // IMMEDIATE takes the write lock at once, so BringSchemaUpToDate checks the version again
    // while holding it.
    db_.Execute(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    // A failed statement may already have rolled the transaction back; then there is nothing to undo.
    if (open_ && !sqlite3_get_autocommit(db_.Handle()))
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    db_.Execute("COMMIT");
    // If COMMIT throws, open_ stays true and the destructor rolls back whatever remains open.
    open_ = false;
}

}  // namespace tollenby::store
