/*
 * Builds the main window's fixed-position controls, connects them, and keeps a MainWindowPort in
 * step, so worker threads read settings and post status through the port instead of touching
 * widgets. Construction places and wires the controls, copies the keyword text, export option and
 * path into the port, attaches the window, then shows any pending port writes; the destructor
 * detaches. Keyword files arrive by drop or import. keywordImport_ reads them, keywordFill_ shows
 * them a slice at a time, and only then is the list mirrored. While any of the three keyword
 * helpers runs, the box is read-only and Collect is off. A keyword text above a size limit is not
 * copied at each edit; keywordRead_ reads it back when Collect is pressed.
 */
#include "app/main_window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "app/app_icon.h"
#include "app/dialogs.h"
#include "app/export_folder.h"
#include "app/folder_chooser.h"
#include "app/free_memory.h"
#include "collect/search_phase.h"
#include "ui/gbk_qstring.h"
#include "ui/place.h"

namespace tollenby {

namespace {

// The local files a drag carries, in drop order; empty when it carries anything else.
QStringList DroppedFiles(const QMimeData* mime) {
    // One non-local URL, such as a web link dragged together with two files, empties the whole
    // result, so a mixed drag is refused rather than half taken.
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        paths.append(url.toLocalFile());
    }
    return paths;
}

// Shared setup for the push buttons: the name and geometry go to Place, then the caption, then no
// default status.
void MakeButton(QPushButton& button, const char* name, const QString& caption, int x, int y, int width,
                int height) {
    Place(button, name, x, y, width, height);
    button.setText(caption);
    // Enter in an edit box must not press a button behind the user's back.
    button.setAutoDefault(false);
    button.setDefault(false);
}

void MakeRadio(QRadioButton& radio, const char* name, const QString& caption, int x, int y, int width,
               int height) {
    Place(radio, name, x, y, width, height);
    radio.setText(caption);
}

// Up to this many characters the keyword box is mirrored into the port at every change (a copy of
// some megabytes at most); a longer text is handed over when Collect is pressed.
constexpr int kEagerKeywordMirrorChars = 1 << 20;

// The size the controls are placed for. The window may grow; the table and the status bar grow with it.
constexpr int kDesignedWidth = 968;
constexpr int kDesignedHeight = 588;

}  // namespace

