/*
 * Connects the interpreter's e-invoice functions to a document session on the server. Server-side
 * functions go through call(), which opens the session on first use, sends the encoded arguments,
 * answers one question if the server asks it, and decodes the value. open() remembers its success
 * or its ZuvError and starts a thread that keeps the session alive until close() or the destructor
 * stops it. Creating an invoice stages its attachments through the same call() before the invoice
 * itself is sent.
 */
#include "reports/host/zuv_report_document_services.h"

#include "erac/zuv_invoice_generation.h"
#include "erac/zuv_invoice_payload.h"
#include "legacy/data/zuv_cmd_local_tables.h"
#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_print_tax.h"

#include <QDate>
#include <QJsonArray>

#include <algorithm>

namespace zuv {

namespace {

const QString kApplication = QStringLiteral("e");

// Commands of MOJ_ERACUN that read, and those that write or send.
const QStringList kReadCommands{"CHECK",       "CHECK-DL",    "GET_FNAME",  "GETBYID",      "GETBYID2",  "EGETBY",
                                "READ_XML",    "READF_XML",   "READ_XMLO",  "READ_XML_OBJ", "ORIGINAL",  "FIRM_EXIST",
                                "FIRM_EXIST2", "ALLREG_FIRM", "TREZOR",     "GET_P_PDV",    "SEF_GET_PE", "SEF_GET_ZE",
                                "PE_GET",      "ZE_GET",      "ID_INBOX_XML", "SHOW"};
const QStringList kWriteCommands{"STORE_XML", "UPDATE", "OPOZIV", "SEND_EMAIL", "SET_P_PDV", "PE_SET", "ZE_SET", "URN_LNK", "IRN_LNK"};
// The commands this run answers: the server's for the code lists and the partner checks, the
// prepared invoices on the screen.
const QStringList kServerCommands{"REASONS", "JM", "FIRM_EXIST", "FIRM_EXIST2"};

// A work file the server hands back is kept under its last path part only, in the work area it
// names (@TMP/ unless @TXT/), so a reply never reaches into other folders.
QString workFileName(const QString& name)
{
    // Backslashes are turned first so that one split finds the last part: @TXT\2026\R1.TXT becomes
    // @TXT/R1.TXT, and out/R1.XML becomes @TMP/R1.XML.
    QString text = name;
    text.replace(u'\\', u'/');
    const QString root = text.startsWith(u"@TXT/") ? QStringLiteral("@TXT/") : QStringLiteral("@TMP/");
    return root + text.section(u'/', -1);
}

QJsonValue jsonOf(const QVariant& answer)
{
    // An invalid variant, meaning no answer was given, goes to the server as JSON null.
    return answer.isValid() ? QJsonValue::fromVariant(answer) : QJsonValue();
}

ZuvValue listOf(const QJsonValue& texts)
{
    ZuvList items;
    for (const QJsonValue& v : texts.toArray())
        items.push_back(ZuvValue(v.toString()));
    return zuvNewArray(std::move(items));
}

// A field of a reason map: missing as the empty text, a text or number as its text.
QString reasonText(const ZuvRecord& row, const char* field)
{
    const ZuvValue* v = row->find(QString::fromLatin1(field).toUpper());
    if (!v)
        v = row->find(QString::fromLatin1(field));
    if (!v || v->isNil())
        return QString();
    if (v->isText())
        return v->text();
    if (v->isNumber())
        return v->number().toString();
    throw ZuvError(QStringLiteral("Neispravan podatak rezona: ") + QLatin1String(field));
}

ZuvValue reasonDate(const ZuvRecord& row, const char* field)
{
    const QString text = reasonText(row, field);
    // A missing date becomes nil, which the check of native rows accepts in the same columns.
    if (text.isEmpty())
        return ZuvValue();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    // Only the first ten characters count, so 2026-01-31T00:00:00 is taken as 2026-01-31, while
    // 2026-02-30 is refused. The date must also print back as the same ten characters.
    if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != text.left(10))
        throw ZuvError(QStringLiteral("Neispravan datum rezona: ") + QLatin1String(field));
    return ZuvValue(date);
}

// The rows of the tax reasons (7 columns) or the units of measure (2), in the services' native form
// or as the maps of the SEF code list.
ZuvValue codeListRows(const QString& command, const ZuvValue& rows)
{
    const bool reasons = command == u"REASONS";
    if (!rows.isArray())
        throw ZuvError(QStringLiteral("Neispravan šifarnik ") + command);
    const auto& items = rows.array()->items;
    // An empty list counts as native, since all_of is true for no elements, and comes back as a
    // new empty array.
    const bool native = std::all_of(items.begin(), items.end(), [](const ZuvValue& v) { return v.isArray(); });
    ZuvList out;
    if (native) {
        const size_t width = reasons ? 7 : 2;
        for (const ZuvValue& row : items) {
            const auto& cells = row.array()->items;
            // The width is checked before a cell is read, and the first mismatch stops both loops,
            // so no index runs past the end of a short row.
            bool valid = cells.size() == width;
            for (size_t i = 0; valid && i < (reasons ? 5u : 2u); ++i)
                valid = cells[i].isText();
            for (size_t i = 5; valid && reasons && i < 7; ++i)
                valid = cells[i].isNil() || cells[i].isDate() || cells[i].kind() == ZuvKind::EmptyDate;
            if (!valid)
                throw ZuvError(QStringLiteral("Neispravan native šifarnik ") + command);
            out.push_back(zuvNewArray(cells));
        }
        return zuvNewArray(std::move(out));
    }
    // A list that mixes arrays and maps is refused here, since neither form covers all its rows.
    if (!std::all_of(items.begin(), items.end(), [](const ZuvValue& v) { return v.isRecord(); }))
        throw ZuvError(QStringLiteral("Neispravan šifarnik ") + command);
    for (const ZuvValue& item : items) {
        const ZuvRecord& row = item.record();
        if (!reasons) {
            const ZuvValue* code = row->find(u"CODE");
            const ZuvValue* name = row->find(u"NAMESRBLTN");
            if (!code || !name || !code->isText() || !name->isText())
                throw ZuvError(QStringLiteral("Neispravna jedinica mere"));
            out.push_back(zuvNewArray({*code, *name}));
            continue;
        }
        // Puts the prefix before a value only when there is one, so an absent paragraph leaves no
        // bare "st." in the text.
        auto part = [&row](const char* prefix, const char* field) {
            const QString text = reasonText(row, field);
            return text.isEmpty() ? QString() : QLatin1String(prefix) + text;
        };
        // Law ZPDV, article 24, no paragraph and point 2 give "ZPDV cl.24  t.2": the separating
        // spaces stay where a part is empty, hence two before "t.".
        const QString basis = reasonText(row, "Law") + u' ' + part("cl.", "Article") + u' ' + part("st.", "Paragraph") + u' '
                              + part("t.", "Point");
        // The cells follow the native order, five texts and then two dates, so a caller can index
        // both forms alike.
        out.push_back(zuvNewArray({ZuvValue(reasonText(row, "ReasonId")), ZuvValue(reasonText(row, "Key")), ZuvValue(basis),
                                   ZuvValue(reasonText(row, "Text")), ZuvValue(reasonText(row, "Category")),
                                   reasonDate(row, "ActiveFrom"), reasonDate(row, "ActiveTo")}));
    }
    return zuvNewArray(std::move(out));
}

} // namespace

