// MainWindow: keyword input, collection settings, time filter, export options, ResultList and the
// status bar, every control under its control name (objectName) so tests and tools find it.
//
// Collection and export threads never touch these widgets: the runs' events reach them through Port(),
// which also mirrors the controls that other threads read (app/main_window_port.h). The window hands a
// run its request when Collect is pressed and tells it of the boxes changed meanwhile, by signals.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/detail_progress.h"
#include "app/keyword_box_fill.h"
#include "app/keyword_box_read.h"
#include "app/keyword_import.h"
#include "app/main_window_port.h"
#include "app/result_table_actions.h"
#include "app/result_table_model.h"
#include "collect/run_request.h"
#include "export/qr_selection.h"

namespace tollenby {

class MainWindow : public QDialog {
    Q_OBJECT

  public:
    // Without a port of its own the window makes a fresh one.
    explicit MainWindow(std::shared_ptr<MainWindowPort> port = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // For the collection and export code. Hold SharedPort() in a thread that may outlive the window.
    MainWindowPort& Port() { return *port_; }
    std::shared_ptr<MainWindowPort> SharedPort() const { return port_; }
    ResultTableModel& ResultModel() { return model_; }
    ResultTableActions& TableActions() { return tableActions_; }
    DetailProgress& Progress() { return progress_; }

    // True while keyword files are read and shown, or the keyword box is read for Collect: the box is
    // read-only and Collect waits meanwhile.
    bool KeywordBoxBusy() const;

    // What Collect asks for, from the boxes as they stand (GUI thread): the keyword box as the port
    // holds it, the page count, the thread count, the time filter, the search host.
    RunRequest CollectRequest();
    int ThreadLimit() const;  // the thread-count box, at least 1
    TimeFilter CheckedTimeFilter() const;

    // A run's keywords and settings put back into the boxes (a stored run carried on): the keyword box
    // shows `keywordsShown` (grouped as ShownKeywordText groups it) a slice per turn, and the port holds
    // `keywordsGbk` once it does; the page count, the thread count and the time filter follow at once.
    struct ShownRequest {
        QString keywordsShown;
        std::shared_ptr<const Text> keywordsGbk;
        int pages = 1;
        int threadLimit = 5;
        TimeFilter timeFilter = TimeFilter::AllTime;
    };
    void ShowRequest(ShownRequest request);

    // GUI-thread reads for the export code. A leading "~" in the path box is the home folder.
    ExportOption CheckedExportOption() const;
    QString PathText() const;
    Text SelectedRegionText() const { return port_->SelectedRegionText(); }

  signals:
    // Hooks for the collection and export work, which connect their handlers to these.
    void CollectClicked();
    void StopClicked();
    void ExportClicked();
    // The boxes a run keeps reading while it goes on.
    void PagesChanged(int pages);
    void ThreadLimitChanged(int limit);
    void TimeFilterChanged(TimeFilter filter);

  public slots:
    // Shows on the widgets what workers wrote through the port. Queued by the port; harmless to call.
    void ApplyPortWrites();
    // The keyword input, read on a thread of its own; the box shows the files' text when it is all in.
    // A drop or import that yields no readable file leaves the box as it was, and the status bar names
    // every file that could not be read. A new drop or import replaces one under way.
    void DropFiles(const QStringList& paths);
    void ImportKeywords();
    void ClearResults();
    void SavePath();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void ConnectControls();
    void MirrorAllControls();
    void StartKeywordImport(const QStringList& paths);
    void KeywordsImported(ImportedKeywords imported);
    void ShowKeywordList(QString shown, std::shared_ptr<const Text> gbk, std::function<void()> then);
    void KeywordBoxEdited();
    void CollectPressed();
    void SetKeywordBoxBusy(bool busy);

    std::shared_ptr<MainWindowPort> port_;
    ResultTableModel model_;  // before the view: outlives it
    std::uint64_t shownRegionVersion_ = 0;

    // Declared in the order the window creates its controls: siblings made later lie on top.
    QGroupBox keywordGroup_{this};
    QPlainTextEdit keywordBox_{&keywordGroup_};
    QGroupBox settingsGroup_{this};
    QLabel pageCountLabel_{&settingsGroup_};
    QLineEdit pageCountBox_{&settingsGroup_};
    QLabel threadCountLabel_{&settingsGroup_};
    QComboBox threadCountBox_{&settingsGroup_};
    QPushButton collectButton_{&settingsGroup_};
    QPushButton stopButton_{&settingsGroup_};
    QPushButton importButton_{&settingsGroup_};
    QPushButton clearButton_{&settingsGroup_};
    QGroupBox timeGroup_{this};
    QRadioButton oneDay_{&timeGroup_};
    QRadioButton oneWeek_{&timeGroup_};
    QRadioButton oneMonth_{&timeGroup_};
    QRadioButton allTime_{&timeGroup_};
    QGroupBox exportGroup_{this};
    QRadioButton exportSpreadsheet_{&exportGroup_};
    QRadioButton exportAllQr_{&exportGroup_};
    QRadioButton exportPersonal_{&exportGroup_};
    QRadioButton exportGroupQr_{&exportGroup_};
    QRadioButton exportByRegion_{&exportGroup_};
    QComboBox regionBox_{&exportGroup_};
    QLineEdit pathBox_{&exportGroup_};
    QPushButton savePathButton_{&exportGroup_};
    QPushButton exportButton_{&exportGroup_};
    QTableView resultList_{this};
    QStatusBar statusBar_{this};
    QLabel pictureBox_{this};
    QLabel hintLabel_{this};
    QButtonGroup timeButtons_{this};
    QButtonGroup exportButtons_{this};
    // After the table and the status bar they work on, so they go first.
    ResultTableActions tableActions_{resultList_};
    DetailProgress progress_{statusBar_, port_};

    // The keyword box. The port holds its text as the box shows it unless keywordsMirrored_ is false:
    // a long text is handed over when Collect is pressed, not copied at every keystroke.
    bool keywordsMirrored_ = true;
    bool keywordBoxLarge_ = false;
    KeywordBoxFill keywordFill_{keywordBox_};
    KeywordBoxRead keywordRead_{keywordBox_};
    // Last: its destructor joins the import threads before anything they report to goes.
    KeywordImport keywordImport_{
        [this](ImportedKeywords imported) { KeywordsImported(std::move(imported)); }};
};

}  // namespace tollenby
