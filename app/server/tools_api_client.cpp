/*
 * Talks to the server about fiscal receipts, shared documents, settings and lookup tools, and
 * turns the HTTP replies into JSON objects, rows, bytes or files. Each method copies the client
 * and its arguments into a runAsync task and returns a QFuture; inside the task it sends the
 * request and checks the reply before handing a result back. Refusals become exceptions carrying
 * the server's text or a fixed Serbian message. Two paths are longer: receipt verification asks
 * the server first and may then read the receipt page itself, and the download to disk streams
 * pieces into a QSaveFile that is committed only after a successful status.
 */
#include "app/server/tools_api_client.h"

#include "platform/zuv_async.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QStringDecoder>

namespace zuv::server {

namespace {

// A refusal's text is short; the rest of a refused download is not kept.
constexpr qsizetype kRefusalBytes = 65536;
// A download that brings nothing for this long is given up.
constexpr qint64 kStalledMs = 60000;

// Throws ReplyFormatError instead of returning text in which undecodable bytes were quietly
// replaced; a byte such as 0xFF in the body is enough to refuse the whole reply.
QString strictUtf8(const QByteArray& body)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The explicit QString type matters: decode() returns a lazy object and the decoding runs on
    // conversion. With auto, hasError() below would be asked before a single byte had been read.
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        throw ReplyFormatError(QStringLiteral("Odgovor servera nije ispravan UTF-8 tekst."));
    return text;
}

// Server-text check whose refusal reads only `detail`, else the operation's own text.
QJsonObject settingCheck(const HttpResponse& r, const QString& label, const QString& refusedText)
{
    // The order of the tests decides which error the caller sees: HTTP status, then the JSON
    // shape, then the ok field. With a success status, {"ok": false, "detail": "X"} throws "X",
    // while {"ok": false} alone throws refusedText.
    if (!ApiClient::isSuccess(r.status))
        throw ApiClient::statusFailure(label, r);
    const QJsonValue v = ApiClient::decode(r.body);
    if (!v.isObject())
        throw ApiRequestError(label + QStringLiteral(" nije vratio JSON objekat."));
    const QJsonObject o = v.toObject();
    if (ApiClient::okIsTrue(o))
        return o;
    if (o.contains(QStringLiteral("detail")))
        throw ApiRequestError(ApiClient::valueText(o.value(QStringLiteral("detail"))));
    throw ApiRequestError(refusedText);
}

// An absent detail gives an empty string, not a substitute message, so an exception built from
// this can have empty text.
QString detailOrEmpty(const QJsonObject& o)
{
    return o.contains(QStringLiteral("detail")) ? ApiClient::valueText(o.value(QStringLiteral("detail"))) : QString();
}

} // namespace

// ---- fiscal receipts ----

QFuture<QList<QJsonObject>> ToolsApiClient::fiskList(const QString& firmId, const QString& pfr, const QString& businessYear,
                                                const QString& token) const
{
    // The task works on copies of the client and of the arguments, so neither this object nor the
    // caller's strings need to outlive the call. The lambda captures no this: request() and uri()
    // go through self, and helpers called without it must not need an object. The methods below
    // follow the same pattern.
    ToolsApiClient self = *this;
    return runAsync([self, firmId, pfr, businessYear, token] {
        const HttpResponse r = self.request("GET", QStringLiteral("/fisk/list"),
                                            {{"firm_id", firmId}, {"pos_god", businessYear}, {"pfr", pfr},
                                             {"complete", QStringLiteral("true")}},
                                            K | A, token, std::nullopt, 90);
        // Tested before decoding, so a refusal is reported through its status even when its body
        // is not JSON.
        if (!isSuccess(r.status))
            throw ApiClient::statusFailure(QStringLiteral("/fisk/list"), r);
        const QJsonValue v = decode(r.body);
        // On a reply that is not an object this gives an empty object, and the lookups below then
        // yield undefined values; nothing is trusted until the joint test has passed.
        const QJsonObject o = v.toObject();
        const QJsonValue rows = o.value(QStringLiteral("rows"));
        const QJsonValue complete = o.value(QStringLiteral("complete"));
        // JSON numbers are doubles, hence the comparison as double: a count of 3 with two rows is
        // refused, and so is 2.5. An empty list passes when rows is [] and count is 0, so no
        // receipts is a valid answer, distinct from a failed one.
        const QJsonValue count = o.value(QStringLiteral("count"));
        // A paged or partial answer would hide duplicates: only the whole list is taken.
        if (!v.isObject() || !okIsTrue(o) || !rows.isArray() || !complete.isBool() || !complete.toBool()
            || !count.isDouble() || count.toDouble() != double(rows.toArray().size()))
            throw ApiInvalidReply(QStringLiteral("Nepotpun odgovor fiskalne sinhronizacije. Potreban je usklađen API."));
        // One row that is not an object rejects the whole list; skipping it would return fewer
        // rows than the count just checked.
        for (const QJsonValue& row : rows.toArray()) {
            if (!row.isObject())
                throw ApiInvalidReply(QStringLiteral("Neispravan fiskalni zapis."));
        }
        return lowerCaseRows(rows);
    });
}

