#pragma once

#include "bank/readers/bank_pdf_page.h"
#include "bank/readers/bank_statement.h"

namespace zuv {

// The second group of statement PDF layouts (information statements and the layouts that share
// their completion and amount readers). Static and stateless, as BankPdfReader.
class BankPdfFormats
{
public:
    BankPdfFormats() = delete;

    // The statement document in this group's key order, validated.
    static BankStatement finish(const QString& parserId, const QString& account, const QString& number,
                                const QString& date, const QString& pib, qint64 opening, qint64 debit, qint64 credit,
                                qint64 closing, BankList items, const QString& name = {});
    // The amount words of a region (an amount may carry a leading "="), top to bottom.
    static QList<BankPdfWord> moneyWords(const BankPdfPage& page, double x0, double y0, double x1, double y1);
    // The region's amount: `first` takes the topmost, `zero` gives 0 for a region without one;
    // otherwise exactly one distinct amount, else the "iznos" failure.
    static qint64 money(const BankPdfPage& page, double x0, double y0, double x1, double y1, bool first = false,
                        bool zero = false);
    // The account words of a partner column: 3-13-2 with hyphens, 3-15 or 18 digits.
    static const QRegularExpression& accountShape();

    // "INFORMACIJE O PLATNIM TRANSAKCIJAMA" of ProCredit, Eurobank, Adriatic and NLB.
    static BankStatement information(const QList<BankPdfPage>& pages);
    // Erste's "IZVOD TEKUĆEG RAČUNA" in its Halcom form.
    static BankStatement halcomErste(const QList<BankPdfPage>& pages);
    // Erste's statement with the "KRATAK PREGLED PROMENA" summary.
    static BankStatement erste(const QList<BankPdfPage>& pages);
    // Poštanska štedionica ("IZVEŠTAJ O PROMENAMA I STANJU SREDSTAVA NA DAN").
    static BankStatement posta(const QList<BankPdfPage>& pages);
    // The Addiko report on executed payment orders, read at fixed positions in points.
    static BankStatement addiko(const QList<BankPdfPage>& pages);
    // The UniCredit "Izvodi MT940" printout, its pages' bodies joined so that a row may continue.
    static BankStatement mt940(const QList<BankPdfPage>& pages);
};

} // namespace zuv
