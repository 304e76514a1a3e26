// The result table shows a row whose page could not be read in red, so it stands out in a long list.
#include <gtest/gtest.h>

#include <QBrush>
#include <QColor>
#include <memory>

#include "app/result_table_model.h"
#include "collect/collect_texts.h"
#include "collect/detail_worker.h"
#include "collect/result_rows.h"

namespace tollenby {
namespace {

// Row 0 is done, row 1 failed and row 2 never given a status; only the failed row's status cell
// returns a red brush for ForegroundRole, while every other cell, including the failed row's
// title, returns an invalid QVariant so the view keeps its default colour.
TEST(ResultTableModel, OnlyAFailedRowsStatusIsRed) {
    auto rows = std::make_shared<ResultRows>();
    const RowId done = rows->Append("a", "u1", "s");
    const RowId failed = rows->Append("b", "u2", "s");
    rows->Append("c", "u3", "s");  // not started
    rows->SetCell(done, kColumnStatus, Text(kRowDoneText));
    rows->SetCell(failed, kColumnStatus, Text(kRowFailedText));
    ResultTableModel model(rows);

    auto colour = [&](int row, int column) {
        return model.data(model.index(row, column), Qt::ForegroundRole);
    };
    ASSERT_TRUE(colour(1, kColumnStatus).canConvert<QBrush>());
    EXPECT_EQ(colour(1, kColumnStatus).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(model.data(model.index(1, kColumnStatus)).toString(), QStringLiteral("采集失败"));
    EXPECT_FALSE(colour(0, kColumnStatus).isValid());
    EXPECT_FALSE(colour(2, kColumnStatus).isValid());
    EXPECT_FALSE(colour(1, kColumnTitle).isValid());
}

// With a reason, the status tooltip joins the failed text and the reason with a full-width colon;
// without one it is the status text alone; other columns' tooltips are the cell text.
TEST(ResultTableModel, AFailedCellsTooltipSaysWhy) {
    auto rows = std::make_shared<ResultRows>();
    const RowId failed = rows->Append("a", "u1", "s");
    const RowId unexplained = rows->Append("b", "u2", "s");
    const RowId done = rows->Append("c", "u3", "s");
    rows->FillDetails(failed, FailedRowCells(), "HTTP 404");
    rows->FillDetails(unexplained, FailedRowCells(), {});
    // Value-initialised cells are empty; the done text put in the last one is read back below as
    // the status column's tooltip.
    DetailCells cells{};
    cells.back() = Text(kRowDoneText);
    rows->FillDetails(done, cells, {});
    ResultTableModel model(rows);

    auto tip = [&](int row, int column) {
        return model.data(model.index(row, column), Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(tip(0, kColumnStatus), QStringLiteral("采集失败：HTTP 404"));
    EXPECT_EQ(model.data(model.index(0, kColumnStatus)).toString(), QStringLiteral("采集失败"))
        << "the cell itself keeps its text";
    EXPECT_EQ(tip(1, kColumnStatus), QStringLiteral("采集失败"));
    EXPECT_EQ(tip(2, kColumnStatus), QStringLiteral("采集完成"));
    EXPECT_EQ(tip(0, kColumnTitle), QStringLiteral("a"));
}

}  // namespace
}  // namespace tollenby
