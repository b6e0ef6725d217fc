/*
 * Client for the finance endpoints: it sends lookups as GET and reports as POST, checks the reply
 * and turns its JSON into typed rows. A public call goes through get() or post(), which run the
 * HTTP exchange through runAsync and await it, then through lookupReply() or reportReply(), which
 * throw AppError unless the body is an object with ok set to true. Row lists are then read with
 * finReplyRows(), which lower-cases the keys, and the fin_coerce readers, which decide how loosely
 * a value is taken. The partner report and the exchange posting hand back the raw reply object
 * instead and shorten the error text.
 */
#include "finance/reports/api/fin_api.h"

#include <QRegularExpression>
#include "platform/zuv_json_number.h"

#include "app/server/http_client.h"
#include "app/server/zuv_code_rules.h"
#include "app/server/zuv_code_rules_source.h"
#include "finance/reports/rules/fin_report_rules.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <cmath>

namespace zuv {

namespace {

// A missing key gives an Undefined value, which shownUnlessFalse() tells apart from a false one.
QJsonValue valueOf(const QJsonObject& row, const char* key)
{
    return row.value(QLatin1StringView(key));
}

QString textForm(const QJsonValue& v)
{
    return zuvJsonScalarText(v);
}

// The lookups share one row shape and differ in the key that holds the code: "vnal" for
// vrsteNaloga(), "sifra" for the others.
QList<FinCode> codes(const QJsonObject& reply, const char* codeKey)
{
    QList<FinCode> out;
    for (const QJsonObject& r : finReplyRows(reply))
        out.append(FinCode{fin_coerce::keyText(r, codeKey), fin_coerce::text(r, "naziv"), fin_coerce::text(r, "email")});
    return out;
}

} // namespace

namespace fin_coerce {

// Not trimmed, unlike text(): blanks in a code may be part of it, so " 12" and "12" stay different
// codes.
QString keyText(const QJsonObject& row, const char* key)
{
    return textForm(valueOf(row, key));
}

QString text(const QJsonObject& row, const char* key)
{
    return textForm(valueOf(row, key)).trimmed();
}

ZuvDecimal amount(const QJsonObject& row, const char* key)
{
    return finance::finAmountOf(valueOf(row, key));
}

// A JSON number is cut toward zero, so 3.9 gives 3 and -3.9 gives -3. A text must be a whole
// number from end to end: " 12 " gives 12, while "12.5" and an empty text give 0.
qint64 integer(const QJsonObject& row, const char* key)
{
    const QJsonValue v = valueOf(row, key);
    if (v.isDouble())
        return qint64(std::trunc(v.toDouble()));
    bool ok = false;
    const qint64 n = textForm(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Accepts true, the number 1 and the text "true" in any letter case. Anything else is false,
// including the number 2, the text "1", null and a missing key.
bool truth(const QJsonObject& row, const char* key)
{
    const QJsonValue v = valueOf(row, key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() == 1;
    return v.isString() && v.toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// Takes nothing but a JSON true; the number 1 and the text "true", which truth() accepts, give
// false here.
bool strict(const QJsonObject& row, const char* key)
{
    const QJsonValue v = valueOf(row, key);
    return v.isBool() && v.toBool();
}

// A missing or null flag counts as shown, so a reply without these keys still shows its amounts. A
// flag that is present must be a JSON true: false gives false, and so does a number or a text.
bool shownUnlessFalse(const QJsonObject& row, const char* key)
{
    const QJsonValue v = valueOf(row, key);
    return v.isUndefined() || v.isNull() || (v.isBool() && v.toBool());
}

} // namespace fin_coerce

using namespace fin_coerce;

// The keys are looked up in lower case, so r should come from finReplyRows(). The show flags
// default to on, while bold and italic default to off.
FinBrutoBilansRow FinBrutoBilansRow::fromJson(const QJsonObject& r)
{
    FinBrutoBilansRow b;
    b.konto = keyText(r, "konto");
    b.naziv = text(r, "naziv");
    b.psDug = amount(r, "ps_dug");
    b.psPot = amount(r, "ps_pot");
    b.prDug = amount(r, "pr_dug");
    b.prPot = amount(r, "pr_pot");
    b.tDug = amount(r, "t_dug");
    b.tPot = amount(r, "t_pot");
    b.sDug = amount(r, "s_dug");
    b.sPot = amount(r, "s_pot");
    b.brojac = integer(r, "brojac");
    b.showPs = shownUnlessFalse(r, "show_ps");
    b.showPromet = shownUnlessFalse(r, "show_promet");
    b.showUkupno = shownUnlessFalse(r, "show_ukupno");
    b.textColor = text(r, "text_color");
    b.bold = strict(r, "bold");
    b.italic = strict(r, "italic");
    b.rowKind = text(r, "row_kind");
    return b;
}

// vnal and sifoj are read as codes and keep their blanks; the other texts are trimmed. Dates stay
// the texts the server sent, with no parsing here.
FinAnalitickaKarticaRow FinAnalitickaKarticaRow::fromJson(const QJsonObject& r)
{
    FinAnalitickaKarticaRow k;
    k.sortRank = integer(r, "sort_rank");
    k.vnal = keyText(r, "vnal");
    k.nalog = text(r, "nalog");
    k.rbr = integer(r, "rbr");
    k.sifoj = keyText(r, "sifoj");
    k.vk = text(r, "vk");
    k.brdok = text(r, "brdok");
    k.datum = text(r, "datum");
    k.datval = text(r, "datval");
    k.dug = amount(r, "dug");
    k.pot = amount(r, "pot");
    k.eracInvoiceId = text(r, "erac_invoice_id");
    k.eracDirection = text(r, "erac_direction");
    k.eracBrdok = text(r, "erac_brdok");
    k.eracPartner = text(r, "erac_partner");
    k.eracPib = text(r, "erac_pib");
    k.eracEserv = text(r, "erac_eserv");
    k.eracStatus = text(r, "erac_status");
    return k;
}

// One row type holds both the due and not yet due amounts and the fields of a single document. The
// kind is passed on as text, and nothing here checks that the filled fields agree with it.
FinPotrazivanjaObavezeRow FinPotrazivanjaObavezeRow::fromJson(const QJsonObject& r)
{
    FinPotrazivanjaObavezeRow p;
    p.subanal = keyText(r, "subanal");
    p.sifra = keyText(r, "sifra");
    p.naziv = text(r, "naziv");
    p.isteklaDug = amount(r, "istekla_dug");
    p.isteklaPot = amount(r, "istekla_pot");
    p.uValutiDug = amount(r, "u_valuti_dug");
    p.uValutiPot = amount(r, "u_valuti_pot");
    p.kind = text(r, "kind");
    p.opis = text(r, "opis");
    p.datum = text(r, "datum");
    p.datval = text(r, "datval");
    p.brdok = text(r, "brdok");
    p.vk = text(r, "vk");
    p.vnal = keyText(r, "vnal");
    p.nalog = text(r, "nalog");
    p.rbr = integer(r, "rbr");
    p.dug = amount(r, "dug");
    p.pot = amount(r, "pot");
    return p;
}

// A vnal of "10", a nalog of "25" and an rbr of 3 give "10-25/3". A row with a blank vnal has no
// such reference and gives an empty text rather than "-/0".
QString FinPotrazivanjaObavezeRow::nalogText() const
{
    if (vnal.trimmed().isEmpty())
        return {};
    return vnal.trimmed() + u'-' + nalog + u'/' + QString::number(rbr);
}

// Here vnal is trimmed just for the blank test and goes into the result with its blanks kept.
QString FinAnalitickaKarticaRow::nalogText() const
{
    if (vnal.trimmed().isEmpty())
        return {};
    return vnal + u'-' + nalog + u'/' + QString::number(rbr);
}

// Without a name the code stands alone, so no dash is left hanging after it.
QString FinCode::displayText() const
{
    return naziv.isEmpty() ? sifra : sifra + QStringLiteral("  —  ") + naziv;
}

// Gives the objects of the "rows" array with their keys in lower case. A missing "rows", or one
// that is not an array, gives an empty list, and elements that are not objects are skipped. The
// reply's own top-level keys are not changed, so callers must read those exactly as sent.
QList<QJsonObject> finReplyRows(const QJsonObject& reply)
{
    QList<QJsonObject> rows;
    for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const QStringList keys = o.keys();
        // A row whose keys are already lower case is taken as it is, without being rebuilt.
        if (std::none_of(keys.begin(), keys.end(), [](const QString& k) { return k != k.toLower(); })) {
            rows.append(o);
            continue;
        }
        QJsonObject lower;
        // insert() replaces an existing key, so of two keys that differ just in letter case the
        // one met later in this loop stays. Nested objects keep their keys.
        for (auto it = o.begin(); it != o.end(); ++it)
            lower.insert(it.key().toLower(), it.value());
        rows.append(lower);
    }
    return rows;
}

QStringList finReplyWarnings(const QJsonObject& reply)
{
    QStringList out;
    for (const QJsonValue& v : reply.value(QStringLiteral("warnings")).toArray()) {
        const QString t = textForm(v).trimmed();
        // Blank warnings are dropped, so the caller can treat a non-empty list as something to
        // show.
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

FinApi::FinApi(QString baseUrl)
    : m_baseUrl(std::move(baseUrl))
{
}

FinApi::FinApi(QString baseUrl, ZuvCodeRulesSource codeRules)
    : m_baseUrl(std::move(baseUrl))
    , m_codeRules(std::move(codeRules))
{
}

QString FinApi::uri(const QString& path, const server::ApiQuery& query) const
{
    QString base = m_baseUrl;
    // The paths used here begin with a slash, so one at the end of the base would be doubled.
    if (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + path);
    QUrlQuery q;
    for (const auto& [key, value] : query)
        if (value && !value->isEmpty())
            q.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(*value)));
    if (!q.isEmpty())
        url.setQuery(q.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

server::HttpHeaderList FinApi::headers(const QString& token, bool json)
{
    server::HttpHeaderList h{{"Accept", "application/json"}};
    if (json)
        h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // A token that already carries the scheme, in any letter case, is sent unchanged; "abc"
    // becomes "Bearer abc".
    const QString bearer = token.toLower().startsWith(u"bearer ") ? token : QStringLiteral("Bearer ") + token;
    h.append({"Authorization", bearer.toUtf8()});
    return h;
}

// The first non-blank text wins, with "detail" tried before "message". If neither gives one, or
// the body is not a JSON object, the raw body is the message.
QString FinApi::errorText(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        for (const char* key : {"detail", "message"}) {
            const QString t = textForm(doc.object().value(QLatin1StringView(key))).trimmed();
            if (!t.isEmpty())
                return t;
        }
    }
    return QString::fromUtf8(body);
}

// The checks run from the outside in: status, JSON syntax, object shape, then the ok flag. The
// path is used just to name the endpoint in the messages.
QJsonObject FinApi::lookupReply(const QString& path, int status, const QByteArray& body)
{
    if (status < 200 || status > 299)
        throw AppError(path + QStringLiteral(" HTTP ") + QString::number(status) + QStringLiteral(": ") + errorText(body));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // The parser's own message is thrown when the body does not even begin like JSON, such as an
    // HTML page. A broken body that begins with "{" or "[" falls through to the next check and
    // gets the message about a missing JSON object.
    if (error.error != QJsonParseError::NoError && !body.trimmed().startsWith('{') && !body.trimmed().startsWith('['))
        throw AppError(error.errorString());
    if (!doc.isObject())
        throw AppError(path + QStringLiteral(" nije vratio JSON objekat."));
    const QJsonObject o = doc.object();
    // ok must be a JSON true; a missing flag, 1 or "true" counts as a refusal.
    if (!(o.value(QStringLiteral("ok")).isBool() && o.value(QStringLiteral("ok")).toBool())) {
        // A null "detail" is passed over in favour of "message". Unlike errorText(), a value that
        // is present but blank is not skipped.
        for (const char* key : {"detail", "message"})
            if (o.contains(QLatin1StringView(key)) && !o.value(QLatin1StringView(key)).isNull())
                throw AppError(textForm(o.value(QLatin1StringView(key))));
        throw AppError(path + QStringLiteral(" ok=false"));
    }
    return o;
}

// The messages name /fin/izvestaj whichever path post() used, and serverWords() relies on that
// fixed beginning to strip it. trialBalance changes nothing but the message for a body that is not
// an object.
QJsonObject FinApi::reportReply(int status, const QByteArray& body, bool trialBalance)
{
    if (status < 200 || status > 299)
        throw AppError(QStringLiteral("/fin/izvestaj HTTP ") + QString::number(status) + QStringLiteral(": ") + errorText(body));
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        throw AppError(trialBalance ? QStringLiteral("/fin/izvestaj nije vratio JSON objekat.") : QStringLiteral("/fin/izvestaj ok=false"));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("ok")).isBool() && o.value(QStringLiteral("ok")).toBool())
        return o;
    for (const char* key : {"detail", "message"})
        if (o.contains(QLatin1StringView(key)) && !o.value(QLatin1StringView(key)).isNull())
            throw AppError(textForm(o.value(QLatin1StringView(key))));
    throw AppError(QStringLiteral("/fin/izvestaj ok=false"));
}

// The arguments are taken by value because the coroutine suspends: path is still needed after the
// await, when a caller's temporary could be gone.
QCoro::Task<QJsonObject> FinApi::get(QString path, server::ApiQuery query, QString token) const
{
    server::HttpRequest r;
    r.method = "GET";
    r.url = QUrl(uri(path, query));
    r.headers = headers(token, false);
    r.timeoutMs = kGetSeconds * 1000;
    // The lambda holds its own copy of the request and so does not depend on this coroutine's
    // frame.
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    QJsonObject reply = lookupReply(path, response.status, response.body);
    co_return reply;
}

QCoro::Task<QJsonObject> FinApi::post(server::JsonFields request, QString token, bool trialBalance, QString path) const
{
    // Warehouse and partner codes in the firm's stored form, the keys in the page's order.
    QString firmId, year;
    // A QJsonObject sorts its keys, so it serves just to hand the fields to the code rules; the
    // order to send stays in request. The same pass picks out the firm and year that select the
    // rules.
    QJsonObject plain;
    for (const auto& [key, value] : request) {
        plain.insert(key, value);
        if (key == u"firm_id")
            firmId = textForm(value);
        else if (key == u"pos_god")
            year = textForm(value);
    }
    const QJsonObject coded = m_codeRules.rules(token, m_baseUrl, firmId, year, path).report(plain);
    // Values are written back into the ordered list by key. A key that report() might add is not
    // sent, and one it left out would come back as Undefined.
    for (auto& [key, value] : request)
        value = coded.value(key);
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(uri(path));
    r.headers = headers(token, true);
    r.body = server::orderedJson(request);
    r.timeoutMs = kPostSeconds * 1000;
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    QJsonObject reply = reportReply(response.status, response.body, trialBalance);
    co_return reply;
}

QCoro::Task<FinInitInfo> FinApi::initInfo(QString firmId, QString year, QString token) const
{
    QCoro::Task<QJsonObject> call = get(QStringLiteral("/fin/init"), {{"firm_id", firmId}, {"pos_god", year}}, token);
    const QJsonObject reply = co_await std::move(call);
    // Filled by position, so these four values must keep the order of FinInitInfo's fields. The
    // keys are read from the reply itself, not from its rows, and must match in letter case.
    FinInitInfo info{text(reply, "glk_psnal"), truth(reply, "glk_oj"), keyText(reply, "operator_komer"), truth(reply, "restricted_by_komer")};
    co_return info;
}

// Asks for at most 200 entries, so a longer list has to be narrowed with search. An empty search
// is dropped by uri().
QCoro::Task<QList<FinCode>> FinApi::vrsteNaloga(QString firmId, QString year, QString token, QString search) const
{
    QCoro::Task<QJsonObject> call = get(QStringLiteral("/fin/vrste-naloga"),
                                        {{"firm_id", firmId}, {"pos_god", year}, {"search", search}, {"limit", QStringLiteral("200")}}, token);
    const QJsonObject reply = co_await std::move(call);
    QList<FinCode> out = codes(reply, "vnal");
    co_return out;
}

QCoro::Task<QList<FinCode>> FinApi::kontniPlan(QString firmId, QString year, QString token, QString search, bool partnerOnly,
                                               bool analyticOnly, QString komer) const
{
    server::ApiQuery q{{"firm_id", firmId}, {"pos_god", year}, {"search", search}};
    // The two flags are sent as "true" or not at all, never as "false". A komer of nothing but
    // blanks is left out, while another one is sent untrimmed.
    if (partnerOnly)
        q.append({QStringLiteral("partner_only"), QStringLiteral("true")});
    if (analyticOnly)
        q.append({QStringLiteral("analytic_only"), QStringLiteral("true")});
    if (!komer.trimmed().isEmpty())
        q.append({QStringLiteral("komer"), komer});
    q.append({QStringLiteral("limit"), QStringLiteral("500")});
    QCoro::Task<QJsonObject> call = get(QStringLiteral("/fin/kontni-plan"), q, token);
    const QJsonObject reply = co_await std::move(call);
    QList<FinCode> out = codes(reply, "sifra");
    co_return out;
}

QCoro::Task<QList<FinCode>> FinApi::komercijalisti(QString firmId, QString year, QString token) const
{
    QCoro::Task<QJsonObject> call = get(QStringLiteral("/fin/komercijalisti"), {{"firm_id", firmId}, {"pos_god", year}}, token);
    const QJsonObject reply = co_await std::move(call);
    QList<FinCode> out = codes(reply, "sifra");
    co_return out;
}

// Limited to 500 partners, like kontniPlan(). An empty konto would be left out of the address by
// uri(), not sent as an empty value.
QCoro::Task<QList<FinCode>> FinApi::partneriZaKonto(QString firmId, QString konto, QString year, QString token) const
{
    QCoro::Task<QJsonObject> call = get(QStringLiteral("/fin/partneri-za-konto"),
                                        {{"firm_id", firmId}, {"pos_god", year}, {"konto", konto}, {"limit", QStringLiteral("500")}}, token);
    const QJsonObject reply = co_await std::move(call);
    QList<FinCode> out = codes(reply, "sifra");
    co_return out;
}

// The true passed to post() marks the trial balance, which has its own message for a reply that is
// not a JSON object.
QCoro::Task<FinBrutoBilansResult> FinApi::brutoBilans(server::JsonFields request, QString token) const
{
    QCoro::Task<QJsonObject> call = post(std::move(request), token, true);
    const QJsonObject reply = co_await std::move(call);
    FinBrutoBilansResult result;
    result.glkPsnal = text(reply, "glk_psnal");
    for (const QJsonObject& r : finReplyRows(reply))
        result.rows.append(FinBrutoBilansRow::fromJson(r));
    result.warnings = finReplyWarnings(reply);
    co_return result;
}

// glk_oj is read with truth(), so 1 and "true" count as well as a JSON true.
QCoro::Task<FinAnalitickaKarticaResult> FinApi::analitickaKartica(server::JsonFields request, QString token) const
{
    QCoro::Task<QJsonObject> call = post(std::move(request), token, false);
    const QJsonObject reply = co_await std::move(call);
    FinAnalitickaKarticaResult result;
    result.glkPsnal = text(reply, "glk_psnal");
    result.glkOj = truth(reply, "glk_oj");
    for (const QJsonObject& r : finReplyRows(reply))
        result.rows.append(FinAnalitickaKarticaRow::fromJson(r));
    result.warnings = finReplyWarnings(reply);
    co_return result;
}

QCoro::Task<FinPotrazivanjaObavezeResult> FinApi::potrazivanjaObaveze(server::JsonFields request, QString token) const
{
    QCoro::Task<QJsonObject> call = post(std::move(request), token, false);
    const QJsonObject reply = co_await std::move(call);
    FinPotrazivanjaObavezeResult result;
    // Read strictly: a missing flag, 1 or "true" all give false.
    result.receivable = strict(reply, "receivable");
    for (const QJsonObject& r : finReplyRows(reply))
        result.rows.append(FinPotrazivanjaObavezeRow::fromJson(r));
    co_return result;
}

namespace {

// A partner report's refusal reads as the server's own words, without the path and status before them.
AppError serverWords(const AppError& e)
{
    // Static, so the pattern is compiled once. It matches a three-digit status and the colon and
    // space that reportReply() puts before the server's text.
    static const QRegularExpression prefix(QStringLiteral("^/fin/izvestaj HTTP \\d{3}: "));
    QString text = e.message();
    const QRegularExpressionMatch m = prefix.match(text);
    // "/fin/izvestaj HTTP 409: Zaključano" becomes "Zaključano". A message that is nothing but the
    // prefix, from an empty body, is kept whole, since cutting it would leave an empty error.
    if (m.hasMatch() && m.capturedLength() < text.size())
        text = text.mid(m.capturedLength());
    return AppError(text);
}

} // namespace

// Returns the checked reply as raw JSON, leaving its rows to the caller, who can pass it to
// finReplyRows() for lower-case keys.
QCoro::Task<QJsonObject> FinApi::partnerReport(server::JsonFields request, QString token) const
{
    QCoro::Task<QJsonObject> call = post(std::move(request), token, false);
    QJsonObject reply;
    // An exception thrown inside post() surfaces at the co_await, so that is what the try has to
    // enclose. Exceptions of other types pass through unchanged.
    try {
        reply = co_await std::move(call);
    } catch (const AppError& e) {
        throw serverWords(e);
    }
    co_return reply;
}

QCoro::Task<QJsonObject> FinApi::postExchangeDifferences(server::JsonFields request, QString token) const
{
    // The path selects the endpoint and is also passed to the code rules. The prefix that
    // serverWords() strips is still the /fin/izvestaj one, because reportReply() writes it for
    // this path too.
    QCoro::Task<QJsonObject> call = post(std::move(request), token, false, QStringLiteral("/fin/partner/kursiranje/knjizi"));
    QJsonObject reply;
    try {
        reply = co_await std::move(call);
    } catch (const AppError& e) {
        throw serverWords(e);
    }
    co_return reply;
}

} // namespace zuv
