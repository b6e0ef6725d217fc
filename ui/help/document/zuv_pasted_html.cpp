#include "ui/help/document/zuv_pasted_html.h"

#include <QFont>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace zuv {

namespace {

// Qt's reading of HTML takes time with the square of its nesting (100,000 nested tags held the
// editor for a minute): what nests deeper than any program's copy is read as its plain text.
thread_local qint64 tCharactersRead = 0;

bool nestedTooDeep(const QString& html)
{
    // Where the letter is found from a place on, the characters looked at counted.
    const auto find = [&](QChar letter, qsizetype from) {
        const qsizetype at = html.indexOf(letter, from);
        tCharactersRead += (at < 0 ? html.size() : at + 1) - from;
        return at;
    };
    constexpr int kMaxDepth = 256;
    static const QStringList kEmpty{QStringLiteral("br"),   QStringLiteral("img"),   QStringLiteral("hr"),     QStringLiteral("meta"),
                                    QStringLiteral("link"), QStringLiteral("input"), QStringLiteral("col"),    QStringLiteral("area"),
                                    QStringLiteral("base"), QStringLiteral("wbr"),   QStringLiteral("source"), QStringLiteral("param")};
    int depth = 0;
    // The first '>' at or after the tag: found once for every '<' before it, so that a text of many
    // '<' and no '>' is read in one pass, not once for each of them.
    qsizetype close = -2;
    for (qsizetype i = find(u'<', 0); i >= 0 && i + 1 < html.size(); i = find(u'<', i + 1)) {
        if (html[i + 1] == u'/') {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (close == -2 || (close >= 0 && close < i))
            close = find(u'>', i);
        if (!html[i + 1].isLetter() || close < 0)
            continue; // a comment, a declaration or a lone '<'
        qsizetype end = i + 1;
        while (end < close && html[end].isLetterOrNumber())
            ++end;
        if (html[close - 1] == u'/' || kEmpty.contains(html.mid(i + 1, end - i - 1), Qt::CaseInsensitive))
            continue;
        if (++depth > kMaxDepth)
            return true;
    }
    return false;
}

} // namespace

qint64 zuvPastedHtmlCharactersRead() { return tCharactersRead; }

ZuvPastedPiece zuvPastedPiece(const std::optional<QString>& html, const std::optional<QString>& text)
{
    constexpr QChar kLineFeed(0x000A);
    ZuvPastedPiece out;
    out.flattened = html && nestedTooDeep(*html);
    ZuvDelta& piece = out.piece;
    if (html && !out.flattened) {
        // What the other program's formatting shows, read as attributes; the editor cleans them.
        QTextDocument scratch;
        QTextCursor(&scratch).insertHtml(*html);
        for (QTextBlock block = scratch.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                ZuvDocMap attributes;
                if (format.fontWeight() >= QFont::Bold)
                    attributes.set(QStringLiteral("bold"), true);
                if (format.fontItalic())
                    attributes.set(QStringLiteral("italic"), true);
                if (format.fontUnderline() && !format.isAnchor())
                    attributes.set(QStringLiteral("underline"), true);
                if (format.fontStrikeOut())
                    attributes.set(QStringLiteral("strike"), true);
                if (format.hasProperty(QTextFormat::FontFamilies) && !format.fontFamilies().toStringList().isEmpty())
                    attributes.set(QStringLiteral("font"), format.fontFamilies().toStringList().front());
                if (format.isAnchor() && !format.anchorHref().isEmpty())
                    attributes.set(QStringLiteral("link"), format.anchorHref());
                QString part = fragment.text();
                part.remove(QChar::ObjectReplacementCharacter);
                part.replace(QChar::LineSeparator, kLineFeed);
                piece.insert(part, attributes);
            }
            if (block.next().isValid())
                piece.insert(QString(kLineFeed));
        }
    } else if (out.flattened && !text) {
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        piece.insert(QString(*html).remove(tag));
    } else {
        piece.insert(text.value_or(QString()));
    }
    return out;
}

} // namespace zuv
