/*
 * Takes a chosen firm to an open session in three steps, each using the result of the one before:
 * prepare(), buildSession() and openSession(). The first finds the firm's work server and its
 * token, waits for the schema, settles the business years and prepares the local assets,
 * collecting the results in a PreparedFirm. The second merges that with a fresh login or with the
 * previous session. The third opens the session's database and initialises the document links.
 * Failures travel as exceptions, and the widget behind the work is watched through a QPointer
 * because it may be destroyed during a wait.
 */
#include "app/login/firm_opening.h"

#include "app/login/login_requests.h"
#include "app/login/login_state.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/server/api_client.h"
#include "app/server/customer_server_connection.h"
#include "app/server/sifarnici_api_client.h"
#include "app/session/zuv_device_registrations.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QDate>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <QCoro/QCoroFuture>

namespace zuv {

using namespace std::chrono_literals;

namespace {

// Thrown by prepare() when its widget is gone after a wait.
const QString kStopped = QStringLiteral("Prijava je prekinuta.");

// "Otvaranje poslovne godine": true only for "Otvori godinu"; any other way out is no.
QCoro::Task<bool> askYearCreation(QWidget* context, QString year)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const ZuvDialogBuilder build = [year](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("Otvaranje poslovne godine"));
        dialog->setText(QStringLiteral("Lokalna baza firme nije otvorena. Da li želite da otvorite poslovnu godinu ") + year
                        + QStringLiteral("?"));
        // The value given to each action is what the dialog closes with, and it arrives below as
        // the QVariant result.
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Otvori godinu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    };
    ZuvDialogSurface* surface = showZuvDialog(context, build, options);
    QCoro::Task<QVariant> closed = awaitDialog(surface);
    const QVariant result = co_await closed;
    co_return result.isValid() && result.toBool();
}

// The firm's work server: the central one, or a customer's own server reached through a ticket
// from the central server (over its LAN address when one answers).
QCoro::Task<WorkServerConnection> workServerOf(UserFirm firm, QString centralUrl, QString token)
{
    const QJsonObject route = QJsonObject::fromVariantMap(firm.serverRoute);
    const QString firmId = firm.firmId.trimmed();
    const QString firmUrl = firm.url.trimmed();
    // The lambda captures copies, so the work started by runAsync does not depend on this
    // coroutine's variables.
    QFuture<server::CustomerServerConnection> resolving = runAsync([firmId, firmUrl, token, centralUrl, route] {
        return server::CustomerServerConnection::resolve(firmId, firmUrl, token, centralUrl, route, centralUrl);
    });
    // Optional only so that it can be declared before the try block and used after it; past the
    // catch it holds a value, as the catch always throws.
    std::optional<server::CustomerServerConnection> resolved;
    try {
        resolved = co_await resolving;
    } catch (...) {
        // Whatever was thrown is turned into the exception asLoginConnectionError() returns, so
        // callers do not see the original one.
        std::rethrow_exception(asLoginConnectionError(std::current_exception()));
    }
    WorkServerConnection connection;
    // Request paths are appended with a leading "/", so a slash left at the end would be doubled.
    connection.baseUrl = trimRightSlash(resolved->baseUrl);
    connection.token = resolved->token;
    connection.apl = resolved->apl;
    connection.readOnly = resolved->readonly;
    co_return connection;
}

