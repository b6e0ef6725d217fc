#pragma once

#include "app/session/app_session.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// The dialogs that answer one simple question of a running report each. They take the question as
// the job's status carries it, read it once and never change it, and hand back what the user chose;
// the caller turns that into the job's answer. Each opens over the calling window or dialog and
// closes only through its own keys and buttons.

// "vmenu": the chosen entry counted from 1; 0 for Esc.
QCoro::Task<int> showZuvReportMenu(QWidget* context, QVariantMap question);
// "choice_options": the chosen option counted from 1; 0 for Esc (unless escape is forbidden).
QCoro::Task<int> showZuvReportChoices(QWidget* context, QVariantMap question);
// "info": completes when the user confirmed.
QCoro::Task<void> showZuvReportInfo(QWidget* context, QVariantMap question);
// "break": true continues the program, false breaks it off.
QCoro::Task<bool> showZuvReportBreak(QWidget* context, QVariantMap question);
// "debug_command": "next" shows the watched values at the next line, "close" lets the program run on.
QCoro::Task<QString> showZuvReportDebugCommand(QWidget* context, QVariantMap question);

// The answer of a CMD prompt ("choicefile", "erac_prepared", "erac_ready", "keyboard", "info",
// "choice", "choice_options"), or none when the user gave none. ZuvError "Nepodržana CMD poruka:
// <kind>" for another kind and "Neispravne CMD opcije" for options that are not a non-empty list of
// texts, before anything shows. The session tells whether the firm is read-only (no prepared
// e-invoices then) and is handed to the e-invoice window.
QCoro::Task<std::optional<QVariant>> showZuvCmdPrompt(QWidget* context, QVariantMap question, AppSession session = {});

// The e-invoice window for a CMD prompt: full-screen and modal over the application's top level
// (not inside the current inner window), without an opening animation, for the session, in its
// legacy-prompt mode (not the single-firm one), focused on the prepared XML of that name (empty:
// no focus); completes when the window was closed.
using ZuvEracPreparedOpener = std::function<QCoro::Task<void>(QWidget* topLevel, const AppSession& session, const QString& focusXml)>;
// What the "erac_prepared" and "erac_ready" prompts use of the e-invoice module, which the report
// screens do not link: a service of the prompt's window (ZuvServices). A window without it fails
// the prompt with ZuvMissingService, shown where the prompt shows its failures.
struct ZuvEracPromptServices
{
    ZuvEracPreparedOpener openPrepared;
};

// The name of a prepared XML in a path: its last segment ("/" or "\\" separated) when that ends in
// ".xml" in any letter case and holds no "<", ">" or NUL; none otherwise.
std::optional<QString> zuvPreparedXmlName(const QString& path);

// "pdf_preview": the run's PDF in the document viewer ("Zatvori i nastavi"); true once it was
// closed. AppError "PDF dokument je prazan." for empty bytes, before anything shows.
QCoro::Task<bool> showZuvReportPreview(QWidget* context, QVariantMap question, std::function<QString()> emailRecipient,
                                       std::optional<ZuvDesktopSession> session);

// The file types a "choicefile" question allows, in order of first appearance; empty means every type.
QStringList zuvChoiceFileExtensions(const QVariant& filters);

// The platform's file-open dialog of a "choicefile" prompt: the chosen file's path, none when the
// user cancelled. Tests put their own chooser in its place.
using ZuvChoiceFilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, const QString& title,
                                                                            const QStringList& extensions)>;
ZuvChoiceFilePicker& zuvChoiceFilePicker();

} // namespace zuv
