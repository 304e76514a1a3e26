// What a command writes once it has a table: the chosen formats (files, or standard output for -o -)
// and the QR images, for a run that just ended and for a run read back from the store alike.
#pragma once

#include <cstdio>
#include <string>

#include "cli/cli_options.h"
#include "cli/progress_view.h"
#include "export/download_job.h"
#include "export/table_export.h"

namespace tollenby::cli {

// Empty when `folder` can take files: one is made in it and removed again before anything is asked of
// the site. Otherwise why not, in Chinese (UTF-8).
std::string OutputFolderProblem(const std::string& folder);

// --unique: the first row of each detail address, the others left out, IDs renumbered from 1 in order.
// Rows without an address are kept, each on its own.
void KeepFirstOfEachAddress(TableSnapshot& table);

enum class ExportOutcome {
    Written,  // every chosen format was written
    Empty,    // the table had no row: nothing was written and files already there keep their bytes
    Failed,   // a format could not be written (the reason went to standard error)
};

// Writes every chosen format of `table` (with --unique applied by the caller), one line each; for -o -
// the one text format to `standardOutput`. An empty table writes nothing and says so.
ExportOutcome WriteExports(const CliOptions& options, const TableSnapshot& table, ProgressView& view,
                           std::FILE* standardOutput);

// The line said for a table with no row.
std::string NothingToExportText();

// Downloads the QR images of `table` that -i chooses into the output folder, redrawing the progress
// from `collected` and `failures`; a first signal stops it.
DownloadCounts DownloadImages(const CliOptions& options, const TableSnapshot& table, ProgressView& view,
                              const RunProgress& collected, const Failures& failures);

}  // namespace tollenby::cli