// The receipt travels unchanged under "data", beside the firm and the business year that say where
// it belongs.
QFuture<QJsonObject> ToolsApiClient::fiskSave(const QJsonObject& data, const QString& firmId, const QString& businessYear,
                                         const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, data, firmId, businessYear, token] {
        return serverTextCheck(self.request("POST", QStringLiteral("/fisk/save"), {}, K | J | A, token,
                                            orderedJson({{"firm_id", firmId}, {"pos_god", businessYear}, {"data", data}}),
                                            30),
                               QStringLiteral("/fisk/save"));
    });
}

// Deletion is a POST with its keys in the JSON body, not an HTTP DELETE; the receipt is named by
// firm, business year and pfr together.
QFuture<QJsonObject> ToolsApiClient::fiskDelete(const QString& firmId, const QString& pfr, const QString& businessYear,
                                           const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, pfr, businessYear, token] {
        return serverTextCheck(self.request("POST", QStringLiteral("/fisk/delete"), {}, K | J | A, token,
                                            orderedJson({{"firm_id", firmId}, {"pos_god", businessYear}, {"pfr", pfr}}),
                                            30),
                               QStringLiteral("/fisk/delete"));
    });
}

// Returns the server's JSON object as it came, or wraps any other text in an object of its own
// with type "raw". Callers therefore have to look at the fields to know which of the two they
// hold.
QFuture<QJsonObject> ToolsApiClient::fiskFile(const QString& firmId, const QString& pfr, const QString& businessYear,
                                         bool preferXml, const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, pfr, businessYear, preferXml, token] {
        ApiQuery query;
        // The parameter is left out entirely when XML is not preferred; "false" is never sent.
        if (preferXml)
            query.append({QStringLiteral("prefer_xml"), QStringLiteral("true")});
        query.append({QStringLiteral("firm_id"), firmId});
        query.append({QStringLiteral("pos_god"), businessYear});
        query.append({QStringLiteral("pfr"), pfr});
        // The request is built by hand because it needs its own Accept header, which admits XML
        // and plain text besides JSON.
        HttpRequest req;
        req.url = self.uri(QStringLiteral("/fisk/file"), query);
        req.timeoutMs = 30000;
        req.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json, application/xml, text/plain")));
        req.headers.append(qMakePair(QByteArray("Authorization"), authorization(token).toUtf8()));
        const HttpResponse r = HttpClient::perform(req);
        if (!isSuccess(r.status))
            throw ApiClient::statusFailure(QStringLiteral("/fisk/file"), r);
        // Runs before the content type is looked at, so a body that fails the UTF-8 check is
        // refused even when it is labelled JSON.
        const QString text = strictUtf8(r.body);
        // A substring test, so "application/json; charset=utf-8" matches too. JSON that is not an
        // object, such as an array, falls through and is returned as raw text.
        if (r.contentType().toLower().contains("application/json")) {
            const QJsonValue v = decode(r.body);
            if (v.isObject())
                return v.toObject();
        }
        return QJsonObject{{"ok", true}, {"pfr", pfr}, {"type", "raw"}, {"raw", text}};
    });
}

QFuture<QJsonArray> ToolsApiClient::fiskSchema(const QString& firmId, const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, token] {
        const HttpResponse r = self.request("GET", QStringLiteral("/fisk/schema"), {{"firm_id", firmId}}, A, token,
                                            std::nullopt, 25);
        // Decoded before the status is tested, because a refusal may carry its reason in the body:
        // an object supplies its detail, anything else is reported through bodyText().
        const QJsonValue v = decode(r.body);
        if (!v.isObject())
            throw ApiRequestError(bodyText(r));
        const QJsonObject o = v.toObject();
        const QJsonValue columns = o.value(QStringLiteral("columns"));
        // Exactly 200 is required here, not just any success status. The columns are returned as
        // the server wrote them, without the lower-casing that fiskList gives its rows.
        if (r.status == 200 && okIsTrue(o) && columns.isArray())
            return columns.toArray();
        throw ApiRequestError(detailOrEmpty(o));
    });
}

