/*
 * Supplies the parts of text recognition that need neither screen nor network: the user check, the
 * list of addresses to try, the notices for failed pages, script conversion and the saved
 * document. Both conversion directions draw on one letter table, from which two lookup tables are
 * built on first use. The document writer and reader form a pair: the reader finds pages by the
 * pre blocks the writer puts around them and undoes its escaping, so a change to either side needs
 * the same change in the other.
 */
#include "tools/engine/alati_ocr.h"

#include <QHash>
#include <QRegularExpression>

namespace zuv {

bool alatiInternalUser(const QString& userId)
{
    // Signs and letters are refused before the number is parsed, so "+3" does not pass as 3.
    // Leading zeros are fine: "00003" is 3 and passes, "00010" is 10 and does not.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString id = userId.trimmed();
    if (!digits.match(id).hasMatch())
        return false;
    bool ok = false;
    // Parsing fails when the digits exceed 64 bits, and ok is then false.
    const qulonglong n = id.toULongLong(&ok);
    // A very long run of digits is no small number either.
    return ok ? n < 10 : false;
}

QString alatiTrimRightSlash(const QString& text)
{
    QString t = text.trimmed();
    while (t.endsWith(u'/'))
        t.chop(1);
    return t;
}

QStringList alatiOcrApiFileUrls(const QString& serverUrl)
{
    // With the trailing slashes gone, each route can begin with its own slash without doubling it.
    // An empty address still yields two bare paths, not an empty list.
    const QString base = alatiTrimRightSlash(serverUrl);
    QStringList urls;
    const auto add = [&urls](const QString& url) {
        if (!url.trimmed().isEmpty() && !urls.contains(url))
            urls.append(url);
    };
    add(base + QStringLiteral("/utility/ocr/recognize-file"));
    add(base + QStringLiteral("/api/utility/ocr/recognize-file"));
    if (base.toLower().endsWith(QStringLiteral("/utility")))
        add(base + QStringLiteral("/ocr/recognize-file"));
    return urls;
}

QString alatiOcrLanguage(bool cyrillicSource)
{
    return cyrillicSource ? QStringLiteral("srp") : QStringLiteral("srp_latn");
}

QString alatiOcrMissingPicture(int page, const QString& path)
{
    // The path is joined on after arg() has run, so a percent sign followed by a digit in it is
    // not taken for a placeholder. The notices below that carry a reason or failures do the same.
    return QStringLiteral("[Strana %1] Slika nije pronađena: ").arg(page) + path;
}

QString alatiOcrNoServer()
{
    return QStringLiteral("[OCR nije izvršen: nije podešen server_url.]");
}

QString alatiOcrServerReason(int page, const QString& reason)
{
    return QStringLiteral("[Server OCR nije vratio tekst za stranu %1. ").arg(page) + reason + u']';
}

QString alatiOcrAllFailed(int page, const QStringList& failures)
{
    return QStringLiteral("[OCR nije izvršen preko servera za stranu %1. ").arg(page) + failures.join(QStringLiteral(" | "))
           + QStringLiteral(". Proverite rutu /utility/ocr/recognize-file.]");
}

namespace {

struct Letter
{
    const char16_t* cyrillic;
    const char16_t* latin;
};

// The Serbian alphabet, capital and small; Lj, Nj and Dž with a capital first letter only.
constexpr Letter kLetters[] = {
    {u"А", u"A"}, {u"а", u"a"}, {u"Б", u"B"}, {u"б", u"b"}, {u"В", u"V"}, {u"в", u"v"}, {u"Г", u"G"}, {u"г", u"g"},
    {u"Д", u"D"}, {u"д", u"d"}, {u"Ђ", u"Đ"}, {u"ђ", u"đ"}, {u"Е", u"E"}, {u"е", u"e"}, {u"Ж", u"Ž"}, {u"ж", u"ž"},
    {u"З", u"Z"}, {u"з", u"z"}, {u"И", u"I"}, {u"и", u"i"}, {u"Ј", u"J"}, {u"ј", u"j"}, {u"К", u"K"}, {u"к", u"k"},
    {u"Л", u"L"}, {u"л", u"l"}, {u"Љ", u"Lj"}, {u"љ", u"lj"}, {u"М", u"M"}, {u"м", u"m"}, {u"Н", u"N"}, {u"н", u"n"},
    {u"Њ", u"Nj"}, {u"њ", u"nj"}, {u"О", u"O"}, {u"о", u"o"}, {u"П", u"P"}, {u"п", u"p"}, {u"Р", u"R"}, {u"р", u"r"},
    {u"С", u"S"}, {u"с", u"s"}, {u"Т", u"T"}, {u"т", u"t"}, {u"Ћ", u"Ć"}, {u"ћ", u"ć"}, {u"У", u"U"}, {u"у", u"u"},
    {u"Ф", u"F"}, {u"ф", u"f"}, {u"Х", u"H"}, {u"х", u"h"}, {u"Ц", u"C"}, {u"ц", u"c"}, {u"Ч", u"Č"}, {u"ч", u"č"},
    {u"Џ", u"Dž"}, {u"џ", u"dž"}, {u"Ш", u"Š"}, {u"ш", u"š"},
};

const QHash<QChar, QString>& toLatin()
{
    static const QHash<QChar, QString> table = [] {
        QHash<QChar, QString> t;
        // Each Cyrillic letter is a single UTF-16 unit, so the first QChar is the whole key; the
        // Latin side may have two.
        for (const Letter& l : kLetters)
            t.insert(QString::fromUtf16(l.cyrillic).at(0), QString::fromUtf16(l.latin));
        return t;
    }();
    return table;
}

const QHash<QChar, QChar>& toCyrillic()
{
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> t;
        for (const Letter& l : kLetters) {
            const QString latin = QString::fromUtf16(l.latin);
            // Two-letter entries must be skipped: keyed by its first character, "Lj" would
            // overwrite the entry for "L" and turn every L into Љ. alatiLatinToCyrillic() handles
            // those pairs itself.
            if (latin.size() == 1)
                t.insert(latin.at(0), QString::fromUtf16(l.cyrillic).at(0));
        }
        return t;
    }();
    return table;
}

QString escaped(const QString& text)
{
    QString t = text;
    // The ampersand has to go first, or the ones in the entities added below would be escaped
    // again.
    t.replace(u'&', QStringLiteral("&amp;"));
    t.replace(u'<', QStringLiteral("&lt;"));
    t.replace(u'>', QStringLiteral("&gt;"));
    t.replace(u'"', QStringLiteral("&quot;"));
    t.replace(u'\'', QStringLiteral("&#39;"));
    return t;
}

} // namespace

