// The report service: the report-job protocol answered by the server itself. Menus and jobs run the
// firm's legacy report programs from its APL folder (firms/<firm>/APL) with the same engine as a
// workstation; the report context the service runs with is also what "context" and
// "menu-context" give a workstation that runs the programs itself. Jobs belong to the caller's
// token, firm and year; anybody else is answered as if the job did not exist.

#include "appserver/reports/master_grant.h"
#include "appserver/reports/report_design.h"
#include "appserver/erac/erac_document_session.h"
#include "appserver/finance/fin_support.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include <QHttpServerRequest>
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/host/zuv_report_editor.h"
#include "reports/host/zuv_report_run.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

using namespace zuv::appserver;

namespace {

Reply toReply(const zuv::ZuvReportReply& reply)
{
    return Reply::raw(reply.status, reply.body, reply.contentType);
}

QString aplFolder(RequestContext& ctx)
{
    return QDir(ctx.server.config().dataDir).filePath(QStringLiteral("firms/") + ctx.firmId + QStringLiteral("/APL"));
}

// The document a request names: the body's `document` (the workstation's common body), else the
// document fields of the query.
QJsonObject requestDocument(RequestContext& ctx)
{
    if (ctx.body().value(QStringLiteral("document")).isObject())
        return ctx.body().value(QStringLiteral("document")).toObject();
    QJsonObject document;
    for (const char* name : {"vnal", "nalog", "vrsta", "sifoj", "broj", "report_kind", "aop_form", "aop_parameters"})
        if (ctx.hasQuery(QLatin1String(name)))
            document.insert(QLatin1String(name), ctx.query(QLatin1String(name)));
    return document;
}

QString documentText(const QJsonObject& document, const char* name)
{
    const QJsonValue v = document.value(QLatin1String(name));
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// The goods document of the firm year that the key names: its partner, date and linked number
// join the header, its items (amounts exact) become the items. False when the year holds no such
// document. The caller reads it only as he reads the document itself: with the goods letter and
// the document's order kind.
bool goodsDocument(RequestContext& ctx, QJsonObject& header, QJsonArray& items)
{
    auto& db = ctx.firmDb();
    if (db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'rob_stavke'")).isEmpty())
        return false;
    const QVariantList key{header.value("VRSTA").toString().trimmed(), header.value("SIFOJ").toString().trimmed(),
                           header.value("BROJ").toString().trimmed()};
    const auto head = db.query(QStringLiteral("SELECT sifpp, datum, brdok, vnal FROM rob_dokumenti WHERE TRIM(vrsta) = ? AND TRIM(sifoj) = ? "
                                              "AND TRIM(broj) = ?"), key);
    if (head.isEmpty())
        return false;
    requireGoodsRead(ctx);
    requireKind(ctx, head[0][3]);
    const QDate date = zuv::appserver::robParseDate(head[0][1]);
    header.insert(QStringLiteral("SIFPP"), head[0][0]);
    header.insert(QStringLiteral("DATUM"), QJsonObject{{"$date", date.isValid() ? QJsonValue(date.toString(Qt::ISODate)) : QJsonValue()}});
    header.insert(QStringLiteral("BRDOK"), head[0][2]);
    // The partner as a print shows it: a run on the server has no code lists to search.
    const auto partner = db.query(QStringLiteral("SELECT naziv, pib, adresa, posta FROM s_pp WHERE TRIM(sifra) = ? LIMIT 1"),
                                  {head[0][0].trimmed()});
    const QStringList pp = partner.isEmpty() ? QStringList(4) : partner[0];
    header.insert(QStringLiteral("PP_NAZIV"), pp[0].trimmed());
    header.insert(QStringLiteral("PP_PIB"), pp[1].trimmed());
    header.insert(QStringLiteral("PP_ADRESA"), pp[2].trimmed());
    header.insert(QStringLiteral("PP_POSTA"), pp[3].trimmed());
    const auto number = [](const QString& text) { return QJsonObject{{"$number", text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed()}}; };
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr FROM rob_stavke "
                                                        "WHERE TRIM(vrsta) = ? AND TRIM(sifoj) = ? AND TRIM(broj) = ? ORDER BY rbr"), key))
        items.append(QJsonObject{{"RBR", number(r[0])}, {"SIFRA", r[1]}, {"NAZIV", r[2]}, {"JM", r[3]}, {"KOLICINA", number(r[4])},
                                 {"CENA", number(r[5])}, {"RABAT", number(r[6])}, {"POREZ", number(r[7])}, {"TBR", r[8]}});
    return true;
}

