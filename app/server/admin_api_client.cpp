/*
 * Sends the administrative calls for tables, firm databases, deletions, opening balances, document
 * rights and file imports, each as one request inside a task given to runAsync, with the outcome
 * returned as a QFuture. Each method copies the client and captures its arguments by value, since
 * the task may run after the caller's own objects are gone. Most replies go straight to
 * serverTextCheck or objectCheck; the opening balance and document rights calls judge status and
 * content themselves and throw ApiRequestError with the text to show.
 */
#include "app/server/admin_api_client.h"

#include "platform/zuv_async.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zuv::server {

namespace {

// The fallback is used only when the key is absent. A key that is present with null still goes to
// valueText. Calls can be nested to build a chain, but the inner fallback is worked out even when
// the outer key exists.
QString textOr(const QJsonObject& o, const char* key, const QString& fallback)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isUndefined() ? fallback : ApiClient::valueText(v);
}

} // namespace

// Table, user and firm are trimmed before sending, while the token goes as given. The table name
// is added to the label passed to the check, so lists of different tables can be told apart there.
QFuture<QList<QJsonObject>> AdminApiClient::adminTableList(const QString& table, const QString& token, const QString& firmId,
                                                      const QString& userId) const
{
    // A copy, because capturing this would tie the task to the lifetime of the client object it
    // was called on.
    AdminApiClient self = *this;
    return runAsync([self, table, token, firmId, userId] {
        const HttpResponse r = self.request(
            "GET", QStringLiteral("/admin/table/list"),
            {{"table", table.trimmed()}, {"user_id", userId.trimmed()}, {"firm_id", firmId.trimmed()}, {"db", QStringLiteral("zuvweb")}},
            A, token, std::nullopt, 30);
        const QJsonObject o = serverTextCheck(r, QStringLiteral("/admin/table/list ") + table);
        // The rows are taken from "rows", or from "data" when "rows" is absent or null. An empty
        // array is neither, so {"rows": [], "data": [1]} gives no rows.
        QJsonValue rows = o.value(QStringLiteral("rows"));
        if (rows.isNull() || rows.isUndefined())
            rows = o.value(QStringLiteral("data"));
        return lowerCaseRows(rows);
    });
}

// The key and the row travel as two separate objects and are sent unchanged; nothing here checks
// that the row agrees with the key. The outer fields are given as a list, since a QJsonObject
// would hold them sorted by name.
QFuture<QJsonObject> AdminApiClient::adminTableSave(const QJsonObject& key, const QJsonObject& row, const QString& table,
                                               const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, key, row, table, token] {
        return serverTextCheck(self.request("POST", QStringLiteral("/admin/table/save"), {}, J | A, token,
                                            orderedJson({{"db", QStringLiteral("zuvweb")}, {"table", table.trimmed()},
                                                         {"key", key}, {"row", row}}),
                                            30),
                               QStringLiteral("/admin/table/save ") + table);
    });
}

// Unlike saving, deletion takes no table name: it is fixed in the body, so a caller can choose
// only the key. The key goes in the body of the DELETE request, not in the query.
QFuture<QJsonObject> AdminApiClient::adminTableDelete(const QJsonObject& key, const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, key, token] {
        return serverTextCheck(self.request("DELETE", QStringLiteral("/admin/table/delete"), {}, J | A, token,
                                            orderedJson({{"db", QStringLiteral("zuvweb")},
                                                         {"table", QStringLiteral("nvx_olink")}, {"key", key}}),
                                            30, true),
                               QStringLiteral("/admin/table/delete nvx_olink"));
    });
}

QFuture<QJsonObject> AdminApiClient::firmDatabaseInfo(const QString& firmId, const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, firmId, token] {
        return serverTextCheck(self.request("GET", QStringLiteral("/firm/database-info"), {{"firm_id", firmId.trimmed()}},
                                            A, token, std::nullopt, 60),
                               QStringLiteral("/firm/database-info"));
    });
}

