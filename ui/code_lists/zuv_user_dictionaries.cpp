/*
 * Turns the text of a ZUV.INI into a map of settings and answers questions from it. load() fetches
 * the text through the INI repository and hands it to fromIni(), which fills the map. The other
 * queries read through value() and treat a missing setting as an empty one.
 */
#include "ui/code_lists/zuv_user_dictionaries.h"

#include "app/server/zuv_async.h"
#include "app/server/zuv_ini_repository.h"

#include <QJsonObject>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// Strips one pair of matching quotes and the blanks inside it; a value with mismatched quotes
// stays as it is. The size check keeps a lone quote from counting as both ends.
QString unquoted(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2).trimmed();
    }
    return value;
}

} // namespace

ZuvUserDictionaries ZuvUserDictionaries::fromIni(const QString& text)
{
    ZuvUserDictionaries out;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        // Comments go first, or ";A=1" would be stored as a setting named ";A".
        if (line.startsWith(QLatin1String("//")) || line.startsWith(u'*') || line.startsWith(u';'))
            continue;
        // The first "=" splits the line, so "a=b=c" gives A the value "b=c". A repeated name keeps
        // its last value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Section headers have no "=" and so fall away: settings of all sections share one map.
        out.m_settings.insert(line.left(eq).trimmed().toUpper(), unquoted(line.mid(eq + 1).trimmed()));
    }
    return out;
}

QCoro::Task<ZuvUserDictionaries> ZuvUserDictionaries::load(AppSession session)
{
    const QString authorization = session.bearerToken();
    const QString server = session.displayWorkServerUrl();
    const QString firm = session.firmId();
    const QString year = session.displayPosGod();
    // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
    QFuture<QJsonObject> loading =
        server::runAsync([authorization, server, firm, year] { return ZuvIniRepository::load(authorization, server, firm, year); });
    // A reply without "text" gives an empty map, not a failure.
    const QJsonObject reply = co_await loading;
    co_return fromIni(reply.value(QStringLiteral("text")).toString());
}

std::optional<QString> ZuvUserDictionaries::value(const QString& name) const
{
    // Keys are stored in upper case, so the lookup ignores the case of the name.
    const auto it = m_settings.constFind(name.toUpper());
    if (it == m_settings.constEnd())
        return std::nullopt;
    return *it;
}

bool ZuvUserDictionaries::financialObject() const
{
    const QString v = value(QStringLiteral("UNOS_OBJEKTA_U_NALOGU_GLK")).value_or(QString()).toUpper();
    return v == u".T." || v == u"T" || v == u"TRUE" || v == u"1";
}

QList<QPair<QString, QString>> ZuvUserDictionaries::financialDetails() const
{
    return {{QStringLiteral("SIF_1"), value(QStringLiteral("GLK_NALOG_SIF_1")).value_or(QString())},
            {QStringLiteral("SIF_2"), value(QStringLiteral("GLK_NALOG_SIF_2")).value_or(QString())},
            {QStringLiteral("SIF_3"), value(QStringLiteral("GLK_NALOG_SIF_3")).value_or(QString())},
            {QStringLiteral("BRDOK2"), value(QStringLiteral("GLK_NALOG_BDOK2")).value_or(QString())}};
}

QList<QPair<QString, QString>> ZuvUserDictionaries::labels(const QString& module) const
{
    // The comparison is case-sensitive: "ROB" would get the ledger's labels.
    const QString prefix = module == u"rob" ? QStringLiteral("ROBNO") : QStringLiteral("GLK_NALOG");
    QList<QPair<QString, QString>> out;
    for (int i = 1; i <= 3; ++i) {
        // Numbers are not closed up: with only ROBNO_SIF_2 set, "rob" gives the single pair sif_2.
        const QString label = value(prefix + QStringLiteral("_SIF_") + QString::number(i)).value_or(QString());
        if (!label.isEmpty())
            out.append({QStringLiteral("sif_") + QString::number(i), label});
    }
    return out;
}

} // namespace zuv
