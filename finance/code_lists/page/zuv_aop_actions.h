#pragma once

// The AOP actions of the forms page: one action of the panel beside the forms, carried out over a
// snapshot of the server that lives only as long as the action.
//
//   QCoro::Task<> run = runZuvAopAction(page, session, "calculate", form, onCommitted, api);

#include "app/session/app_session.h"
#include "finance/code_lists/zuv_financial_api.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/zuv_help_editor.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace zuv {

class ZuvDocumentProcessing;

// The keys, labels and boxes of the panel, in its order.
struct ZuvAopActionButton
{
    const char* key;
    const char* label;
    const char* box;
};
const QList<ZuvAopActionButton>& zuvAopActionButtons();

// Whether the firm keeps organisational units: globals."*".gsw_glk_oj is "1", "T", "TRUE", "DA"
// or "D" in any letter case.
bool zuvAopKeepsUnits(const QJsonObject& snapshot);

// One action over the form row (sifra, naziv); raises what the page shows in its message line.
// `onCommitted` runs after the server's data of the page changed (a calculation committed, forms
// loaded from a package).
QCoro::Task<> runZuvAopAction(QWidget* context, AppSession session, QString action, QVariantMap row,
                              std::function<QCoro::Task<>()> onCommitted, ZuvFinancialApi api);

// "Izračunaj AOP oznake": the placeholders #AOP(…)#, #SUM(…)# and #NAME# of the notes replaced by
// the snapshot's values, in every table cell (each on its own) and then in the text; a legacy error
// raises before anything changes. It reports "Priprema AOP podataka i tabela…", for every body or
// cell "Obrada teksta i ćelija tabela…" (done) and "Popunjavanje AOP oznaka…" (count), and at the
// end "Obrada je završena." (done and count); "Prekini" stops it at the next of them.
QCoro::Task<ZuvDocList> expandZuvAopNotes(ZuvDocList document, QJsonObject snapshot, ZuvDocumentProcessing* progress);

// The notes' editor: the firm's year notes read as `first` (from "aop/notes") and stored as RTF
// with their revision, read-only unless the snapshot may be edited, the expansion above as its
// document action, and the status "Ctrl+S: server • firma … • godina … • Napomene.rtf".
ZuvHelpEditorSettings zuvAopNotesEditorSettings(const AppSession& session, const QJsonObject& snapshot, const QJsonObject& first,
                                                ZuvFinancialApi api);

} // namespace zuv
