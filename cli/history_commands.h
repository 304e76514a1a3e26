// The commands that read or change the store without collecting: --list-runs, --export-run ID and
// --delete-run ID. Each returns the exit code.
#pragma once

#include <cstdio>
#include <string>

#include "cli/cli_options.h"
#include "cli/progress_view.h"
#include "store/run_records.h"

namespace tollenby::cli {

// One line of --list-runs, LF included; tab-separated: the number, the start in local time, the state
// (running, finished, stopped, interrupted), rows listed, rows finished, rows failed, search pages
// failed, the keyword count, and the first keywords joined by "、" (with "…" when there are more).
std::string RunListingLine(const store::RunListing& run);

int ListRuns(const CliOptions& options, ProgressView& view, std::FILE* standardOutput);
int ExportRun(const CliOptions& options, ProgressView& view, std::FILE* standardOutput);
int DeleteRun(const CliOptions& options, ProgressView& view);

}  // namespace tollenby::cli
