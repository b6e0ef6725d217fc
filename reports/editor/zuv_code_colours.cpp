/*
 * Splits program lines into coloured tokens and keeps a document's blocks coloured as its text
 * changes. The scanner works on a single line and carries just one bit between lines, whether a
 * block comment is open, which the highlighter keeps in the blocks' user state. An edit goes
 * through changed() to colour(), which stops when a line's stored state shows nothing further can
 * differ, or when its budget is spent. What is left over is held in m_from and m_through and
 * worked off by slice(), which schedule() calls from the event loop, or by finish() in one go.
 */
#include "reports/editor/zuv_code_colours.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace zuv {

namespace {

const QSet<QString>& keywords()
{
    // Held in capitals, so a word must be upper-cased before it is looked up here.
    static const QSet<QString> words{
        QStringLiteral("IF"),        QStringLiteral("ELSE"),      QStringLiteral("ELSEIF"),     QStringLiteral("ENDIF"),
        QStringLiteral("DO"),        QStringLiteral("WHILE"),     QStringLiteral("ENDDO"),      QStringLiteral("FOR"),
        QStringLiteral("NEXT"),      QStringLiteral("TO"),        QStringLiteral("STEP"),       QStringLiteral("CASE"),
        QStringLiteral("ENDCASE"),   QStringLiteral("OTHERWISE"), QStringLiteral("RETURN"),     QStringLiteral("LOCAL"),
        QStringLiteral("PRIVATE"),   QStringLiteral("PUBLIC"),    QStringLiteral("STATIC"),     QStringLiteral("FUNCTION"),
        QStringLiteral("PROCEDURE"), QStringLiteral("PARAMETERS"), QStringLiteral("EXIT"),      QStringLiteral("LOOP"),
        QStringLiteral("BEGIN"),     QStringLiteral("END"),       QStringLiteral("SEQUENCE"),   QStringLiteral("RECOVER"),
        QStringLiteral("WITH"),      QStringLiteral(".T."),       QStringLiteral(".F."),        QStringLiteral(".AND."),
        QStringLiteral(".OR."),      QStringLiteral(".NOT.")};
    return words;
}

const QRegularExpression& codeWord()
{
    // An identifier is taken whole, so "ENDIF1" is one plain word and not a keyword followed by a
    // digit. A number takes at most one fraction: "1.2.3" gives 1.2, a lone dot and 3. The dotted
    // words match with both their dots or not at all.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z_0-9]*|\\d+(?:\\.\\d+)?|\\.(?:T|F|AND|OR|NOT)\\."),
                                         QRegularExpression::CaseInsensitiveOption);
    return word;
}

bool startsWordNote(QStringView rest)
{
    // The length test must come first, since first(4) requires four characters.
    if (rest.size() < 4 || rest.first(4).compare(u"NOTE", Qt::CaseInsensitive) != 0)
        return false;
    // NOTE has to end as a word: "NOTE" alone and "note ovo" start a comment, "NOTES := 1" is
    // code.
    return rest.size() == 4 || !(rest[4].isLetterOrNumber() || rest[4] == u'_');
}

} // namespace

