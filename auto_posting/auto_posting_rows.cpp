/*
 * Filters and orders document rows held as variant maps, fills in partner addresses and builds the
 * texts shown for dates, partners and documents. Dates go through one parser, so filtering,
 * sorting and display agree on which text forms count as a date. Filtering returns a new list,
 * whereas sorting and address filling change the caller's list in place. Display texts build on
 * each other: the one-line partner text splits the multi-line one, and the document summary
 * rewrites the document label.
 */
#include "auto_posting/auto_posting_rows.h"

#include "auto_posting/auto_posting_tab_support.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace zuv {

namespace {

// The upper key wins as soon as it is present, even with an empty value; the lower one is read
// only when the upper is absent.
QString textOf(const QVariantMap& map, const char* upper, const char* lower = nullptr)
{
    const QString u = QLatin1String(upper);
    if (map.contains(u))
        return map.value(u).toString();
    return lower ? map.value(QLatin1String(lower)).toString() : QString();
}

// The caller must have checked the length first. A single non-digit makes the whole number -1,
// which as a month or day makes the QDate invalid.
int digitsAt(const QString& text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

// Dates come as dd.MM.yyyy from the register, as ISO text (yyyy-MM-dd, perhaps with a time) from
// the services and as yyyymmdd in receipt rows. Read by hand: a format parse per row costs more
// than the whole sort. The legacy blanks (years up to 1901) count as no date.
QDate dateOf(const QString& d)
{
    QDate date;
    if (d.size() == 10 && d.at(2) == u'.' && d.at(5) == u'.')
        date = QDate(digitsAt(d, 6, 4), digitsAt(d, 3, 2), digitsAt(d, 0, 2));
    else if (d.size() >= 10 && d.at(4) == u'-' && d.at(7) == u'-')
        date = QDate(digitsAt(d, 0, 4), digitsAt(d, 5, 2), digitsAt(d, 8, 2));
    else if (d.size() == 8)
        date = QDate(digitsAt(d, 0, 4), digitsAt(d, 4, 2), digitsAt(d, 6, 2));
    // QDate accepts -1 as a year, so the lower bound also rejects texts whose year is not numeric.
    return date.isValid() && date.year() > 1901 ? date : QDate();
}

QDate rowDate(const QVariantMap& row)
{
    return dateOf(row.value(QStringLiteral("date")).toString());
}

// Only a text beginning "RS" can lose anything to the partner key.
QString partnerKey(const QVariant& value)
{
    const QString text = value.toString();
    return text.startsWith(QLatin1String("RS")) ? autoPostingPartnerKey(text) : text;
}

} // namespace

bool postingRowPosted(const QVariantMap& row)
{
    // Both texts must be non-blank, whatever the source: VNAL 20 with an empty NALOG does not
    // count as posted here.
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    if (!textOf(raw, "VNAL", "vnal").trimmed().isEmpty() && !textOf(raw, "NALOG", "nalog").trimmed().isEmpty())
        return true;
    if (row.value(QStringLiteral("source")).toString() != u"FISK")
        return false;
    return raw.value(QStringLiteral("posted")).toBool() || !raw.value(QStringLiteral("posting_links")).toList().isEmpty();
}

QList<QVariantMap> postingShownRows(const QList<QVariantMap>& loaded, const QStringList& sources,
                                    const QList<QVariantMap>& exceptions)
{
    // Reduced to a set once, so a row costs one lookup and not a pass over the exceptions. Both
    // sides use the same key function; otherwise an RS prefix on one side only would prevent the
    // match.
    QSet<QString> excepted;
    for (const QVariantMap& entry : exceptions)
        excepted.insert(partnerKey(entry.value(QStringLiteral("pib"))));
    // Sorting small pairs of day and index avoids moving whole maps; the index leads back to the
    // row in `loaded`.
    struct Shown
    {
        qint64 day;
        qsizetype at;
    };
    std::vector<Shown> keys;
    keys.reserve(size_t(loaded.size()));
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        const QVariantMap& row = loaded[i];
        const QString source = row.value(QStringLiteral("source")).toString();
        if (!sources.contains(source) || postingRowPosted(row))
            continue;
        if (!excepted.isEmpty() && (source == u"SEF" || source == u"FISK")
            && excepted.contains(partnerKey(row.value(QStringLiteral("pib")))))
            continue;
        const QDate date = rowDate(row);
        // A row without a date goes after every dated one, as an invalid date compares lowest.
        keys.push_back({date.isValid() ? date.toJulianDay() : std::numeric_limits<qint64>::min(), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Shown& a, const Shown& b) { return a.day > b.day; });
    QList<QVariantMap> shown;
    shown.reserve(qsizetype(keys.size()));
    for (const Shown& key : keys)
        shown.append(loaded[key.at]);
    return shown;
}

void postingSortRows(QList<QVariantMap>& rows, const QString& key, bool descending)
{
    // Indices are sorted, with the keys computed once per row and not at each comparison; the rows
    // themselves move once, at the end.
    std::vector<qsizetype> order(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        order[size_t(i)] = i;
    if (key == u"date") {
        std::vector<qint64> days(size_t(rows.size()));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QDate date = rowDate(rows[i]);
            days[size_t(i)] = date.isValid() ? date.toJulianDay() : std::numeric_limits<qint64>::min();
        }
        constexpr qint64 none = std::numeric_limits<qint64>::min();
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const qint64 x = days[size_t(a)];
            const qint64 y = days[size_t(b)];
            // Undated rows are settled before the direction is looked at, which keeps them last
            // both ways. Two undated rows compare false either way round and so count as equal, as
            // the strict ordering of stable_sort requires.
            if (x == none || y == none)
                return x != none && y == none;
            return descending ? x > y : x < y;
        });
    } else {
        QStringList texts;
        texts.reserve(rows.size());
        for (const QVariantMap& row : std::as_const(rows)) {
            const QVariant value = row.value(key);
            texts.append(value.isNull() ? QString() : value.toString());
        }
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const int c = QString::compare(texts[a], texts[b], Qt::CaseSensitive);
            // Descending flips the comparison, not the finished list, so equal texts keep their
            // earlier order.
            return descending ? c > 0 : c < 0;
        });
    }
    QList<QVariantMap> sorted;
    sorted.reserve(rows.size());
    // `order` holds each index exactly once, so no row is moved from twice.
    for (const qsizetype i : order)
        sorted.append(std::move(rows[i]));
    rows = std::move(sorted);
}

