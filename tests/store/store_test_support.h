// What the store's tests share: a temporary folder per test (no test ever touches a user's store),
// sample requests and rows, and a raw connection for looking at, or tampering with, a store file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "store/owner.h"
#include "store/run_records.h"
#include "store/run_store.h"
#include "store/sqlite_db.h"
#include "tests/support/timing.h"

namespace tollenby::store::testing {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

RunRequest SampleRequest();

// Rows [first, first + count) as the search phase would list them, ten to a page.
std::vector<ListedRow> SampleListedRows(std::int64_t first, std::int64_t count);
FinishedRow SampleFinishedRow(std::int64_t position, RowOutcome outcome = RowOutcome::Done);
std::string SampleDetailUrl(std::int64_t position);

// The twelve cells a row should read back with, after being listed and (unless NotCollected) finished.
std::array<std::string, kStoredCellCount> ExpectedCells(const ListedRow& listed, const FinishedRow* finished);

// A connection of the test's own, outside any store object.
Database RawConnection(const std::string& path);
std::string QueryText(Database& db, const std::string& sql);

// The whole file's bytes, for checking that a store left a file alone.
std::string FileBytes(const std::string& path);

// A child process that waits until told to end: an owner that is alive for as long as the test likes,
// and one that is gone once it has ended.
class ChildProcess {
  public:
    ChildProcess();
    ~ChildProcess();  // ends and reaps it
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const ProcessIdentity& Identity() const { return identity_; }
    // Lets it exit; `reap` false leaves it a zombie until the object goes.
    void End(bool reap = true);

  private:
    ProcessIdentity identity_;
    int pipe_ = -1;
    bool reaped_ = false;
};

// Makes run `id` look as if `owner` had begun it.
void SetOwner(const std::string& storePath, RunId id, const ProcessIdentity& owner);
// The state word the file holds for run `id`, as the sqlite3 shell would show it.
std::string StoredState(const std::string& storePath, RunId id);

// Flushes, failing the test if the store does not commit within 20 s.
void FlushOrFail(RunStore& store);
RunId IdOrFail(RunStore& store, RunHandle handle);

}  // namespace tollenby::store::testing