QFuture<QJsonObject> ToolsApiClient::fiskEracState(const QString& firmId, const QString& businessYear, const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, businessYear, token] {
        return self.postJsonReply(QStringLiteral("/fisk/erac-state"), token,
                                  {{"firm_id", firmId}, {"pos_god", businessYear}});
    });
}

// Asks the server to verify the link and, if that gives no usable answer, fetches the page from
// this machine and has the server parse it. A malformed link comes back as an ordinary object with
// ok false; an exception means that both roads failed and the server had said nothing worth
// keeping.
QFuture<QJsonObject> ToolsApiClient::fiskVerify(const QString& verificationLink, const QString& prefix, const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, verificationLink, prefix, token] {
        const QString link = verificationLink.trimmed();
        // Only links of the verification site go anywhere: the page is fetched from the link itself.
        if (prefix.isEmpty() || !link.toLower().startsWith(prefix.toLower()))
            return QJsonObject{{"ok", false}, {"exists", false}, {"error", "Link nije ispravan link za proveru fiskalnog računa."}};
        std::optional<QJsonObject> remembered;
        // Starts true so that an exception, an error status or a reply that is not an object all
        // lead to the direct read without further handling; only a conclusive answer clears it.
        bool fallback = true;
        QJsonObject result;
        try {
            HttpRequest req;
            req.url = self.uri(QStringLiteral("/utility/fisk/verify"),
                               {{"url", link}, {"include_html", QStringLiteral("false")}, {"timeout", QStringLiteral("30")}});
            req.timeoutMs = 42000;
            req.headers.append(qMakePair(QByteArray("Authorization"), authorization(token).toUtf8()));
            const HttpResponse r = HttpClient::perform(req);
            // An error status becomes a null value, which fails the isObject() test just like a
            // malformed body.
            const QJsonValue v = isSuccess(r.status) ? decode(r.body) : QJsonValue();
            if (v.isObject()) {
                result = v.toObject();
                const QJsonValue exists = result.value(QStringLiteral("exists"));
                const bool found = okIsTrue(result) && exists.isBool() && exists.toBool();
                // Only a site that gave the server no reply at all may still answer this workstation.
                const bool unreachable = result.value(QStringLiteral("reason")).toString() == u"site_unreachable";
                // A negative answer is final as well: ok true and exists false without the
                // "site_unreachable" reason means that the receipt was not found, and the page is
                // not read again. With that reason, the reply is kept in remembered and the direct
                // read gets its turn.
                if (found || !unreachable)
                    fallback = false;
                else
                    remembered = result;
            }
        } catch (const std::exception&) {
            // The server's verification failed: the page is read directly below.
        }
        if (!fallback)
            return result;
        try {
            // This request goes to the link's own site, not to our server, so the Authorization
            // header is deliberately absent; adding it would hand the token to another host.
            HttpRequest page;
            page.url = QUrl(link);
            page.timeoutMs = 30000;
            page.followRedirects = false; // a redirect could lead anywhere; the page must be the link's own
            // Caps the page at 2 MiB, since its whole text is held in memory and then sent on to
            // the server for parsing.
            page.maxBodyBytes = 2 * 1024 * 1024;
            page.headers.append(qMakePair(QByteArray("Accept"),
                                          QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8")));
            page.headers.append(qMakePair(QByteArray("Accept-Language"), QByteArray("sr-RS,sr;q=0.9,en;q=0.7")));
            page.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Mozilla/5.0 ZUV-WEB-Fisk/1.0")));
            const HttpResponse pageReply = HttpClient::perform(page);
            if (isSuccess(pageReply.status)) {
                // The page is only fetched here; the parsing stays on the server, so this road
                // still needs a working connection to it. fromUtf8 replaces bad bytes instead of
                // failing, unlike strictUtf8.
                const HttpResponse parsed = self.request(
                    "POST", QStringLiteral("/utility/fisk/parse-html"), {}, U | A, token,
                    orderedJson({{"url", link}, {"html", QString::fromUtf8(pageReply.body)}, {"include_html", false}}), 30);
                if (isSuccess(parsed.status)) {
                    const QJsonValue v = decode(parsed.body);
                    // Any object is accepted, even one whose ok is not true, and it takes
                    // precedence over the remembered reply.
                    if (v.isObject())
                        return v.toObject();
                }
            }
        } catch (const std::exception&) {
            // Neither road worked; what the server said, if anything, is the answer.
        }
        // Reached only when the direct road gave no object. The server's earlier
        // "site_unreachable" reply says more than a general error, so it is preferred when there
        // is one.
        if (remembered)
            return *remembered;
        throw ApiRequestError(
            QStringLiteral("TaxCore fiskalni račun trenutno nije moguće pročitati ni preko WEB servera ni direktno sa uređaja."));
    });
}

