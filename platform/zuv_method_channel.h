#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

namespace zuv {

// The answer to one channel call: success with a value, an error with a code and a message, or
// not-implemented for a method the channel does not know. Values are the ones the host's channels
// speak: null, bool, integers, doubles, text, bytes (QByteArray), lists and maps.
struct ZuvChannelReply
{
    enum class Kind { Success, Error, NotImplemented, NoChannel };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;

    static ZuvChannelReply success(const QVariant& value) { return {Kind::Success, value, {}, {}}; }
    static ZuvChannelReply error(const QString& code, const QString& message)
    {
        return {Kind::Error, {}, code, message};
    }
    static ZuvChannelReply notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::Success; }
};

// The handle a channel handler answers through. The first answer counts; later ones are ignored,
// and a handler that returns without answering has answered not-implemented.
class ZuvChannelResult
{
public:
    void success(const QVariant& value = {});
    void error(const QString& code, const QString& message);
    void notImplemented();
    bool answered() const { return m_answered; }
    ZuvChannelReply take() const { return m_reply; }

private:
    bool m_answered = false;
    ZuvChannelReply m_reply;
};

// The named method channels between the host (zuv_web) and the application. The host installs one
// handler per channel; the application calls a channel by name. Everything runs on the UI thread and
// every call is answered exactly once, before invoke returns.
class ZuvChannelMessenger
{
public:
    using Handler = std::function<void(const QString& method, const QVariant& argument, ZuvChannelResult& result)>;

    static ZuvChannelMessenger& instance();

    void setHandler(const QString& channel, Handler handler);
    void removeHandler(const QString& channel);
    bool hasHandler(const QString& channel) const;

    // A channel that nobody serves answers Kind::NoChannel.
    ZuvChannelReply invoke(const QString& channel, const QString& method, const QVariant& argument = {}) const;

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace zuv