void applyZuvDocumentPublic(ZuvRuntime& runtime, const QJsonObject& values)
{
    // The operator's and the firm's names, and the e-invoice terms of the run's document.
    static const QStringList published{QStringLiteral("G_MATBR"), QStringLiteral("G_PIB"), QStringLiteral("_ESERVICE_"),
        QStringLiteral("NVX_UI_OPERATOR_NAME"), QStringLiteral("NVX_UI_OPERATOR_CODE"), QStringLiteral("NVX_UI_OPERATOR_EMAIL"),
        QStringLiteral("NVX_DOCFILE"), QStringLiteral("_LINO"), QStringLiteral("_CVAL"), QStringLiteral("_NKURS"),
        QStringLiteral("ERAC_CCCODE"), QStringLiteral("ERAC_AVANS"), QStringLiteral("ERAC_PRILOG")};
    // All names are checked before the first value is set, so one unknown name leaves every public
    // variable as it was.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!published.contains(it.key().toUpper()))
            throw ZuvError(QStringLiteral("Neispravan naziv PUBLIC podešavanja"));
    for (auto it = values.begin(); it != values.end(); ++it)
        runtime.context().setPublic(it.key().toUpper(), ZuvRuntime::normalize(zuvDecode(it.value())));
}

// The handlers registered here capture this, so the object must outlive every call the engine
// makes to them. Nothing is sent yet: the session opens with the first handler that needs it.
ZuvReportDocumentServices::ZuvReportDocumentServices(ZuvLocalEngine& engine, ZuvRouteRequest request, Ask ask)
    : m_engine(engine)
    , m_request(std::move(request))
    , m_ask(std::move(ask))
{
    ZuvRuntime& rt = engine.runtime();
    rt.registerFunction(QStringLiteral("MOJ_ERACUN"), [this](ZuvRuntime&, const ZuvArgs& a) { return eracServices(a); });
    rt.registerFunction(QStringLiteral("ID_SERV"), [this](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        if (a.size() != 0)
            throw ZuvError(QStringLiteral("ID_Serv ne prima argumente"));
        // The right is checked before configuration(), which may open a session. SEF gives M, SEFD
        // gives D, and MER, the third name configure() accepts, gives a single space.
        require(false);
        const QString service = configuration().value(QStringLiteral("service")).toString();
        return ZuvValue(service == u"SEF" ? QStringLiteral("M") : service == u"SEFD" ? QStringLiteral("D") : QStringLiteral(" "));
    });
    rt.registerFunction(QStringLiteral("ERAC_STAT"), [this](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // Only the form with one argument is answered from the register; other argument counts go
        // through call() and so need a session.
        if (a.size() != 1)
            return call(QStringLiteral("ERAC_STAT"), a.list());
        // The local e-invoice register answers: no session needed.
        const QJsonObject reply = m_request(QStringLiteral("local-data"), {{QStringLiteral("operation"), QStringLiteral("select")},
                                                                          {QStringLiteral("table"), QStringLiteral("ERAC")},
                                                                          {QStringLiteral("where"), zuvEncode(a[0])},
                                                                          {QStringLiteral("order"), QStringLiteral("AUTO DESC")}});
        // The rows were asked for by AUTO descending, so the front one is the latest by that
        // column. Without a row the status is worked out from an empty record.
        const ZuvValue rows = zuvDecode(reply.value(QStringLiteral("rows")));
        const bool any = rows.isArray() && !rows.array()->items.empty() && rows.array()->items.front().isRecord();
        return localEracStatus(any ? rows.array()->items.front().record() : ZuvRecord());
    });
    rt.registerFunction(QStringLiteral("ISLOCKREPL"), [this](ZuvRuntime&, const ZuvArgs& a) {
        return call(QStringLiteral("ISLOCKREPL"), a.list());
    });
    engine.invoices().methods.insert(QStringLiteral("CREATE_XML"),
        [this](ZuvInvoiceObject& invoice, const ZuvList& args) { return createXml(invoice, args); });
}

