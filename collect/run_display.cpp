/*
 * Turns run events into WindowChange values; a field left unset means the window keeps what it
 * already shows.
 */
#include "collect/run_display.h"

#include "collect/search_phase.h"

namespace tollenby {

WindowChange ChangeOnStart(const RunStart& start) {
    WindowChange change;
    change.collectEnabled = false;
    // A re-collection keeps the region box's items.
    if (!start.recollection) change.regionItems = TextArray{};
    return change;
}

WindowChange ChangeOnPhase(const RunPhase& phase) {
    WindowChange change;
    change.status = PhaseStatusText(phase);
    if (phase.kind == RunPhase::Kind::Stopped) change.collectEnabled = true;
    return change;
}

WindowChange ChangeOnEnd(const RunSummary& summary) {
    WindowChange change;
    change.collectEnabled = true;
    if (!summary.stopped) change.regionItems = summary.regions;
    return change;
}

}  // namespace tollenby
