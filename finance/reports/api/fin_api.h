#pragma once

// FinApi: the client of the work server's finance report endpoints (/fin/izvestaj) and their
// lookups (/fin/init, /fin/vrste-naloga, /fin/kontni-plan, /fin/komercijalisti,
// /fin/partneri-za-konto), with the small records the report pages show. Every value of a reply is
// coerced forgivingly; amounts stay exact decimals from the reply's text to the screen and files.
// No state but the base URL: every screen makes its own.

#include "app/server/api_client.h"
#include "app/server/zuv_code_rules_source.h"
#include "platform/decimal/zuv_decimal.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuv {

// The coercions of a reply's values (a missing key and null count as absent).
namespace fin_coerce {
QString keyText(const QJsonObject& row, const char* key);  // text form, untrimmed
QString text(const QJsonObject& row, const char* key);     // trimmed
ZuvDecimal amount(const QJsonObject& row, const char* key); // number, or text by the comma rule; else 0
qint64 integer(const QJsonObject& row, const char* key);    // number truncated, or whole-number text; else 0
bool truth(const QJsonObject& row, const char* key);        // true, 1 or "true" in any case
bool strict(const QJsonObject& row, const char* key);       // only the boolean true
bool shownUnlessFalse(const QJsonObject& row, const char* key);
} // namespace fin_coerce

struct FinBrutoBilansRow
{
    QString konto, naziv;
    ZuvDecimal psDug, psPot, prDug, prPot, tDug, tPot, sDug, sPot;
    qint64 brojac = 0;
    bool showPs = true, showPromet = true, showUkupno = true;
    QString textColor;
    bool bold = false, italic = false;
    // "konto" for an account, "klasa" and "podtotal" for the server's totals, "posebno" and
    // "prazan" for special rows; empty from a server that does not say.
    QString rowKind;
    static FinBrutoBilansRow fromJson(const QJsonObject& row);
    bool isAccount() const { return rowKind.isEmpty() ? naziv != u"UKUPNO" : rowKind == u"konto"; }
};

struct FinBrutoBilansResult
{
    QString glkPsnal;
    QList<FinBrutoBilansRow> rows;
    QStringList warnings;
};

struct FinAnalitickaKarticaRow
{
    qint64 sortRank = 0;
    QString vnal, nalog;
    qint64 rbr = 0;
    QString sifoj, vk, brdok, datum, datval;
    ZuvDecimal dug, pot;
    QString eracInvoiceId, eracDirection, eracBrdok, eracPartner, eracPib, eracEserv, eracStatus;
    static FinAnalitickaKarticaRow fromJson(const QJsonObject& row);
    // "PS-12/3", empty without an order kind.
    QString nalogText() const;
    bool hasErac() const { return !eracInvoiceId.trimmed().isEmpty() && !eracDirection.trimmed().isEmpty(); }
};

struct FinAnalitickaKarticaResult
{
    QString glkPsnal;
    bool glkOj = false;
    QList<FinAnalitickaKarticaRow> rows;
    QStringList warnings;
};

// A partner's row of the receivables and payables report, or one of his open items (with `kind`
// "header", "invoice", "total" or "grand_total").
struct FinPotrazivanjaObavezeRow
{
    QString subanal, sifra, naziv;
    ZuvDecimal isteklaDug, isteklaPot, uValutiDug, uValutiPot;
    QString kind, opis, datum, datval, brdok, vk, vnal, nalog;
    qint64 rbr = 0;
    ZuvDecimal dug, pot;
    static FinPotrazivanjaObavezeRow fromJson(const QJsonObject& row);
    // "30-12/3", empty without an order kind.
    QString nalogText() const;
};

struct FinPotrazivanjaObavezeResult
{
    bool receivable = true;
    QList<FinPotrazivanjaObavezeRow> rows;
};

struct FinCode
{
    QString sifra, naziv, email;
    // The code, "  —  " and the name; the code alone without a name.
    QString displayText() const;
};

struct FinInitInfo
{
    QString glkPsnal;
    bool glkOj = false;
    QString operatorKomer;
    bool restrictedByKomer = false;
};

// The reports bring their warehouse and partner codes to the firm's form by the code rules the
// client was handed; made without them, those fail with ZuvCodeRulesMissing.
class FinApi
{
public:
    explicit FinApi(QString baseUrl);
    FinApi(QString baseUrl, ZuvCodeRulesSource codeRules);

    static constexpr int kGetSeconds = 30;
    static constexpr int kPostSeconds = 90;

    // baseUrl without one trailing "/", the path, then the query without empty values.
    QString uri(const QString& path, const server::ApiQuery& query = {}) const;
    static server::HttpHeaderList headers(const QString& token, bool json);
    // The text of a failed reply: its detail (else message) trimmed, else the whole body.
    static QString errorText(const QByteArray& body);

    QCoro::Task<FinInitInfo> initInfo(QString firmId, QString year, QString token) const;
    QCoro::Task<QList<FinCode>> vrsteNaloga(QString firmId, QString year, QString token, QString search = {}) const;
    QCoro::Task<QList<FinCode>> kontniPlan(QString firmId, QString year, QString token, QString search = {}, bool partnerOnly = false,
                                           bool analyticOnly = false, QString komer = {}) const;
    QCoro::Task<QList<FinCode>> komercijalisti(QString firmId, QString year, QString token) const;
    QCoro::Task<QList<FinCode>> partneriZaKonto(QString firmId, QString konto, QString year, QString token) const;

    // The request's fields in the order the page gives them (izvestaj, firm_id, pos_god, ...).
    QCoro::Task<FinBrutoBilansResult> brutoBilans(server::JsonFields request, QString token) const;
    QCoro::Task<FinAnalitickaKarticaResult> analitickaKartica(server::JsonFields request, QString token) const;
    // "POTRAZIVANJA_OBAVEZE": the partners of an account, or with `subanal` one partner's open items.
    QCoro::Task<FinPotrazivanjaObavezeResult> potrazivanjaObaveze(server::JsonFields request, QString token) const;
    // A partner report the server gives as a column-described table (`columns`, `rows`, `totals`,
    // `details`, `fingerprint`): the reply as it came.
    QCoro::Task<QJsonObject> partnerReport(server::JsonFields request, QString token) const;
    // The exchange differences of a shown revaluation posted into an order (POST
    // /fin/partner/kursiranje/knjizi); a refusal reads as the server's detail.
    QCoro::Task<QJsonObject> postExchangeDifferences(server::JsonFields request, QString token) const;

    // The reply of one exchange read as the calls read it (for tests): the object, or AppError.
    static QJsonObject lookupReply(const QString& path, int status, const QByteArray& body);
    static QJsonObject reportReply(int status, const QByteArray& body, bool trialBalance);

private:
    QCoro::Task<QJsonObject> get(QString path, server::ApiQuery query, QString token) const;
    QCoro::Task<QJsonObject> post(server::JsonFields request, QString token, bool trialBalance,
                                  QString path = QStringLiteral("/fin/izvestaj")) const;

    QString m_baseUrl;
    ZuvCodeRulesSource m_codeRules;
};

// Rows of a reply: every object, with lower-case keys; anything else skipped.
QList<QJsonObject> finReplyRows(const QJsonObject& reply);
QStringList finReplyWarnings(const QJsonObject& reply);

} // namespace zuv
