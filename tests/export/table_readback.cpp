/*
 * Runs an external Python reader on a written file and parses its line-oriented output into a
 * ReadTable. ReadTableBack captures the reader's whole standard output and records whether it
 * exited with status 0. It then splits each line into a leading tag and the rest: bom, keys,
 * sheet, widths and row. Widths and row lines attach to the latest sheet line and are dropped
 * before any sheet has appeared. Each row field holds a type, a format and hex text separated by
 * '|', which ParseCell and FromHex turn into a TableCell.
 */
#include "tests/export/table_readback.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace tollenby::testing {
namespace {

// Turns each pair of hex digits into one byte. The loop needs two characters per step, so with an
// odd length the last digit is left out.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Splits the field at its first two bars. For example, "s|General|41" gives type "s", format
// "General" and text "A".
TableCell ParseCell(const std::string& field) {
    TableCell cell;
    std::size_t first = field.find('|');
    std::size_t second = field.find('|', first + 1);
    cell.type = field.substr(0, first);
    cell.format = field.substr(first + 1, second - first - 1);
    cell.text = FromHex(field.substr(second + 1));
    return cell;
}

}  // namespace

ReadTable ReadTableBack(const std::string& format, const std::string& path) {
    ReadTable table;
    const std::string command =
        // Debian's own interpreter, which the python3-openpyxl package serves.
        "/usr/bin/python3 " TOLLENBY_SOURCE_DIR "/tests/export/read_table.py " + format + " '" + path + "'";
    // If popen fails, the table comes back with ran false and no output.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return table;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) table.output.append(buffer, got);
    int status = ::pclose(pipe);
    // The output is parsed whether or not the reader succeeded, so a failing reader can still
    // leave partial sheets next to ran false.
    table.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    std::istringstream lines(table.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        std::string rest;
        std::getline(words, rest);
        // getline keeps the space that followed the tag, so one leading space is removed: "keys
        // a,b" gives "a,b".
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (tag == "bom") {
            table.byteOrderMark = rest == "yes";
        } else if (tag == "keys") {
            table.keys.push_back(rest);
        } else if (tag == "sheet") {
            // Later widths and row lines go to this sheet until the next sheet line.
            table.sheets.push_back({rest, {}, {}});
        } else if (tag == "widths" && !table.sheets.empty()) {
            std::istringstream fields(rest);
            std::string field;
            while (fields >> field) table.sheets.back().widths.push_back(field);
        } else if (tag == "row" && !table.sheets.empty()) {
            std::vector<TableCell> row;
            std::istringstream fields(rest);
            std::string field;
            while (fields >> field) row.push_back(ParseCell(field));
            table.sheets.back().rows.push_back(std::move(row));
        }
    }
    return table;
}

}  // namespace tollenby::testing
