// Turning keyword files into the keyword box's text, decoded as text/keyword_text.h decodes them; the
// result uses LF, as the box does.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

namespace tollenby {

QString DecodeKeywordBytes(QByteArrayView bytes);

// One file read: its decoded text, or why it could not be read (missing, a folder, no permission, a
// read error, not text at all: text/keyword_text.h).
struct KeywordFileRead {
    std::optional<QString> text;
    QString failure;
};
KeywordFileRead ReadKeywordFile(const QString& path);

// The files in the given order, one after another, each starting on a new line. Files that cannot
// be read are left out and named in `failures` ("name（reason）"); no text at all when not one of them
// could be read. A stop request ends the reading between files and leaves no text.
struct KeywordFilesRead {
    std::optional<QString> text;
    QStringList failures;
};
KeywordFilesRead ReadKeywordFiles(const QStringList& paths, std::stop_token stop = {});

}  // namespace tollenby