// The firm's business years at its work server; the reply object for what else it says.
QCoro::Task<QJsonObject> readBusinessYears(PreparedFirm* prepared, HttpHeaders workAuth)
{
    // The results are written through the prepared pointer, so the caller must keep that object
    // alive until this task ends; prepare() holds it in its own frame and awaits at once.
    QUrl url(prepared->connection.baseUrl + QStringLiteral("/firm/database-info"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("firm_id"), prepared->firm.firmId.trimmed());
    url.setQuery(query);
    QCoro::Task<HttpResult> reading = getWithDiagnostics(url.toString(), workAuth);
    const HttpResult reply = co_await reading;
    // The error carries the status and the server's reason as well as the text, so a caller can
    // act on them without parsing the message.
    if (!reply.ok())
        throw AppError(QStringLiteral("Provera poslovnih godina HTTP ") + QString::number(reply.status) + QStringLiteral(": ")
                           + QString::fromUtf8(reply.body),
                       reply.status, server::ApiClient::replyReason(reply.body));
    const auto object = reply.object();
    // "ok" must be the JSON boolean true; a missing field, the text "true" or the number 1 fails
    // here.
    if (!object || object->value(QLatin1String("ok")) != QJsonValue(true))
        throw AppError(QStringLiteral("Server nije vratio podatke o poslovnim godinama."));
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    // prepare() may read the years more than once into the same object, so the earlier result is
    // dropped first.
    prepared->years.clear();
    for (const QJsonValue& v : object->value(QLatin1String("years")).toArray()) {
        // Years may come as text or as numbers: " 2024 " and 2024 both give "2024". A null or a
        // fraction becomes "0", which the four-digit pattern then rejects.
        const QString year = (v.isString() ? v.toString() : QString::number(v.toInteger())).trimmed();
        if (fourDigits.match(year).hasMatch())
            prepared->years.append(year);
    }
    prepared->initialYear = initialBusinessYear(prepared->years, QDate::currentDate().year());
    // A missing or non-boolean flag counts as false, and prepare() then does not offer to create a
    // year.
    prepared->hasYearDatabase = object->value(QLatin1String("has_year_database")).toBool(false);
    co_return *object;
}

// Returns nothing about the new year: prepare() learns of it by reading the years again. The
// request is given 180 s, three times what openSession() gives the document links.
QCoro::Task<> createBusinessYear(QString baseUrl, QString firmId, QString year, HttpHeaders workAuth)
{
    QJsonObject body;
    body.insert(QStringLiteral("firm_id"), firmId);
    body.insert(QStringLiteral("business_year"), year);
    body.insert(QStringLiteral("copy_catalogs"), false);
    const QString createUrl = trimRightSlash(baseUrl) + QStringLiteral("/admin/firm-databases/create");
    QCoro::Task<HttpResult> creating = postJsonWithDiagnostics(createUrl, body, 180s, workAuth);
    const HttpResult created = co_await creating;
    // Only status 200 counts as created; any other, even another 2xx, is thrown with the server's
    // text.
    if (created.status != 200)
        throw AppError(QStringLiteral("Otvaranje poslovne godine nije uspelo (HTTP ") + QString::number(created.status)
                       + QStringLiteral("): ") + QString::fromUtf8(created.body));
}

// Confirms the firm's local data identity at its work server before anything is opened.
QCoro::Task<> prepareFirmAssets(QWidget* context, PreparedFirm prepared, QString centralUrl, FirmOpening::Owner owner,
                                std::function<QCoro::Task<>(QWidget*, LoginServices::FirmAssets)> preparation)
{
    // The access list is built for this one firm. An empty result ends the step without an error,
    // and prepare() carries on.
    const QList<AppFirmAccess> access = firmAccessList({prepared.firm}, prepared.firm, prepared.connection, centralUrl);
    if (access.isEmpty())
        co_return;
    const AppFirmAccess& confirmed = access.first();
    LoginServices::FirmAssets assets;
    // The work server's address is part of the input to the identity, so this has to wait until
    // the connection is resolved.
    assets.dataIdentity = localDataIdentity(confirmed.firmId, confirmed.shownFirmId(), confirmed.ownerId, prepared.connection.baseUrl);
    assets.firmId = prepared.firm.firmId.trimmed();
    assets.oper = owner.oper;
    assets.registrationId = owner.registrationId;
    // Address and token are both those of the work server, not of the central one.
    assets.server = prepared.connection.baseUrl;
    assets.token = prepared.connection.token;
    assets.user = owner.user;
    // The callback and the data it needs are by-value parameters, so this coroutine's frame keeps
    // them alive until the preparation ends.
    QCoro::Task<> preparing = preparation(context, assets);
    co_await preparing;
}

} // namespace

