#pragma once

// What the posting window opens from the modules above it: the setup subsystem's editors, the
// fiscal sales import, the bank statement dialogs and the e-mail intake. The program gives every
// window one set (ZuvServices, built at start by the shell); a test gives its window the entries
// it uses. The window and its dialogs find them through their parents.
//
// Two kinds of absence:
// - an entry left empty in a set the window was given is a window put together without that
//   screen (as some tests are): the schema editor, the setup dialog and the statement's account
//   setup leave their controls disabled, the e-mail intake leaves no button in the tool row, the
//   import progress lets an import run in place, and an imported fiscal sales document without its
//   detail opens in the import; the others, needed when the operator asks for them, fail then;
// - a window given no set at all is a fault in how it was put together: its controls stay as if
//   every screen were there and each says what is missing when it is used.

#include "app/session/app_session.h"
#include "bank/readers/bank_statement.h"
#include "legacy/interpreter/zuv_value.h"
#include "ui/desktop/zuv_services.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace zuv {

struct AutoPostingServices
{
    // Opens the schema editor for one partner's schemas and completes with the rules it saved
    // through `save` (none when it was closed without saving).
    using RuleEditor = std::function<QCoro::Task<std::optional<QVariantList>>(
        QWidget* context, AppSession session, QString source, QVariantMap schema, QString partnerName,
        QList<QVariantMap> scopeRules, std::function<QCoro::Task<void>(QVariantList)> save)>;
    // Opens the setup dialog for one section; "FIRM" or "USER" after a save, none otherwise.
    using SetupDialog = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QVariantMap initial,
                                                                          QString section, AppSession session)>;
    // The BANK setup opened for one bank account (the statement dialog's "Postavke izvoda"); "FIRM"
    // or "USER" after a save, none otherwise.
    using BankAccountSetup = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, AppSession session, QString account)>;
    // Runs a long import step behind the modal "Obrada u toku…" window over the screen.
    using ImportProgress = std::function<QCoro::Task<void>(QWidget* context, std::function<QCoro::Task<void>()> work)>;
    // The fiscal-sales import dialog for one export file; true when something was imported.
    using FiscalSalesImport = std::function<QCoro::Task<bool>(QWidget* context, AppSession session, QString path)>;
    // What the fiscal-sales posting dialog is opened with: the imported documents, the firm's
    // automate and show-result settings and the goods order they go into (none: as the setup says).
    struct FiscalSalesRun
    {
        QStringList ids;
        bool automate = false;
        bool showResult = true;
        std::optional<std::pair<QString, QString>> target; // vnal, nalog
    };
    // The fiscal-sales posting dialog for imported documents: the server's answer of its post
    // (`results` with each written goods document, `batch_id`), none when nothing was posted.
    using FiscalSalesPosting =
        std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* context, AppSession session, FiscalSalesRun run)>;
    // The detail of one imported fiscal-sales document, by its id; completes when it is closed.
    using FiscalSalesDetail = std::function<QCoro::Task<void>(QWidget* context, AppSession session, QString id)>;
    // The statement dialog for one stored statement; the proposal to post with its answers, or nothing.
    using BankStatement = std::function<QCoro::Task<std::optional<ZuvRecord>>(QWidget* context, AppSession session, QString id)>;
    // A statement file the import refused, shown for inspection (what was read, none when nothing
    // could be, and the reason when given); completes when it is closed.
    using BankStatementPreview = std::function<QCoro::Task<void>(QWidget* context, AppSession session, std::optional<zuv::BankStatement> statement,
                                                                 QString pdfPath, std::optional<QString> message)>;
    // The open questions of the batch's statements answered at once, each order of them shown with
    // its rows: the answers by question key, {"__rules_changed": {}} when the rules were changed
    // meanwhile, nothing when it was left.
    using BankReconciliation = std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget* context, AppSession session,
                                                                                    QJsonArray questions, QJsonArray orders)>;
    // The e-mail intake's button for the tool row: none when intake is off for this device. It
    // calls `closed` after its intake dialog closes.
    using EmailReading = std::function<QWidget*(QWidget* parent, AppSession session, std::function<void()> closed)>;

    RuleEditor ruleEditor;                 // "Izmeni" of the schemas (auto_posting setup screens)
    SetupDialog setupDialog;               // "Podešavanja knjiženja" (auto_posting setup screens)
    BankAccountSetup bankAccountSetup;     // "Postavke izvoda" of the statement dialog (auto_posting setup screens)
    ImportProgress importProgress;         // the import's progress window (fiscal sales import)
    FiscalSalesImport fiscalSalesImport;   // an RI-ZUZ export imported (fiscal sales import)
    FiscalSalesPosting fiscalSalesPosting; // imported RI-ZUZ documents posted (fiscal sales import)
    FiscalSalesDetail fiscalSalesDetail;   // an imported RI-ZUZ document shown (fiscal sales import)
    BankStatement bankStatement;           // a stored statement opened (bank screens)
    BankStatementPreview bankStatementPreview; // a refused statement file inspected (bank screens)
    BankReconciliation bankReconciliation; // the batch's statement questions (bank screens)
    EmailReading emailReading;             // "Email" in the tool row (mail screens)
};

// The posting window's services, from `from` up through its parents; nullptr when no window on that
// way was given them.
inline const AutoPostingServices* autoPostingServices(const QObject* from)
{
    return ZuvServices::find<AutoPostingServices>(from);
}

// Whether the control of an entry a window may be put together without is offered: not when the
// window's services leave it empty; yes when the window was given none (it fails when used).
template<class Entry>
bool autoPostingOffers(const QObject* from, Entry AutoPostingServices::*entry)
{
    const AutoPostingServices* given = autoPostingServices(from);
    return !given || bool(given->*entry);
}

// An entry the screen needs now (a copy: the window's services may be given anew while it waits).
// Throws the missing-service failure, logged and naming `service` as the operator knows it, when
// the window was given no services or left this one empty.
template<class Entry>
Entry autoPostingNeeded(const QObject* from, Entry AutoPostingServices::*entry, const char* service)
{
    const AutoPostingServices* given = autoPostingServices(from);
    if (!given || !(given->*entry))
        throw ZuvServices::missing(from, QString::fromUtf8(service));
    return given->*entry;
}

// The same for a screen that shows the failure itself: empty, with its text in `failure`.
template<class Entry>
Entry autoPostingNeeded(const QObject* from, Entry AutoPostingServices::*entry, const char* service, QString& failure)
{
    const AutoPostingServices* given = autoPostingServices(from);
    if (given && given->*entry)
        return given->*entry;
    failure = ZuvServices::missing(from, QString::fromUtf8(service)).message();
    return {};
}

} // namespace zuv
