/*
 * Reads search-result hits and detail-page pieces from page text. ExtractHits runs the title and
 * source patterns on the caller's matchers and pairs their k-th matches. The clean-up and QR
 * routines strip layout leftovers with fixed replacement pairs and marker cuts.
 */
#include "collect/result_extraction.h"

#include "collect/page_patterns.h"
#include "web/url_header.h"

namespace tollenby {

Text CleanTitle(std::string_view rawTitle) {
    // "</em>" goes before "em>" so a closing tag leaves no "</" behind.
    Text title = ReplacePairs(rawTitle, {{"\"", ""}, {"<em>", ""}, {"</em>", ""}, {"?", ""}, {"em>", ""}});
    return TextTrim(title);
}

std::vector<ResultHit> ExtractHits(std::string_view page, RegexMatcher& titleMatcher,
                                   RegexMatcher& sourceMatcher, bool* complete) {
    // The patterns are fixed and valid, so a failed search ran out of its budget (or memory).
    bool finished = titleMatcher.Search(kTitlePattern, page);
    // Putting the search before `&& finished` keeps it running even when the title search failed.
    // Either failure empties the result.
    finished = sourceMatcher.Search(kSourcePattern, page) && finished;
    if (complete != nullptr) *complete = finished;
    std::vector<ResultHit> hits;
    if (!finished) return hits;
    int count = titleMatcher.MatchCount();
    hits.reserve(static_cast<std::size_t>(count));
    // Match numbers start at 1. In a title match, group 2 is the raw title and group 1 the
    // address.
    for (int k = 1; k <= count; ++k) {
        hits.push_back({CleanTitle(titleMatcher.SubmatchText(k, 2)), titleMatcher.SubmatchText(k, 1),
                        sourceMatcher.SubmatchText(k, 1)});
    }
    return hits;
}

Text CleanDescription(std::string_view captured) {
    return ReplacePairs(TrimAsciiSpaces(captured), {{"                                        ", ""},
                                                    {"</span>", ""},
                                                    {"</li>", ""},
                                                    {"<ul class=\"other-info\">", ""},
                                                    {"<li style=\"width:185px;\">", ""}});
}

Text QrImageAddress(std::string_view page) {
    Text piece = TextBetween(page, "<!--<span class=\"expired\" style=\"display: none;\"></span>-->",
                             "<!--<div class=\"tool\">");
    // The image address is cut only inside the piece, so an image elsewhere on the page is never
    // taken.
    return TextBetween(piece, "<img src=\"", "\"");
}

}  // namespace tollenby