// Collects the run values sent beside CREATE_XML. A variable the run has not set goes as JSON
// null, so its key is in the body either way.
QJsonObject ZuvReportDocumentServices::preparation() const
{
    const ZuvContext& context = m_engine.runtime().context();
    QJsonObject values;
    for (const char* name : {"_LINO", "_NKURS", "_CVAL", "_CPRAVILA", "SP_USERNO", "G_MATBR", "PP_MB", "_ARES_"}) {
        const QString key = QLatin1String(name);
        values.insert(key, context.contains(key) ? zuvEncode(context.get(key)) : QJsonValue());
    }
    values.insert(QStringLiteral("APORKAT"), zuvEncode(zuvNewArray(m_engine.taxSettings().snapshot())));
    return values;
}

// Stages each attachment, then sends the invoice snapshot followed by the caller's arguments. An
// attachment that cannot be read or is too large throws, so the invoice is not sent without it;
// those staged earlier in the loop have already gone out.
ZuvValue ZuvReportDocumentServices::createXml(ZuvInvoiceObject& invoice, const ZuvList& args)
{
    const ZuvValue snapshot = invoice.snapshot();
    const ZuvValue* attached = snapshot.record()->find(u"AATTACH");
    if (attached && attached->isArray()) {
        for (const ZuvValue& entry : attached->array()->items) {
            if (!entry.isText())
                throw ZuvError(QStringLiteral("Neispravan naziv priloga"));
            const QJsonObject file = m_request(QStringLiteral("file"),
                {{QStringLiteral("operation"), QStringLiteral("read")}, {QStringLiteral("name"), entry.text()}});
            if (file.value(QStringLiteral("found")).toBool() != true)
                throw ZuvError(QStringLiteral("Prilog nije dostupan"));
            const QString encoded = file.value(QStringLiteral("bytes")).toString();
            // The limit applies to the decoded bytes, not to the base64 text, which is about a
            // third longer. Exactly 8388608 bytes, or 8 MiB, still pass.
            if (QByteArray::fromBase64(encoded.toLatin1()).size() > 8388608)
                throw ZuvError(QStringLiteral("Prilog je prevelik"));
            ZuvList stage{entry, ZuvValue(encoded)};
            if (editedAttachments.contains(entry.text()))
                stage.push_back(ZuvValue(true));
            call(QStringLiteral("STAGE_FILE"), stage);
        }
    }
    ZuvList callArgs{snapshot};
    callArgs.insert(callArgs.end(), args.begin(), args.end());
    const ZuvValue result = call(QStringLiteral("CREATE_XML"), callArgs, preparation());
    // STAGE_FILE calls set m_lastCerr too, so it is read right after CREATE_XML, when it holds
    // that call's text. If the call throws, CERR is not touched here.
    invoice.setProperty(QStringLiteral("CERR"), ZuvValue(m_lastCerr));
    if (ZuvRuntime::truth(result) && result.isLogical() && onCreated)
        onCreated();
    return result;
}

