/*
 * Test helpers for reading .xls workbooks back: a temporary directory that removes itself, raw
 * file reads and writes, and a cell-by-cell read through FreeXL. A second, lower-level path goes
 * through libgsf instead. It pulls the Workbook stream out of the container, cuts it into records
 * with SplitRecords, and DecodeSharedStrings then decodes the shared-string table. That decoder
 * follows the SST record through the Continue records right after it and reports the first
 * inconsistency in problem. Record offsets and string starts are byte positions within the
 * Workbook stream as ReadWorkbookStream returns it.
 */
#include "tests/export/xls_readback.h"

#include <freexl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "export/gobject_ptr.h"

namespace tollenby::testing {
namespace {

// Record types matched against BiffRecord::type when searching the record list.
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;

struct FreexlCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};

// Little-endian 16-bit value; the caller must make sure pos + 1 lies inside data.
unsigned U16At(const std::string& data, std::size_t pos) {
    return static_cast<unsigned char>(data[pos]) | static_cast<unsigned char>(data[pos + 1]) << 8;
}

}  // namespace

// If mkdtemp fails, path_ stays empty and the destructor removes nothing.
ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/tollenby_export_test_XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Sorting makes the result independent of directory iteration order. directory_iterator throws if
// path_ cannot be opened.
std::vector<std::string> ScratchDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each FreeXL step stores its return code in error and stops at the first failure, so the fields
// filled so far show how far the read got. On success, cells is rows by columns; text is set only
// for plain and shared-string text cells.
ReadSheet ReadWithFreexl(const std::string& path, unsigned sheetIndex) {
    ReadSheet sheet;
    const void* raw = nullptr;
    sheet.error = freexl_open(path.c_str(), &raw);
    // The handle is owned before the result is checked, so it is closed on every return below.
    std::unique_ptr<const void, FreexlCloser> handle(raw);
    if (sheet.error != FREEXL_OK) return sheet;
    unsigned info = 0;
    // info is reused for the three workbook counts.
    if ((sheet.error = freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &info)) != FREEXL_OK) return sheet;
    sheet.sheetCount = info;
    if ((sheet.error = freexl_get_info(raw, FREEXL_BIFF_VERSION, &info)) != FREEXL_OK) return sheet;
    sheet.biffVersion = info;
    if ((sheet.error = freexl_get_info(raw, FREEXL_BIFF_STRING_COUNT, &info)) != FREEXL_OK) return sheet;
    sheet.stringCount = info;
    if ((sheet.error = freexl_select_active_worksheet(raw, static_cast<unsigned short>(sheetIndex))) !=
        FREEXL_OK)
        return sheet;
    const char* name = nullptr;
    // A failed name lookup leaves sheetName empty without setting error.
    if (freexl_get_worksheet_name(raw, static_cast<unsigned short>(sheetIndex), &name) == FREEXL_OK && name) {
        sheet.sheetName = name;
    }
    unsigned rows = 0;
    unsigned short columns = 0;
    if ((sheet.error = freexl_worksheet_dimensions(raw, &rows, &columns)) != FREEXL_OK) return sheet;
    sheet.rows = rows;
    sheet.columns = columns;
    sheet.cells.assign(rows, std::vector<ReadCell>(columns));
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value{};
            if ((sheet.error = freexl_get_cell_value(raw, r, c, &value)) != FREEXL_OK) return sheet;
            ReadCell& cell = sheet.cells[r][c];
            cell.type = value.type;
            if ((value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT) &&
                value.value.text_value) {
                cell.text = value.value.text_value;
            }
        }
    }
    return sheet;
}

// Returns an empty string on any failure, which looks the same as an empty Workbook stream.
std::string ReadWorkbookStream(const std::string& path) {
    static std::once_flag once;
    // call_once runs the library initialisation once per process, even when threads call this at
    // the same time.
    std::call_once(once, [] { gsf_init(); });
    GError* rawError = nullptr;
    GObjectPtr<GsfInput> file(gsf_input_stdio_new(path.c_str(), &rawError));
    GErrorPtr error(rawError);
    if (!file) return {};
    GObjectPtr<GsfInfile> container(gsf_infile_msole_new(file.get(), &rawError));
    // The second call's error replaces the first; either one is freed by GErrorPtr.
    error.reset(rawError);
    if (!container) return {};
    GObjectPtr<GsfInput> stream(gsf_infile_child_by_name(container.get(), "Workbook"));
    if (!stream) return {};
    // The buffer is sized from the stream and filled in a single read; an empty stream skips the
    // read.
    std::string bytes(static_cast<std::size_t>(gsf_input_size(stream.get())), '\0');
    if (!bytes.empty() &&
        !gsf_input_read(stream.get(), bytes.size(), reinterpret_cast<guint8*>(bytes.data()))) {
        return {};
    }
    return bytes;
}

