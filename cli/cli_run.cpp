#include "cli/cli_run.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "cli/cli_exports.h"
#include "cli/cli_keywords.h"
#include "cli/cli_run_view.h"
#include "cli/cli_store.h"
#include "cli/interrupts.h"
#include "cli/jsonl_stream.h"
#include "cli/run_failures.h"
#include "collect/collect_texts.h"
#include "collect/collector.h"
#include "collect/search_phase.h"
#include "store/run_recorder.h"
#include "store/store_texts.h"
#include "text/encoding.h"
#include "web/process_address_rule.h"
#include "web/proxy_route.h"

namespace tollenby::cli {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// How long after a first signal the rows already started may still finish before their requests are
// cut: short enough that a service manager's or a container's stop time (10 s and more) is never reached.
constexpr auto kStopGrace = std::chrono::seconds(4);
// How long the end of a command waits for the store to commit what is queued.
constexpr auto kStoreFlushLimit = std::chrono::seconds(30);
// How long a carried-on run waits for the store to hand it over.
constexpr auto kClaimLimit = std::chrono::seconds(30);

// Waits for the run to end, redrawing the progress. The first signal stops it: nothing new is asked
// for, and what still runs after the grace is cut (those rows read "未采集").
template <typename Progress>
void WaitForRun(Collector& collector, Progress tick) {
    std::optional<std::chrono::steady_clock::time_point> stoppedAt;
    bool cut = false;
    while (!collector.WaitUntilIdle(kPollInterval)) {
        const auto now = std::chrono::steady_clock::now();
        if (!stoppedAt && InterruptRequested()) {
            collector.Stop();
            stoppedAt = now;
        } else if (stoppedAt && !cut && now - *stoppedAt >= kStopGrace) {
            collector.Cut();
            cut = true;
        }
        tick();
    }
}

std::string StartFailureText(StartOutcome outcome) {
    if (outcome == StartOutcome::NoKeywords) return AnsiToUtf8(kNoKeywordsMessage);
    return "无法开始采集：无法启动工作线程";
}

// The streamed rows' end: false when standard output could not take them.
bool EndStream(JsonLinesStream& stream, const TableSnapshot& table, ProgressView& view) {
    if (std::string failure = stream.Finish(); !failure.empty()) {
        view.Error("导出失败：" + failure);
        return false;
    }
    if (table.rows.empty()) view.Line(NothingToExportText());
    return true;
}

// The QR images -i chooses, their failures counted; false when the folder refused them.
bool DownloadRunImages(const CliOptions& options, const TableSnapshot& table, ProgressView& view,
                       const RunProgress& collected, Failures& failures) {
    DownloadCounts counts = DownloadImages(options, table, view, collected, failures);
    failures.images = counts.failed;
    if (counts.folderFailure.empty()) {
        view.Line(AnsiToUtf8(DownloadDoneLabel(counts)));
        return true;
    }
    // The folder refused the images: as much an unwritten export as a refused data file.
    view.Error(AnsiToUtf8(DownloadDoneLabel(counts)));
    return false;
}

// Collects `request`, recording it in `store` when there is one, then writes what was collected.
int CollectAndExport(const CliOptions& options, RunRequest request, store::RunStore* store,
                     ProgressView& view, std::FILE* standardOutput) {
    auto runView = std::make_shared<CliRunView>([&view](const Text& status) { view.Status(status); });
    CollectorOptions collectorOptions;
    collectorOptions.completionPause = std::chrono::milliseconds(0);  // no window to hold the text up for
    Collector collector(collectorOptions);
    collector.AddObserver(runView);
    if (store) collector.AddObserver(std::make_shared<RunRecorder>(*store));
    // -o - -f jsonl: each row goes out as soon as it and the rows before it are finished.
    std::shared_ptr<JsonLinesStream> stream;
    if (options.ToStandardOutput() && options.formats[0] == ExportFormat::JsonLines) {
        stream = std::make_shared<JsonLinesStream>(standardOutput, collector.Table(), options.unique);
        collector.AddObserver(stream);
    }
    if (StartOutcome started = collector.Start(std::move(request)); started != StartOutcome::Started) {
        view.Error(StartFailureText(started));
        return started == StartOutcome::NoKeywords ? kExitUsage : kExitSomeFailed;
    }

    Failures failures;
    WaitForRun(collector, [&] {
        failures = CountRunFailures(*runView);
        view.Tick(runView->Progress(), failures);
    });
    view.Finish();
    failures = CountRunFailures(*runView);

    TableSnapshot table = SnapshotTable(collector.Table());
    if (options.unique) KeepFirstOfEachAddress(table);
    bool exported = stream ? EndStream(*stream, table, view)
                           : WriteExports(options, table, view, standardOutput) != ExportOutcome::Failed;
    // After a first signal no new request is made, so the images are left out.
    if (options.images && !InterruptRequested() && !table.rows.empty())
        exported = DownloadRunImages(options, table, view, runView->Progress(), failures) && exported;
    if (failures.Total() > 0) view.Line(FailureSummary(failures));
    if (InterruptRequested()) {
        view.Line("已中断：共采集 " + std::to_string(table.rows.size()) + " 条结果");
        return InterruptExitCode();
    }
    if (!exported) return kExitExportFailed;
    return failures.Total() > 0 ? kExitSomeFailed : kExitSuccess;
}

// Waits for the store to commit what the command queued; a store that cannot keep up is said once.
void FlushStore(store::RunStore* store, ProgressView& view) {
    if (store && store->Flush(kStoreFlushLimit) == store::FlushOutcome::TimedOut)
        view.Error(StoreFailedText(store::StoreTimeOutText()));
}

std::string OutputProblem(const CliOptions& options) {
    if (options.ToStandardOutput()) return {};
    return OutputFolderProblem(options.output);
}

// The store a run is recorded in, and what a second signal does with it before the process ends: a
// flush, so that every row finished by then is kept.
struct RecordingStore {
    explicit RecordingStore(std::unique_ptr<store::RunStore> opened)
        : store(std::move(opened)), lastWords([raw = store.get()](std::chrono::milliseconds limit) {
              if (raw) raw->Flush(limit);
          }) {}
    std::unique_ptr<store::RunStore> store;
    LastWordsScope lastWords;  // after the store: it is gone before the store closes
};

// Whether the store's failure may be said yet, and whether it has been.
struct StoreNotice {
    std::atomic<bool> armed{false};
    std::atomic<bool> said{false};
};

std::string RunNumberText(store::RunId id) {
    return "编号为 " + std::to_string(id) + " 的采集";
}

// The run --resume carries on: the one named, else the newest stopped or interrupted one. Its listing,
// or the exit code when there is none to carry on.
int ChooseRunToResume(const CliOptions& options, store::RunStore& store, ProgressView& view,
                      store::RunListing& chosen) {
    store::StoreResult<std::optional<store::RunListing>> found =
        options.resumeRun ? FindRun(store, *options.resumeRun) : store.LatestResumableRun();
    if (!found.ok()) {
        view.Error(found.error);
        return kExitStoreUnreadable;
    }
    if (!*found.value) {
        view.Error(options.resumeRun
                       ? store::NoSuchRunText(*options.resumeRun) + "（--list-runs 列出所有采集）"
                       : "记录库中没有可以继续的采集（没有停止或中断的采集）");
        return kExitUsage;
    }
    chosen = std::move(**found.value);
    switch (chosen.state) {
        case store::RunState::Running:
            view.Error(RunNumberText(chosen.id) + "正在另一个进程中进行，不能继续");
            return kExitUsage;
        case store::RunState::Finished:
            view.Error(RunNumberText(chosen.id) + "已经完成，无需继续（用 --export-run " +
                       std::to_string(chosen.id) + " 再次导出）");
            return kExitUsage;
        case store::RunState::Stopped:
        case store::RunState::Interrupted:
            break;
    }
    return kExitSuccess;
}

// Takes the run over for this process before anything is asked of the site, so that two commands never
// carry one run on at once. A store that cannot be written takes nothing: the run goes on without it.
int ClaimRun(store::RunStore& store, store::RunId id, ProgressView& view) {
    store::StoreResult<store::RunId> claimed = store.WaitForRunId(store.ContinueRun(id), kClaimLimit);
    if (claimed.ok() || store.Failure()) return kExitSuccess;
    view.Error("无法继续" + RunNumberText(id) + "：" + claimed.error);
    return kExitUsage;
}

}  // namespace

