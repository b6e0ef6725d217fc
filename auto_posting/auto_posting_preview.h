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
    // The share of their own widths the columns get (1 when they fit).
    double scale = 1.0;

    // What the nine columns together ask.
    static constexpr double kColumnsWidth = 1250;
    // The share for a table of this width: all nine seen down to three quarters of their width,
    // below that they keep it and the table scrolls sideways.
    static double columnScale(double available);

    // A number (or a number's text) with two decimals and Serbian grouping, "-1.234,50"; anything
    // else as its own text, none as the empty text.
    static QString amount(const QVariant& value);
    void buildInto(ZuvTable* table) const;
};

} // namespace zuv
