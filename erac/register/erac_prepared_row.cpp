/*
 * Turns a prepared draft's stored fields into the texts shown for it: the CRF label, the partner
 * and the subject.
 */
#include "erac/register/erac_prepared_row.h"

#include <QHash>

namespace zuv {

QString crfValue(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    return v == u"D" || v == u"N" ? v : QString();
}

QString crfLabel(const QString& value)
{
    const QString v = crfValue(value);
    return v == u"D" ? QStringLiteral("Da") : v == u"N" ? QStringLiteral("Ne") : QStringLiteral("? nedefinisano");
}

QString EracPreparedRow::partnerDisplay() const
{
    QString identity = pib.trimmed();
    // A JBKJS counts behind a PIB alone: "123" with "456" gives "123:456", while a JBKJS without a
    // PIB is left out of the text.
    if (!identity.isEmpty() && !jbkjs.trimmed().isEmpty())
        identity += u':' + jbkjs.trimmed();
    if (identity.isEmpty())
        return partnerName.trimmed();
    return partnerName.trimmed().isEmpty() ? identity : identity + QStringLiteral(", ") + partnerName.trimmed();
}

QString EracPreparedRow::subject() const
{
    static const QHash<QString, QString> kinds{{QStringLiteral("380"), QStringLiteral("Račun")}, {QStringLiteral("381"), QStringLiteral("Odobrenje")},
        {QStringLiteral("383"), QStringLiteral("Zaduženje")}, {QStringLiteral("386"), QStringLiteral("Račun za avans")}};
    const QString code = typeCode.trimmed();
    const QString name = kinds.value(code);
    if (code.isEmpty())
        return name;
    // A code missing from the table has an empty name, so "999" gives "(999) " and the trim takes
    // the last blank away.
    return (u'(' + code + QStringLiteral(") ") + name).trimmed();
}

} // namespace zuv
