/*
 * Breaks the buyer text of a receipt at its colons: an "ID:" head and a two-digit type code come
 * off first, then the PIB, and what is left becomes the JBKJS.
 */
#include "fiscal/buyer_identity/fiscal_buyer_identity.h"

#include <QRegularExpression>
#include <QStringList>

namespace zuv {

FiscalBuyerIdentity FiscalBuyerIdentity::fromText(const QString& idKupca)
{
    FiscalBuyerIdentity id;
    id.raw = idKupca;
    QString rest = idKupca.trimmed();
    static const QRegularExpression prefix(QStringLiteral("^ID\\s*:\\s*"), QRegularExpression::CaseInsensitiveOption);
    rest.remove(prefix);
    if (rest.trimmed().isEmpty())
        return id;
    QStringList parts = rest.split(u':');
    for (QString& p : parts)
        p = p.trimmed();
    static const QRegularExpression twoDigits(QStringLiteral("^[0-9]{2}$"));
    // Both tests are needed: a bare PIB has one part, and "100:5" starts with three digits, so
    // "100" stays the PIB.
    if (parts.size() >= 2 && twoDigits.match(parts[0]).hasMatch())
        id.typeCode = parts.takeFirst();
    id.pib = parts.takeFirst();
    id.jbkjs = parts.join(u':');
    return id;
}

FiscalBuyerIdentity FiscalBuyerIdentity::read(const QJsonObject& data)
{
    // By way of QVariant, so that an id held as a JSON number is read as well.
    return fromText(data.value(QStringLiteral("id_kupca")).toVariant().toString());
}

} // namespace zuv
