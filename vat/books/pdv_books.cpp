/*
 * Turns the rows of one VAT calculation into book tables ready for display and export. The
 * constructor groups rows by code, adds derived amounts, sorts each book, then builds its columns
 * from fields(), label() and width() and its footer from them. The tables are vectors of pairs
 * searched by entry(), and the const lookups hand out references into them. Amounts pass through
 * number() and money(), and cells through display(), so footers and exported cells are formatted
 * alike. The free functions at the end filter finished rows and hand a whole book to the Excel
 * export.
 */
#include "vat/books/pdv_books.h"

#include "legacy/interpreter/zuv_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "vat/workflow/pdv_book_labels.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace zuv {

namespace {

// The lookups return references, so an unknown code needs an object that outlives the call; these
// shared empties serve as that answer.
const std::vector<ZuvRecord> kNoRows;
const std::vector<PdvBooks::Column> kNoColumns;
const QStringList kNoTotals;

// Linear search by exact code. The pointer goes into the vector, so a later push_back on the same
// list can leave it dangling; use it before adding an entry.
template<typename T>
T* entry(std::vector<std::pair<QString, T>>& list, const QString& code)
{
    for (auto& [key, value] : list)
        if (key == code)
            return &value;
    return nullptr;
}

template<typename T>
const T* entry(const std::vector<std::pair<QString, T>>& list, const QString& code)
{
    for (const auto& [key, value] : list)
        if (key == code)
            return &value;
    return nullptr;
}

// The order here is the column order. Codes not named below, such as "DA" or "UV", take the six
// amounts of the last list. Each name must also stand in pdvBookMoneyFields(), or its column is
// neither formatted as money nor summed. The "U0_" names exist only because the constructor
// computes them.
QStringList amountFields(const QString& code)
{
    if (code == u"U0")
        return {QStringLiteral("NEU_PDV"), QStringLiteral("U0_NO_RIGHT"), QStringLiteral("U0_BASE_GENERAL"), QStringLiteral("NE_PDV18"),
                QStringLiteral("U0_BASE_SPECIAL"), QStringLiteral("NE_PDV8"), QStringLiteral("U0_EXEMPT")};
    if (code == u"IO")
        return {QStringLiteral("BEZ_PDV"), QStringLiteral("PDV18"), QStringLiteral("PDV8"), QStringLiteral("OSN18"), QStringLiteral("OSN8")};
    if (code == u"TT")
        return {QStringLiteral("BEZ_PDV")};
    if (code == u"PO")
        return {QStringLiteral("SA_PDV"), QStringLiteral("OSN8"), QStringLiteral("PDV8")};
    if (code == u"UR" || code == u"SD" || code == u"SK")
        return {QStringLiteral("SA_PDV"), QStringLiteral("OSN18"), QStringLiteral("PDV18"), QStringLiteral("OSN8"), QStringLiteral("PDV8")};
    if (code == u"IZ")
        return {QStringLiteral("BEZ_PDV"), QStringLiteral("SA_PDV"), QStringLiteral("OSN18"), QStringLiteral("PDV18"),
                QStringLiteral("OSN8"),    QStringLiteral("PDV8"),   QStringLiteral("INO_OSL")};
    return {QStringLiteral("BEZ_PDV"), QStringLiteral("SA_PDV"), QStringLiteral("OSN18"),
            QStringLiteral("PDV18"),   QStringLiteral("OSN8"),   QStringLiteral("PDV8")};
}

// A field the row lacks gives a null pointer, which reads as empty text here.
QString text(const ZuvValue* value)
{
    return value ? zuvDisplayText(*value) : QString();
}

} // namespace