// ---- shared documents ----

QFuture<QList<QJsonObject>> ToolsApiClient::containerFirms(const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, token] {
        const QJsonObject o = detailOrTextCheck(self.request("GET", QStringLiteral("/container/firms"), {}, K | A, token,
                                                             std::nullopt, 30),
                                                QStringLiteral("/container/firms"), QStringLiteral("Neuspešno čitanje firmi."),
                                                QStringLiteral("Neispravan odgovor servera."));
        return lowerCaseRows(o.value(QStringLiteral("rows")));
    });
}

QFuture<QList<QJsonObject>> ToolsApiClient::containerList(const QString& firmId, const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, token] {
        const QJsonObject o = detailOrTextCheck(self.request("GET", QStringLiteral("/container/list"), {{"firm_id", firmId}},
                                                             K | A, token, std::nullopt, 30),
                                                QStringLiteral("/container/list"),
                                                QStringLiteral("Neuspešno čitanje kontejnera."),
                                                QStringLiteral("Neispravan odgovor servera."));
        return lowerCaseRows(o.value(QStringLiteral("rows")));
    });
}

// Only the path is handed to the task, not the contents, so the file must still be in place when
// the task gets to run.
QFuture<QJsonObject> ToolsApiClient::containerUpload(const QString& localFilePath, const QString& firmId,
                                                const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, localFilePath, firmId, token] {
        return detailOrTextCheck(self.multipartRequest(QStringLiteral("/container/upload"), {{"firm_id", firmId}}, K | A,
                                                       token, {}, localFilePath, 120),
                                 QStringLiteral("/container/upload"), QStringLiteral("Slanje nije uspelo."),
                                 QStringLiteral("Neispravan odgovor servera."));
    });
}

// Holds the entire document in memory as one byte array; containerDownloadToFile streams the same
// resource to disk instead.
QFuture<QByteArray> ToolsApiClient::containerDownload(const QString& firmId, const QString& fileName, const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, fileName, token] {
        const HttpResponse r = self.request("GET", QStringLiteral("/container/file"),
                                            {{"firm_id", firmId}, {"name", fileName}}, A, token, std::nullopt, 120);
        statusOnlyCheck(r, QStringLiteral("/container/file"));
        return r.body;
    });
}

