// Text on its way to the terminal, made harmless: a keyword, a file name or a page's text may hold
// control characters, and written as they are an escape sequence would move the cursor, change colours
// or retitle the window, a carriage return would overwrite the line. They are shown as escapes instead.
#pragma once

#include <string>
#include <string_view>

namespace tollenby::cli {

// `utf8` with every control character but LF shown as an escape ("\x1b", "\x7f", "\u009b"), and every
// byte that is not part of valid UTF-8 as "\xHH". Everything else is kept.
std::string TerminalText(std::string_view utf8);

}  // namespace tollenby::cli