// Membership decides more than formatting: it sets the column's money flag, and with it the sum in
// the footer, and fixes the width at 135.
const QSet<QString>& pdvBookMoneyFields()
{
    static const QSet<QString> fields{QStringLiteral("SA_PDV"),      QStringLiteral("BEZ_PDV"),         QStringLiteral("OSN18"),
                                      QStringLiteral("PDV18"),       QStringLiteral("OSN8"),            QStringLiteral("PDV8"),
                                      QStringLiteral("NEU_PDV"),     QStringLiteral("NE_PDV18"),        QStringLiteral("NE_PDV8"),
                                      QStringLiteral("INO_OSL"),     QStringLiteral("U0_NO_RIGHT"),     QStringLiteral("U0_BASE_GENERAL"),
                                      QStringLiteral("U0_BASE_SPECIAL"), QStringLiteral("U0_EXEMPT")};
    return fields;
}

// Nil and blank text count as zero, so an empty amount does not stop a sum or a sort. Text that
// does not parse and values of other kinds end in the same ZuvError.
ZuvNumber PdvBooks::number(const ZuvValue* value)
{
    if (!value || value->isNil())
        return ZuvNumber::fromInt(0);
    if (value->isNumber())
        return value->number();
    if (value->isText()) {
        const QString t = value->text().trimmed();
        if (t.isEmpty())
            return ZuvNumber::fromInt(0);
        try {
            return ZuvNumber::parse(t);
        } catch (const std::exception&) {
            // refused below with the value shown
        }
    }
    throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + zuvDisplayText(*value));
}

QString PdvBooks::money(const ZuvNumber& value)
{
    // The grid's amount text, as every other screen shows money: 1.234,50.
    const ZuvNumber rounded = value.round(2);
    // Only the digits are grouped; the minus is put back afterwards and follows the rounded value,
    // so the sign fits the digits that are printed.
    const QString grouped = zuvGroupedAmountText(rounded.abs().fixed(2));
    return rounded.sign() < 0 ? u'-' + grouped : grouped;
}

// Builds the column order: three leading fields, the receipt date for five books only, document
// number and date, the book's amounts, then seven closing fields. "TT" thus has 3 + 2 + 1 + 7 = 13
// columns and "U0" has 3 + 1 + 2 + 7 + 7 = 20.
QStringList PdvBooks::fields(const QString& code)
{
    QStringList out{QStringLiteral("RBR"), QStringLiteral("POPDV_STAV"), QStringLiteral("SEF_VEZE")};
    if (code == u"UR" || code == u"U0" || code == u"DA" || code == u"UV" || code == u"PO")
        out.append(QStringLiteral("DAT_PRIJ"));
    out << QStringLiteral("BRDOK") << QStringLiteral("DAT_DOK");
    out += amountFields(code);
    out << QStringLiteral("NAZIV") << QStringLiteral("PIB") << QStringLiteral("ADRESA") << QStringLiteral("DAT_NAL")
        << QStringLiteral("NALOG") << QStringLiteral("RBR_U_NAL") << QStringLiteral("UERR");
    return out;
}

