/*
 * Gives the login screen's source files one set of shared values and helpers. The hooks are
 * statics inside inline functions that return references, so the code that installs one and the
 * code that calls it reach the same object. The request helpers turn an HTTP reply into a JSON
 * object or throw an AppError with text for the user, and failureText turns a caught failure back
 * into text. The remaining helpers name registrations, build headings and ask the question about
 * the business year as a coroutine.
 */
#pragma once

// What the parts of the login screen share: its settings keys, the hooks the shell installs, the
// request helpers and the small widgets. Only the login screen's own files include it.

#include "app/login/login_screen.h"
#include "app/login/login_connection_error_panel.h"

#include "app/session/app_session_lifecycle.h"
#include "app/login/auto_logout_settings_dialog.h"
#include "app/login/firm_choice_dialog.h"
#include "app/session/login_attempt.h"
#include "app/session/login_http.h"
#include "app/login/local_databases_dialog.h"
#include "app/login/login_settings_menu.h"
#include "app/server/customer_server_connection.h"
#include "app/server/customer_lan_routing.h"
#include "app/server/sifarnici_api_client.h"
#include "platform/zuv_async.h"
#include "app/login/password_reset_dialog.h"
#include "app/login/server_registration_manager.h"
#include "app/login/server_registration_panel.h"
#include "app/session/zuv_device_registrations.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/session/zuv_remote_support.h"
#include "platform/zuv_credential_store.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/zuv_json_number.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace zuv::login_parts {

using namespace std::chrono_literals;

// The settings keys are stored on users' machines, so a changed text would lose what is already
// saved. The user name is also kept per registration, under this key with "_" and the
// registration's id added.
inline const QString kRememberKey = QStringLiteral("login_remember_user_name");
inline const QString kUserNameKey = QStringLiteral("login_user_name");
inline const QString kServerLabel = QStringLiteral("ZUV-WEB");
inline const QString kWrongCredentials = QStringLiteral("Neispravno ime i/ili lozinka.");

// The static is created at the first call, so installing it doesn't depend on the order in which
// source files are initialised. Being inline, the function has one static for the whole program.
// The hooks below work the same way.
inline LoginScreen::AssetPreparation& assetPreparation()
{
    static LoginScreen::AssetPreparation hook;
    return hook;
}

inline LoginScreen::SchemaWait& schemaWait()
{
    static LoginScreen::SchemaWait hook;
    return hook;
}

inline LoginScreen::SessionDatabaseOpener& sessionDatabaseOpener()
{
    static LoginScreen::SessionDatabaseOpener hook;
    return hook;
}

inline LoginScreen::ToolsWindow& toolsWindow()
{
    static LoginScreen::ToolsWindow hook;
    return hook;
}

inline LoginScreen::FirmChoiceTools& firmChoiceTools()
{
    static LoginScreen::FirmChoiceTools hook;
    return hook;
}

inline LoginScreen::SessionServices& sessionServices()
{
    static LoginScreen::SessionServices services;
    return services;
}

// The function is empty until one is assigned, and calling an empty std::function throws
// std::bad_function_call, so a caller tests it first.
inline std::function<void()>& registrationStateClearer()
{
    static std::function<void()> hook;
    return hook;
}

inline std::function<void(const ZuvZevaIni&)>& deviceObserver()
{
    static std::function<void(const ZuvZevaIni&)> hook;
    return hook;
}

inline QString& versionText()
{
    static QString text;
    return text;
}

// Returns a header list with one entry, the Authorization header. The value is whatever bearerForm
// makes of the token, so the scheme is not added here.
inline HttpHeaders bearer(const QString& token)
{
    return {qMakePair(QByteArray("Authorization"), bearerForm(token).toUtf8())};
}

// Status 503 with the body "x" gives "HTTP 503: x". The body is taken as UTF-8 and is not
// shortened.
inline QString httpFailure(const HttpResult& r)
{
    return QStringLiteral("HTTP ") + QString::number(r.status) + QStringLiteral(": ") + QString::fromUtf8(r.body);
}