// Returns the connection, the years and the initial year of a firm that is ready to open. Failures
// and a vanished widget end in an exception, and a refused year creation in
// FirmPreparationCancelled, so a returned value means that every step finished.
QCoro::Task<PreparedFirm> FirmOpening::prepare(QWidget* context, UserFirm firm, QString centralUrl, QString token, Owner owner,
                                               LoginServices services)
{
    // Nothing is asked of the work server for a firm whose opening could not be finished.
    if (!services.waitForSchema)
        throw ZuvServices::missing(context, QStringLiteral("LoginServices.waitForSchema"));
    if (!services.assets.firm)
        throw ZuvServices::missing(context, QStringLiteral("LoginServices.assets.firm"));
    // The raw context pointer may dangle after any co_await, while self becomes null when the
    // widget is destroyed. It is therefore tested after each wait, before context is used again; a
    // new wait needs the same test.
    QPointer<QWidget> self(context);
    PreparedFirm prepared;
    prepared.firm = firm;
    QCoro::Task<WorkServerConnection> resolving = workServerOf(firm, centralUrl, token);
    prepared.connection = co_await resolving;
    if (!self)
        throw AppError(kStopped);
    // From here on requests go to the work server, so they carry its token and not the central one
    // passed in.
    const HttpHeaders workAuth = login::bearer(prepared.connection.token);
    // A second round happens only after a year was created. A first read with no years leads to
    // creating, say, "2025"; the next read returns it and the loop ends. The schema wait is
    // repeated too, before the new year is read.
    while (true) {
        // No work, not even reading the business years, while the server upgrades the firm's database.
        QCoro::Task<> waiting = services.waitForSchema(context, prepared.connection.baseUrl, prepared.connection.token);
        co_await waiting;
        if (!self)
            throw AppError(kStopped);
        QCoro::Task<QJsonObject> reading = readBusinessYears(&prepared, workAuth);
        const QJsonObject info = co_await reading;
        if (!self)
            throw AppError(kStopped);
        // A customer's own server may have the firm without any business year yet: the current
        // year is offered for creation, then the years are read again.
        if (!(info.value(QLatin1String("local_server")) == QJsonValue(true) && prepared.hasYearDatabase && prepared.years.isEmpty()))
            break;
        // Anything but a true flag from the server ends the opening here, before the user is
        // asked.
        if (info.value(QLatin1String("can_create_year")) != QJsonValue(true))
            throw AppError(QStringLiteral("Baza firme nije otvorena na lokalnom serveru. Obratite se supervizoru."));
        // The year comes from this computer's clock, and the same text is shown in the question
        // and sent in the request.
        const QString year = QString::number(QDate::currentDate().year());
        QCoro::Task<bool> asking = askYearCreation(context, year);
        const bool create = co_await asking;
        if (!self)
            throw AppError(kStopped);
        // A separate exception type lets the caller tell the user's refusal from a failure.
        if (!create)
            throw FirmPreparationCancelled(QStringLiteral("Otvaranje poslovne godine je otkazano."));
        QCoro::Task<> creating = createBusinessYear(prepared.connection.baseUrl, firm.firmId, year, workAuth);
        co_await creating;
        if (!self)
            throw AppError(kStopped);
    }
    // Runs only after the loop has settled the years, so a cancelled or refused opening prepares
    // no local assets.
    QCoro::Task<> preparing = prepareFirmAssets(context, prepared, centralUrl, owner, services.assets.firm);
    co_await preparing;
    if (!self)
        throw AppError(kStopped);
    co_return prepared;
}

