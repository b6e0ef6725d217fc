#pragma once

// The financial code lists the firm keeps on the workstation (standard documents, work orders and
// their items, the three user lists, the objects) are read from the local copy, not listed by the
// server: the operator's code-list rights decide whether the list opens and what it may change.

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace zuv {

struct ZuvFinancialLocalList
{
    QList<QVariantMap> rows;
    // As a server list gives it: "permissions" (add, edit, delete) and "defaults" of a new row.
    QJsonObject reply;
};

// Whether the entity is one of the lists read locally.
bool zuvIsFinancialLocalEntity(const QString& entity);

// The rights applied to one list: "Nemate pravo pristupa ovom šifarniku." unless can_open and the
// list's sif_prava entry is active; add, edit and delete each need the general right, the entry's
// own and direct_zuv.
QJsonObject zuvFinancialLocalPermissions(const QJsonObject& rights, const QString& table);

// The rows of `spec`'s table whose "tip" (trimmed) is the entity's, ordered by code; work-order
// items only those of the parent's code. The new row's defaults: tip, the parent's code, an empty
// name, and the next "rbr" where the list numbers its rows.
ZuvFinancialLocalList zuvFinancialLocalRows(const QList<QVariantMap>& tableRows, const QString& entity, const QJsonObject& spec,
                                            const QVariantMap& parent, const QJsonObject& permissions);

// The whole read: the table made ready for look-ups, the rights asked (through the shared
// permission cache), the rows taken from the local copy. AppError with the refusal or the failure.
QCoro::Task<ZuvFinancialLocalList> zuvReadFinancialLocalList(AppSession session, QString entity, QJsonObject spec, QVariantMap parent);

} // namespace zuv
