#pragma once

// The readers of the e-dispatch detail's values: a value as text, the first of several keys a row
// may carry it under, and the keys of the goods quantities.

#include "zeva/detail/zeva_workflow_rules.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace zuv::zevaDetailUi {

// A value as the detail shows it.
inline QString s(const QVariant& v)
{
    return ZevaWorkflowRules::text(v);
}

// The first of the keys the row has a non-empty value under.
inline QString rowText(const QVariantMap& row, const QStringList& keys)
{
    for (const QString& k : keys) {
        if (const QString t = s(row.value(k)); !t.isEmpty())
            return t;
    }
    return {};
}

// The keys of a goods line's quantities: as dispatched, as arrived, as received, as returned.
inline const QStringList kShipped{"kolicina_sa_otpremnice", "isporucena_kolicina", "delivered_quantity", "delivered", "kolicina", "qty", "quantity"};
inline const QStringList kArrived{"pristigla_kolicina", "arrived_quantity", "arrived", "primljena_kolicina", "received_quantity",
                           "received", "kolicina", "qty", "quantity"};
inline const QStringList kReceived{"primljeno", "primljena_kolicina", "received_quantity", "received"};
inline const QStringList kReturned{"vraceno", "odbijena_kolicina", "kratka_kolicina", "returned_quantity", "returned", "rejected_quantity",
                            "short_quantity"};

} // namespace zuv::zevaDetailUi
