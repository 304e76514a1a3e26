// One command-line run: collection through the same Collector and SearchJob as the window, then the
// chosen exports and the QR image download, with progress and the exit code.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "cli/progress_view.h"

namespace tollenby::cli {

// Runs collection for `keywords` (UTF-8, at least one) with `options`, writes the exports (to
// `standardOutput` for "-o -") and returns the exit code. The proxy route must be set before.
int RunCollection(const CliOptions& options, const std::vector<std::string>& keywords, ProgressView& view,
                  std::FILE* standardOutput);

// --resume: carries the chosen stored run on with its stored keywords and settings, recording it in the
// same stored run, and writes the exports the command line chooses. Returns the exit code (2 when there
// is no such run to carry on).
int ResumeCollection(const CliOptions& options, ProgressView& view, std::FILE* standardOutput);

}  // namespace tollenby::cli
