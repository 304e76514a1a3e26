#include "app/export_action.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <optional>
#include <utility>

#include "app/dialogs.h"
#include "app/download_window.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "collect/result_rows.h"
#include "export/qr_selection.h"
#include "export/table_export.h"

namespace tollenby {

ExportAction::ExportAction(MainWindow& window, ExportActionOptions options)
    : QObject(&window),
      window_(window),
      port_(window.SharedPort()),
      options_(std::move(options)),
      exportButton_(window.findChild<QPushButton*>(QStringLiteral("按钮_导出"))) {
    connect(&window, &MainWindow::ExportClicked, this, &ExportAction::Export);
}

ExportAction::~ExportAction() {
    // The writer thread only posts back to this object; once joined, its post is dropped with us.
    if (spreadsheetThread_.joinable()) spreadsheetThread_.join();
}

void ExportAction::Export() {
    const QString folder = window_.PathText();
    if (folder.isEmpty()) {
        ShowInfoMessage(QStringLiteral("请先选择要保存的路径"));
        return;
    }
    const ExportOption option = window_.CheckedExportOption();
    if (option == ExportOption::Spreadsheet) {
        ExportSpreadsheet(folder);
    } else {
        OpenDownloadWindow(option);
    }
}

void ExportAction::ExportSpreadsheet(const QString& folder) {
    // The button is disabled while a workbook is written; this catches a click queued before that.
    if (spreadsheetRunning_) return;
    spreadsheetRunning_ = true;
    if (exportButton_) exportButton_->setEnabled(false);

    std::vector<SpreadsheetRow> rows = TableRowsOf(*port_->Rows());
    // The separator goes in even after a trailing one; the doubled separator reads as one.
    const std::string path =
        QFile::encodeName(folder + QDir::separator() + QString::fromUtf8(kSpreadsheetFileName)).toStdString();
    if (spreadsheetThread_.joinable()) spreadsheetThread_.join();
    spreadsheetThread_ = std::thread([this, rows = std::move(rows), path, write = options_.writeSpreadsheet] {
        WriteResult result;
        try {
            result = write(rows, path, ColumnTitleTexts());
        } catch (const std::exception& error) {
            // The thread's barrier: the user hears the workbook was not written, and why.
            result = WriteResult::Failure(error.what());
        }
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { SpreadsheetFinished(result); }, Qt::QueuedConnection);
    });
}

void ExportAction::SpreadsheetFinished(const WriteResult& result) {
    spreadsheetThread_.join();
    spreadsheetRunning_ = false;
    if (exportButton_) exportButton_->setEnabled(true);
    ShowInfoMessage(result.ok ? QStringLiteral("导出完成")
                              : QStringLiteral("导出失败：") + QString::fromUtf8(result.reason));
}

void ExportAction::OpenDownloadWindow(ExportOption option) {
    DownloadSelection selection{option, port_->SelectedRegionText(), QrRowsOf(*port_->Rows())};
    DownloadJobIo io;
    io.fetch = options_.fetchImage;
    // The thread-count box, as for the detail pages; it cannot change while the modal window is open.
    io.threads = window_.ThreadLimit();
    Globals& globals = AppGlobals();
    // The path box as it stands when Start Download is pressed; the job keeps that folder.
    auto folder = [port = port_] { return QFile::encodeName(port->PathText()).toStdString(); };
    DownloadWindow window(selection, {globals.DownloadUrlListLock, globals.DownloadUrlList}, downloads_,
                          std::move(io), std::move(folder), &window_);
    window.exec();
}

}  // namespace tollenby
