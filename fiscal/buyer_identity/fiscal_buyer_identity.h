#pragma once

#include <QJsonObject>
#include <QString>

namespace zuv {

// The buyer identity printed on a receipt: "[ID:]type:PIB[:JBKJS]" or a bare PIB.
struct FiscalBuyerIdentity
{
    QString raw;
    QString typeCode;
    QString pib;
    QString jbkjs;

    static FiscalBuyerIdentity read(const QJsonObject& data);
    static FiscalBuyerIdentity fromText(const QString& idKupca);
};

} // namespace zuv
