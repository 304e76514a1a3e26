#include "match/budget_callout.h"

namespace tollenby {
namespace {

// Characters with a meaning of their own in PCRE2 syntax (extended mode is never set, so white space
// and '#' are literal). A closing brace alone is literal, but it is left to the rest all the same.
bool IsSyntax(char c) {
    return std::string_view("\\^$.[]|()?*+{}").find(c) != std::string_view::npos;
}

bool IsQuantifier(char c) {
    return c == '*' || c == '+' || c == '?' || c == '{';
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes taken by the leading literal characters, at most kLiteralCharactersBeforeCallout of them.
std::size_t LiteralPrefixBytes(std::string_view pattern) {
    std::size_t end = 0;
    std::size_t characters = 0;
    while (end < pattern.size() && characters < kLiteralCharactersBeforeCallout && !IsSyntax(pattern[end])) {
        std::size_t next = end + 1;
        while (next < pattern.size() && IsUtf8Continuation(pattern[next])) ++next;
        if (next < pattern.size() && IsQuantifier(pattern[next])) break;
        end = next;
        ++characters;
    }
    return end;
}

}  // namespace

std::string WithBudgetCallout(std::string_view pcrePattern) {
    // An alternative of a top-level alternation could start without the literal characters and so
    // never meet a callout placed after them.
    const std::size_t prefix =
        pcrePattern.find('|') == std::string_view::npos ? LiteralPrefixBytes(pcrePattern) : 0;
    std::string out;
    out.reserve(pcrePattern.size() + 12);
    if (prefix == 0) {
        out += "(?C1)(?:";
        out += pcrePattern;
        out += ')';
        return out;
    }
    out += pcrePattern.substr(0, prefix);
    out += "(?C1)";
    out += pcrePattern.substr(prefix);
    return out;
}

}  // namespace tollenby
