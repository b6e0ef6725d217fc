/*
 * Folds searched text and query into one plain spelling, so that an ordinary substring test can
 * match them; the text carries two spellings of đ, the query one.
 */
#include "code_lists/common/zuv_search_text.h"

namespace zuv {

namespace {

// One lower-cased, unmarked spelling; `dj` spells đ.
QString folded(const QString& text, QStringView dj)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'č': case u'Č': case u'ć': case u'Ć':
            out += u'c';
            break;
        case u'š': case u'Š':
            out += u's';
            break;
        case u'ž': case u'Ž':
            out += u'z';
            break;
        case u'đ': case u'Đ':
            out += dj;
            break;
        default:
            out += c.toLower();
        }
    }
    return out;
}

bool hasDj(const QString& text)
{
    return text.contains(u'đ') || text.contains(u'Đ');
}

} // namespace

QString zuvSearchHaystack(const QString& text)
{
    QString out = folded(text, u"dj");
    // "Đorđe" becomes "djordje", the separator and "dorde", so either way of typing finds it. Text
    // without đ is stored once.
    if (hasDj(text))
        out += u'\x1e' + folded(text, u"d");
    return out;
}

QString zuvSearchQuery(const QString& text)
{
    return folded(text.trimmed(), u"dj");
}

} // namespace zuv
