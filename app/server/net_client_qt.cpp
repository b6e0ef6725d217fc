// The client of the UI thread's requests (Qt Network), in the module libzuv_net.so that
// net_client.cpp opens.

#include "app/server/net_client.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

using zuv::server::NetReply;

NetReply::Failure failureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: return NetReply::Failure::Timeout;
    case QNetworkReply::SslHandshakeFailedError: return NetReply::Failure::Tls;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: return NetReply::Failure::Socket;
    default: return NetReply::Failure::Other;
    }
}

struct DeleteLater
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

class QtNetClient;

class QtNetTransfer final : public zuv::server::NetTransfer
{
public:
    QtNetTransfer(std::shared_ptr<QtNetClient> client, QNetworkReply* reply)
        : m_client(std::move(client))
        , m_reply(reply)
    {
        m_connection = QObject::connect(reply, &QNetworkReply::finished, reply, [this] { finish(); });
    }

    ~QtNetTransfer() override
    {
        QObject::disconnect(m_connection);
        // Let go after the reply's own signals are done with it.
        if (m_reply)
            m_reply->deleteLater();
    }

    void abort() override
    {
        // Nothing of this object is touched once the reply is aborted: the waiter may end it there.
        const QPointer<QNetworkReply> reply = m_reply;
        if (reply)
            reply->abort();
    }

    bool isFinished() const override { return m_finished; }
    NetReply reply() const override { return m_result; }
    void whenFinished(std::function<void()> done) override { m_done = std::move(done); }

private:
    void finish()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            m_result.status = status.toInt();
            m_result.body = m_reply->readAll();
        } else {
            m_result.failure = failureOf(m_reply->error());
            m_result.errorName = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(m_reply->error()));
            m_result.errorText = m_reply->errorString();
        }
        m_finished = true;
        // The waiter may destroy this transfer.
        if (const std::function<void()> done = std::exchange(m_done, {}))
            done();
    }

    std::shared_ptr<QtNetClient> m_client; // the requests' client outlives each of them
    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_connection;
    bool m_finished = false;
    NetReply m_result;
    std::function<void()> m_done;
};

class QtNetClient final : public zuv::server::NetClient, public std::enable_shared_from_this<QtNetClient>
{
public:
    // roots: the system's and the program's extra roots as one PEM text; empty: Qt's own defaults.
    explicit QtNetClient(const QByteArray& roots)
        : m_roots(roots.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromData(roots, QSsl::Pem))
    {}

    std::unique_ptr<zuv::server::NetTransfer> start(const zuv::server::NetRequest& spec) override
    {
        QNetworkRequest request(spec.url);
        if (!m_roots.isEmpty()) {
            // Checks stay on: the peer is verified against these roots instead of the defaults.
            QSslConfiguration ssl = request.sslConfiguration();
            ssl.setCaCertificates(m_roots);
            request.setSslConfiguration(ssl);
        }
        if (spec.transferTimeoutMs > 0)
            request.setTransferTimeout(spec.transferTimeoutMs);
        if (spec.manualRedirects)
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : spec.headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = spec.asPost ? m_manager->post(request, spec.body)
                                           : m_manager->sendCustomRequest(request, spec.method, spec.body);
        return std::make_unique<QtNetTransfer>(shared_from_this(), reply);
    }

private:
    const QList<QSslCertificate> m_roots;
    // An aborted reply finishes inside abort(), where its waiter may let go of the last transfer and
    // with it of this client: the manager (the reply's parent) goes later.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> m_manager{new QNetworkAccessManager};
};

} // namespace

// Into a shared pointer made here, which its transfers take a share of.
extern "C" __attribute__((visibility("default"))) void zuvNetClientOpen(std::shared_ptr<zuv::server::NetClient>* client,
                                                                         const QByteArray* roots)
{
    *client = std::make_shared<QtNetClient>(roots ? *roots : QByteArray());
}