ZuvCodeLineScan zuvScanCodeLine(QStringView view, bool inBlock)
{
    ZuvCodeLineScan scan;
    const QString line = view.toString();
    const int n = int(line.size());
    // Index of the first character that is not a space, -1 on a blank line. "*" and NOTE open a
    // comment only there, so the star in "a * b" stays an operator.
    int first = -1;
    for (int k = 0; k < n; ++k)
        if (!line[k].isSpace()) {
            first = k;
            break;
        }
    const auto add = [&](int from, int to, int kind) { scan.tokens.append({from, to, kind}); };
    int i = 0;
    // An empty line never enters the loop, so it hands on the block comment state it was given.
    while (i < n) {
        const QStringView rest = QStringView(line).sliced(i);
        if (inBlock || rest.startsWith(u"/*")) {
            const int from = i;
            const int close = int(line.indexOf(u"*/", inBlock ? i : i + 2));
            if (close >= 0) {
                i = close + 2;
                inBlock = false;
            } else {
                i = n;
                inBlock = true;
            }
            add(from, i, ZuvCodeToken::Comment);
            continue;
        }
        if (rest.startsWith(u"//") || rest.startsWith(u"&&") || (i == first && (line[i] == u'*' || startsWordNote(rest)))) {
            add(i, n, ZuvCodeToken::Comment);
            break;
        }
        if (line[i] == u'"' || line[i] == u'\'') {
            const QChar quote = line[i];
            const int from = i++;
            // A doubled quote is part of the string: "a""b" is one token of six characters. A
            // string without its closing quote ends with the line and leaves nothing open for the
            // next one.
            while (i < n) {
                if (line[i] == quote) {
                    if (i + 1 < n && line[i + 1] == quote) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            add(from, i, ZuvCodeToken::String);
            continue;
        }
        // Anchored at i, because a free search would jump to a later word and leave the characters
        // before it without a token.
        const QRegularExpressionMatch word = codeWord().match(line, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (word.hasMatch()) {
            const QString w = word.captured(0).toUpper();
            const int kind = keywords().contains(w) ? ZuvCodeToken::Keyword : w.front().isDigit() ? ZuvCodeToken::Number : ZuvCodeToken::Plain;
            add(i, int(word.capturedEnd(0)), kind);
            i = int(word.capturedEnd(0));
            continue;
        }
        // Whatever is left becomes a token of one character, which keeps the cover free of gaps
        // and moves the loop on.
        add(i, i + 1, ZuvCodeToken::Plain);
        ++i;
    }
    scan.endsInBlockComment = inBlock;
    return scan;
}

QColor zuvCodeColour(int kind, bool dark)
{
    switch (kind) {
    case ZuvCodeToken::Comment:
        return dark ? QColor(0x81C784) : QColor(0x2E7D32);
    case ZuvCodeToken::String:
        return dark ? QColor(0xFFCC80) : QColor(0x9C4800);
    case ZuvCodeToken::Number:
        return dark ? QColor(0xCE93D8) : QColor(0x7B1FA2);
    case ZuvCodeToken::Keyword:
        return dark ? QColor(0x90CAF9) : QColor(0x1565C0);
    default:
        // An invalid colour, by which colour() knows to set no format for the token.
        return {};
    }
}

ZuvCodeHighlighter::ZuvCodeHighlighter(QTextDocument* document, bool dark)
    : QObject(document)
    , m_document(document)
    , m_dark(dark)
{
    connect(document, &QTextDocument::contentsChange, this, &ZuvCodeHighlighter::changed);
    m_lines = document->blockCount();
    // State -1 can't pass for a settled line, so the first run colours the whole document instead
    // of stopping early.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        b.setUserState(-1);
    m_from = 0;
    m_through = m_lines - 1;
    schedule();
}

void ZuvCodeHighlighter::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next())
        b.setUserState(-1);
    m_from = 0;
    m_through = m_document->blockCount() - 1;
    // Called directly, so up to kSlice lines take the new theme at once and the rest follow on
    // later turns.
    slice();
}

void ZuvCodeHighlighter::finish()
{
    while (m_from >= 0) {
        // The budget equals the number of lines, so a single pass gets to the end or settles
        // before it. A timer still waiting then finds m_from at -1 and does nothing.
        m_from = colour(m_from, m_document->blockCount(), m_through);
        if (m_from < 0)
            m_through = -1;
    }
}

void ZuvCodeHighlighter::changed(int position, int removed, int added)
{
    Q_UNUSED(removed);
    // Changes reported while colour() is at work are ignored, so colouring can't set itself off
    // again.
    if (m_applying)
        return;
    const QTextBlock first = m_document->findBlock(position);
    QTextBlock last = m_document->findBlock(position + added);
    if (!last.isValid())
        last = m_document->lastBlock();
    const int from = first.isValid() ? first.blockNumber() : 0;
    // Lines added or taken away move the later slices' lines with them.
    const int delta = m_document->blockCount() - m_lines;
    m_lines = m_document->blockCount();
    if (m_from > from)
        m_from = std::max(from, m_from + delta);
    if (m_through >= from)
        m_through = std::max(from, m_through + delta);
    // The edited lines are coloured anew whatever their state was.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        b.setUserState(-1);
        if (b == last)
            break;
    }
    const int stopped = colour(from, kAtOnce, last.blockNumber());
    if (stopped >= 0) {
        // Joined with work already waiting: the earlier start and the farther end win, so neither
        // stretch is lost.
        m_from = m_from < 0 ? stopped : std::min(m_from, stopped);
        m_through = std::max(m_through, stopped);
        schedule();
    }
}

int ZuvCodeHighlighter::colour(int start, int budget, int mustReach)
{
    QTextBlock block = m_document->findBlockByNumber(start);
    bool inComment = false;
    if (const QTextBlock previous = block.previous(); previous.isValid())
        inComment = previous.userState() >= 0 && (previous.userState() & 1) != 0;
    const int stop = start + budget;
    m_applying = true;
    int stopped = -1;
    while (block.isValid()) {
        const int number = block.blockNumber();
        if (number >= stop) {
            stopped = number;
            break;
        }
        // A line coloured for the same start and not edited since: it, and every line after it,
        // still have their colours.
        const int known = block.userState();
        if (known >= 0 && ((known & 2) != 0) == inComment && number > mustReach)
            break;
        const ZuvCodeLineScan scan = zuvScanCodeLine(block.text(), inComment);
        const int state = (scan.endsInBlockComment ? 1 : 0) | (inComment ? 2 : 0);
        QList<QTextLayout::FormatRange> ranges;
        for (const ZuvCodeToken& t : scan.tokens) {
            const QColor colour = zuvCodeColour(t.kind, m_dark);
            if (!colour.isValid())
                continue;
            QTextLayout::FormatRange range;
            range.start = t.start;
            range.length = t.end - t.start;
            range.format.setForeground(colour);
            ranges.append(range);
        }
        // Formats live in the block's layout and not in the text, so colouring adds no undo step.
        // Lines whose ranges come out the same are not marked for repainting.
        if (block.layout()->formats() != ranges) {
            block.layout()->setFormats(ranges);
            m_document->markContentsDirty(block.position(), block.length());
        }
        block.setUserState(state);
        inComment = scan.endsInBlockComment;
        block = block.next();
    }
    m_applying = false;
    return stopped;
}

void ZuvCodeHighlighter::slice()
{
    if (m_from < 0)
        return;
    m_from = colour(m_from, kSlice, m_through);
    if (m_from < 0)
        m_through = -1;
    else
        schedule();
}

void ZuvCodeHighlighter::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before slice(), which may need to schedule the next turn itself.
        m_scheduled = false;
        slice();
    });
}

} // namespace zuv