ZuvReportDocumentServices::~ZuvReportDocumentServices()
{
    // Joins the thread, which uses this object's members; destroying a std::thread that is still
    // joinable would end the program. The session is not closed here, that takes a call of
    // close().
    stopKeepAlive();
}

void ZuvReportDocumentServices::startKeepAlive()
{
    const QString session = m_session.value_or(QString());
    m_keepAlive = std::thread([this, session] {
        std::unique_lock lock(m_keepAliveMutex);
        // wait_for returns false when the interval has passed and true once m_stopping is set. The
        // first keepalive thus goes out one interval after opening, and a stop ends the wait at
        // once.
        while (!m_keepAliveStop.wait_for(lock, m_keepAliveInterval, [this] { return m_stopping; })) {
            // Unlocked during the request, so stopKeepAlive() can set its flag meanwhile, though
            // its join still waits for the request to return. m_request is used from two threads
            // here and must allow that.
            lock.unlock();
            try {
                send(QStringLiteral("keepalive"), {{QStringLiteral("session"), session}});
            } catch (...) {
                // The next call of the run tells whether the session is gone.
            }
            lock.lock();
        }
    });
}

// May run more than once, as close() and the destructor both call it: joinable() is false after
// the first join and when no thread was started.
void ZuvReportDocumentServices::stopKeepAlive()
{
    {
        std::lock_guard lock(m_keepAliveMutex);
        m_stopping = true;
    }
    m_keepAliveStop.notify_all();
    if (m_keepAlive.joinable())
        m_keepAlive.join();
}

QJsonObject ZuvReportDocumentServices::send(const QString& operation, QJsonObject body)
{
    body.insert(QStringLiteral("application"), kApplication);
    body.insert(QStringLiteral("operation"), operation);
    return m_request(QStringLiteral("document-capability"), body);
}