// The operator's rights as a run checks them: the application letters, whether the firm is read
// only and the application the run belongs to (goods unless the request names another), beside
// the code-list rights.
QJsonObject applicationRights(RequestContext& ctx)
{
    QJsonObject rights = ctx.access.rights;
    const QString current = ctx.body().value(QStringLiteral("application")).toString();
    rights.insert(QStringLiteral("apl"), ctx.access.apl);
    rights.insert(QStringLiteral("readonly"), ctx.access.readonly);
    rights.insert(QStringLiteral("current"), current.size() == 1 ? current : QStringLiteral("R"));
    return rights;
}

// The financial order the key names, when the finance window asks for its reports (report kind
// "fin_nalog"): read as finance reads it, with the finance letter and the order's kind. Its header
// joins the context's header and its ledger lines become the items, amounts exact.
bool financeOrder(RequestContext& ctx, const QJsonObject& document, QJsonObject& header, QJsonArray& items)
{
    const QString vnal = documentText(document, "vnal").trimmed();
    const QString nalog = documentText(document, "nalog").trimmed();
    if (documentText(document, "report_kind") != u"fin_nalog" || vnal.isEmpty() || nalog.isEmpty())
        return false;
    zuv::appserver::requireFinance(ctx, true);
    zuv::appserver::finRequireKind(ctx, vnal);
    zuv::sql::Database& db = zuv::appserver::financeDb(ctx);
    const std::optional<zuv::appserver::FinOrderHeader> order = zuv::appserver::findFinOrderHeader(db, vnal, nalog);
    if (!order)
        return false;
    header = QJsonObject{{"VNAL", vnal}, {"NALOG", order->number}, {"DATUM", QJsonObject{{"$date", order->datum.left(10)}}},
                         {"OPIS", order->opis}, {"STATUS", order->status}};
    const auto number = [](const QString& text) { return QJsonObject{{"$number", text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed()}}; };
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, konto, sifoj, subanal, brdok, vk, datum, dug, pot FROM fin_glk "
                                                        "WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rbr, id"),
                                         {vnal, nalog}))
        items.append(QJsonObject{{"RBR", number(r[0])}, {"KONTO", r[1]}, {"SIFOJ", r[2]}, {"SUBANAL", r[3]}, {"BRDOK", r[4]},
                                 {"VK", r[5]}, {"DATUM", QJsonObject{{"$date", r[6].left(10)}}}, {"DUG", number(r[7])},
                                 {"POT", number(r[8])}});
    return true;
}

// The report context of the caller's firm, year and document.
QJsonObject reportContext(RequestContext& ctx)
{
    const QJsonObject document = requestDocument(ctx);
    const auto firm = ctx.server.central().query(QStringLiteral("SELECT naziv FROM firms WHERE firm_id = ?"), {ctx.firmId});
    const QString vrsta = documentText(document, "vrsta");
    QJsonArray candidates;
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9_]{1,8}$"));
    if (code.match(vrsta.trimmed()).hasMatch())
        candidates.append(QStringLiteral("DOK_") + vrsta.trimmed().toUpper() + QStringLiteral(".MNU"));

    QJsonObject header{{"VRSTA", vrsta}, {"SIFOJ", documentText(document, "sifoj")}, {"BROJ", documentText(document, "broj")}};
    QJsonArray items;
    // A financial order has its own menu before the firm's general one.
    const bool order = financeOrder(ctx, document, header, items);
    if (order)
        candidates.append(QStringLiteral("NALOG.MNU"));
    candidates.append(QStringLiteral("IZVESTAJI.MNU"));
    // Items are those of the document named, read with its rights; a run of no document (a
    // firm's general reports) has none, and never the firm's articles with their prices.
    if (!order)
        goodsDocument(ctx, header, items);
    return {{"protocol", 1},
            {"readonly", ctx.access.readonly},
            {"user", ctx.userId},
            {"entry_candidates", candidates},
            {"base_sql", QJsonObject{{"text", ctx.server.baseSqlText()}}},
            {"header", header},
            {"items", items},
            {"costs", QJsonArray()},
            {"totals", QJsonArray()},
            // A workstation that asks for it reads the totals only when a program first uses them.
            {"totals_deferred", ctx.body().value(QStringLiteral("defer_totals")) == QJsonValue(true)},
            {"variables", QJsonObject{{"FIRMA", firm.isEmpty() ? QString() : firm[0][0]}, {"POS_GOD", ctx.posGod}}},
            {"application_rights", applicationRights(ctx)},
            {"operator", ctx.operId},
            {"parameter_defaults", QJsonObject()},
            {"report_args", QJsonArray()}};
}

