// What the opening of a firm asks of the work server beyond its code lists.
#include "appserver/http/request_context.h"
#include "appserver/http/zuv_server_routes.h"

namespace zuv::appserver {

ZUV_SERVER_ROUTES(firm_opening)
{
    // The goods documents' link store needs no preparation here; the call confirms firm and year.
    routes.post(QStringLiteral("/rob/document-links/init"), Access::Firm, [](RequestContext& ctx) {
        return Reply::ok({{"firm_id", ctx.firmId}, {"pos_god", ctx.posGod}});
    });
}

} // namespace zuv::appserver
