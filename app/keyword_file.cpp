/*
 * Reads keyword files into text for the box, or names the reason each one could not be read. Each
 * file is checked in turn for existence, for being a regular file, for a successful read and for
 * looking like text, and only then decoded.
 */
#include "app/keyword_file.h"

#include <QFile>
#include <QFileInfo>
#include <string_view>

#include "export/errno_text.h"
#include "export/file_bytes.h"
#include "text/keyword_text.h"

namespace tollenby {

QString DecodeKeywordBytes(QByteArrayView bytes) {
    return QString::fromStdString(DecodeKeywordBytes(std::string_view(bytes.data(), bytes.size())));
}

KeywordFileRead ReadKeywordFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {std::nullopt, QStringLiteral("文件不存在")};
    if (!info.isFile()) return {std::nullopt, QStringLiteral("不是文件")};
    const FileBytes read = ReadWholeFile(QFile::encodeName(path).toStdString());
    if (!read.bytes) return {std::nullopt, QString::fromStdString(ErrnoText(read.error))};
    if (!IsKeywordText(*read.bytes)) return {std::nullopt, QStringLiteral("不是文本文件")};
    return {QString::fromStdString(DecodeKeywordBytes(std::string_view(*read.bytes))), QString()};
}

KeywordFilesRead ReadKeywordFiles(const QStringList& paths, std::stop_token stop) {
    KeywordFilesRead read;
    for (const QString& path : paths) {
        // A stop returns an empty result, so even failures already gathered are discarded.
        if (stop.stop_requested()) return {};
        KeywordFileRead one = ReadKeywordFile(path);
        if (!one.text) {
            read.failures.append(QFileInfo(path).fileName() + QStringLiteral("（") + one.failure +
                                 QStringLiteral("）"));
            continue;
        }
        // The first readable file's text is taken as it is; later ones are joined onto it.
        if (!read.text) {
            read.text = std::move(one.text);
            continue;
        }
        QString& joined = *read.text;
        // A newline goes in only if needed: "a" then "b" gives "a\nb", and "a\n" then "b" also
        // gives "a\nb". An empty text so far gets none.
        if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('\n'))) joined.append(QLatin1Char('\n'));
        joined.append(*one.text);
    }
    if (stop.stop_requested()) return {};
    return read;
}

}  // namespace tollenby
