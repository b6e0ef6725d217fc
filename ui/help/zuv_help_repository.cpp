#include "ui/help/zuv_help_repository.h"

#include "platform/app_error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

namespace zuv {

namespace {

QString messageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

ZuvHelpRepository::ZuvHelpRepository(AssetsProvider assets)
    : m_assets(std::move(assets))
{}

std::shared_ptr<ZuvHelpAssets> ZuvHelpRepository::readyAssets(const QString& path)
{
    std::shared_ptr<ZuvHelpAssets> assets = m_assets ? m_assets() : nullptr;
    if (!assets)
        throw AppError(QStringLiteral("Lokalni DOC nije dostupan."));
    try {
        assets->load();
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Spisak pomoći nije učitan za ") + path + QStringLiteral(". DOC: ")
                       + assets->localPath(QStringLiteral("DOC/Help")) + QStringLiteral(". Uzrok: ") + messageOf(error));
    }
    return assets;
}

QCoro::Task<QByteArray> ZuvHelpRepository::readHelpFile(QString path)
{
    std::shared_ptr<ZuvHelpAssets> assets = readyAssets(path);
    QString local;
    try {
        co_return assets->readLocal(path);
    } catch (const std::exception& error) {
        local = messageOf(error);
    }
    // A missing or damaged copy comes again from the server, with the index beside it.
    const QString file = assets->localPath(path);
    QStringList again{kIndex};
    if (path != kIndex)
        again.append(path);
    QString fetch;
    try {
        QCoro::Task<> refreshing = assets->refreshFiles(again);
        co_await std::move(refreshing);
    } catch (const std::exception& error) {
        fetch = messageOf(error);
    }
    if (fetch.isEmpty()) {
        try {
            co_return assets->readLocal(path);
        } catch (const std::exception& error) {
            fetch = messageOf(error);
        }
    }
    throw AppError(QStringLiteral("Pomoć nije dostupna: ") + file + QStringLiteral(". Lokalno: ") + local
                   + QStringLiteral(". Preuzimanje: ") + fetch);
}

QCoro::Task<QList<ZuvHelpTopic>> ZuvHelpRepository::topics()
{
    QList<ZuvHelpTopic> listed;
    QHash<QString, qsizetype> at;
    for (const ZuvHelpTopic& known : ZuvHelpTopic::registry()) {
        at.insert(known.id(), listed.size());
        listed.append(known);
    }
    QCoro::Task<QByteArray> reading = readHelpFile(kIndex);
    const QByteArray bytes = co_await std::move(reading);
    QJsonParseError parse;
    const QJsonDocument index = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Spisak pomoći nije ispravan JSON: ") + parse.errorString());
    if (!index.isObject() || !index.object().value(QLatin1String("topics")).isArray())
        throw AppError(QStringLiteral("Spisak pomoći nema listu tema."));
    for (const QJsonValue& value : index.object().value(QLatin1String("topics")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!value.isObject() || !entry.value(QLatin1String("id")).isString() || !entry.value(QLatin1String("title")).isString())
            throw AppError(QStringLiteral("Tema u spisku pomoći nema tekstualne oznake id i title."));
        const ZuvHelpTopic topic{entry.value(QLatin1String("id")).toString(), entry.value(QLatin1String("title")).toString()};
        if (const auto found = at.constFind(topic.id()); found != at.cend()) {
            listed[*found] = topic;
        } else {
            at.insert(topic.id(), listed.size());
            listed.append(topic);
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const ZuvHelpTopic& a, const ZuvHelpTopic& b) {
        return a.title().toLower() < b.title().toLower();
    });
    co_return listed;
}

QCoro::Task<QByteArray> ZuvHelpRepository::pdf(ZuvHelpTopic topic)
{
    QCoro::Task<QByteArray> reading = readHelpFile(QStringLiteral("DOC/Help/") + topic.pdfFile());
    co_return co_await std::move(reading);
}

} // namespace zuv