// The heading depends on the book for five amount fields: "OSN18" is "PDV opšta 47" in "IO" but
// "Opšta osnovica" elsewhere. A field without a heading shows its own name.
QString PdvBooks::label(const QString& field, const QString& code)
{
    const bool io = code == u"IO";
    static const QHash<QString, QString> titles{
        {QStringLiteral("RBR"), QStringLiteral("R.br.")},
        {QStringLiteral("POPDV_STAV"), QStringLiteral("POPDV")},
        {QStringLiteral("SEF_VEZE"), QStringLiteral("SEF")},
        {QStringLiteral("DAT_PRIJ"), QStringLiteral("Datum prijema")},
        {QStringLiteral("BRDOK"), QStringLiteral("Broj dokumenta")},
        {QStringLiteral("DAT_DOK"), QStringLiteral("Datum dokumenta")},
        {QStringLiteral("SA_PDV"), QStringLiteral("Ukupna naknada")},
        {QStringLiteral("NEU_PDV"), QStringLiteral("Nije učesnik u PDV-u")},
        {QStringLiteral("U0_NO_RIGHT"), QStringLiteral("Bez prava na odbitak")},
        {QStringLiteral("U0_BASE_GENERAL"), QStringLiteral("Opšta osnovica")},
        {QStringLiteral("NE_PDV18"), QStringLiteral("Opšti PDV")},
        {QStringLiteral("U0_BASE_SPECIAL"), QStringLiteral("Posebna osnovica")},
        {QStringLiteral("NE_PDV8"), QStringLiteral("Posebni PDV")},
        {QStringLiteral("U0_EXEMPT"), QStringLiteral("Oslobođena naknada")},
        {QStringLiteral("INO_OSL"), QStringLiteral("Oslobođeni ino promet")},
        {QStringLiteral("NAZIV"), QStringLiteral("Partner")},
        {QStringLiteral("PIB"), QStringLiteral("PIB")},
        {QStringLiteral("ADRESA"), QStringLiteral("Adresa")},
        {QStringLiteral("DAT_NAL"), QStringLiteral("Datum knjiženja")},
        {QStringLiteral("NALOG"), QStringLiteral("Nalog")},
        {QStringLiteral("RBR_U_NAL"), QStringLiteral("Stavka naloga")},
        {QStringLiteral("UERR"), QStringLiteral("Napomena kontrole")}};
    // These five are decided before the table is read, so an entry for one of them in the table
    // would have no effect.
    if (field == u"BEZ_PDV")
        return code == u"TT" ? QStringLiteral("Iznos") : QStringLiteral("Bez PDV-a");
    if (field == u"OSN18")
        return io ? QStringLiteral("PDV opšta 47") : QStringLiteral("Opšta osnovica");
    if (field == u"OSN8")
        return io ? QStringLiteral("PDV posebna 47") : QStringLiteral("Posebna osnovica");
    if (field == u"PDV18")
        return io ? QStringLiteral("PDV opšta 27") : QStringLiteral("Opšti PDV");
    if (field == u"PDV8")
        return io ? QStringLiteral("PDV posebna 27") : QStringLiteral("Posebni PDV");
    return titles.value(field, field);
}

// Money fields are tested first, so a width listed for one of them would be ignored. Fields in
// neither set, such as the dates and "PIB", get 115.
int PdvBooks::width(const QString& field)
{
    static const QHash<QString, int> widths{{QStringLiteral("RBR"), 62},   {QStringLiteral("POPDV_STAV"), 95}, {QStringLiteral("SEF_VEZE"), 180},
                                            {QStringLiteral("BRDOK"), 165}, {QStringLiteral("NAZIV"), 250},     {QStringLiteral("ADRESA"), 280},
                                            {QStringLiteral("UERR"), 320}};
    if (pdvBookMoneyFields().contains(field))
        return 135;
    return widths.value(field, 115);
}

QString PdvBooks::title(const QString& code)
{
    for (const auto& [c, t] : pdvBookLabels())
        if (c == code)
            return t;
    return code;
}

// A missing amount stays blank here although number() counts it as zero in the footer. An amount
// held as text is parsed and shown as money, and one that is no number throws. A date column that
// holds plain text falls through to the last line and shows that text.
QString PdvBooks::display(const Column& column, const ZuvValue* value)
{
    if (!value || value->isNil())
        return column.money ? QString() : QString();
    if (column.money)
        return money(number(value));
    if (column.date && value->isDate())
        return value->date().toString(QStringLiteral("dd.MM.yyyy"));
    if (column.date && value->kind() == ZuvKind::EmptyDate)
        return {};
    return zuvDisplayText(*value).trimmed();
}

