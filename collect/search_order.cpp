#include "collect/search_order.h"

#include <algorithm>
#include <utility>

namespace tollenby {

namespace {

// Keywords without pages are passed over this many at a time, so a long list asking for no pages never
// holds the pool's lock for long.
constexpr int kKeywordsPerLook = 4096;

bool SameAddresses(const std::vector<ResultHit>& hits, const std::vector<Text>& urls) {
    return hits.size() == urls.size() &&
           std::equal(hits.begin(), hits.end(), urls.begin(),
                      [](const ResultHit& hit, const Text& url) { return hit.url == url; });
}

}  // namespace

SearchOrder::SearchOrder(std::shared_ptr<const Text> keywords, int pages)
    : keywords_(std::move(keywords)), pages_(pages) {}

std::optional<SearchOrder::Page> SearchOrder::Next(std::size_t ahead) {
    for (int passed = 0; !exhausted_; ++passed) {
        // The page count is read when a keyword's first page is asked for, even when the keyword was
        // reached earlier (keyword 0 is the place before the first).
        if (page_ == 0 && keywordNo_ > 0) keywordPages_ = pages_;
        if (page_ < keywordPages_) {
            if (Waiting() >= ahead) return std::nullopt;
            ++page_;
            Page page{nextSeq_++, keywordNo_, Text(keyword_), page_};
            asked_.emplace(page.seq, page);
            return page;
        }
        if (passed == kKeywordsPerLook) return std::nullopt;
        NextKeyword();
    }
    return std::nullopt;
}

void SearchOrder::NextKeyword() {
    std::optional<std::string_view> next = keywords_.Next();
    if (!next) {
        exhausted_ = true;
        return;
    }
    keyword_ = *next;
    ++keywordNo_;
    page_ = 0;
    // Read anew per keyword, so a change during the run counts from the next keyword on.
    keywordPages_ = pages_;
}

void SearchOrder::Arrived(std::size_t seq, SearchPageResult result) {
    if (asked_.count(seq)) ready_[seq] = std::move(result);
}

bool SearchOrder::Replay(std::size_t keywordNo, int page, bool read, const std::vector<Text>& urls) {
    if (Waiting() != 0) return false;
    std::optional<Page> next;
    while (!next && MoreToAsk()) next = Next(1);
    if (!next) return false;
    if (next->keywordNo != keywordNo || next->page != page) {
        // Not asked for after all: the order stands where it stood.
        asked_.erase(next->seq);
        --nextSeq_;
        --page_;
        return false;
    }
    SearchPageResult result;
    result.read = read;
    for (const Text& url : urls) result.hits.push_back({{}, url, {}});
    Arrived(next->seq, std::move(result));
    TakeListable();
    return true;
}

void SearchOrder::PassSpentKeywords() {
    for (int passed = 0; !exhausted_ && page_ >= keywordPages_ && passed < kKeywordsPerLook; ++passed)
        NextKeyword();
}

void SearchOrder::EndKeyword(std::size_t keywordNo) {
    // Pages of it already asked for are dropped when they come up; none more is asked for.
    endedKeyword_ = keywordNo;
    if (keywordNo == keywordNo_) keywordPages_ = page_;
}

std::vector<SearchOrder::Listed> SearchOrder::TakeListable() {
    std::vector<Listed> listable;
    for (auto ready = ready_.find(nextToList_); ready != ready_.end(); ready = ready_.find(nextToList_)) {
        auto asked = asked_.find(nextToList_);
        Listed listed{std::move(asked->second), std::move(ready->second)};
        asked_.erase(asked);
        ready_.erase(ready);
        ++nextToList_;
        if (listed.page.keywordNo == endedKeyword_ && listed.page.page > endedAfterPage_) continue;
        const SearchPageResult& result = listed.result;
        const bool sameKeyword = listed.page.keywordNo == previousKeyword_;
        const bool ends = result.read &&
                          (result.hits.empty() || (sameKeyword && SameAddresses(result.hits, previousUrls_)));
        previousKeyword_ = listed.page.keywordNo;
        previousUrls_.clear();
        for (const ResultHit& hit : result.hits) previousUrls_.push_back(hit.url);
        if (ends) {
            endedAfterPage_ = listed.page.page;
            EndKeyword(listed.page.keywordNo);
        }
        listable.push_back(std::move(listed));
    }
    // A keyword ended early may have been the last with pages to ask for.
    PassSpentKeywords();
    return listable;
}

}  // namespace tollenby