// Returns the number of bytes written once the target has been replaced. On any failure before the
// commit an existing file at targetPath keeps its old contents.
QFuture<qint64> ToolsApiClient::containerDownloadToFile(const QString& firmId, const QString& fileName, const QString& token,
                                                   const QString& targetPath, AbortFlag abort,
                                                   std::function<void(qint64 written)> onWritten) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, fileName, token, targetPath, abort, onWritten] {
        const QString label = QStringLiteral("/container/file");
        // The bytes go to a hidden file beside the target, which only a complete download replaces.
        QSaveFile file(targetPath);
        // Opened before the request is sent, so an unwritable target fails without any network
        // traffic.
        if (!file.open(QIODevice::WriteOnly))
            throw ApiRequestError(QStringLiteral("Fajl nije moguće upisati: ") + targetPath);
        HttpRequest req;
        req.url = self.uri(label, {{"firm_id", firmId}, {"name", fileName}});
        req.headers.append(qMakePair(QByteArray("Authorization"), authorization(token).toUtf8()));
        req.timeoutMs = 120000;
        req.streamed = true;
        req.abort = abort;
        QByteArray head; // the reply's first bytes: the server's text when it refuses
        qint64 written = 0;
        bool writeFailed = false;
        QElapsedTimer quiet;
        quiet.start();
        qint64 lastSeen = 0;
        // The sink does not know the status, so a refusal's text also passes through the temporary
        // file and the written count until it is discarded below. The lambdas may capture locals
        // by reference because perform() is called while those locals are still in scope.
        req.bodySink = [&](QByteArrayView piece) {
            // Keeps at most the first 65536 bytes: with 60000 held and a piece of 10000, only 5536
            // are added, while the file still receives all 10000.
            if (head.size() < kRefusalBytes)
                head.append(piece.first(std::min<qsizetype>(piece.size(), kRefusalBytes - head.size())));
            // A short write, for example on a full disk, stops the transfer by returning false.
            // The flag records the cause, which the HttpError caught below would not tell.
            if (file.write(piece.data(), piece.size()) != piece.size()) {
                writeFailed = true;
                return false;
            }
            written += piece.size();
            // Reports the running total, not the size of the piece: pieces of 100 and 50 bytes
            // give 100 and then 150. The callback runs inside the download, so a slow one holds it
            // up, and it may be empty.
            if (onWritten)
                onWritten(written);
            return true;
        };
        // A streamed body has no overall time limit; one that stops coming is given up.
        req.progress = [&](qint64 received, qint64) {
            // The clock restarts only when the received count changes. It was first started before
            // the request, so waiting for the first byte also counts towards the 60 seconds.
            if (received != lastSeen) {
                lastSeen = received;
                quiet.start();
            } else if (quiet.elapsed() > kStalledMs) {
                throw HttpError(HttpError::Kind::Timeout, QStringLiteral("Preuzimanje je prekinuto: server ne šalje podatke."),
                                QUrl());
            }
            return true;
        };
        HttpResponse r;
        try {
            r = HttpClient::perform(req);
        } catch (const HttpError&) {
            file.cancelWriting();
            // A failed write is reported as a file problem; everything else, including the stall
            // timeout thrown above, goes on unchanged so that the caller can still read its kind.
            if (writeFailed)
                throw ApiRequestError(QStringLiteral("Fajl nije moguće upisati: ") + targetPath);
            throw;
        }
        if (!isSuccess(r.status)) {
            file.cancelWriting();
            // The body went to the sink, so the saved head is put back for statusOnlyCheck to find
            // the server's text. After cancelWriting() a commit() returns false, so a refusal's
            // text cannot replace the target even if that check were to return.
            r.body = head;
            statusOnlyCheck(r, label);
        }
        // Only here does the temporary file take the target's name. The result must be checked,
        // because errors in flushing or renaming show up at this point and not in write().
        if (!file.commit())
            throw ApiRequestError(QStringLiteral("Fajl nije moguće upisati: ") + targetPath);
        return written;
    });
}

QFuture<void> ToolsApiClient::containerDelete(const QString& firmId, const QString& fileName, const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, fileName, token] {
        // Uses the same path as the download; the word DELETE in the label tells the two apart in
        // error messages.
        statusOnlyCheck(self.request("DELETE", QStringLiteral("/container/file"), {{"firm_id", firmId}, {"name", fileName}},
                                     K | A, token, std::nullopt, 30, true),
                        QStringLiteral("/container/file DELETE"));
    });
}

// The new name comes before the old one in the signature, while the query lists the old one first.
// Both are QString, so the compiler will not notice swapped arguments.
QFuture<void> ToolsApiClient::containerRename(const QString& firmId, const QString& newName, const QString& oldName,
                                         const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, newName, oldName, token] {
        statusOnlyCheck(self.request("POST", QStringLiteral("/container/rename"),
                                     {{"firm_id", firmId}, {"old_name", oldName}, {"new_name", newName}}, K | A, token,
                                     std::nullopt, 30),
                        QStringLiteral("/container/rename"));
    });
}

// ---- settings ----

QFuture<QJsonObject> ToolsApiClient::getSetting(const QString& firmId, const QString& businessYear, const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, businessYear, token] {
        // The apl and kljuc pair must stay identical to the one in setSetting; if only one side
        // changed, saved columns would no longer be the ones read back.
        return settingCheck(self.request("GET", QStringLiteral("/settings/get"),
                                         {{"firm_id", firmId}, {"pos_god", businessYear}, {"apl", QStringLiteral("zeva")},
                                          {"kljuc", QStringLiteral("item_extra_columns")}},
                                         A, token, std::nullopt, 30),
                            QStringLiteral("/settings/get"), QStringLiteral("Čitanje podešavanja nije uspelo."));
    });
}

