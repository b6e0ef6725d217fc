#include "reports/editor/zuv_code_colours.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextCharFormat>

namespace zuv {

namespace {

const QSet<QString>& keywords()
{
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
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z_0-9]*|\\d+(?:\\.\\d+)?|\\.(?:T|F|AND|OR|NOT)\\."),
                                         QRegularExpression::CaseInsensitiveOption);
    return word;
}

bool startsWordNote(QStringView rest)
{
    if (rest.size() < 4 || rest.first(4).compare(u"NOTE", Qt::CaseInsensitive) != 0)
        return false;
    return rest.size() == 4 || !(rest[4].isLetterOrNumber() || rest[4] == u'_');
}

} // namespace

ZuvCodeLineScan zuvScanCodeLine(QStringView view, bool inBlock)
{
    ZuvCodeLineScan scan;
    const QString line = view.toString();
    const int n = int(line.size());
    int first = -1;
    for (int k = 0; k < n; ++k)
        if (!line[k].isSpace()) {
            first = k;
            break;
        }
    const auto add = [&](int from, int to, int kind) { scan.tokens.append({from, to, kind}); };
    int i = 0;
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
        const QRegularExpressionMatch word = codeWord().match(line, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (word.hasMatch()) {
            const QString w = word.captured(0).toUpper();
            const int kind = keywords().contains(w) ? ZuvCodeToken::Keyword : w.front().isDigit() ? ZuvCodeToken::Number : ZuvCodeToken::Plain;
            add(i, int(word.capturedEnd(0)), kind);
            i = int(word.capturedEnd(0));
            continue;
        }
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
        return {};
    }
}

ZuvCodeHighlighter::ZuvCodeHighlighter(QTextDocument* document, bool dark)
    : QSyntaxHighlighter(document)
    , m_dark(dark)
{
}

void ZuvCodeHighlighter::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    rehighlight();
}

void ZuvCodeHighlighter::highlightBlock(const QString& text)
{
    const ZuvCodeLineScan scan = zuvScanCodeLine(text, previousBlockState() == 1);
    for (const ZuvCodeToken& t : scan.tokens) {
        const QColor colour = zuvCodeColour(t.kind, m_dark);
        if (!colour.isValid())
            continue;
        QTextCharFormat format;
        format.setForeground(colour);
        setFormat(t.start, t.end - t.start, format);
    }
    setCurrentBlockState(scan.endsInBlockComment ? 1 : 0);
}

} // namespace zuv
