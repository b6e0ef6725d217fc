#pragma once

// What the statement tests share: a statement PDF in no known bank layout whose header names the
// account, number, date and balances, as a PDF beside its bank export looks.

#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"

namespace zuv::test {

inline QByteArray bankUnknownLayoutPdf(const BankSampleStatement& sample, const QString& number, const QString& date)
{
    BankSamplePdfPage p;
    p.texts.append({QStringLiteral("Račun ") + bankSampleHyphenated(sample.account) + QStringLiteral("  Izvod br. ") + number
                        + QStringLiteral("  od ") + date,
                    0.05, 0.05, 0.95, 0.08});
    p.texts.append({QStringLiteral("Prethodno =") + bankSampleLocalAmount(sample.openingMinor) + QStringLiteral("  Novo ")
                        + bankSampleLocalAmount(sample.closingMinor()),
                    0.05, 0.10, 0.95, 0.13});
    p.texts.append({QStringLiteral("Duguje ") + bankSampleLocalAmount(sample.debitMinor()) + QStringLiteral("  Potražuje ")
                        + bankSampleLocalAmount(sample.creditMinor()),
                    0.05, 0.15, 0.95, 0.18});
    return bankSamplePdf({p});
}

} // namespace zuv::test
