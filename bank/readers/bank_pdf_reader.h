#pragma once

#include "bank/readers/bank_pdf_page.h"
#include "bank/readers/bank_statement.h"

#include <QRegularExpression>

namespace zuv {

// The statement PDF layouts of the banks, over the pages `loadBankPdf` gives. Pure functions of
// the page list: no state, no files, any thread.
class BankPdfReader
{
public:
    BankPdfReader() = delete;

    // The statement of the layout the first page's markers select; its failure ends the reading.
    static BankStatement read(const QList<BankPdfPage>& pages);

    // Field readers every layout shares.
    // Exactly one distinct value, else "PDF: <label> nije jednoznačno očitan.".
    static QString one(const QStringList& values, const QString& label);
    // The shape of a printed amount: 1,00  1.234,56  -12.345.678,90  1,234.56.
    static const QRegularExpression& amountShape();
    // The one amount-shaped word of the region, in minor units.
    static qint64 money(const BankPdfPage& page, const QString& label, double x0, double y0, double x1, double y1);
    // As money; with emptyIsZero a region without an amount-shaped word gives 0.
    static qint64 rowMoney(const BankPdfPage& page, const QString& label, bool emptyIsZero, double x0, double y0,
                           double x1, double y1);

    // The Raiffeisen "CUSTOMER STATEMENT" layout.
    static BankStatement raiffeisen(const QList<BankPdfPage>& pages);
    // The AIK current-account statement (amounts printed with a leading "=").
    static BankStatement aik(const QList<BankPdfPage>& pages);
    // The AIK statement printed on the Asseco system: item blocks with their own value date and
    // labelled reference lines, a closing summary that may end on the next page.
    static BankStatement aikAsseco(const QList<BankPdfPage>& pages);
    // The Intesa statement, old ("IZVOD BR.") or landscape layout.
    static BankStatement intesa(const QList<BankPdfPage>& pages);
    // Accounts that a statement prints as several words of digits and hyphens: runs of such words on
    // one line, at most 3 points apart, that together have the 3-13-2 form.
    struct SplitAccount
    {
        QString value;
        QList<BankPdfWord> words;
    };
    static QList<SplitAccount> intesaAccounts(const QList<BankPdfWord>& words);
    // The OTP statement, classic ("Izvod banke za komitenta") or business.
    static BankStatement otp(const QList<BankPdfPage>& pages);
    // The UniCredit landscape statement ("STANJE I PROMENE SREDSTAVA NA DAN").
    static BankStatement unicredit(const QList<BankPdfPage>& pages);
};

} // namespace zuv
