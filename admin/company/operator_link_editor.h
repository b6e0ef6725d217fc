#pragma once

// "Dozvole operatera …": every right of one operator in the open firm, edited into a complete link
// row. The sales representatives and the goods document kinds are read before it opens, and for an
// existing link the operator's barcode options too (saved first when it saves). The forbidden
// warehouses and order kinds save in their own dialogs, the posting modes copied to the
// operator's other firms at once when the copy is confirmed; the link row itself goes back to the
// caller, which stores it.

#include "admin/company/operator_link_row.h"
#include "app/session/app_session.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QWidget;

namespace zuv::admin {

struct OperatorLinkEditorInput
{
    QString operId;
    QString operName;
    // The link as it starts (OperatorLinkRow::fromRow or forNewLink).
    OperatorLinkRow start;
    // An existing link: its barcode options are shown and its posting modes may be copied.
    bool existing = false;
    // Run after a confirmed copy of the posting modes, so the caller's list shows the new modes.
    std::function<void()> onCopied;
};

// Closes with the 18 fields of the link, or with nothing ("Odustani", Esc).
QCoro::Task<std::optional<QJsonObject>> showOperatorLinkEditor(QWidget* context, AppSession session, OperatorLinkEditorInput input);

} // namespace zuv::admin
