#include "app/server/zuv_global_variables.h"

#include "platform/app_error.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <optional>

namespace zuv {

namespace {
struct Store
{
    QMutex mutex;
    QHash<QString, QVariantMap> rows;
    int counter = 0;
};
Store& store()
{
    static Store s;
    return s;
}

// After the store's lock is given back, so that a listener may read the rows.
void announce(int counter)
{
    emit ZuvGlobalVariableChanges::instance().changed(counter);
}
} // namespace

ZuvGlobalVariableChanges& ZuvGlobalVariableChanges::instance()
{
    static ZuvGlobalVariableChanges changes;
    return changes;
}

QString ZuvGlobalVariables::key(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year)
{
    static const QRegularExpression bearer(QStringLiteral("^bearer\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString t = token;
    t.remove(bearer);
    QString server = serverUrl;
    while (server.endsWith(u'/'))
        server.chop(1);
    // The token itself never becomes part of a key that may be kept, compared or logged.
    const QString tokenHash = QString::fromLatin1(QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Sha256).toHex());
    return tokenHash + u'|' + server + u'|' + firmId + u'|' + year;
}

std::optional<QVariantMap> ZuvGlobalVariables::read(const QString& key)
{
    QMutexLocker lock(&store().mutex);
    const auto it = store().rows.constFind(key);
    if (it == store().rows.constEnd())
        return std::nullopt;
    return *it;
}

void ZuvGlobalVariables::replace(const QString& key, const QVariantMap& row)
{
    QVariantMap upper;
    // The row's first ID decides, and only as the text "*": not a number, not another spelling.
    std::optional<bool> basic;
    for (auto it = row.begin(); it != row.end(); ++it) {
        upper.insert(it.key().toUpper(), it.value());
        if (!basic && it.key().compare(QLatin1StringView("id"), Qt::CaseInsensitive) == 0)
            basic = it.value().typeId() == QMetaType::QString && it.value().toString() == u"*";
    }
    if (!basic.value_or(false))
        throw AppError(QStringLiteral("Nedostaje osnovni serverski FGLOBAL zapis ID=*."));
    int counter = 0;
    {
        QMutexLocker lock(&store().mutex);
        store().rows.insert(key, upper);
        counter = ++store().counter;
    }
    announce(counter);
}

void ZuvGlobalVariables::update(const QString& key, const QVariantMap& values)
{
    int counter = 0;
    {
        QMutexLocker lock(&store().mutex);
        // Without the firm's whole row there is nothing to merge into: a partial row made here would
        // pass for the firm's record and spare its next load the server fetch.
        const auto found = store().rows.find(key);
        if (found == store().rows.end())
            return;
        QVariantMap& row = *found;
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().compare(QLatin1StringView("id"), Qt::CaseInsensitive) != 0)
                row.insert(it.key().toUpper(), it.value());
        counter = ++store().counter;
    }
    announce(counter);
}

void ZuvGlobalVariables::clear()
{
    int counter = 0;
    {
        QMutexLocker lock(&store().mutex);
        store().rows.clear();
        counter = ++store().counter;
    }
    announce(counter);
}

int ZuvGlobalVariables::changeCounter()
{
    QMutexLocker lock(&store().mutex);
    return store().counter;
}

} // namespace zuv
