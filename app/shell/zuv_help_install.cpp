/*
 * Connects the help screens to the program's session, asset store and help service. Reading goes
 * through a repository whose assets come from the sync's store for the current session; editing
 * posts to the help service and hands its JSON reply back. The session is looked up at the moment
 * of use, first the active one and then the one a help window was given, so the same code serves
 * both processes. A separate window gets its topic and help context as a payload, which the page
 * builder at the end turns back into a reader or an editor. Before a firm is open, a store and
 * token of the login stand in for the session.
 */
#include "app/shell/zuv_help_install.h"

#include "app/assets/zuv_asset_store.h"
#include "app/assets/zuv_asset_sync.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_device_config.h"
#include "platform/app_error.h"
#include "app/server/help_service_client.h"
#include "reports/command_help/zuv_report_manual.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/help/zuv_attachment_editor.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_reader.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>
#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// The help store of the asset sync, as the reader reads it.
class StoreHelpAssets : public ZuvHelpAssets
{
public:
    explicit StoreHelpAssets(std::shared_ptr<assets::ZuvAssetStore> store)
        : m_store(std::move(store))
    {}
    void load() override { m_store->load(); }
    QByteArray readLocal(const QString& path) override { return m_store->readLocal(path); }
    QString localPath(const QString& path) const override { return m_store->localPath(path); }
    QCoro::Task<> refreshFiles(QStringList paths) override
    {
        QCoro::Task<> refreshing = m_store->refreshFiles(paths);
        co_await std::move(refreshing);
    }

private:
    // Shared ownership: a reader still holding these assets keeps the store alive after the sync
    // has dropped it.
    std::shared_ptr<assets::ZuvAssetStore> m_store;
};

// The session of this process, or in a help window the one the main window handed over.
std::optional<AppSession> helpSession()
{
    // The active session wins if both exist. An empty result means nobody is signed in, and
    // callers turn that into a null store, a false answer or an AppError.
    if (std::optional<AppSession> active = AppSessionLifecycle::activeSession())
        return active;
    return ZuvNativeWindows::childSession();
}

// Gives null both without a session and when the sync has no help store for it, so a caller cannot
// tell the two apart. Nothing is cached here, so a change of session shows at the next call.
std::shared_ptr<ZuvHelpAssets> sessionAssets(const std::shared_ptr<assets::ZuvAssetSync>& sync)
{
    const std::optional<AppSession> session = helpSession();
    if (!session)
        return nullptr;
    std::shared_ptr<assets::ZuvAssetStore> store = sync->forHelp(*session);
    return store ? std::make_shared<StoreHelpAssets>(std::move(store)) : nullptr;
}

} // namespace

// Parameters are taken by value because they must live in the coroutine's frame across the await;
// references could dangle by the time the reply comes.
QCoro::Task<QJsonObject> zuvPostHelpTo(QString base, QString token, QString firmId, QString posGod, QString action, QJsonObject fields)
{
    QFuture<server::HttpResponse> sending = server::HelpServiceClient(base, token).post(action, firmId, posGod, fields);
    const server::HttpResponse response = co_await sending;
    // The body is read before its status: an error page that is not JSON is reported as such.
    QJsonParseError parse;
    const QJsonDocument reply = QJsonDocument::fromJson(response.body, &parse);
    // An empty body is a parse error too, so a bare HTTP 500 is reported as not JSON, with its
    // status in the text.
    if (parse.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Odgovor servera pomoći nije JSON (HTTP %1): %2").arg(response.status).arg(parse.errorString()));
    if (response.status != 200) {
        // The detail stays empty when the reply is an array, or when the key is missing or not a
        // string. So 500 with {"detail":"Tema je zaključana."} fails with that sentence, while 502
        // with ["nije objekat"] fails with "HTTP 502".
        const QString detail = reply.isObject() ? reply.object().value(QStringLiteral("detail")).toString() : QString();
        throw AppError(detail.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status) : detail);
    }
    if (!reply.isObject())
        throw AppError(QStringLiteral("Odgovor servera pomoći nije JSON objekat."));
    co_return reply.object();
}

// As this is a coroutine, the missing address is thrown to whoever awaits the task, not at the
// call itself. An address of blanks counts as missing, and nothing has been sent by then.
QCoro::Task<QJsonObject> zuvPostHelp(AppSession session, QString action, QJsonObject fields)
{
    // Help lives on the central server, under the token it gave this session.
    if (session.masterServerUrl.trimmed().isEmpty())
        throw AppError(QStringLiteral("Adresa centralnog servera nije podešena; pomoć se ne može uređivati."));
    // A central token that is present but empty counts as absent, so the session's own token is
    // sent instead of an empty one.
    const QString token = session.masterToken && !session.masterToken->isEmpty() ? *session.masterToken : session.token;
    QCoro::Task<QJsonObject> posting
        = zuvPostHelpTo(session.masterServerUrl.trimmed(), token, session.firmId(), session.posGod, action, std::move(fields));
    co_return co_await std::move(posting);
}

