#pragma once

// What the statement tests share: a statement PDF in no known bank layout whose header names the
// account, number, date and balances, as a PDF beside its bank export looks.

#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"

#include <algorithm>

namespace zuv::test {

// A statement in a layout no reader knows, as a bank prints it: the header with its totals, then
// under the headings of the two sides one line per item with its partner's account and its amount
// in the column of its side (`itemsShown` of them; all when negative).
inline QByteArray bankUnknownLayoutPdf(const BankSampleStatement& sample, const QString& number, const QString& date,
                                       qsizetype itemsShown = -1)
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
    p.texts.append({QStringLiteral("Rb.  Račun partnera"), 0.05, 0.41, 0.5, 0.435});
    p.texts.append({QStringLiteral("Duguje"), 0.55, 0.41, 0.7, 0.435});
    p.texts.append({QStringLiteral("Potražuje"), 0.75, 0.41, 0.95, 0.435});
    const qsizetype shown = itemsShown < 0 ? sample.items.size() : std::min(itemsShown, qsizetype(sample.items.size()));
    for (qsizetype i = 0; i < shown; ++i) {
        const BankSampleItem& item = sample.items[i];
        const double top = 0.45 + 0.03 * double(i);
        p.texts.append({QString::number(i + 1) + QStringLiteral("  ") + item.partnerAccount, 0.05, top, 0.5, top + 0.025});
        const double column = item.debitMinor != 0 ? 0.55 : 0.75;
        p.texts.append({bankSampleLocalAmount(item.debitMinor != 0 ? item.debitMinor : item.creditMinor), column, top, column + 0.15,
                        top + 0.025});
    }
    return bankSamplePdf({p});
}

} // namespace zuv::test
