#include "collect/keyword_list.h"

#include <utility>

namespace tollenby {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Each CR LF ends one keyword; a last piece after the final one counts only when it is not empty.
std::size_t CountKeywords(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    for (std::size_t end; (end = TextFind(text, kLineEnd, pos)) != kNotFound; pos = end + kLineEnd.size())
        ++count;
    return pos < text.size() ? count + 1 : count;
}

}  // namespace

KeywordList::KeywordList(std::shared_ptr<const Text> text)
    : text_(text ? std::move(text) : std::make_shared<const Text>()), count_(CountKeywords(*text_)) {}

std::optional<std::string_view> KeywordList::Next() {
    if (taken_ == count_) return std::nullopt;
    ++taken_;
    const std::string_view text = *text_;
    const std::size_t end = TextFind(text, kLineEnd, pos_);
    if (end == kNotFound) {
        std::string_view last = text.substr(pos_);
        pos_ = text.size();
        return last;
    }
    std::string_view piece = text.substr(pos_, end - pos_);
    pos_ = end + kLineEnd.size();
    return piece;
}

}  // namespace tollenby
