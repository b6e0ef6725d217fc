#pragma once

// The details of one VAT book row: its document and partner data (twelve fields in a fixed order)
// or its POPDV allocation (the nine positions with their amounts), in a dialog of their own.
//
//   co_await showPdvBookDetails(this, session, row, /*positions=*/true);

#include "legacy/interpreter/zuv_value.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace zuv {

// The dialog's title: "Raspodela POPDV stavova" or "Podaci dokumenta", " · " and the row's "BRDOK".
QString pdvBookDetailsTitle(const ZuvRecord& row, bool positions);
// The grid's column titles and its rows as shown: nine allocation rows (number, position, amount
// as money; a missing amount empty) or the twelve data rows (title, value; a date as dd.mm.yyyy,
// empty when missing or 01.01.1901).
QStringList pdvBookDetailsColumns(bool positions);
QList<QStringList> pdvBookDetailsRows(const ZuvRecord& row, bool positions);

// Modal; Esc, a click beside it and "Zatvori" close it.
QCoro::Task<void> showPdvBookDetails(QWidget* context, ZuvDesktopSession session, ZuvRecord row, bool positions);

} // namespace zuv
