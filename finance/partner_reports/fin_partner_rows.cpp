/*
 * Turns reply rows into the ordered, totalled and formatted content of the partner tables. Both
 * display classes keep the rows as received and sort a list of row indices, so a display position
 * goes through m_order to reach its row. setResult must come first, since it fills the rows, the
 * order and the totals; a later change of sort only reorders the indices. Partner codes have one
 * comparison, finPartnerCodeCompare, which also breaks the ties of the other sort fields. The free
 * functions format single cells and split debit and credit into charge, payment and remainder.
 */
#include "finance/partner_reports/fin_partner_rows.h"

#include "platform/zuv_date_display.h"
#include "platform/zuv_json_number.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

namespace zuv {

namespace {

// Parsed once, at the first call; finPoHasAnyAmount takes it as its threshold on both sides of
// zero.
const ZuvDecimal& halfCent()
{
    static const ZuvDecimal d = ZuvDecimal::parse(QStringLiteral("0.005"));
    return d;
}

ZuvDecimal absolute(const ZuvDecimal& d)
{
    return d.sign() < 0 ? -d : d;
}

// The nearest double of a decimal, read from its plain text without the locale machinery; one
// beyond the doubles is an infinity of its sign, and such ties are broken exactly.
double nearestDouble(const ZuvDecimal& d)
{
    const QByteArray text = d.toString().toLatin1();
    double value = 0;
    if (std::from_chars(text.constData(), text.constData() + text.size(), value).ec == std::errc::result_out_of_range)
        return d.sign() < 0 ? -std::numeric_limits<double>::infinity() : d.sign() > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

// The name as QString::toLower gives it; a name of ASCII letters only is lowered by hand, which is
// the same and far cheaper.
QString lowered(const QString& name)
{
    // One pass settles which way to go: the first character outside ASCII hands the whole name to
    // toLower, and a name without capitals is returned as it is, with no new text allocated.
    bool upper = false;
    for (QChar c : name) {
        if (c.unicode() >= 0x80)
            return name.toLower();
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper)
        return name;
    QString low = name;
    for (QChar& c : low)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return low;
}

} // namespace

// Blanks at the ends are ignored, so " 103 " gives 103 and "007" gives 7. An empty code, one with
// letters such as "12a", or a number beyond 64 bits gives none and is then ordered as text.
std::optional<qint64> finPartnerCodeNumber(const QString& code)
{
    bool ok = false;
    const qint64 n = code.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

int finPartnerCodeCompare(const QString& a, const QString& b)
{
    return finPartnerCodeCompare(a, finPartnerCodeNumber(a), b, finPartnerCodeNumber(b));
}

// By value "9" comes before "10", where text alone would reverse them. Mixing both rules without
// ranking numbers first would make a circle: "9" before "10" by value, "10" before "1a" and "1a"
// before "9" by text.
int finPartnerCodeCompare(const QString& a, std::optional<qint64> na, const QString& b, std::optional<qint64> nb)
{
    if (na && nb && *na != *nb)
        return *na < *nb ? -1 : 1;
    // A number before every text, so that three codes never order in a circle.
    if (na.has_value() != nb.has_value())
        return na ? -1 : 1;
    // Reached by two texts or by two equal numbers: "007" and "7" have the same value, and the
    // text puts "007" first. The result is 0 only for identical codes.
    const int text = QString::compare(a, b, Qt::CaseSensitive);
    return text < 0 ? -1 : text > 0 ? 1 : 0;
}

bool finPartnerWholeColumn(const QString& key)
{
    return key == u"broj" || key == u"kasnjenje";
}

QString finPartnerMoney(const ZuvDecimal& amount)
{
    static const ZuvDecimal tiny = ZuvDecimal::parse(QStringLiteral("0.00001"));
    // Zero falls under this limit too, so a zero amount leaves its cell empty.
    if (absolute(amount).compareTo(tiny) < 0)
        return {};
    const ZuvDecimal cents = amount.rounded(2);
    // The two-decimal text drops the sign of an amount that rounds to zero; the amount keeps it.
    const QString text = zuvAmountText(cents.isZero() ? ZuvDecimal() : cents);
    // The sign is added by hand only when the cents are zero: -0.001 rounds to 0.00 and gets its
    // minus here, while -0.006 rounds to -0.01 and already carries one.
    return amount.sign() < 0 && cents.isZero() ? u'-' + text : text;
}

QString finPartnerCellText(const QString& key, bool numeric, const QString& text)
{
    if (text.isEmpty())
        return text;
    // Date columns are recognised by the start of their key and before the numeric flag is looked
    // at, so a date column marked numeric is still shown as a date.
    if (key.startsWith(QStringLiteral("datum")) || key.startsWith(QStringLiteral("datval")) || key.startsWith(QStringLiteral("valuta")))
        return zuvD2c(QVariant(text));
    if (numeric) {
        ZuvDecimal value;
        try {
            // The parse throws on text that is no number; catching it here keeps one odd cell from
            // stopping the whole table.
            value = ZuvDecimal::parse(text.trimmed());
        } catch (const std::exception&) {
            return text; // not a number: shown as it came
        }
        return finPartnerWholeColumn(key) ? value.toFixed(0) : zuvAmountText(value);
    }
    return text;
}

// The row's own value wins. Only when it is empty are the sent fields searched in order, and the
// first non-empty one under the same key is taken.
std::optional<std::pair<QString, QString>> finPartnerCardOf(const QJsonObject& row, const server::JsonFields& sent)
{
    const auto of = [&](const QString& key) {
        QString text = zuvJsonScalarText(row.value(key));
        for (qsizetype i = 0; text.isEmpty() && i < sent.size(); ++i)
            if (sent.at(i).first == key)
                text = zuvJsonScalarText(sent.at(i).second);
        return text;
    };
    const QString konto = of(QStringLiteral("konto"));
    const QString partner = of(QStringLiteral("subanal"));
    // Blanks count as empty for this test, but the pair is returned untrimmed, as received.
    if (konto.trimmed().isEmpty() || partner.trimmed().isEmpty())
        return std::nullopt;
    return std::pair{konto, partner};
}

// The same row gives opposite remainders by side: with 100 in debit and 30 in credit, a receivable
// is charged 100, paid 30 and has 70 left, while a payable is charged 30, paid 100 and has -70
// left.
FinPoAmounts finPoAmounts(const FinPotrazivanjaObavezeRow& r, bool receivable)
{
    FinPoAmounts a;
    a.isteklaZaduzenje = receivable ? r.isteklaDug : r.isteklaPot;
    a.isteklaUplata = receivable ? r.isteklaPot : r.isteklaDug;
    a.isteklaOstatak = a.isteklaZaduzenje - a.isteklaUplata;
    a.uValutiZaduzenje = receivable ? r.uValutiDug : r.uValutiPot;
    a.uValutiUplata = receivable ? r.uValutiPot : r.uValutiDug;
    a.uValutiOstatak = a.uValutiZaduzenje - a.uValutiUplata;
    return a;
}

// The remainders are tested as well as their parts, because they can reach the limit alone: a
// charge of 0.004 and a payment of -0.004 leave 0.008. A single amount of 0.004 does not count,
// one of 0.005 does.
bool finPoHasAnyAmount(const FinPoAmounts& amounts)
{
    static const ZuvDecimal minusHalfCent = -halfCent();
    for (const ZuvDecimal* d : {&amounts.isteklaZaduzenje, &amounts.isteklaUplata, &amounts.isteklaOstatak, &amounts.uValutiZaduzenje,
                                &amounts.uValutiUplata, &amounts.uValutiOstatak}) {
        // With at most two decimals every amount but zero is a cent or more: no rescaling needed.
        if (d->scale() <= 2 ? !d->isZero() : d->compareTo(halfCent()) >= 0 || d->compareTo(minusHalfCent) <= 0)
            return true;
    }
    return false;
}

// Filters without removing: m_rows, m_amounts and m_codeNumbers keep a slot for every row, so one
// index reads all three, and only m_order leaves out the rows without an amount. The sort field,
// its direction and the view chosen earlier stay in force.
void FinPoDisplay::setResult(QList<FinPotrazivanjaObavezeRow> rows, bool receivable)
{
    m_rows = std::move(rows);
    m_receivable = receivable;
    m_amounts.clear();
    m_amounts.reserve(m_rows.size());
    m_codeNumbers.clear();
    m_codeNumbers.reserve(m_rows.size());
    // The sort keys are indexed by row, and an empty list means not read yet; keys kept from the
    // former result would order the new rows by old values.
    m_isteklaKeys.clear();
    m_uValutiKeys.clear();
    m_nameKeys.clear();
    m_order.clear();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_amounts.append(finPoAmounts(m_rows.at(i), m_receivable));
        m_codeNumbers.append(finPartnerCodeNumber(m_rows.at(i).sifra));
        if (finPoHasAnyAmount(m_amounts.last()))
            m_order.append(i);
    }
    sort();
    total();
}

// The set of shown rows does not change here, so the totals need no new sum.
void FinPoDisplay::setSort(FinPoSortField field, bool ascending)
{
    m_field = field;
    m_ascending = ascending;
    sort();
}

void FinPoDisplay::setShort(bool shortView)
{
    // The short view's two sums are two of the full view's six.
    m_short = shortView;
}

// Sorts a vector of small keys and writes the indices back at the end. The keys hold pointers into
// m_amounts and views into m_nameKeys, so neither list may change or reallocate before the sort is
// done.
void FinPoDisplay::sort()
{
    // The keys sit side by side, read once: a comparison touches no row. An amount compares by
    // its nearest double, which keeps the order of decimals, and exactly only when those are equal.
    struct Key
    {
        qsizetype row;
        double amount;
        const ZuvDecimal* exact;
        // A view of the kept lowered name: its text is read without a step through the list.
        QStringView name;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(m_order.size()));
    for (qsizetype i : std::as_const(m_order)) {
        Key k{i, 0, nullptr, {}};
        if (m_field == FinPoSortField::Naziv) {
            // Lowered once per result, then kept for the next order by name.
            if (m_nameKeys.isEmpty()) {
                // Sized for all rows so that a row's index finds its name; the slots of filtered
                // rows stay empty and are never read, since m_order does not hold them.
                m_nameKeys.resize(m_rows.size());
                for (qsizetype r : std::as_const(m_order))
                    m_nameKeys[r] = lowered(m_rows.at(r).naziv);
            }
            k.name = m_nameKeys.at(i);
        } else if (m_field != FinPoSortField::Sifra) {
            const bool overdue = m_field == FinPoSortField::IsteklaOstatak;
            k.exact = overdue ? &m_amounts.at(i).isteklaOstatak : &m_amounts.at(i).uValutiOstatak;
            // Read once per result and remainder, then kept for the next order by it.
            std::vector<double>& cache = overdue ? m_isteklaKeys : m_uValutiKeys;
            if (cache.empty()) {
                cache.resize(size_t(m_rows.size()));
                for (qsizetype r : std::as_const(m_order))
                    cache[size_t(r)] = nearestDouble(overdue ? m_amounts.at(r).isteklaOstatak : m_amounts.at(r).uValutiOstatak);
            }
            k.amount = cache[size_t(i)];
        }
        keys.push_back(std::move(k));
    }
    // In an order by code, the name is empty and the exact pointer null, so c stays 0 and the code
    // comparison alone decides.
    const auto compare = [this](const Key& x, const Key& y) {
        int c = 0;
        if (m_field == FinPoSortField::Naziv)
            c = x.name.compare(y.name, Qt::CaseSensitive);
        else if (x.exact)
            c = x.amount < y.amount ? -1 : x.amount > y.amount ? 1 : x.exact->compareTo(*y.exact);
        // Equal names or remainders fall back to the code, with the numbers read in setResult, so
        // nothing is parsed during the sort.
        if (c == 0)
            c = finPartnerCodeCompare(m_rows.at(x.row).sifra, m_codeNumbers.at(x.row), m_rows.at(y.row).sifra, m_codeNumbers.at(y.row));
        return c;
    };
    // Descending turns the tie-break round as well: codes 7 and 12 with equal remainders stand as
    // 7, 12 ascending and 12, 7 descending. Both branches are strict, as std::stable_sort
    // requires; an equal pair must give false.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
        const int c = compare(x, y);
        return m_ascending ? c < 0 : c > 0;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        m_order[qsizetype(i)] = keys[i].row;
}

void FinPoDisplay::total()
{
    // Once per result for both views: the charges and the payments are summed, each remainder
    // is their difference, exact as the sum of the rows' remainders.
    std::vector<const ZuvDecimal*> charges, payments, chargesDue, paymentsDue;
    for (std::vector<const ZuvDecimal*>* list : {&charges, &payments, &chargesDue, &paymentsDue})
        list->reserve(size_t(m_order.size()));
    for (qsizetype i : std::as_const(m_order)) {
        const FinPoAmounts& a = m_amounts.at(i);
        charges.push_back(&a.isteklaZaduzenje);
        payments.push_back(&a.isteklaUplata);
        chargesDue.push_back(&a.uValutiZaduzenje);
        paymentsDue.push_back(&a.uValutiUplata);
    }
    FinPoAmounts sum;
    sum.isteklaZaduzenje = ZuvDecimal::sum(charges);
    sum.isteklaUplata = ZuvDecimal::sum(payments);
    sum.uValutiZaduzenje = ZuvDecimal::sum(chargesDue);
    sum.uValutiUplata = ZuvDecimal::sum(paymentsDue);
    // Rows of 100 less 30 and 50 less 60 sum to 150 and 90, which leaves 60, the same as 70 and
    // -10 added.
    sum.isteklaOstatak = sum.isteklaZaduzenje - sum.isteklaUplata;
    sum.uValutiOstatak = sum.uValutiZaduzenje - sum.uValutiUplata;
    m_totals = sum;
}

// Row cells and totals both choose their amounts here, so the two stay in the same columns in
// either view.
QList<ZuvDecimal> FinPoDisplay::pick(const FinPoAmounts& a) const
{
    if (m_short)
        return {a.isteklaOstatak, a.uValutiOstatak};
    return a.all();
}

QStringList FinPoDisplay::headers() const
{
    // The short view names its two remainders by the account's kind.
    if (m_short)
        return {QStringLiteral("Šifra"), QStringLiteral("Naziv partnera"), overdueTitle(), dueTitle()};
    // The order must follow FinPoAmounts::all(): the first three amount headings are the overdue
    // part, the same three again the part not yet due.
    return {QStringLiteral("Šifra"),   QStringLiteral("Naziv partnera"), QStringLiteral("Zaduženje"), QStringLiteral("Uplate"),
            QStringLiteral("Ostatak"), QStringLiteral("Zaduženje"),      QStringLiteral("Uplate"),    QStringLiteral("Ostatak")};
}

QString FinPoDisplay::overdueTitle() const
{
    return m_receivable ? QStringLiteral("Potraživanja sa istekom valute") : QStringLiteral("Dug sa istekom valute");
}

QString FinPoDisplay::dueTitle() const
{
    return m_receivable ? QStringLiteral("Potraživanja u valuti") : QStringLiteral("Dug u valuti");
}

QList<ZuvDecimal> FinPoDisplay::viewAmounts(int display) const
{
    return pick(amounts(display));
}

QStringList FinPoDisplay::cells(int display) const
{
    const FinPotrazivanjaObavezeRow& r = row(display);
    QStringList cells{r.sifra, r.naziv};
    for (const ZuvDecimal& d : viewAmounts(display))
        cells << finPartnerMoney(d);
    return cells;
}

QList<ZuvDecimal> FinPoDisplay::totals() const
{
    return pick(m_totals);
}

QStringList FinPoDisplay::totalCells() const
{
    // The empty text and the label fill the code and name columns, so the sums begin in the same
    // column as the rows' amounts.
    QStringList cells{QString(), QStringLiteral("UKUPNO")};
    for (const ZuvDecimal& d : totals())
        cells << finPartnerMoney(d);
    return cells;
}

// The columns follow headers(): the remainders stand at 2 and 3 in the short view, at 4 and 7 in
// the full one. Charges and payments give none.
std::optional<FinPoSortField> FinPoDisplay::sortFieldOfColumn(int column, bool shortView)
{
    if (column == 0)
        return FinPoSortField::Sifra;
    if (column == 1)
        return FinPoSortField::Naziv;
    if (column == (shortView ? 2 : 4))
        return FinPoSortField::IsteklaOstatak;
    if (column == (shortView ? 3 : 7))
        return FinPoSortField::UValutiOstatak;
    return std::nullopt;
}

// Every row is kept and summed, those with zero amounts too; the total is started anew, so nothing
// of the former result remains in it.
void FinRekapDisplay::setResult(QList<FinBrutoBilansRow> rows)
{
    m_rows = std::move(rows);
    m_total = FinBrutoBilansRow();
    m_total.naziv = QStringLiteral("UKUPNO");
    for (const FinBrutoBilansRow& r : std::as_const(m_rows)) {
        m_total.psDug = m_total.psDug + r.psDug;
        m_total.psPot = m_total.psPot + r.psPot;
        m_total.prDug = m_total.prDug + r.prDug;
        m_total.prPot = m_total.prPot + r.prPot;
        m_total.tDug = m_total.tDug + r.tDug;
        m_total.tPot = m_total.tPot + r.tPot;
        m_total.sDug = m_total.sDug + r.sDug;
        m_total.sPot = m_total.sPot + r.sPot;
        m_total.brojac += r.brojac;
    }
    rebuild();
}

void FinRekapDisplay::setSort(FinRekapSortField field, bool ascending)
{
    m_field = field;
    m_ascending = ascending;
    rebuild();
}

void FinRekapDisplay::rebuild()
{
    // Each rebuild starts from the reply's order, so rows that compare equal keep that order
    // whatever sort came before.
    m_order.resize(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_order[i] = i;
    // Lowered names are indexed by row and filled only for the order by name, the only one that
    // reads them.
    QList<QString> names;
    if (m_field == FinRekapSortField::Naziv)
        for (const FinBrutoBilansRow& r : std::as_const(m_rows))
            names.append(r.naziv.toLower());
    // Returns a reference into the row, so comparing copies no decimal. The default case serves
    // SaldoPot; the orders by code and by name do not call this.
    const auto amount = [this](const FinBrutoBilansRow& r) -> const ZuvDecimal& {
        switch (m_field) {
        case FinRekapSortField::UkupnoDug:
            return r.tDug;
        case FinRekapSortField::UkupnoPot:
            return r.tPot;
        case FinRekapSortField::SaldoDug:
            return r.sDug;
        default:
            return r.sPot;
        }
    };
    std::stable_sort(m_order.begin(), m_order.end(), [&](qsizetype x, qsizetype y) {
        const FinBrutoBilansRow& a = m_rows.at(x);
        const FinBrutoBilansRow& b = m_rows.at(y);
        int c = 0;
        if (m_field == FinRekapSortField::Naziv)
            c = QString::compare(names.at(x), names.at(y), Qt::CaseSensitive);
        else if (m_field != FinRekapSortField::Sifra)
            c = amount(a).compareTo(amount(b));
        if (c == 0)
            c = finPartnerCodeCompare(a.konto, b.konto);
        // The direction applies to the tie-break by code too, so a descending order lists equal
        // amounts from the highest code down.
        return m_ascending ? c < 0 : c > 0;
    });
}

QStringList FinRekapDisplay::headers(bool shortView, bool counter)
{
    QStringList h = shortView ? QStringList{QStringLiteral("Sifra"), QStringLiteral("Naziv partnera"), QStringLiteral("Duguje"),
                                            QStringLiteral("Potražuje"), QStringLiteral("Saldo dug."), QStringLiteral("Saldo pot.")}
                              : QStringList{QStringLiteral("Sifra"),       QStringLiteral("Naziv partnera"), QStringLiteral("Poč. dug."),
                                            QStringLiteral("Poč. pot."),   QStringLiteral("Promet dug."),    QStringLiteral("Promet pot."),
                                            QStringLiteral("Ukupno dug."), QStringLiteral("Ukupno pot."),    QStringLiteral("Saldo dug."),
                                            QStringLiteral("Saldo pot.")};
    if (counter)
        h << QStringLiteral("Brojač");
    return h;
}

// The amounts come in the order of headers(), and cells relies on that to put each under its
// heading.
QList<ZuvDecimal> FinRekapDisplay::amounts(const FinBrutoBilansRow& r, bool shortView)
{
    if (shortView)
        return {r.tDug, r.tPot, r.sDug, r.sPot};
    return {r.psDug, r.psPot, r.prDug, r.prPot, r.tDug, r.tPot, r.sDug, r.sPot};
}

QStringList FinRekapDisplay::cells(const FinBrutoBilansRow& r, bool shortView, bool counter)
{
    // Unlike finPartnerMoney, this leaves no amount blank and shows no negative zero: one that
    // rounds to zero is replaced by a plain zero, so -0.001 reads "0,00".
    QStringList cells{r.konto, r.naziv};
    for (const ZuvDecimal& d : amounts(r, shortView))
        cells << zuvAmountText(d.rounded(2).isZero() ? ZuvDecimal() : d.rounded(2));
    if (counter)
        cells << QString::number(r.brojac);
    return cells;
}

std::optional<FinRekapSortField> FinRekapDisplay::sortFieldOfColumn(int column, bool shortView)
{
    // The four sortable amounts are neighbours, from column 2 in the short view and from 6 in the
    // full one: full column 8 gives 8 - 6 = 2, SaldoDug. Full columns 2 to 5 come out negative and
    // the counter column gives 4, so neither sorts.
    const int first = shortView ? 2 : 6;
    switch (column - first) {
    case 0:
        return FinRekapSortField::UkupnoDug;
    case 1:
        return FinRekapSortField::UkupnoPot;
    case 2:
        return FinRekapSortField::SaldoDug;
    case 3:
        return FinRekapSortField::SaldoPot;
    default:
        break;
    }
    if (column == 0)
        return FinRekapSortField::Sifra;
    if (column == 1)
        return FinRekapSortField::Naziv;
    return std::nullopt;
}

} // namespace zuv
