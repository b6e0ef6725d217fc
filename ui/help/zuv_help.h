#pragma once

// Opening help. A window is given its help (ZuvHelp::give) with its services; F1, a screen's help
// button and every dialog's automatic button of that window end in ZuvHelp::open: from the main window the help opens in a separate window "Pomoć — " + title,
// elsewhere (inside a separate window, and after sign-in before a firm is open) as the reader
// dialog; before sign-in it says so; in a window that was given no help it fails as a missing
// service. The report topics open the report language's manual. A module
// may give a topic's text once (ZuvHelp::setText); such a topic opens as that text. Everything here
// runs on the UI thread.

#include "ui/help/zuv_help_repository.h"
#include "ui/help/zuv_help_symbols.h"
#include "ui/help/zuv_help_topic.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDialog;
class QObject;
class QWidget;

namespace zuv {

class ZuvServices;

// Help between sign-in and the opening of a firm: the help files the login brought down and the
// help service over the login's token.
struct ZuvHelpPreLogin
{
    std::shared_ptr<ZuvHelpRepository> repository;
    // The login's user is the maker's support and holds Ctrl.
    bool editRequested = false;
    std::optional<ZuvHelpSymbolOwner> symbolOwner;
    QString applicationFolder;
};

// What the help editors and readers of a window ask of the workstation, given to the window with its
// services. Unset, or not given: the system's file and print dialogs, the host's clipboard, and no
// asset folders (the RTF file dialogs then start wherever the system puts them).
struct ZuvHelpWorkstation
{
    // Where an asset folder key ("DOC", "TEMPLATE") lies, or empty when the local program folder is
    // not known.
    std::function<QString(const QString& key)> assetFolders;
    // The picture "Umetni sliku" inserts; empty: none chosen.
    std::function<QString(QWidget* editor)> pickImage;
    // The RTF file "Učitaj" reads (`save` false) or "Sačuvaj" writes; empty: none chosen.
    std::function<QString(QWidget* editor, bool save)> pickRtf;
    // The host's clipboard: image bytes, none, or the error code of a failure.
    std::function<std::pair<std::optional<QByteArray>, QString>()> readClipboard;
    // Prints a PDF; gives a failure text, empty when printed or cancelled.
    std::function<QString(QWidget* page, const QByteArray& pdf, const QString& jobName)> print;
};

// What opening help uses in one window: the session's help files, the separate windows, the
// editor and the report manual.
struct ZuvHelpServices
{
    // Whether a session is open in this process; unset means none.
    std::function<bool()> signedIn;
    // The session's help files for the reader.
    ZuvHelpRepository::AssetsProvider assets;
    // Starts the separate help window and completes once it runs; used while separateWindows says
    // so (unset: always), which is in the main window's process only.
    std::function<QCoro::Task<>(ZuvHelpTopic topic)> openWindow;
    std::function<bool()> separateWindows;
    // Whether this request asks for the editor (the maker's support holding Ctrl), and the editor
    // that then opens instead of the reader, for every topic; unset: never.
    std::function<bool()> editRequested;
    std::function<QCoro::Task<>(QWidget* context, ZuvHelpTopic topic)> openEditor;
    // The editor in a separate window of its own, while separateWindows says so; unset: the
    // editor above opens here.
    std::function<QCoro::Task<>(ZuvHelpTopic topic)> openEditorWindow;
    // Without a session: the login's help when a user has signed in and no firm is open yet.
    std::function<std::optional<ZuvHelpPreLogin>()> preLogin;
    // The report language's manual on its tab (0 "Editor", 1 "CMD", 2 "FRP"), for the topics
    // "reports.editor", "reports.cmd" and "reports.frp" outside edit mode, with or without a
    // session; unset: those topics open like any other.
    std::function<QCoro::Task<>(QWidget* context, int tab)> reportManual;
};

class ZuvHelp
{
public:
    // Gives the window of `services` its help, the help buttons and the dialogs' automatic buttons
    // included; a second call replaces it.
    static void give(ZuvServices& services, ZuvHelpServices help);
    // The help the window of `context` was given, or none.
    static const ZuvHelpServices* services(const QObject* context);
    // What the workstation answers in the window of `context`; empty where it was given none.
    static ZuvHelpWorkstation workstation(const QObject* context);

    // The text a topic's help window shows; an empty text takes it back.
    static void setText(const QString& topicId, const QString& text);
    static QString text(const QString& topicId);

    // Shows help for the topic; completes when the reader dialog closed, the message was shown or
    // the separate window started. Failures reach the caller after the focus went back; a window
    // without help fails with ZuvMissingService.
    static QCoro::Task<> open(QWidget* context, ZuvHelpTopic topic);
    // open() without waiting: a failure is shown in the calling window.
    static void request(QWidget* context, const ZuvHelpTopic& topic);

    // The reader dialog over the context (over the help files of the context's help unless a
    // repository is given); completes when it closes.
    static QCoro::Task<> showReader(QWidget* context, ZuvHelpTopic topic,
                                    std::shared_ptr<ZuvHelpRepository> repository = nullptr);
    // The manual's tab of a report topic: 0, 1, 2, or -1 for any other topic.
    static int reportManualTab(const ZuvHelpTopic& topic);

    // F1 that no widget of the window took opens the topic of the focused widget's scopes
    // (ZuvHelpScope::at); a widget or window that handles F1 itself keeps it. Installed once.
    static void installKey(QWidget* window);

    // A short message at the bottom of the context's window, gone after 4 seconds.
    static void notify(QWidget* context, const QString& message);

    // The window of a topic with a text of its own, raised when it is already shown.
    static QDialog* openText(QWidget* context, const ZuvHelpTopic& topic);
    // What the text window says of a topic without a text.
    static QString missingText(const ZuvHelpTopic& topic);
};

} // namespace zuv