zuv::ZuvReportOwner ownerOf(const RequestContext& ctx)
{
    return {ctx.token, ctx.firmId, ctx.posGod};
}

// The job id of a status, PDF or signal path.
QString jobIdOf(const RequestContext& ctx)
{
    static const QRegularExpression pattern(QStringLiteral("^/rob/reports/document-jobs/([^/]+)(/pdf|/signal)?$"));
    return pattern.match(ctx.path()).captured(1);
}

Reply start(RequestContext& ctx, zuv::ZuvReportJobs& jobs, bool menu)
{
    try {
        QJsonObject context = reportContext(ctx);
        const QString folder = aplFolder(ctx);
        auto apl = std::make_shared<zuv::ZuvAplLocal>(folder, ctx.firmId, ctx.userId);
        std::shared_ptr<zuv::ZuvSources> sources(apl, &apl->sources());
        context.insert(QStringLiteral("entry"),
                       zuv::zuvReportEntry(*sources, context, ctx.query(QStringLiteral("report_entry")), QStringLiteral("APL")));
        zuv::ZuvReportStart s;
        s.sources = sources;
        s.context = context;
        s.choices = zuv::zuvReportChoices(ctx.hasQuery(QStringLiteral("choices")) ? ctx.query(QStringLiteral("choices"))
                                                                                  : QStringLiteral("[]"));
        s.operatorName = ctx.query(QStringLiteral("ui_operator_name"));
        s.operatorEmail = ctx.query(QStringLiteral("ui_operator_email"));
        s.operatorCode = ctx.query(QStringLiteral("ui_operator_code"));
        return toReply(zuv::zuvStartReport(jobs, std::move(s), menu, QStringLiteral("srv-") + randomToken(12), ownerOf(ctx)));
    } catch (const zuv::ZuvError& e) {
        return toReply(zuv::ZuvReportReply::refusal(422, e.message()));
    }
}

// Names one "source-resolve" may ask at once.
constexpr qsizetype kMaxResolved = 2000;
// What "Formatiraj" may add to a program beyond its own size again.
constexpr qsizetype kFormatRoom = 1 << 20;

// The answer over the firm's program folder; its refusals with the status given.
Reply programFolderReply(RequestContext& ctx, const std::function<QJsonObject(zuv::ZuvAplLocal&)>& answer, int refusal = 400)
{
    try {
        zuv::ZuvAplLocal apl(aplFolder(ctx), ctx.firmId, ctx.userId);
        return Reply::json(answer(apl));
    } catch (const zuv::ZuvError& e) {
        throw HttpError(refusal, e.message());
    }
}

} // namespace

