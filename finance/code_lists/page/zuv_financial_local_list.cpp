/*
 * Builds a code list from the local table copy, gated by rights fetched from the server. The
 * coroutine at the end drives it: it prepares the table, asks for the rights, turns them into
 * permissions, loads the rows and shapes them into the list. The permission and row steps work
 * purely on their arguments, so they can run without a session. A refusal leaves as an AppError
 * before the rows are loaded.
 */
#include "finance/code_lists/page/zuv_financial_local_list.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Accepts a JSON boolean only: a missing key, the number 1 or the text "true" all count as no, so
// malformed rights deny.
bool isTrue(const QJsonValue& v)
{
    return v.isBool() && v.toBool();
}

QString textOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

bool zuvIsFinancialLocalEntity(const QString& entity)
{
    static const QSet<QString> local{"standardna", "radni_nalozi", "radni_nalozi_stavke", "sif_1", "sif_2", "sif_3", "objekti"};
    return local.contains(entity);
}

QJsonObject zuvFinancialLocalPermissions(const QJsonObject& rights, const QString& table)
{
    const QJsonValue prava = rights.value(QStringLiteral("sif_prava"));
    // A missing or non-object entry becomes an empty object, whose absent "active" then leads to
    // the refusal below.
    const QJsonObject entry = prava.isObject() ? prava.toObject().value(table).toObject() : QJsonObject();
    if (!isTrue(rights.value(QStringLiteral("can_open"))) || !isTrue(entry.value(QStringLiteral("active"))))
        throw AppError(QStringLiteral("Nemate pravo pristupa ovom šifarniku."));
    const bool direct = isTrue(rights.value(QStringLiteral("direct_zuv")));
    QJsonObject permissions;
    for (const char* action : {"add", "edit", "delete"}) {
        const QLatin1StringView name(action);
        permissions.insert(name, direct && isTrue(rights.value(QStringLiteral("can_") + name)) && isTrue(entry.value(name)));
    }
    return permissions;
}

ZuvFinancialLocalList zuvFinancialLocalRows(const QList<QVariantMap>& tableRows, const QString& entity, const QJsonObject& spec,
                                            const QVariantMap& parent, const QJsonObject& permissions)
{
    // Going through QVariant lets a numeric kind compare as text; a missing one becomes empty and
    // matches rows with a blank or null "tip".
    const QString tip = spec.value(QStringLiteral("tip")).toVariant().toString().trimmed();
    const QString parentCode = textOf(parent.value(QStringLiteral("sifra")));
    const bool ofParent = entity == u"radni_nalozi_stavke";
    ZuvFinancialLocalList list;
    for (const QVariantMap& row : tableRows) {
        if (textOf(row.value(QStringLiteral("tip"))).trimmed() != tip)
            continue;
        // Unlike the kind, the code is compared untrimmed, so "RN1 " is not an item of "RN1".
        if (ofParent && textOf(row.value(QStringLiteral("sifra"))) != parentCode)
            continue;
        list.rows.append(row);
    }
    // Codes compare as text, so "10" comes before "2"; rows with equal codes keep their incoming
    // order.
    std::stable_sort(list.rows.begin(), list.rows.end(),
                     [](const QVariantMap& a, const QVariantMap& b) { return textOf(a.value(QStringLiteral("sifra"))) < textOf(b.value(QStringLiteral("sifra"))); });
    QJsonObject defaults{{"tip", spec.value(QStringLiteral("tip")).isString() ? spec.value(QStringLiteral("tip")) : QJsonValue(QString())},
                         {"sifra", parentCode},
                         {"naziv", QString()}};
    // A false flag would read as the non-empty text "false", hence the separate check.
    if (!spec.value(QStringLiteral("autoNumber")).toVariant().toString().isEmpty() && spec.value(QStringLiteral("autoNumber")) != QJsonValue(false)) {
        // Only the rows kept above count, so items numbered 2 and 7.9 give 8 even if another order
        // has 40. Starting at 0 makes the first number 1.
        qint64 largest = 0;
        for (const QVariantMap& row : std::as_const(list.rows)) {
            bool ok = false;
            const double n = textOf(row.value(QStringLiteral("rbr"))).trimmed().toDouble(&ok);
            // An unreadable number counts as 0; a fraction is cut to its whole part.
            if (ok && std::isfinite(n))
                largest = std::max(largest, qint64(std::trunc(n)));
        }
        defaults.insert(QStringLiteral("rbr"), largest + 1);
    }
    list.reply = QJsonObject{{"permissions", permissions}, {"defaults", defaults}};
    return list;
}

// Parameters are taken by value so that they outlive the suspensions.
QCoro::Task<ZuvFinancialLocalList> zuvReadFinancialLocalList(AppSession session, QString entity, QJsonObject spec, QVariantMap parent)
{
    // The lowercased name serves preparation, rights lookup and loading alike; the rights lookup
    // is case-sensitive.
    const QString table = spec.value(QStringLiteral("table")).toString().toLower();
    const SifarnikRepository repository(session);
    QCoro::Task<void> preparing = zuvAwaited(repository.prepareLookup(table));
    co_await std::move(preparing);
    QString base = session.displayWorkServerUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    const server::SifarniciApiClient api(base);
    QCoro::Task<QJsonObject> asking = zuvAwaited(api.sifarniciPermissions(session.firmId(), session.displayPosGod(), session.bearerToken()));
    const QJsonObject rights = co_await std::move(asking);
    const QJsonObject permissions = zuvFinancialLocalPermissions(rights, table);
    QCoro::Task<QList<QVariantMap>> reading = zuvAwaited(repository.loadRows(table, {}, {}, QStringLiteral("sifra")));
    const QList<QVariantMap> rows = co_await std::move(reading);
    ZuvFinancialLocalList list = zuvFinancialLocalRows(rows, entity, spec, parent, permissions);
    co_return list;
}

} // namespace zuv
