/*
 * Price-list rules worked out on plain maps and texts, with no state kept between calls. Prices
 * travel as text under CENA plus a suffix, are parsed to ZuvNumber for checks and arithmetic, and
 * come back as text with two decimals. cenovnikPropose, cenovnikInlineChanges and
 * cenovnikPriceError report bad input in their result instead of throwing ZuvNumberError.
 */
#include "tools/engine/cenovnik_state.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "tools/engine/cenovnik_formula.h"

#include <algorithm>
#include <vector>

namespace zuv {

namespace {

// This order is also the column order that cenovnikColumns returns, so suffix 0 stands last.
const char* const kSuffixes[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};

std::optional<ZuvNumber> number(const QString& text)
{
    try {
        return ZuvNumber::parse(text.trimmed());
    } catch (const ZuvNumberError&) {
        return std::nullopt;
    }
}

int compareText(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

QStringList cenovnikColumns(const QVariantMap& definition)
{
    QStringList out;
    for (const char* s : kSuffixes) {
        if (!definition.value(QStringLiteral("NAZ_CEN") + QLatin1String(s)).toString().trimmed().isEmpty())
            out << QString::fromLatin1(s);
    }
    return out;
}

QString cenovnikPriceError(const QString& text)
{
    const auto n = number(text);
    if (!n)
        return QStringLiteral("Neispravan broj");
    // Compared by value, not by counting digits: 12.500 equals its rounding and passes, 12.345
    // does not.
    if (n->round(2).compareTo(*n) != 0)
        return QStringLiteral("Najviše dve decimale");
    return {};
}

CenovnikProposal cenovnikPropose(const QVariantMap& definition, const QHash<QString, QString>& fields)
{
    CenovnikProposal out;
    try {
        CenovnikCene values;
        for (const char* s : kSuffixes) {
            const QString key = QStringLiteral("CENA") + QLatin1String(s);
            // A field that is absent counts as 0, but one that is present and blank goes to the
            // parser and fails the proposal. All ten prices are read before any formula runs, so
            // bad text stops everything.
            values.insert(key, fields.contains(key) ? ZuvNumber::parse(fields.value(key).trimmed()) : ZuvNumber::fromInt(0));
        }
        const QStringList used = cenovnikColumns(definition);
        for (const char* s : {"2", "3", "4"}) {
            const QString formula = definition.value(QStringLiteral("REL_CEN") + QLatin1String(s)).toString();
            // The rounded result replaces the typed price at once, so the formula for 3 sees the
            // new 2. The formula for 2 still sees the typed 3 and 4.
            if (used.contains(QLatin1String(s)) && !formula.trimmed().isEmpty())
                values.insert(QStringLiteral("CENA") + QLatin1String(s), cenovnikFormula(formula, values).round(2));
        }
        for (const char* s : {"2", "3", "4"}) {
            const QString key = QStringLiteral("CENA") + QLatin1String(s);
            if (fields.contains(key))
                out.texts.insert(key, values.value(key).fixed(2));
        }
    } catch (const ZuvNumberError& e) {
        out.texts.clear();
        out.error = QStringLiteral("Relacija nije primenjena: ") + e.message()
                    + QStringLiteral(". Podržani su Cena1–Cena10, +, -, *, / i zagrade.");
    }
    return out;
}

std::optional<QVariantMap> cenovnikInlineChanges(const QStringList& columns, const QVariantMap& before, const QVariantMap& edited,
                                                 QString* error)
{
    QVariantMap changes;
    for (const QString& suffix : columns) {
        const QString key = QStringLiteral("CENA") + suffix;
        const QString text = edited.value(key).toString().trimmed();
        const auto now = number(text.isEmpty() ? QStringLiteral("0") : text);
        const QString problem = now ? (now->round(2).compareTo(*now) != 0 ? QStringLiteral("Najviše dve decimale") : QString())
                                    : QStringLiteral("Neispravan broj");
        if (!problem.isEmpty()) {
            if (error)
                *error = problem;
            return std::nullopt;
        }
        const QString old = before.value(key).toString().trimmed();
        const auto was = number(old.isEmpty() ? QStringLiteral("0") : old);
        // An old price that cannot be read counts as changed, so the new value replaces it. Equal
        // values such as 10 and 10.00 are left out.
        if (!was || was->compareTo(*now) != 0)
            changes.insert(key, now->fixed(2));
    }
    return changes;
}

int cenovnikSortRows(QList<QVariantMap>& rows, const QString& field, bool ascending, int selected)
{
    // The texts compared are taken once per row, not once per comparison.
    struct Key
    {
        QString sort;
        QString code;
        QString date;
        int index;
    };
    // Any field other than NAZIV sorts by code.
    const QString sortField = field == u"NAZIV" ? field : QStringLiteral("SIFRA");
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap& r = rows[i];
        keys.push_back({r.value(sortField).toString().toLower(), r.value(QStringLiteral("SIFRA")).toString(),
                        r.value(QStringLiteral("DATUM")).toString(), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [ascending](const Key& a, const Key& b) {
        int c = compareText(a.sort, b.sort);
        if (c == 0)
            c = compareText(a.code, b.code);
        if (c == 0)
            c = compareText(a.date, b.date);
        // Swapping the sign turns the tie-breaks as well. Rows equal in all three texts keep their
        // incoming order in both directions.
        return ascending ? c < 0 : c > 0;
    });
    QList<QVariantMap> sorted;
    sorted.reserve(rows.size());
    int found = -1;
    for (int i = 0; i < int(keys.size()); ++i) {
        // Each index occurs once, so no row is moved from twice, and the keys hold their own
        // texts.
        sorted.append(std::move(rows[keys[i].index]));
        if (keys[i].index == selected)
            found = i;
    }
    rows = std::move(sorted);
    return found;
}

QVariantMap cenovnikChoice(const QVariantMap& definition)
{
    QVariantMap out = definition;
    // Walks the source, not the map being filled. When both SIFRA and sifra were sent, the
    // upper-case key comes first in map order, so the value sent as sifra stays.
    for (auto it = definition.begin(); it != definition.end(); ++it)
        out.insert(it.key().toLower(), it.value());
    return out;
}

} // namespace zuv