QString postingDateText(const QVariant& value)
{
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    if (text.isEmpty())
        return {};
    if (const QDate date = dateOf(text); date.isValid())
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    // Legacy dates such as 01.01.1900 arrive here because the parser refuses them. The prefixes
    // cover the forms with the year first, the suffixes the dotted one. An impossible date such as
    // 20261399 matches neither and comes back as trimmed text.
    const bool blank = text.startsWith(QLatin1String("0000")) || text.startsWith(QLatin1String("1900"))
        || text.startsWith(QLatin1String("1901")) || text.endsWith(QLatin1String(".1900")) || text.endsWith(QLatin1String(".1901"));
    return blank ? QString() : text;
}

void postingCompleteAddresses(QVariantList& items, const QList<QVariantMap>& partners)
{
    // PIB → the distinct (address, place) pairs of its partners, counted once up to two.
    struct Address
    {
        QString address;
        QString place;
        // Once set it stays set: a third partner that agrees with the first pair does not clear
        // it.
        bool ambiguous = false;
    };
    QHash<QString, Address> byPib;
    for (const QVariantMap& partner : partners) {
        const QString pib = textOf(partner, "PIB", "pib");
        if (pib.isEmpty())
            continue;
        const QString address = textOf(partner, "ADRESA", "adresa");
        // The partner code list keeps the place as "posta".
        const QString place = partner.contains(QStringLiteral("MESTO")) || partner.contains(QStringLiteral("mesto"))
            ? textOf(partner, "MESTO", "mesto")
            : partner.value(QStringLiteral("posta")).toString();
        const auto found = byPib.find(pib);
        if (found == byPib.end())
            byPib.insert(pib, {address, place});
        else if (found->address != address || found->place != place)
            found->ambiguous = true;
    }
    for (QVariant& item : items) {
        QVariantMap map = item.toMap();
        const QVariant rowValue = map.value(QStringLiteral("row"));
        if (rowValue.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap row = rowValue.toMap();
        // The fallback goes by emptiness, not by presence of the key as in textOf: an empty PIB
        // still lets pib and then fpib supply the value.
        QString pib = row.value(QStringLiteral("PIB")).toString();
        if (pib.isEmpty())
            pib = row.value(QStringLiteral("pib")).toString();
        if (pib.isEmpty())
            pib = row.value(QStringLiteral("fpib")).toString();
        const auto found = byPib.constFind(pib);
        if (pib.isEmpty() || found == byPib.constEnd() || found->ambiguous)
            continue;
        bool changed = false;
        if (row.value(QStringLiteral("ADRESA")).toString().isEmpty()) {
            row.insert(QStringLiteral("ADRESA"), found->address);
            changed = true;
        }
        if (row.value(QStringLiteral("MESTO")).toString().isEmpty()) {
            row.insert(QStringLiteral("MESTO"), found->place);
            changed = true;
        }
        // toMap() gave copies, so the filled row has to go back into the item's map and that map
        // into the list, or the change is lost.
        if (changed) {
            map.insert(QStringLiteral("row"), row);
            item = map;
        }
    }
}

QString postingPartnerTooltip(const QVariantMap& map)
{
    QStringList parts;
    for (const QString& part : {textOf(map, "NAZIV", "naziv"), textOf(map, "ADRESA", "adresa"), textOf(map, "MESTO", "mesto")})
        if (!part.trimmed().isEmpty())
            parts << part;
    return parts.join(u'\n');
}

QString postingPartnerDisplay(const QVariantMap& map)
{
    // Alfa, Glavna 1 and Novi Sad on three lines become "Alfa, Glavna 1 Novi Sad". Without a name
    // the address takes the first position. Splitting an empty text yields one empty part,
    // returned as it is.
    QStringList parts = postingPartnerTooltip(map).split(u'\n');
    if (parts.size() < 2)
        return parts.value(0);
    const QString name = parts.takeFirst();
    return name + QStringLiteral(", ") + parts.join(u' ');
}

QString postingPartnerName(const QVariantMap& row)
{
    const QString name = textOf(row.value(QStringLiteral("raw")).toMap(), "NAZIV", "naziv").trimmed();
    return name.isEmpty() ? row.value(QStringLiteral("partner")).toString() : name;
}

QString autoPostingDocumentVnal(const QVariantMap& rule, const QString& application)
{
    if (rule.isEmpty())
        return {};
    const QString own = application == u"F" ? QStringLiteral("financial_vnal") : QStringLiteral("stock_vnal");
    // Presence decides: a key with an empty value yields the empty text and does not fall back to
    // vnal.
    if (rule.contains(own))
        return rule.value(own).toString();
    return application == rule.value(QStringLiteral("destination")).toString() ? rule.value(QStringLiteral("vnal")).toString() : QString();
}

QString autoPostingDocumentLabel(const QVariant& code)
{
    const QString text = code.isNull() ? QString() : code.toString();
    if (text.isEmpty())
        return {};
    static const QHash<QString, QString> names{{QStringLiteral("380"), QStringLiteral("Račun")},
                                               {QStringLiteral("381"), QStringLiteral("Odobrenje")},
                                               {QStringLiteral("383"), QStringLiteral("Zaduženje")},
                                               {QStringLiteral("386"), QStringLiteral("Avans")}};
    // A code outside the table is shown without a name: 999 becomes " — Dokument (999)".
    const QString name = names.value(text);
    return QStringLiteral(" — Dokument (") + text + (name.isEmpty() ? QString() : QStringLiteral(" — ") + name) + u')';
}

QString autoPostingDocumentSummary(const QVariantMap& row, const QVariantMap& proposal)
{
    const QVariant documentValue = proposal.value(QStringLiteral("document"));
    const QVariantMap document = documentValue.typeId() == QMetaType::QVariantMap ? documentValue.toMap() : QVariantMap();
    const QVariant rawValue = row.value(QStringLiteral("raw"));
    const QVariantMap raw = rawValue.typeId() == QMetaType::QVariantMap ? rawValue.toMap() : QVariantMap();
    QVariant code;
    // The first non-null candidate wins. A missing key gives a null variant and is passed over,
    // while an empty text that is present ends the search and leaves the label empty.
    for (const QVariant& candidate : {document.value(QStringLiteral("code")), row.value(QStringLiteral("document_type")),
                                      raw.value(QStringLiteral("CODE")), raw.value(QStringLiteral("code"))}) {
        if (!candidate.isNull()) {
            code = candidate;
            break;
        }
    }
    QString number;
    if (const QVariant own = row.value(QStringLiteral("document")); !own.isNull())
        number = own.toString();
    else if (const QVariant proposed = document.value(QStringLiteral("number")); !proposed.isNull())
        number = proposed.toString();
    QString label = autoPostingDocumentLabel(code);
    const QString lead = QStringLiteral(" — Dokument ");
    // The lead must equal the start of autoPostingDocumentLabel's text, trailing space included.
    // For 380 the label " — Dokument (380 — Račun)" becomes " • (380 — Račun)". If the wording
    // changes in one place only, nothing is replaced and the summary says "Dokument" twice.
    if (const qsizetype at = label.indexOf(lead); at >= 0)
        label.replace(at, lead.size(), QStringLiteral(" • "));
    return QStringLiteral("Dokument: ") + number + label;
}

} // namespace zuv