// A null port is replaced before model_ is built from its Rows(). port_ is declared before model_,
// so the model always reads the same row store that the port's workers write to.
MainWindow::MainWindow(std::shared_ptr<MainWindowPort> port, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      port_(port ? std::move(port) : std::make_shared<MainWindowPort>()),
      model_(port_->Rows()) {
    // Controls are built before they are connected, so the setText and setChecked calls made while
    // building send nothing to the port; MirrorAllControls copies their state afterwards in one
    // go.
    BuildControls();
    ConnectControls();

    // Window created: the program's folder in the path box (or, when new files cannot be made there, the
    // documents or home folder), "准备就绪" in the status bar.
    pathBox_.setText(QDir::toNativeSeparators(DefaultExportFolder()));
    // Scrolls a long path box to the start of the path rather than its end.
    pathBox_.setCursorPosition(0);
    MirrorAllControls();
    // Attach comes after the mirrors and before the first status write, so that write queues an
    // ApplyPortWrites call. The direct call below shows the status at once, and the queued call
    // later finds nothing pending.
    port_->Attach(this);
    port_->SetStatusText(QStringToGbk(QStringLiteral("准备就绪")));
    ApplyPortWrites();
}

MainWindow::~MainWindow() {
    // From here on workers write into the port alone; nothing is posted to a window that is going.
    port_->Detach();
}

void MainWindow::BuildControls() {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tollenby"));
    setWindowIcon(AppIcon());
    // The 12-pixel font set on the window is inherited by the children created in it.
    QFont windowFont = font();
    windowFont.setPixelSize(12);
    setFont(windowFont);
    move(50, 50);
    // The minimum equals the designed size, so the extra width and height worked out in
    // resizeEvent start at zero.
    setMinimumSize(kDesignedWidth, kDesignedHeight);
    resize(kDesignedWidth, kDesignedHeight);
    // Drops over the window itself reach dropEvent; drops over children that accept drops of their
    // own are caught by the event filter installed at the end.
    setAcceptDrops(true);

    Place(keywordGroup_, "分组框1", 4, 5, 164, 121);
    keywordGroup_.setTitle(QStringLiteral("关键词(将TXT文档拖拽进来)"));
    Place(keywordBox_, "编辑框_关键词", 7, 13, 149, 101);
    keywordBox_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    keywordBox_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keywordBox_.setTabChangesFocus(true);

    Place(settingsGroup_, "分组框2", 167, 5, 201, 121);
    settingsGroup_.setTitle(QStringLiteral("采集配置"));
    Place(pageCountLabel_, "透明标签1", 8, 14, 64, 32);
    pageCountLabel_.setText(QStringLiteral("采集页数："));
    pageCountLabel_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(pageCountBox_, "编辑框_采集页数", 64, 20, 30, 19);
    pageCountBox_.setText(QStringLiteral("1"));
    pageCountBox_.setAlignment(Qt::AlignCenter);
    // Digits only, at most three, so the box holds at most 999. The validator is parented to the
    // box and is deleted with it.
    pageCountBox_.setMaxLength(3);
    pageCountBox_.setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &pageCountBox_));
    Place(threadCountLabel_, "透明标签2", 101, 14, 56, 32);
    threadCountLabel_.setText(QStringLiteral("线程总数："));
    threadCountLabel_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(threadCountBox_, "组合框1", 156, 21, 40, 20);
    threadCountBox_.addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")});
    threadCountBox_.setCurrentIndex(0);
    MakeButton(collectButton_, "按钮_采集", QStringLiteral("采集"), 23, 50, 72, 24);
    MakeButton(stopButton_, "按钮_停止", QStringLiteral("停止"), 121, 50, 72, 24);
    MakeButton(importButton_, "按钮_导入", QStringLiteral("导入关键词"), 23, 86, 72, 24);
    MakeButton(clearButton_, "按钮_清空", QStringLiteral("清空"), 121, 86, 72, 24);

    Place(timeGroup_, "分组框4", 373, 5, 99, 121);
    timeGroup_.setTitle(QStringLiteral("二维码发布时间"));
    MakeRadio(oneDay_, "单选框_一天内", QStringLiteral("1天内"), 7, 16, 80, 24);
    MakeRadio(oneWeek_, "单选框_一周内", QStringLiteral("1周内"), 7, 39, 80, 24);
    MakeRadio(oneMonth_, "单选框_一个月内", QStringLiteral("1个月内"), 6, 65, 80, 24);
    MakeRadio(allTime_, "单选框_全部时间", QStringLiteral("全部时间"), 6, 91, 80, 24);
    allTime_.setChecked(true);

    Place(exportGroup_, "分组框3", 475, 5, 245, 121);
    exportGroup_.setTitle(QStringLiteral("导出选项(XLS/GIF)"));
    MakeRadio(exportSpreadsheet_, "单选框1", QStringLiteral("全部"), 14, 19, 80, 16);
    MakeRadio(exportAllQr_, "单选框2", QStringLiteral("全部二维码"), 110, 14, 88, 20);
    MakeRadio(exportPersonal_, "单选框_个人微信", QStringLiteral("个人二维码"), 15, 37, 94, 20);
    MakeRadio(exportGroupQr_, "单选框_微信群", QStringLiteral("微信群二维码"), 109, 38, 94, 20);
    MakeRadio(exportByRegion_, "单选框_地区", QStringLiteral("按地区"), 15, 56, 80, 24);
    exportSpreadsheet_.setChecked(true);
    Place(regionBox_, "组合框2", 78, 59, 72, 20);
    Place(pathBox_, "编辑框_路径", 14, 84, 103, 21);
    MakeButton(savePathButton_, "按钮_保存路径", QStringLiteral("保存路径"), 120, 87, 62, 28);
    MakeButton(exportButton_, "按钮_导出", QStringLiteral("导出"), 186, 87, 48, 28);

    // The radio buttons of one group box form one group: exactly one is checked.
    int id = 0;
    // Ids follow this list, not the on-screen order: one month 0, one week 1, one day 2, all time
    // 3. The handlers ignore the ids and test the buttons themselves.
    for (QRadioButton* radio : {&oneMonth_, &oneWeek_, &oneDay_, &allTime_})
        timeButtons_.addButton(radio, id++);
    id = 0;
    for (QRadioButton* radio :
         {&exportSpreadsheet_, &exportAllQr_, &exportPersonal_, &exportGroupQr_, &exportByRegion_}) {
        // Ids 0 to 4 in this order; the handler ignores them and asks CheckedExportOption.
        exportButtons_.addButton(radio, id++);
    }
    timeButtons_.setExclusive(true);
    exportButtons_.setExclusive(true);

    // Placed at the designed size; resizeEvent grows the table by whatever the window gains beyond
    // 968 by 588.
    Place(resultList_, "超级列表框1", 0, 130, 968, 441);
    resultList_.setModel(&model_);
    resultList_.setSelectionBehavior(QAbstractItemView::SelectRows);
    resultList_.setSelectionMode(QAbstractItemView::ExtendedSelection);
    resultList_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultList_.setShowGrid(false);
    resultList_.setWordWrap(false);
    resultList_.setCornerButtonEnabled(false);
    resultList_.verticalHeader()->hide();
    resultList_.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    resultList_.verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* header = resultList_.horizontalHeader();
    // With a zero minimum section size, the widths from ResultTableModel::ColumnWidth are kept as
    // given, however narrow, instead of being raised to the header's default minimum.
    header->setMinimumSectionSize(0);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    for (int column = 0; column < kColumnCount; ++column) {
        resultList_.setColumnWidth(column, ResultTableModel::ColumnWidth(column));
    }

    Place(statusBar_, "状态条1", 0, 568, 968, 20);
    statusBar_.setSizeGripEnabled(false);

    Place(pictureBox_, "图片框1", 728, 16, 120, 109);
    pictureBox_.setPixmap(DrawAppIcon(96));
    pictureBox_.setAlignment(Qt::AlignCenter);
    Place(hintLabel_, "标签1", 856, 24, 104, 96);
    hintLabel_.setText(QStringLiteral("拖入或导入关键词\n点击采集后导出"));
    hintLabel_.setWordWrap(true);
    hintLabel_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Files dropped anywhere on the window fill the keyword box, also over the widgets that take drops
    // of their own (the edit boxes would otherwise insert the file's address as text).
    for (QWidget* child : findChildren<QWidget*>()) {
        // Only children that already accept drops are filtered; the others pass a drag up to the
        // window, whose own handlers take it.
        if (child->acceptDrops()) child->installEventFilter(this);
    }
}

