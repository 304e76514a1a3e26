// The relay between a Collector and the store's recorder: events before the store has opened are kept
// (with copies of what is valid only during the call) and replayed in order, later ones pass straight on.
#include "app/recorder_relay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "collect/run_request.h"

namespace tollenby {
namespace {

// Writes down each event it hears, with what identifies it.
class Listener : public RunObserver {
  public:
    void RunStarted(const RunStart& start) override {
        heard.push_back("start " + std::to_string(start.run) + " " +
                        (start.request && start.request->keywords ? *start.request->keywords : "-") + " " +
                        std::to_string(start.restored.size()));
    }
    void RowsListed(const ListedRows& rows) override {
        heard.push_back("listed " + std::to_string(rows.run) + " " + rows.rows.at(0).url);
    }
    void SearchPageFinished(const SearchPageDone& page) override {
        heard.push_back("page " + std::to_string(page.page));
    }
    void RowFinished(const FinishedRow& row) override {
        heard.push_back("finished " + std::to_string(row.row));
    }
    void RunEnded(const RunSummary& summary) override {
        heard.push_back("ended " + std::to_string(summary.run));
    }

    std::vector<std::string> heard;
};

// Run `run`'s start, its request gone once the call has returned.
void Start(RecorderRelay& relay, RunId run, bool recollection = false) {
    RunRequest request;
    request.keywords = std::make_shared<const Text>("kw" + std::to_string(run));
    relay.RunStarted({.run = run,
                      .recollection = recollection,
                      .keywordCount = 1,
                      .request = &request,
                      .restored = {7, 8}});
}

TEST(RecorderRelay, KeepsEventsUntilConnectedThenReplaysThemInOrderAndPassesTheRest) {
    RecorderRelay relay;
    Start(relay, 1);
    relay.RowsListed({.run = 1, .keywordNo = 1, .page = 1, .rows = {{.row = 5, .url = "http://a/1"}}});
    relay.SearchPageFinished({.run = 1, .keywordNo = 1, .page = 1, .read = true, .hits = 1});
    relay.RowFinished({.run = 1, .row = 5});
    auto listener = std::make_shared<Listener>();
    relay.Connect(listener);
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{"start 1 kw1 2", "listed 1 http://a/1", "page 1", "finished 5"}));
    relay.RunEnded({.run = 1});
    Start(relay, 2, true);
    EXPECT_EQ(listener->heard.back(), "start 2 kw2 2");
    EXPECT_EQ(listener->heard.size(), 6u);
    EXPECT_EQ(relay.RunsStarted(), 1u) << "a re-collection is no run of its own";
    EXPECT_EQ(relay.AnyRunsStarted(), 2u);

    relay.Disconnect();
    relay.RunEnded({.run = 2});
    EXPECT_EQ(listener->heard.size(), 6u);
}

TEST(RecorderRelay, WithoutAStoreDropsWhatItKeptAndKeepsNothingMore) {
    RecorderRelay relay;
    Start(relay, 1);
    relay.Connect(nullptr);
    relay.RunEnded({.run = 1});
    auto late = std::make_shared<Listener>();
    relay.Connect(late);
    EXPECT_TRUE(late->heard.empty()) << "nothing was kept once the store was known to be missing";
    EXPECT_EQ(relay.RunsStarted(), 1u);
}

}  // namespace
}  // namespace tollenby
