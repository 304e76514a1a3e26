/*
 * Stands in for the window. Setters store the box texts under lock_, Request turns them into a
 * RunRequest, and the button methods hand that request to the attached Collector. As the
 * Collector's observer, it turns each run event into a WindowChange through ChangeOnStart,
 * ChangeOnPhase and ChangeOnEnd, and applies it under the same lock, so tests can read back what a
 * window would show. Collect, Recollect, Stop and Rows need Attach to have been called first.
 * Attach calls shared_from_this, so a shared_ptr must own the object.
 */
#include "tests/support/memory_front_end.h"

#include <algorithm>
#include <utility>

#include "collect/search_phase.h"

namespace tollenby {

void MemoryFrontEnd::Attach(Collector& collector) {
    {
        std::lock_guard guard(lock_);
        collector_ = &collector;
    }
    // shared_from_this throws std::bad_weak_ptr if no shared_ptr owns this object.
    collector.AddObserver(shared_from_this());
}

Collector* MemoryFrontEnd::AttachedCollector() const {
    std::lock_guard guard(lock_);
    return collector_;
}

void MemoryFrontEnd::SetKeywordText(const Text& text) {
    std::lock_guard guard(lock_);
    keywords_ = text;
}

void MemoryFrontEnd::SetPageCountText(const Text& text) {
    {
        std::lock_guard guard(lock_);
        pageCount_ = text;
    }
    // The lock is released before the collector is called, so lock_ is never held across a call
    // into it. Without an attached collector, only the box changes.
    if (Collector* collector = AttachedCollector()) collector->SetPages(LeadingInteger(text));
}

void MemoryFrontEnd::SetThreadCountText(const Text& text) {
    {
        std::lock_guard guard(lock_);
        threadCount_ = text;
    }
    if (Collector* collector = AttachedCollector()) collector->SetThreadLimit(LeadingInteger(text));
}

void MemoryFrontEnd::SetTimeFilter(TimeFilter filter) {
    {
        std::lock_guard guard(lock_);
        timeFilter_ = filter;
    }
    if (Collector* collector = AttachedCollector()) collector->SetTimeFilter(filter);
}

void MemoryFrontEnd::SetHost(const Text& host) {
    std::lock_guard guard(lock_);
    host_ = host;
}

void MemoryFrontEnd::SetFetch(const RunFetchSettings& fetch) {
    std::lock_guard guard(lock_);
    fetch_ = fetch;
}

RunRequest MemoryFrontEnd::Request() const {
    std::lock_guard guard(lock_);
    RunRequest request;
    // The keywords are copied into a shared constant Text, so the request keeps its own text even
    // if the box changes later.
    request.keywords = std::make_shared<const Text>(keywords_);
    request.pages = LeadingInteger(pageCount_);
    // A text that reads as less than one still lets one worker run.
    request.threadLimit = std::max(1, LeadingInteger(threadCount_));
    request.timeFilter = timeFilter_;
    request.host = host_;
    request.fetch = fetch_;
    return request;
}

StartOutcome MemoryFrontEnd::Collect() {
    return AttachedCollector()->Start(Request());
}

StartOutcome MemoryFrontEnd::Recollect(std::vector<RowId> rows) {
    RunRequest request = Request();
    // Recollect sends the chosen rows in place of keywords, but takes every other setting from the
    // boxes.
    request.keywords.reset();
    request.recollect = std::move(rows);
    return AttachedCollector()->Start(std::move(request));
}

void MemoryFrontEnd::Stop() {
    AttachedCollector()->Stop();
}

Text MemoryFrontEnd::StatusText() const {
    std::lock_guard guard(lock_);
    return statusHistory_.empty() ? Text{} : statusHistory_.back();
}

std::vector<Text> MemoryFrontEnd::StatusHistory() const {
    std::lock_guard guard(lock_);
    return statusHistory_;
}

bool MemoryFrontEnd::CollectEnabled() const {
    std::lock_guard guard(lock_);
    return collectEnabled_;
}

std::size_t MemoryFrontEnd::CollectEnabledChanges() const {
    std::lock_guard guard(lock_);
    return collectEnabledChanges_;
}

TextArray MemoryFrontEnd::RegionItems() const {
    std::lock_guard guard(lock_);
    return regionItems_;
}

std::optional<std::size_t> MemoryFrontEnd::SelectedRegion() const {
    std::lock_guard guard(lock_);
    return selectedRegion_;
}

Text MemoryFrontEnd::SelectedRegionText() const {
    std::lock_guard guard(lock_);
    // SelectRegion and ApplyLocked keep selectedRegion_ within regionItems_, so this index is in
    // range.
    return selectedRegion_ ? regionItems_[*selectedRegion_] : Text{};
}

void MemoryFrontEnd::SelectRegion(std::optional<std::size_t> index) {
    std::lock_guard guard(lock_);
    // An index out of range clears the selection rather than keeping a position that has no item.
    if (index && *index >= regionItems_.size()) index.reset();
    selectedRegion_ = index;
}

void MemoryFrontEnd::SetRegionItems(const TextArray& items) {
    std::lock_guard guard(lock_);
    // Only the region list is set, so no status is recorded and the Collect-button count stays the
    // same. The selection goes back to the first item.
    ApplyLocked({.status = std::nullopt, .collectEnabled = std::nullopt, .regionItems = items});
}

std::vector<RunSummary> MemoryFrontEnd::RunSummaries() const {
    std::lock_guard guard(lock_);
    return summaries_;
}

bool MemoryFrontEnd::WaitForRunsEnded(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    // The predicate guards against spurious wakeups. The call returns false if fewer than `count`
    // runs have ended by the timeout, and true at once for a count of 0.
    return runEnded_.wait_for(guard, timeout, [&] { return summaries_.size() >= count; });
}

ResultRows& MemoryFrontEnd::Rows() {
    return AttachedCollector()->Table();
}

// Each optional field applies only when it is set. Every set of collectEnabled counts as a change
// even if the value is the same, which is what CollectEnabledChanges reports. A new region list
// selects its first item, or nothing when the list is empty.
void MemoryFrontEnd::ApplyLocked(const WindowChange& change) {
    if (change.status) statusHistory_.push_back(*change.status);
    if (change.collectEnabled) {
        collectEnabled_ = *change.collectEnabled;
        ++collectEnabledChanges_;
    }
    if (change.regionItems) {
        regionItems_ = *change.regionItems;
        selectedRegion_ = regionItems_.empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
}

void MemoryFrontEnd::RunStarted(const RunStart& start) {
    std::lock_guard guard(lock_);
    ApplyLocked(ChangeOnStart(start));
}

void MemoryFrontEnd::PhaseChanged(RunId, const RunPhase& phase) {
    std::lock_guard guard(lock_);
    ApplyLocked(ChangeOnPhase(phase));
}

void MemoryFrontEnd::RunEnded(const RunSummary& summary) {
    std::lock_guard guard(lock_);
    ApplyLocked(ChangeOnEnd(summary));
    // The summary is appended under the lock before notify_all, so a waiter woken in
    // WaitForRunsEnded sees the new count.
    summaries_.push_back(summary);
    runEnded_.notify_all();
}

}  // namespace tollenby
