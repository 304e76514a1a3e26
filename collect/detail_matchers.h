// One matcher per detail-page field pattern.
//
// A matcher keeps the pattern it compiled last; compiling the long field patterns costs far more than
// matching them, so a worker that cycled six patterns through one fresh matcher would spend most of its
// processor time compiling. Each worker thread keeps one set (collect/work_pool.h), which always
// searches the same pattern with the same matcher and so compiles each pattern once per thread.
#pragma once

#include "match/regex_matcher.h"

namespace tollenby {

struct DetailMatchers {
    RegexMatcher description, industry, time, region, tags, accountId;
};

}  // namespace tollenby
