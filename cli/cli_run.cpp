#include "cli/cli_run.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "cli/cli_keywords.h"
#include "cli/interrupts.h"
#include "cli/run_failures.h"
#include "collect/collector.h"
#include "collect/search_phase.h"
#include "export/csv_writer.h"
#include "export/download_job.h"
#include "export/download_jobs.h"
#include "export/jsonl_writer.h"
#include "export/qr_selection.h"
#include "export/table_export.h"
#include "text/encoding.h"
#include "web/proxy_route.h"

namespace tollenby::cli {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Waits for `idle`, redrawing the progress and turning the first Ctrl-C into `stop` (once).
template <typename Idle, typename Stop, typename Progress>
void WaitWatchingInterrupts(Idle idle, Stop stop, Progress tick) {
    bool stopped = false;
    while (!idle()) {
        if (!stopped && InterruptRequested()) {
            stop();
            stopped = true;
        }
        tick();
    }
}

std::string OutputFolderProblem(const std::string& folder) {
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) return "输出文件夹 " + folder + " 不存在";
    if (!std::filesystem::is_directory(folder, error)) return folder + " 不是文件夹";
    return {};
}

// Writes every chosen format; false when one of them could not be written.
bool WriteExports(const CliOptions& options, const TableSnapshot& table, ProgressView& view,
                  std::FILE* standardOutput) {
    if (options.ToStandardOutput()) {
        const std::string name = "标准输出";
        WriteResult result =
            options.formats[0] == ExportFormat::Csv
                ? WriteCsvTo(standardOutput, name, table.rows, ColumnTitleTexts(),
                             {.byteOrderMark = options.csvByteOrderMark, .guardFormulas = !options.csvRaw})
                : WriteJsonLinesTo(standardOutput, name, table.rows, table.reasons);
        if (!result) view.Error("导出失败：" + result.reason);
        return result.ok;
    }
    bool allWritten = true;
    for (ExportFormat format : options.formats) {
        const std::string path = (std::filesystem::path(options.output) / ExportFileName(format)).string();
        WriteResult result =
            WriteTable(format, table, path,
                       {.csvByteOrderMark = options.csvByteOrderMark, .csvGuardFormulas = !options.csvRaw});
        if (result) {
            view.Line("已导出 " + path + "（" + std::to_string(table.rows.size()) + " 条）");
        } else {
            view.Error("导出失败：" + result.reason);
            allWritten = false;
        }
    }
    return allWritten;
}

DownloadCounts DownloadImages(const CliOptions& options, const ResultRows& rows, ProgressView& view,
                              const RunProgress& collected, const Failures& failures) {
    const std::vector<QrRowTexts> all = QrRowsOf(rows);
    const Text region = Utf8ToLocal(options.images->region);
    const TextArray addresses = SelectQrAddresses(options.images->option, region, all);
    DownloadCounts counts;
    DownloadJobIo io;
    io.retry.extraTries = options.retries;
    io.threads = options.threads;
    io.rows = SelectQrRows(options.images->option, region, all);  // for images.csv
    io.guardIndexFormulas = !options.csvRaw;
    io.folder = options.output;
    DownloadJobView jobView;
    jobView.imageStarting = [&view](std::size_t number) { view.Activity(DownloadingLabel(number)); };
    DownloadJobs jobs;
    // The one job of the run, so its folder is never busy; were it, the run would say so.
    if (!jobs.Start(io.folder,
                    [&](std::stop_token stop) { counts = RunDownloadJob(addresses, io, jobView, stop); }))
        counts.folderFailure = std::string(kFolderBusyMessage);
    WaitWatchingInterrupts([&] { return jobs.WaitUntilIdle(kPollInterval); }, [&] { jobs.Stop(); },
                           [&] { view.Tick(collected, failures); });
    view.Activity({});  // the final text follows as a line of its own
    view.Finish();
    return counts;
}

}  // namespace

int RunCollection(const CliOptions& options, const std::vector<std::string>& keywords, ProgressView& view,
                  std::FILE* standardOutput) {
    if (!options.ToStandardOutput()) {
        if (std::string problem = OutputFolderProblem(options.output); !problem.empty()) {
            view.Error("导出失败：" + problem);
            return kExitExportFailed;
        }
    }

    RunRequest request;
    request.keywords = std::make_shared<const Text>(KeywordBoxText(keywords));
    request.pages = LeadingInteger(Utf8ToLocal(options.pagesText));
    request.threadLimit = options.threads;
    request.timeFilter = options.since;
    if (options.host) request.host = Utf8ToLocal(*options.host);
    request.fetch.retry.extraTries = options.retries;
    request.fetch.proxy = ProcessProxyRoute();

    auto runView = std::make_shared<CliRunView>([&view](const Text& status) { view.Status(status); });
    CollectorOptions collectorOptions;
    collectorOptions.completionPause = std::chrono::milliseconds(0);  // no window to hold the text up for
    Collector collector(collectorOptions);
    collector.AddObserver(runView);
    if (collector.Start(std::move(request)) != StartOutcome::Started) return kExitUsage;

    Failures failures;
    WaitWatchingInterrupts([&] { return collector.WaitUntilIdle(kPollInterval); }, [&] { collector.Stop(); },
                           [&] {
                               failures = CountRunFailures(*runView);
                               view.Tick(runView->Progress(), failures);
                           });
    view.Finish();
    failures = CountRunFailures(*runView);

    const TableSnapshot table = SnapshotTable(collector.Table());
    bool exported = WriteExports(options, table, view, standardOutput);

    // After a Ctrl-C no new request is made, so the images are left out.
    if (options.images && !InterruptRequested()) {
        DownloadCounts counts =
            DownloadImages(options, collector.Table(), view, runView->Progress(), failures);
        failures.images = counts.failed;
        if (counts.folderFailure.empty()) {
            view.Line(AnsiToUtf8(DownloadDoneLabel(counts)));
        } else {
            // The folder refused the images: as much an unwritten export as a refused data file.
            view.Error(AnsiToUtf8(DownloadDoneLabel(counts)));
            exported = false;
        }
    }
    if (failures.Total() > 0) view.Line(FailureSummary(failures));
    if (InterruptRequested()) {
        view.Line("已中断：共采集 " + std::to_string(table.rows.size()) + " 条结果");
        return kInterruptedExitCode;
    }
    if (!exported) return kExitExportFailed;
    return failures.Total() > 0 ? kExitSomeFailed : kExitSuccess;
}

}  // namespace tollenby::cli
