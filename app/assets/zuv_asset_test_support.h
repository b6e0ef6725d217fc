#pragma once

// Helpers of the asset tests: plain calls to the test server and files of the test folders.

#include "app/assets/zuv_asset_sync.h"
#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv::assets::assettest {

// The login's check dialog with nothing to show: every phase runs, a failure fails the test.
struct QuietAssetCheck : ZuvAssetCheckDialog
{
    void setMessage(const QString&, std::optional<double>) override {}
    QCoro::Task<bool> phase(QString, std::function<QCoro::Task<>()> step) override
    {
        try {
            QCoro::Task<> running = step();
            co_await running;
        } catch (const AppError& e) {
            ADD_FAILURE() << e.message().toStdString();
            co_return false;
        }
        co_return true;
    }
};

inline QJsonObject call(const QString& url, const QByteArray& method, const QJsonObject& body = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = method == "GET" ? nam.get(request) : nam.post(request, QJsonDocument(body).toJson());
    [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000)); }();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The message of the AppError that f raises; empty when it raises none.
template<typename F>
QString failure(F&& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

} // namespace zuv::assets::assettest
