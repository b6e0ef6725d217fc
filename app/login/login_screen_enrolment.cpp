// The login screen's device enrolment, server registrations and password reset.
#include "app/login/login_screen_parts.h"

namespace zuv {

using namespace std::chrono_literals;
using namespace login_parts;

// Checks what was typed, then runs one busy step: choose the server, ask it for a code, and leave
// the screen ready for confirmActivationCode. The step records the accepted server in m_serverUrl,
// and the confirmation goes to that address, so the code returns to the server that issued it.
QCoro::Task<> LoginScreen::requestActivationCode()
{
    if (m_busy)
        co_return;
    activationForm(); // its fields are read
    const QString pib = m_pibField->text().trimmed();
    const QString email = m_emailField->text().trimmed();
    if (pib.isEmpty()) {
        // An older message is dropped before the error is set, so a line such as "Kod je poslat na
        // email" doesn't stand beside the refusal.
        m_message.clear();
        setErrorText(QStringLiteral("Unesite PIB."));
        co_return;
    }
    if (!validEmail(email)) {
        m_message.clear();
        setErrorText(QStringLiteral("Unesite ispravan email."));
        co_return;
    }
    m_forgotVisible = false;
    QPointer<LoginScreen> self(this);
    // PIB, e-mail and target are read before the first suspension and captured by value. Every
    // part of the step then works with the same input, even if a field changes in the meantime.
    const QString target = enrolmentTarget();
    // A lambda coroutine finds its captures in the closure object, not in its own frame, so the
    // closure must outlive the run. runBusy takes the function by value and so holds a copy for as
    // long as it is suspended.
    const std::function<QCoro::Task<>()> step = [this, self, pib, email, target]() -> QCoro::Task<> {
        m_device = ZuvDeviceConfig::ensureDeviceInfo();
        // The central server or a remembered route names the server that enrols this PIB and e-mail.
        QFuture<QString> choosing = runAsync([pib, email, target] {
            return ZuvDeviceRegistrations::registrationServer(pib, email, target);
        });
        // The trailing slash is removed because the paths appended below begin with one. The wait
        // may also outlast the screen, so `self` is tested before any member is touched again.
        const QString server = trimRightSlash(co_await choosing);
        if (!self)
            co_return;
        // The mode and m_codeRequested change before the request is sent, so they stay changed
        // when it fails. That is why the focus condition after the step also looks at the error
        // members and not at m_codeRequested alone.
        m_mode = Mode::Activation;
        m_codeRequested = true;
        m_userToken.clear();
        m_iniUserName.clear();
        QJsonObject body;
        body.insert(QStringLiteral("pib"), pib);
        body.insert(QStringLiteral("email"), email);
        body.insert(QStringLiteral("server_name"), kServerLabel);
        body.insert(QStringLiteral("platform"), ZuvDeviceConfig::platformName());
        body.insert(QStringLiteral("device_id"), m_device.id);
        body.insert(QStringLiteral("device_name"), m_device.name);
        body.insert(QStringLiteral("device_platform"), m_device.platform);
        const QString url = server + QStringLiteral("/activation/request");
        QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
        const HttpResult reply = co_await sending;
        // The reply is judged from locals alone, so this may come before the test of `self`. The
        // code below dereferences the result without testing it and relies on a refusal leaving by
        // an exception.
        const std::optional<QJsonObject> object = acceptedReply(reply, QStringLiteral("Slanje aktivacionog koda nije uspelo."));
        if (!self)
            co_return;
        // The server, PIB and e-mail become the screen's own only after the request was accepted.
        // After a failed one the members still hold the previous values.
        m_serverUrl = server;
        m_serverName = server == centralRegistrationUrl() ? QStringLiteral("ZUV WEB") : kServerLabel;
        m_pib = pib;
        m_email = email;
        // An id missing from the reply doesn't erase one the screen already has; the same goes for
        // the operator id below.
        if (!replyText(*object, {"user_id"}).isEmpty())
            m_userId = replyText(*object, {"user_id"});
        if (!replyText(*object, {"oper_id"}).isEmpty())
            m_operId = replyText(*object, {"oper_id"});
        m_initialLoaded = true;
        // Only an explicit JSON false chooses the MASTER text. A reply without "email_sent" gives
        // an undefined value, which is not equal to false, and falls through to the server's
        // message or the default one.
        if (object->value(QLatin1String("email_sent")) == QJsonValue(false))
            m_message = QStringLiteral("Email nije poslat. Zatražite kod od MASTER-a u podešavanjima ZUVWEB Servera i unesite ga ovde. Kod važi 5 minuta.");
        else if (!replyText(*object, {"message"}).isEmpty())
            m_message = replyText(*object, {"message"});
        else
            m_message = QStringLiteral("Kod je poslat na email. Važi 5 minuta.");
        // The step names the code field itself, as the focus would otherwise go back to where it
        // was before the step.
        m_focusAfterBusy = m_codeField;
        showActivationWindowSize();
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
    // The button that was pressed went idle while the code was on its way: the keyboard goes on
    // where the user types next, the mailed code.
    if (self && m_codeRequested && m_error.isEmpty() && !m_connectionError)
        focusForm();
}

// Turns the mailed code into a saved registration. The order is: check the input, confirm with the
// server, check the reply, write the device file, save the registration, and then update the
// screen. A failure before the write leaves the disk alone, and one during the write or save puts
// the earlier file content back.
QCoro::Task<> LoginScreen::confirmActivationCode()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    activationForm(); // its fields are read
    // m_serverUrl is the server that accepted the code request; the central server stands in when
    // none is known.
    const QString server = m_serverUrl.isEmpty() ? centralServerUrl() : m_serverUrl;
    const QString pib = m_pibField->text().trimmed();
    const QString email = m_emailField->text().trimmed();
    const QString code = m_codeField->text().trimmed();
    // The code is matched as text and sent as text, so leading zeros survive: " 012345 " is
    // trimmed to "012345" and passes, while "12345" and "12a456" are refused. The expression is
    // static so that it is compiled once.
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    // The checks form one chain, so a single reason is shown at a time: with an empty PIB and a
    // wrong code the user first reads about the PIB.
    QString refusal;
    if (pib.isEmpty())
        refusal = QStringLiteral("Unesite PIB.");
    else if (!validEmail(email))
        refusal = QStringLiteral("Unesite ispravan email.");
    else if (code.isEmpty())
        refusal = QStringLiteral("Unesite kod iz email poruke.");
    else if (!sixDigits.match(code).hasMatch())
        refusal = QStringLiteral("Kod mora imati tačno 6 cifara.");
    if (!refusal.isEmpty()) {
        m_message.clear();
        setErrorText(refusal);
        co_return;
    }
    const std::function<QCoro::Task<>()> step = [this, self, server, pib, email, code]() -> QCoro::Task<> {
        m_device = ZuvDeviceConfig::ensureDeviceInfo();
        QJsonObject body;
        body.insert(QStringLiteral("pib"), pib);
        body.insert(QStringLiteral("email"), email);
        body.insert(QStringLiteral("code"), code);
        body.insert(QStringLiteral("device_id"), m_device.id);
        body.insert(QStringLiteral("device_name"), m_device.name);
        body.insert(QStringLiteral("device_platform"), m_device.platform);
        const QString url = server + QStringLiteral("/activation/confirm");
        QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
        const HttpResult reply = co_await sending;
        if (!self)
            co_return;
        const std::optional<QJsonObject> object = acceptedReply(reply, QStringLiteral("Potvrda aktivacije nije uspela."));
        const QString token = replyText(*object, {"user_token", "api_nvx", "key_nvx", "KEY_NVX", "API_NVX"});
        const QString userId = replyText(*object, {"user_id", "USER_ID", "id"});
        const QString operId = replyText(*object, {"oper_id", "OPER_ID"});
        const QString userName = replyText(*object, {"user_name", "USER_NAME", "user_naziv", "USER_NAZIV", "naziv", "NAZIV"});
        QString replyPib = replyText(*object, {"pib", "PIB", "user_pib", "USER_PIB"});
        QString replyEmail = replyText(*object, {"email", "EMAIL"});
        // The server's spelling of PIB and e-mail takes precedence; what was typed fills in when
        // the reply leaves them out.
        if (replyPib.isEmpty())
            replyPib = pib;
        if (replyEmail.isEmpty())
            replyEmail = email;
        // Without a token or an operator id the registration can't be used, so both are demanded
        // here, before any file is touched.
        if (token.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio user_token/API_NVX."));
        if (operId.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio oper_id."));
        // The server may assign other device values than those sent. They are collected in a copy,
        // and m_device takes them over only after everything is saved, so a failed activation
        // leaves the old identity in the screen.
        ZuvDeviceIdentity device = m_device;
        if (!replyText(*object, {"device_id"}).isEmpty())
            device.id = replyText(*object, {"device_id"});
        if (!replyText(*object, {"device_name"}).isEmpty())
            device.name = replyText(*object, {"device_name"});
        if (!replyText(*object, {"device_platform"}).isEmpty())
            device.platform = replyText(*object, {"device_platform"});

        // The registration decides where its device file lives: the folder of a saved registration
        // with the same id, else a new folder named by the id.
        server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
        // `server::` still means the namespace although a QString named `server` is captured here:
        // before `::` the language looks up only namespaces, types and templates.
        server::ServerRegistration registration{server::registrationServerUrl(server), userId, operId, userName, replyPib,
                                                replyEmail, device.id, QStringLiteral("pending")};
        // The result is discarded on purpose. The round trip through JSON is there for its
        // validation, which throws for an incomplete identity while nothing has been written yet.
        server::ServerRegistration::fromJson(registration.toJson()); // "Nedostaje identitet sačuvane registracije."
        const QString id = registration.id();
        QString path;
        for (const server::ServerRegistration& r : registrations.items()) {
            if (r.id() == id)
                path = r.iniPath;
        }
        // The path is empty for a new id and also for a saved registration that has no path
        // recorded; both get the default place derived from the id.
        if (path.isEmpty())
            path = server::ServerRegistrationStore::iniFile(id);
        // The old content must be read before writeActivated replaces it. An empty optional means
        // that no file could be opened, whereas an existing empty file gives an empty byte array,
        // which is restored as such.
        const std::optional<QByteArray> previousText = [&]() -> std::optional<QByteArray> {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            return f.readAll();
        }();
        // writeActivated isn't told a path, so the pending one is set before the call. It has to
        // be cleared on both ways out, in the handler and after success, or later configuration
        // work would still be directed to this file.
        ZuvDeviceRegistrations::setPendingIniPath(path);
        try {
            // The device file comes first and the registration that points to it second. If save()
            // throws, the handler rewrites the file, so an existing registration doesn't end up
            // with the new activation's data.
            ZuvDeviceConfig::writeActivated(device, replyEmail, operId, replyPib, registrationName(registration), server, userId,
                                            userName, replyText(*object, {"asset_authority_key"}));
            registration.iniPath = path;
            registrations.save(registration, token);
        } catch (...) {
            if (previousText) {
                QFile f(path);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    f.write(*previousText);
                    f.flush();
                }
            }
            ZuvDeviceRegistrations::setPendingIniPath({});
            // Rethrown so that runBusy shows the failure as the screen's error; the lines below,
            // which switch to the login, are then not reached.
            throw;
        }
        ZuvDeviceRegistrations::setPendingIniPath({});
        ZuvDeviceRegistrations::setNewRegistration(false);
        m_codeRequested = false;
        // The configuration is read back from storage after the pending path is cleared, so the
        // screen and the observer get what was actually saved and not the values of the reply.
        m_ini = ZuvDeviceConfig::load();
        if (deviceObserver())
            deviceObserver()(m_ini);
        // An empty id is not written, so it can't replace one stored earlier.
        if (!device.id.isEmpty())
            ZuvCredentialStore::system().writeVerified(QStringLiteral("device_id"), device.id);
        m_device = device;
        m_serverUrl = trimRightSlash(server);
        m_serverName = registrationName(registration);
        m_userId = userId;
        m_operId = operId;
        m_iniUserName = userName;
        m_pib = replyPib;
        m_email = replyEmail;
        m_userToken = token;
        // The fields are rewritten because the server may have answered with a different PIB or
        // e-mail than the typed one. The used code is cleared.
        m_pibField->setText(m_pib);
        m_emailField->setText(m_email);
        m_codeField->clear();
        m_message = QStringLiteral("Aktivacija je uspešna. Sada se prijavite.");
        m_mode = Mode::Login;
        loadSavedLoginData();
        showLoginWindowSize();
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

// Choosing the registration that is already active does nothing, as there is nothing to reload.
// The id is taken by value because a coroutine copies such parameters into its frame; a reference
// could dangle after the first suspension.
QCoro::Task<> LoginScreen::selectRegistration(QString id)
{
    if (m_busy || id == ZuvDeviceRegistrations::store().activeId())
        co_return;
    QPointer<LoginScreen> self(this);
    const std::function<QCoro::Task<>()> step = [this, self, id]() -> QCoro::Task<> {
        // The session is cleared while the old registration is still the active one; select()
        // changes that on the next line. The initial load then fills the screen from the newly
        // chosen registration.
        clearRegistrationSession();
        ZuvDeviceRegistrations::loaded().select(id);
        ZuvDeviceRegistrations::setNewRegistration(false);
        m_codeRequested = false;
        QCoro::Task<> loading = loadInitialData();
        co_await loading;
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

// Prepares an empty enrolment form. Saved registrations are not removed: what is cleared is the
// screen's copy of their data, so cancelRegistration can return to the active one by loading it
// again.
void LoginScreen::beginRegistration()
{
    if (m_busy)
        return;
    clearRegistrationSession();
    ZuvDeviceRegistrations::setNewRegistration(true);
    m_mode = Mode::Activation;
    // The form is built on first need, so this call must precede the use of m_target and the
    // fields below.
    activationForm(); // it shows next
    m_target->setCurrentIndex(0);
    m_codeRequested = false;
    m_pibField->clear();
    m_emailField->clear();
    m_codeField->clear();
    m_userToken.clear();
    m_userId.clear();
    m_operId.clear();
    m_iniUserName.clear();
    m_pib.clear();
    m_email.clear();
    // The folders belong to the registration being left. Without this the new enrolment would
    // carry them on in m_ini.
    m_ini.zevaXmlDir.clear();
    m_ini.eracXmlDir.clear();
    m_ini.eracDraftXmlDir.clear();
    m_ini.zevaDraftXmlDir.clear();
    m_ini.zuvEracDir.clear();
    m_connectionError.reset();
    m_error.clear();
    m_message.clear();
    m_serverUrl = centralServerUrl();
    m_serverName = QStringLiteral("ZUV WEB");
    refresh();
    showActivationWindowSize();
}

// Possible only with an active registration to go back to; on a device without one the enrolment
// form stays. Leaving the new-registration state comes before the load, which then restores what
// beginRegistration cleared.
QCoro::Task<> LoginScreen::cancelRegistration()
{
    if (m_busy || !ZuvDeviceRegistrations::store().active())
        co_return;
    QPointer<LoginScreen> self(this);
    // Set before the first suspension, so another action started during the load is turned away by
    // its own m_busy check.
    m_busy = true;
    ZuvDeviceRegistrations::setNewRegistration(false);
    m_codeRequested = false;
    m_connectionError.reset();
    m_error.clear();
    m_message.clear();
    refresh();
    QCoro::Task<> loading = loadInitialData();
    co_await loading;
    if (!self)
        co_return;
    m_busy = false;
    refresh();
}

// Shows the registrations dialog and afterwards acts in two stages: first it reloads the screen if
// the dialog changed the list, then it carries out the user's choice, if there was one.
QCoro::Task<> LoginScreen::manageRegistrations()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    auto ids = [] {
        QStringList out;
        for (const server::ServerRegistration& r : ZuvDeviceRegistrations::store().items())
            out.append(r.id());
        return out;
    };
    // A snapshot of the ids for comparison after the dialog closes. The comparison respects order:
    // A, B against A means a removal, and B, A also counts as a change.
    const QStringList before = ids();
    ServerRegistrationManager::Functions functions;
    // The dialog receives functions and not a copy of the list, so each call reads the current
    // store, including the state after an unregistration made in the dialog itself.
    functions.registrations = [] { return ZuvDeviceRegistrations::store().items(); };
    functions.activeId = [] { return ZuvDeviceRegistrations::store().activeId(); };
    functions.checkServer = [](server::ServerRegistration r) { return checkRegistrationServer(r); };
    functions.unregister = [](server::ServerRegistration r, QString userName, QString password) {
        return unregisterServerRegistration(r, userName, password);
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const QString central = centralRegistrationUrl();
    const ZuvDialogBuilder build = [functions, central](ZuvDialogSurface* s) {
        return new ServerRegistrationManager(functions, central, s);
    };
    ZuvDialogSurface* surface = showZuvDialog(this, build, options);
    QCoro::Task<QVariant> closing = awaitDialog(surface);
    const QVariant answer = co_await closing;
    if (!self)
        co_return;
    try {
        // The reload precedes the choice because selectRegistration compares the id with the
        // active one, and that may have changed together with the list.
        if (ids() != before) {
            clearRegistrationSession();
            ZuvDeviceRegistrations::setNewRegistration(false);
            m_codeRequested = false;
            QCoro::Task<> loading = loadInitialData();
            co_await loading;
            if (!self)
                co_return;
        }
        const std::optional<RegistrationManagerResult> result = RegistrationManagerResult::fromVariant(answer);
        if (!result)
            co_return;
        if (result->action == RegistrationManagerAction::Select && result->registration) {
            QCoro::Task<> selecting = selectRegistration(result->registration->id());
            co_await selecting;
        } else if (result->action == RegistrationManagerAction::Register) {
            // beginRegistration empties the fields, so the PIB and e-mail of the chosen
            // registration must be filled in after it.
            beginRegistration();
            if (result->registration) {
                m_pibField->setText(result->registration->pib);
                m_emailField->setText(result->registration->email);
            }
        }
    } catch (...) {
        // The failure may come from a step that outlasted the screen; then there is nowhere to
        // show it.
        if (self)
            setError(std::current_exception());
    }
}

// The common request of the registrations dialog. It returns a JSON object or throws: a 2xx reply
// whose body is not an object is a failure too, so callers can read keys at once. The parameters
// are taken by value because they must survive the wait for the network.
QCoro::Task<QJsonObject> LoginScreen::registrationRequest(QString base, QString path, QJsonObject body)
{
    const QString url = trimRightSlash(base) + path;
    QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body, 60s);
    const HttpResult reply = co_await sending;
    if (!reply.ok())
        throw AppError(cleanErrorMessage(httpFailure(reply)));
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio ispravan odgovor."));
    co_return *object;
}

// Asks the central server which server now serves this PIB and e-mail and returns a sentence
// comparing it with the saved address. It changes neither the registration nor the screen, and a
// different address is reported as a result, not as an error.
QCoro::Task<QString> LoginScreen::checkRegistrationServer(server::ServerRegistration registration)
{
    const QString central = centralRegistrationUrl();
    const QJsonObject body{{"pib", registration.pib}, {"email", registration.email}};
    const QString path = QStringLiteral("/customer-server/registration-route");
    QCoro::Task<QJsonObject> asking = registrationRequest(central, path, body);
    const QJsonObject reply = co_await asking;
    const QJsonValue local = reply.value(QStringLiteral("local"));
    // The flag must be a real JSON boolean. A missing value, 1 or "true" is refused, since
    // guessing would silently name the central server as the assigned one.
    if (!local.isBool())
        throw AppError(QStringLiteral("Centrala nije potvrdila server registracije."));
    const QString unsafe = QStringLiteral("Centrala nije potvrdila bezbednu adresu servera.");
    QString assigned = central;
    if (local.toBool()) {
        try {
            // A missing or non-text "server_url" becomes an empty string here. An address that
            // registrationServerUrl rejects is reported with the same text as the checks below.
            assigned = server::registrationServerUrl(reply.value(QStringLiteral("server_url")).toString());
        } catch (const AppError&) {
            throw AppError(unsafe);
        }
    }
    const QJsonValue id = reply.value(QStringLiteral("server_id"));
    // The id may arrive as text or as a number; any other type counts as missing.
    const QString serverId = id.isString() ? id.toString().trimmed() : id.isDouble() ? zuvJsonNumberText(id.toDouble()) : QString();
    // The https prefix is demanded of the central address as well, but the server id only when the
    // reply names a local server.
    if (!assigned.startsWith(QLatin1String("https://")) || (local.toBool() && serverId.isEmpty()))
        throw AppError(unsafe);
    QString stored;
    // The saved address is normalised like the assigned one, so a mere difference in spelling
    // isn't reported as another server. If it can't be normalised, the raw text is compared.
    try {
        stored = server::registrationServerUrl(registration.serverUrl);
    } catch (const AppError&) {
        stored = registration.serverUrl;
    }
    co_return QStringLiteral("Trenutno dodeljen server: ") + assigned
        + (assigned == stored ? QStringLiteral(". Adresa se poklapa sa registracijom.")
                              : QStringLiteral(". Sačuvana registracija koristi drugu adresu. Možete napraviti novu registraciju."));
}

// The server goes first and the local record last: the registration is removed here only after the
// server has confirmed it, so after any failure it can be tried again.
QCoro::Task<> LoginScreen::unregisterServerRegistration(server::ServerRegistration registration, QString userName, QString password)
{
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
    const QString id = registration.id();
    const QString token = registrations.token(id).trimmed();
    if (token.isEmpty())
        throw AppError(QStringLiteral("Nedostaje token izabrane registracije. Registracija nije uklonjena."));
    // The user name is trimmed, but the password goes as typed, because spaces may be part of it.
    const QJsonObject body{{"pib", registration.pib},         {"email", registration.email},   {"user_id", registration.userId},
                           {"oper_id", registration.operId},  {"user_name", userName.trimmed()}, {"password", password},
                           {"device_id", registration.deviceId}, {"user_token", token}};
    const QString path = QStringLiteral("/activation/unregister-device");
    QCoro::Task<QJsonObject> sending = registrationRequest(registration.serverUrl, path, body);
    const QJsonObject reply = co_await sending;
    auto same = [&](const char* key, const QString& expected) {
        const QJsonValue v = reply.value(QLatin1String(key));
        const QString text = v.isString() ? v.toString() : v.isDouble() ? zuvJsonNumberText(v.toDouble()) : QString();
        return text == expected;
    };
    // A 2xx status is not enough. "ok" must be the boolean true, and the reply must repeat the
    // user, operator and device ids: for operator 21, a reply with 12 throws and the local data
    // stays.
    if (reply.value(QStringLiteral("ok")) != QJsonValue(true) || !same("user_id", registration.userId)
        || !same("oper_id", registration.operId) || !same("device_id", registration.deviceId))
        throw AppError(QStringLiteral("Server nije potvrdio odjavu izabrane registracije. Lokalni podaci su sačuvani."));
    // The store is asked for anew after the wait instead of using the reference taken before it.
    ZuvDeviceRegistrations::loaded().remove(id);
}

// Resets the password in two rounds with the server: a request that mails a code, then a
// confirmation with the code and the new password. The whole exchange, both dialogs included, is
// one runBusy step, so the screen stays busy and refuses other actions until it ends.
QCoro::Task<> LoginScreen::forgotPassword()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    loginForm(); // its fields are read
    const QString userName = m_userName->text().trimmed();
    if (userName.isEmpty()) {
        setErrorText(QStringLiteral("Unesite korisničko ime operatera."));
        co_return;
    }
    m_device = ZuvDeviceConfig::ensureDeviceInfo();
    QString token = ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token"));
    // The token in the device's secure storage takes precedence; the one held by the screen is
    // used when the storage has none. If both are empty, no request is sent.
    if (token.isEmpty())
        token = m_userToken;
    token = token.trimmed();
    if (token.isEmpty()) {
        setErrorText(QStringLiteral("Nije pronađen registracioni token uređaja."));
        co_return;
    }
    const std::function<QCoro::Task<>()> step = [this, self, userName, token]() -> QCoro::Task<> {
        QJsonObject body;
        // PIB and user id go along only when known, so the server doesn't receive empty values for
        // them.
        if (!m_pib.trimmed().isEmpty())
            body.insert(QStringLiteral("pib"), m_pib.trimmed());
        if (!m_userId.trimmed().isEmpty())
            body.insert(QStringLiteral("user_id"), m_userId.trimmed());
        body.insert(QStringLiteral("user_name"), userName);
        body.insert(QStringLiteral("api_nvx"), token);
        body.insert(QStringLiteral("device_id"), m_device.id);
        const QString url = m_serverUrl + QStringLiteral("/password-reset/request");
        QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
        const HttpResult reply = co_await sending;
        const QJsonObject object = acceptedResetReply(reply);
        if (!self)
            co_return;
        const QString maskedEmail = replyText(object, {"masked_email"});
        const QString requestId = replyText(object, {"request_id"});
        ZuvDialogOptions options;
        options.barrierDismissible = false;
        const ZuvDialogBuilder buildNotice = [maskedEmail](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setTitle(QStringLiteral("Promena lozinke"));
            dialog->setText(QStringLiteral("Kod je poslat na: ") + maskedEmail + QStringLiteral("\n\nKod važi 15 minuta."));
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Unesi kod"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        };
        ZuvDialogSurface* notice = showZuvDialog(this, buildNotice, options);
        QCoro::Task<QVariant> answering = awaitDialog(notice);
        const QVariant answer = co_await answering;
        // A dialog closed without an answer gives an invalid QVariant, whose toBool() is false, so
        // it counts as "Odustani" and the step ends with nothing changed.
        if (self && answer.toBool()) {
            // The confirmation runs later, from inside the dialog. It gets its own copies of the
            // server, device id, token and request id, so it doesn't touch the screen and refers
            // to the same request as the mailed code.
            const QString server = m_serverUrl;
            const QString deviceId = m_device.id;
            const PasswordResetConfirmDialog::Submit submit = [server, token, deviceId, requestId](QString code, QString password) -> QCoro::Task<> {
                QJsonObject confirmBody;
                confirmBody.insert(QStringLiteral("request_id"), requestId);
                confirmBody.insert(QStringLiteral("code"), code);
                confirmBody.insert(QStringLiteral("new_password"), password);
                confirmBody.insert(QStringLiteral("api_nvx"), token);
                confirmBody.insert(QStringLiteral("device_id"), deviceId);
                const QString confirmUrl = server + QStringLiteral("/password-reset/confirm");
                QCoro::Task<HttpResult> confirming = postJsonWithDiagnostics(confirmUrl, confirmBody);
                const HttpResult result = co_await confirming;
                // Called for its check alone; the content of an accepted reply isn't needed.
                acceptedResetReply(result);
            };
            const ZuvDialogBuilder buildConfirmation = [submit](ZuvDialogSurface* s) {
                return new PasswordResetConfirmDialog(submit, s);
            };
            ZuvDialogSurface* confirmation = showZuvDialog(this, buildConfirmation, options);
            QCoro::Task<QVariant> closing = awaitDialog(confirmation);
            const QVariant changed = co_await closing;
            if (self && changed.toBool()) {
                // The password typed before the reset is the old one. It is cleared and the focus
                // is sent to its field, so the user goes on with the new one.
                m_password->clear();
                m_forgotVisible = false;
                m_connectionError.reset();
                m_error.clear();
                m_message = QStringLiteral("Lozinka je uspešno promenjena. Prijavite se novom lozinkom.");
                m_focusAfterBusy = m_password;
            }
        }
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

} // namespace zuv
