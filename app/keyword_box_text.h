// The keyword box's text in the two forms a long list needs: grouped into blocks for showing, and as
// the GBK text a run reads.
#pragma once

#include <QString>
#include <QStringView>

#include "text/gbk_text.h"

namespace tollenby {

// Lines per block of the box's document when a list is shown through ShownKeywordText.
inline constexpr int kKeywordLinesPerBlock = 1000;

// The text with every LF but each kKeywordLinesPerBlock-th turned into a line separator (U+2028).
// The box's document keeps one block per paragraph, and a block costs far more than a short line: a
// list of 3.3 million lines took half a gigabyte and tens of seconds as blocks. A line separator
// breaks the line on screen and reads back as LF, so the box shows, edits and returns the same text.
QString ShownKeywordText(QString text);

// The box's text (what QTextDocument::toRawText gives, or toPlainText) as GBK with lines ended by
// CR LF, read as QTextDocument::toPlainText reads a document: LF, U+2028, U+2029 and the block marks
// U+FDD0 and U+FDD1 end a line, and a no-break space is a space. Characters GBK lacks become "?".
Text KeywordBoxTextToGbk(QStringView text);

}  // namespace tollenby
