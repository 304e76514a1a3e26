// Why a fetch did not deliver a usable page or image, in the words the user reads (UTF-8): the cell
// tooltip of a failed row, data.jsonl's "reason", images.csv's result column.
#pragma once

#include <string>
#include <string_view>

#include "web/fetch_control.h"

namespace tollenby {

// `transfer` and `status` as the fetch reported them; `bodyEmpty` tells an empty 2xx answer apart.
// `overCapNoun` names what was too large ("图片" for an image, "页面" for a page).
std::string FetchFailureReason(TransferFailure transfer, int status, bool bodyEmpty,
                               std::string_view overCapNoun = "页面");

}  // namespace tollenby
