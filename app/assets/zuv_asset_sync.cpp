/*
 * Builds the asset stores that serve files for a login, a firm, a report or a help window, and
 * remembers which store belongs to whom. Control runs in order: prepareLogin resets the shared
 * state and synchronises the common store, prepareFirm adds a firm store that falls back to it,
 * and activateFirm then loads that firm's BASE_SQL.INI text into LocalDb. Stores are published to
 * the lookup maps after their check phases succeed, so forSession, forReport and forHelp find
 * finished ones there first. The lookups are keyed by normalised token, firm and server text.
 * clearSession drops everything again.
 */
#include "app/assets/zuv_asset_sync.h"

#include "app/local_db/local_db.h"
#include "app/assets/zuv_firm_catalog.h"
#include "platform/app_error.h"
#include "platform/zuv_json_number.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace zuv::assets {
namespace {

// Marked noreturn so that functions such as forHelp may end in a call to it without a return
// statement.
[[noreturn]] void fail(const QString& message)
{
    throw AppError(message);
}

// Strips every trailing slash, so "host//" becomes "host". Server texts pass through here before
// they enter a store's identity or a cache key, which lets two spellings of one server share a
// store.
QString withoutSlash(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Reverses storeConfig: an area that was left out of the configuration because its folder was
// empty comes back as an empty string. The area names here must stay the same as the ones
// storeConfig inserts.
ZuvAssetRoots rootsOf(const ZuvAssetStore& store)
{
    const ZuvAssetStore::Config& c = store.config();
    return {c.aplRoot, c.roots.value(QStringLiteral("SYS")), c.roots.value(QStringLiteral("DOC")),
            c.roots.value(QStringLiteral("TRANSFER")), c.roots.value(QStringLiteral("TEMPLATE"))};
}

ZuvAssetStore::Config storeConfig(const ZuvAssetSync::StoreValues& v, const QString& supportFolder)
{
    ZuvAssetStore::Config c;
    c.identity.server = withoutSlash(v.server);
    c.identity.user = v.user;
    c.identity.oper = v.oper;
    c.identity.firm = v.firm;
    c.identity.allowedFirms = v.allowedFirms;
    c.identity.distribution = v.distribution;
    c.token = v.token;
    c.year = v.year;
    c.aplRoot = v.roots.apl;
    const std::pair<const char*, QString> areas[] = {
        {"SYS", v.roots.sys}, {"DOC", v.roots.doc}, {"TRANSFER", v.roots.transfer}, {"TEMPLATE", v.roots.templ}};
    for (const auto& [area, folder] : areas) {
        // An empty folder means "not configured", so the area stays absent from the map instead of
        // being present with an empty path.
        if (!folder.isEmpty())
            c.roots.insert(QLatin1String(area), folder);
    }
    c.supportFolder = supportFolder;
    c.fallback = v.fallback;
    return c;
}

// Two value sets share a store when this text is equal, so each field that changes what a store
// does has to be part of it. The parts are normalised first: slashes and the Bearer prefix are
// removed, ids go through padId, and the firms are sorted on a copy, so {"2","1"} and {"1","2"}
// both give "1,2". A new field in StoreValues belongs here too, or stores that differ in it would
// be mixed up.
QString cacheKey(const ZuvAssetSync::StoreValues& v)
{
    QStringList firms = v.allowedFirms;
    firms.sort();
    return QStringList{withoutSlash(v.server), v.roots.apl, padId(v.firm), padId(v.user), v.year, v.oper,
                       ZuvAssetSync::rawToken(v.token), v.roots.sys, v.roots.doc, v.roots.transfer, v.roots.templ,
                       firms.join(QLatin1Char(',')), v.distribution, v.fallback ? v.fallback->id() : QString()}
        .join(QLatin1Char('|'));
}

// The message and fraction the check dialog shows for one report of a synchronisation.
ZuvAssetStore::Status dialogProgress(ZuvAssetCheckDialog& dialog)
{
    // Holds the dialog by reference, so the dialog must outlive the synchronisation that reports
    // through it. With done 3 and total 12 the text ends in "3/12" and the fraction is 0.25; the
    // casts keep the division from being done in integers. A total of 0 gives no fraction and
    // avoids dividing by zero.
    return [&dialog](const QString& message, const QString& path, int done, int total) {
        QString text = message;
        if (!path.isEmpty())
            text += QLatin1Char('\n') + path;
        if (total != 0)
            text += QLatin1Char('\n') + QString::number(done) + QLatin1Char('/') + QString::number(total);
        dialog.setMessage(text, total != 0 ? std::optional<double>(double(done) / double(total)) : std::nullopt);
    };
}

// Phases without a dialog: nobody would see a failure there, so it reaches the caller as it is.
class UnseenCheckDialog : public ZuvAssetCheckDialog
{
public:
    void setMessage(const QString&, std::optional<double>) override {}
    // The step is taken by value, so the function object lives in this coroutine's frame until the
    // step is finished; the captures of a lambda coroutine live in that object and not in its own
    // frame. An exception passes straight through, so this version returns true or throws, never
    // false.
    QCoro::Task<bool> phase(QString, std::function<QCoro::Task<>()> step) override
    {
        QCoro::Task<> running = step();
        co_await running;
        co_return true;
    }
};

// A QPointer turns null when its widget is destroyed, so a deleted, hidden or absent screen all
// answer false.
bool shown(const QPointer<QWidget>& screen)
{
    return screen && screen->isVisible();
}

// Prefers the master token and falls back to the session's own token when the master token is
// absent or empty.
QString masterRawToken(const AppSession& session)
{
    return ZuvAssetSync::rawToken(session.masterToken && !session.masterToken->isEmpty() ? *session.masterToken : session.token);
}

// Accepts a store for help when it is a common store without firm and year and its server, user,
// operator and token are those of the session. The server, user and token are compared in
// normalised form, the operator exactly as written. The values built in prepareLogin and
// restoreHelpContext have to keep this shape, or forHelp would reject their stores.
bool matchesSession(const ZuvAssetStore& store, const AppSession& session)
{
    const ZuvAssetStore::Config& c = store.config();
    return c.identity.distribution == u"common" && c.identity.firm.isEmpty() && c.year.isEmpty()
        && withoutSlash(c.identity.server) == withoutSlash(session.masterServerUrl) && padId(c.identity.user) == padId(session.userId)
        && c.identity.oper == session.operId && ZuvAssetSync::rawToken(c.token) == masterRawToken(session);
}

// The parameters are taken by value because the coroutine can be suspended in the read after the
// caller's own variables are gone. The caller supplies the message to throw when the file does not
// resolve for the firm.
QCoro::Task<QString> baseSqlOf(std::shared_ptr<ZuvAssetStore> store, QString firmId, QString missing)
{
    const std::optional<QString> path = store->resolve(QStringLiteral("SYS"), QStringLiteral("BASE_SQL.INI"), firmId);
    if (!path)
        fail(missing);
    QCoro::Task<QByteArray> reading = store->read(*path);
    const QByteArray bytes = co_await reading;
    co_return zuvDecodeIni(bytes);
}

} // namespace

ZuvAssetSyncMissing::ZuvAssetSyncMissing()
    : AppError(QStringLiteral("Ova radnja nije dostupna (nedostaje: sinhronizacija potpisanih fajlova)."))
{}

ZuvAssetSync::ZuvAssetSync(Environment environment)
    : m_environment(std::move(environment))
{}

// The returned reference is valid as long as somebody still holds the shared pointer, so callers
// should not keep it longer than that.
ZuvAssetSync& ZuvAssetSync::required(const std::shared_ptr<ZuvAssetSync>& given)
{
    if (!given) {
        qCritical().noquote() << "Missing service ZuvAssetSync";
        throw ZuvAssetSyncMissing();
    }
    return *given;
}

// Releases this object's references; a store that a caller still holds lives on until that last
// holder lets go. The server and store maps are cleared together so that no lookup can combine an
// earlier login with a new one.
void ZuvAssetSync::forgetStores()
{
    m_stores.clear();
    m_loginServers.clear();
    m_loginAssets.clear();
    m_firmAssets.clear();
    m_helpAssets.clear();
    m_common.reset();
    m_help.reset();
}

// The strict form for login, where a missing APL folder has to stop the work with a message. The
// folders are asked for anew at each call, not cached.
ZuvAssetRoots ZuvAssetSync::installationRoots() const
{
    const auto& find = m_environment.installation;
    const std::optional<ZuvAssetRoots> roots = find ? find() : std::nullopt;
    if (!roots || roots->apl.isEmpty())
        fail(QStringLiteral("Lokalni APL nije podešen"));
    return *roots;
}

// The lenient form of installationRoots: a missing installation and an empty APL path both give
// nullopt, and the caller decides what that means.
std::optional<ZuvAssetRoots> ZuvAssetSync::optionalRoots() const
{
    const auto& find = m_environment.installation;
    std::optional<ZuvAssetRoots> roots = find ? find() : std::nullopt;
    if (roots && roots->apl.isEmpty())
        return std::nullopt;
    return roots;
}

// Makes a new store without entering it in m_stores; store() adds the caching. Without a transport
// factory in the environment the store receives an empty Transport.
std::shared_ptr<ZuvAssetStore> ZuvAssetSync::makeStore(const StoreValues& values) const
{
    const auto& transport = m_environment.transport;
    return std::make_shared<ZuvAssetStore>(storeConfig(values, m_environment.supportFolder),
                                           transport ? transport(withoutSlash(values.server), values.token) : ZuvAssetStore::Transport());
}

std::unique_ptr<ZuvAssetCheckDialog> ZuvAssetSync::openDialog(QWidget* screen, const QString& title) const
{
    const auto& dialog = m_environment.dialog;
    if (dialog)
        return dialog(screen, title);
    return std::make_unique<UnseenCheckDialog>();
}

// Keeps a record of the last check that had something to report. QSaveFile writes to a temporary
// file and replaces the old one on commit, so a reader does not meet a half-written document. When
// the file cannot be opened the method returns quietly, and the caller still gets its result
// lines.
void ZuvAssetSync::writeCheckFile(const QStringList& lines) const
{
    const QString folder = m_environment.supportFolder;
    QDir().mkpath(folder);
    QSaveFile file(QDir(folder).filePath(QStringLiteral("local_database_check.json")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QJsonObject o{{"checked", QDateTime::currentDateTime().toString(Qt::ISODate)},
                        {"results", QJsonArray::fromStringList(lines)}};
    file.write(QJsonDocument(o).toJson());
    file.commit();
}

// The pattern needs at least one blank after the word: "Bearer abc" and "bearer  abc" both give
// "abc", while "bearerabc" stays as it is. The maps are keyed by this form, so a token finds its
// store with or without the prefix.
QString ZuvAssetSync::rawToken(const QString& token)
{
    static const QRegularExpression bearer(QStringLiteral("^bearer\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString raw = token;
    raw.remove(bearer);
    return raw;
}

QString ZuvAssetSync::firmKey(const QString& token, const QString& firmId)
{
    return rawToken(token) + QLatin1Char('|') + padId(firmId);
}

// The registration is part of the key, so a help context restored under one registration is not
// found by a session of another.
QString ZuvAssetSync::helpKey(const AppSession& s)
{
    return QStringList{s.registrationId, withoutSlash(s.masterServerUrl), s.userId, s.operId, masterRawToken(s)}.join(QLatin1Char('|'));
}

// Equal values return the same object, so callers with the same key share one store and whatever
// it has already synchronised. Entries stay until forgetStores.
std::shared_ptr<ZuvAssetStore> ZuvAssetSync::store(const StoreValues& values)
{
    const QString key = cacheKey(values);
    if (const auto it = m_stores.constFind(key); it != m_stores.constEnd())
        return *it;
    auto made = makeStore(values);
    m_stores.insert(key, made);
    return made;
}

QCoro::Task<> ZuvAssetSync::prepareLogin(QWidget* screenWidget, QStringList allowedFirms, QString oper, QString server,
                                         QString token, QString user)
{
    // The screen may be destroyed while this coroutine is suspended, so it is tracked by a
    // QPointer and not by the raw pointer.
    const QPointer<QWidget> screen(screenWidget);
    m_signedAssets = true;
    // Everything of the previous login goes before the first new entry is made; clearing later
    // would also throw away the server and store recorded below.
    forgetStores();
    LocalDb::instance().clearServerSchemas();
    m_loginServers.insert(rawToken(token), server);
    const ZuvAssetRoots roots = installationRoots();
    StoreValues values{server, token, user, oper, {}, {}, roots, allowedFirms, QStringLiteral("common"), {}};
    const auto common = store(values);
    // A vanished screen ends the preparation without an error and without publishing a store, so a
    // normal return alone does not prove that commonStore() has one.
    if (!shown(screen))
        co_return;
    const auto dialog = openDialog(screen, QStringLiteral("Provera nadogradnje"));
    dialog->setMessage(QStringLiteral("APL: ") + roots.apl + QStringLiteral("\nSYS: ") + roots.sys + QStringLiteral("\nDOC: ")
                           + roots.doc + QStringLiteral("\nTRANSFER: ") + roots.transfer + QStringLiteral("\nTEMPLATE: ")
                           + roots.templ,
                       std::nullopt);
    ZuvAssetCheckDialog* d = dialog.get();
    // The step holds its own reference to the store. The dialog pointer stays valid because the
    // dialog is owned by this coroutine's frame, which waits for the phase to end.
    QCoro::Task<bool> comparing = dialog->phase(QStringLiteral("Poređenje serverske i lokalne liste fajlova"),
                                                [common, d]() -> QCoro::Task<> {
                                                    QCoro::Task<> syncing = common->synchronize(dialogProgress(*d));
                                                    co_await syncing;
                                                });
    const bool ok = co_await comparing;
    if (!ok)
        fail(QStringLiteral("Nadogradnja nije završena. Proverite prikazanu grešku i ponovite prijavu."));
    // Published after the phase has succeeded. Until then m_common stays null, and prepareFirm
    // refuses to run.
    m_loginAssets.insert(rawToken(token), common);
    m_help = common;
    m_common = common;
}

QCoro::Task<> ZuvAssetSync::prepareFirm(QWidget* screenWidget, QString dataIdentity, QString firmId, QString oper,
                                        QString registrationId, QString server, QString token, QString user)
{
    const QPointer<QWidget> screen(screenWidget);
    if (!m_common)
        fail(QStringLiteral("Zajednički fajlovi nisu pripremljeni. Ponovite prijavu."));
    // The firm store takes its folders from the common store, so both work on the same
    // installation. It is limited to this one firm, has no year, and gets the common store as its
    // fallback.
    StoreValues values{server, token, user, oper, firmId, {}, rootsOf(*m_common), {firmId}, QStringLiteral("firm"), m_common};
    const auto firmStore = store(values);
    if (!shown(screen))
        co_return;
    const auto dialog = openDialog(screen, QStringLiteral("Priprema firme"));
    ZuvAssetCheckDialog* d = dialog.get();
    QCoro::Task<bool> syncing = dialog->phase(QStringLiteral("Provera SYS/APL dopuna firme"), [firmStore, d]() -> QCoro::Task<> {
        QCoro::Task<> running = firmStore->synchronize(dialogProgress(*d));
        co_await running;
    });
    bool ok = co_await syncing;
    // The database check reads BASE_SQL.INI through the firm store, so it waits until that store
    // is synchronised.
    if (ok) {
        QCoro::Task<bool> checking = dialog->phase(
            QStringLiteral("Provera strukture lokalnih baza"),
            [this, firmStore, d, firmId, dataIdentity, registrationId]() -> QCoro::Task<> {
                const QStringList firms{firmId};
                const QMap<QString, QString> identities{{firmId, dataIdentity}};
                const std::function<void(const QString&)> progress = [d](const QString& m) { d->setMessage(m, std::nullopt); };
                QCoro::Task<QStringList> running = checkLocalDatabases(firmStore, firms, identities, progress, registrationId);
                const QStringList lines = co_await running;
                // checkLocalDatabases returns firm failures as text instead of throwing them, so
                // the lines are searched for these markers. They must match the wording used
                // there: "Firma 12: Greška: ..." is caught by the first one. Throwing inside the
                // step lets the dialog's phase handle the failure.
                const bool bad = std::any_of(lines.begin(), lines.end(), [](const QString& l) {
                    return l.contains(u"Greška:") || l.contains(u"Upozorenja:");
                });
                if (bad)
                    fail(lines.join(QLatin1Char('\n')));
            });
        ok = co_await checking;
    }
    if (!ok)
        fail(QStringLiteral("Priprema firme nije završena."));
    // The single place that fills m_firmAssets; preparedFor, activateFirm, forSession, forReport
    // and refresh all depend on this entry.
    m_firmAssets.insert(firmKey(token, firmId), firmStore);
}

bool ZuvAssetSync::preparedFor(const QString& server, const QString& token, const QString& firmId) const
{
    const auto store = m_firmAssets.value(firmKey(token, firmId));
    return store && store->config().identity.server == server && store->config().identity.allowedFirms.contains(firmId);
}

QCoro::Task<> ZuvAssetSync::activateFirm(QString server, QString token, QString firmId)
{
    if (!preparedFor(server, token, firmId))
        fail(QStringLiteral("Firma nije sinhronizovana sa izabranim serverom."));
    QCoro::Task<> activating = activateSchema(m_firmAssets.value(firmKey(token, firmId)), firmId);
    co_await activating;
}

// The text is read before the old schemas are cleared, so a failed read leaves the active schemas
// untouched. Afterwards LocalDb has been given this firm's schema alone, whereas
// checkLocalDatabases adds schemas without clearing.
QCoro::Task<> ZuvAssetSync::activateSchema(std::shared_ptr<ZuvAssetStore> store, QString firmId)
{
    QCoro::Task<QString> reading = baseSqlOf(store, firmId, QStringLiteral("BASE_SQL.INI nije u potpisanom manifestu izabrane firme."));
    const QString text = co_await reading;
    LocalDb::instance().clearServerSchemas();
    LocalDb::instance().rememberServerSchema(firmId, text);
}

QCoro::Task<QStringList> ZuvAssetSync::checkLocalDatabases(std::shared_ptr<ZuvAssetStore> store, QStringList firmIds,
                                                           QMap<QString, QString> dataIdentities,
                                                           std::function<void(const QString&)> progress, QString registrationId)
{
    QStringList results, failures;
    QSet<QString> done;
    QHash<QString, QString> texts; // resolved path -> decoded text, each read once
    // Each firm is handled once even if it is listed twice, and has its own try block, so one
    // failing firm does not stop the rest.
    for (const QString& firmId : firmIds) {
        if (done.contains(firmId))
            continue;
        done.insert(firmId);
        try {
            const std::optional<QString> path = store->resolve(QStringLiteral("SYS"), QStringLiteral("BASE_SQL.INI"), firmId);
            if (!path)
                fail(QStringLiteral("BASE_SQL.INI nije u potpisanom manifestu"));
            // Firms whose BASE_SQL.INI resolves to the same path share one read and one decoded
            // text.
            if (!texts.contains(*path)) {
                QCoro::Task<QByteArray> reading = store->read(*path);
                const QByteArray bytes = co_await reading;
                texts.insert(*path, zuvDecodeIni(bytes));
            }
            const QString text = texts.value(*path);
            LocalDb::instance().rememberServerSchema(firmId, text);
            // A firm without an entry in dataIdentities is looked up under its own id. A firm with
            // no database files adds no line, but its schema has already been remembered above.
            const QStringList files =
                LocalDb::existingDatabaseFiles(firmId, dataIdentities.value(firmId, firmId), registrationId);
            if (files.isEmpty())
                continue;
            QFuture<QList<LocalDbCheckResult>> checking = LocalDb::instance().checkDatabaseFiles(files, text, progress);
            const QList<LocalDbCheckResult> checked = co_await checking;
            for (const LocalDbCheckResult& r : checked)
                results.append(r.line);
        } catch (const std::exception& e) {
            const auto* app = dynamic_cast<const AppError*>(&e);
            failures.append(QStringLiteral("Firma ") + firmId + QStringLiteral(": Greška: ")
                            + (app ? app->message() : QString::fromUtf8(e.what())));
        }
    }
    // Failures go after the ordinary lines, whatever the order of the firms. With no lines at all
    // the check file is left as it was.
    results.append(failures);
    if (!results.isEmpty())
        writeCheckFile(results);
    co_return results;
}

std::shared_ptr<ZuvAssetStore> ZuvAssetSync::forSession(const AppSession& session)
{
    // A store that prepareFirm finished for this token and firm wins over anything built from the
    // session's values.
    if (const auto firm = m_firmAssets.value(firmKey(session.token, session.firmId())))
        return firm;
    const std::optional<ZuvAssetRoots> roots = optionalRoots();
    if (!roots)
        return nullptr;
    const auto login = m_loginAssets.value(rawToken(session.token));
    // The server and allowed firms of the recorded login take precedence; without one, the
    // session's work server and an empty firm list are used. A null result from this method means
    // there is no APL folder.
    StoreValues values{login ? login->config().identity.server : session.displayWorkServerUrl(),
                       session.token,
                       session.userId,
                       session.operId,
                       session.firmId(),
                       session.posGod,
                       *roots,
                       login ? login->config().identity.allowedFirms : QStringList(),
                       QStringLiteral("all"),
                       {}};
    return store(values);
}

std::shared_ptr<ZuvAssetStore> ZuvAssetSync::forReport(const QString& firmId, const QString& aplRoot, const QString& server,
                                                       const QString& token, const QString& year)
{
    if (const auto firm = m_firmAssets.value(firmKey(token, firmId)))
        return firm;
    // The user and operator come from the token itself: its second dot-separated part is base64url
    // JSON. The loop pads that part to a multiple of four, so 22 characters get two '=' signs. A
    // token with fewer than two parts, an undecodable part or an empty object ends in the failure
    // below.
    const QStringList parts = rawToken(token).split(QLatin1Char('.'));
    QByteArray payload = parts.size() >= 2 ? parts[1].toLatin1() : QByteArray();
    while (payload.size() % 4 != 0)
        payload.append('=');
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors))
            .object();
    if (payload.isEmpty() || claims.isEmpty())
        fail(QStringLiteral("Token prijave nema čitljive podatke o korisniku."));
    // An id may be a JSON number or a string. QJsonValue::toString gives an empty string for a
    // number, so numbers are converted separately.
    const auto text = [](const QJsonValue& v) { return v.isDouble() ? zuvJsonNumberText(v.toDouble()) : v.toString(); };
    // A report of this installation's APL folder reads the installation's folders, which the device
    // configuration may place elsewhere; any other APL folder has its areas beside it.
    ZuvAssetRoots roots{aplRoot, {}, {}, {}, {}};
    if (const std::optional<ZuvAssetRoots> installed = optionalRoots();
        installed && QDir::cleanPath(installed->apl) == QDir::cleanPath(aplRoot))
        roots = *installed;
    // The server recorded at login for this token replaces the one passed in, which serves when
    // the token is unknown.
    StoreValues values{m_loginServers.value(rawToken(token), server), token, text(claims.value(QStringLiteral("user_id"))),
                       text(claims.value(QStringLiteral("oper_id"))), firmId, year, roots, {}, QStringLiteral("all"), {}};
    return store(values);
}

// Tries the store restored from a help context, then the common store of the login, then the last
// prepared one. Each candidate is compared with the session again, so a key hit alone is not
// enough. Returns a store or throws, never null.
std::shared_ptr<ZuvAssetStore> ZuvAssetSync::forHelp(const AppSession& session) const
{
    const QString key = helpKey(session);
    if (const auto help = m_helpAssets.value(key); help && matchesSession(*help, session))
        return help;
    if (const auto login = m_loginAssets.value(masterRawToken(session)); login && matchesSession(*login, session))
        return login;
    if (m_help && matchesSession(*m_help, session))
        return m_help;
    fail(QStringLiteral("Spisak pomoći za ovu prijavu nije pripremljen. Ponovite prijavu na izabrani server."));
}

// The counterpart of restoreHelpContext: names and types written here are the ones checked there,
// so both must change together. An unset folder is written as JSON null. The token is left out;
// the restoring side takes it from its own session.
QJsonObject ZuvAssetSync::helpWindowContext(const AppSession& session) const
{
    const auto help = forHelp(session);
    const ZuvAssetStore::Config& c = help->config();
    const ZuvAssetRoots roots = rootsOf(*help);
    const auto rootValue = [](const QString& folder) { return folder.isEmpty() ? QJsonValue() : QJsonValue(folder); };
    return QJsonObject{{"format", 1},
                       {"registration", session.registrationId},
                       {"server", c.identity.server},
                       {"user", c.identity.user},
                       {"operator", c.identity.oper},
                       {"apl_root", roots.apl},
                       {"sys_root", rootValue(roots.sys)},
                       {"doc_root", rootValue(roots.doc)},
                       {"transfer_root", rootValue(roots.transfer)},
                       {"template_root", rootValue(roots.templ)},
                       {"firms", QJsonArray::fromStringList(c.identity.allowedFirms)}};
}

std::shared_ptr<ZuvAssetStore> ZuvAssetSync::restoreHelpContext(const AppSession& session, const QJsonObject& context)
{
    static const QRegularExpression firmPattern(QStringLiteral("^[A-Za-z0-9_-]{1,80}$"));
    const QString foreign = QStringLiteral("Podaci pomoći ne pripadaju ovoj registraciji i serveru.");
    const QJsonValue format = context.value(QStringLiteral("format"));
    const QJsonValue server = context.value(QStringLiteral("server"));
    const QJsonValue user = context.value(QStringLiteral("user"));
    const QJsonValue apl = context.value(QStringLiteral("apl_root"));
    const QJsonValue firms = context.value(QStringLiteral("firms"));
    // The types are checked along with the values, because toString on a value of another type
    // gives an empty string that could equal an empty session field. User ids are compared through
    // padId, the registration and operator exactly.
    bool ok = format.isDouble() && format.toDouble() == 1 && context.value(QStringLiteral("registration")).isString()
        && context.value(QStringLiteral("registration")).toString() == session.registrationId && server.isString()
        && withoutSlash(server.toString()) == withoutSlash(session.masterServerUrl) && user.isString()
        && padId(user.toString()) == padId(session.userId) && context.value(QStringLiteral("operator")).isString()
        && context.value(QStringLiteral("operator")).toString() == session.operId && apl.isString() && !apl.toString().isEmpty()
        && firms.isArray();
    QStringList firmIds;
    // If firms is not an array, toArray gives an empty one and the loop does not run, but ok is
    // already false. One bad entry rejects the whole context, before the collected ids are used.
    for (const QJsonValue& f : firms.toArray()) {
        ok = ok && f.isString() && firmPattern.match(f.toString()).hasMatch();
        firmIds.append(f.toString());
    }
    if (!ok)
        fail(foreign);
    QString roots[4];
    const char* names[] = {"sys_root", "doc_root", "transfer_root", "template_root"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue v = context.value(QLatin1String(names[i]));
        // A missing or null folder stays empty, which is how helpWindowContext writes an unset
        // one; any other type that is not a string is an error.
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isString())
            fail(QStringLiteral("Neispravna putanja lokalne pomoći."));
        roots[i] = v.toString();
    }
    // The token and operator come from the session, not from the context. Common distribution with
    // empty firm and year is the shape matchesSession requires, so forHelp can find this store
    // afterwards.
    StoreValues values{server.toString(), masterRawToken(session), user.toString(), session.operId, {}, {},
                       {apl.toString(), roots[0], roots[1], roots[2], roots[3]}, firmIds, QStringLiteral("common"), {}};
    const auto made = makeStore(values); // outside the store cache
    m_helpAssets.insert(helpKey(session), made);
    return made;
}

QCoro::Task<> ZuvAssetSync::refresh(QString server, QString firmId, QString year)
{
    // Works on a copy of the pointers: other calls may change the maps while a synchronisation is
    // suspended, and the copy also keeps each store alive. The common store comes first, ahead of
    // the firm stores that fall back to it.
    QList<std::shared_ptr<ZuvAssetStore>> candidates;
    if (m_common)
        candidates.append(m_common);
    for (const auto& firm : std::as_const(m_firmAssets))
        candidates.append(firm);
    QSet<ZuvAssetStore*> seen;
    for (const auto& store : candidates) {
        if (seen.contains(store.get()))
            continue;
        seen.insert(store.get());
        const ZuvAssetStore::Config& c = store->config();
        if (withoutSlash(c.identity.server) != withoutSlash(server))
            continue;
        // Stores made by prepareFirm have an empty year, so comparing with a year such as "2024"
        // would exclude them; the distribution test lets them through. Stores that forSession or
        // forReport merely put in the cache are not candidates here.
        const bool wanted = c.identity.distribution == u"common"
            || (padId(c.identity.firm) == padId(firmId) && (c.year == year || c.identity.distribution == u"firm"));
        if (!wanted)
            continue;
        QCoro::Task<> syncing = store->synchronize();
        co_await syncing;
    }
}

void ZuvAssetSync::clearSession()
{
    forgetStores();
    m_signedAssets = false;
    LocalDb::instance().clearServerSchemas();
}

// Turned on at the start of prepareLogin, before its store is ready, and off in clearSession, so
// true does not mean that commonStore() returns a store.
bool ZuvAssetSync::signedAssets() const
{
    return m_signedAssets;
}

// Null until a prepareLogin has succeeded, and again after clearSession or once another login
// begins.
std::shared_ptr<ZuvAssetStore> ZuvAssetSync::commonStore() const
{
    return m_common;
}

} // namespace zuv::assets
