// tollenby-cli: the collection and its exports from a terminal, with no window.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli_help.h"
#include "cli/cli_keywords.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/history_commands.h"
#include "cli/interrupts.h"
#include "cli/progress_view.h"
#include "cli/terminal_text.h"
#include "collect/collect_texts.h"
#include "collect/search_phase.h"
#include "text/encoding.h"
#include "web/fetch_control.h"
#include "web/process_address_rule.h"
#include "web/proxy_route.h"

namespace {

using namespace tollenby;
using namespace tollenby::cli;

// Dispatches on the parsed action: Help, Version and usage errors return at once; the history
// commands, a resumed run and a new collection each get a progress view on stderr and return their
// own exit code.
int Main(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    switch (parsed.action) {
        case ParsedCommandLine::Action::Help:
            std::fputs(HelpText().c_str(), stdout);
            return kExitSuccess;
        case ParsedCommandLine::Action::Version:
            std::fputs(VersionText().c_str(), stdout);
            return kExitSuccess;
        case ParsedCommandLine::Action::UsageError:
            // Usage errors go to stderr, with the parser's message escaped by TerminalText,
            // followed by a hint to run --help.
            std::fprintf(stderr, "tollenby-cli：%s\n请用 tollenby-cli --help 查看用法。\n",
                         TerminalText(parsed.error).c_str());
            return kExitUsage;
        case ParsedCommandLine::Action::Run:
        case ParsedCommandLine::Action::ListRuns:
        case ParsedCommandLine::Action::ExportRun:
        case ParsedCommandLine::Action::DeleteRun:
            break;
    }
    const CliOptions& options = parsed.options;
    // Quiet wins; otherwise stderr being a terminal picks the redrawn line, and a file or pipe
    // gets one line per text.
    const ProgressMode mode = options.quiet                  ? ProgressMode::Quiet
                              : ::isatty(STDERR_FILENO) == 1 ? ProgressMode::Terminal
                                                             : ProgressMode::Lines;
    ProgressView view(stderr, mode);
    // Only the list, export and delete commands call EndAtFirstSignal; they return before
    // InitHttp, so they run without the network library.
    if (parsed.action != ParsedCommandLine::Action::Run) EndAtFirstSignal();
    if (parsed.action == ParsedCommandLine::Action::ListRuns) return ListRuns(options, view, stdout);
    if (parsed.action == ParsedCommandLine::Action::ExportRun) return ExportRun(options, view, stdout);
    if (parsed.action == ParsedCommandLine::Action::DeleteRun) return DeleteRun(options, view);

    // Before any thread that fetches starts.
    if (!InitHttp()) {
        view.Error("无法初始化网络库");
        return kExitSomeFailed;
    }
    // The proxy is set for the whole process before either a resumed run or a new one can fetch:
    // an explicit --proxy when given, otherwise a route taken from the environment.
    SetProcessProxyRoute(options.proxy ? ProxyRoute{ProxyRoute::Kind::Explicit, *options.proxy}
                                       : ProxyRoute{ProxyRoute::Kind::Environment, {}});
    // A resumed run returns before keywords are gathered, so it never reads keywords from stdin.
    if (options.resume) return ResumeCollection(options, view, stdout);

    GatheredKeywords gathered = GatherKeywords(options, stdin);
    if (!gathered.error.empty()) {
        view.Error(gathered.error);
        return kExitUsage;
    }
    if (gathered.keywords.empty()) {
        // kNoKeywordsMessage is held as GBK bytes, so it is converted to UTF-8 before the view
        // shows it.
        view.Error(AnsiToUtf8(kNoKeywordsMessage));
        return kExitUsage;
    }
    return RunCollection(options, gathered.keywords, view, stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (| head) makes writes fail with a reason instead of ending the process.
    ::signal(SIGPIPE, SIG_IGN);
    // Installed before Main, so the watch is in place for every command.
    InstallInterruptWatch();
    // An exception escaping Main is reported on stderr as an internal error, its text escaped, and
    // the process exits with kExitSomeFailed.
    try {
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tollenby-cli：内部错误：%s\n", TerminalText(error.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "tollenby-cli：内部错误\n");
    }
    return kExitSomeFailed;
}
