// The keyword box's two forms of a list: grouped for showing, and GBK for a run.
#include "app/keyword_box_text.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

namespace tollenby {
namespace {

TEST(KeywordBoxTextToGbk, EndsLinesWithCrLfAsTheBoxReadsThem) {
    struct Case {
        QString text;
        Text gbk;
    };
    const QString past = QString(65535, QLatin1Char('a'));  // a pair across the first slice's end
    const Case cases[] = {
        {QString::fromUtf8("美食\n旅行"), "\xC3\xC0\xCA\xB3\r\n\xC2\xC3\xD0\xD0"},
        {QString::fromUtf8("a\u2028b\u2029c\u00A0d\n"), "a\r\nb\r\nc d\r\n"},
        {QString::fromUtf8("x\U0001F600y"), "x?y"},
        {past + QString::fromUtf8("\U0001F600b"), Text(65535, 'a') + "?b"},
        {QString(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeywordBoxTextToGbk(c.text), c.gbk) << c.text.left(20).toStdString();
}

TEST(ShownKeywordText, TheBoxShowsAndReturnsTheSameTextInFewerBlocks) {
    QString many;
    for (int i = 0; i < 2500; ++i) many += QStringLiteral("关键词%1\n").arg(i);
    const QString texts[] = {many, many.chopped(1), QStringLiteral("a\n\nb\n"), QString()};
    QPlainTextEdit box;
    for (const QString& text : texts) {
        box.setPlainText(ShownKeywordText(text));
        EXPECT_EQ(box.toPlainText(), text) << text.left(20).toStdString();
        EXPECT_EQ(KeywordBoxTextToGbk(ShownKeywordText(text)), KeywordBoxTextToGbk(text));
    }
    box.setPlainText(ShownKeywordText(many));
    EXPECT_EQ(box.document()->blockCount(), 2500 / kKeywordLinesPerBlock + 1);
}

}  // namespace
}  // namespace tollenby