QFuture<QJsonObject> ToolsApiClient::setSetting(const QString& firmId, const QString& businessYear, const QString& token,
                                           const QJsonValue& value) const
{
    ToolsApiClient self = *this;
    return runAsync([self, firmId, businessYear, token, value] {
        // Firm and business year go in the query, as in getSetting, but the setting's key moves
        // into the JSON body together with its value. The value is passed on with whatever JSON
        // type the caller gave it.
        return settingCheck(self.request("POST", QStringLiteral("/settings/set"),
                                         {{"firm_id", firmId}, {"pos_god", businessYear}}, J | A, token,
                                         orderedJson({{"apl", QStringLiteral("zeva")},
                                                      {"kljuc", QStringLiteral("item_extra_columns")},
                                                      {"opis", QStringLiteral("Dodatne kolone stavki eOtpremnice")},
                                                      {"vrednost", value}}),
                                         30),
                            QStringLiteral("/settings/set"), QStringLiteral("Snimanje podešavanja nije uspelo."));
    });
}

QFuture<QJsonObject> ToolsApiClient::emailEffectiveSettings(const QString& token) const
{
    ToolsApiClient self = *this;
    return runAsync([self, token] {
        const HttpResponse r = self.request("GET", QStringLiteral("/email/effective-settings"), {}, A, token, std::nullopt, 30);
        const QJsonValue v = decode(r.body);
        const QJsonObject o = v.toObject();
        // The body is already decoded at this point so that a refusal can show the server's
        // detail; without one, the text of the body is used.
        if (!isSuccess(r.status))
            throw ApiRequestError(v.isObject() && o.contains(QStringLiteral("detail")) ? valueText(o.value(QStringLiteral("detail")))
                                                                                        : bodyText(r));
        if (v.isObject() && okIsTrue(o))
            return o;
        throw ApiRequestError(QStringLiteral("Email podešavanja nisu dostupna."));
    });
}

// ---- tools ----

QFuture<QJsonObject> ToolsApiClient::nbsCompany(const QString& token, const NbsCompanyQuery& query) const
{
    ToolsApiClient self = *this;
    return runAsync([self, token, query] {
        // Source values are normally trimmed; with preserveSourceValues, " 123 " is sent with its
        // blanks. All three parameters go out every time, including those left empty.
        const auto value = [&](const QString& v) { return query.preserveSourceValues ? v : v.trimmed(); };
        return detailOrTextCheck(self.request("GET", QStringLiteral("/tools/nbs-company"),
                                              {{"racun", value(query.racun)}, {"maticni_broj", value(query.maticniBroj)},
                                               {"pib", value(query.pib)}},
                                              K | A, token, std::nullopt, 45),
                                 QStringLiteral("/tools/nbs-company"), QStringLiteral("NBS provera nije uspela."),
                                 QStringLiteral("NBS provera nije vratila ispravan odgovor."));
    });
}

QFuture<QJsonObject> ToolsApiClient::cenovnikRequest(const QString& action, const QString& firmId, const QString& businessYear,
                                                const QString& token, const JsonFields& fields) const
{
    ToolsApiClient self = *this;
    return runAsync([self, action, firmId, businessYear, token, fields] {
        // The action is appended to the request path below, so only these three exact words are
        // let through; a new action has to be added here first.
        if (action != u"read" && action != u"definition" && action != u"price")
            throw ApiInvalidArgument(QStringLiteral("Nepoznata radnja cenovnika"));
        JsonFields body{{"firm_id", firmId}, {"pos_god", businessYear}};
        for (const auto& field : fields) {
            // A field whose name is already present overwrites the value in place, so no key
            // appears twice and the order stays stable. With firm_id 5 and pos_god 2024, the
            // fields pos_god 2025 and x 1 give firm_id 5, pos_god 2025, x 1. The caller's fields
            // can thus override even the firm and the year.
            const auto same = std::find_if(body.begin(), body.end(), [&](const auto& f) { return f.first == field.first; });
            if (same != body.end())
                same->second = field.second;
            else
                body.append(field);
        }
        const HttpResponse r = self.request("POST", QStringLiteral("/cenovnik/") + action, {}, A | J, token,
                                            orderedJson(body), 60);
        const QJsonValue v = decode(r.body);
        const QJsonObject o = v.toObject();
        // Any status below 400 counts here, provided the object also says ok; otherwise the
        // server's detail is preferred over the general message.
        if (v.isObject() && r.status < 400 && okIsTrue(o))
            return o;
        if (v.isObject() && o.contains(QStringLiteral("detail")))
            throw ApiRequestError(valueText(o.value(QStringLiteral("detail"))));
        throw ApiRequestError(QStringLiteral("Neispravan odgovor cenovnika."));
    });
}

} // namespace zuv::server
