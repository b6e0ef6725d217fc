#pragma once

#include "app/session/app_session.h"
#include "legacy/interpreter/zuv_value.h"
#include "ui/desktop/zuv_navigation_registry.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

class ZuvReportChannel;
class ZuvReportHost;

// What one reports-menu session runs: the menu it reads, where its jobs start and the caller's
// arguments sent with every menu and job request. The caller owns it; the dialog only reads it.
struct ZuvReportRequest
{
    // Shown under the menu's own title; also the title and (with ".pdf") the file name of the PDF.
    QString title;
    QMap<QString, QString> query;
    // Server paths appended to the work server URL.
    QString menuPath;
    QString jobsPath;
    // An entry program, sent as `report_entry`.
    std::optional<QString> reportEntry;
    // The run opens with a choice question: the waiting title reads "Priprema izbora izveštaja…".
    bool startsWithChoice = false;
    // The address offered when a PDF of this request is sent by e-mail.
    std::function<QCoro::Task<QString>(AppSession session)> emailRecipient;
    // Lets the caller handle a chosen report itself (the dialog as context, the program file);
    // true means handled and no job starts.
    std::function<QCoro::Task<bool>(QWidget* context, QString file)> reportAction;

    // A copy of query, with `report_entry` when an entry program is set.
    QMap<QString, QString> arguments() const;
};

// Opens the reports menu over `context` and completes when it closes. The operator walks the menu
// by keyboard, runs reports as jobs (locally or on the server, one protocol) and gets their PDF.
QCoro::Task<void> showZuvReports(QWidget* context, AppSession session, ZuvReportRequest request);

// The reports menu of a module page: the module letter ("R" goods, "F" finance, …) and the record
// the page stands on.
ZuvReportRequest zuvModuleReportRequest(const QString& module, const ZuvReportContext& record = {});
QCoro::Task<void> showZuvModuleReports(QWidget* context, AppSession session, QString module,
                                       ZuvReportContext record = {});

// True while a Ctrl key is held: the reports menu then opens in a debug session.
bool zuvReportDebugRequested();

// What the report editor opens: a definition of the menu, with the document it was chosen for.
struct ZuvReportEditorCall
{
    QString file;
    QMap<QString, QString> document;
    std::function<QCoro::Task<QString>(AppSession)> emailRecipient;
    QList<qint64> choices;
    std::optional<int> initialMenuLine;
    // The scope the file is kept in ("user"), read from and saved to the server, and the text
    // offered when the file is empty or missing.
    QString fixedScope;
    bool serverSource = false;
    QString initialTextWhenEmpty;
};

// The report editor on a definition, which the report screens do not link: a service of the
// report's window (ZuvServices), offered to the main operator only. A window without it offers no
// editor entry, as the menu is for every other operator.
struct ZuvReportEditorServices
{
    std::function<QCoro::Task<void>(QWidget* context, AppSession session, ZuvReportEditorCall call)> open;
};
// The editor of the window `context` lives in; nullptr when it was given none.
const ZuvReportEditorServices* zuvReportEditorOf(const QWidget* context);

// Where the keyboard focus goes around the reports menu, as the shell of the main window keeps it
// (the table the operator works in, the open report dialogs): a service of the report's window
// (ZuvServices). A window without it (a child window) gives the focus back to the opener's widget
// and holds no dialog.
struct ZuvReportFocusServices
{
    // Taken before the menu shows, given back when it closed unless a PDF went to a window of its
    // own (then `handOver` was called).
    struct Lease
    {
        std::function<void()> restore;
        std::function<void()> handOver;
    };
    std::function<Lease(QWidget* context)> captureFocus;
    // Registers a dialog's focus widget while it is open (the menu's, a CMD dialog's); the result
    // releases it.
    std::function<std::function<void()>(QWidget* node)> holdModal;
};

// Where the report requests of a session go: the menus and jobs of the reports menu and the
// editor's runs. A service of the report's window (ZuvServices); the program gives its windows the
// process's local report host, whose menus and jobs run the firm's programs locally and which
// passes server jobs on to the server. A window without it tells what is missing where a reports
// menu opens.
struct ZuvReportChannelServices
{
    std::function<std::shared_ptr<ZuvReportChannel>(const AppSession&)> channel;
};
// Every session's requests to one channel.
ZuvReportChannelServices zuvReportChannelServices(std::shared_ptr<ZuvReportChannel> channel);

// The browser of a work area's page ("browse"), which the report screens do not link: it answers
// every page and its close itself and returns the id of the last question it handled. A service of
// the report's window (ZuvServices); a window without it tells what is missing and the page is
// closed at once.
struct ZuvReportBrowseServices
{
    using Answer = std::function<QCoro::Task<void>(QString questionId, QJsonValue payload)>;
    using StatusReader = std::function<QCoro::Task<QVariantMap>()>;
    std::function<QCoro::Task<QString>(QWidget* context, QVariantMap question, Answer answer, StatusReader status)> browse;
};

// The editor of the host's attachment question (the edited PDF, or none), which the report screens
// and the debugger do not link: a service of the report's window (ZuvServices). A window without it
// tells what is missing and the question is answered as nothing made.
struct ZuvAttachmentEditorServices
{
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget* context, QVariantMap question)> edit;
};
// The window's attachment editor on the question; without one, the missing service is shown over
// `context` and the answer is none.
QCoro::Task<std::optional<QByteArray>> zuvEditReportAttachment(QWidget* context, QVariantMap question);

// A local report host as the process makes its own: its passed-on requests carry the longest
// time-out a report request has (the PDF's), menus and job starts read the local program folder
// from the settings file in force and the code lists in memory, and `connectHost` (when given)
// connects it once to the program's neighbours (the signed asset store, the local database, the
// editor's folder, the firm's identity).
std::shared_ptr<ZuvReportChannel> zuvNewLocalReportChannel(const std::function<void(ZuvReportHost& host)>& connectHost);

// The code lists this process holds in memory for a run's authorization, server, firm and year,
// by lower-case table name, as the local report host's runs read them; nothing when the lists in
// memory belong to another login, firm or year.
QHash<QString, std::vector<ZuvRecord>> zuvReportCodeLists(const QString& authorization, const QString& base,
                                                          const QString& firmId, const QString& posGod);

} // namespace zuv
