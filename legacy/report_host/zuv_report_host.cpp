/*
 * Routes POST and GET report requests by the end of their path. Signals, status and PDF requests
 * for "local-" jobs go to m_jobs, menus and job starts go through start(), and the rest is handed
 * to m_transport. start() needs the program folder, then the server's context, then the report
 * entry before zuvStartReport() can run, and a ZuvError from any of these steps becomes a 422
 * reply. The job table is the state shared between calls: a job started by one request is found
 * there by later ones, by id and owner.
 */
#include "legacy/report_host/zuv_report_host.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/report_host/zuv_apl_local.h"
#include "legacy/report_host/zuv_report_run.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace zuv {

namespace {

// Drops the query, so that the "ends with" tests and the patterns anchored with $ see the path
// alone.
QString pathOf(const QString& address)
{
    return QUrl(address).path();
}

// Query values with "+" read as a blank, as the server reads them.
QHash<QString, QString> queryOf(const QString& address)
{
    // The query has to stay encoded here: "a+b%2Bc" becomes "a%20b%2Bc" and then decodes to "a
    // b+c". Decoding first would turn the real plus into a blank as well. If a key is repeated,
    // the last value wins.
    QString raw = QUrl(address).query(QUrl::FullyEncoded);
    raw.replace(u'+', QStringLiteral("%20"));
    QHash<QString, QString> values;
    for (const auto& [key, value] : QUrlQuery(raw).queryItems(QUrl::FullyDecoded))
        values.insert(key, value);
    return values;
}

bool endsWithAny(const QString& path, const QStringList& ends)
{
    for (const QString& end : ends)
        if (path.endsWith(end))
            return true;
    return false;
}

// Built the same way for starting, asking and signalling, so one caller gets equal owners in all
// three. A missing header or query value is left as empty text and is not refused here.
ZuvReportOwner ownerOf(const QString& address, const ZuvReportHost::Headers& headers)
{
    const auto query = queryOf(address);
    return {zuvAuthorizationHeader(headers), query.value(QStringLiteral("firm_id")), query.value(QStringLiteral("pos_god"))};
}

} // namespace

// The lookup is case-sensitive and knows just these two spellings. An "Authorization" entry that
// is present but empty still wins over "authorization".
QString zuvAuthorizationHeader(const ZuvReportHost::Headers& headers)
{
    if (headers.contains(QStringLiteral("Authorization")))
        return headers.value(QStringLiteral("Authorization"));
    return headers.value(QStringLiteral("authorization"));
}

ZuvReportHost::ZuvReportHost(Transport transport, AplFolder aplFolder)
    : m_transport(std::move(transport))
    , m_aplFolder(std::move(aplFolder))
{}

ZuvReportReply ZuvReportHost::post(const QString& address, const Headers& headers, const QByteArray& body)
{
    // The id needs at least one character after "local-" and may not contain a slash. A signal for
    // any other job id does not match and goes on to the server.
    static const QRegularExpression signal(QStringLiteral("/rob/reports/document-jobs/(local-[^/]+)/signal$"));
    const QString path = pathOf(address);
    if (const auto m = signal.match(path); m.hasMatch()) {
        const auto query = queryOf(address);
        ZuvReportSignal s{query.value(QStringLiteral("action")), query.value(QStringLiteral("question_id")),
                          query.value(QStringLiteral("answer")), std::nullopt};
        // An empty body leaves s.body unset, which makes ZuvReportSignal::value() fall back to the
        // "answer" query value.
        if (!body.isEmpty())
            s.body = body;
        return m_jobs.signal(m.captured(1), ownerOf(address, headers), s);
    }
    // A job start reads its input from the query and headers; the POST body is not passed on.
    if (endsWithAny(path, {report::kOrderJobs, report::kDocumentJobs, report::kFinanceJobs}))
        return start(address, headers, false);
    return m_transport("POST", address, headers, body);
}

ZuvReportReply ZuvReportHost::get(const QString& address, const Headers& headers)
{
    static const QRegularExpression job(QStringLiteral("/rob/reports/document-jobs/(local-[^/]+)(/pdf)?$"));
    const QString path = pathOf(address);
    if (endsWithAny(path, {report::kOrderMenu, report::kDocumentMenu, report::kFinanceMenu}))
        return start(address, headers, true);
    // Group 2 is "/pdf" or empty, which picks between the job's PDF and its status.
    if (const auto m = job.match(path); m.hasMatch()) {
        const ZuvReportOwner owner = ownerOf(address, headers);
        return m.captured(2).isEmpty() ? m_jobs.status(m.captured(1), owner) : m_jobs.pdf(m.captured(1), owner);
    }
    return m_transport("GET", address, headers, {});
}

