/*
 * Collects typed characters into a prefix and returns the index of the first value that starts
 * with it, or -1 when none does or nothing was typed. append and backspace change the prefix and
 * the right-aligned flag, which the searches read through query. A width of 0 turns alignment and
 * the length limit off.
 */
#include "ui/table/zuv_incremental_search.h"

namespace zuv {

namespace {

qsizetype codePoints(const QString& s)
{
    return s.toUcs4().size();
}

} // namespace

void ZuvIncrementalSearch::reset()
{
    m_prefix.clear();
    m_rightAligned = false;
}

QString ZuvIncrementalSearch::query(int width) const
{
    if (m_rightAligned && width > 0)
        return m_prefix.rightJustified(width, u' ');
    return m_prefix;
}

void ZuvIncrementalSearch::append(const QString& character, int width)
{
    // The space is not stored, only flagged, and the next character clears the flag: "12", space,
    // "3" leaves "123".
    if (character == u" " && width > 0 && !m_prefix.isEmpty()) {
        m_rightAligned = true;
        return;
    }
    m_rightAligned = false;
    if (width != 0 && codePoints(m_prefix) >= width)
        return;
    m_prefix += character;
}

void ZuvIncrementalSearch::backspace()
{
    m_rightAligned = false;
    if (m_prefix.isEmpty())
        return;
    // A character outside the basic plane takes two UTF-16 units, and removing one would leave
    // half a pair.
    m_prefix.chop(m_prefix.size() >= 2 && m_prefix.back().isLowSurrogate() ? 2 : 1);
}

int ZuvIncrementalSearch::findUpper(const QStringList& upperValues, int width) const
{
    if (m_prefix.isEmpty())
        return -1;
    if (m_rightAligned && width > 0)
        return find(upperValues, width);
    const QString q = query(width).toUpper();
    for (qsizetype i = 0; i < upperValues.size(); ++i) {
        const QString& v = upperValues[i];
        qsizetype start = 0;
        while (start < v.size() && v[start].isSpace())
            ++start;
        if (QStringView(v).mid(start).startsWith(q))
            return int(i);
    }
    return -1;
}

int ZuvIncrementalSearch::find(const QStringList& values, int width) const
{
    if (m_prefix.isEmpty())
        return -1;
    const QString q = query(width).toUpper();
    const bool aligned = m_rightAligned && width > 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& v = values[i];
        if (aligned) {
            // At width 5 the query is "   12", while "120" becomes "  120" and so does not match.
            const QString prepared = v.trimmed().rightJustified(width, u' ');
            if (prepared.startsWith(q, Qt::CaseInsensitive))
                return int(i);
            continue;
        }
        qsizetype start = 0;
        while (start < v.size() && v[start].isSpace())
            ++start;
        if (QStringView(v).mid(start).startsWith(q, Qt::CaseInsensitive))
            return int(i);
    }
    return -1;
}

} // namespace zuv
