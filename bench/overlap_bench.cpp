// Whole collection runs at internet distance against a directory whose keywords share entries (the demo
// site's shared-entry mode), every page behind bench/latency_proxy.h (50 ms round trip) and 20 ms of
// the site's time per answer.
//
//   SharedEntries/keywords/pages/workers/https: wall time from Collect to the run's end against
//     ideal = ceil((S + D) / w) x (rtt + server), S the search pages, D the distinct detail pages among
//     the rows listed (the first run, which also opens the connections, the best and the worst); what
//     the site saw (search and detail requests: the second is D when each distinct page is fetched
//     once) and the connections opened through the proxies in a run, at most.
//   BusySite/keywords/pages/workers/k: the same kind of run against a site that answers 429 with
//     "Retry-After: 1" to a request arriving while more than k are being answered: rows failed, the
//     share of the site's requests it refused, and the wall time against the same ideal.
//
//     build/bench/overlap_bench
//
// Over HTTP one site serves the search and the detail pages behind one proxy. The program asks for
// search pages over http only, so over HTTPS the detail pages come from a secure twin of the site (the
// same entries) behind a second proxy at the same distance. Each benchmark keeps one Collector for all
// its runs, as a window does: the first run also starts the workers and compiles their patterns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "bench/distant_site.h"
#include "collect/collect_texts.h"
#include "collect/collector.h"
#include "demo/demo_site.h"
#include "tests/support/memory_front_end.h"
#include "text/encoding.h"
#include "web/fetch_control.h"

namespace tollenby {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kRoundTrip{50};
constexpr milliseconds kServerTime{20};

// The front end and the Collector of a benchmark's runs.
struct Front {
    std::shared_ptr<MemoryFrontEnd> port = std::make_shared<MemoryFrontEnd>();
    Collector collector{CollectorOptions{milliseconds(0), false}};

    Front(const Text& keywords, int pages, int workers, const std::string& host) {
        port->SetKeywordText(keywords);
        port->SetPageCountText(std::to_string(pages));
        port->SetThreadCountText(std::to_string(workers));
        port->SetHost(host);
        port->Attach(collector);
    }
    void Collect() { port->Collect(); }
    void WaitUntilIdle() { collector.WaitUntilIdle(std::chrono::minutes(10)); }
};

// The search site and, over HTTPS, the secure twin that serves the detail pages.
struct Directory {
    bench::DistantSite search;
    bench::DistantSite secure;
    bool overHttps = false;

