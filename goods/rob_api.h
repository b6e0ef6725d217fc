#pragma once

#include "platform/zuv_awaited.h"

#include "app/server/api_client.h"
#include "app/server/zuv_code_rules_source.h"
#include "goods/rob_records.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zuv {

using server::ApiQuery;
using server::JsonFields;

// A goods call awaited on the screen's thread: its value, or its failure rethrown here.
template <typename T>
QCoro::Task<T> robAwait(QFuture<T> future)
{
    return zuvAwaited(std::move(future));
}

// The text a goods screen shows for a failure: its message without a leading "Exception: ".
QString robErrorText(const std::exception& e);

// The server refused a write because what it names moved on since it was read (HTTP 409): the
// caller reads again rather than telling one refusal from another by its text.
class RobConflictError : public server::ApiRequestError
{
public:
    using ApiRequestError::ApiRequestError;
};

// The item a save or removal names: its place, its stable id (none for an insert, whose place is
// where it goes) and the document revision it was read at. The server refuses a change without
// them, or once another session changed the document, so nothing lands by its place alone.
struct RobItemRef
{
    explicit RobItemRef(int rbr = 0, std::optional<qint64> stavkaId = std::nullopt, std::optional<qint64> revision = std::nullopt)
        : rbr(rbr), stavkaId(stavkaId), revision(revision)
    {
    }
    int rbr = 0;
    std::optional<qint64> stavkaId;
    std::optional<qint64> revision;
};

// The one client of the goods endpoints (/rob/...). It holds only the work server's URL; screens
// make one whenever they need it. Every operation returns at once; its future delivers the
// records or fails with the server's `detail` (else the reply body) as the text, a time-out or
// transport failure as HttpError, a reply that is no JSON as ReplyFormatError. Every write that
// succeeds has forgotten the cached goods order headers before it returns. The stock reports
// bring their codes to the firm's form by the code rules it was handed; made without them, those
// fail with ZuvCodeRulesMissing.
class RobApi : public server::ApiClient
{
public:
    using ApiClient::ApiClient;
    RobApi(QString baseUrl, ZuvCodeRulesSource codeRules);

    // The time-outs of the exchanges, in seconds (the caller's whole wait).
    static constexpr int kListSeconds = 30;
    static constexpr int kLongListSeconds = 60;
    static constexpr int kWriteSeconds = 60;
    static constexpr int kProcessSeconds = 180;

    // The error text of a refused reply: its `detail` when the body is a JSON object that has one,
    // else the whole body as UTF-8.
    static QString errorText(const server::HttpResponse& reply);

    QFuture<QList<RobVrstaNaloga>> vrsteNaloga(const QString& firmId, const QString& posGod, const QString& token) const;
    QFuture<QList<RobNalog>> nalozi(const QString& firmId, const QString& posGod, const QString& token, const QString& vnal) const;
    QFuture<QList<RobDokument>> dokumentiNaloga(const QString& firmId, const QString& posGod, const QString& token,
                                                const QString& vnal, const QString& nalog) const;
    // The reply object with its keys in lower case.
    QFuture<QJsonObject> naloziMeta(const QString& firmId, const QString& posGod, const QString& token, const QString& sifoj,
                                    const QString& vrsta = {}) const;
    QFuture<QList<RobLookupRow>> lookup(const QString& firmId, const QString& posGod, const QString& token, const QString& kind,
                                        const QString& query = {}, const QString& group = {}) const;
    QFuture<RobInitInfo> init(const QString& firmId, const QString& posGod, const QString& token) const;
    QFuture<QList<RobArtikal>> searchRoba(const QString& firmId, const QString& posGod, const QString& token, const QString& q) const;
    QFuture<QList<RobDocumentType>> documentTypes(const QString& firmId, const QString& posGod, const QString& token) const;
    QFuture<RobDocumentDetail> dokumentDetalj(const QString& firmId, const QString& posGod, const QString& token,
                                              const QString& vrsta, const QString& sifoj, const QString& broj) const;
    QFuture<QJsonObject> checkDeleteNalog(const QString& firmId, const QString& posGod, const QString& token, const QString& vnal,
                                          const QString& nalog) const;
    QFuture<bool> dokumentExists(const QString& firmId, const QString& posGod, const QString& token, const QString& vrsta,
                                 const QString& sifoj, const QString& broj) const;
    // The tax rate of an article (or of the tariff `stbr` when given), exact.
    QFuture<ZuvNumber> robaPorez(const QString& firmId, const QString& posGod, const QString& token, const QString& sifra,
                                 const QString& sifoj, const QString& datum, const QString& stbr) const;
    QFuture<QList<RobLookupRow>> robaLookup(const QString& firmId, const QString& posGod, const QString& token,
                                            const QString& q) const;