ZUV_SERVER_ROUTES(reports_service)
{
    // One job table per server, owned by its routes.
    auto jobs = std::make_shared<zuv::ZuvReportJobs>();
    for (const QString& path : {zuv::report::kOrderMenu, zuv::report::kDocumentMenu, zuv::report::kFinanceMenu})
        routes.get(path, Access::Firm, [jobs](RequestContext& ctx) { return start(ctx, *jobs, true); });
    for (const QString& path : {zuv::report::kOrderJobs, zuv::report::kDocumentJobs, zuv::report::kFinanceJobs})
        routes.post(path, Access::Firm, [jobs](RequestContext& ctx) { return start(ctx, *jobs, false); });
    // The router reads a path as a pattern (one route for every job id); a capture group would
    // have to take part in every match, so the optional part captures nothing.
    routes.get(QStringLiteral("/rob/reports/document-jobs/[^/]+(?:/pdf)?"), Access::Firm, [jobs](RequestContext& ctx) {
        const QString id = jobIdOf(ctx);
        return toReply(ctx.path().endsWith(u"/pdf") ? jobs->pdf(id, ownerOf(ctx)) : jobs->status(id, ownerOf(ctx)));
    });
    routes.post(QStringLiteral("/rob/reports/document-jobs/[^/]+/signal"), Access::Firm, [jobs](RequestContext& ctx) {
        zuv::ZuvReportSignal signal{ctx.query(QStringLiteral("action")), ctx.query(QStringLiteral("question_id")),
                                    ctx.query(QStringLiteral("answer")), std::nullopt};
        const QByteArray body = ctx.request.body();
        if (!body.trimmed().isEmpty())
            signal.body = body;
        return toReply(jobs->signal(jobIdOf(ctx), ownerOf(ctx), signal));
    });
    // Who may open report definitions in the editor: the main operator of a firm that is not read-only.
    routes.post(QStringLiteral("/rob/reports/local/editor-access"), Access::Firm, [](RequestContext& ctx) {
        const bool readonly = ctx.access.readonly || !ctx.isMainOperator();
        if (ctx.body().value(QStringLiteral("write")).toBool() && readonly)
            throw HttpError(403, QStringLiteral("Operater nema pravo izmene izveštaja"));
        return Reply::ok({{"readonly", readonly}, {"user", ctx.userId}});
    });
    // The e-invoice document services of a run: their session. A large request (an attachment
    // staged with it) arrives as a multipart form with the JSON in its "payload" file.
    routes.post(QStringLiteral("/rob/reports/local/document-capability"), Access::Authenticated, [](RequestContext& ctx) {
        QJsonObject body;
        if (ctx.request.value("Content-Type").toLower().startsWith("multipart/form-data")) {
            const support::MultipartForm form = support::parseMultipart(ctx);
            const QJsonDocument doc = QJsonDocument::fromJson(form.file);
            if (!doc.isObject())
                throw HttpError(400, QStringLiteral("Zahtev servisa dokumenta nije ispravan."));
            body = doc.object();
        } else {
            body = ctx.body();
        }
        support::selectFirmOf(ctx, body.value(QStringLiteral("firm_id")).toVariant().toString(),
                              body.value(QStringLiteral("pos_god")).toVariant().toString());
        // The run's document workspace: no work files yet, the document's stored variables and
        // the name of the workstation's copy of them.
        const auto workspace = [&ctx, &body] {
            const QJsonObject document = body.value(QStringLiteral("document")).toObject();
            const QJsonObject key{{"vrsta", documentText(document, "vrsta")}, {"sifoj", documentText(document, "sifoj")},
                                  {"broj", documentText(document, "broj")}};
            const QByteArray digest = QCryptographicHash::hash(QJsonDocument(key).toJson(QJsonDocument::Compact) + ctx.firmId.toUtf8()
                                                                   + ctx.posGod.toUtf8(),
                                                               QCryptographicHash::Sha256);
            return QJsonObject{{"files", QJsonArray()}, {"variables", support::documentVariables(ctx, key)},
                               {"basename", QStringLiteral("D") + QString::fromLatin1(digest.toHex().left(18))}};
        };
        const QString operation = body.value(QStringLiteral("operation")).toString();
        if (body.value(QStringLiteral("application")).toString() == u"e")
            return eracDocumentCapability(ctx, body, operation == u"open" ? workspace() : QJsonObject());
        if (operation == u"open")
            return Reply::ok({{"session", randomToken(16)},
                              {"config", QJsonObject{{"application", body.value(QStringLiteral("application")).toString()}}},
                              {"workspace", workspace()}});
        if (operation == u"close" || operation == u"keepalive")
            return Reply::ok();
        throw HttpError(400, QStringLiteral("Nepodržana operacija servisa dokumenta: ") + operation);
    }, {Lane::Quick, mebibytes(16)}); // staged attachments: up to 8 MiB each, in Base64
    // The report editor on the firm's own program folder (a workstation in a signed-asset session
    // edits here): the same rules as on a workstation, programs edited only by the main operator
    // of a firm that is not read-only.
    for (const QString& operation : {QStringLiteral("open"), QStringLiteral("save"), QStringLiteral("create")})
        routes.post(QStringLiteral("/rob/reports/editor/") + operation, Access::Firm, [operation](RequestContext& ctx) {
            const bool readonly = ctx.access.readonly || !ctx.isMainOperator();
            if (operation != u"open") {
                ctx.requireWritable();
                if (readonly)
                    throw HttpError(403, QStringLiteral("Operater ima samo pravo pregleda"));
                // The shared programs apply to every firm: a write there needs the MASTER grant.
                if (ctx.body().value(QStringLiteral("scope")).toString() == u"shared"
                    && !validMasterGrant(ctx, ctx.body().value(QStringLiteral("master_grant"))))
                    throw HttpError(428, QStringLiteral("Izmena zajedničkog izveštaja traži MASTER lozinku centrale."));
            }
            const auto check = [](const QString&, const QJsonObject& fields) {
                return programCheck(fields.value(QStringLiteral("file")).toString(), fields.value(QStringLiteral("text")).toString());
            };
            return programFolderReply(ctx, [&](zuv::ZuvAplLocal& apl) {
                // Short revisions: a large program's open does not carry its content twice more.
                return zuv::zuvReportEditor(apl, operation, ctx.body(), check,
                                            {{"readonly", readonly}, {"user", ctx.userId}, {"revision_form", "digest"}});
            }, 422);
        });
    // The editor's check of a program text: blocks, expressions, a menu's or a layout's grammar.
    routes.post(QStringLiteral("/rob/reports/editor/check"), Access::Firm, [](RequestContext& ctx) {
        const QString file = ctx.body().value(QStringLiteral("file")).toString();
        const QString text = ctx.body().value(QStringLiteral("text")).toString();
        QJsonObject analysis = programCheck(file, text);
        // "Formatiraj": a program or a layout whose blocks close comes back indented; any other text as it was,
        // and so does one whose indentation would make it more than twice its size and a megabyte
        // (thousands of nested blocks), which no reader of the editor could follow anyway.
        if (ctx.body().value(QStringLiteral("format")).toBool()) {
            const bool program = file.endsWith(u".CMD", Qt::CaseInsensitive) || file.endsWith(u".IO", Qt::CaseInsensitive);
            const bool layout = file.endsWith(u".FRP", Qt::CaseInsensitive);
            std::optional<QString> formatted;
            if (!analysis.value(QStringLiteral("has_errors")).toBool()) {
                if (program)
                    formatted = formatProgramWithin(text, 2 * text.size() + kFormatRoom);
                else if (layout)
                    formatted = formatLayoutWithin(text, 2 * text.size() + kFormatRoom);
            }
            analysis.insert(QStringLiteral("text"), formatted.value_or(text));
        }
        return Reply::ok(analysis);
    });
    // The section view's changes: a menu option added, deleted, hidden or moved, and a parameter
    // definition as records and back. Nothing is written; the editor saves the text it gets.
    routes.post(QStringLiteral("/rob/reports/editor/design"), Access::Firm, [](RequestContext& ctx) {
        if (ctx.access.readonly || !ctx.isMainOperator())
            throw HttpError(403, QStringLiteral("Operater ima samo pravo pregleda"));
        const QJsonObject body = ctx.body();
        const QString action = body.value(QStringLiteral("action")).toString();
        if (action == u"parameters_decode")
            return Reply::ok({{"items", decodeParameters(body.value(QStringLiteral("text")).toString())}, {"catalog", parameterCatalog()}});
        if (action == u"parameters_encode") {
            if (!body.value(QStringLiteral("items")).isArray())
                throw HttpError(400, QStringLiteral("Nedostaje spisak parametara."));
            return Reply::ok({{"text", encodeParameters(body.value(QStringLiteral("items")).toArray())}});
        }
        const QString file = body.value(QStringLiteral("file")).toString();
        const ZuvDesignResult result = designMenu(file, body.value(QStringLiteral("text")).toString(), action, body.value(QStringLiteral("index")));
        QJsonObject reply = programCheck(file, result.text);
        reply.insert(QStringLiteral("text"), result.text);
        reply.insert(QStringLiteral("focus"), result.focus);
        return Reply::ok(reply);
    });
    // The totals of the document, asked for when a program first uses them.
    routes.post(QStringLiteral("/rob/reports/local/document-totals"), Access::Firm, [](RequestContext& ctx) {
        zuv::ZuvNumber total;
        for (const QJsonValue& item : reportContext(ctx).value(QStringLiteral("items")).toArray())
            total = total + zuv::ZuvNumber::parse(item.toObject().value(QStringLiteral("CENA")).toObject().value(QStringLiteral("$number")).toString());
        return Reply::json({{"alias", "R_TOT"},
                            {"rows", QJsonArray{QJsonObject{{"UKUPNO", QJsonObject{{"$number", total.toString()}}}}}}});
    });
    // The program files of a workstation's run, from the firm's own APL folder: plain legacy names
    // only (the program folder's path rules refuse climbing, drive letters, links and other firms'
    // and users' folders).
    routes.post(QStringLiteral("/rob/reports/local/source"), Access::Firm, [](RequestContext& ctx) {
        return programFolderReply(ctx, [&](zuv::ZuvAplLocal& apl) {
            return apl.source(ctx.body().value(QStringLiteral("file")).toString());
        });
    });
    routes.post(QStringLiteral("/rob/reports/local/source-resolve"), Access::Firm, [](RequestContext& ctx) {
        const QJsonValue files = ctx.body().value(QStringLiteral("files"));
        if (!files.isArray() || files.toArray().size() > kMaxResolved)
            throw HttpError(400, QStringLiteral("Neispravan spisak fajlova"));
        return programFolderReply(ctx, [&](zuv::ZuvAplLocal& apl) { return apl.resolveMany(files.toArray()); });
    });
    for (const QString& route : {QStringLiteral("context"), QStringLiteral("menu-context")})
        routes.post(QStringLiteral("/rob/reports/local/") + route, Access::Firm,
                    [](RequestContext& ctx) { return Reply::json(reportContext(ctx)); });
}