// Fails as a whole: one running number or amount that cannot be read as a number throws, and no
// object comes to exist.
PdvBooks::PdvBooks(const PdvCalculationResult& result)
{
    for (const ZuvRecord& row : result.rows()) {
        const QString code = text(row->find(u"TIP")).trimmed();
        if (code == u"**") {
            // These rows are kept as the result's own shared records, in their original order, and
            // take no part in the books.
            formRows.push_back(row);
            continue;
        }
        if (code.isEmpty())
            continue;
        // The row is copied because records are shared: adding the "U0" amounts to the original
        // would change the calculation result itself.
        ZuvRecord copy = std::make_shared<ZuvRecordData>(row->fields());
        if (code == u"U0") {
            // With "BEZ_PDV" 120, "NE_PDV18" 20 and "NE_PDV8" 0, the no-right amount is 120, the
            // general base 120 - 20 = 100, and the special base and exempt amount are 0. With both
            // taxes zero, the whole 120 becomes the exempt amount and the other three are 0.
            const ZuvNumber b = number(copy->find(u"BEZ_PDV"));
            const ZuvNumber g = number(copy->find(u"NE_PDV18"));
            const ZuvNumber s = number(copy->find(u"NE_PDV8"));
            const ZuvNumber zero = ZuvNumber::fromInt(0);
            copy->set(QStringLiteral("U0_NO_RIGHT"), ZuvValue(g.isZero() && s.isZero() ? zero : b));
            copy->set(QStringLiteral("U0_BASE_GENERAL"), ZuvValue(g.isZero() ? zero : b - g));
            copy->set(QStringLiteral("U0_BASE_SPECIAL"), ZuvValue(s.isZero() ? zero : b - s));
            copy->set(QStringLiteral("U0_EXEMPT"), ZuvValue(g.isZero() && s.isZero() ? b : zero));
        }
        if (auto* list = entry(rowsByBook, code))
            list->push_back(copy);
        else
            rowsByBook.push_back({code, {copy}});
    }
    // Labelled books come first in label order, then unlabelled codes in order of first
    // appearance. Only the columns and totals follow this order; rowsByBook keeps its own, so the
    // three vectors must be matched by code and never by index.
    QStringList order;
    for (const auto& [code, title] : pdvBookLabels())
        order.append(code);
    for (const auto& [code, rows] : rowsByBook)
        if (!order.contains(code))
            order.append(code);
    for (const QString& code : order) {
        // A labelled book without rows still gets an entry, and so columns and a footer of zero
        // sums. This must happen before the reference below is taken, as push_back may move the
        // entries.
        if (!entry(rowsByBook, code))
            rowsByBook.push_back({code, {}});
        std::vector<ZuvRecord>& rows = *entry(rowsByBook, code);
        // Each running number is converted once, before sorting, so bad values throw here and not
        // inside the comparison. Keys compare as numbers, which puts 9 before 10. The stable sort
        // keeps the calculation's order among equal numbers, and rows without one count as 0.
        std::vector<std::pair<ZuvNumber, ZuvRecord>> keyed;
        keyed.reserve(rows.size());
        for (const ZuvRecord& r : rows)
            keyed.emplace_back(number(r->find(u"RBR")), r);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compareTo(b.first) < 0; });
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = keyed[i].second;
        std::vector<Column> columns;
        for (const QString& field : fields(code))
            columns.push_back({field, label(field, code), width(field), pdvBookMoneyFields().contains(field), field.startsWith(u"DAT_")});
        // The footer has to be made before the next line moves the columns away.
        totalsByBook.push_back({code, pdvBookFooter(columns, rows)});
        columnsByBook.push_back({code, std::move(columns)});
    }
}

// The reference belongs to this object, so the books must outlive its use.
const std::vector<ZuvRecord>& PdvBooks::rows(const QString& code) const
{
    const auto* found = entry(rowsByBook, code);
    return found ? *found : kNoRows;
}

const std::vector<PdvBooks::Column>& PdvBooks::columns(const QString& code) const
{
    const auto* found = entry(columnsByBook, code);
    return found ? *found : kNoColumns;
}

const QStringList& PdvBooks::totals(const QString& code) const
{
    const auto* found = entry(totalsByBook, code);
    return found ? *found : kNoTotals;
}

