// The keywords of one run, held once: the keyword box's GBK text, walked piece by piece.
//
// A list of millions of keywords kept as separate strings costs several times the text itself, so a
// run keeps the one text it read from the box and hands out views into it, in order. The pieces are
// exactly those of SplitKeywords.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "text/gbk_text.h"

namespace tollenby {

class KeywordList {
  public:
    explicit KeywordList(std::shared_ptr<const Text> text);

    std::size_t Count() const { return count_; }
    // The next keyword; none after the last. The view lives as long as this list.
    std::optional<std::string_view> Next();

  private:
    std::shared_ptr<const Text> text_;
    std::size_t count_ = 0;
    std::size_t taken_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace tollenby
