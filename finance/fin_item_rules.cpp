/*
 * Gathers the rules for an order's item fields and for the list of open items, as functions
 * without shared state. The first ones map a field to its code list, table and title and choose
 * the detail fields to show. The number functions turn typed text into a plain decimal text and
 * amounts into display text with a decimal comma. The last ones find an open item by a document
 * number, exactly or by likeness, and sort the list; finSortOpenItems() applies the order that
 * finOpenItemOrder() computes.
 */
#include "finance/fin_item_rules.h"

#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_date_display.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zuv {

// The first match wins, so the order of the tests matters: key SIFRA with a lookup that contains
// "konto" gives konta, because that test stands before the one for roba. Case does not matter in
// either argument, and nullopt means that the field has no code list.
std::optional<QString> finSifarnikEntity(const QString& key, const QString& lookup)
{
    const QString k = key.toUpper();
    const QString l = lookup.trimmed().toLower();
    if (k == u"OBJ")
        return QStringLiteral("objekti");
    if (k == u"SIF_1" || k == u"SIF_2" || k == u"SIF_3")
        return QStringLiteral("sif_") + k.right(1);
    if (k == u"SUBANAL" || k == u"SIFPP" || l.contains(u"partner") || l.contains(u"subanal"))
        return QStringLiteral("partneri");
    if (k == u"KONTO" || l.contains(u"konto"))
        return QStringLiteral("konta");
    if (k == u"SIFRA" || l.contains(u"roba"))
        return QStringLiteral("roba");
    if (k == u"SIFOJ" || l.contains(u"magacin"))
        return QStringLiteral("magacini");
    if (k == u"STBR" || l.contains(u"tarif"))
        return QStringLiteral("tarife");
    return std::nullopt;
}

QString finSifarnikTable(const QString& entity)
{
    static const QMap<QString, QString> tables{{"partneri", "s_pp"}, {"konta", "s_kp"},   {"roba", "s_roba"}, {"magacini", "s_mag"},
                                               {"tarife", "s_tbr"},  {"objekti", "s_obj"}, {"sif_1", "s_s1"},  {"sif_2", "s_s2"},
                                               {"sif_3", "s_s3"}};
    // An entity that is not in the map serves as its own table name.
    return tables.value(entity, entity);
}

QString finSifarnikTitle(const QString& entity, const QMap<QString, QString>& labels)
{
    static const QMap<QString, QString> titles{{"partneri", "Poslovni partneri"}, {"konta", "Kontni plan"}, {"roba", "Roba"},
                                               {"magacini", "Magacini"},         {"tarife", "Tarifni brojevi"}, {"objekti", "Objekti"}};
    if (titles.contains(entity))
        return titles.value(entity);
    // The labels are keyed by the upper-case field name, so sif_2 takes the label of SIF_2;
    // without one the entity's name is the title.
    if (entity.startsWith(u"sif_")) {
        const QString key = entity.toUpper();
        if (labels.contains(key))
            return labels.value(key);
    }
    return entity;
}

// Returns the fields in the fixed order of the list below. OBJ needs financialObject, and BRDOK2
// and the SIF_ fields need a label that is not blank; the others are always included.
QStringList finDetailFields(const QMap<QString, QString>& labels, bool financialObject)
{
    QStringList out;
    for (const char* field : {"POPDV_STAV", "OSN_POR", "OSN_PORP", "NE_U_PDV", "DATPRIJ", "OBJ", "BRDOK2", "DATPL", "SIF_1", "SIF_2", "SIF_3"}) {
        const QString key = QLatin1StringView(field);
        if (key == u"OBJ" && !financialObject)
            continue;
        if ((key == u"BRDOK2" || key.startsWith(u"SIF_")) && labels.value(key).trimmed().isEmpty())
            continue;
        out.append(key);
    }
    return out;
}

QString finParseNumber(const QString& key, const QString& text)
{
    QString t = text.trimmed();
    t.remove(u' ');
    if (t.isEmpty())
        return QStringLiteral("0");
    // A comma marks the decimals, so the dots are grouping and must go before the comma becomes a
    // point: "1.234,50" is read as 1234.50. Without a comma a dot is the decimal point, so "1.234"
    // stays a fraction.
    if (t.contains(u',')) {
        t.remove(u'.');
        t.replace(u',', u'.');
    }
    // Allows "5." and ".5" but no plus sign, exponent or second point, so "1,2,3" is refused. The
    // closing point of "5." is cut before parsing.
    static const QRegularExpression number(QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (number.match(t).hasMatch()) {
        try {
            return ZuvDecimal::parse(t.endsWith(u'.') ? t.chopped(1) : t).toString();
        } catch (const AppError&) {
            // refused below with the field's name
        }
    }
    throw AppError(QStringLiteral("Neispravan broj u polju ") + key + QStringLiteral(": ") + text);
}

// Never fails: empty or unreadable input gives "0,00".
QString finAmountText(const QVariant& value)
{
    ZuvDecimal d;
    QString text = value.toString().trimmed();
    if (text.contains(u',')) {
        text.remove(u'.');
        text.replace(u',', u'.');
    }
    try {
        d = ZuvDecimal::parse(text.isEmpty() ? QStringLiteral("0") : text);
    } catch (const AppError&) {
        d = ZuvDecimal();
    }
    QString fixed = d.toFixed(2);
    // The sign is taken off so that the grouping counts digits only; with it, -123 would become
    // "-.123".
    const bool negative = fixed.startsWith(u'-');
    if (negative)
        fixed.remove(0, 1);
    QString whole = fixed.left(fixed.size() - 3);
    // Inserts from the right, so the positions still to come do not shift: -1234567.5 gives whole
    // "1234567", then "1234.567", then "1.234.567", and the result is "-1.234.567,50".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u'.');
    return (negative ? QStringLiteral("-") : QString()) + whole + u',' + fixed.right(2);
}

// Keeps only digits, A to Z and the five letters listed, in upper case, so "rn-12/a" and "RN 12A"
// both become "RN12A".
QString finComparisonForm(const QString& text)
{
    QString out;
    for (const QChar c : text.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'Č' || c == u'Ć' || c == u'Ž' || c == u'Š' || c == u'Đ')
            out.append(c);
    }
    return out;
}