// Stores the configuration only after its checks pass. The operator values are completed first, so
// a program that reads USERPAR gets three entries however many the server sent.
void ZuvReportDocumentServices::configure(const QJsonObject& reply)
{
    QJsonObject config = reply.value(QStringLiteral("config")).toObject();
    // The programs index the seven folders and branch on the service by name: a session that names
    // another service or another number of folders is refused before any program reads it.
    static const QStringList services{QStringLiteral("SEF"), QStringLiteral("SEFD"), QStringLiteral("MER")};
    const QJsonValue paths = config.value(QStringLiteral("paths"));
    if (!services.contains(config.value(QStringLiteral("service")).toString()) || !paths.isArray() || paths.toArray().size() != 7)
        throw ZuvError(QStringLiteral("Neispravna native eServis konfiguracija"));
    QStringList server;
    for (const QJsonValue& v : config.value(QStringLiteral("user_parameters")).toArray())
        server.append(v.toString());
    config.insert(QStringLiteral("user_parameters"), QJsonArray::fromStringList(operatorParameters(server)));
    m_config = config;
    if (reply.value(QStringLiteral("public")).isObject())
        applyZuvDocumentPublic(m_engine.runtime(), reply.value(QStringLiteral("public")).toObject());
}

QJsonObject ZuvReportDocumentServices::open()
{
    // After a ZuvError the open is not tried again: later calls throw the same message without a
    // new request.
    if (m_openFailure)
        throw ZuvError(*m_openFailure);
    if (m_opened)
        return *m_opened;
    try {
        const QJsonObject reply = send(QStringLiteral("open"), {});
        if (!reply.value(QStringLiteral("session")).isString() || !reply.value(QStringLiteral("config")).isObject())
            throw ZuvError(QStringLiteral("Neispravan kontekst servisa dokumenta"));
        // The session is noted before configure() can throw, so close() can still end it on the
        // server. startKeepAlive() copies m_session and must come after it. m_opened is set last,
        // so a half-done open is not taken for a success.
        m_session = reply.value(QStringLiteral("session")).toString();
        configure(reply);
        startKeepAlive();
        m_opened = reply;
        return reply;
    } catch (const ZuvError& e) {
        m_openFailure = e.message();
        throw;
    }
}

// Takes a configuration obtained elsewhere: configuration() then answers without a session, while
// call() still opens one, and open() configures again from its own reply.
void ZuvReportDocumentServices::seed(const QJsonObject& reply)
{
    configure(reply);
}

QJsonObject ZuvReportDocumentServices::configuration()
{
    if (!m_config)
        open();
    return *m_config;
}

void ZuvReportDocumentServices::close()
{
    // The thread is stopped first, so no keepalive follows the close request.
    stopKeepAlive();
    if (!m_session)
        return;
    const QString session = *m_session;
    // Cleared before sending, so a second call sends nothing, even when this request throws.
    m_session.reset();
    send(QStringLiteral("close"), {{QStringLiteral("session"), session}});
}

// Fills name, code and email in that order: the server's value unless blank, else the run's public
// variable, else empty text. With server values "" and "07", the name comes from
// NVX_UI_OPERATOR_NAME, the code is 07, and the email comes from NVX_UI_OPERATOR_EMAIL.
QStringList ZuvReportDocumentServices::operatorParameters(const QStringList& serverValues) const
{
    static const char* const names[] = {"NVX_UI_OPERATOR_NAME", "NVX_UI_OPERATOR_CODE", "NVX_UI_OPERATOR_EMAIL"};
    QStringList result;
    for (int i = 0; i < 3; ++i) {
        if (i < serverValues.size() && !serverValues[i].trimmed().isEmpty()) {
            result.append(serverValues[i]);
            continue;
        }
        const ZuvContext& context = m_engine.runtime().context();
        const QString name = QLatin1String(names[i]);
        result.append(context.contains(name) ? zuvDisplayText(context.get(name)) : QString());
    }
    return result;
}

