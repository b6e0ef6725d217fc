/*
 * Applies the rules a VAT return or an individual record must meet beyond its sums. completeReturn
 * is the one function that changes the document; the checks only read and give back a problem, or
 * nothing when the rule holds. It has to run before appendixTwoProblem, which reads its turnover
 * from the return's fields and counts a missing one as zero. The date and calculation number
 * checks stand on their own.
 */
#include "appserver/vat/fin_pdv_return_rules.h"

#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_json_number.h"

namespace zuv::appserver::pdv {

namespace {

// One amount of Appendix 2: its JSON key and the label used in messages. The total has to stay
// last in the table below, because appendixTwoProblem takes the last entry as the total.
struct AppendixAmount
{
    const char* key;
    const char* label;
};

// As the return's template names them.
constexpr AppendixAmount kAppendix[] = {
    {"EquipmentAmount", "Oprema"}, {"BuildingsAmount", "Objekti"}, {"InvestmentInBuildingsAmount", "Ulaganja u objekte"}, {"TotalAmount", "Ukupno"}};

// Decimal(15,2): thirteen digits before the paras.
const ZuvDecimal& fieldLimit()
{
    // The first value that no longer fits, hence the >= where it is used: 9999999999999.99 passes
    // and 10000000000000 is refused.
    static const ZuvDecimal limit = ZuvDecimal::parse(QStringLiteral("10000000000000"));
    return limit;
}

// Gives no value for a missing, null, blank or unparsable field, so callers can tell "not stated"
// from a stated zero.
std::optional<ZuvDecimal> amountOf(const QJsonValue& v)
{
    try {
        if (v.isString() && !v.toString().trimmed().isEmpty())
            return ZuvDecimal::parse(v.toString().trimmed());
        // A JSON number is read by the shortest text that gives it back, never rounded to cents.
        if (v.isDouble())
            return ZuvDecimal::parse(zuvJsonNumberText(v.toDouble()));
    } catch (const AppError&) {
        // Not a figure: the template's check of the field refuses it by its label.
    }
    return std::nullopt;
}

PdvRecordProblem problem(const AppendixAmount& a, const QString& message)
{
    return {QStringLiteral("Appendix2.") + QLatin1String(a.key), QStringLiteral("Prilog 2: ") + message};
}

} // namespace

void completeReturn(QJsonObject& document)
{
    // insert replaces a value already under the key, so stated totals survive only as long as
    // pdvMissingReturnTotals names just the missing ones.
    const QHash<QString, QString> totals = pdvMissingReturnTotals(pdvRecordAmounts(document));
    for (auto it = totals.constBegin(); it != totals.constEnd(); ++it)
        document.insert(it.key(), it.value());
}

std::optional<PdvRecordProblem> appendixTwoProblem(const QJsonObject& document)
{
    const QJsonObject appendix = document.value(QStringLiteral("Appendix2")).toObject();
    std::optional<ZuvDecimal> amounts[std::size(kAppendix)];
    bool any = false;
    for (size_t i = 0; i < std::size(kAppendix); ++i) {
        amounts[i] = amountOf(appendix.value(QLatin1String(kAppendix[i].key)));
        any = any || amounts[i].has_value();
    }
    // With no readable amount the appendix counts as not filled in, and its total is not demanded.
    if (!any)
        return std::nullopt;
    for (size_t i = 0; i < std::size(kAppendix); ++i) {
        if (!amounts[i])
            continue;
        const QString label = QLatin1String(kAppendix[i].label);
        if (amounts[i]->sign() < 0)
            return problem(kAppendix[i], QStringLiteral("%1 iznosi %2, a ne sme biti manje od nule.").arg(label, amounts[i]->toFixed(2)));
        if (amounts[i]->compareTo(fieldLimit()) >= 0)
            return problem(kAppendix[i], QStringLiteral("%1 iznosi %2, a polje prima najviše 13 cifara pre decimala.").arg(label, amounts[i]->toFixed(2)));
    }
    const AppendixAmount& total = kAppendix[std::size(kAppendix) - 1];
    const std::optional<ZuvDecimal>& stated = amounts[std::size(kAppendix) - 1];
    // Asked only after the single amounts have passed, so a negative or oversized part is reported
    // before a missing total.
    if (!stated)
        return problem(total, QStringLiteral("nedostaje Ukupno (Oprema + Objekti + Ulaganja u objekte)."));
    // 9.5 is that turnover less Appendix 2's total, and a turnover is never below zero.
    ZuvDecimal turnover;
    for (const char* key : {"_3_1_Amount", "_9_1_Amount", "_9_3_Amount"})
        turnover = turnover + amountOf(document.value(QLatin1String(key))).value_or(ZuvDecimal());
    // Equality is allowed. With 3.1 at 1000.00, 9.1 at 200.00 and 9.3 absent, the turnover is
    // 1200.00: a total of 1200.00 passes and 1200.01 is refused.
    if (stated->compareTo(turnover) > 0)
        return problem(total, QStringLiteral("Ukupno iznosi %1, a sme biti najviše %2: promet iz polja 3.1, 9.1 i 9.3 od kojeg ga polje 9.5 oduzima.")
                                  .arg(stated->toFixed(2), turnover.toFixed(2)));
    return std::nullopt;
}

std::optional<QString> submissionDateProblem(const QString& date, const QDate& periodEnd)
{
    const QDate submitted = QDate::fromString(date.trimmed(), Qt::ISODate);
    // The last day of the period is still too early: for a period ending 2027-01-31 that date is
    // refused and 2027-02-01 passes.
    if (!submitted.isValid() || submitted > periodEnd)
        return std::nullopt; // an unreadable date is the field's own check
    return QStringLiteral("Datum podnošenja %1 nije posle kraja poreskog perioda (%2): prijava se podnosi kad period istekne.")
        .arg(submitted.toString(Qt::ISODate), periodEnd.toString(Qt::ISODate));
}

std::optional<QString> calculationNumberProblem(const QString& number)
{
    if (number.trimmed().isEmpty())
        return QStringLiteral("Broj obračuna je obavezan podatak pojedinačne evidencije.");
    // Runs over the untrimmed text, so a tab or line break at either end is refused too, a tab as
    // U+0009. The format category covers invisible characters such as the zero-width joiner.
    for (const QChar c : number)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("Broj obračuna sadrži kontrolni znak (U+%1).")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    return std::nullopt;
}

} // namespace zuv::appserver::pdv