// Shared by menus and job starts; the two differ in the context route and in the job id handed on.
ZuvReportReply ZuvReportHost::start(const QString& address, const Headers& headers, bool menu)
{
    static const QRegularExpression reportPath(QStringLiteral("/(rob/reports|fin/nalozi/reports)/"));
    const auto query = queryOf(address);
    // Keeps what stands before the report path, so an address ending in "/app/rob/reports/..."
    // gives a base ending in "/app". The local context routes are appended to it.
    const QString base = address.left(address.indexOf(reportPath));
    const ZuvReportOwner owner = ownerOf(address, headers);
    try {
        // Checked before the server is asked, so a client without a program folder is refused
        // without a network call.
        const QString folder = m_aplFolder ? m_aplFolder() : QString();
        if (folder.isEmpty())
            throw ZuvError(QStringLiteral("Lokalni APL nije podešen"));

        // Names absent from the query stay out of the object, while a name given with an empty
        // value is sent as empty text.
        QJsonObject document;
        for (const char* name : {"vnal", "nalog", "vrsta", "sifoj", "broj", "report_kind", "aop_form", "aop_parameters"})
            if (query.contains(QLatin1String(name)))
                document.insert(QLatin1String(name), query.value(QLatin1String(name)));
        const QJsonObject common{{QStringLiteral("firm_id"), owner.firmId},
                                 {QStringLiteral("pos_god"), owner.posGod},
                                 {QStringLiteral("document"), document},
                                 {QStringLiteral("local_apl"), true}};
        // A fresh set of headers: of the caller's own, just the authorization travels on.
        Headers sent;
        if (!owner.authorization.isEmpty())
            sent.insert(QStringLiteral("Authorization"), owner.authorization);
        sent.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        // Fields given for one request override common fields of the same name, because they are
        // inserted later into a copy.
        auto request = [this, base, common, sent](const QString& route, const QJsonObject& fields) {
            QJsonObject body = common;
            for (auto it = fields.begin(); it != fields.end(); ++it)
                body.insert(it.key(), it.value());
            const ZuvReportReply reply = m_transport("POST", base + QStringLiteral("/rob/reports/local/") + route, sent,
                                                     QJsonDocument(body).toJson(QJsonDocument::Compact));
            const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
            // The server's status is not passed through: a 403 with a detail text reaches the
            // caller as a 422 with that same text.
            if (reply.status != 200) {
                const QString detail = reply.detail();
                throw ZuvError(detail.isEmpty() ? QStringLiteral("Server je vratio grešku %1").arg(reply.status) : detail);
            }
            if (!doc.isObject())
                throw ZuvError(QStringLiteral("Server je vratio neispravan odgovor."));
            return doc.object();
        };

        QJsonObject context = request(menu ? QStringLiteral("menu-context") : QStringLiteral("context"),
                                      {{QStringLiteral("defer_totals"), true}});
        // toInt(-1) yields -1 for a missing value, for the text "1" and for 1.5, so each of them
        // is refused.
        if (context.value(QStringLiteral("protocol")).toInt(-1) != 1 || !context.value(QStringLiteral("protocol")).isDouble())
            throw ZuvError(QStringLiteral("Nepodržana verzija protokola izveštaja"));
        auto apl = std::make_shared<ZuvAplLocal>(folder, owner.firmId,
                                                 context.value(QStringLiteral("user")).toVariant().toString());
        // The pointer aims at the sources inside apl but shares ownership of apl itself, so the
        // run can keep the sources after this function returns.
        std::shared_ptr<ZuvSources> sources(apl, &apl->sources());
        QString entry = query.value(QStringLiteral("report_entry")).trimmed();
        // Must come before the context is copied into start below, or the run would not see the
        // entry.
        context.insert(QStringLiteral("entry"), zuvReportEntry(*sources, context, entry, folder));

        ZuvReportStart start;
        start.sources = sources;
        start.context = context;
        // A missing parameter counts as an empty list; malformed choices raise ZuvError and end in
        // the 422 below.
        start.choices = zuvReportChoices(query.value(QStringLiteral("choices"), QStringLiteral("[]")));
        start.operatorName = query.value(QStringLiteral("ui_operator_name"));
        start.operatorEmail = query.value(QStringLiteral("ui_operator_email"));
        start.operatorCode = query.value(QStringLiteral("ui_operator_code"));
        // A menu passes an empty job id. A job start gets a new "local-" id, the form that get()
        // and post() recognise in later addresses.
        return zuvStartReport(m_jobs, std::move(start), menu, menu ? QString() : zuvLocalJobId(), owner);
    } catch (const ZuvError& e) {
        return ZuvReportReply::refusal(422, e.message());
    }
}

} // namespace zuv
