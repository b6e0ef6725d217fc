#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

namespace zuv {

// The identity of the open firm (name, PIB, address, ...) per token and firm, process-wide. Screens
// that edit the firm's basic data update it, and every session of that token and firm then shows the
// new values. Read as a plain row, as FGLOBAL fields or as legacy variables.
class ZuvFirmIdentity
{
public:
    using Ordered = QList<QPair<QString, QString>>;

    // Every row key present in values (also with a null value) takes its text; others stay.
    static void update(const QString& token, const QString& firmId, const QVariantMap& values);
    static QHash<QString, QString> row(const QString& token, const QString& firmId);
    static Ordered fields(const QString& token, const QString& firmId);
    static Ordered variables(const QString& token, const QString& firmId);

    // The row keys in their fixed order.
    static const QStringList& keys();
};

} // namespace zuv
