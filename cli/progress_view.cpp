/*
 * Prints progress to a stream in three modes. Status and activity texts arrive as GBK from any
 * thread; each is converted and escaped before `lock_` is taken, then kept in `lastStatus_`, which
 * Tick joins with the run's counts through ProgressLine. `lineShowing_` records whether a redrawn
 * terminal line is on screen, so Line, Error and Finish erase it before printing. `lastPrinted_`
 * lets the line-by-line mode print a Tick only after kQuietLineLimit of silence.
 */
#include "cli/progress_view.h"

#include "cli/terminal_text.h"
#include "text/encoding.h"

namespace tollenby::cli {

std::string ProgressLine(const std::string& status, const RunProgress& progress, const Failures& failures,
                         std::chrono::seconds elapsed) {
    const long long seconds = elapsed.count();
    char clock[32];
    // Minutes do not wrap at 60: 3725 seconds show as "62:05".
    std::snprintf(clock, sizeof clock, "%02lld:%02lld", seconds / 60, seconds % 60);
    std::string line = status;
    line += " | 结果 " + std::to_string(progress.rows);
    // Rows finished of rows listed, from the first row on: detail pages are read while searching.
    if (progress.rows > 0 || progress.detailPhase) {
        line += " | 详细 " + std::to_string(progress.detailsDone) + "/" + std::to_string(progress.rows);
    }
    line += " | 失败 " + std::to_string(failures.Total());
    line += " | ";
    line += clock;
    return line;
}

ProgressView::ProgressView(std::FILE* out, ProgressMode mode, Clock now)
    : out_(out), mode_(mode), now_(std::move(now)), start_(now_()), lastPrinted_(start_) {}

void ProgressView::Status(const Text& status) {
    std::string utf8 = TerminalText(AnsiToUtf8(status));
    std::lock_guard guard(lock_);
    // The line-by-line mode prints each status at once and restarts the silence timer; the
    // terminal mode only keeps the text for the next redraw, and the quiet mode never prints it.
    if (mode_ == ProgressMode::Lines) {
        std::fprintf(out_, "%s\n", utf8.c_str());
        std::fflush(out_);
        lastPrinted_ = now_();
    }
    lastStatus_ = std::move(utf8);
}

void ProgressView::Activity(const Text& text) {
    std::string utf8 = TerminalText(AnsiToUtf8(text));
    std::lock_guard guard(lock_);
    lastStatus_ = std::move(utf8);
}

void ProgressView::Tick(const RunProgress& progress, const Failures& failures) {
    if (mode_ == ProgressMode::Quiet) return;
    const auto now = now_();
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_);
    std::lock_guard guard(lock_);
    if (mode_ == ProgressMode::Lines) {
        // With the last print at 0 s, ticks at 4 s and 9 s print nothing and the tick at 10 s
        // prints.
        if (now - lastPrinted_ < kQuietLineLimit) return;
        std::fprintf(out_, "%s\n", ProgressLine(lastStatus_, progress, failures, elapsed).c_str());
        std::fflush(out_);
        lastPrinted_ = now;
        return;
    }
    // Carriage return, the line, then erase whatever an older, longer line left to its right.
    std::fprintf(out_, "\r%s\x1b[K", ProgressLine(lastStatus_, progress, failures, elapsed).c_str());
    std::fflush(out_);
    lineShowing_ = true;
}

void ProgressView::Line(const std::string& utf8) {
    if (mode_ == ProgressMode::Quiet) return;
    const std::string shown = TerminalText(utf8);
    std::lock_guard guard(lock_);
    // Erasing the redrawn line first keeps this line from being written after the progress text.
    ClearLineLocked();
    std::fprintf(out_, "%s\n", shown.c_str());
    std::fflush(out_);
    lastPrinted_ = now_();
}

// Unlike Line, there is no quiet check, so errors are shown in every mode.
void ProgressView::Error(const std::string& utf8) {
    const std::string shown = TerminalText(utf8);
    std::lock_guard guard(lock_);
    ClearLineLocked();
    std::fprintf(out_, "%s\n", shown.c_str());
    std::fflush(out_);
    lastPrinted_ = now_();
}

void ProgressView::Finish() {
    // Only the terminal mode reprints the last status, since its redraws are erased; in the other
    // modes Finish prints nothing.
    if (mode_ != ProgressMode::Terminal) return;
    std::lock_guard guard(lock_);
    ClearLineLocked();
    if (!lastStatus_.empty()) std::fprintf(out_, "%s\n", lastStatus_.c_str());
    std::fflush(out_);
}

void ProgressView::ClearLineLocked() {
    if (!lineShowing_) return;
    std::fputs("\r\x1b[K", out_);
    lineShowing_ = false;
}

}  // namespace tollenby::cli