std::vector<PdvExportColumn> pdvBookExportColumns(const std::vector<PdvBooks::Column>& columns)
{
    std::vector<PdvExportColumn> out;
    // Each formatter holds its own copy of the column, so it stays usable after the given vector
    // is gone.
    for (const PdvBooks::Column& c : columns)
        out.push_back({c.field, c.title, c.width, c.money, [c](const ZuvValue& v) -> std::optional<QString> {
                           return PdvBooks::display(c, &v);
                       }});
    return out;
}

// Returns one text per column, in the same order, so a footer fits only the columns it was made
// from.
QStringList pdvBookFooter(const std::vector<PdvBooks::Column>& columns, const std::vector<ZuvRecord>& rows)
{
    QStringList totals;
    for (const PdvBooks::Column& c : columns) {
        if (c.field == u"RBR") {
            totals.append(QStringLiteral("Ukupno"));
        } else if (c.money) {
            // Rounding happens once, after adding: two rows of 0.004 each show as 0.00, yet their
            // sum of 0.008 shows as 0.01.
            ZuvNumber sum = ZuvNumber::fromInt(0);
            for (const ZuvRecord& r : rows)
                sum = sum + PdvBooks::number(r->find(c.field));
            totals.append(PdvBooks::money(sum));
        } else {
            totals.append(QString());
        }
    }
    return totals;
}

bool pdvBookBlank(const ZuvValue* value)
{
    if (!value || value->isNil())
        return true;
    return (value->isText() ? value->text() : zuvDisplayText(*value)).trimmed().isEmpty();
}

// Of the three fields only "SEF_VEZE" is a column from fields(), so a row can count as marked
// while its visible SEF cell is empty.
bool pdvBookHasSef(const ZuvRecord& row)
{
    return !pdvBookBlank(row->find(u"SEF_BOX")) || !pdvBookBlank(row->find(u"SEF_ID")) || !pdvBookBlank(row->find(u"SEF_VEZE"));
}

// The result shares its records with the input. The position is compared untrimmed, so "8 " does
// not match "8", while the test for a missing position ignores white space. A row whose position
// is missing or not text compares as empty.
std::vector<ZuvRecord> pdvFilteredBookRows(const std::vector<ZuvRecord>& rows, const QString& filter, const QString& position)
{
    std::function<bool(const ZuvRecord&)> passes;
    if (filter == u"position")
        passes = [&](const ZuvRecord& r) {
            const ZuvValue* v = r->find(u"POPDV_STAV");
            return (v && v->isText() ? v->text() : QString()) == position;
        };
    else if (filter == u"without-position")
        passes = [](const ZuvRecord& r) { return pdvBookBlank(r->find(u"POPDV_STAV")); };
    else if (filter == u"without-sef")
        passes = [](const ZuvRecord& r) { return !pdvBookHasSef(r); };
    else
        return rows;
    std::vector<ZuvRecord> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), passes);
    return out;
}

// The keys must stay in step with those in pdvFilteredBookRows().
QString pdvBookFilterLabel(const QString& filter)
{
    if (filter == u"position")
        return QStringLiteral("isti POPDV stav");
    if (filter == u"without-position")
        return QStringLiteral("bez POPDV stava");
    if (filter == u"without-sef")
        return QStringLiteral("bez dodeljene SEF veze");
    return {};
}

QByteArray pdvBookWorkbook(const PdvBooks& books, const QString& code, QDate from, QDate to)
{
    QString title = code;
    for (const auto& [book, label] : pdvBookLabels())
        if (book == code)
            title = label;
    title += QStringLiteral(" · ") + from.toString(Qt::ISODate) + QStringLiteral(" — ") + to.toString(Qt::ISODate);
    // Rows go over unformatted: pdvExcel reads the amounts from the records themselves, and the
    // footer arrives as finished text.
    return pdvExcel(title, pdvBookExportColumns(books.columns(code)), books.rows(code), books.totals(code));
}

} // namespace zuv
