// Only with --test-faults: tests make a route answer with a given status, body or delay, so that
// the client's failure paths meet a real server.

#include "appserver/request_context.h"

using namespace zuv::appserver;

namespace {
// Two public routes let a test hand the server object a fault for a method and path, or have it
// cleared. Being public, both run the testFaults check before anything else, so without that
// setting they answer 404 and change nothing.
void requireFaultMode(RequestContext& ctx)
{
    if (!ctx.server.config().testFaults)
        throw HttpError(404, QStringLiteral("Not found"));
}
} // namespace

ZUV_SERVER_ROUTES(test_faults)
{
    routes.post(QStringLiteral("/__faults/set"), Access::Public, [](RequestContext& ctx) {
        requireFaultMode(ctx);
        const QJsonObject& b = ctx.body();
        Fault f;
        f.status = b.value(QStringLiteral("status")).toInt(500);
        f.body = b.value(QStringLiteral("body")).toString().toUtf8();
        // When present, body_base64 replaces body, even if it decodes to nothing; this carries
        // bytes that JSON text cannot hold. With body "a" and body_base64 "Yg==", the fault's body
        // is "b".
        if (b.contains(QStringLiteral("body_base64")))
            f.body = QByteArray::fromBase64(b.value(QStringLiteral("body_base64")).toString().toLatin1());
        f.contentType = b.value(QStringLiteral("content_type")).toString(QStringLiteral("application/json")).toUtf8();
        f.delayMs = b.value(QStringLiteral("delay_ms")).toInt(0);
        f.times = b.value(QStringLiteral("times")).toInt(1);
        ctx.server.setFault(b.value(QStringLiteral("method")).toString(QStringLiteral("GET")),
                            b.value(QStringLiteral("path")).toString(), f);
        return Reply::ok();
    });
    routes.post(QStringLiteral("/__faults/clear"), Access::Public, [](RequestContext& ctx) {
        requireFaultMode(ctx);
        ctx.server.clearFaults();
        return Reply::ok();
    });
}
