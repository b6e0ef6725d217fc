#pragma once

#include "app/server/api_client.h"
#include "zeva/zeva_repository.h"

#include <QFuture>
#include <QJsonObject>
#include <QStringList>

namespace zuv {

struct AppSession;

// The detail dialog's client of the work server: the document's detail, its files and its
// workflow steps. Every request carries the session's bearer token; replies come back as they
// are, for the dialog reads their failures itself.
class ZevaDetailApi : public server::ApiClient
{
public:
    ZevaDetailApi(QString server, QString token);

    static constexpr int kDetailSeconds = 90;
    static constexpr int kJsonStepSeconds = 150;
    // One check whether the state system answered a sent receipt advice; the checks repeat.
    static constexpr int kStatusCheckSeconds = 45;
    static constexpr int kFileStepSeconds = 180;

    QFuture<ZevaHttpReply> get(const QString& path, const server::ApiQuery& query, int seconds = kDetailSeconds) const;
    QFuture<ZevaHttpReply> postJson(const QString& path, const server::ApiQuery& query, const QJsonObject& body,
                                    int seconds = kJsonStepSeconds) const;
    // A multipart form: the text fields first, then each file in its field. Every file must
    // exist before anything is sent ("PDF fajl nije pronađen: <path>").
    QFuture<ZevaHttpReply> postFiles(const QString& path, const server::ApiQuery& query, const QList<QPair<QString, QString>>& fields,
                                     const QList<QPair<QString, QString>>& files) const;

private:
    QString m_token;
};

} // namespace zuv