// Sends one function call and, if the server replies with a question, one answer. The reply to
// that answer must carry the value, since it is not examined for a further question. m_lastCerr is
// replaced by each call that returns a value.
ZuvValue ZuvReportDocumentServices::call(const QString& function, const ZuvList& args, const std::optional<QJsonObject>& publicValues)
{
    open();
    QJsonObject body{{QStringLiteral("session"), m_session.value_or(QString())},
                     {QStringLiteral("function"), function},
                     {QStringLiteral("args"), zuvEncode(zuvNewArray(args))}};
    if (publicValues)
        body.insert(QStringLiteral("public"), *publicValues);
    QJsonObject reply = send(QStringLiteral("call"), body);
    if (reply.value(QStringLiteral("prompt")).isObject()) {
        const QJsonObject prompt = reply.value(QStringLiteral("prompt")).toObject();
        const QString type = prompt.value(QStringLiteral("type")).toString();
        QJsonValue answer;
        if (function == u"CREATE_XML" && type == u"invoice_generate" && askForInvoices) {
            answer = jsonOf(m_ask(prompt.toVariantMap()));
        } else if (function == u"CREATE_XML" && type == u"invoice_generate") {
            // The server asks this workstation to build the invoice; a refusal of the generator is
            // the answer, a request that is none at all ends the call.
            try {
                answer = ZuvInvoiceGeneration::handle(prompt);
            } catch (const ZuvInvoiceFormatError& error) {
                throw ZuvError(error.message());
            }
        } else if (function == u"MOJ_ERACUN" && type == u"cmd_prompt"
            && prompt.value(QStringLiteral("kind")).toString() == u"erac_ready") {
            // The server asks before it sends an invoice: the user confirms or closes.
            answer = jsonOf(m_ask(prompt.toVariantMap()));
        } else {
            // A question that does not belong to the function called ends the call here, and no
            // answer is sent.
            throw ZuvError(QStringLiteral("Nepodržano pitanje servisa dokumenta"));
        }
        reply = send(QStringLiteral("answer"), {{QStringLiteral("session"), m_session.value_or(QString())},
                                                {QStringLiteral("question"), reply.value(QStringLiteral("question"))},
                                                {QStringLiteral("answer"), answer}});
    }
    if (reply.value(QStringLiteral("files")).isArray() && putFile)
        for (const QJsonValue& file : reply.value(QStringLiteral("files")).toArray())
            putFile(workFileName(file[QStringLiteral("name")].toString()),
                QByteArray::fromBase64(file[QStringLiteral("bytes")].toString().toLatin1()));
    if (!reply.contains(QStringLiteral("value")))
        throw ZuvError(QStringLiteral("Servis dokumenta nije vratio rezultat"));
    m_lastCerr = reply.value(QStringLiteral("cerr")).toString();
    const ZuvValue value = ZuvRuntime::normalize(zuvDecode(reply.value(QStringLiteral("value"))));
    // The message only informs: its answer is not used, and Budzet still goes back to the program
    // as the value.
    if (function == u"MOJ_ERACUN" && !args.empty() && args.front().isText() && args.front().text() == u"FIRM_EXIST2"
        && value.isText() && value.text() == u"Budzet")
        m_ask({{QStringLiteral("kind"), QStringLiteral("info")},
               {QStringLiteral("message"), QStringLiteral("SEF prepoznaje partnera kao budžetskog korisnika. Unesite ili proverite "
                                                          "ispravan JBKJS u šifarniku poslovnih partnera. Priprema ovog eRačuna je "
                                                          "prekinuta.")}});
    return value;
}

bool ZuvReportDocumentServices::showPrepared(const ZuvValue& focus)
{
    ZuvValue named = focus;
    const ZuvContext& context = m_engine.runtime().context();
    // Without a focus of its own the screen points at the run's document: NVX_DOCFILE R15 gives
    // R15.XML. A focus that is given but is not text sends no focus_xml.
    if (named.isNil() && context.contains(QStringLiteral("NVX_DOCFILE"))) {
        const ZuvValue docfile = context.get(QStringLiteral("NVX_DOCFILE"));
        if (docfile.isText())
            named = ZuvValue(docfile.text() + QStringLiteral(".XML"));
    }
    QVariantMap question{{QStringLiteral("type"), QStringLiteral("cmd_prompt")}, {QStringLiteral("kind"), QStringLiteral("erac_prepared")}};
    if (named.isText())
        question.insert(QStringLiteral("focus_xml"), named.text());
    m_ask(question);
    return true;
}