int ResumeCollection(const CliOptions& options, ProgressView& view, std::FILE* standardOutput) {
    if (std::string problem = OutputProblem(options); !problem.empty()) {
        view.Error("导出失败：" + problem);
        return kExitExportFailed;
    }
    // A store that cannot be written still reads, and the run goes on without recording; that is said
    // once, and only when the run is sure to go on.
    auto notice = std::make_shared<StoreNotice>();
    auto say = [notice, &view](const std::string& reason) {
        if (notice->armed.load() && !notice->said.exchange(true)) view.Error(StoreFailedText(reason));
    };
    HistoryStore history = OpenStoreForHistory(options, say);
    if (!history.error.empty() || history.missing) {
        view.Error(history.missing ? "记录库 " + history.path + " 还不存在：没有可以继续的采集"
                                   : history.error);
        return history.missing ? kExitUsage : kExitStoreUnreadable;
    }
    RecordingStore recording(std::move(history.store));
    store::RunStore& store = *recording.store;

    store::RunListing chosen;
    if (int code = ChooseRunToResume(options, store, view, chosen); code != kExitSuccess) return code;
    notice->armed = true;
    if (std::optional<std::string> failure = store.Failure()) say(*failure);
    if (int code = ClaimRun(store, chosen.id, view); code != kExitSuccess) return code;
    store::StoreResult<store::StoredRun> stored = store.LoadRun(chosen.id);
    if (!stored.ok()) {
        view.Error(stored.error);
        return kExitStoreUnreadable;
    }
    view.Line("继续" + RunNumberText(chosen.id) + "：已列出 " + std::to_string(chosen.counts.rowsListed) +
              " 条，完成 " + std::to_string(chosen.counts.rowsFinished) + " 条");
    RunRequest request = ResumeRequestOf(*stored.value);
    request.fetch.proxy = ProcessProxyRoute();
    request.fetch.maxRate = options.rate;
    // The stored run's host, not --host: pages may send it where its own site's kind of network allows.
    SetProcessSearchHost(request.host.empty() ? SearchHost() : AnsiToUtf8(request.host));
    if (options.newOnly) request.known = KnownInStore(store);
    const int code = CollectAndExport(options, std::move(request), &store, view, standardOutput);
    FlushStore(&store, view);
    return code;
}

