/*
 * Carries out StoreReader's reads and its two user changes on its own connection, each public call
 * holding lock_ throughout. Reads run inside Reading, which turns any exception into a
 * read-failure text; all but ReadByFinishedRuns first call SettleDeadOwners, whose ids ListingAt
 * uses to show dead-owner runs as interrupted. The row decoders read columns by position in their
 * SELECT's order, and Known turns a stored word the enums do not know into a StoreDataError.
 * Changes run inside ChangeIdleRun, which holds an immediate transaction across the owner check
 * and the change.
 */
#include "store/store_reader.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "store/keyword_summary.h"
#include "store/owner.h"
#include "store/record_words.h"
#include "store/store_texts.h"

namespace tollenby::store {

namespace {

// ListingAt reads these by index 0 to 9, and kListingColumnCount must equal their count, because
// RequestAt starts at that index in LoadRun's query.
constexpr const char* kListingColumns =
    "id, started_at, ended_at, state, keyword_count, first_keywords, "
    "rows_listed, rows_finished, rows_failed, search_pages_failed";
constexpr int kListingColumnCount = 10;

// A word with no enum value aborts the whole read; Reading then reports the StoreDataError's
// message.
template <class Enum>
Enum Known(std::optional<Enum> value, const std::string& word) {
    if (!value) throw StoreDataError(UnknownWordText(word));
    return *value;
}

// A run whose owner has gone reads interrupted, whether or not the mark could be written.
RunListing ListingAt(const Statement& row, const std::set<RunId>& deadOwners) {
    RunListing listing;
    listing.id = row.Integer(0);
    listing.startedAt = row.Text(1);
    listing.endedAt = row.OptionalText(2);
    std::string state = row.Text(3);
    listing.state = Known(RunStateFromWord(state), state);
    // Only a running state is replaced; every other state is shown as stored.
    if (listing.state == RunState::Running && deadOwners.count(listing.id))
        listing.state = RunState::Interrupted;
    listing.keywordCount = row.Integer(4);
    listing.firstKeywords = SplitFirstKeywords(row.Text(5));
    listing.counts = {row.Integer(6), row.Integer(7), row.Integer(8), row.Integer(9)};
    return listing;
}

// Six consecutive columns from `first`; in LoadRun first is 10, so pages is column 10 and the
// keywords subquery column 15.
RunRequest RequestAt(const Statement& row, int first) {
    RunRequest request;
    request.pages = static_cast<int>(row.Integer(first));
    std::string filter = row.Text(first + 1);
    request.timeFilter = Known(TimeFilterFromWord(filter), filter);
    request.threadLimit = static_cast<int>(row.Integer(first + 2));
    request.host = row.Text(first + 3);
    request.retries = static_cast<int>(row.Integer(first + 4));
    request.keywords = row.Text(first + 5);
    return request;
}

StoredRow StoredRowAt(const Statement& row) {
    StoredRow stored;
    stored.position = row.Integer(0);
    stored.keywordIndex = static_cast<int>(row.Integer(1));
    stored.page = static_cast<int>(row.Integer(2));
    // kStoredCellCount must match the cell columns in LoadRun's rows query, id_text through
    // status, since outcome and reason are read just after them.
    for (int i = 0; i < kStoredCellCount; ++i) stored.cells[i] = row.Text(3 + i);
    std::string outcome = row.Text(3 + kStoredCellCount);
    stored.outcome = Known(RowOutcomeFromWord(outcome), outcome);
    stored.reason = row.Text(4 + kStoredCellCount);
    return stored;
}

SearchPage SearchPageAt(const Statement& row) {
    SearchPage page;
    page.keywordIndex = static_cast<int>(row.Integer(0));
    page.page = static_cast<int>(row.Integer(1));
    page.hits = static_cast<int>(row.Integer(2));
    std::string outcome = row.Text(3);
    page.outcome = Known(PageOutcomeFromWord(outcome), outcome);
    page.reason = row.Text(4);
    return page;
}

// Runs `read` and turns whatever it throws into the reason for the user.
template <class T, class Read>
StoreResult<T> Reading(const std::string& path, Read read) {
    try {
        return StoreResult<T>::Ok(read());
    } catch (const std::exception& failure) {
        return StoreResult<T>::Failed(ReadFailureText(path, WhyOf(failure)));
    }
}

}  // namespace

StoreReader::StoreReader(Database db, std::string path) : db_(std::move(db)), path_(std::move(path)) {}

std::set<RunId> StoreReader::SettleDeadOwners() {
    struct Dead {
        RunId id;
        ProcessIdentity owner;
    };
    // The ids are gathered first and updated only after the scan, so no update runs while the
    // SELECT over those rows is still stepping.
    std::vector<Dead> dead;
    Statement running =
        db_.Prepare("SELECT id, owner_pid, owner_start, owner_boot FROM runs WHERE state = 'running'");
    while (running.Step()) {
        ProcessIdentity owner{running.Integer(1), running.Integer(2), running.Text(3)};
        if (!IsAlive(owner)) dead.push_back({running.Integer(0), std::move(owner)});
    }
    std::set<RunId> ids;
    for (const Dead& run : dead) {
        // Added before the update is tried, so a run whose mark fails still reads interrupted.
        ids.insert(run.id);
        try {
            // Only while the same owner holds it: another process may have continued it meanwhile.
            db_.Prepare(
                   "UPDATE runs SET state = 'interrupted' WHERE id = ?1 AND state = 'running' "
                   "AND owner_pid = ?2 AND owner_start = ?3 AND owner_boot = ?4")
                .Bind(1, run.id)
                .Bind(2, run.owner.pid)
                .Bind(3, run.owner.startTicks)
                .Bind(4, run.owner.bootId)
                .Run();
        } catch (const SqliteError&) {
            // A store that cannot be written still reads; the run shows interrupted all the same.
        }
    }
    // Only SqliteError was swallowed above; any other exception reaches the caller's Reading.
    return ids;
}

StoreResult<std::vector<RunListing>> StoreReader::ListRuns() {
    std::lock_guard guard(lock_);
    return Reading<std::vector<RunListing>>(path_, [&] {
        std::set<RunId> dead = SettleDeadOwners();
        Statement runs =
            db_.Prepare(std::string("SELECT ") + kListingColumns + " FROM runs ORDER BY id DESC");
        std::vector<RunListing> listings;
        while (runs.Step()) listings.push_back(ListingAt(runs, dead));
        return listings;
    });
}

StoreResult<StoredRun> StoreReader::LoadRun(RunId id) {
    std::lock_guard guard(lock_);
    auto result = Reading<std::optional<StoredRun>>(path_, [&]() -> std::optional<StoredRun> {
        // Runs before the snapshot begins, so its updates commit on their own.
        std::set<RunId> dead = SettleDeadOwners();
        // One snapshot for the run, its rows and its pages, even while its writer goes on.
        Transaction snapshot(db_, Transaction::Kind::Deferred);
        StoredRun run;
        Statement head = db_.Prepare(std::string("SELECT ") + kListingColumns +
                                     ", pages, time_filter, thread_limit, host, retries, "
                                     "(SELECT keywords FROM run_keywords WHERE run_id = runs.id) "
                                     "FROM runs WHERE id = ?1");
        head.Bind(1, id);
        // Returning here leaves the snapshot uncommitted; its destructor rolls back, which changes
        // nothing for a read.
        if (!head.Step()) return std::nullopt;
        run.listing = ListingAt(head, dead);
        run.request = RequestAt(head, kListingColumnCount);
        Statement rows = db_.Prepare(
            "SELECT position, keyword_index, page, id_text, title, detail_url, source, description, "
            "industry, "
            "entry_time, region, tags, account, qr_image_url, status, outcome, reason "
            "FROM rows WHERE run_id = ?1 ORDER BY position");
        rows.Bind(1, id);
        // The count is a hint only: a store edited by hand may hold any number there.
        run.rows.reserve(
            static_cast<std::size_t>(std::clamp<std::int64_t>(run.listing.counts.rowsListed, 0, 1 << 24)));
        while (rows.Step()) run.rows.push_back(StoredRowAt(rows));
        Statement pages = db_.Prepare(
            "SELECT keyword_index, page, hits, outcome, reason FROM search_pages WHERE run_id = ?1 "
            "ORDER BY keyword_index, page");
        pages.Bind(1, id);
        while (pages.Step()) run.pages.push_back(SearchPageAt(pages));
        snapshot.Commit();
        return run;
    });
    if (!result.ok()) return StoreResult<StoredRun>::Failed(std::move(result.error));
    // The read worked but found no row with this id.
    if (!*result.value) return StoreResult<StoredRun>::Failed(NoSuchRunText(id));
    return StoreResult<StoredRun>::Ok(std::move(**result.value));
}

StoreResult<std::optional<RunListing>> StoreReader::LatestResumableRun() {
    std::lock_guard guard(lock_);
    return Reading<std::optional<RunListing>>(path_, [&]() -> std::optional<RunListing> {
        std::set<RunId> dead = SettleDeadOwners();
        // A run still marked running whose owner is gone counts as interrupted.
        Statement latest = db_.Prepare(std::string("SELECT ") + kListingColumns +
                                       " FROM runs WHERE state IN ('stopped', 'interrupted', 'running') "
                                       "ORDER BY id DESC");
        // The query also takes running runs so that those whose owner is gone, even where the mark
        // failed, come out interrupted. With 7 running under a live owner, 6 running under a dead
        // one and 5 stopped, run 6 is returned.
        while (latest.Step()) {
            RunListing listing = ListingAt(latest, dead);
            if (listing.state != RunState::Running) return listing;
        }
        return std::nullopt;
    });
}

template <class Change>
StoreStatus StoreReader::ChangeIdleRun(RunId id, Change change) {
    try {
        // Immediate takes the write lock before the owner check, so no other writer can take the
        // run between the check and the change.
        Transaction transaction(db_, Transaction::Kind::Immediate);
        Statement run =
            db_.Prepare("SELECT state, owner_pid, owner_start, owner_boot FROM runs WHERE id = ?1");
        run.Bind(1, id);
        // Returning from inside the try rolls the transaction back through its destructor.
        if (!run.Step()) return {NoSuchRunText(id)};
        ProcessIdentity owner{run.Integer(1), run.Integer(2), run.Text(3)};
        // A running run whose owner is not alive passes the check and may be changed.
        if (run.Text(0) == Word(RunState::Running) && IsAlive(owner))
            return {RunInProgressText(id, owner.pid)};
        change();
        transaction.Commit();
        return {};
    } catch (const std::exception& failure) {
        return {WriteFailureText(path_, WhyOf(failure))};
    }
}

StoreStatus StoreReader::DeleteRun(RunId id) {
    std::lock_guard guard(lock_);
    // The run's keywords, rows and pages go with it (ON DELETE CASCADE).
    return ChangeIdleRun(id, [&] { db_.Prepare("DELETE FROM runs WHERE id = ?1").Bind(1, id).Run(); });
}

StoreStatus StoreReader::MarkStopped(RunId id) {
    std::lock_guard guard(lock_);
    // It ended when it last wrote something; a run that ended already keeps its state and end.
    return ChangeIdleRun(id, [&] {
        // max compares texts, so with no rows and no pages both subqueries give '' and ended_at
        // becomes started_at. A run in any state other than running or interrupted is left
        // unchanged, yet the call still reports success.
        db_.Prepare(
               "UPDATE runs SET state = 'stopped', ended_at = coalesce(ended_at, max(started_at, "
               "coalesce((SELECT max(finished_at) FROM rows WHERE run_id = ?1), ''), "
               "coalesce((SELECT max(read_at) FROM search_pages WHERE run_id = ?1), ''))) "
               "WHERE id = ?1 AND state IN ('running', 'interrupted')")
            .Bind(1, id)
            .Run();
    });
}

StoreResult<std::vector<bool>> StoreReader::ReadByFinishedRuns(const std::vector<std::string>& urls,
                                                               RunId before) {
    std::lock_guard guard(lock_);
    return Reading<std::vector<bool>>(path_, [&] {
        // One snapshot, so every URL is checked against the same state of the store.
        Transaction snapshot(db_, Transaction::Kind::Deferred);
        // Written so that the partial index of rows read successfully (their fields, or that the entry is
        // gone) serves it: the same outcome term as the index's.
        Statement seen = db_.Prepare(
            "SELECT EXISTS (SELECT 1 FROM rows JOIN runs ON runs.id = rows.run_id "
            "WHERE rows.detail_url = ?1 AND rows.outcome IN ('done', 'entry_gone') AND runs.state = "
            "'finished' AND (?2 = 0 OR runs.id < ?2))");
        // Bound once: Reset keeps binds, and a `before` of 0 makes the ?2 = 0 term count every
        // run.
        seen.Bind(2, before);
        std::vector<bool> read;
        read.reserve(urls.size());
        for (const std::string& url : urls) {
            seen.Bind(1, url);
            // EXISTS always yields exactly one row, so the step's result is not checked.
            seen.Step();
            read.push_back(seen.Integer(0) != 0);
            seen.Reset();
        }
        snapshot.Commit();
        return read;
    });
}

}  // namespace tollenby::store
