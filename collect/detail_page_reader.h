// Reading a fetched detail page: the page is converted once, and the six field patterns all search
// that one converted form.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "collect/detail_matchers.h"
#include "collect/result_extraction.h"

namespace tollenby {

// The fields of a detail page as it came off the wire (UTF-8 bytes), read as its GBK text reads: the
// deleted test and the QR cut find what the GBK text routines find there, without a GBK copy of the
// page or a conversion per pattern. An empty page gives empty fields and "无" for the account ID.
DetailFields ReadDetailBody(std::string_view body, DetailMatchers& matchers);

// The same for a fetched body that is not needed afterwards: its bytes are released once the page is
// converted, so only one copy of the page is kept while the six patterns search it. `body` is empty
// afterwards.
DetailFields ReadAndReleaseDetailBody(ByteString& body, DetailMatchers& matchers);

// Whether the page is one the site serves for an entry. A site that blocks us answers 200 with a page of
// its own (a captcha, a "too many requests" notice): no field pattern matches on it, the QR image cut is
// empty and the deleted marker is absent. Its row must not read as done with empty fields.
bool PageRecognised(const DetailFields& fields);

// Why a row whose page was not recognised reads "采集失败" (UTF-8), for whatever shows a row's reason.
inline constexpr std::string_view kPageNotRecognisedReason = "页面无法识别";

// The six pattern fields (description cleaned, "无" for an empty account ID) of a page in the UTF-8
// form the matchers search: AnsiToUtf8 of the page text. The matchers share the page, not copy it.
void SearchDetailFields(std::shared_ptr<const std::string> utf8Page, DetailMatchers& matchers,
                        DetailFields& fields);

}  // namespace tollenby