int RunCollection(const CliOptions& options, const std::vector<std::string>& keywords, ProgressView& view,
                  std::FILE* standardOutput) {
    if (std::string problem = OutputProblem(options); !problem.empty()) {
        view.Error("导出失败：" + problem);
        return kExitExportFailed;
    }
    RecordingStore recording(
        OpenStoreForRun(options, [&view](const std::string& text) { view.Error(text); }));
    store::RunStore* store = recording.store.get();

    RunRequest request;
    request.keywords = std::make_shared<const Text>(KeywordBoxText(keywords));
    request.pages = LeadingInteger(Utf8ToLocal(options.pagesText));
    request.threadLimit = options.threads;
    request.timeFilter = options.since;
    if (options.host) request.host = Utf8ToLocal(*options.host);
    request.fetch.retry.extraTries = options.retries;
    request.fetch.proxy = ProcessProxyRoute();
    request.fetch.maxRate = options.rate;
    // Pages may send the run to the search host's kind of network and to public addresses, nowhere else.
    SetProcessSearchHost(options.host ? *options.host : SearchHost());
    if (options.newOnly && store) request.known = KnownInStore(*store);
    const int code = CollectAndExport(options, std::move(request), store, view, standardOutput);
    FlushStore(store, view);
    return code;
}

}  // namespace tollenby::cli
