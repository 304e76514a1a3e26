// Tollenby: collects directory-site entries into a table and exports them.
#include <QApplication>
#include <QTranslator>
#include <optional>

#include "app/qt_translations.h"
#include "app/start_up.h"
#include "app/window_program.h"
#include "collect/search_phase.h"
#include "web/fetch_page.h"
#include "web/process_address_rule.h"

int main(int argc, char** argv) {
    if (std::optional<int> status = tollenby::AnswerCommandLine(argc, argv)) return *status;
    if (std::optional<int> status = tollenby::RefuseWithoutDisplay(argc, argv)) return *status;
    std::optional<tollenby::GuardedStart> guard(std::in_place);
    QApplication application(argc, argv);
    guard.reset();
    if (!tollenby::AcceptRemainingArguments(application)) return 1;
    QApplication::setApplicationName(QStringLiteral("Tollenby"));
    // Ties the window to the installed menu entry and its icon (Wayland finds the icon by it).
    QApplication::setDesktopFileName(QStringLiteral("org.tollenby.Tollenby"));
    QTranslator qtTexts;
    tollenby::InstallQtTranslations(qtTexts);
    // Before any thread that fetches is started. Without it every fetch fails quietly, as any failed
    // fetch does.
    tollenby::InitHttp();
    // Pages may send the run to the search host's kind of network and to public addresses, nowhere else.
    tollenby::SetProcessSearchHost(tollenby::SearchHost());
    // Returns when MainWindow has been closed, after closing it has cancelled and joined every
    // collection and download thread; the globals are released when the program ends.
    return tollenby::ShowMainWindowModal();
}
