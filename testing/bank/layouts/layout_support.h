#pragma once

// What the synthetic statement layouts share: amounts and dates as the banks print them, texts cut
// to their column, and the common keys of the documents their readers must give.

#include "bank/readers/bank_document.h"
#include "testing/bank/bank_text_samples.h"

#include <QString>

namespace zuv::test::layouts {

// An amount in minor units as the statements print it.
QString printed(qint64 minor);

// An ISO date as dd.MM.yyyy.
QString dotted(const QString& isoDate);

// The first keys of a PDF layout's expected document: schema, parser id, account, the number as
// printed (without leading zeros) and the date.
BankMap pdfHead(const QString& parserId, const BankSampleStatement& statement, const QString& account);

// opening, closing, debit, credit: the order of most PDF layouts.
void pdfTotals(BankMap& document, const BankSampleStatement& statement);

// Texts short enough for their column at the row's type size.
QString fit(const QString& text, int length);

// The document head and totals of the second layout group, in its key order.
BankMap formatsDocument(const char* parserId, const BankSampleStatement& statement, const QString& pib,
                        const QString& name);

// One item of the second layout group, in its key order, with the page it is printed on.
BankMap formatsItem(qint64 sequence, const QString& name, const QString& account, const QString& description,
                    const QString& reference, const QString& code, const QString& valueDate, qint64 debit,
                    qint64 credit, int page);

} // namespace zuv::test::layouts