namespace {

// One call of the server's help service with the session's firm, year and token.
QCoro::Task<QJsonObject> postHelp(QString action, QJsonObject fields)
{
    // Looked up for each call, not when the editor opened: an editor left open posts under the
    // session in force when it saves.
    const std::optional<AppSession> session = helpSession();
    if (!session)
        throw AppError(QStringLiteral("Uređivanje zahteva administrativnu prijavu."));
    QCoro::Task<QJsonObject> posting = zuvPostHelp(*session, action, fields);
    co_return co_await std::move(posting);
}

bool ctrlHeld()
{
    // Asks for the keys as they are now, not as the last event left them, so it has to be called
    // while the key press is being handled.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

// Signed in, no firm open yet: the common store the login prepared, while its token is still the
// one the login registered.
std::optional<ZuvHelpPreLogin> preLoginHelp(const assets::ZuvAssetSync& sync)
{
    if (helpSession())
        return std::nullopt;
    const std::shared_ptr<assets::ZuvAssetStore> store = sync.commonStore();
    if (!store)
        return std::nullopt;
    // Both tokens go through rawToken so that they are compared in the same form. The empty check
    // is needed as well: two empty tokens would be equal and would offer help without a login.
    const QString token = assets::ZuvAssetSync::rawToken(store->config().token);
    if (token.isEmpty() || token != assets::ZuvAssetSync::rawToken(AppSessionLifecycle::notificationToken()))
        return std::nullopt;
    const assets::ZuvAssetIdentity& who = store->config().identity;
    ZuvHelpPreLogin help;
    const QString server = who.server;
    // Both functions capture copies, so this repository stays with the store, server and token
    // found now, even if the login changes later.
    help.repository = std::make_shared<ZuvHelpRepository>(
        [store] { return std::shared_ptr<ZuvHelpAssets>(std::make_shared<StoreHelpAssets>(store)); },
        [server, token](QString action, QJsonObject fields) -> QCoro::Task<QJsonObject> {
            // The firm and the year are empty because none is chosen yet.
            QCoro::Task<QJsonObject> posting = zuvPostHelpTo(server, token, QString(), QString(), action, fields);
            co_return co_await std::move(posting);
        });
    // A plain value, settled once when this is called, unlike the editRequested hook in
    // zuvHelpServices, which is asked anew each time.
    help.editRequested = who.user == u"00000" && ctrlHeld();
    help.symbolOwner = ZuvHelpSymbolOwner{server, who.user, who.oper, QString()};
    help.applicationFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return help;
}

// The session's help editor on a topic, saving through the server's help service.
ZuvHelpEditorSettings editorSettings(std::shared_ptr<assets::ZuvAssetSync> sync, ZuvHelpTopic topic)
{
    // Without a session the settings are still returned, with the symbol owner and folder left at
    // their defaults. With one, the symbol owner is fixed here, while the source below looks the
    // session up again at each use.
    const std::optional<AppSession> session = helpSession();
    ZuvHelpEditorSettings settings;
    settings.topic = std::move(topic);
    settings.source = ZuvHelpEditorSource::of(std::make_shared<ZuvHelpRepository>([sync] { return sessionAssets(sync); }, postHelp));
    if (session) {
        settings.symbolOwner = ZuvHelpSymbolOwner{session->masterServerUrl, session->userId, session->operId, session->deviceId};
        settings.applicationFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    return settings;
}

// The reader or the editor in a separate window, started from the main window.
QCoro::Task<> openHelpWindow(std::shared_ptr<assets::ZuvAssetSync> sync, ZuvHelpTopic topic, bool editor)
{
    const std::optional<AppSession> session = helpSession();
    if (!session)
        throw AppError(QStringLiteral("Pomoć je dostupna posle prijave."));
    // The help context travels as a variant map; zuvHelpWindowPage turns it back into JSON and
    // restores it in the other process.
    const QVariantMap payload = zuvHelpWindowPayload(topic, editor, sync->helpWindowContext(*session).toVariantMap());
    QCoro::Task<> opening = ZuvNativePreview::open(*session, payload, QStringLiteral("help"));
    co_await std::move(opening);
}

} // namespace

QVariantMap zuvHelpWindowPayload(const ZuvHelpTopic& topic, bool editor, const QVariantMap& helpAssets)
{
    // zuvHelpWindowPage reads "topic", "topic_title" and "help_assets" back by these names, so a
    // renamed key must change in both places.
    QVariantMap payload;
    payload.insert(QStringLiteral("kind"), editor ? QStringLiteral("help-editor") : QStringLiteral("help"));
    payload.insert(QStringLiteral("topic"), topic.id());
    payload.insert(QStringLiteral("help_assets"), helpAssets);
    payload.insert(QStringLiteral("topic_title"), topic.title());
    // A topic without a title names none, rather than leaving the dash bare.
    const QString title = topic.title().trimmed();
    const QString prefix = editor ? QStringLiteral("Uređivanje uputstva") : QStringLiteral("Pomoć");
    // "Robno" gives "Pomoć — Robno"; a title of blanks gives just "Pomoć", while "topic_title"
    // above keeps the title untrimmed.
    payload.insert(QStringLiteral("title"), title.isEmpty() ? prefix : prefix + QStringLiteral(" — ") + title);
    return payload;
}

ZuvHelpServices zuvHelpServices(std::shared_ptr<assets::ZuvAssetSync> sync)
{
    // Checked before any hook captures the pointer, so a missing sync fails at installation and
    // not at the first use of help.
    assets::ZuvAssetSync::required(sync);
    ZuvHelpServices hooks;
    hooks.signedIn = [] { return helpSession().has_value(); };
    hooks.assets = [sync] { return sessionAssets(sync); };
    hooks.separateWindows = [] { return ZuvNativePreview::enabled(); };
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame. Here
    // sync is copied into openHelpWindow's parameter before the first suspension and not read
    // after it; code added behind the await should keep to that.
    hooks.openWindow = [sync](ZuvHelpTopic topic) -> QCoro::Task<> {
        QCoro::Task<> opening = openHelpWindow(sync, std::move(topic), false);
        co_await std::move(opening);
    };
    hooks.openEditorWindow = [sync](ZuvHelpTopic topic) -> QCoro::Task<> {
        QCoro::Task<> opening = openHelpWindow(sync, std::move(topic), true);
        co_await std::move(opening);
    };
    // The maker's support holding Ctrl edits the topic instead of reading it.
    hooks.editRequested = [] {
        // False while no session exists, even with Ctrl held; for that time preLoginHelp brings
        // its own answer.
        const std::optional<AppSession> session = helpSession();
        return session && session->userId == u"00000" && ctrlHeld();
    };
    hooks.preLogin = [sync] { return preLoginHelp(*sync); };
    hooks.openEditor = [sync](QWidget* context, ZuvHelpTopic topic) -> QCoro::Task<> {
        QCoro::Task<bool> editing = showZuvHelpEditor(context, editorSettings(sync, std::move(topic)));
        co_await std::move(editing);
    };
    // "reports.editor", "reports.cmd" and "reports.frp" open the report language's manual.
    hooks.reportManual = showZuvReportManual;
    return hooks;
}

ZuvHelpWorkstation zuvHelpWorkstation()
{
    ZuvHelpWorkstation workstation;
    // The RTF files of the help editors are picked in the legacy installation's asset folders.
    workstation.assetFolders = [](const QString& key) {
        // The ini path is read at each call, so a newly activated one is followed. A missing
        // directory and an unknown key both give an empty string.
        const QString ini = zuvIniFile(ZuvDeviceConfig::activeIniPath());
        const std::optional<QString> apl = zuvAplDirectory(ini, true, true);
        return apl ? zuvAssetDirectories(ini, *apl).value(key) : QString();
    };
    return workstation;
}

ZuvAttachmentEditorServices zuvAttachmentEditorServices()
{
    return ZuvAttachmentEditorServices{showZuvAttachmentEditor};
}

// The new page belongs to parent, or to the caller when parent is null. The help context is
// restored before either page is built, since both read their files through this sync; a payload
// without "help_assets" passes on an empty object.
QWidget* zuvHelpWindowPage(std::shared_ptr<assets::ZuvAssetSync> sync, const QVariantMap& payload, bool editor, QWidget* parent)
{
    assets::ZuvAssetSync& assets = assets::ZuvAssetSync::required(sync);
    // Asks for the handed-over session alone, without the fallback order of helpSession, so an
    // active session does not get past this check.
    const std::optional<AppSession> session = ZuvNativeWindows::childSession();
    if (!session)
        throw AppError(QStringLiteral("Pomoć je dostupna posle prijave."));
    // The help folder of the main window's session, verified again in this process.
    assets.restoreHelpContext(*session, QJsonObject::fromVariantMap(payload.value(QStringLiteral("help_assets")).toMap()));
    const ZuvHelpTopic topic{payload.value(QStringLiteral("topic")).toString(), payload.value(QStringLiteral("topic_title")).toString()};
    if (editor) {
        ZuvHelpEditorSettings settings = editorSettings(sync, topic);
        settings.embedded = true;
        auto* page = new ZuvHelpEditor(std::move(settings), parent);
        // The page holds this callback itself, so the bare pointer refers to a living page when
        // the page calls it. The flag is ignored: the window closes whichever value comes.
        page->onClosed = [page](bool) {
            if (QWidget* window = page->window())
                window->close();
        };
        return page;
    }
    // No post function is passed here, unlike in editorSettings: the reader's repository gets just
    // the local assets.
    auto repository = std::make_shared<ZuvHelpRepository>([sync] { return sessionAssets(sync); });
    auto* reader = new ZuvHelpReader(topic, repository, true, parent);
    reader->onClose = [reader] {
        if (QWidget* window = reader->window())
            window->close();
    };
    return reader;
}

} // namespace zuv
