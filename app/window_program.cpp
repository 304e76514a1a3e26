/*
 * Builds the window and its parts in member order and, once the store reports it has opened,
 * offers to resume an interrupted run.
 */
#include "app/window_program.h"

#include <memory>

namespace tollenby {

WindowProgram::WindowProgram(WindowProgramOptions options)
    : offerToResume_(options.offerToResume),
      window_(std::make_shared<MainWindowPort>()),
      store_(window_.SharedPort(), [this](const WindowStore::Opened& opened) { StoreOpened(opened); }),
      runs_(window_, options.collector, std::move(options.overrides)),
      export_(window_, std::move(options.exports)),
      recollect_(window_, runs_),
      saveAs_(window_),
      stored_(window_, runs_, store_),
      trim_(window_, runs_, store_, stored_),
      history_(window_, store_, stored_) {
    // Runs started before the store opens reach the relay, which holds them until the recorder
    // exists.
    runs_.Collection().AddObserver(store_.Relay());
}

void WindowProgram::StoreOpened(const WindowStore::Opened& opened) {
    // Set even when opening failed, since the callback comes either way.
    storeSettled_ = true;
    if (offerToResume_ && opened.interrupted) stored_.OfferToResume(*opened.interrupted);
}

int ShowMainWindowModal() {
    WindowProgram program;
    // The program and all its parts are torn down once the modal window closes.
    program.Window().exec();
    return 0;
}

}  // namespace tollenby