// The year comes before the firm here, while the deletion, copying and import methods take the
// firm first. Both are QString, so swapped arguments would still compile.
QFuture<QJsonObject> AdminApiClient::adminCreateFirmDatabase(const QString& businessYear, const QString& firmId,
                                                        const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, businessYear, firmId, token] {
        // Previous-year code lists are copied by their own call, never here.
        return serverTextCheck(self.request("POST", QStringLiteral("/admin/firm-databases/create"), {}, J | A, token,
                                            orderedJson({{"firm_id", firmId.trimmed()},
                                                         {"business_year", businessYear.trimmed()},
                                                         {"copy_catalogs", false}, {"source_year", QString()}}),
                                            300),
                               QStringLiteral("/admin/firm-databases/create"));
    });
}

// The caller controls four switches. The three file switches are sent as false in each call, so
// this method never asks for files to be deleted. With only erac set, the body has erac true and
// the six other switches false. The year travels as "pos_god" here, not as "business_year".
QFuture<QJsonObject> AdminApiClient::adminDeleteFirmWebData(const FirmWebDataDeletion& what, const QString& firmId,
                                                       const QString& businessYear, const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, what, firmId, businessYear, token] {
        return serverTextCheck(
            self.request("POST", QStringLiteral("/admin/delete-firm-web-data"), {}, J | A, token,
                         orderedJson({{"firm_id", firmId.trimmed()}, {"pos_god", businessYear.trimmed()},
                                      {"clear_year_database", what.clearYearDatabase}, {"erac", what.erac},
                                      {"zeva", what.zeva}, {"fisk", what.fisk}, {"erac_files", false},
                                      {"zeva_files", false}, {"fisk_files", false}}),
                         300),
            QStringLiteral("/admin/delete-firm-web-data"));
    });
}

// All eight switches are sent each time, also the false ones, so the server gets the full choice
// and not just what was ticked. The combination is not checked here: allData set with goods off
// goes out exactly like that, and making a consistent choice is up to the caller.
QFuture<QJsonObject> AdminApiClient::adminDeleteBusinessYearData(const BusinessYearDeletion& what, const QString& firmId,
                                                            const QString& businessYear, const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, what, firmId, businessYear, token] {
        return serverTextCheck(
            self.request("POST", QStringLiteral("/admin/delete-business-year-data"), {}, J | A, token,
                         orderedJson({{"firm_id", firmId.trimmed()}, {"pos_god", businessYear.trimmed()},
                                      {"delete_business_year", what.deleteBusinessYear}, {"all_data", what.allData},
                                      {"financial", what.financial}, {"goods", what.goods}, {"pc_cash", what.pcCash},
                                      {"erac", what.erac}, {"zeva", what.zeva}, {"dictionaries", what.dictionaries}}),
                         300),
            QStringLiteral("/admin/delete-business-year-data"));
    });
}

// Checking and copying are the same request and differ only in "check_only". A caller that means
// to check must pass true, because false asks for the copy itself. Both hand back the server's
// object for the caller to read.
QFuture<QJsonObject> AdminApiClient::adminCopyPreviousYearDictionaries(const QString& firmId, const QString& businessYear,
                                                                  const QString& token, bool checkOnly) const
{
    AdminApiClient self = *this;
    return runAsync([self, firmId, businessYear, token, checkOnly] {
        return serverTextCheck(self.request("POST", QStringLiteral("/admin/copy-previous-year-dictionaries"), {}, J | A, token,
                                            orderedJson({{"firm_id", firmId.trimmed()},
                                                         {"pos_god", businessYear.trimmed()}, {"check_only", checkOnly}}),
                                            300),
                               QStringLiteral("/admin/copy-previous-year-dictionaries"));
    });
}

