#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

namespace zuv {

// What the national business register says of a company, in the partner list's own fields.
struct PartnerRegisterValues
{
    // naziv, pib, matbr, adresa, posta, sifdel, then zirorac, zirorac2, zirorac3 for the first three
    // accounts, in this order.
    QList<QPair<QString, QString>> values;
    // False when the register keeps the company as closed (deleted, in liquidation).
    bool active = true;
    QString status;

    QString value(const QString& key) const;
};

namespace PartnerRegister {

// The values of a register reply ({firma, racuni}). typedPib / typedMaticni stand in for what the
// company does not carry (the new-partner search passes them; the partner dialog passes none).
PartnerRegisterValues fromReply(const QJsonObject& reply, const QString& typedPib = {}, const QString& typedMaticni = {});
// One "label: value" line per non-blank value, under the partner dialog's labels (a key without
// one as it is). A closed company's status leads the lines.
QString preview(const PartnerRegisterValues& values);
// The existing partner with the register's values laid over it for the user to confirm: a value
// the register leaves empty keeps what the partner has, and the code never changes.
QVariantMap proposedEdit(const QVariantMap& existing, const PartnerRegisterValues& values);
// The partner dialog's "fill empty fields": only fields that are empty (white space counts as
// content) take the register's trimmed, non-empty value. Answers the keys it filled.
QStringList fillEmpty(QVariantMap& partner, const PartnerRegisterValues& values);
// The dialog label of a partner field, else the key itself.
QString label(const QString& key);

} // namespace PartnerRegister

} // namespace zuv
