// Reading a written .xlsx worksheet back in C++, with readers that share no code with the writer:
// libgsf's Zip reader for the package and libxml2 for the worksheet and shared-string parts. Texts come
// back the way a spreadsheet program shows them: "_xHHHH_" sequences decoded into their characters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tollenby::testing {

struct XlsxCell {
    bool present = false;  // the worksheet has a <c> element for it
    std::string type;      // the t attribute: "inlineStr", "s", "str" or empty
    std::string text;      // UTF-8, escapes decoded
};

struct XlsxSheet {
    std::string problem;                      // empty when the package and the worksheet were read
    std::vector<std::vector<XlsxCell>> rows;  // rows[r][c], grown to the highest reference seen
};

// Reads xl/worksheets/sheet<number>.xml of the package at `path`.
XlsxSheet ReadXlsxSheet(const std::string& path, int number);

// The text with every "_xHHHH_" sequence replaced by its character (as UTF-8).
std::string DecodeXlsxEscapes(const std::string& text);

}  // namespace tollenby::testing
