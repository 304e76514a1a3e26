/*
 * Builds images.csv in memory as a byte-order mark, the header record, then one record per line,
 * turning the GBK cells to UTF-8 while the result is already UTF-8.
 */
#include "export/image_index.h"

#include "export/csv_writer.h"
#include "text/encoding.h"

namespace tollenby {

std::string ImageIndexCsv(const std::vector<ImageIndexLine>& lines, bool guardFormulas) {
    std::string out = "\xEF\xBB\xBF";
    out += CsvRecord({"文件", "ID", "群/公众号名称", "来自", "地区", "二维码图片", "结果"});
    for (const ImageIndexLine& line : lines) {
        // With no row, the cells stay empty, but the number, address and result are still written.
        const QrRowTexts empty;
        const QrRowTexts& row = line.row != nullptr ? *line.row : empty;
        // Number 3 becomes "3.gif".
        out +=
            CsvRecord({std::to_string(line.number) + ".gif", AnsiToUtf8(row.id), AnsiToUtf8(row.title),
                       AnsiToUtf8(row.source), AnsiToUtf8(row.region), AnsiToUtf8(line.address), line.result},
                      guardFormulas);
    }
    return out;
}

}  // namespace tollenby
