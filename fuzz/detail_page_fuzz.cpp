// Detail-page reading over arbitrary bytes off the wire: six searches within their budget, single-line fields
// that stay on one line, and the deleted marker and the QR address exactly where the GBK text has them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "collect/collect_texts.h"
#include "collect/detail_page_reader.h"
#include "collect/result_extraction.h"
#include "fuzz/fuzz_support.h"
#include "text/encoding.h"

namespace {

using namespace tollenby;
using fuzz::Check;
using fuzz::HoldsLineBreak;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::AsBytes(data, size);
    const Text page = Utf8ToLocal(body);
    // One set for the whole run, as the program lends its sets from worker to worker: each matcher
    // keeps its compiled pattern, so an input pays for matching only.
    static DetailMatchers matchers;
    DetailFields fields;
    fuzz::WithinSearchBudget(6, [&] { fields = ReadDetailBody(body, matchers); });
    Check(!fields.accountId.empty(), "an empty account ID");
    Check(fields.deleted == TextContains(page, kEntryGoneSign),
          "the deleted marker where the GBK text has none");
    if (fields.deleted) {
        Check(fields.description == fields.qrImage && fields.region == fields.qrImage &&
                  !fields.qrImage.empty(),
              "a deleted entry without its marker in every field");
        return 0;
    }
    for (const Text* field :
         {&fields.industry, &fields.time, &fields.region, &fields.tags, &fields.accountId}) {
        Check(!HoldsLineBreak(*field), "a single-line field spans lines");
    }
    Check(fields.qrImage.find('"') == Text::npos, "the QR address runs past its quote");
    Check(QrImageAddress(page) == fields.qrImage, "the QR address is not where the GBK text routines cut it");
    return 0;
}
