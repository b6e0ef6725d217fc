#pragma once

// "Automatsko formiranje trebovanja": the parameters of the materials requisition and the
// finished-goods receipt proposed from a goods document, prefilled from the firm's template and
// asked through the legacy parameter dialog.

#include "app/session/app_session.h"
#include "goods/rob_records.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace zuv {

class SifarnikRamTable;

struct RobTrebovanjeChoice
{
    QVariantMap parameters; // by lower-case name
    bool single = false;
    bool saveAsTemplate = false;
    QString revision;
};

// The parameter map's defaults, by lower-case name in their order.
QVariantMap robTrebovanjeDefaults();

// The code that typed text stands for in a code list's rows, without a picker: the text as typed,
// in upper case, and for work orders ("s_rn", master rows only: blank `tip`) a text shorter than
// 13 characters also upper-cased and padded with blanks to 12; none when no row matches.
std::optional<QString> robFindCode(const QString& table, const SifarnikRamTable& rows, const QString& text);

// Shows the dialog for `document`; the operator's choice, or nothing when cancelled.
QCoro::Task<std::optional<RobTrebovanjeChoice>> showRobTrebovanjeDialog(QWidget* context, AppSession session, RobDokument document);

} // namespace zuv