// Each record is a 4-byte header (16-bit type, 16-bit length) followed by its data. For example,
// header bytes FC 00 08 00 give type 0x00FC and 8 data bytes, and the next header starts 12 bytes
// later. A header whose length runs past the end stops the split, so a truncated tail is dropped
// silently.
std::vector<BiffRecord> SplitRecords(const std::string& stream) {
    std::vector<BiffRecord> records;
    std::size_t pos = 0;
    while (pos + 4 <= stream.size()) {
        BiffRecord record;
        record.type = static_cast<std::uint16_t>(U16At(stream, pos));
        std::size_t length = U16At(stream, pos + 2);
        // offset is the header's position; the data starts at offset + 4.
        record.offset = pos;
        if (pos + 4 + length > stream.size()) break;
        record.data = stream.substr(pos + 4, length);
        records.push_back(std::move(record));
        pos += 4 + length;
    }
    return records;
}

SharedStrings DecodeSharedStrings(const std::vector<BiffRecord>& records) {
    SharedStrings table;
    std::size_t rec = 0;
    while (rec < records.size() && records[rec].type != kSst) ++rec;
    if (rec == records.size() || records[rec].data.size() < 8) {
        table.problem = "no SST record";
        return table;
    }
    const std::string* data = &records[rec].data;
    // The first eight bytes are two 32-bit little-endian counts, each built from two 16-bit
    // halves: total references, then the number of unique strings.
    table.totalRefs = U16At(*data, 0) | U16At(*data, 2) << 16;
    std::size_t unique = U16At(*data, 4) | U16At(*data, 6) << 16;
    std::size_t pos = 8;
    // Moves on only into the record directly after the current one, and only if it is a Continue
    // record; pos restarts at that record's data.
    auto nextRecord = [&] {
        if (++rec >= records.size() || records[rec].type != kContinue) return false;
        data = &records[rec].data;
        pos = 0;
        ++table.continueRecords;
        return true;
    };
    for (std::size_t i = 0; i < unique; ++i) {
        // A string may begin exactly at the start of a Continue record.
        if (pos == data->size() && !nextRecord()) {
            table.problem = "table ends before string " + std::to_string(i);
            return table;
        }
        // A string header is a 16-bit character count plus a flags byte, and it must not straddle
        // two records.
        if (data->size() - pos < 3) {
            table.problem = "header of string " + std::to_string(i) + " split";
            return table;
        }
        // Stream offset of the string header: record offset, plus 4 header bytes, plus the
        // position within the data.
        table.starts.push_back(records[rec].offset + 4 + pos);
        std::size_t count = U16At(*data, pos);
        unsigned flags = static_cast<unsigned char>((*data)[pos + 2]);
        pos += 3;
        // Only bit 0, which selects 16-bit units, is accepted; any other set bit ends decoding
        // with a problem.
        if (flags & ~1u) {
            table.problem = "unexpected flags in string " + std::to_string(i);
            return table;
        }
        std::u16string text;
        // span counts the records one string occupies.
        std::size_t span = 1;
        while (text.size() < count) {
            if (pos == data->size()) {
                // A break right after a high surrogate would split a pair across records, and is
                // reported.
                if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
                    table.problem = "surrogate pair split in string " + std::to_string(i);
                    return table;
                }
                if (!nextRecord() || data->empty()) {
                    table.problem = "string " + std::to_string(i) + " runs off the table";
                    return table;
                }
                // A continued string starts with a fresh flags byte, so its unit width can change
                // mid-string, e.g. from 8-bit to 16-bit.
                flags = static_cast<unsigned char>((*data)[pos++]);
                // splitStrings grows once per split string, at its first break; span keeps growing
                // with each further record.
                if (span++ == 1) ++table.splitStrings;
            }
            if (flags & 1) {
                // A 16-bit unit cut by the end of a record is reported rather than read past the
                // data.
                if (data->size() - pos < 2) {
                    table.problem = "UTF-16 unit cut in string " + std::to_string(i);
                    return table;
                }
                text.push_back(static_cast<char16_t>(U16At(*data, pos)));
                pos += 2;
            } else {
                // An 8-bit unit becomes the UTF-16 unit of the same value.
                text.push_back(static_cast<unsigned char>((*data)[pos++]));
            }
        }
        table.longestSpan = std::max(table.longestSpan, span);
        table.strings.push_back(std::move(text));
    }
    // The table must end exactly at the end of its last record, with no further Continue record
    // after it.
    if (pos != data->size() || (rec + 1 < records.size() && records[rec + 1].type == kContinue)) {
        table.problem = "data after the last string";
    }
    return table;
}

}  // namespace tollenby::testing
