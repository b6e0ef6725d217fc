#pragma once

// What decides whether a verified receipt may be saved, and for which firm: its buyer among the
// firms the user may open, and who stored it already.

#include "app/session/app_session.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv {

// The buyer's PIB on verified data (buyer_pib, else the PIB of id_kupca), digits only.
QString fiskBuyerPibFromData(const QJsonObject& data);
QString fiskSellerPibFromData(const QJsonObject& data);
QString fiskSellerNameFromData(const QJsonObject& data);
QString fiskSellerDisplayFromData(const QJsonObject& data);

// The firm with the receipts application ("x") whose PIB is the buyer's: the open firm when it is
// one of them, else the first in the user's list; none without a buyer PIB or such a firm.
std::optional<AppFirmAccess> fiskTargetFirmForReceipt(const AppSession& session, const QJsonObject& data);

struct FiskSaveDecision
{
    std::optional<AppFirmAccess> targetFirm; // none: the open firm
    QString message;
    bool canSave = false;
};
FiskSaveDecision fiskSaveDecision(const AppSession& session, const QJsonObject& data);

// Who stored a receipt already: the stored row (lower-case keys) with the firm, user and operator.
struct FiskDuplicateInfo
{
    QJsonObject row;

    QString firmId() const { return s("firm_id"); }
    QString firmPib() const { return first("firm_pib", "pib"); }
    QString firmNaziv() const { return first("firm_naziv", "firma"); }
    QString userId() const { return s("user_id"); }
    QString userPib() const { return s("user_pib"); }
    QString userNaziv() const { return s("user_naziv"); }
    QString operId() const { return s("oper_id"); }
    QString operNaziv() const { return first("oper_naziv", "oper_name"); }
    // One line, shown after "Račun već postoji i nalazi se u ".
    QString displayText() const;

    QString s(const char* key) const;

private:
    QString first(const char* key, const char* fallback) const;
};

} // namespace zuv