void ZuvReportDocumentServices::require(bool write)
{
    ZuvRuntime& rt = m_engine.runtime();
    if (!ZuvRuntime::truth(rt.call(QStringLiteral("ISMODUL"), {ZuvValue(kApplication)})))
        throw ZuvError(QStringLiteral("Operater nema pravo pristupa eRačuna"));
    if (!write)
        return;
    const ZuvValue rights = rt.applicationRights ? rt.applicationRights() : ZuvValue();
    // Writing needs a rights record whose readonly is a logical false; missing rights, a missing
    // field or a value of another kind all refuse.
    const ZuvValue* readonly = rights.isRecord() ? rights.record()->find(u"readonly") : nullptr;
    if (!readonly || !readonly->isLogical() || readonly->logical())
        throw ZuvError(QStringLiteral("Operater nema pravo upisa/slanja eRačuna"));
}

// Checks the arguments and the basic right first, then whether the command is listed, then the
// right to write if it needs one. The four configuration commands are answered from the session's
// settings, SHOW by the screen, and those in kServerCommands by the server.
ZuvValue ZuvReportDocumentServices::eracServices(const ZuvArgs& a)
{
    if (a.size() > 5)
        throw ZuvError(QStringLiteral("Moj_eRacun prima najviše pet argumenata"));
    const ZuvValue first = a.size() > 0 ? a[0] : ZuvValue();
    if (!first.isNil() && !first.isText())
        throw ZuvError(QStringLiteral("Moj_eRacun zahteva tekstualnu komandu"));
    const QString command = first.isNil() ? QString() : first.text();
    require(false);
    const ZuvValue check = a.size() < 5 || a[4].isNil() ? ZuvValue(true) : a[4];
    if (!check.isLogical())
        throw ZuvError::argument(QStringLiteral("Moj_eRacun check mora biti logički"));
    const ZuvValue a1 = a.size() > 1 ? a[1] : ZuvValue();
    const ZuvValue a2 = a.size() > 2 ? a[2] : ZuvValue();
    const ZuvValue a3 = a.size() > 3 ? a[3] : ZuvValue();
    if (command == u"ODESTROY")
        return ZuvValue();
    if (command == u"SERVICE" || command == u"PATH" || command == u"_PATH_" || command == u"USERPAR") {
        const QJsonObject config = configuration();
        require(false);
        const QString service = config.value(QStringLiteral("service")).toString();
        m_engine.runtime().context().put(QStringLiteral("_ESERVICE_"), ZuvValue(service));
        if (command == u"SERVICE")
            return ZuvValue(service);
        return listOf(config.value(command == u"USERPAR" ? QStringLiteral("user_parameters") : QStringLiteral("paths")));
    }
    const bool codeList = command == u"REASONS" || command == u"JM";
    const bool write = kWriteCommands.contains(command);
    // An unlisted command fails here. A listed one that is neither SHOW nor in kServerCommands
    // passes the rights check and fails below with the other message.
    if (!codeList && !write && !kReadCommands.contains(command))
        throw ZuvError(QStringLiteral("Moj_eRacun komanda još nije podržana: ") + command);
    if (!codeList)
        require(write);
    ZuvValue result;
    if (command == u"SHOW")
        result = ZuvValue(showPrepared(a1));
    else if (kServerCommands.contains(command))
        result = call(QStringLiteral("MOJ_ERACUN"), {ZuvValue(command), a1, codeList ? ZuvValue() : a2,
                                                     codeList ? ZuvValue() : zuvNormalize(a3), check});
    else
        throw ZuvError(QStringLiteral("Moj_eRacun servis nije povezan: ") + command);
    // Asked again after the command has run, so a right lost meanwhile holds back the result.
    require(write);
    return codeList ? codeListRows(command, result) : result;
}

} // namespace zuv