void MainWindow::ConnectControls() {
    // Edits go through KeywordBoxEdited, which decides whether the text is mirrored now or when
    // Collect is pressed.
    connect(&keywordBox_, &QPlainTextEdit::textChanged, this, [this] { KeywordBoxEdited(); });
    connect(&pageCountBox_, &QLineEdit::textChanged, this,
            [this](const QString& text) { emit PagesChanged(LeadingInteger(QStringToGbk(text))); });
    connect(&threadCountBox_, &QComboBox::currentTextChanged, this,
            [this] { emit ThreadLimitChanged(ThreadLimit()); });
    // idToggled fires for the button going off and for the one going on; only the second emits, so
    // each choice is sent once.
    connect(&timeButtons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) emit TimeFilterChanged(CheckedTimeFilter());
    });
    connect(&exportButtons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) port_->MirrorExportOption(CheckedExportOption());
    });
    connect(&pathBox_, &QLineEdit::textChanged, this,
            [this](const QString& text) { port_->MirrorPath(text); });
    connect(&regionBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { port_->MirrorRegionSelection(shownRegionVersion_, index); });

    connect(&importButton_, &QPushButton::clicked, this, &MainWindow::ImportKeywords);
    connect(&clearButton_, &QPushButton::clicked, this, &MainWindow::ClearResults);
    connect(&savePathButton_, &QPushButton::clicked, this, &MainWindow::SavePath);
    // Collect goes through CollectPressed, which may have to read the box first; Stop and Export
    // go straight to their signals.
    connect(&collectButton_, &QPushButton::clicked, this, [this] { CollectPressed(); });
    connect(&stopButton_, &QPushButton::clicked, this, &MainWindow::StopClicked);
    connect(&exportButton_, &QPushButton::clicked, this, &MainWindow::ExportClicked);
}

// Used once at construction; after that, each control's own signal keeps its part of the port
// current.
void MainWindow::MirrorAllControls() {
    port_->MirrorKeywords(keywordBox_.toPlainText());
    port_->MirrorExportOption(CheckedExportOption());
    port_->MirrorPath(pathBox_.text());
}

RunRequest MainWindow::CollectRequest() {
    RunRequest request;
    // Keywords come from the port, not the box: KeywordSnapshot returns the GBK list the port
    // holds, converting the mirrored box text if it has none. The other fields are read from the
    // widgets now.
    request.keywords = port_->KeywordSnapshot();
    request.pages = LeadingInteger(QStringToGbk(pageCountBox_.text()));
    request.threadLimit = ThreadLimit();
    request.timeFilter = CheckedTimeFilter();
    request.host = SearchHost();
    return request;
}

