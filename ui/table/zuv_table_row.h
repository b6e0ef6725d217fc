#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace zuv {

// One row of a grid: field key to value, owned by the screen that shows it.
using ZuvTableRow = QVariantMap;
// Codes and labels, or field updates, in the order they are given.
using ZuvOrderedTexts = QList<QPair<QString, QString>>;
using ZuvFieldUpdates = QList<QPair<QString, QVariant>>;

// Markers a new row carries until its owner stores it.
inline const QString kZuvCreateMode = QStringLiteral("__ZUV_CREATE_MODE");
inline const QString kZuvCreateRbr = QStringLiteral("__ZUV_CREATE_RBR");
inline const QString kZuvMarkerPrefix = QStringLiteral("__ZUV_");

// Text of a field value as the grid compares and shows it: the empty text for none.
inline QString zuvFieldText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

} // namespace zuv
