#pragma once

// What the partner report pages compute from a reply, without widgets: the order of partner
// codes, the amount text of their tables, and the receivables and payables rows as charges,
// payments and remainders, filtered, sorted and totalled once per result, sort or view.

#include "finance/reports/api/fin_api.h"
#include "platform/decimal/zuv_decimal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zuv {

// Partner codes in one strict order: codes that read as whole numbers first, by value (equal
// values by their text), then every other code by its text as received.
int finPartnerCodeCompare(const QString& a, const QString& b);
// The same order with each code's number read beforehand (none: the code is no whole number).
int finPartnerCodeCompare(const QString& a, std::optional<qint64> aNumber, const QString& b, std::optional<qint64> bNumber);
std::optional<qint64> finPartnerCodeNumber(const QString& code);

// The amount of a partner table: empty below 0.00001, else two decimals with points between the
// thousands and a decimal comma; the sign is the amount's own, so a small debt such as -0.001
// still shows "-0,00".
QString finPartnerMoney(const ZuvDecimal& amount);
// The numeric columns of the server's partner reports that hold whole numbers: "broj" (a count)
// and "kasnjenje" (days late).
bool finPartnerWholeColumn(const QString& key);
// A partner report's value as its table and outputs show it: a date column ("datum…", "datval…",
// "valuta…") as dd.mm.yyyy; in a numeric column a number as an amount of two decimals (0 as 0,00;
// the whole columns without decimals); anything else unchanged.
QString finPartnerCellText(const QString& key, bool numeric, const QString& text);
// The account and partner whose card a row of a column-described report opens: the row's
// "konto" and "subanal" as text, each else the one the run sent; none when either stays empty.
std::optional<std::pair<QString, QString>> finPartnerCardOf(const QJsonObject& row, const server::JsonFields& sent);

// A row's charge, payments and remainder before and after the due date, on the side the account
// is kept: receivables charge the debit, payables the credit.
struct FinPoAmounts
{
    ZuvDecimal isteklaZaduzenje, isteklaUplata, isteklaOstatak;
    ZuvDecimal uValutiZaduzenje, uValutiUplata, uValutiOstatak;
    // The six in the order of the full view's columns.
    QList<ZuvDecimal> all() const
    {
        return {isteklaZaduzenje, isteklaUplata, isteklaOstatak, uValutiZaduzenje, uValutiUplata, uValutiOstatak};
    }
};
FinPoAmounts finPoAmounts(const FinPotrazivanjaObavezeRow& row, bool receivable);
// At least one of the six amounts is 0.005 or more in absolute value.
bool finPoHasAnyAmount(const FinPoAmounts& amounts);

enum class FinPoSortField { Sifra, Naziv, IsteklaOstatak, UValutiOstatak };

// The rows the table, its totals and the outputs show, kept until the result, the order or the
// view changes (a paint only reads them).
class FinPoDisplay
{
public:
    void setResult(QList<FinPotrazivanjaObavezeRow> rows, bool receivable);
    void setSort(FinPoSortField field, bool ascending);
    void setShort(bool shortView);

    FinPoSortField sortField() const { return m_field; }
    bool ascending() const { return m_ascending; }
    bool shortView() const { return m_short; }
    bool receivable() const { return m_receivable; }
    const QList<FinPotrazivanjaObavezeRow>& replyRows() const { return m_rows; }

    int size() const { return int(m_order.size()); }
    const FinPotrazivanjaObavezeRow& row(int display) const { return m_rows.at(m_order.at(display)); }
    const FinPoAmounts& amounts(int display) const { return m_amounts.at(m_order.at(display)); }
    QStringList headers() const;
    // The overdue and the not-yet-due part by the account's kind: "Potraživanja sa istekom valute"
    // and "Potraživanja u valuti", or "Dug sa istekom valute" and "Dug u valuti" for payables.
    QString overdueTitle() const;
    QString dueTitle() const;
    // The code, the name and the amounts' texts of the view.
    QStringList cells(int display) const;
    // An empty text, "UKUPNO" and the sums of the view's amounts.
    QStringList totalCells() const;
    QList<ZuvDecimal> totals() const;
    // The amounts of the view of a display row (the totals' order).
    QList<ZuvDecimal> viewAmounts(int display) const;
    // The sort field of a column of the view, none for a column that does not sort.
    static std::optional<FinPoSortField> sortFieldOfColumn(int column, bool shortView);

private:
    void sort();
    void total();
    QList<ZuvDecimal> pick(const FinPoAmounts& a) const;

    QList<FinPotrazivanjaObavezeRow> m_rows;
    QList<FinPoAmounts> m_amounts;
    // Each row's code read once: whether it is a whole number, and its value.
    QList<std::optional<qint64>> m_codeNumbers;
    // The remainders as doubles, read at the first order by them.
    std::vector<double> m_isteklaKeys, m_uValutiKeys;
    // The names lowered, at the first order by name.
    QList<QString> m_nameKeys;
    QList<qsizetype> m_order;
    // The six sums of the shown rows; the short view shows two of them.
    FinPoAmounts m_totals;
    bool m_receivable = true;
    FinPoSortField m_field = FinPoSortField::Sifra;
    bool m_ascending = true;
    bool m_short = false;
};

enum class FinRekapSortField { Sifra, Naziv, UkupnoDug, UkupnoPot, SaldoDug, SaldoPot };

// The partner recapitulation's rows in the order asked, with the total row of all of them, kept
// until the result or the order changes.
class FinRekapDisplay
{
public:
    void setResult(QList<FinBrutoBilansRow> rows);
    void setSort(FinRekapSortField field, bool ascending);
    FinRekapSortField sortField() const { return m_field; }
    bool ascending() const { return m_ascending; }
    int size() const { return int(m_order.size()); }
    const FinBrutoBilansRow& row(int display) const { return m_rows.at(m_order.at(display)); }
    // Empty code, "UKUPNO", the sums of the eight amounts and of the counters.
    const FinBrutoBilansRow& total() const { return m_total; }
    static QStringList headers(bool shortView, bool counter);
    // The texts of a row (or of the total) in the view's columns.
    static QStringList cells(const FinBrutoBilansRow& row, bool shortView, bool counter);
    static QList<ZuvDecimal> amounts(const FinBrutoBilansRow& row, bool shortView);
    static std::optional<FinRekapSortField> sortFieldOfColumn(int column, bool shortView);

private:
    void rebuild();
    QList<FinBrutoBilansRow> m_rows;
    QList<qsizetype> m_order;
    FinBrutoBilansRow m_total;
    FinRekapSortField m_field = FinRekapSortField::Sifra;
    bool m_ascending = true;
};

} // namespace zuv