int MainWindow::ThreadLimit() const {
    // The box offers 5, 10 and 20; a text that reads as less than one still lets one worker run.
    return std::max(1, LeadingInteger(QStringToGbk(threadCountBox_.currentText())));
}

TimeFilter MainWindow::CheckedTimeFilter() const {
    // Tested in the order the search address uses.
    if (oneMonth_.isChecked()) return TimeFilter::OneMonth;
    if (oneWeek_.isChecked()) return TimeFilter::OneWeek;
    if (oneDay_.isChecked()) return TimeFilter::OneDay;
    return TimeFilter::AllTime;
}

// Spreadsheet is returned when none of the other four is checked; the exclusive group keeps
// exactly one checked.
ExportOption MainWindow::CheckedExportOption() const {
    if (exportAllQr_.isChecked()) return ExportOption::AllQrCodes;
    if (exportPersonal_.isChecked()) return ExportOption::PersonalQrCodes;
    if (exportGroupQr_.isChecked()) return ExportOption::GroupQrCodes;
    if (exportByRegion_.isChecked()) return ExportOption::ByRegion;
    return ExportOption::Spreadsheet;
}

void MainWindow::ApplyPortWrites() {
    // Everything written since the last call is taken in one locked swap, so coalesced writes show
    // once, with the newest value. Fields left unset leave their widgets as they are.
    MainWindowPort::Pending pending = port_->TakePending();
    if (pending.status) statusBar_.showMessage(GbkToQString(*pending.status));
    // Collect follows the port but stays off while the keyword box is busy.
    // SetKeywordBoxBusy(false) reads the port's flag again, so a change made meanwhile still takes
    // effect.
    if (pending.collectEnabled) collectButton_.setEnabled(*pending.collectEnabled && !KeywordBoxBusy());
    if (pending.regionItems) {
        QStringList items;
        items.reserve(static_cast<qsizetype>(pending.regionItems->size()));
        for (const Text& item : *pending.regionItems) items.append(GbkToQString(item));
        // The port already holds the new list with its first item selected; the box only follows.
        QSignalBlocker quiet(regionBox_);
        regionBox_.clear();
        regionBox_.addItems(items);
        // -1 leaves nothing selected for an empty list, matching the port, which holds no
        // selection then.
        regionBox_.setCurrentIndex(items.isEmpty() ? -1 : 0);
        // Records which list the box now shows, so later selections are tagged with its version.
        shownRegionVersion_ = pending.regionVersion;
    }
}

void MainWindow::DropFiles(const QStringList& paths) {
    StartKeywordImport(paths);
}

void MainWindow::ImportKeywords() {
    QString path = Dialogs::OpenFileName(this, QStringLiteral("导入关键词"),
                                         QStringLiteral("文本文档 (*.txt)"), QStringLiteral("txt"));
    // An empty path leaves the box, and any import under way, as they are.
    if (path.isEmpty()) return;
    StartKeywordImport({path});
}

bool MainWindow::KeywordBoxBusy() const {
    return keywordImport_.Running() || keywordFill_.Running() || keywordRead_.Running();
}

void MainWindow::SetKeywordBoxBusy(bool busy) {
    // Read-only rather than disabled: a disabled box would pass the keyboard focus on, and what the
    // user types next would land in another box.
    keywordBox_.setReadOnly(busy);
    // Collect comes back only when the port also allows it, so a run that has switched Collect off
    // keeps it off.
    collectButton_.setEnabled(!busy && port_->CollectEnabled());
}

void MainWindow::StartKeywordImport(const QStringList& paths) {
    // A Collect still waiting for the box's text gives way to the new list.
    keywordRead_.Cancel();
    keywordFill_.Cancel();
    keywordImport_.Start(paths);
    SetKeywordBoxBusy(true);
    port_->SetStatusText(QStringToGbk(QStringLiteral("正在导入关键词……")));
}

