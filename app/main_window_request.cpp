// MainWindow::ShowRequest: a stored run's keywords and settings put back into the boxes.
#include <QString>
#include <utility>

#include "app/main_window.h"

namespace tollenby {

void MainWindow::ShowRequest(ShownRequest request) {
    // A list being imported or read for Collect would replace the run's keywords when it arrives.
    keywordImport_.Cancel();
    keywordRead_.Cancel();
    ShowKeywordList(std::move(request.keywordsShown), std::move(request.keywordsGbk), {});

    const QString pages = QString::number(request.pages);
    // The box is made for three digits; a run of the command line may have asked for more pages.
    if (pages.size() > pageCountBox_.maxLength()) pageCountBox_.setMaxLength(static_cast<int>(pages.size()));
    pageCountBox_.setText(pages);

    // The box offers 5, 10 and 20; a run of the command line may have used another count, which the box
    // then offers too, so that it shows what the run does.
    const QString threads = QString::number(request.threadLimit);
    int index = threadCountBox_.findText(threads);
    if (index < 0) {
        threadCountBox_.addItem(threads);
        index = threadCountBox_.count() - 1;
    }
    threadCountBox_.setCurrentIndex(index);

    switch (request.timeFilter) {
        case TimeFilter::OneMonth:
            oneMonth_.setChecked(true);
            break;
        case TimeFilter::OneWeek:
            oneWeek_.setChecked(true);
            break;
        case TimeFilter::OneDay:
            oneDay_.setChecked(true);
            break;
        case TimeFilter::AllTime:
            allTime_.setChecked(true);
            break;
    }
}

}  // namespace tollenby
