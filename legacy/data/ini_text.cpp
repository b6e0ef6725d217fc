/*
 * Reads the text of an INI file into items and writes it back from the entries the program still
 * holds. parse cuts the text into lines and joins continued values, so one item may own several
 * lines. write then walks the items in file order and finds the current entry for each through its
 * origin index. An origin therefore has meaning only for the ZuvIniText object whose items it was
 * taken from.
 */
#include "legacy/data/ini_text.h"

#include <QSet>

namespace zuv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// CR LF, a lone LF and a lone CR each end one line. A break at the very end opens no further line:
// "A\n" gives one line, "A\n\n" gives two.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString rightTrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

// A continuation line contributes only what follows its first "=".
QString continuationPiece(const QString& rawLine)
{
    const QString line = rawLine.trimmed();
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.mid(eq + 1);
}

} // namespace

std::optional<ZuvIniText> ZuvIniText::parse(const QString& text)
{
    ZuvIniText result;
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Blank lines and plain section headers land here because they have no "=". The untrimmed
        // line is stored so that write can repeat it.
        if (line.startsWith(QLatin1StringView("//")) || line.startsWith(u'*') || eq < 0) {
            result.m_items.append(Item{false, {}, {}, {}, {lines[i]}});
            continue;
        }
        Item entry;
        entry.isEntry = true;
        entry.lines.append(lines[i]);
        entry.key = line.left(eq).trimmed();
        QString rest = line.mid(eq + 1);
        // The remark is cut off before the continuation checks, so a ";" or a brace inside it
        // cannot start a continued value.
        const qsizetype remark = rest.indexOf(QLatin1StringView("&="));
        if (remark >= 0) {
            entry.comment = rest.mid(remark + 2);
            rest = rest.left(remark);
        }
        // A value in braces runs until a line closes it; otherwise a trailing ";" joins the next line.
        if (rest.trimmed().startsWith(u'{')) {
            // Blanks before "&=" are still in rest. They are skipped for the test alone: "{1} "
            // counts as closed and keeps its blank in the value.
            while (!rightTrimmed(rest).endsWith(u'}')) {
                // Moving the outer index consumes the line, so it does not become an item of its
                // own.
                if (++i >= lines.size())
                    return std::nullopt;
                entry.lines.append(lines[i]);
                rest += continuationPiece(lines[i]);
            }
        } else {
            while (rest.endsWith(u';')) {
                rest.chop(1);
                if (++i >= lines.size())
                    return std::nullopt;
                entry.lines.append(lines[i]);
                rest += continuationPiece(lines[i]);
            }
        }
        entry.value = rest;
        result.m_items.append(entry);
    }
    return result;
}

QString ZuvIniText::formatEntry(const QString& key, const QString& value, const QString& comment)
{
    QString line = key + u'=' + value;
    if (!comment.isEmpty()) {
        if (!value.endsWith(u' '))
            line += u' ';
        line += QStringLiteral("&=") + comment;
    }
    return line;
}

QString ZuvIniText::write(const QList<Current>& entries, QList<qsizetype>* emitted) const
{
    // Where each original entry went: the first current entry that came from it.
    QList<qsizetype> heldAt(m_items.size(), -1);
    // An origin that is out of range or names a non-entry item gets no place, and neither does a
    // second entry with an origin already taken. The last loop writes such entries at the end.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qsizetype origin = entries[i].origin;
        if (origin >= 0 && origin < m_items.size() && m_items[origin].isEntry && heldAt[origin] < 0)
            heldAt[origin] = i;
    }
    QSet<qsizetype> written;
    QString out;
    for (qsizetype k = 0; k < m_items.size(); ++k) {
        const Item& item = m_items[k];
        if (!item.isEntry) {
            out += item.lines.first() + kCrLf;
            continue;
        }
        if (heldAt[k] < 0)
            continue;
        const Current& now = entries[heldAt[k]];
        written.insert(heldAt[k]);
        if (emitted)
            emitted->append(heldAt[k]);
        // The key was trimmed and continued lines were joined on reading, so a rebuilt line could
        // differ from the file even when nothing changed.
        if (now.key == item.key && now.value == item.value && now.comment == item.comment) {
            for (const QString& line : item.lines)
                out += line + kCrLf;
        } else {
            out += formatEntry(now.key, now.value, now.comment) + kCrLf;
        }
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!written.contains(i)) {
            out += formatEntry(entries[i].key, entries[i].value, entries[i].comment) + kCrLf;
            if (emitted)
                emitted->append(i);
        }
    }
    return out;
}

} // namespace zuv
