#pragma once

#include "pos/pos_repository.h"
#include "testing/zuv_wait.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zuv::pos::testing {

struct SentCall
{
    QString path;
    QJsonObject body;
    std::chrono::seconds timeout;
};

// A transport that records what was sent and answers from a script: per operation a queue of
// replies (the last one repeats), or a refusal with its status and text.
class FakePosTransport : public PosTransport
{
public:
    using Answer = std::function<QJsonObject(const QJsonObject& body)>;

    void reply(const QString& path, QJsonObject reply) { m_replies[path].append(reply); }
    void answer(const QString& path, Answer answer) { m_answers[path] = std::move(answer); }
    // `reason`: the server's word beside the text (server_reason.h), as the real server sends it.
    void refuse(const QString& path, int status, const QString& text, const QString& reason = {})
    {
        m_refusals[path] = {status, text, reason};
    }
    void clearRefusal(const QString& path) { m_refusals.remove(path); }

    QCoro::Task<QJsonObject> post(QString path, QJsonObject body, std::chrono::seconds timeout) override
    {
        calls.append({path, body, timeout});
        if (m_refusals.contains(path))
            throw PosServiceError(m_refusals[path].status, m_refusals[path].text, m_refusals[path].reason);
        if (m_answers.contains(path))
            co_return m_answers[path](body);
        QList<QJsonObject>& queue = m_replies[path];
        if (queue.isEmpty())
            throw PosServiceError(404, QStringLiteral("Not Found"));
        co_return queue.size() > 1 ? queue.takeFirst() : queue.first();
    }

    QList<SentCall> calls;

private:
    QMap<QString, QList<QJsonObject>> m_replies;
    QMap<QString, Answer> m_answers;
    struct Refusal
    {
        int status = 0;
        QString text;
        QString reason;
    };
    QMap<QString, Refusal> m_refusals;
};

namespace detail {
template <typename T>
QCoro::Task<QString> failureOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& failure) {
        co_return posFailureText(failure);
    }
    co_return QStringLiteral("(no failure)");
}
} // namespace detail

// The text of the failure the task ends with. The failure is caught inside a coroutine, as a
// failure escaping into QCoro::waitFor would leave the wait hanging.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    return ZUV_WAIT(detail::failureOf(std::move(task)));
}

} // namespace zuv::pos::testing
