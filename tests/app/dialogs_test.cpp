/*
 * Exercises the shared message helpers in two ways. When an answer has been queued through the
 * test hook, the message or question returns that answer without a box, and its text and the
 * running message count are recorded. When nothing is queued, a real modal box appears; a timer
 * reads its caption, text and buttons, and a key press then chooses the answer that Question
 * returns.
 */
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>

namespace tollenby {
namespace {

TEST(ShowInfoMessage, IsAnsweredByTheHookAndRemembered) {
    int before = Dialogs::messageCount();
    Dialogs::setNextAnswer(QMessageBox::Ok);
    ShowInfoMessage(QStringLiteral("请输入关键词或导入关键词"));
    EXPECT_EQ(Dialogs::lastMessage(), "请输入关键词或导入关键词");
    EXPECT_EQ(Dialogs::messageCount(), before + 1);
}

// The question as it is shown, answered by a key: its caption, text and buttons, and what it returns.
struct ShownQuestion {
    QString caption;
    QString text;
    QStringList buttons;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

ShownQuestion AskAndPress(Qt::Key key) {
    ShownQuestion shown;
    // The single-shot callback runs only once Question's modal box has started its own event loop,
    // so it can read the box before pressing the key that closes it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown.caption = box->windowTitle();
        shown.text = box->text();
        for (QAbstractButton* button : box->buttons()) shown.buttons.append(button->text());
        // Sorted so the comparison does not depend on the order in which the box lays out its
        // buttons.
        shown.buttons.sort();
        QTest::keyClick(box, key);
    });
    shown.answer = Dialogs::Question(QStringLiteral("是否继续采集？"));
    return shown;
}

TEST(Question, ReturnChoosesYesAndEscapeNo) {
    // With no answer queued, Question has to show a real box, which the key presses below then
    // answer.
    Dialogs::clearNextAnswers();
    const ShownQuestion returned = AskAndPress(Qt::Key_Return);
    EXPECT_EQ(returned.caption, QStringLiteral("信息："));
    EXPECT_EQ(returned.text, QStringLiteral("是否继续采集？"));
    EXPECT_EQ(returned.buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    EXPECT_EQ(returned.answer, QMessageBox::Yes);
    EXPECT_EQ(AskAndPress(Qt::Key_Escape).answer, QMessageBox::No);

    // A test answers without a box, and the question is remembered like a message.
    const int before = Dialogs::messageCount();
    Dialogs::setNextAnswer(QMessageBox::No);
    // The queued No comes back without any box being shown.
    EXPECT_EQ(Dialogs::Question(QStringLiteral("再问一次")), QMessageBox::No);
    EXPECT_EQ(Dialogs::lastMessage(), QStringLiteral("再问一次"));
    EXPECT_EQ(Dialogs::messageCount(), before + 1);
}

}  // namespace
}  // namespace tollenby
