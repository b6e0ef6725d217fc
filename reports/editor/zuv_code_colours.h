#pragma once

// The colours of a program line: one scanner for every file kind the editor opens (CMD, IO, FRP,
// IZV, MNU, ICH), splitting a line into plain text, comments, strings, numbers and keywords. Block
// comments run over lines, so a line is scanned with whether it begins inside one and tells
// whether it ends inside one.

#include <QList>
#include <QStringView>
#include <QSyntaxHighlighter>

namespace zuv {

struct ZuvCodeToken
{
    enum Kind { Plain = 0, Comment = 1, String = 2, Number = 3, Keyword = 4 };
    int start = 0; // UTF-16 offsets in the line
    int end = 0;
    int kind = Plain;
    bool operator==(const ZuvCodeToken&) const = default;
};

struct ZuvCodeLineScan
{
    bool endsInBlockComment = false;
    QList<ZuvCodeToken> tokens; // without gaps or overlaps, covering the line
};

ZuvCodeLineScan zuvScanCodeLine(QStringView line, bool startsInBlockComment);

// The colour of a kind on a light or dark theme; none for plain text (the editor's own colour).
QColor zuvCodeColour(int kind, bool dark);

// Colours a code view's document line by line; a block's state is 1 when it ends inside a block
// comment, so the lines after it are coloured again only when that changes.
class ZuvCodeHighlighter : public QSyntaxHighlighter
{
public:
    explicit ZuvCodeHighlighter(QTextDocument* document, bool dark = false);
    void setDark(bool dark);

protected:
    void highlightBlock(const QString& text) override;

private:
    bool m_dark = false;
};

} // namespace zuv