void MainWindow::KeywordsImported(ImportedKeywords imported) {
    // Unreadable files are named in one text, joined by a full-width comma.
    const QString unread = imported.failures.join(QStringLiteral("，"));
    // With no shown text, the box keeps its old text and the port its old keywords; only the
    // failures are reported.
    if (!imported.shown) {
        SetKeywordBoxBusy(false);
        port_->SetStatusText(QStringToGbk(QStringLiteral("无法读取关键词文件：") + unread));
        return;
    }
    // The success status is built now but set only when the fill finishes, so it replaces the
    // importing message only once the box shows the list.
    QString status = QStringLiteral("已导入关键词：%1行").arg(imported.keywordCount);
    if (!unread.isEmpty()) status += QStringLiteral("，无法读取：") + unread;
    ShowKeywordList(std::move(*imported.shown), std::move(imported.gbk),
                    [this, status] { port_->SetStatusText(QStringToGbk(status)); });
}

// The box is filled a slice per turn while it is busy. The port gets the ready GBK list only when
// the box is complete, so Collect never sees a half-filled box. keywordBoxLarge_ is set from the
// finished size so that a later edit can tell when a long list is deleted.
void MainWindow::ShowKeywordList(QString shown, std::shared_ptr<const Text> gbk, std::function<void()> then) {
    SetKeywordBoxBusy(true);
    keywordFill_.Start(std::move(shown), [this, gbk = std::move(gbk), then = std::move(then)] {
        port_->MirrorKeywordList(gbk);
        keywordsMirrored_ = true;
        keywordBoxLarge_ = keywordBox_.document()->characterCount() > kEagerKeywordMirrorChars;
        SetKeywordBoxBusy(false);
        if (then) then();
        ReturnFreedMemory();  // the document the box showed before
    });
}

void MainWindow::KeywordBoxEdited() {
    // The fill's own change of documents is mirrored when it is complete.
    if (keywordFill_.Running()) return;
    // characterCount includes the document's final paragraph separator, so exactly 1,048,576 typed
    // characters give 1,048,577 and already count as large.
    const bool large = keywordBox_.document()->characterCount() > kEagerKeywordMirrorChars;
    if (large) {
        // The port keeps its older copy; keywordsMirrored_ false makes Collect read the box before
        // it is emitted.
        keywordsMirrored_ = false;
    } else {
        port_->MirrorKeywords(keywordBox_.toPlainText());
        keywordsMirrored_ = true;
    }
    if (keywordBoxLarge_ && !large) ReturnFreedMemory();  // a long list has just been deleted
    keywordBoxLarge_ = large;
}

// When the port is current, Collect goes straight out. Otherwise the signal is emitted from the
// read's callback, with the box read-only so the text cannot change in between.
void MainWindow::CollectPressed() {
    if (keywordsMirrored_) {
        emit CollectClicked();
        return;
    }
    // A long text edited since it was last handed over: copied out a slice per turn, then Collect.
    SetKeywordBoxBusy(true);
    keywordRead_.Start([this](std::shared_ptr<const Text> gbk) {
        port_->MirrorKeywordList(std::move(gbk));
        keywordsMirrored_ = true;
        SetKeywordBoxBusy(false);
        emit CollectClicked();
    });
}

void MainWindow::ClearResults() {
    // Rows are cleared in the shared store first, then the model is polled so the view catches up.
    port_->Rows()->Clear();
    model_.Poll();
    ReturnFreedMemory();
}

void MainWindow::SavePath() {
    // Whatever ChooseFolder returns replaces the box text and, through its textChanged handler,
    // the port's path.
    pathBox_.setText(ChooseFolder(QStringLiteral("保存路径")));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry local files are accepted; text and links are refused.
    if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths = DroppedFiles(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    DropFiles(paths);
}

// Filtered children get the same file test as the window. A drag that carries no files falls
// through to the child, so an edit box still takes dragged text. DragEnter is cast to
// QDragMoveEvent, its base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DroppedFiles(drag->mimeData()).isEmpty()) break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths = DroppedFiles(drop->mimeData());
            if (paths.isEmpty()) break;
            drop->acceptProposedAction();
            DropFiles(paths);
            return true;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape would close a dialog; this one is the program's main window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Controls keep their designed places; only the table and the status bar grow. For example, a
// window of 1100 by 700 gives the table 1100 by 553 and puts the status bar at y 680.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int extraWidth = std::max(0, width() - kDesignedWidth);
    const int extraHeight = std::max(0, height() - kDesignedHeight);
    resultList_.setGeometry(0, 130, 968 + extraWidth, 441 + extraHeight);
    statusBar_.setGeometry(0, 568 + extraHeight, 968 + extraWidth, 20);
}

QString MainWindow::PathText() const {
    // The same home-folder expansion the port applies for worker threads, here reading the box
    // directly on the GUI thread.
    return ExpandHomeFolder(pathBox_.text());
}

}  // namespace tollenby
