/*
 * Counts what failed in a run for its last lines and exit code: the run's own summary counts once
 * it has ended, otherwise the progress's failed details. The image count is never set here and
 * stays 0.
 */
#include "cli/run_failures.h"

namespace tollenby::cli {

Failures CountRunFailures(const CliRunView& view) {
    Failures failures;
    if (std::optional<RunSummary> summary = view.Summary()) {
        failures.rows = summary->rowsFailed;
        failures.searchPages = summary->searchPagesFailed;
    } else {
        failures.rows = view.Progress().detailsFailed;
    }
    return failures;
}

std::string FailureSummary(const Failures& failures) {
    return "失败：搜索页 " + std::to_string(failures.searchPages) + " 个，详细页 " +
           std::to_string(failures.rows) + " 条，二维码图片 " + std::to_string(failures.images) + " 个";
}

}  // namespace tollenby::cli
