#pragma once

// "Provera RI-ZUZ preklapanja": before a proposal, the days and registers of the export that earlier
// imports already hold, with the receipts that would come twice; the operator goes on with the new
// receipts only or stops. A row with duplicates opens "Gde su evidentirani duplikati".
//
//   FiscalSalesOverlapReview review(reply coverage, reply locations);
//   if (!co_await review.ask(dialog)) ...

#include "platform/zuv_ordered_json.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace zuv {

class FiscalSalesOverlapReview
{
public:
    FiscalSalesOverlapReview(ZuvJsonList coverage, ZuvJsonList locations);

    // Whether there is anything earlier to review: some day already held receipts.
    bool hasEarlier() const;
    // True when the operator goes on with the new receipts; false when refused or `parent` closed.
    QCoro::Task<bool> ask(QWidget* parent) const;

    // Where the duplicates of one coverage row were entered, shown over `parent`; nothing when the
    // row has none.
    static void showDuplicates(QWidget* parent, const ZuvJsonMap& coverage, const ZuvJsonList& locations);

private:
    ZuvJsonList m_coverage;
    ZuvJsonList m_locations;
};

} // namespace zuv
