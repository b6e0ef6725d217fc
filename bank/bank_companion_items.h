#pragma once

#include "bank/readers/bank_pdf_page.h"
#include "bank/readers/bank_statement.h"

#include <QList>

namespace zuv {

// The items of a companion export confirmed one by one by the item rows its PDF prints: each item
// needs a row of its own with its amount, its partner's account and, where the PDF shows it, its
// side. A total or another item's row never confirms an item, so an export that merges two items
// into one, or gives one partner's amount to another, is refused naming the item.
class BankCompanionItems
{
public:
    // Fails with BankFormatError naming the first item (in sequence order) no row confirms.
    static void confirm(const QList<BankPdfPage>& pages, const BankStatement& companion);
};

} // namespace zuv
