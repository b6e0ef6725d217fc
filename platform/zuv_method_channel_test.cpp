/*
 * Exercises the channel calls from the caller's side: a handler is installed under a name, a
 * method is invoked, and the kind and contents of the reply are compared. The tests cover a served
 * channel, a handler that answers twice and a channel without a handler.
 */
#include "platform/zuv_method_channel.h"

#include <gtest/gtest.h>

using namespace zuv;

TEST(MethodChannel, AnswersThroughTheInstalledHandler)
{
    // A messenger of its own instead of the shared instance, so no handler outlives the test.
    ZuvChannelMessenger messenger;
    messenger.setHandler(QStringLiteral("test/echo"), [](const QString& method, const QVariant& arg, ZuvChannelResult& r) {
        // Any other method falls through without an answer, which the last check of this test
        // relies on.
        if (method == QLatin1String("echo"))
            r.success(arg);
        else if (method == QLatin1String("fail"))
            r.error(QStringLiteral("CODE"), QStringLiteral("Poruka."));
    });

    const ZuvChannelReply ok = messenger.invoke(QStringLiteral("test/echo"), QStringLiteral("echo"), 42);
    EXPECT_EQ(ok.kind, ZuvChannelReply::Kind::Success);
    EXPECT_EQ(ok.value.toInt(), 42);

    const ZuvChannelReply failed = messenger.invoke(QStringLiteral("test/echo"), QStringLiteral("fail"));
    EXPECT_EQ(failed.kind, ZuvChannelReply::Kind::Error);
    EXPECT_EQ(failed.code, QStringLiteral("CODE"));
    EXPECT_EQ(failed.message, QStringLiteral("Poruka."));

    // A handler that does not know the method and says nothing has answered not-implemented.
    EXPECT_EQ(messenger.invoke(QStringLiteral("test/echo"), QStringLiteral("other")).kind,
              ZuvChannelReply::Kind::NotImplemented);
}

TEST(MethodChannel, FirstAnswerWins)
{
    ZuvChannelMessenger messenger;
    messenger.setHandler(QStringLiteral("c"), [](const QString&, const QVariant&, ZuvChannelResult& r) {
        r.success(1);
        // Comes after the success, so neither the kind nor the value of the reply may change.
        r.error(QStringLiteral("LATE"), QStringLiteral("x"));
    });
    const ZuvChannelReply reply = messenger.invoke(QStringLiteral("c"), QStringLiteral("m"));
    EXPECT_EQ(reply.kind, ZuvChannelReply::Kind::Success);
    EXPECT_EQ(reply.value.toInt(), 1);
}

TEST(MethodChannel, UnservedChannelSaysSo)
{
    ZuvChannelMessenger messenger;
    // Differs from NotImplemented, which means that a handler ran but did not know the method.
    EXPECT_EQ(messenger.invoke(QStringLiteral("nobody"), QStringLiteral("m")).kind, ZuvChannelReply::Kind::NoChannel);
    // Installed only to be removed again, which shows that removal takes effect and not just that
    // the name was never known.
    messenger.setHandler(QStringLiteral("c"), [](const QString&, const QVariant&, ZuvChannelResult& r) { r.success(); });
    messenger.removeHandler(QStringLiteral("c"));
    EXPECT_FALSE(messenger.hasHandler(QStringLiteral("c")));
}
