/*
 * Answers program file names from three maps and goes to the request function only when they do
 * not hold the name. Held texts come first in read(), bulk answers come first in resolve(), and
 * both fall back to fetch(), which keeps whole replies. The mutex guards the maps and is not held
 * while a request runs.
 */
#include "reports/host/zuv_remote_sources.h"

#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QSet>

namespace zuv {

ZuvRemoteSources::ZuvRemoteSources(ZuvRouteRequest request)
    : m_request(std::move(request))
{}

void ZuvRemoteSources::setText(const QString& name, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_texts.insert(name.toUpper(), text);
}

QJsonObject ZuvRemoteSources::fetch(const QString& given)
{
    // Backslashes are turned before the prefix is tested, so PATH_APL\izvestaji and
    // PATH_APL/izvestaji are both asked as izvestaji.
    QString name = given;
    name.replace(u'\\', u'/');
    if (name.startsWith(u"PATH_APL/"))
        name = name.mid(9);
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_replies.constFind(name.toUpper());
        if (it != m_replies.constEnd())
            return *it;
    }
    // The request runs unlocked: a program may ask for sources while another call waits.
    const QJsonObject reply = m_request(QStringLiteral("source"), {{QStringLiteral("file"), name}});
    QMutexLocker lock(&m_mutex);
    m_replies.insert(name.toUpper(), reply);
    // Keeps the reply under the server's own name as well: after izvestaji gave izvestaji.MNU,
    // either spelling is answered from memory.
    if (reply.value(QStringLiteral("found")).toBool())
        m_replies.insert(reply.value(QStringLiteral("file")).toString().toUpper(), reply);
    return reply;
}

QString ZuvRemoteSources::read(const QString& name)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_texts.constFind(name.toUpper());
        if (it != m_texts.constEnd())
            return *it;
    }
    const QJsonObject reply = fetch(name);
    if (reply.value(QStringLiteral("found")).toBool())
        return reply.value(QStringLiteral("text")).toString();
    throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
}

std::optional<QString> ZuvRemoteSources::resolve(const QString& name)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_resolved.constFind(name.toUpper());
        if (it != m_resolved.constEnd())
            return *it;
    }
    const QJsonObject reply = fetch(name);
    if (reply.value(QStringLiteral("found")).toBool())
        return reply.value(QStringLiteral("file")).toString();
    return std::nullopt;
}

void ZuvRemoteSources::resolveMany(const QStringList& names)
{
    QJsonArray asked;
    {
        QMutexLocker lock(&m_mutex);
        QSet<QString> seen;
        for (const QString& name : names) {
            const QString upper = name.toUpper();
            // A kept "source" reply already tells whether the file exists, so names found in
            // m_replies are left out too.
            if (name.isEmpty() || m_resolved.contains(upper) || m_replies.contains(upper) || seen.contains(name))
                continue;
            seen.insert(name);
            asked.append(name);
        }
    }
    if (asked.isEmpty())
        return;
    const QJsonObject files = m_request(QStringLiteral("source-resolve"), {{QStringLiteral("files"), asked}})
                                  .value(QStringLiteral("files"))
                                  .toObject();
    QMutexLocker lock(&m_mutex);
    for (const QJsonValue& name : asked) {
        const QJsonValue file = files.value(name.toString());
        // A name the reply lacks, or gives without a text, is stored as none, so resolve() can
        // tell "not there" from "not asked yet".
        m_resolved.insert(name.toString().toUpper(), file.isString() ? std::optional<QString>(file.toString()) : std::nullopt);
    }
}

} // namespace zuv
