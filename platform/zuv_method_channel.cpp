/*
 * Carries a call from the application to the handler registered under a channel name and brings
 * its one answer back. invoke looks up the handler, gives it a fresh result object to answer
 * through, and returns the reply stored there.
 */
#include "platform/zuv_method_channel.h"

#include <QtGlobal>

namespace zuv {

void ZuvChannelResult::success(const QVariant& value)
{
    if (m_answered)
        return;
    m_answered = true;
    m_reply = ZuvChannelReply::success(value);
}

void ZuvChannelResult::error(const QString& code, const QString& message)
{
    if (m_answered)
        return;
    m_answered = true;
    m_reply = ZuvChannelReply::error(code, message);
}

void ZuvChannelResult::notImplemented()
{
    if (m_answered)
        return;
    m_answered = true;
    m_reply = ZuvChannelReply::notImplemented();
}

ZuvChannelMessenger& ZuvChannelMessenger::instance()
{
    // Created on first use and shared by all callers of instance.
    static ZuvChannelMessenger messenger;
    return messenger;
}

void ZuvChannelMessenger::setHandler(const QString& channel, Handler handler)
{
    // A second handler for the same channel replaces the first.
    m_handlers.insert(channel, std::move(handler));
}

void ZuvChannelMessenger::removeHandler(const QString& channel)
{
    m_handlers.remove(channel);
}

bool ZuvChannelMessenger::hasHandler(const QString& channel) const
{
    return m_handlers.contains(channel);
}

ZuvChannelReply ZuvChannelMessenger::invoke(const QString& channel, const QString& method, const QVariant& argument) const
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd())
        return {ZuvChannelReply::Kind::NoChannel, {}, {}, {}};
    // Copy the handler: it may remove itself while it runs.
    const Handler handler = it.value();
    // Lives only for this call, so a handler must answer before it returns and must not keep the
    // reference.
    ZuvChannelResult result;
    handler(method, argument, result);
    if (!result.answered())
        result.notImplemented();
    return result.take();
}

} // namespace zuv
