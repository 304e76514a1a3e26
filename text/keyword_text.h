// Turning the bytes of a keyword file into text, for the window's keyword box and the command line alike.
//
// Most text files here are UTF-8, while older keyword lists are GBK. A file that starts with a UTF-8 or
// UTF-16 byte-order mark, or that is valid UTF-8 and holds non-ASCII bytes, is decoded as such; every other
// file is taken as GBK bytes up to the first zero byte. LF, CR LF and a lone CR all end a line; the result
// uses LF.
#pragma once

#include <string>
#include <string_view>

namespace tollenby {

// The decoded text as UTF-8. Bytes that cannot be decoded become U+FFFD (or "?" for GBK), so nothing
// before or after them is lost.
std::string DecodeKeywordBytes(std::string_view bytes);

// Whether a file's bytes are text at all, so that a program or an image taken for a keyword file by
// mistake is refused instead of becoming keywords. They are not when they hold a zero byte (a UTF-16
// file, with its byte-order mark, aside: half its bytes are zero), or when control characters (tab,
// line ends and form feed aside) make up more than half of the characters.
bool IsKeywordText(std::string_view bytes);

}  // namespace tollenby
