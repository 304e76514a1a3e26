// The program's window as a process of its own, for the tests that kill it mid-run: the same window,
// store and runs as the program (WindowProgram), offscreen, with the boxes filled from the arguments and
// Collect pressed at once.
//   window_child KEYWORDS PAGES THREADS FILTER
// KEYWORDS separated by ","; FILTER one of all, month, week, day. TOLLENBY_STORE and TOLLENBY_SEARCH_HOST
// say where the store is and which site the runs read, as for the program.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>

#include "app/window_program.h"
#include "web/fetch_control.h"

namespace {

const char* FilterButton(const QString& filter) {
    if (filter == QLatin1String("month")) return "单选框_一个月内";
    if (filter == QLatin1String("week")) return "单选框_一周内";
    if (filter == QLatin1String("day")) return "单选框_一天内";
    return "单选框_全部时间";
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: window_child KEYWORDS PAGES THREADS FILTER\n");
        return 2;
    }
    tollenby::InitHttp();
    tollenby::WindowProgramOptions options;
    options.offerToResume = false;
    tollenby::WindowProgram program(options);
    tollenby::MainWindow& window = program.Window();
    auto find = [](const char* name) { return QString::fromUtf8(name); };
    window.findChild<QPlainTextEdit*>(find("编辑框_关键词"))
        ->setPlainText(QString::fromUtf8(argv[1]).split(QLatin1Char(',')).join(QLatin1Char('\n')));
    window.findChild<QLineEdit*>(find("编辑框_采集页数"))->setText(QString::fromUtf8(argv[2]));
    auto* threads = window.findChild<QComboBox*>(find("组合框1"));
    threads->setCurrentIndex(threads->findText(QString::fromUtf8(argv[3])));
    window.findChild<QRadioButton*>(find(FilterButton(QString::fromUtf8(argv[4]))))->setChecked(true);
    window.show();
    QTimer::singleShot(0, [&window, find] { window.findChild<QPushButton*>(find("按钮_采集"))->click(); });
    return window.exec();
}
