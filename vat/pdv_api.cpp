#include "vat/pdv_api.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/server/zuv_global_variables.h"
#include "app/session/app_session.h"
#include "legacy/interpreter/zuv_error.h"
#include "vat/engine/pdv_calculation_result.h"

#include <QTimer>
#include <QUtf8StringView>

#include <atomic>
#include <thread>

namespace zuv {

namespace {

// The client's request with the headers of one endpoint.
class Caller : public server::ApiClient
{
public:
    using ApiClient::ApiClient;
    server::HttpResponse post(const QString& path, const QString& token, const QByteArray& body) const
    {
        return request("POST", path, {}, A | J, token, body, 300);
    }
    server::HttpResponse get(const QString& path, const server::ApiQuery& query, const QString& token) const
    {
        return request("GET", path, query, A, token, std::nullopt, 20);
    }
    QUrl url(const QString& path) const { return uri(path); }
};

// A line of the VAT snapshot stream: a JSON object with its "event".
bool isEvent(const QByteArray& line)
{
    try {
        const ZuvJsonValue v = zuvParseJson(line.trimmed());
        return v.isMap() && v.map().contains(QStringLiteral("event"));
    } catch (const ZuvJsonFormatError&) {
        return false;
    }
}

// The server's own line of ledger rows, `{"event":"rows","table":"ledger","rows":[...]}`, split into
// its rows' texts without building their tree: a row that is already the compact JSON its parsed
// value writes (the writer's own escapes, whole numbers as it prints them, no key twice) is kept
// as it came; any other row is parsed and written again. Nothing on `rows` when the
// line is not of that form or a row does not read: the caller then reads the line as any other.
class LedgerLine
{
public:
    // `line` is valid UTF-8.
    static bool split(QByteArrayView line, std::vector<QByteArray>& rows)
    {
        static constexpr QByteArrayView head(R"({"event":"rows","table":"ledger","rows":[)");
        if (!line.startsWith(head) || !line.endsWith("]}"))
            return false;
        LedgerLine reader(line.sliced(head.size(), line.size() - head.size() - 2));
        const size_t kept = rows.size();
        if (!reader.readRows(rows)) {
            rows.resize(kept);
            return false;
        }
        return true;
    }

private:
    explicit LedgerLine(QByteArrayView rows) : m_data(rows.data()), m_size(rows.size()) {}

    bool readRows(std::vector<QByteArray>& rows)
    {
        if (m_size == 0)
            return true;
        for (;;) {
            const qsizetype start = m_pos;
            bool plain = true;
            if (!readRow(plain))
                return false;
            const QByteArrayView text(m_data + start, m_pos - start);
            if (plain) {
                rows.emplace_back(text.data(), text.size());
            } else {
                try {
                    rows.push_back(PdvSnapshot::rowText(zuvParseJson(text.toByteArray())));
                } catch (const ZuvJsonFormatError&) {
                    return false;
                }
            }
            if (m_pos == m_size)
                return true;
            if (m_data[m_pos] != ',')
                return false;
            ++m_pos;
        }
    }