// Has two sources: a previous session is copied and given the new firm, while a fresh login is
// filled from the reply, the device and the ini settings. The assignments after the branch apply
// to both, so a new field that depends on the firm belongs there; otherwise a copied session would
// keep the old firm's value.
AppSession FirmOpening::buildSession(const LoginState& state, const PreparedFirm& p, const QString& centralUrl,
                                     const QString& centralToken)
{
    AppSession s;
    const bool fromPrevious = state.previous.has_value();
    const QJsonObject& r = state.loginReply;
    if (fromPrevious) {
        s = *state.previous;
        // The user, device and ini values stay as copied; of the login data only the central token
        // is renewed.
        s.masterToken = centralToken;
    } else {
        s.registrationId = ZuvDeviceRegistrations::store().activeId();
        s.userName = state.typedUserName;
        s.userId = replyText(r, {"user_id"});
        s.operId = replyText(r, {"oper_id"});
        // A fresh login takes the central token from its own reply; the centralToken argument
        // serves only the branch above.
        s.masterToken = replyText(r, {"token"});
        s.apiNvx = state.userToken;
        s.deviceId = state.device.id;
        s.deviceName = state.device.name;
        s.devicePlatform = state.device.platform;
        // Several spellings are listed because the field's name in the reply may differ in case or
        // prefix.
        s.userNaziv = replyText(r, {"user_naziv", "USER_NAZIV", "naziv", "NAZIV"});
        s.userPib = replyText(r, {"user_pib", "USER_PIB", "pib", "PIB"});
        s.operNaziv = replyText(r, {"oper_naziv", "OPER_NAZIV", "fullname", "FULLNAME"});
        s.operEmail = replyText(r, {"oper_email", "OPER_EMAIL", "email", "EMAIL"});
        s.serverName = state.serverName;
        const ZuvZevaIni& ini = state.ini;
        s.iniUserName = ini.userName;
        s.zevaXmlDir = ini.zevaXmlDir;
        s.eracXmlDir = ini.eracXmlDir;
        s.zuvEracDir = ini.zuvEracDir;
        s.eracDraftXmlDir = ini.eracDraftXmlDir;
        s.zevaDraftXmlDir = ini.zevaDraftXmlDir;
        s.zevaAutoSyncSeconds = ini.zevaAutoSyncSeconds;
        s.sifSyncSeconds = ini.sifSyncSeconds;
        s.zevaJediniceMere = ini.zevaJediniceMere;
        s.zevaAkcizneKategorije = ini.zevaAkcizneKategorije;
        s.zevaTipoviPakovanjaByAkciza = ini.zevaTipoviPakovanjaByAkciza;
        s.zevaAkcizeSaSifromRobneMarke = ini.zevaAkcizeSaSifromRobneMarke;
    }
    // The session holds two tokens: this one is for the work server, masterToken for the central
    // one.
    s.token = p.connection.token;
    // What the work server connection says wins, and the firm's own entry is used only when it
    // says nothing. A connection with readOnly false thus overrides a firm marked read-only.
    s.operApl = normalizeOperApl(p.connection.apl.value_or(p.firm.apl));
    s.firmReadOnly = p.connection.readOnly.value_or(p.firm.readOnly);
    s.eracCanAcceptReject = s.eracCanStorno = s.eracCanPoveziArtikle = s.eracCanKontiraj = true;
    s.eracCanKnjiziRobno = s.eracCanUlazniPdv = s.eracCanSaglasnostUmanjenje = true;
    s.masterServerUrl = centralUrl;
    s.workServerUrl = p.connection.baseUrl;
    s.storedFirmId = p.firm.firmId;
    s.storedFirmName = p.firm.name;
    s.storedFirmPib = p.firm.pib;
    s.storedFirmMb = p.firm.mb;
    s.storedFirmJbkjs = p.firm.jbkjs;
    s.storedFirmAdresa = p.firm.adresa;
    s.storedFirmMesto = p.firm.mesto;
    s.storedFirmTel = p.firm.tel;
    s.storedFirmEmail = p.firm.email;
    s.storedFirmWeb = p.firm.web;
    s.accessibleFirms = firmAccessList(state.firms, p.firm, p.connection, centralUrl);
    // The old year is kept only when switching to a firm without a year database: a previous
    // "2023" stays "2023", and a blank one gives way to the initial year. In all other cases the
    // initial year is taken.
    if (fromPrevious && !p.hasYearDatabase)
        s.posGod = state.previous->posGod.trimmed().isEmpty() ? p.initialYear : state.previous->posGod.trimmed();
    else
        s.posGod = p.initialYear;
    s.hasYearDatabase = p.hasYearDatabase;
    s.availableYears = p.years;
    return s;
}

// Returns true when the session is open and the widget still exists, false when the widget went
// away meanwhile. A failed database opening or document link request throws instead.
QCoro::Task<bool> FirmOpening::openSession(QPointer<QWidget> context, AppSession session, LoginServices services)
{
    if (!services.openSessionDatabase)
        throw ZuvServices::missing(context, QStringLiteral("LoginServices.openSessionDatabase"));
    // The database comes first: if it cannot be opened, or the widget is gone afterwards, the work
    // server is asked for nothing.
    QCoro::Task<> opening = services.openSessionDatabase(session);
    co_await opening;
    if (!context)
        co_return false;
    QJsonObject body;
    body.insert(QStringLiteral("firm_id"), session.firmId());
    body.insert(QStringLiteral("pos_god"), session.posGod);
    const QString url = session.displayWorkServerUrl() + QStringLiteral("/rob/document-links/init");
    const HttpHeaders headers = login::bearer(session.token);
    QCoro::Task<HttpResult> linking = postJsonWithDiagnostics(url, body, 60s, headers);
    const HttpResult links = co_await linking;
    // The server's "detail" text is preferred; without it the message is just the status, such as
    // "HTTP 500".
    if (!links.ok()) {
        const auto object = links.object();
        const QString detail = object ? replyText(*object, {"detail"}) : QString();
        throw AppError(detail.isEmpty() ? QStringLiteral("HTTP ") + QString::number(links.status) : detail);
    }
    // The code-list rights are only warmed up here (the client caches them per firm and year);
    // without them the code lists ask again when they open, so a failure stops nothing.
    const server::SifarniciApiClient codeLists(session.displayWorkServerUrl());
    QFuture<QJsonObject> rights = codeLists.sifarniciPermissions(session.firmId(), session.displayPosGod(), session.token);
    try {
        co_await rights;
        // The future is already finished here, so this does not block; it rethrows an exception
        // stored in the future, which puts it inside the try block.
        rights.waitForFinished();
    } catch (const std::exception&) {
        // Ignored on purpose, see above: the code lists load their rights again when they open.
    }
    // Checked again, because the widget may have been destroyed during the two requests since the
    // last test.
    co_return bool(context);
}

} // namespace zuv