// The goods flag picks only the path. The options become the request body as they are, with no
// field added or checked, so the caller has to supply everything the server needs.
QFuture<QJsonObject> AdminApiClient::prenesiPocetnoStanje(const QJsonObject& options, bool goods, const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, options, goods, token] {
        const QString path = goods ? QStringLiteral("/ps/robno/prenos") : QStringLiteral("/ps/finansijsko/prenos");
        // Copied field by field into the list form that orderedJson takes. A QJsonObject iterates
        // by key, so the fields arrive sorted whatever order the caller inserted them in.
        JsonFields body;
        for (auto it = options.begin(); it != options.end(); ++it)
            body.append({it.key(), it.value()});
        const HttpResponse r = self.request("POST", path, {}, J | A, token, orderedJson(body), 300);
        // A failed reply is read leniently: an HTML error page shows as itself, not as a decoder error.
        const QJsonValue v = isSuccess(r.status) ? decode(r.body) : QJsonDocument::fromJson(r.body).object();
        // toObject() gives an empty object for any other kind of value, so the lookups below work
        // on each reply; whether it really was an object is tested separately before success.
        const QJsonObject o = v.toObject();
        // The message is the first one found of "detail", "message" and the whole body.
        // {"message": "X"} shows X, while an HTML page parses to an empty object and shows its own
        // text.
        if (!isSuccess(r.status))
            throw ApiRequestError(textOr(o, "detail", textOr(o, "message", bodyText(r))));
        // A success status is not enough: the reply must also be an object that passes okIsTrue.
        // Otherwise the transfer is reported as unconfirmed, even though the server may have done
        // some of the work.
        if (v.isObject() && okIsTrue(o))
            return o;
        throw ApiRequestError(QStringLiteral("Server nije potvrdio zavrsetak prenosa pocetnog stanja."));
    });
}

// The goods flag is a query parameter here, so it is sent as the text "true" or "false" and not as
// a JSON boolean. Firm and years are sent without trimming.
QFuture<QJsonObject> AdminApiClient::psOpcije(const QString& firmId, const QString& sourceYear, const QString& targetYear,
                                         bool goods, const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, firmId, sourceYear, targetYear, goods, token] {
        const HttpResponse r = self.request("GET", QStringLiteral("/ps/opcije"),
                                            {{"firm_id", firmId}, {"godina_iz", sourceYear}, {"godina_u", targetYear},
                                             {"robno", goods ? QStringLiteral("true") : QStringLiteral("false")}},
                                            A, token, std::nullopt, 30);
        const QJsonValue v = isSuccess(r.status) ? decode(r.body) : QJsonDocument::fromJson(r.body).object();
        const QJsonObject o = v.toObject();
        // Only "detail" is looked up before falling back to the body, so a failed reply of
        // {"message": "X"} shows the whole JSON text, unlike the transfer above.
        if (!isSuccess(r.status))
            throw ApiRequestError(textOr(o, "detail", bodyText(r)));
        if (v.isObject() && okIsTrue(o))
            return o;
        throw ApiRequestError(QStringLiteral("Nije moguce ucitati vrste naloga i organizacione jedinice."));
    });
}

// Works in two steps chosen by the snapshot. Without one the server is asked for a preview; with
// one the action is "apply" and the snapshot is sent along. What counts is whether the optional
// holds a value, not what the value is, so a caller wanting a preview must pass std::nullopt.
QFuture<QJsonObject> AdminApiClient::copyDocumentRights(const QString& operId, const QJsonObject& rights,
                                                   const QString& sourceFirmId, const QString& token,
                                                   const QString& userId, const std::optional<QString>& snapshot) const
{
    AdminApiClient self = *this;
    return runAsync([self, operId, rights, sourceFirmId, token, userId, snapshot] {
        JsonFields body{{"user_id", userId}, {"oper_id", operId}, {"source_firm_id", sourceFirmId}, {"rights", rights},
                        {"action", snapshot ? QStringLiteral("apply") : QStringLiteral("preview")}};
        if (snapshot)
            body.append({QStringLiteral("snapshot"), *snapshot});
        const HttpResponse r = self.request("POST", QStringLiteral("/admin/document-rights/copy"), {}, A | J, token,
                                            orderedJson(body), 45);
        // Decoded before the status is looked at, so error replies go through the same decoder;
        // one that decodes to something other than an object gets the general message below.
        const QJsonValue v = decode(r.body);
        if (!v.isObject())
            throw ApiRequestError(QStringLiteral("Neispravan odgovor servera."));
        const QJsonObject o = v.toObject();
        // Accepts a status below 400, a wider range than success codes alone, so okIsTrue is what
        // really decides here.
        if (r.status < 400 && okIsTrue(o))
            return o;
        // Without a "detail" the exception carries an empty text, so whoever shows it needs
        // wording of its own for that case.
        throw ApiRequestError(o.contains(QStringLiteral("detail")) ? valueText(o.value(QStringLiteral("detail"))) : QString());
    });
}

