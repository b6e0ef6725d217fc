/*
 * Holds the helpers that the layouts share: converting amounts and dates to printed form, cutting
 * texts, and filling the common keys of expected documents and items. The totals come from the
 * statement itself, so a deliberately wrong total on a page does not reach them.
 */
#include "testing/bank/layouts/layout_support.h"

#include <QDate>

namespace zuv::test::layouts {

QString printed(qint64 minor)
{
    return bankSampleLocalAmount(minor);
}

// Turns 2024-03-05 into 05.03.2024. A text that is not an ISO date gives an invalid QDate and so
// an empty string.
QString dotted(const QString& isoDate)
{
    return QDate::fromString(isoDate, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
}

// The account is stored as passed, so callers hyphenate it first. A number that toInt cannot read
// becomes 0.
BankMap pdfHead(const QString& parserId, const BankSampleStatement& statement, const QString& account)
{
    BankMap document;
    document.set(QStringLiteral("schema_version"), 1);
    document.set(QStringLiteral("parser_id"), parserId);
    document.set(QStringLiteral("account"), account);
    document.set(QStringLiteral("number"), QString::number(statement.number.toInt()));
    document.set(QStringLiteral("date"), statement.date);
    return document;
}

// Closing comes before debit and credit here, whereas formatsDocument sets it last.
void pdfTotals(BankMap& document, const BankSampleStatement& statement)
{
    document.set(QStringLiteral("opening_minor"), statement.openingMinor);
    document.set(QStringLiteral("closing_minor"), statement.closingMinor());
    document.set(QStringLiteral("debit_minor"), statement.debitMinor());
    document.set(QStringLiteral("credit_minor"), statement.creditMinor());
}

// Cuts first and trims afterwards, so the result can be shorter than length: "UPLATA RACUNA 1" cut
// to 14 loses the trailing blank and keeps 13 characters. Leading blanks count towards the limit.
QString fit(const QString& text, int length)
{
    return text.left(length).trimmed();
}

// Hyphenates the account itself, and takes the tax number and name from the caller rather than
// from the statement.
BankMap formatsDocument(const char* parserId, const BankSampleStatement& statement, const QString& pib,
                        const QString& name)
{
    BankMap document = pdfHead(parserId, statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("pib"), pib);
    document.set(QStringLiteral("company_name"), name);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("opening_minor"), statement.openingMinor);
    document.set(QStringLiteral("debit_minor"), statement.debitMinor());
    document.set(QStringLiteral("credit_minor"), statement.creditMinor());
    document.set(QStringLiteral("closing_minor"), statement.closingMinor());
    return document;
}

// Stores the values unchanged, so callers must pass texts already cut as printed.
BankMap formatsItem(qint64 sequence, const QString& name, const QString& account, const QString& description,
                    const QString& reference, const QString& code, const QString& valueDate, qint64 debit,
                    qint64 credit, int page)
{
    BankMap map;
    map.set(QStringLiteral("sequence"), sequence);
    map.set(QStringLiteral("partner_name"), name);
    map.set(QStringLiteral("partner_account"), account);
    map.set(QStringLiteral("description"), description);
    map.set(QStringLiteral("reference"), reference);
    map.set(QStringLiteral("payment_code"), code);
    map.set(QStringLiteral("value_date"), valueDate);
    map.set(QStringLiteral("debit_minor"), debit);
    map.set(QStringLiteral("credit_minor"), credit);
    BankMap source;
    source.set(QStringLiteral("pdf_page"), page);
    map.set(QStringLiteral("source_fields"), source);
    return map;
}

} // namespace zuv::test::layouts
