/*
 * Reads one worksheet of a written .xlsx package cell by cell. ReadXlsxSheet opens the Zip package
 * with libgsf and loads xl/sharedStrings.xml, if present, into a list. It then streams
 * xl/worksheets/sheet<number>.xml with libxml2's reader and turns each <c> element into an
 * XlsxCell placed by its r reference. WalkElement drives both parts: it walks one element's
 * subtree and passes a callback the ancestry of each node, so text is taken only under <t> or <v>
 * and never under <rPh>. Any problem ends the read with a message in problem and no rows.
 */
#include "tests/export/xlsx_readback.h"

#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <libxml/xmlreader.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "export/gobject_ptr.h"
#include "text/encoding.h"

namespace tollenby::testing {
namespace {

// Ownership wrappers that free libxml2 objects with the library's own free functions.
struct ReaderFree {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using XmlReader = std::unique_ptr<xmlTextReader, ReaderFree>;

struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// One member of the package, or nullopt-like `found == false` when it is not there.
struct Member {
    // False when the member is absent or its read fails; an empty member still counts as found.
    bool found = false;
    std::string bytes;
};

// A null sub gives a two-level path such as xl/sharedStrings.xml; otherwise a three-level one such
// as xl/worksheets/sheet1.xml.
Member ReadMember(GsfInfile* zip, const char* folder, const char* sub, const char* name) {
    GObjectPtr<GsfInput> member(sub ? gsf_infile_child_by_vname(zip, folder, sub, name, nullptr)
                                    : gsf_infile_child_by_vname(zip, folder, name, nullptr));
    Member out;
    if (!member) return out;
    out.bytes.assign(static_cast<std::size_t>(gsf_input_size(member.get())), '\0');
    out.found = out.bytes.empty() ||
                gsf_input_read(member.get(), out.bytes.size(), reinterpret_cast<guint8*>(out.bytes.data()));
    return out;
}

XmlReader ReaderOver(const std::string& xml) {
    // NONET keeps the parser off the network, and HUGE lifts libxml2's default limits on large
    // text nodes. The encoding is fixed to UTF-8.
    return XmlReader(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                        XML_PARSE_NONET | XML_PARSE_HUGE));
}

std::string_view NameOf(xmlTextReaderPtr reader) {
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    // The view points into the reader's memory and is valid only until the reader moves on;
    // WalkElement copies it into path.
    return name ? reinterpret_cast<const char*>(name) : "";
}

std::string Attribute(xmlTextReaderPtr reader, const char* name) {
    // The attribute comes back as an allocated copy, freed by XmlFree; a missing attribute reads
    // as "".
    std::unique_ptr<xmlChar, XmlFree> value(xmlTextReaderGetAttribute(reader, BAD_CAST name));
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

// Whitespace nodes count as text, so spaces inside <t> are kept.
bool IsText(int type) {
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
           type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

// Reads the element the reader stands on to its end, calling `visit` for every node inside it;
// `visit` gets the node's type, its local name and the names of the elements it lies in.
template <class Visit>
bool WalkElement(xmlTextReaderPtr reader, Visit&& visit) {
    // An empty element has no end tag, so reading on here would walk into its siblings.
    if (xmlTextReaderIsEmptyElement(reader)) return true;
    const int depth = xmlTextReaderDepth(reader);
    std::vector<std::string> path;
    while (xmlTextReaderRead(reader) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_END_ELEMENT) {
            // Only the end tag at the starting depth closes the walked element; deeper end tags
            // just pop path.
            if (xmlTextReaderDepth(reader) == depth) return true;
            if (!path.empty()) path.pop_back();
            continue;
        }
        // path excludes the visited node itself, so for text inside <t>, path.back() is "t".
        visit(type, NameOf(reader), path);
        if (type == XML_READER_TYPE_ELEMENT && !xmlTextReaderIsEmptyElement(reader))
            path.emplace_back(NameOf(reader));
    }
    // Reached when the document ends or fails before the element closes.
    return false;
}

std::string ValueOf(xmlTextReaderPtr reader) {
    const xmlChar* value = xmlTextReaderConstValue(reader);
    return value ? reinterpret_cast<const char*>(value) : "";
}

bool Inside(const std::vector<std::string>& path, std::string_view name) {
    for (const std::string& element : path) {
        if (element == name) return true;
    }
    return false;
}

// The shared-string table: each <si>'s text runs joined, phonetic runs (<rPh>) left out.
bool ReadSharedStrings(const std::string& xml, std::vector<std::string>& strings) {
    XmlReader reader = ReaderOver(xml);
    if (!reader) return false;
    int status;
    // Status 1 means a node was read, 0 means the end of the document, and -1 means a parse error,
    // which makes the result false.
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT || NameOf(reader.get()) != "si")
            continue;
        std::string text;
        bool ok = WalkElement(reader.get(), [&](int type, std::string_view, const auto& path) {
            if (IsText(type) && !path.empty() && path.back() == "t" && !Inside(path, "rPh"))
                text += ValueOf(reader.get());
        });
        if (!ok) return false;
        // Decoding happens after the runs are joined, so an escape split across two runs is still
        // decoded.
        strings.push_back(DecodeXlsxEscapes(text));
    }
    return status == 0;
}

// "C12" -> column 2, row 11 (both from zero); false when the reference is malformed.
bool ParseReference(std::string_view ref, std::size_t& row, std::size_t& column) {
    std::size_t pos = 0, col = 0, line = 0;
    while (pos < ref.size() && ref[pos] >= 'A' && ref[pos] <= 'Z') col = col * 26 + (ref[pos++] - 'A' + 1);
    const std::size_t digits = pos;
    while (pos < ref.size() && ref[pos] >= '0' && ref[pos] <= '9') line = line * 10 + (ref[pos++] - '0');
    if (col == 0 || line == 0 || digits == pos || pos != ref.size() || col > 16384 || line > 1048576)
        return false;
    row = line - 1;
    column = col - 1;
    return true;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The UTF-16 unit of an "_xHHHH_" sequence at `pos`, or -1.
long EscapeAt(const std::string& text, std::size_t pos) {
    // Needs seven characters: '_', a lowercase 'x', four hex digits in either case, and '_'.
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return -1;
    for (std::size_t k = 2; k < 6; ++k) {
        if (!IsHex(text[pos + k])) return -1;
    }
    return std::strtol(text.substr(pos + 2, 4).c_str(), nullptr, 16);
}

}  // namespace

std::string DecodeXlsxEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const long unit = EscapeAt(text, pos);
        if (unit < 0) {
            out += text[pos++];
            continue;
        }
        pos += 7;
        char32_t c = static_cast<char32_t>(unit);
        // A high surrogate is combined with an immediately following low-surrogate escape. For
        // example, _xD83D__xDE00_ gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00) {
            const long low = EscapeAt(text, pos);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                pos += 7;
            } else {
                // A lone high surrogate becomes U+FFFD, and whatever follows is decoded on the
                // next pass.
                c = 0xFFFD;
            }
        } else if (c >= 0xDC00 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

XlsxSheet ReadXlsxSheet(const std::string& path, int number) {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
    XlsxSheet sheet;
    GError* rawError = nullptr;
    GObjectPtr<GsfInput> file(gsf_input_stdio_new(path.c_str(), &rawError));
    GErrorPtr error(rawError);
    // Every failure returns its message with empty rows.
    if (!file) return {"cannot open the file", {}};
    GObjectPtr<GsfInfile> zip(gsf_infile_zip_new(file.get(), &rawError));
    error.reset(rawError);
    if (!zip) return {"not a Zip package", {}};

    std::vector<std::string> shared;
    // A package without shared strings is accepted; only a malformed table fails. Any later "s"
    // cell then fails the index check.
    if (Member strings = ReadMember(zip.get(), "xl", nullptr, "sharedStrings.xml"); strings.found) {
        if (!ReadSharedStrings(strings.bytes, shared)) return {"the shared strings are not well-formed", {}};
    }
    const std::string name = "sheet" + std::to_string(number) + ".xml";
    Member part = ReadMember(zip.get(), "xl", "worksheets", name.c_str());
    if (!part.found) return {"no " + name + " in the package", {}};

    XmlReader reader = ReaderOver(part.bytes);
    if (!reader) return {"cannot parse " + name, {}};
    int status;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT || NameOf(reader.get()) != "c")
            continue;
        std::size_t row = 0, column = 0;
        if (!ParseReference(Attribute(reader.get(), "r"), row, column))
            return {"a cell without a proper reference", {}};
        XlsxCell cell;
        cell.present = true;
        cell.type = Attribute(reader.get(), "t");
        std::string inlineText, value;
        // Inline text is taken from <t> under <is>, and the value from <v>; both are gathered and
        // the cell type picks one.
        bool ok = WalkElement(reader.get(), [&](int type, std::string_view, const auto& path) {
            if (!IsText(type) || path.empty()) return;
            if (path.back() == "t" && Inside(path, "is") && !Inside(path, "rPh"))
                inlineText += ValueOf(reader.get());
            if (path.back() == "v") value += ValueOf(reader.get());
        });
        if (!ok) return {name + " ends inside a cell", {}};
        // Shared strings are already decoded when the table is read; other types keep the raw <v>
        // text, with no escape decoding.
        if (cell.type == "inlineStr") {
            cell.text = DecodeXlsxEscapes(inlineText);
        } else if (cell.type == "s") {
            char* end = nullptr;
            // The index must be all digits and below the table size; an empty value or trailing
            // characters are rejected.
            unsigned long index = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || index >= shared.size())
                return {"a shared-string index out of the table", {}};
            cell.text = shared[index];
        } else {
            cell.text = value;
        }
        // Rows and columns grow to fit each reference, so skipped positions stay as cells with
        // present false.
        if (sheet.rows.size() <= row) sheet.rows.resize(row + 1);
        if (sheet.rows[row].size() <= column) sheet.rows[row].resize(column + 1);
        // A second <c> with the same reference fails the read instead of overwriting the first.
        if (sheet.rows[row][column].present) return {"a cell given twice", {}};
        sheet.rows[row][column] = std::move(cell);
    }
    if (status != 0) return {name + " is not well-formed", {}};
    return sheet;
}

}  // namespace tollenby::testing