QString alatiCyrillicToLatin(const QString& text)
{
    QString out;
    // The extra eighth leaves room for letters that become two, such as Љ.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        const auto it = toLatin().constFind(c);
        if (it != toLatin().constEnd())
            out += *it;
        else
            out += c;
    }
    return out;
}

QString alatiLatinToCyrillic(const QString& text)
{
    // Both all-capital and capitalised pairs map to one capital letter, so "LJ" comes back from
    // alatiCyrillicToLatin() as "Lj". Mixed forms such as "lJ" are not listed and convert letter
    // by letter.
    static const QHash<QString, QChar> digraphs{{QStringLiteral("DŽ"), u'Џ'}, {QStringLiteral("Dž"), u'Џ'}, {QStringLiteral("dž"), u'џ'},
                                                {QStringLiteral("LJ"), u'Љ'}, {QStringLiteral("Lj"), u'Љ'}, {QStringLiteral("lj"), u'љ'},
                                                {QStringLiteral("NJ"), u'Њ'}, {QStringLiteral("Nj"), u'Њ'}, {QStringLiteral("nj"), u'њ'}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size()) {
            // Pairs are tried before single letters, or "nj" would become нј instead of њ. A match
            // uses up two characters, hence the extra ++i.
            const auto d = digraphs.constFind(text.mid(i, 2));
            if (d != digraphs.constEnd()) {
                out += *d;
                ++i;
                continue;
            }
        }
        const auto it = toCyrillic().constFind(text.at(i));
        out += it != toCyrillic().constEnd() ? *it : text.at(i);
    }
    return out;
}

QString alatiOcrHtmlDoc(const QStringList& pages)
{
    // The saved document's own print type, not a screen text: it keeps its 12 points.
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\">\n<title></title>\n"
                                  "<style>body{font-family:Arial;font-size:12pt;} .page{page-break-after:always;} "
                                  "pre{white-space:pre-wrap;}</style>\n</head><body>\n");
    for (const QString& page : pages) {
        // An empty page is given the notice, so it still takes up a block and the pages after it
        // keep their positions.
        html += QStringLiteral("<div class=\"page\">\n<pre>") + escaped(page.isEmpty() ? kAlatiOcrEmptyPage : page)
                + QStringLiteral("</pre>\n</div>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

QStringList alatiOcrHtmlDocPages(const QString& html)
{
    // The match is lazy so that it ends at the nearest closing tag instead of running on to the
    // last page. Page text cannot end a block early, because its own angle brackets were escaped.
    // The dot must match line ends too, since pages have several lines.
    static const QRegularExpression block(QStringLiteral("<pre>(.*?)</pre>"), QRegularExpression::DotMatchesEverythingOption);
    QStringList pages;
    for (auto it = block.globalMatch(html); it.hasNext();) {
        QString t = it.next().captured(1);
        t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        t.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
        // The ampersand comes last, the reverse of escaped(). A page holding the literal text &lt;
        // is stored as &amp;lt; and has to return as &lt;, but decoding the ampersand first would
        // turn it into <.
        t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        pages.append(t);
    }
    return pages;
}

} // namespace zuv
