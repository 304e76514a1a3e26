// What a window shows of a run's events: the status bar's text, the Collect button and the region box.
// The main window and the tests' front end in memory apply the same changes, so they cannot part ways.
#pragma once

#include <optional>

#include "collect/run_events.h"
#include "text/gbk_text.h"

namespace tollenby {

struct WindowChange {
    std::optional<Text> status;
    std::optional<bool> collectEnabled;
    std::optional<TextArray> regionItems;  // replaces the box's items; the first one is selected
};

// A run starts: Collect is disabled while it goes on; a Collect (not a re-collection) empties the
// region box.
WindowChange ChangeOnStart(const RunStart& start);
// Each phase is a status text; Stop enables Collect at once, while rows already started finish.
WindowChange ChangeOnPhase(const RunPhase& phase);
// The run's end enables Collect; a run that was not cut short offers its regions.
WindowChange ChangeOnEnd(const RunSummary& summary);

}  // namespace tollenby