// Firm and year go out as given, without the trimming done by the table and database calls. The
// two texts handed to objectCheck are the operation's name and the message for a reply that is not
// a JSON object.
QFuture<QJsonObject> AdminApiClient::zuvImportStatus(const QString& firmId, const QString& businessYear, const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, firmId, businessYear, token] {
        return objectCheck(self.request("GET", QStringLiteral("/firm/zuv-import/status"),
                                        {{"firm_id", firmId}, {"pos_god", businessYear}}, A, token, std::nullopt, 30),
                           QStringLiteral("Provera prenosa"), QStringLiteral("Provera prenosa nije vratila JSON objekat."));
    });
}

// Sends one file per call. The local path is used only inside the task, so the file must stay in
// place until the future finishes. The relative path is sent as a form field of its own, separate
// from where the file lies on this device.
QFuture<QJsonObject> AdminApiClient::zuvImportFile(const QString& localFilePath, const QString& firmId, const QString& module,
                                              const QString& businessYear, const QString& token,
                                              const QString& relativePath) const
{
    AdminApiClient self = *this;
    return runAsync([self, localFilePath, firmId, module, businessYear, token, relativePath] {
        return objectCheck(self.multipartRequest(QStringLiteral("/firm/zuv-import/file"), {}, A, token,
                                                 {{"firm_id", firmId}, {"pos_god", businessYear}, {"module", module},
                                                  {"relative_path", relativePath}},
                                                 localFilePath, 180),
                           QStringLiteral("Prenos fajla"), QStringLiteral("Prenos fajla nije vratio JSON objekat."));
    });
}

// The two switches are neighbouring bools and appear in the body in the opposite order, so check
// them by name: zuvImportStart(true, false, ...) sends "zeva" true and "erac" false.
QFuture<QJsonObject> AdminApiClient::zuvImportStart(bool zeva, bool erac, const QString& firmId, const QString& businessYear,
                                               const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, zeva, erac, firmId, businessYear, token] {
        return objectCheck(self.request("POST", QStringLiteral("/firm/zuv-import/start"), {}, J | A, token,
                                        orderedJson({{"firm_id", firmId}, {"pos_god", businessYear}, {"erac", erac},
                                                     {"zeva", zeva}}),
                                        600),
                           QStringLiteral("Prenos tabela"), QStringLiteral("Prenos tabela nije vratio JSON objekat."));
    });
}

// Asks once for the state of the given job and returns. There is no loop or delay here, so a
// caller that follows an import repeats the call itself and decides from the returned object when
// to stop.
QFuture<QJsonObject> AdminApiClient::zuvImportProgress(const QString& jobId, const QString& token) const
{
    AdminApiClient self = *this;
    return runAsync([self, jobId, token] {
        return objectCheck(self.request("GET", QStringLiteral("/firm/zuv-import/progress"), {{"job_id", jobId}}, A, token,
                                        std::nullopt, 30),
                           QStringLiteral("Praćenje prenosa"), QStringLiteral("Praćenje prenosa nije vratilo JSON objekat."));
    });
}

} // namespace zuv::server
