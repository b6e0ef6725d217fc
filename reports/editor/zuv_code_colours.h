#pragma once

// The colours of a program line: one scanner for every file kind the editor opens (CMD, IO, FRP,
// IZV, MNU, ICH), splitting a line into plain text, comments, strings, numbers and keywords. Block
// comments run over lines, so a line is scanned with whether it begins inside one and tells
// whether it ends inside one.

#include <QList>
#include <QStringView>
#include <QObject>

class QTextDocument;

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

// Colours a code view's document line by line. A line's state (its block's user state) holds 1
// when it ends inside a block comment and 2 when it begins inside one; -1 while it is not coloured
// for its present text. An edit colours its
// own lines and the next few hundred at once; when its change of state runs on further (a "/*" at
// the top of a long program), the rest is coloured in slices on later turns of the event loop, so
// that no key waits for a whole program to be coloured.
class ZuvCodeHighlighter : public QObject
{
public:
    explicit ZuvCodeHighlighter(QTextDocument* document, bool dark = false);
    void setDark(bool dark);
    // Every line coloured now (nothing left for later turns).
    void finish();
    bool pending() const { return m_from >= 0; }

    // Lines coloured at once after an edit, and in one later slice.
    static constexpr int kAtOnce = 400;
    static constexpr int kSlice = 2000;

private:
    void changed(int position, int removed, int added);
    // Colours from line `start` on until a line's state is what it was (not before line
    // `mustReach`) or `budget` lines are done; answers the line it stopped before, -1 when settled.
    int colour(int start, int budget, int mustReach);
    void slice();
    void schedule();

    QTextDocument* m_document;
    bool m_dark = false;
    bool m_applying = false;
    bool m_scheduled = false;
    int m_lines = 0;
    int m_from = -1;    // the first line a later slice colours; -1 when nothing is left
    int m_through = -1; // the later slices go on at least to this line
};

} // namespace zuv
