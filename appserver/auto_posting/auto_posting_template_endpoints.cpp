// The template library of automatic posting: one list of named templates per user (shared by all
// of the user's firms), read and saved whole over its revision. Both the outgoing setup and the
// schema editor keep their templates here. The entries are checked by the shared template codec and
// stored in their portable form; their expressions are kept as text and never run here.
//
// Table in the central database: ap_templates(owner, revision, templates_json).

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/auto_posting/bank_source.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"

#include "auto_posting/engine/auto_posting_setup_template.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using namespace zuv::appserver;

namespace {

struct Library
{
    qint64 revision = 0;
    QJsonArray templates;
};

Library readLibrary(sql::Database& central, const QString& owner)
{
    const auto rows = central.query(QStringLiteral("SELECT revision, templates_json FROM ap_templates WHERE owner = ?"), {owner});
    if (rows.isEmpty())
        return {};
    return {rows[0][0].toLongLong(), QJsonDocument::fromJson(rows[0][1].toUtf8()).array()};
}

Reply templatesRead(RequestContext& ctx)
{
    requireAutoPostingSourceLetter(ctx);
    sql::Database& central = ctx.server.central();
    ensureAutoPostingTemplateTable(central);
    const Library library = readLibrary(central, ctx.userId);
    return Reply::ok({{"templates", library.templates},
                      {"revision", QString::number(library.revision)},
                      {"can_save", autoPostingCanSaveUser(ctx)}});
}

Reply templatesSave(RequestContext& ctx)
{
    // The library is the user's, like his standard values: a read-only link does not bar it.
    requireAutoPostingSourceLetter(ctx);
    if (!autoPostingCanSaveUser(ctx))
        throw HttpError(403, QStringLiteral("Šablone USER-a može da snima supervisor."));
    const QJsonValue templates = ctx.body().value(QStringLiteral("templates"));
    QJsonArray stored;
    try {
        stored = checkedAutoPostingTemplateLibrary(templates);
    } catch (const AppError& e) {
        throw HttpError(400, e.message());
    }
    sql::Database& central = ctx.server.central();
    ensureAutoPostingTemplateTable(central);
    sql::Transaction tx(central);
    const Library library = readLibrary(central, ctx.userId);
    const QJsonValue revision = ctx.body().value(QStringLiteral("revision"));
    const QString sent = revision.isString() ? revision.toString() : revision.isDouble() ? QString::number(revision.toInteger()) : QString();
    if (sent != QString::number(library.revision))
        throw HttpError(409, QStringLiteral("Šabloni su u međuvremenu promenjeni na drugom mestu. Osvežite ih i pokušajte ponovo."));
    const qint64 next = library.revision + 1;
    central.execute(QStringLiteral("INSERT OR REPLACE INTO ap_templates(owner, revision, templates_json) VALUES(?, ?, ?)"),
                    {ctx.userId, next, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))});
    tx.commit();
    return Reply::ok({{"templates", stored}, {"revision", QString::number(next)}});
}

} // namespace

void zuv::appserver::ensureAutoPostingTemplateTable(sql::Database& central)
{
    central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ap_templates(owner TEXT PRIMARY KEY, revision INTEGER NOT NULL,"
                                   " templates_json TEXT NOT NULL)"));
}

void zuv::appserver::requireAutoPostingSourceLetter(RequestContext& ctx)
{
    const QString source = ctx.bodyString(QStringLiteral("source"));
    const QString letter = source == u"SEF" || source == u"OUT" ? QStringLiteral("e")
                           : source == u"FISK"                  ? QStringLiteral("x")
                           : source == u"BANK"                  ? QStringLiteral("F")
                                                                : QString();
    if (letter.isEmpty())
        throw HttpError(400, QStringLiteral("Nepoznat izvor knjiženja: ") + source);
    if (!ctx.access.apl.contains(letter))
        throw HttpError(403, QStringLiteral("Nemate pravo na knjiženje dokumenata izvora ") + source + u'.');
}

ZUV_SERVER_ROUTES(auto_posting_templates)
{
    routes.post(QStringLiteral("/auto-posting/templates/read"), Access::Firm, templatesRead);
    routes.post(QStringLiteral("/auto-posting/templates/save"), Access::Firm, templatesSave, RouteOptions{Lane::Quick, mebibytes(16)});
}