    // ---- writes ----
    QFuture<void> saveVrstaNaloga(const QString& firmId, const QString& posGod, const QString& token, const QString& mode,
                                  const QString& vnal, const QString& naziv, const QString& vnalGlk) const;
    QFuture<void> deleteVrstaNaloga(const QString& firmId, const QString& posGod, const QString& token, const QString& vnal) const;
    // An edit names the header's revision it read (RobNalog::revision); an addition none.
    QFuture<void> saveNalog(const QString& firmId, const QString& posGod, const QString& token, const QString& mode,
                            const QString& vnal, const QString& nalog, const QString& datum,
                            std::optional<qint64> revision = std::nullopt) const;
    QFuture<QJsonObject> deleteNalog(const QString& firmId, const QString& posGod, const QString& token, const QString& vnal,
                                     const QString& nalog) const;
    // The entries of `fields` follow firm_id and pos_god (one of the same name replaces them).
    QFuture<RobDokumentKey> saveDokument(const QString& firmId, const QString& posGod, const QString& token,
                                         const JsonFields& fields) const;
    QFuture<void> deleteDokument(const QString& firmId, const QString& posGod, const QString& token, const RobDokument& document,
                                 bool returnErac = false) const;
    QFuture<void> returnDocuments(const QString& firmId, const QString& posGod, const QString& token, const QString& vnal,
                                  const QString& nalog) const;
    // An insert carries a request id of its own, so that a repeat of the same request adds no second item.
    QFuture<void> saveStavka(const QString& firmId, const QString& posGod, const QString& token, const RobDokument& document,
                             const QString& mode, const RobItemRef& item, const QString& sifra, const QJsonObject& values) const;
    QFuture<void> deleteStavka(const QString& firmId, const QString& posGod, const QString& token, const RobDokument& document,
                               const RobItemRef& item) const;
    // mode "OZV" or "REOZV"; succeeds only when the server processed the document.
    QFuture<void> processDocument(const QString& firmId, const QString& posGod, const QString& token,
                                  const RobDokument& document, const QString& mode,
                                  const std::optional<QJsonObject>& expectedOrder = std::nullopt) const;

    // ---- documents, reports and order operations ----
    // The object `initial_data` of the e-dispatch preparation (200 only).
    QFuture<QJsonObject> prepareZeva(const QString& firmId, const QString& posGod, const QString& token, const QString& vrsta,
                                     const QString& sifoj, const QString& broj) const;
    // The advance reasons, each row as sent (200 only; a `rows` that is not a list of objects fails).
    QFuture<QList<QJsonObject>> advanceReasons(const QString& firmId, const QString& posGod, const QString& token) const;
    QFuture<QJsonObject> trebovanjeTemplate(const QString& firmId, const QString& posGod, const QString& token) const;
    // The request's code fields (`sifra`, `sifra_od`, `sifra_do`, `sifoj`, `magacin`, `sifpp`,
    // `partner`) go out in the firm's code widths.
    QFuture<QList<RobKarticaRow>> karticaRobe(const QString& token, const QJsonObject& request) const;
    QFuture<RobLagerReport> lagerReport(const QString& token, const QJsonObject& request) const;
    // The reply as sent: `ok`, `financial_deleted`, `fin_vnal`.
    QFuture<QJsonObject> unpostOrder(const QString& token, const QJsonObject& request) const;
    QFuture<QJsonObject> trebovanje(const QString& token, const QJsonObject& request, bool templateSave = false) const;
    // action "priprema" or "prihvati"; any other fails at once with ApiInvalidArgument.
    QFuture<QJsonObject> kontiranje(const QString& token, const QString& action, const QJsonObject& request) const;

    // The report pages' own calls, whose replies each page reads by its rules: the firm and year as
    // the GET's query, a ready JSON body for the POST; a set `abort` gives the wait up.
    QFuture<server::HttpResponse> reportGet(const QString& path, const QString& firmId, const QString& posGod,
                                            const QString& token, int timeoutMs, server::AbortFlag abort) const;
    QFuture<server::HttpResponse> reportPost(const QString& path, const QByteArray& body, const QString& token, int timeoutMs,
                                             server::AbortFlag abort) const;

    static constexpr int kReportSeconds = 120;
    static constexpr int kPostingSeconds = 180;
    static constexpr int kRequisitionSeconds = 300;

private:
    // The stock report request with its code fields formatted by the firm's rules.
    QJsonObject reportRequest(const QString& token, const QJsonObject& request) const;
    server::HttpResponse get(const QString& path, const ApiQuery& query, const QString& token, int seconds) const;
    // A reply outside 200-299 fails with errorText; else the body's JSON object.
    static QJsonObject acceptedObject(const server::HttpResponse& reply);
    // The common write: POST, accepted status, order headers forgotten, the reply object with its
    // keys in lower case ({ok: true} for any JSON that is no object).
    QJsonObject postOk(const QString& path, const QString& token, const JsonFields& body, int seconds = kWriteSeconds) const;
    static JsonFields firmFields(const QString& firmId, const QString& posGod, const JsonFields& rest);

    ZuvCodeRulesSource m_codeRules;
};

} // namespace zuv
