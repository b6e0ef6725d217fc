#pragma once

// A loopback relay in front of a server whose answers a test holds back: the requests pass at once
// (the server does its work and stores it), the answers wait until release(). A screen's call is
// then under way for as long as the test reads what the screen offers meanwhile, however fast the
// machine answers: a call on the pool can otherwise end before the screen's coroutine first waits,
// and the screen never shows its busy state at all. The relay runs on a thread of its own, so that
// a wait on the screen's thread cannot stop it.

#include "testing/zuv_wait_state.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <map>

namespace zuv::test {

class ZuvReplyGate
{
public:
    explicit ZuvReplyGate(quint16 target)
        : m_context(new QObject)
    {
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(m_context, [this, target] { listen(target); }, Qt::BlockingQueuedConnection);
    }
    ~ZuvReplyGate()
    {
        QObject* context = m_context;
        QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ZuvReplyGate(const ZuvReplyGate&) = delete;
    ZuvReplyGate& operator=(const ZuvReplyGate&) = delete;

    // The address a screen is given in place of the server's.
    QString url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }

    // From now on the server's answers are kept back.
    void hold()
    {
        QMetaObject::invokeMethod(m_context, [this] { m_held = true; }, Qt::BlockingQueuedConnection);
    }
    // The kept answers go out, and the later ones pass at once.
    void release()
    {
        QMetaObject::invokeMethod(m_context, [this] { open(); }, Qt::BlockingQueuedConnection);
    }
    // Bytes of answers kept back so far: above zero once the server has answered a held call.
    qint64 keptBytes() const { return m_kept.load(); }
    // Answers kept back so far, one per held call the server has answered.
    int keptAnswers() const
    {
        int count = 0;
        QMetaObject::invokeMethod(
            m_context,
            [this, &count] {
                for (const auto& [in, link] : m_links)
                    count += link.kept.isEmpty() ? 0 : 1;
            },
            Qt::BlockingQueuedConnection);
        return count;
    }
    // Runs the event loop until the server has answered a held call: the call went by the gate,
    // and what the screen showed meanwhile was shown while it waited for that answer.
    bool waitForKeptAnswer(int milliseconds = kStateWaitMs) const
    {
        return waitForState([this] { return keptBytes() > 0; }, milliseconds);
    }

private:
    struct Link
    {
        QByteArray kept;
        bool serverClosed = false;
    };

    void listen(quint16 target)
    {
        auto* server = new QTcpServer(m_context);
        server->listen(QHostAddress::LocalHost, 0);
        m_port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, server, [this, server, target] {
            while (QTcpSocket* in = server->nextPendingConnection())
                relay(in, target);
        });
    }

    void relay(QTcpSocket* in, quint16 target)
    {
        m_links[in] = Link{};
        auto* out = new QTcpSocket(in);
        out->connectToHost(QHostAddress::LocalHost, target);
        QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
        QObject::connect(out, &QTcpSocket::readyRead, in, [this, in, out] {
            const QByteArray bytes = out->readAll();
            if (!m_held) {
                in->write(bytes);
                return;
            }
            m_links[in].kept += bytes;
            m_kept += bytes.size();
        });
        // A server that closes after its answer closes the client's side only once that answer is out.
        QObject::connect(out, &QTcpSocket::disconnected, in, [this, in] {
            if (m_held)
                m_links[in].serverClosed = true;
            else
                in->disconnectFromHost();
        });
        QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        QObject::connect(in, &QObject::destroyed, m_context, [this, in] { m_links.erase(in); });
    }

    void open()
    {
        m_held = false;
        for (auto& [in, link] : m_links) {
            in->write(std::exchange(link.kept, {}));
            if (link.serverClosed)
                in->disconnectFromHost();
        }
    }

    QThread m_thread;
    QObject* m_context;
    quint16 m_port = 0;
    // Read and written on the relay's thread only.
    bool m_held = false;
    std::map<QTcpSocket*, Link> m_links;
    std::atomic<qint64> m_kept{0};
};

} // namespace zuv::test
