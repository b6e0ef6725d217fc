#pragma once

#include "legacy/data/zuv_route.h"
#include "legacy/interpreter/zuv_value.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zuv {

class ZuvArgs;
class ZuvInvoiceObject;
class ZuvLocalEngine;
class ZuvRuntime;

// The e-invoice document services of one report run: the server's document session for
// application "e" ("document-capability" through the run's document request channel), the legacy
// functions that reach it (MOJ_ERACUN, ID_SERV, ERAC_STAT, ISLOCKREPL) and the two questions its
// calls may raise, "erac_ready" (the server asks before it sends an invoice) and "erac_prepared"
// (the prepared invoices shown). One object per run; the session is opened once and closed with
// the run.
class ZuvReportDocumentServices
{
public:
    // The run's question channel: the question in, the answer out (none for no answer).
    using Ask = std::function<QVariant(const QVariantMap& question)>;

    ZuvReportDocumentServices(ZuvLocalEngine& engine, ZuvRouteRequest request, Ask ask);
    ~ZuvReportDocumentServices();
    ZuvReportDocumentServices(const ZuvReportDocumentServices&) = delete;
    ZuvReportDocumentServices& operator=(const ZuvReportDocumentServices&) = delete;

    // Opens the session once; later calls give the same reply, or the same failure ("Neispravan
    // kontekst servisa dokumenta" for a reply without `session` text and `config` object).
    QJsonObject open();
    // Takes the configuration and PUBLIC values of an opening reply already held, without a call.
    void seed(const QJsonObject& reply);
    // Ends the session, when one is open; the session is forgotten also when the call fails.
    void close();

    // Name, code and e-mail of the operator: the server's values where not blank, else the run's
    // NVX_UI_OPERATOR_NAME, _CODE and _EMAIL.
    QStringList operatorParameters(const QStringList& serverValues) const;
    // One server function of the session, with the answer to at most one question of its.
    ZuvValue call(const QString& function, const ZuvList& args, const std::optional<QJsonObject>& publicValues = {});
    // Shows the prepared invoices ("erac_prepared"), focused on the XML when one is named.
    bool showPrepared(const ZuvValue& focus);

    // The session's configuration: `service`, `paths` and `user_parameters`; opens first if needed.
    QJsonObject configuration();
    // The preparation context sent with CREATE_XML: the run's e-invoice variables (null when a
    // variable is not defined) and the tariffs the run resolved (APORKAT).
    QJsonObject preparation() const;

    // While the session is open it is kept alive on the server at this interval, also while the
    // run waits for the user; a keep-alive that fails is of no consequence.
    static constexpr std::chrono::milliseconds kKeepAlive{120000};
    void setKeepAliveInterval(std::chrono::milliseconds interval) { m_keepAliveInterval = interval; }

    // Set by the runtime host: where files returned by a server call go (the run's work files),
    // the attachments edited in the run, and what follows a created invoice.
    std::function<QByteArray(const QString& path, const QByteArray& bytes)> putFile;
    QSet<QString> editedAttachments;
    std::function<void()> onCreated;
    // A job that runs on the server sets this: the invoice of an "invoice_generate" question is
    // built by the job's caller, who gets the question through the run's question channel.
    bool askForInvoices = false;

private:
    QJsonObject send(const QString& operation, QJsonObject body);
    void startKeepAlive();
    void stopKeepAlive();
    void configure(const QJsonObject& reply);
    ZuvValue eracServices(const ZuvArgs& args);
    // T_eRacun's CREATE_XML: stages the invoice's attachments, then has the server prepare it.
    ZuvValue createXml(ZuvInvoiceObject& invoice, const ZuvList& args);
    void require(bool write);

    ZuvLocalEngine& m_engine;
    ZuvRouteRequest m_request;
    Ask m_ask;
    std::optional<QString> m_session;
    std::optional<QJsonObject> m_config;
    std::optional<QJsonObject> m_opened;
    std::optional<QString> m_openFailure;
    QString m_lastCerr;
    std::chrono::milliseconds m_keepAliveInterval = kKeepAlive;
    std::thread m_keepAlive;
    std::mutex m_keepAliveMutex;
    std::condition_variable m_keepAliveStop;
    bool m_stopping = false;
};

// Publishes a PUBLIC map of the document session as the run's public variables (upper case).
// Only the names the server publishes are taken; any other fails with "Neispravan naziv PUBLIC
// podešavanja", so a server reply never sets the run's own control variables.
void applyZuvDocumentPublic(ZuvRuntime& runtime, const QJsonObject& values);

} // namespace zuv
