#pragma once

#include "bank/readers/bank_document.h"

#include <QString>
#include <QStringList>

namespace zuv {

// One normalised bank statement, whichever reader produced it: a single ordered document with fixed
// keys (account in 3-13-2 form, dates yyyy-MM-dd, amounts as integers in hundredths). It is never
// changed once built; code that adds keys copies the document and builds a new statement.
class BankStatement
{
public:
    explicit BankStatement(BankMap document) : m_document(std::move(document)) {}

    const BankMap& document() const { return m_document; }

    // "160-5000-12" and "160000000000500012" both give "160-0000000005000-12".
    static QString normalizeAccount(const QString& text);
    // Without a leading "RS" (any case) and without white space; never fails.
    static QString normalizePib(const QString& text);
    // "1.234,56", "1,234.56" and "1 234,56" give 123456; "" gives 0.
    static qint64 money(const QString& text);
    // "2024-03-05…" or "5.3.2024." give "2024-03-05".
    static QString parseDate(const QString& text);

    // Account form and control digits, number, item order and sides, totals, balances.
    void validateArithmetic() const;
    // For import into the firm and business year: the owner's PIB, the year, then the arithmetic.
    void validate(const QString& businessYear, const QString& firmPib) const;

    QString number() const;
    QString account() const;
    QString date() const;
    QString year() const { return date().left(4); }
    // The item maps; fails with BankTypeError when `items` is missing or is not a list of maps.
    const BankList& items() const;
    // account-year-number: the name of the statement's cached files.
    QString basename() const;
    // SHA-256 of the compact JSON of the document, 64 lower-case hex digits.
    QString digest() const;
    BankList companionChecks() const;
    bool companionHasDifferences() const;
    QString companionSummary() const;

private:
    QString requiredText(const char* key) const;

    BankMap m_document;
};

} // namespace zuv
