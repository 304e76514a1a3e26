// The table as JSON lines: data.jsonl, one object per row.
//
// Each line is {"id":...,"title":...,"url":...,"source":...,"description":...,"industry":...,"time":...,
// "region":...,"tags":...,"account":...,"qr_image":...,"status":...,"reason":...} with every value a
// string, in UTF-8, ended by LF: the twelve columns under their keys (collect/columns.h), then why the
// row failed (empty unless it did). Quotes, backslashes and control characters are escaped; other
// characters are written as they are.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export/spreadsheet.h"
#include "export/write_result.h"

namespace tollenby {

inline constexpr std::string_view kJsonLinesFileName = "data.jsonl";

// `text` (UTF-8) as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// One row as its line, LF included; `reason` is GBK.
std::string JsonLine(const SpreadsheetRow& row, std::string_view reason = {});

// Writes every row into an open stream; `name` names it in a failure's reason. `reasons`, when not
// empty, holds one reason per row.
WriteResult WriteJsonLinesTo(std::FILE* out, const std::string& name, const std::vector<SpreadsheetRow>& rows,
                             const std::vector<Text>& reasons = {});

// Writes the file atomically: an existing file keeps its bytes when writing fails.
WriteResult WriteJsonLines(const std::vector<SpreadsheetRow>& rows, const std::string& filePath,
                           const std::vector<Text>& reasons = {});

}  // namespace tollenby
