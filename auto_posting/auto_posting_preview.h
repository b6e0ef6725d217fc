#pragma once

// The financial proposal of one document as the preview lists it: the debit and credit rows the
// schema produced, with the entry and the source amounts each came from, read-only, a totals line
// under them; Esc goes back to the document.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace zuv {

class ZuvTable;

struct AutoPostingFinancialProposalTable
{
    QList<QVariantMap> rows;
    QVariant debit;
    QVariant credit;
    // Called on Esc; none (while the window is busy) leaves the key to the table.
    std::function<void()> back;

    // A number (or a number's text) with two decimals and Serbian grouping, "-1.234,50"; anything
    // else as its own text, none as the empty text.
    static QString amount(const QVariant& value);
    void buildInto(ZuvTable* table) const;
};

} // namespace zuv
