// The search pages of a run: asked for ahead, several at once, in keyword and page order, and listed
// strictly in that order, so the table, its IDs and every export are a sequential run's.
//
// A keyword's pages end with its results: once a page of it is read with no hits, or with exactly the
// hits of the page before it (sites that repeat their last page), no further page of that keyword is
// asked for, and a page of it already asked for is dropped when its turn to be listed comes.
// Plain state, no lock of its own: the run keeps it under the pool's lock.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/keyword_list.h"
#include "collect/result_extraction.h"
#include "text/gbk_text.h"

namespace tollenby {

// What became of one search page.
struct SearchPageResult {
    bool read = false;  // a page whose hits can be trusted arrived
    std::vector<ResultHit> hits;
    std::string reason;       // UTF-8, when not read
    std::vector<bool> known;  // for "new only": hits an earlier run read, left out of the table
};

class SearchOrder {
  public:
    // `pages` is the page count of the keywords from the first on.
    SearchOrder(std::shared_ptr<const Text> keywords, int pages);

    std::size_t KeywordCount() const { return keywords_.Count(); }
    // The page count from the next keyword on.
    void SetPages(int pages) { pages_ = pages; }

    struct Page {
        std::size_t seq = 0;  // its place in the run's order of pages
        std::size_t keywordNo = 0;
        Text keyword;
        int page = 0;
    };
    // The next page to ask for, while fewer than `ahead` pages wait to be listed. None when the
    // lookahead is full, when none is left, or after some thousand keywords without pages have been
    // passed over (then MoreToAsk() stays true: ask again).
    std::optional<Page> Next(std::size_t ahead);
    bool MoreToAsk() const { return !exhausted_; }
    // Moves on past keywords that have no page left to ask for, so that MoreToAsk() and Done() turn
    // false and true as soon as the last page has been asked for rather than when one more is wanted.
    void PassSpentKeywords();

    // A page asked for has its result.
    void Arrived(std::size_t seq, SearchPageResult result);

    // Takes a page an earlier run listed as listed again, without asking for it: it must be the next
    // page of the order. False, changing nothing, when it is not (the earlier run's page count changed
    // during it, say): the pages from there on are asked for.
    bool Replay(std::size_t keywordNo, int page, bool read, const std::vector<Text>& urls);

    struct Listed {
        Page page;
        SearchPageResult result;
    };
    // The pages whose turn has come, in order: every earlier page has arrived. Pages beyond their
    // keyword's end are left out.
    std::vector<Listed> TakeListable();

    // Every page asked for has been listed or dropped, and none is left to ask for.
    bool Done() const { return exhausted_ && nextToList_ == nextSeq_; }
    std::size_t Waiting() const { return nextSeq_ - nextToList_; }  // asked for, not yet listed

  private:
    // Moves to the next keyword, or marks the order exhausted after the last.
    void NextKeyword();
    void EndKeyword(std::size_t keywordNo);

    KeywordList keywords_;
    int pages_;
    bool exhausted_ = false;
    std::size_t keywordNo_ = 0;  // the keyword whose pages are handed out, from 1
    std::string_view keyword_;
    int keywordPages_ = 0;
    int page_ = 0;

    std::size_t nextSeq_ = 0;
    std::size_t nextToList_ = 0;
    std::map<std::size_t, Page> asked_;              // asked for, not yet listed
    std::map<std::size_t, SearchPageResult> ready_;  // arrived, waiting for earlier pages
    std::size_t endedKeyword_ = 0;                   // its pages after the one that ended it are dropped
    int endedAfterPage_ = 0;
    std::size_t previousKeyword_ = 0;  // the keyword of the page listed last, and its hits' addresses
    std::vector<Text> previousUrls_;
};

}  // namespace tollenby