    // One flat object; `plain` false when it reads but its parsed value would be written otherwise.
    bool readRow(bool& plain)
    {
        if (m_pos >= m_size || m_data[m_pos] != '{')
            return false;
        ++m_pos;
        m_keys.clear();
        if (m_pos < m_size && m_data[m_pos] == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            const qsizetype key = m_pos;
            if (!readText(plain))
                return false;
            m_keys.emplace_back(m_data + key, m_pos - key);
            if (m_pos >= m_size || m_data[m_pos] != ':')
                return false;
            ++m_pos;
            if (!readScalar(plain))
                return false;
            if (m_pos >= m_size)
                return false;
            if (m_data[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_data[m_pos] != '}')
                return false;
            ++m_pos;
            // A key given twice is kept once by the map: nearly every row has the names of the one before.
            if (plain && m_keys != m_knownKeys) {
                for (size_t i = 0; i < m_keys.size() && plain; ++i)
                    for (size_t j = i + 1; j < m_keys.size() && plain; ++j)
                        plain = m_keys[i] != m_keys[j];
                if (plain)
                    m_knownKeys = m_keys;
            }
            return true;
        }
    }

    bool readScalar(bool& plain)
    {
        if (m_pos >= m_size)
            return false;
        const char c = m_data[m_pos];
        if (c == '"')
            return readText(plain);
        if (c == '-' || (c >= '0' && c <= '9'))
            return readNumber(plain);
        for (const QByteArrayView word : {QByteArrayView("true"), QByteArrayView("false"), QByteArrayView("null")}) {
            if (QByteArrayView(m_data + m_pos, m_size - m_pos).startsWith(word)) {
                m_pos += word.size();
                return true;
            }
        }
        // A nested value: the line is read whole.
        return false;
    }

    // Digits as the writer prints a whole number ("-0", leading zeros and long ones for the reader
    // to judge); a fraction or an exponent reads the line whole.
    bool readNumber(bool& plain)
    {
        const qsizetype start = m_pos;
        if (m_data[m_pos] == '-')
            ++m_pos;
        const qsizetype digits = m_pos;
        while (m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9')
            ++m_pos;
        const qsizetype count = m_pos - digits;
        if (count == 0)
            return false;
        if (count > 18 || (m_data[digits] == '0' && (count > 1 || digits > start)))
            plain = false;
        return true;
    }

    bool readText(bool& plain)
    {
        if (m_pos >= m_size || m_data[m_pos] != '"')
            return false;
        ++m_pos;
        while (m_pos < m_size) {
            const uchar c = uchar(m_data[m_pos++]);
            if (c == '"')
                return true;
            // The line is valid UTF-8 (checked before): a letter beyond ASCII is written back as it came.
            if (c < 0x20) {
                plain = false;
                continue;
            }
            if (c != '\\')
                continue;
            if (m_pos >= m_size)
                return false;
            const char escape = m_data[m_pos++];
            if (escape == '"' || escape == '\\' || escape == 'b' || escape == 'f' || escape == 'n' || escape == 'r' || escape == 't')
                continue;
            // \u00XX is how the writer gives the other controls; any other escape reads otherwise.
            plain = plain && escape == 'u' && isControlEscape(QByteArrayView(m_data + m_pos, m_size - m_pos));
        }
        return false;
    }

    static bool isControlEscape(QByteArrayView hex)
    {
        static const char digits[] = "0123456789abcdef";
        if (hex.size() < 4 || hex[0] != '0' || hex[1] != '0' || (hex[2] != '0' && hex[2] != '1'))
            return false;
        const char* low = std::find(digits, digits + 16, hex[3]);
        if (low == digits + 16)
            return false;
        const int unit = (hex[2] - '0') * 16 + int(low - digits);
        return unit != 0x08 && unit != 0x09 && unit != 0x0a && unit != 0x0c && unit != 0x0d;
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    std::vector<QByteArrayView> m_keys;
    std::vector<QByteArrayView> m_knownKeys;
};

QString jsonText(const ZuvJsonValue& value)
{
    if (value.isText())
        return value.text();
    if (value.isNull())
        return {};
    if (value.isInteger())
        return QString::number(value.toInteger());
    return QString::fromUtf8(zuvCompactJson(value));
}

QString trimmedServer(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

using Deadline = std::chrono::steady_clock::time_point;

// One VAT snapshot stream as its pieces come: the rows kept so far, the line not yet whole, and
// whether the answer is a stream at all.
struct SnapshotStream
{
    const std::function<void()>& checkContext;
    const std::function<void(const ZuvJsonMap& progress)>& onProgress;
    std::vector<QByteArray> headers;
    std::vector<QByteArray> ledger;
    std::optional<ZuvJsonMap> snapshot;
    QByteArray pending;
    qsizetype scanned = 0; // bytes of `pending` already searched for a line's end
    QByteArray errorBody;
    bool streaming = false;
    bool raw = false;
};

// The request of the whole stream; its sink is the caller's.
server::HttpRequest snapshotRequest(const PdvApi::Scope& scope, const ZuvJsonMap& sent, std::chrono::milliseconds limit,
                                    const std::shared_ptr<std::atomic_bool>& abort, const std::shared_ptr<std::atomic_bool>& timedOut,
                                    Deadline deadline)
{
    server::HttpRequest request;
    request.method = "POST";
    request.url = Caller(scope.server).url(QStringLiteral("/fin/pdv/snapshot-stream"));
    request.headers.append(qMakePair(QByteArray("Authorization"), server::ApiClient::authorization(scope.token).toUtf8()));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = zuvCompactJson(sent);
    request.streamed = true;
    request.timeoutMs = int(std::min<qint64>(limit.count(), 300000));
    request.abort = abort;
    request.progress = [abort, timedOut, deadline](qint64, qint64) {
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut->store(true);
            return false;
        }
        return !abort->load();
    };
    return request;
}

void reportRows(const SnapshotStream& s)
{
    if (!s.onProgress)
        return;
    ZuvJsonMap progress;
    progress.set(QStringLiteral("stage"), QStringLiteral("receiving"));
    progress.set(QStringLiteral("orders"), qint64(s.headers.size()));
    progress.set(QStringLiteral("rows"), qint64(s.ledger.size()));
    s.onProgress(progress);
}

void takeRowsEvent(SnapshotStream& s, const ZuvJsonMap& event)
{
    const ZuvJsonValue* table = event.find(QStringLiteral("table"));
    const ZuvJsonValue* rows = event.find(QStringLiteral("rows"));
    const QString t = table && table->isText() ? table->text() : QString();
    if (t != u"headers" && t != u"ledger")
        throw server::ApiRequestError(QStringLiteral("Nepoznata PDV tabela."));
    if (!rows || !rows->isList())
        throw server::ApiRequestError(QStringLiteral("Nepoznat odgovor PDV prenosa."));
    std::vector<QByteArray>& target = t == u"headers" ? s.headers : s.ledger;
    // Only each row's compact text outlives its line: a parsed tree of a month's rows took
    // many times the stream.
    for (const ZuvJsonValue& row : rows->list())
        target.push_back(PdvSnapshot::rowText(row));
    reportRows(s);
}

void takeEvent(SnapshotStream& s, const ZuvJsonMap& event)
{
    const ZuvJsonValue* kind = event.find(QStringLiteral("event"));
    const QString name = kind && kind->isText() ? kind->text() : QString();
    if (name == u"rows") {
        takeRowsEvent(s, event);
    } else if (name == u"progress") {
        if (s.onProgress)
            s.onProgress(event);
    } else if (name == u"error") {
        const ZuvJsonValue* detail = event.find(QStringLiteral("detail"));
        throw server::ApiRequestError(detail ? jsonText(*detail) : QStringLiteral("PDV obrada nije uspela."));
    } else if (name == u"complete") {
        const ZuvJsonValue* data = event.find(QStringLiteral("data"));
        if (!data || !data->isMap())
            throw server::ApiRequestError(QStringLiteral("PDV prenos nije završen ili pripada drugoj firmi."));
        s.snapshot = data->map();
    } else {
        throw server::ApiRequestError(QStringLiteral("Nepoznat odgovor PDV prenosa."));
    }
}

// One whole line of the stream: the server's own line of ledger rows, or any other event.
void takeLine(SnapshotStream& s, QByteArray line)
{
    s.checkContext();
    line = line.trimmed();
    if (line.isEmpty())
        return;
    if (s.snapshot)
        throw server::ApiRequestError(QStringLiteral("Podaci primljeni posle kraja PDV prenosa."));
    if (!QUtf8StringView(line).isValidUtf8())
        throw server::ApiRequestError(QStringLiteral("PDV prenos nije ispravan UTF-8 tekst."));
    if (LedgerLine::split(line, s.ledger)) {
        reportRows(s);
        return;
    }
    ZuvJsonValue parsed;
    try {
        parsed = zuvParseJson(line);
    } catch (const ZuvJsonFormatError&) {
        throw server::ApiRequestError(QStringLiteral("Nepoznat odgovor PDV prenosa."));
    }
    if (!parsed.isMap())
        throw server::ApiRequestError(QStringLiteral("Nepoznat odgovor PDV prenosa."));
    takeEvent(s, parsed.map());
}

// One piece of the answer, its whole lines taken at once; an answer that is no stream (an error
// page) is kept, bounded, for the message.
bool takePiece(SnapshotStream& s, QByteArrayView piece)
{
    if (s.raw) {
        if (s.errorBody.size() < 65536)
            s.errorBody.append(piece.data(), std::min<qsizetype>(piece.size(), 65536 - s.errorBody.size()));
        return true;
    }
    s.pending.append(piece.data(), piece.size());
    qsizetype start = 0;
    // A line of rows spans many pieces: only the bytes not yet looked at are searched for its end.
    for (qsizetype i = s.scanned; i < s.pending.size(); ++i) {
        const char c = s.pending.constData()[i];
        if (c != '\n' && c != '\r')
            continue;
        const QByteArray line = s.pending.mid(start, i - start);
        start = i + 1;
        if (!s.streaming && !line.trimmed().isEmpty()) {
            // The sink does not see the status: the first line tells a stream from an error page.
            const bool event = isEvent(line);
            if (!event) {
                s.raw = true;
                s.errorBody = s.pending;
                s.pending.clear();
                s.scanned = 0;
                return true;
            }
            s.streaming = true;
        }
        takeLine(s, line);
    }
    s.pending.remove(0, start);
    s.scanned = s.pending.size();
    return true;
}

// The request's own failures, a stop by the token or the time limit among them, as the call says them.
server::HttpResponse performSnapshotRequest(const server::HttpRequest& request, const PdvCancellation& cancellation,
                                            const std::shared_ptr<std::atomic_bool>& abort,
                                            const std::shared_ptr<std::atomic_bool>& timedOut, Deadline deadline)
{
    try {
        return server::HttpClient::perform(request);
    } catch (const server::HttpError& e) {
        if (e.kind() == server::HttpError::Kind::Aborted || abort->load() || timedOut->load()) {
            cancellation.check();
            if (timedOut->load() || std::chrono::steady_clock::now() > deadline)
                throw server::HttpError(server::HttpError::Kind::Timeout, QStringLiteral("Isteklo je vreme za preuzimanje PDV podataka."),
                                        request.url);
        }
        if (e.kind() == server::HttpError::Kind::Timeout)
            throw server::HttpError(server::HttpError::Kind::Timeout, QStringLiteral("Isteklo je vreme za preuzimanje PDV podataka."),
                                    request.url);
        throw;
    }
}

// The end of the answer: a refusal, an answer that is no stream, and the last line without its end.
void finishStream(SnapshotStream& s, const server::HttpResponse& response)
{
    if (response.status != 200) {
        s.checkContext();
        throw server::ApiRequestError(QStringLiteral("Preuzimanje PDV podataka: HTTP %1: ").arg(response.status)
                                      + QString::fromUtf8(s.raw ? s.errorBody : s.pending).trimmed());
    }
    if (s.raw)
        throw server::ApiRequestError(QStringLiteral("Nepoznat odgovor PDV prenosa."));
    if (!s.streaming && !s.pending.trimmed().isEmpty() && !isEvent(s.pending))
        throw server::ApiRequestError(QStringLiteral("Nepoznat odgovor PDV prenosa."));
    takeLine(s, s.pending);
    s.checkContext();
}

// The stream ended with the snapshot of the firm and year asked for, a fingerprint for every ledger row.
bool isCompleteFor(const SnapshotStream& s, const PdvApi::Scope& scope)
{
    if (!s.snapshot)
        return false;
    const ZuvJsonValue* okValue = s.snapshot->find(QStringLiteral("ok"));
    const ZuvJsonValue* firm = s.snapshot->find(QStringLiteral("firm_id"));
    const ZuvJsonValue* year = s.snapshot->find(QStringLiteral("pos_god"));
    const ZuvJsonValue* prints = s.snapshot->find(QStringLiteral("row_fingerprints"));
    return okValue && okValue->toBool() && firm && *firm == ZuvJsonValue(scope.firmId) && year && *year == ZuvJsonValue(scope.posGod)
           && prints && prints->isList() && prints->list().size() == s.ledger.size();
}

} // namespace

PdvApi::Scope PdvApi::Scope::of(const AppSession& session)
{
    return {session.firmId(), session.displayPosGod(), trimmedServer(session.displayWorkServerUrl()), session.bearerToken()};
}

PdvApi::PdvApi(std::function<Scope()> scope)
    : m_scope(std::move(scope))
{}

bool PdvApi::isReadOnly(const QString& action, const ZuvJsonMap& body)
{
    static const QStringList reads{QStringLiteral("archives"), QStringLiteral("report-context"), QStringLiteral("sef-input-csv"),
                                   QStringLiteral("sef-list"), QStringLiteral("sef-detail")};
    if (reads.contains(action))
        return true;
    if (action == QLatin1String("xml2027")) {
        const ZuvJsonValue* operation = body.find(QStringLiteral("operation"));
        return operation && operation->isText()
               && (operation->text() == QLatin1String("profile") || operation->text() == QLatin1String("prepare"));
    }
    return false;
}

ZuvJsonValue PdvApi::decodeResponse(int status, const QByteArray& body)
{
    try {
        if (!QUtf8StringView(body).isValidUtf8())
            throw ZuvJsonFormatError(0);
        return zuvParseJson(body);
    } catch (const ZuvJsonFormatError&) {
        if (status < 400)
            throw server::ReplyFormatError(QStringLiteral("PDV server nije vratio ispravan JSON odgovor (HTTP %1).").arg(status));
        throw server::ReplyFormatError(QStringLiteral("PDV server je vratio grešku HTTP %1. Obrada nije završena.").arg(status));
    }
}

ZuvJsonMap PdvApi::request(const QString& action, const ZuvJsonMap& body) const
{
    if (action == QLatin1String("settings"))
        return settings();
    const bool readOnly = isReadOnly(action, body);
    const Scope scope = m_scope();
    ZuvJsonMap sent = body;
    sent.set(QStringLiteral("firm_id"), ZuvJsonValue(scope.firmId));
    sent.set(QStringLiteral("pos_god"), ZuvJsonValue(scope.posGod));
    const QByteArray text = zuvCompactJson(sent);
    auto checkScope = [&] {
        if (!(m_scope() == scope))
            throw server::ApiRequestError(QStringLiteral("Kontekst firme je promenjen tokom PDV obrade."));
    };
    server::HttpResponse response;
    for (bool retried = false;;) {
        checkScope();
        try {
            response = Caller(scope.server).post(QStringLiteral("/fin/pdv/") + action, scope.token, text);
            break;
        } catch (const server::HttpError& e) {
            checkScope();
            // A read that lost its connection before the reply began is asked once more; a write is
            // never sent twice.
            if (!readOnly || retried || !e.closedBeforeReply())
                throw;
            retried = true;
        }
    }
    checkScope();
    const ZuvJsonValue decoded = decodeResponse(response.status, response.body);
    if (!decoded.isMap())
        throw server::ApiRequestError(QStringLiteral("HTTP %1").arg(response.status));
    const ZuvJsonValue* ok = decoded.map().find(QStringLiteral("ok"));
    if (response.status == 200 && ok && ok->isBool() && ok->toBool())
        return decoded.map();
    const ZuvJsonValue* detail = decoded.map().find(QStringLiteral("detail"));
    if (!detail || detail->isNull())
        throw server::ApiRequestError(QStringLiteral("PDV obrada nije uspela."));
    throw server::ApiRequestError(detail->isText() ? detail->text() : QString::fromUtf8(zuvCompactJson(*detail)));
}

ZuvJsonMap PdvApi::settings() const
{
    const Scope scope = m_scope();
    const server::HttpResponse response =
        Caller(scope.server).get(QStringLiteral("/rob/ui/settings"),
                                 {{QStringLiteral("firm_id"), scope.firmId}, {QStringLiteral("pos_god"), scope.posGod},
                                  {QStringLiteral("group"), QStringLiteral("global")}},
                                 scope.token);
    if (!(m_scope() == scope))
        throw server::ApiRequestError(QStringLiteral("Kontekst firme je promenjen tokom čitanja PDV statusa."));
    const ZuvJsonValue decoded = decodeResponse(response.status, response.body);
    if (!decoded.isMap())
        throw server::ApiRequestError(QStringLiteral("HTTP %1").arg(response.status));
    const ZuvJsonValue* fields = decoded.map().find(QStringLiteral("fields"));
    if (response.status != 200 || !fields || !fields->isList()) {
        const ZuvJsonValue* detail = decoded.map().find(QStringLiteral("detail"));
        throw server::ApiRequestError(detail && !detail->isNull() ? jsonText(*detail) : QStringLiteral("PDV status nije učitan."));
    }
    QVariantMap values;
    for (const ZuvJsonValue& field : fields->list()) {
        if (!field.isMap())
            continue;
        const ZuvJsonValue* key = field.map().find(QStringLiteral("key"));
        const ZuvJsonValue* value = field.map().find(QStringLiteral("value"));
        if (key)
            values.insert(jsonText(*key).toUpper(), value ? QVariant(jsonText(*value)) : QVariant(QString()));
    }
    const QString code = values.value(QStringLiteral("GZ_BR_PPP")).toString().trimmed();
    if (code != u"0" && code != u"1" && code != u"3")
        throw server::ApiRequestError(QStringLiteral("U podešavanjima firme izaberite Učesnik PDV-a: 0, 1 ili 3."));
    ZuvGlobalVariables::update(ZuvGlobalVariables::key(scope.token, scope.server, scope.firmId, scope.posGod), values);
    ZuvJsonMap identity;
    identity.set(QStringLiteral("name"), values.value(QStringLiteral("GNAZIV")).toString());
    identity.set(QStringLiteral("pib"), values.value(QStringLiteral("GPIB")).toString());
    identity.set(QStringLiteral("address"), values.value(QStringLiteral("GADRESA")).toString());
    identity.set(QStringLiteral("city"), values.value(QStringLiteral("GPOSTA")).toString());
    ZuvJsonMap out;
    out.set(QStringLiteral("ok"), true);
    out.set(QStringLiteral("period_months"), qint64(code.toInt()));
    out.set(QStringLiteral("report_identity"), identity);
    return out;
}

PdvSnapshot PdvApi::downloadSnapshot(const ZuvJsonMap& body, const PdvCancellation& cancellation,
                                    const std::function<void(const ZuvJsonMap& progress)>& onProgress) const
{
    const Scope scope = m_scope();
    const std::function<void()> checkContext = [&] {
        cancellation.check();
        if (!(m_scope() == scope))
            throw server::ApiRequestError(QStringLiteral("Kontekst firme je promenjen tokom preuzimanja."));
    };
    checkContext();
    ZuvJsonMap sent = body;
    sent.set(QStringLiteral("firm_id"), ZuvJsonValue(scope.firmId));
    sent.set(QStringLiteral("pos_god"), ZuvJsonValue(scope.posGod));

    // One abort for the token and the limit of the whole call: request, reply and stream.
    auto abort = std::make_shared<std::atomic_bool>(false);
    auto timedOut = std::make_shared<std::atomic_bool>(false);
    const auto deadline = std::chrono::steady_clock::now() + m_streamLimit;
    const_cast<PdvCancellation&>(cancellation).onCancelled([abort] { abort->store(true); });

    server::HttpRequest request = snapshotRequest(scope, sent, m_streamLimit, abort, timedOut, deadline);
    SnapshotStream stream{checkContext, onProgress};
    request.bodySink = [&stream, abort, timedOut, deadline](QByteArrayView piece) {
        if (abort->load())
            return false;
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut->store(true);
            return false;
        }
        return takePiece(stream, piece);
    };
    const server::HttpResponse response = performSnapshotRequest(request, cancellation, abort, timedOut, deadline);
    finishStream(stream, response);
    if (!isCompleteFor(stream, scope))
        throw server::ApiRequestError(QStringLiteral("PDV prenos nije završen ili pripada drugoj firmi."));
    stream.snapshot->set(QStringLiteral("headers"), ZuvJsonList{});
    stream.snapshot->set(QStringLiteral("ledger"), ZuvJsonList{});
    PdvSnapshot out = PdvSnapshot::fromMap(std::move(*stream.snapshot)); // the fingerprints as their text
    out.headers = std::move(stream.headers);
    out.ledger = std::move(stream.ledger);
    return out;
}

} // namespace zuv
