// The program's window with its store (WindowProgram) against an in-process demo site, for the tests of
// what the window does with stored runs. Each test has a folder of its own, and TOLLENBY_STORE names a
// file in it before any window opens a store: no test touches a user's store.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/window_program.h"
#include "collect/columns.h"
#include "demo/demo_site.h"
#include "tests/support/widget_lookup.h"
#include "text/encoding.h"

namespace tollenby::testing {

using Table = std::vector<std::vector<std::string>>;  // UTF-8 cells

// What a user sets before Collect.
struct RunSettings {
    QString keywords;  // lines separated by LF
    QString pages = QStringLiteral("1");
    QString threads = QStringLiteral("5");
    const char* filterButton = "单选框_全部时间";
};

// What a finished run leaves on the window.
struct RunResult {
    Table table;
    QString status;
    QStringList regions;
};

class StoredWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Dialogs::clearNextAnswers();
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(site_.Start());
        UseStore("store.sqlite");
    }
    void TearDown() override {
        program_.reset();
        Dialogs::clearNextAnswers();
    }

    // The store the next window opens.
    void UseStore(const char* name) {
        storePath_ = folder_.filePath(QString::fromUtf8(name)).toStdString();
        qputenv("TOLLENBY_STORE", QByteArray::fromStdString(storePath_));
    }

    // A window as the program makes it, shown; its store opens in the background meanwhile.
    WindowProgram& MakeWindow(bool offerToResume = true) {
        program_.reset();
        WindowProgramOptions options;
        options.collector.completionPause = std::chrono::milliseconds(50);
        options.collector.restrictToFirstProcessor = false;  // the site runs in this process
        options.overrides.searchHost = site_.HostPort();
        options.offerToResume = offerToResume;
        program_ = std::make_unique<WindowProgram>(std::move(options));
        program_->Window().show();
        return *program_;
    }
    // The same, once its store has opened (and any question was asked).
    WindowProgram& OpenWindow(bool offerToResume = true) {
        MakeWindow(offerToResume);
        EXPECT_TRUE(QTest::qWaitFor([&] { return program_->StoreSettled(); }, 30000));
        QCoreApplication::processEvents();
        return *program_;
    }
    MainWindow& Window() { return program_->Window(); }
    template <typename T>
    T* Find(const char* name) {
        return Control<T>(program_->Window(), name);
    }

    void Fill(const RunSettings& settings) {
        Find<QPlainTextEdit>("编辑框_关键词")->setPlainText(settings.keywords);
        Find<QLineEdit>("编辑框_采集页数")->setText(settings.pages);
        auto* threads = Find<QComboBox>("组合框1");
        threads->setCurrentIndex(threads->findText(settings.threads));
        Find<QRadioButton>(settings.filterButton)->setChecked(true);
    }
    void Collect(const RunSettings& settings) {
        Fill(settings);
        Find<QPushButton>("按钮_采集")->click();
        WaitForEnd();
    }
    // Waits for the end of a run: its completion text, Collect enabled, nothing running.
    void WaitForEnd(const QString& first = QStringLiteral("采集完成")) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Status().startsWith(first) && Find<QPushButton>("按钮_采集")->isEnabled() &&
                       !program_->Runs().Collection().Busy();
            },
            60000))
            << Status().toStdString();
        QCoreApplication::processEvents();
    }
    QString Status() { return Find<QStatusBar>("状态条1")->currentMessage(); }
    Table Rows() {
        Table table;
        const ResultRows& rows = *program_->Window().Port().Rows();
        for (std::size_t i = 0; i < rows.Count(); ++i) {
            std::vector<std::string> row;
            for (int c = 0; c < kColumnCount; ++c) row.push_back(AnsiToUtf8(rows.CellAt(i, c)));
            table.push_back(std::move(row));
        }
        return table;
    }
    QStringList Regions() {
        auto* box = Find<QComboBox>("组合框2");
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
        items.sort();
        return items;
    }
    RunResult Result() { return {Rows(), Status(), Regions()}; }
    // The detail page's request target of an entry's address.
    std::string Target(const std::string& url) const { return url.substr(site_.BaseUrl().size()); }

    QTemporaryDir folder_;
    std::string storePath_;
    demo::DemoSite site_;
    std::unique_ptr<WindowProgram> program_;
};

}  // namespace tollenby::testing
