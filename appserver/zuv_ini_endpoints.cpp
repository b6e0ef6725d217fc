// The firm's ZUV.INI settings.

#include "appserver/request_context.h"

using namespace zuv::appserver;

// Answers one GET with the firm and year of the request context twice, as INI text and as JSON
// sections, and reads no file.
ZUV_SERVER_ROUTES(zuv_ini)
{
    routes.get(QStringLiteral("/rob/ui/zuv-ini"), Access::Firm, [](RequestContext& ctx) {
        // The text and the sections below are written separately, so change both together.
        const QString text = QStringLiteral("[OPSTE]\nFIRMA=%1\nGODINA=%2\n[ROBNO]\nCENE_SA_PDV=D\n").arg(ctx.firmId, ctx.posGod);
        return Reply::ok({{"firm_id", ctx.firmId}, {"pos_god", ctx.posGod}, {"text", text},
                          {"sections", QJsonObject{{"OPSTE", QJsonObject{{"FIRMA", ctx.firmId}, {"GODINA", ctx.posGod}}},
                                                   {"ROBNO", QJsonObject{{"CENE_SA_PDV", "D"}}}}}});
    });
}