// Edit distance with insertions, deletions and substitutions at cost 1, kept in two rows instead
// of a full table: "RN12" to "RN21" is 2. After each swap the finished row is in previous, which
// is why the result is read from there, also when a is empty.
int finDistance(const QString& a, const QString& b)
{
    std::vector<int> previous(b.size() + 1), current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// Tries an exact match, then equal comparison forms, then the nearest form. Returns the row's
// index, or -1 when the number is blank or nothing is close enough; among equals the first row
// wins.
int finOpenItemIndex(const QList<QJsonObject>& rows, const QString& number)
{
    if (number.trimmed().isEmpty())
        return -1;
    const auto text = [](const QJsonObject& row) {
        const QJsonValue v = row.value(u"BRDOK");
        return v.isDouble() ? v.toVariant().toString() : v.toString();
    };
    for (int i = 0; i < rows.size(); ++i) {
        if (text(rows[i]) == number)
            return i;
    }
    const QString c = finComparisonForm(number);
    if (c.isEmpty() || c.size() > 255)
        return -1;
    QStringList forms;
    forms.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        forms.append(finComparisonForm(text(rows[i])));
        if (forms.last() == c)
            return i;
    }
    // The limit is exclusive and grows with the length: 6 characters give ceil(1.2) = 2, plus 1 is
    // 3, so up to two edits pass; from 16 characters on it is four.
    int limit = std::clamp(int(std::ceil(0.2 * double(c.size()))), 1, 4) + 1;
    int best = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const QString& t = forms[i];
        // The distance is at least the difference in length, so such rows are skipped without
        // computing it.
        if (t.isEmpty() || std::abs(int(t.size()) - int(c.size())) >= limit)
            continue;
        const int d = finDistance(c, t);
        if (d < limit) {
            best = i;
            // Lowering the limit means that a later row has to be strictly closer to replace this
            // one.
            limit = d;
        }
    }
    return best;
}

// Returns row indices in sorted order and leaves the rows alone. The key decides the comparison:
// the three amount columns as decimals, the two date columns by their date key, the others as
// case-sensitive text.
std::vector<int> finOpenItemOrder(const QList<QJsonObject>& rows, const QString& key, bool ascending)
{
    const auto text = [](const QJsonValue& v) { return v.isDouble() ? v.toVariant().toString() : v.toString(); };
    const auto number = [&text](const QJsonValue& v) {
        QString t = text(v).trimmed();
        t.replace(u',', u'.');
        try {
            return ZuvDecimal::parse(t.isEmpty() ? QStringLiteral("0") : t);
        } catch (const AppError&) {
            return ZuvDecimal();
        }
    };
    const bool amount = key == u"RACUN" || key == u"UPLATA" || key == u"SALDO";
    const bool date = key == u"DATUM" || key == u"DATVAL";
    // Each row's key once: a list of thousands is sorted by keys read before, not in every
    // comparison.
    struct Key
    {
        ZuvDecimal amount;
        int date = 0;
        QString text;
        QString document;
    };
    std::vector<Key> keys(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Key& k = keys[size_t(i)];
        const QJsonValue v = rows[i].value(key);
        // An unreadable amount and a date without a sort key both count as 0, so such rows stay in
        // the list.
        if (amount)
            k.amount = number(v);
        else if (date)
            k.date = zuvDateSortKey(v.toVariant()).value_or(0);
        else
            k.text = text(v);
        k.document = text(rows[i].value(u"BRDOK"));
    }
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int ia, int ib) {
        const Key& a = keys[size_t(ia)];
        const Key& b = keys[size_t(ib)];
        int c = 0;
        if (amount)
            c = a.amount.compareTo(b.amount);
        else if (date)
            c = a.date < b.date ? -1 : a.date > b.date ? 1 : 0;
        else
            c = QString::compare(a.text, b.text, Qt::CaseSensitive);
        // Rows with equal keys are ordered by document number; if that is equal too, the stable
        // sort keeps their original order.
        if (c == 0)
            c = QString::compare(a.document, b.document, Qt::CaseSensitive);
        return c < 0;
    });
    // Reverses the whole result, so for descending order the ties by document number run backwards
    // as well.
    if (!ascending)
        std::reverse(order.begin(), order.end());
    return order;
}

void finSortOpenItems(QList<QJsonObject>& rows, const QString& key, bool ascending)
{
    const std::vector<int> order = finOpenItemOrder(rows, key, ascending);
    QList<QJsonObject> sorted;
    sorted.reserve(rows.size());
    for (const int i : order)
        sorted.append(rows[i]);
    rows = std::move(sorted);
}

} // namespace zuv
