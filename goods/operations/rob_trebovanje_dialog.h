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

struct RobTrebovanjeChoice
{
    QVariantMap parameters; // by lower-case name
    bool single = false;
    bool saveAsTemplate = false;
    QString revision;
};

// The parameter map's defaults, by lower-case name in their order.
QVariantMap robTrebovanjeDefaults();

// Shows the dialog for `document`; the operator's choice, or nothing when cancelled.
QCoro::Task<std::optional<RobTrebovanjeChoice>> showRobTrebovanjeDialog(QWidget* context, AppSession session, RobDokument document);

} // namespace zuv
