/*
 * Keeps one table of firm identity rows, keyed by token and firm, and one mapping that gives each
 * row key its two other names. Writes pass through update, which takes over only mapped keys;
 * reads copy the row and, for fields and variables, rename it in the mapping's order. Both sides
 * hold the same mutex, and callers receive copies rather than references into the table.
 */
#include "app/session/zuv_firm_identity.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace zuv {
namespace {

struct IdentityField
{
    const char* key;
    const char* field;
    const char* variable;
};

constexpr IdentityField kFields[] = {
    {"naziv", "GNAZIV", "G_FNAME"}, {"pib", "GPIB", "G_PIB"},       {"mb", "GMATBR", "G_MATBR"},
    {"jbkjs", "GZ_PIME", "G_PIME"}, {"adresa", "GADRESA", "G_ADRESA"}, {"mesto", "GPOSTA", "G_POSTA"},
    {"tel", "GTEL1", "G_TEL1"},     {"email", "GEMAIL", "G_EMAIL"},   {"web", "GWEB", "G_WEB"},
};

QHash<QString, QHash<QString, QString>>& rows()
{
    static QHash<QString, QHash<QString, QString>> table;
    return table;
}

// Code-list loads read the rows on worker threads while screens update them.
QMutex& rowsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Copies the row while the lock is held, so the caller can walk it afterwards without the mutex.
// An unknown key gives an empty row and adds nothing to the table.
QHash<QString, QString> rowOf(const QString& key)
{
    QMutexLocker lock(&rowsMutex());
    return rows().value(key);
}

// "Bearer abc" and "abc" with firm 7 both give "abc|7", so the header form and the bare form of a
// token share one row.
QString rowKey(const QString& token, const QString& firmId)
{
    static const QRegularExpression bearer(QStringLiteral("^bearer\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString bare = token;
    bare.remove(bearer);
    return bare + QLatin1Char('|') + firmId;
}

ZuvFirmIdentity::Ordered renamed(const QString& token, const QString& firmId, bool asVariables)
{
    ZuvFirmIdentity::Ordered out;
    const QHash<QString, QString> row = rowOf(rowKey(token, firmId));
    // Walks the mapping and not the hash, whose order is unspecified. A key the row lacks is left
    // out, while one stored with a null value stays in with empty text.
    for (const IdentityField& f : kFields) {
        const auto it = row.constFind(QLatin1String(f.key));
        if (it != row.constEnd())
            out.append({QLatin1String(asVariables ? f.variable : f.field), *it});
    }
    return out;
}

} // namespace

const QStringList& ZuvFirmIdentity::keys()
{
    static const QStringList list = [] {
        QStringList k;
        for (const IdentityField& f : kFields)
            k.append(QLatin1String(f.key));
        return k;
    }();
    return list;
}

void ZuvFirmIdentity::update(const QString& token, const QString& firmId, const QVariantMap& values)
{
    const QString key = rowKey(token, firmId);
    QMutexLocker lock(&rowsMutex());
    // Creates the row on first use. The reference may not outlive the lock, since another insert
    // into the table can move its entries.
    QHash<QString, QString>& row = rows()[key];
    for (const IdentityField& f : kFields) {
        const auto it = values.constFind(QLatin1String(f.key));
        if (it != values.constEnd())
            row.insert(QLatin1String(f.key), it->isNull() ? QString() : it->toString());
    }
}

QHash<QString, QString> ZuvFirmIdentity::row(const QString& token, const QString& firmId)
{
    return rowOf(rowKey(token, firmId));
}

ZuvFirmIdentity::Ordered ZuvFirmIdentity::fields(const QString& token, const QString& firmId)
{
    return renamed(token, firmId, false);
}

ZuvFirmIdentity::Ordered ZuvFirmIdentity::variables(const QString& token, const QString& firmId)
{
    return renamed(token, firmId, true);
}

} // namespace zuv
