/*
 * Converts rows between the grids' variant maps and JSON objects, and single values into the form
 * sent to the server.
 */
#include "finance/finansijsko_rows.h"

#include <QDate>

namespace zuv {

QString finCell(const ZuvTableRow& row, const QString& key)
{
    return zuvFieldText(row.value(key));
}

bool finFreshRow(const ZuvTableRow& row)
{
    return row.contains(kZuvCreateMode) && !row.value(kZuvCreateMode).isNull();
}

ZuvTableRow finTableRow(const QJsonObject& object)
{
    return ZuvTableRow(object.toVariantMap());
}

QJsonObject finRowJson(const ZuvTableRow& row)
{
    QJsonObject object;
    for (auto it = row.begin(); it != row.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return object;
}

// The type checks come before the null check, so false travels as a boolean and not as text. A
// date goes as 05.03.2024; an invalid one gives empty text, as a null value does.
QJsonValue finWireValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (!value.isValid() || value.isNull())
        return QString();
    return zuvFieldText(value);
}

} // namespace zuv