// The reply object of an enrolment request: 2xx, a JSON object, ok true; else the server's text.
inline std::optional<QJsonObject> acceptedReply(const HttpResult& reply, const QString& refused)
{
    if (!reply.ok())
        throw AppError(httpFailure(reply));
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio JSON objekat."));
    // The comparison is strict: a missing "ok", the number 1 or the text "true" all count as a
    // refusal. The text is then sought in "detail", next in "message", and last comes the caller's
    // own.
    if (object->value(QLatin1String("ok")) != QJsonValue(true)) {
        QString detail = replyText(*object, {"detail"});
        if (detail.isEmpty())
            detail = replyText(*object, {"message"});
        throw AppError(detail.isEmpty() ? refused : detail);
    }
    // What is returned here holds a value, because the reply without an object has already thrown.
    return object;
}

// The reply object of a password-reset request: 2xx, JSON, an object with ok true; a refusal says
// the server's detail or "Zahtev nije uspeo.".
inline QJsonObject acceptedResetReply(const HttpResult& reply)
{
    if (!reply.ok())
        throw AppError(httpFailure(reply));
    // A broken body shows the parser's own text, while valid JSON that is not an object, such as
    // [1], gets the fixed text below.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(error.errorString());
    if (!document.isObject())
        throw AppError(QStringLiteral("Server nije vratio ispravan odgovor."));
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("ok")) != QJsonValue(true)) {
        // Only "detail" is read here. A reset reply that carries just a "message" shows "Zahtev
        // nije uspeo.", unlike in acceptedReply.
        const QString detail = replyText(object, {"detail"});
        throw AppError(detail.isEmpty() ? QStringLiteral("Zahtev nije uspeo.") : detail);
    }
    return object;
}

inline bool validEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]*[^\\s@.][^\\s@]*$"));
    const QString t = text.trimmed();
    // An index below 1 means that there is no @ or nothing before it. Outer spaces are already
    // trimmed, so only whitespace inside the address is refused.
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    if (t.isEmpty() || at < 1 || t.count(QLatin1Char('@')) != 1 || t.contains(QRegularExpression(QStringLiteral("\\s"))))
        return false;
    const QString domain = t.mid(at + 1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'), 1);
    return dot > 0 && dot < domain.size() - 1;
}

// The scale multiplies the point size the label has from its parent: 10 points become 18 by
// default and 12 with a scale of 1.2.
inline QLabel* heading(const QString& text, QWidget* parent, double scale = 1.8)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The central server's address as registrations compare it.
inline QString centralRegistrationUrl()
{
    try {
        return server::registrationServerUrl(centralServerUrl());
    } catch (const AppError&) {
        // An address that can't be brought to the registrations' form is used as it stands, so
        // callers get a text instead of an exception.
        return centralServerUrl();
    }
}

inline QString registrationName(const server::ServerRegistration& r)
{
    try {
        return r.serverName(centralRegistrationUrl());
    } catch (const AppError&) {
        return r.serverName(QString());
    }
}

// "Otvaranje poslovne godine": true only for "Otvori godinu"; any other way out is no.
inline QCoro::Task<bool> askYearCreation(QWidget* context, QString year)
{
    // The year is a by-value parameter and the builder copies it again, so neither depends on the
    // caller's string. The context widget is used only before the first co_await, to show the
    // dialog.
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const ZuvDialogBuilder build = [year](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("Otvaranje poslovne godine"));
        dialog->setText(QStringLiteral("Lokalna baza firme nije otvorena. Da li želite da otvorite poslovnu godinu ") + year
                        + QStringLiteral("?"));
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Otvori godinu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    };
    ZuvDialogSurface* surface = showZuvDialog(context, build, options);
    QCoro::Task<QVariant> closed = awaitDialog(surface);
    const QVariant result = co_await closed;
    // A dialog closed without an answer gives an invalid QVariant, which counts as no. "Odustani"
    // gives a valid false.
    co_return result.isValid() && result.toBool();
}

// A failure's own text, before any cleaning for the screen.
inline QString failureText(const std::exception_ptr& failure)
{
    // The pointer must hold an exception, since rethrowing a null one is undefined. AppError
    // stands first so that its message() is used rather than what(). A thrown value of any other
    // type gives an empty string.
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

// An empty value shows as "-" inside the quotes, so a missing name can still be seen.
inline QString quoted(const QString& value) { return QLatin1Char('"') + (value.isEmpty() ? QStringLiteral("-") : value) + QLatin1Char('"'); }

} // namespace zuv::login_parts
