// MainWindow's side of the collection runs: what the runs' events change on the window, and what other
// threads may read of the window.
//
// The port observes the Collector. An event takes effect in the port's state at once (a read right
// after sees it) and reaches the widgets through one coalesced queued call. The result table is the
// Collector's, shared with the table model, which polls it. Reads for the export code come from a
// mirror that the window refreshes on its own thread whenever a control changes, so they never wait for
// the GUI thread. After Detach() (the window is closing) the port keeps working in memory and posts
// nothing, so late events neither block nor crash.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "collect/result_rows.h"
#include "collect/run_display.h"
#include "collect/run_events.h"
#include "export/qr_selection.h"
#include "text/gbk_text.h"

namespace tollenby {

class MainWindow;

// Rows finished of rows listed in the run of the moment, for the progress bar.
struct DetailProgressCounts {
    bool running = false;      // from the run's start until it completes, stops or ends
    std::size_t listed = 0;    // rows listed (a re-collection's rows, a carried-on run's rows put back)
    std::size_t finished = 0;  // of those, rows whose page was read or failed
};

class MainWindowPort : public RunObserver {
  public:
    MainWindowPort();

    // --- GUI thread: the window mirrors its controls here. ---
    void Attach(MainWindow* window);
    void Detach();
    // The box's text as toPlainText or toRawText gives it; converted to GBK by the first reader.
    void MirrorKeywords(const QString& boxText);
    // The box's text already as GBK (lines ended by CR LF), as an import makes it off the GUI thread.
    void MirrorKeywordList(std::shared_ptr<const Text> gbk);
    void MirrorExportOption(ExportOption option);
    void MirrorPath(const QString& path);
    void MirrorRegionSelection(std::uint64_t itemsVersion, int index);

    // What the window must show, taken on the GUI thread when the queued call arrives.
    struct Pending {
        std::optional<Text> status;
        std::optional<bool> collectEnabled;
        std::optional<TextArray> regionItems;  // selection of the first item follows
        std::uint64_t regionVersion = 0;
    };
    Pending TakePending();

    // The window's own writes (its ready and import texts), and those of the events, from any thread.
    void SetStatusText(const Text& text);
    void SetCollectEnabled(bool enabled);
    void SetRegionItems(const TextArray& items);

    // --- Any thread: reads. ---
    // The keyword box as GBK, lines ended by CR LF, shared rather than copied: a run keeps this one
    // text for its search pages, so a list of millions of keywords is held once.
    std::shared_ptr<const Text> KeywordSnapshot();
    Text KeywordText() { return *KeywordSnapshot(); }
    // Whether the keyword box holds nothing at all; cheap, without converting anything.
    bool KeywordBoxEmpty();
    Text StatusText();
    bool CollectEnabled();
    TextArray RegionItems();
    Text SelectedRegionText();  // empty when nothing is selected
    ExportOption CheckedExportOption();
    QString PathText();  // native path, as typed or chosen; a leading "~" is the home folder
    DetailProgressCounts Progress();

    const std::shared_ptr<ResultRows>& Rows() const { return rows_; }

    // RunObserver.
    void RunStarted(const RunStart& start) override;
    void RowsListed(const ListedRows& rows) override;
    void RowFinished(const FinishedRow& row) override;
    void PhaseChanged(RunId run, const RunPhase& phase) override;
    void RunEnded(const RunSummary& summary) override;

  private:
    void ApplyLocked(const WindowChange& change);
    void PostApplyLocked();

    std::mutex lock_;
    MainWindow* window_ = nullptr;  // null once detached
    bool applyPosted_ = false;

    // Mirrored controls. The keyword box is kept as the window's own text and converted on the first
    // reader's thread (QString copies are cheap and safe to hand between threads); the GBK form is then
    // kept in its place, shared with the runs that read it, and the QString let go.
    QString keywords_;
    std::shared_ptr<const Text> keywordsGbk_;  // null until converted
    bool keywordsEmpty_ = true;
    std::uint64_t keywordsVersion_ = 0;
    ExportOption exportOption_ = ExportOption::Spreadsheet;
    QString path_;

    // What the window shows; the widgets follow.
    Text status_;
    bool collectEnabled_ = true;
    TextArray regionItems_;
    std::optional<std::size_t> regionSelection_;
    std::uint64_t regionVersion_ = 0;
    Pending pending_;
    DetailProgressCounts progress_;

    std::shared_ptr<ResultRows> rows_;  // the Collector's table, shared with the table model
};

}  // namespace tollenby
