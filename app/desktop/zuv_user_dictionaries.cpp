/*
 * Turns INI text into one flat map of settings and answers questions about code lists from it.
 * load() fetches the text for a session and hands it to fromIni(), which does all the parsing; the
 * other methods read through value(), which ignores the case of the name. Only value() tells a
 * missing setting from an empty one.
 */
#include "app/desktop/zuv_user_dictionaries.h"

#include "app/server/api_client.h"
#include "app/server/zuv_ini_repository.h"

#include <QJsonObject>

namespace zuv {

// Each line is split at its first "=", so A=B=C gives the name A and the value B=C. An indented
// robno_sif_1 = "Vozila" is stored as ROBNO_SIF_1 with the value Vozila.
ZuvUserDictionaries ZuvUserDictionaries::fromIni(const QString& text)
{
    ZuvUserDictionaries out;
    for (const QString& raw : text.split(u'\n')) {
        // Trimming also removes the carriage return that a split at the line feed leaves behind.
        const QString line = raw.trimmed();
        // Tested before the search for "=", since a setting that is commented out would otherwise
        // be stored under a name that begins with the comment mark.
        if (line.startsWith(QLatin1String("//")) || line.startsWith(u'*') || line.startsWith(u';'))
            continue;
        // Section headers have no "=": the settings of every section land in one map.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed().toUpper();
        QString value = line.mid(eq + 1).trimmed();
        // A lone quote both starts and ends with itself; the length check keeps it as the value.
        // Only a matching pair is removed.
        if (value.size() >= 2
            && ((value.startsWith(u'"') && value.endsWith(u'"')) || (value.startsWith(u'\'') && value.endsWith(u'\''))))
            value = value.mid(1, value.size() - 2).trimmed();
        // insert() replaces an earlier value, so the last line with a name wins.
        out.m_settings.insert(name, value);
    }
    return out;
}

ZuvUserDictionaries ZuvUserDictionaries::load(const ZuvDesktopSession& session)
{
    const QJsonObject reply = ZuvIniRepository::load(server::ApiClient::authorization(session.bearerToken()),
                                                     zuvWithoutTrailingSlashes(session.workServerUrl), session.firmId,
                                                     session.posGod);
    // A reply without a "text" string gives an empty set of settings, not an error.
    return fromIni(reply.value(QLatin1String("text")).toString());
}

std::optional<QString> ZuvUserDictionaries::value(const QString& name) const
{
    const auto it = m_settings.constFind(name.toUpper());
    if (it == m_settings.constEnd())
        return std::nullopt;
    return *it;
}

bool ZuvUserDictionaries::financialObject() const
{
    // A missing setting becomes an empty string, which matches none of the accepted spellings and
    // so counts as no.
    const QString v = value(QStringLiteral("UNOS_OBJEKTA_U_NALOGU_GLK")).value_or(QString()).toUpper();
    return v == u".T." || v == u"T" || v == u"TRUE" || v == u"1";
}

QList<std::pair<QString, QString>> ZuvUserDictionaries::financialDetails() const
{
    // All four entries are returned in this order, set or not, so a caller can rely on their
    // positions.
    return {{QStringLiteral("SIF_1"), value(QStringLiteral("GLK_NALOG_SIF_1")).value_or(QString())},
            {QStringLiteral("SIF_2"), value(QStringLiteral("GLK_NALOG_SIF_2")).value_or(QString())},
            {QStringLiteral("SIF_3"), value(QStringLiteral("GLK_NALOG_SIF_3")).value_or(QString())},
            {QStringLiteral("BRDOK2"), value(QStringLiteral("GLK_NALOG_BDOK2")).value_or(QString())}};
}

QList<std::pair<QString, QString>> ZuvUserDictionaries::labels(const QString& module) const
{
    // The match is exact: "ROB" in capitals would read the ledger names.
    const QString prefix = module == u"rob" ? QStringLiteral("ROBNO") : QStringLiteral("GLK_NALOG");
    QList<std::pair<QString, QString>> out;
    for (int n = 1; n <= 3; ++n) {
        // The number stays with its label and gaps are not closed: with only the second setting
        // filled, the result is the single entry sif_2.
        const std::optional<QString> label = value(prefix + QStringLiteral("_SIF_") + QString::number(n));
        if (label && !label->isEmpty())
            out.append({QStringLiteral("sif_") + QString::number(n), *label});
    }
    return out;
}

} // namespace zuv
