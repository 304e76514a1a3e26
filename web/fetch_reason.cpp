/*
 * Turns what a fetch reported into the reason text the user reads, as a fixed UTF-8 phrase or an
 * empty string when nothing failed. Any transfer failure other than None decides the text alone,
 * whatever the status. Only after that are the status and then the body looked at.
 */
#include "web/fetch_reason.h"

namespace tollenby {

std::string FetchFailureReason(TransferFailure transfer, int status, bool bodyEmpty,
                               std::string_view overCapNoun) {
    switch (transfer) {
        case TransferFailure::None:
            break;
        case TransferFailure::NoResponse:
            return "无法连接或连接中断";
        case TransferFailure::BadAddress:
            return "地址无效";
        case TransferFailure::TimedOut:
            return "超时";
        case TransferFailure::OverCap:
            return std::string(overCapNoun) + "过大";
        case TransferFailure::TooManyRedirects:
            return "重定向过多";
        case TransferFailure::BadCertificate:
            return "证书不受信任";
        case TransferFailure::AddressRefused:
            return "地址不允许";
        case TransferFailure::Cancelled:
            return "已停止";
    }
    // The status checks run in this order, so a 500 with an empty body reads as "HTTP 500". A 2xx
    // with a body gives the empty string.
    if (status == 0) return "没有回应";
    if (status < 200 || status >= 300) return "HTTP " + std::to_string(status);
    if (bodyEmpty) return "回应为空";
    return {};
}

}  // namespace tollenby
