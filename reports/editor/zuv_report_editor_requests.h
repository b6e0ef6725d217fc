#pragma once

// The sender of one editor window's operations on program files: the operation ids that make a
// repeated save recognisable, the MASTER grant once the password was confirmed, the one re-send
// after the server asked for it, and the texts of a request that got no reply.

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace zuv {

struct ZuvReportReply;

class ZuvReportEditorRequests : public std::enable_shared_from_this<ZuvReportEditorRequests>
{
public:
    // Posts the JSON text to the full address (the transport of the editor: the server, or the
    // local report host).
    using Post = std::function<QCoro::Task<ZuvReportReply>(QString address, QByteArray body, int timeoutMs)>;
    // The MASTER password typed, or nothing when it was not given.
    using AskPassword = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr int kTimeoutMs = 45000;

    // One operation ("open", "save", "create", "check", "design") with the caller's body (its
    // firm_id and pos_god included): the reply, or AppError with the text to show.
    QCoro::Task<QJsonObject> send(QString operation, QString base, QJsonObject body, AskPassword ask, Post post);

    const std::optional<QJsonObject>& masterGrant() const { return m_grant; }
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // The text of an exchange that got no reply, with the origin of its address; nothing for
    // failures that pass unchanged.
    static std::optional<QString> transportText(const std::exception_ptr& failure, const QString& address);

private:
    // A reply read once: its status and its body's JSON object (a program's text is large).
    struct Answer
    {
        int status = 0;
        QJsonObject object;
    };
    QCoro::Task<Answer> exchange(QString operation, QString base, QJsonObject payload, Post post);

    QHash<QString, QString> m_operations;
    std::optional<QJsonObject> m_grant;
    int m_timeoutMs = kTimeoutMs;
};

} // namespace zuv
