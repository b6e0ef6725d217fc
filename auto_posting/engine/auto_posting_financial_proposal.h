#pragma once

// AutoPostingFinancialProposal: the financial proposal of a source document. A posting schema's
// entries are evaluated on the legacy interpreter, one fresh and restricted runtime for every pair
// of entry and document row, into merged debit/credit rows and the findings that keep the proposal
// from being posted. Static operations on maps, as AutoPostingLocalEngine's; nothing is written.

#include "legacy/interpreter/zuv_value.h"

#include <QStringList>

namespace zuv {

class AutoPostingFinancialProposal
{
public:
    // The proposal's body: its merged rows, their debit and credit, the findings and whether it
    // may be reviewed and posted.
    static ZuvRecord financial(const ZuvRecord& input, const ZuvRecord& document, const ZuvRecord& rule,
                               const ZuvRecord& tables);
    static ZuvList summarizeFinancialRows(const ZuvList& rows);
    static ZuvRecord advanceRowLink(const ZuvRecord& entry, const ZuvRecord& sourceRow, const QString& documentNumber,
                                    const QStringList& closingPrefixes);
    static QStringList advanceClosingPrefixes(const ZuvList& entries);
    static bool usesAdvance(const ZuvValue& value);
    // The partner's balance in financial rows, debit less credit, on the partner's accounts: a sent
    // document's (source "OUT") customers of class 2, a received one's suppliers of class 4, the VAT
    // accounts (27, 47) left out.
    static ZuvNumber partnerBalance(const QString& source, const ZuvList& rows);
    // Why the rows contradict the document type: an invoice (380, 383, 386) debits its customer and
    // credits its supplier, a credit note (381) the reverse. Empty when they agree, and when the
    // rows do not show the partner's side.
    static QString sidesProblem(const QString& source, const QString& code, const ZuvList& rows);
    // `and`, `or`, `not`, `True`, `False` outside quoted texts become their legacy forms.
    static QString rewriteExpression(const QString& text);

    AutoPostingFinancialProposal() = delete;
};

} // namespace zuv