    bool Start(bool https) {
        overHttps = https;
        if (!search.Start(kRoundTrip, kServerTime, false)) return false;
        search.site->SetSharedEntries(demo::kDefaultSharedPool);
        if (!https) return true;
        if (!secure.Start(kRoundTrip, kServerTime, true)) return false;
        secure.site->SetSharedEntries(demo::kDefaultSharedPool);
        search.site->SetLinkBase(secure.Base());
        return true;
    }
    demo::DemoSite& DetailSite() { return overHttps ? *secure.site : *search.site; }
    std::string DetailBase() const { return overHttps ? secure.Base() : search.Base(); }
    int SearchConnections() const { return search.proxy->ConnectionsOpened(); }
    int DetailConnections() const { return overHttps ? secure.proxy->ConnectionsOpened() : 0; }
    void ResetRecords() {
        search.site->ResetRecords();
        if (overHttps) secure.site->ResetRecords();
    }
};

// The keywords of a run and what the site holds for them.
struct Job {
    Text keywordText;  // one keyword per line
    std::size_t searchPages = 0;
    std::size_t hits = 0;      // rows the run lists
    std::size_t distinct = 0;  // distinct detail pages among them
};

Job JobFor(const demo::DemoSite& site, int keywords, int pages) {
    Job job;
    std::set<std::string> urls;
    for (int i = 0; i < keywords; ++i) {
        const std::string keyword = "bench" + std::to_string(i);
        job.keywordText += keyword + "\r\n";
        for (int page = 1; page <= pages; ++page) {
            ++job.searchPages;
            for (const demo::DemoEntry& entry : site.ExpectedEntries(keyword, page)) {
                ++job.hits;
                urls.insert(entry.url);
            }
        }
    }
    job.distinct = urls.size();
    return job;
}

double Ideal(const Job& job, int workers) {
    const double waves = std::ceil(double(job.searchPages + job.distinct) / workers);
    return waves * std::chrono::duration<double>(kRoundTrip + kServerTime).count();
}

// What one run came to.
struct RunFigures {
    double seconds = 0;
    std::size_t rows = 0;
    std::size_t rowsFailed = 0;
    std::size_t rowsWrong = 0;  // read, but not what the site holds
    std::size_t searchPagesFailed = 0;
    std::size_t searchRequests = 0;
    std::size_t detailRequests = 0;
    std::size_t requests = 0;  // every request both sites saw
    std::size_t refused = 0;
    int searchConnections = 0;
    int detailConnections = 0;
};

// Every row read must hold what the site holds for its entry (a row that took another row's cells too).
void JudgeRows(Front& front, const std::string& detailBase, RunFigures& figures) {
    ResultRows& rows = front.port->Rows();
    figures.rows = rows.Count();
    for (std::size_t row = 0; row < figures.rows; ++row) {
        if (rows.CellAt(row, kColumnStatus) != kRowDoneText) {
            ++figures.rowsFailed;
            continue;
        }
        const std::string url = AnsiToUtf8(rows.CellAt(row, kColumnUrl));
        const auto id = static_cast<std::uint32_t>(std::stoul(url.substr(url.rfind('/') + 1)));
        const demo::DemoEntry expected = demo::DetailOf(id, detailBase);
        if (!expected.deleted && AnsiToUtf8(rows.CellAt(row, kColumnQrImage)) != expected.qrImage)
            ++figures.rowsWrong;
    }
}

RunFigures RunOnce(Front& front, Directory& directory) {
    directory.ResetRecords();
    const int searchBefore = directory.SearchConnections();
    const int detailBefore = directory.DetailConnections();
    const std::size_t runsBefore = front.port->RunSummaries().size();
    const auto start = Clock::now();
    front.Collect();
    front.WaitUntilIdle();
    RunFigures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<RunSummary> summaries = front.port->RunSummaries();
    if (summaries.size() > runsBefore) figures.searchPagesFailed = summaries.back().searchPagesFailed;
    JudgeRows(front, directory.DetailBase(), figures);
    for (demo::DemoSite* site : {&*directory.search.site, &directory.DetailSite()}) {
        figures.searchRequests += site->RequestTargetsStartingWith("/cse/search").size();
        figures.detailRequests += site->RequestTargetsStartingWith("/detail/").size();
        figures.requests += site->Requests().size();
        figures.refused += site->RefusedCount();
        if (!directory.overHttps) break;  // one site serves both
    }
    figures.searchConnections = directory.SearchConnections() - searchBefore;
    figures.detailConnections = directory.DetailConnections() - detailBefore;
    return figures;
}

void SharedEntries(benchmark::State& state) {
    const int keywords = static_cast<int>(state.range(0));
    const int pages = static_cast<int>(state.range(1));
    const int workers = static_cast<int>(state.range(2));
    const bool https = state.range(3) != 0;
    InitHttp();
    Directory directory;
    if (!directory.Start(https)) return state.SkipWithError("a site or proxy did not start");
    const Job job = JobFor(*directory.search.site, keywords, pages);
    Front front(job.keywordText, pages, workers, directory.search.HostPort());
    double first = 0;
    double best = 1e9;
    double worst = 0;
    RunFigures most;  // the largest count of each kind over the runs
    for (auto _ : state) {
        const RunFigures run = RunOnce(front, directory);
        if (run.rows != job.hits || run.rowsFailed != 0 || run.rowsWrong != 0) {
            std::fprintf(stderr, "rows %zu of %zu, failed %zu, wrong %zu\n", run.rows, job.hits,
                         run.rowsFailed, run.rowsWrong);
            return state.SkipWithError("the run did not read every row as the site holds it");
        }
        state.SetIterationTime(run.seconds);
        if (first == 0) first = run.seconds;
        best = std::min(best, run.seconds);
        worst = std::max(worst, run.seconds);
        most.searchRequests = std::max(most.searchRequests, run.searchRequests);
        most.detailRequests = std::max(most.detailRequests, run.detailRequests);
        most.searchConnections = std::max(most.searchConnections, run.searchConnections);
        most.detailConnections = std::max(most.detailConnections, run.detailConnections);
    }
    const double ideal = Ideal(job, workers);
    state.counters["S"] = double(job.searchPages);
    state.counters["D"] = double(job.distinct);
    state.counters["hits"] = double(job.hits);
    state.counters["ideal_s"] = ideal;
    state.counters["first_vs_ideal"] = first / ideal;
    state.counters["best_vs_ideal"] = best / ideal;
    state.counters["worst_vs_ideal"] = worst / ideal;
    state.counters["search_req"] = double(most.searchRequests);
    state.counters["detail_req"] = double(most.detailRequests);
    state.counters["conns"] = most.searchConnections + most.detailConnections;
    if (https) {
        state.counters["conns_search"] = most.searchConnections;
        state.counters["conns_detail"] = most.detailConnections;
    }
}
BENCHMARK(SharedEntries)
    ->ArgNames({"keywords", "pages", "w", "https"})
    ->Args({40, 2, 10, 0})
    ->Args({40, 2, 10, 1})
    ->Args({200, 1, 20, 0})
    ->Args({200, 1, 20, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BusySite(benchmark::State& state) {
    const int keywords = static_cast<int>(state.range(0));
    const int pages = static_cast<int>(state.range(1));
    const int workers = static_cast<int>(state.range(2));
    const int answering = static_cast<int>(state.range(3));
    InitHttp();
    Directory directory;
    if (!directory.Start(false)) return state.SkipWithError("the site or its proxy did not start");
    directory.search.site->SetBusyAbove(answering);
    const Job job = JobFor(*directory.search.site, keywords, pages);
    Front front(job.keywordText, pages, workers, directory.search.HostPort());
    RunFigures worst;  // the run with the most rows failed
    for (auto _ : state) {
        const RunFigures run = RunOnce(front, directory);
        state.SetIterationTime(run.seconds);
        if (run.rowsWrong != 0) return state.SkipWithError("a row read is not what the site holds");
        if (run.rowsFailed + run.searchPagesFailed >= worst.rowsFailed + worst.searchPagesFailed) worst = run;
    }
    state.counters["rows"] = double(worst.rows);
    state.counters["hits"] = double(job.hits);
    state.counters["rows_failed"] = double(worst.rowsFailed);
    state.counters["search_failed"] = double(worst.searchPagesFailed);
    state.counters["requests"] = double(worst.requests);
    state.counters["refused_429"] = double(worst.refused);
    state.counters["refused_share"] = worst.requests ? double(worst.refused) / double(worst.requests) : 0;
    state.counters["wall_s"] = worst.seconds;
    state.counters["vs_ideal"] = worst.seconds / Ideal(job, workers);
}
BENCHMARK(BusySite)
    ->ArgNames({"keywords", "pages", "w", "k"})
    ->Args({40, 2, 20, 4})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tollenby

BENCHMARK_MAIN();
