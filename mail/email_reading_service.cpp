/*
 * Downloads the messages of one IMAP folder for a period and keeps their attachments and receipt
 * links as items in the local store. A run checks the device, reads the configuration and the
 * password, opens the folder, searches it by date and then takes the messages one by one. Blocking
 * IMAP calls run on pool threads and store calls go through onStore(), while the coroutine awaits
 * each in turn. A message is marked as downloaded after its files and items are saved, so an
 * interrupted one is read again. Processing and receipt reading are handed to an
 * EmailItemProcessing made for the call.
 */
#include "mail/email_reading_service.h"

#include "mail/email_processing.h"

#include "bank/readers/bank_text_decoding.h"
#include "fiscal/receipts/fisk_receipt.h"
#include "mail/email_fiscal_links.h"
#include "mail/email_mime.h"
#include "mail/email_operation.h"
#include "mail/email_reading_store.h"
#include "mail/imap_client.h"
#include "platform/zuv_credential_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace zuv::mail {
namespace {

// Caps both a message and a single attachment. The comparisons use >, so exactly 30000000 bytes
// still passes.
constexpr qint64 kMaxBytes = 30000000;
constexpr int kMaxMessages = 1000;

QString sha256(const QByteArray& bytes) { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); }

// A missing key gives missingIs, but a key that is present counts as on only when it is the JSON
// value true. The number 1 or the text "true" therefore reads as off.
bool isOn(const QJsonObject& config, const char* key, bool missingIs)
{
    const QJsonValue v = config.value(QLatin1StringView(key));
    return v.isUndefined() ? missingIs : v == QJsonValue(true);
}

// Senders may put a whole path in the name, with either kind of slash: "C:\docs\a.pdf" gives
// "a.pdf". Without a slash lastIndexOf() is -1, so mid(0) returns the name unchanged.
QString lastComponent(QString name)
{
    name.replace(u'\\', u'/');
    return name.mid(name.lastIndexOf(u'/') + 1);
}

struct Fetched
{
    QByteArray internalDate;
    MimeMessage message;
};

// QSaveFile writes to a temporary file and puts it in place at commit(). When a step fails, a file
// already at the path keeps its content and no half-written one appears.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw AppError(QStringLiteral("Prilog nije moguće sačuvati: ") + path);
}

// One fetched message as it is kept: its attachments beside the store and an item for each
// attachment and receipt link, or one for the message when it has neither.
struct SavedMessage
{
    QVariantMap base;
    QString mailboxKey;
    QString uidValidity;
    quint32 uid = 0;
    QList<MimeAttachment> attachments;
    QString bodyText;
    bool bank = true;
    bool fiscal = true;
    QString fiscalHost;
};

// Can be repeated for the same message: file names and item keys come from the content's names and
// links, so a second pass meets the same files and rows. It runs on the store's thread and throws
// on the first attachment it cannot keep, which leaves the message unmarked.
void saveMessage(EmailReadingStore& store, const SavedMessage& m)
{
    // Opens the store first, because root() throws until database() has succeeded once.
    store.database();
    const QString dir = QDir(store.root()).filePath(QStringLiteral("attachments/%1/%2/%3").arg(m.mailboxKey, m.uidValidity).arg(m.uid));
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("Folder priloga nije moguće napraviti: ") + dir);
    QStringList names;
    QHash<QString, QString> files;
    for (const MimeAttachment& a : m.attachments) {
        if (a.bytes.size() > kMaxBytes)
            throw AppError(QStringLiteral("Prilog je veći od 30 MB."));
        const QString name = lastComponent(a.fileName);
        const QString path = QDir(dir).filePath(emailStoredAttachmentName(a.fileName));
        // An existing file comes from an earlier pass or from a repeated name in this message.
        // Equal content is left as it is; different content stops the message, so one attachment
        // never replaces another.
        QFile existing(path);
        if (existing.exists()) {
            if (!existing.open(QIODevice::ReadOnly) || sha256(existing.readAll()) != sha256(a.bytes))
                throw AppError(QStringLiteral("Istoimeni prilozi imaju različit sadržaj."));
        } else {
            writeFile(path, a.bytes);
        }
        // Item keys are built from the name, so a name sent twice gives one item. Its second copy
        // has already passed the content check above.
        if (!files.contains(name)) {
            names.append(name);
            files.insert(name, path);
        }
    }
    // Read once, so that pairing each name with its PDF stays linear in the attachments.
    const QSet<QString> pdfBases = emailPdfBaseNames(names);
    QStringList attachmentLinks;
    for (const QString& name : names) {
        const QString ext = emailFileExtension(name).toLower();
        // A text file with a PDF of the same base name, such as "izvod.txt" beside "Izvod.PDF",
        // accompanies that PDF and is not searched for receipt links.
        const bool pdfTwin = pdfBases.contains(name.left(name.size() - ext.size()).toCaseFolded());
        if (ext == u".txt" && !pdfTwin && m.fiscal) {
            QFile f(files.value(name));
            if (f.open(QIODevice::ReadOnly)) {
                try {
                    attachmentLinks += fiscalEmailUrls(decodeBankText(f.readAll()), m.fiscalHost);
                } catch (const std::exception&) {
                    // A text that does not decode holds no link.
                }
            }
        }
        static const QStringList companions{".txt", ".xml", ".xmls", ".csv", ".cov"};
        // A PDF is ready for processing only while bank reading is on. With it off the PDF is
        // stored as UNRECOGNIZED, a status that remember() can raise to DOWNLOADED when the
        // message is taken again with the switch on.
        const QString status = ext == u".pdf" && m.bank ? QStringLiteral("DOWNLOADED")
                               : companions.contains(ext) ? QStringLiteral("COMPANION")
                                                          : QStringLiteral("UNRECOGNIZED");
        QVariantMap row = m.base;
        row.insert(QStringLiteral("item_key"), QStringLiteral("attachment:") + name);
        row.insert(QStringLiteral("kind"), QString());
        row.insert(QStringLiteral("candidate_kind"), emailAttachmentCandidate(name, pdfBases));
        row.insert(QStringLiteral("status"), status);
        row.insert(QStringLiteral("detail"), name);
        row.insert(QStringLiteral("local_path"), files.value(name));
        row.insert(QStringLiteral("filename"), name);
        store.remember(row);
    }
    QStringList links;
    if (m.fiscal) {
        links = fiscalEmailLinksOnce(fiscalEmailUrls(m.bodyText, m.fiscalHost) + attachmentLinks);
    }
    for (const QString& link : links) {
        // The link's hash serves as both item key and file name, since a link itself may hold
        // characters a file name cannot. The same link in a repeated download lands on the same
        // row and rewrites the same file.
        const QString digits = sha256(link.toUtf8());
        const QString path = QDir(dir).filePath(QStringLiteral("fiscal-") + digits + QStringLiteral(".url"));
        writeFile(path, link.toUtf8());
        QVariantMap row = m.base;
        row.insert(QStringLiteral("item_key"), QStringLiteral("url:") + digits);
        row.insert(QStringLiteral("kind"), QString());
        row.insert(QStringLiteral("candidate_kind"), QStringLiteral("FISK"));
        row.insert(QStringLiteral("status"), QStringLiteral("DOWNLOADED"));
        row.insert(QStringLiteral("detail"), link);
        row.insert(QStringLiteral("local_path"), path);
        row.insert(QStringLiteral("filename"), QStringLiteral("Fiskalni link"));
        row.insert(QStringLiteral("is_document"), 1);
        store.remember(row);
    }
    // Without this row a message with nothing to offer would leave no trace in the list.
    if (names.isEmpty() && links.isEmpty()) {
        QVariantMap row = m.base;
        row.insert(QStringLiteral("item_key"), QStringLiteral("message"));
        row.insert(QStringLiteral("kind"), QString());
        row.insert(QStringLiteral("status"), QStringLiteral("UNRECOGNIZED"));
        row.insert(QStringLiteral("detail"), QStringLiteral("Poruka nema priloge ni fiskalne linkove."));
        row.insert(QStringLiteral("local_path"), QString());
        store.remember(row);
    }
}

} // namespace

// The password is found again only if exactly the same text is hashed, so the order of the parts,
// the separator and the trimming must stay as they are. Another user, operator or server gets an
// entry of its own for the same mailbox.
QString emailReadingSecretKey(const EmailReadingIdentity& id, const QJsonObject& config)
{
    const QString joined = QStringList{id.masterServerUrl, id.userId, id.operId, config.value(QStringLiteral("host")).toString().trimmed(),
                                       config.value(QStringLiteral("username")).toString().trimmed()}
                               .join(u'|');
    return QStringLiteral("email-reading-") + sha256(joined.toUtf8());
}

// This key is stored in the message and item rows, in the attachment path and in the last-complete
// state. With another formula, messages already taken would count as new. Host and user name go in
// as configured, without trimming, and a folder that is not a string counts as INBOX.
QString emailMailboxKey(const QJsonObject& config)
{
    const QJsonValue folder = config.value(QStringLiteral("folder"));
    const QString joined = config.value(QStringLiteral("host")).toString() + u'|' + config.value(QStringLiteral("username")).toString() + u'|'
                           + (folder.isString() ? folder.toString() : QStringLiteral("INBOX"));
    return sha256(joined.toUtf8());
}

// IMAP wants English month names whatever the system language, hence the fixed table. The date
// must be valid: month() is 0 for an invalid one and would index before the table.
QByteArray emailImapDate(const QDate& date)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QByteArray::number(date.day()) + '-' + months[date.month() - 1] + '-' + QByteArray::number(date.year());
}

// "Izvod 1.PDF" becomes "Izvod_1-", 12 hash digits and ".pdf". The hash is taken before cleaning,
// so "a b.pdf" and "a_b.pdf", which clean to the same text, still get different files. Changing
// the scheme would make a repeated download write second copies.
QString emailStoredAttachmentName(const QString& sentName)
{
    const QString name = lastComponent(sentName);
    const QString ext = emailFileExtension(name);
    const QString base = name.left(name.size() - ext.size());
    QString cleaned;
    for (const QChar c : base)
        cleaned += c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-' ? c : u'_';
    return cleaned + u'-' + sha256(base.toLower().toUtf8()).left(12) + ext.toLower();
}

// Leaves m_session empty, so processing() passes no session on.
EmailReadingService::EmailReadingService(EmailReadingIdentity identity, EmailReadingStoreWorker& store)
    : fiscalHost(fiskVerificationHost())
    , m_identity(std::move(identity))
    , m_store(store)
{}

EmailReadingService::EmailReadingService(AppSession session, EmailReadingStoreWorker& store)
    : EmailReadingService({session.masterServerUrl, session.userId, session.operId, session.bearerToken(), session.deviceId}, session, store)
{}

EmailReadingService::EmailReadingService(EmailReadingIdentity identity, AppSession session, EmailReadingStoreWorker& store)
    : fiscalHost(fiskVerificationHost())
    , m_identity(std::move(identity))
    , m_session(std::move(session))
    , m_store(store)
{}

QCoro::Task<QJsonObject> EmailReadingService::storedConfig()
{
    return onStore([](EmailReadingStore& store) { return store.config(); });
}

// Made anew for each call, so a change to fiscalHost or to the waits takes effect from the next
// call.
EmailItemProcessing EmailReadingService::processing() const
{
    return EmailItemProcessing(m_identity, m_session, m_store, EmailFiscalSite{fiscalHost, fiscalPauseMs, fiscalParseMs});
}

QCoro::Task<void> EmailReadingService::process(qint64 id, EmailOperation& operation, ChooseFirm chooseFirm,
                                               std::optional<FiscalDecision> fiscalDecision)
{
    // Held in this coroutine's frame, so the object outlives the awaited task that works on it.
    // The same holds for the two methods below. The operation is taken by reference and must be
    // kept alive by the caller until the task ends.
    EmailItemProcessing items = processing();
    QCoro::Task<void> running = items.process(id, operation, std::move(chooseFirm), std::move(fiscalDecision));
    co_await std::move(running);
}

QCoro::Task<QString> EmailReadingService::fetchFiscalHtml(QString link, EmailOperation& operation)
{
    EmailItemProcessing items = processing();
    QCoro::Task<QString> fetching = items.fetchFiscalHtml(std::move(link), operation);
    QString page = co_await std::move(fetching);
    co_return page;
}

QCoro::Task<EmailReadingService::FiscalReading> EmailReadingService::readFiscalReceipt(QString link, EmailOperation& operation)
{
    EmailItemProcessing items = processing();
    QCoro::Task<FiscalReading> reading = items.readFiscalReceipt(std::move(link), operation);
    FiscalReading read = co_await std::move(reading);
    co_return read;
}

// Both flags must be the JSON value true; a missing field or another type refuses the device. The
// supervisor's flag is tested first, so its message wins when both are off. The identity is taken
// by value because the coroutine still needs it after it is suspended.
QCoro::Task<void> emailRequireDevice(EmailReadingIdentity identity, EmailOperation& operation)
{
    const EmailReadingAccess access(identity.masterServerUrl, identity.bearerToken);
    QFuture<QJsonObject> asked = access.call(QStringLiteral("access"), {{"device_id", identity.deviceId}});
    auto answered = operation.wait(asked);
    const QJsonObject reply = co_await std::move(answered);
    if (reply.value(QStringLiteral("enabled")) != QJsonValue(true))
        throw AppError(QStringLiteral("Supervizor nije odobrio email očitavanje."));
    if (reply.value(QStringLiteral("can_read")) != QJsonValue(true))
        throw AppError(QStringLiteral("Email očitavanje nije odobreno na ovom uređaju."));
}

QCoro::Task<void> EmailReadingService::requireDevice(EmailOperation& operation)
{
    QCoro::Task<void> checking = emailRequireDevice(m_identity, operation);
    co_await std::move(checking);
}

// Returns how many messages this run saved. With 10 found, 3 taken earlier and 1 failing, the
// result is 6. A failure on a single message is stored as an item and the run goes on; a stop, a
// refused device or a store failure outside the saving of a message ends it.
QCoro::Task<int> EmailReadingService::download(QDateTime start, QDateTime end, EmailOperation& operation,
                                               std::function<void(const QString&)> progress, bool repeat)
{
    QCoro::Task<void> device = requireDevice(operation);
    co_await std::move(device);
    QCoro::Task<QJsonObject> configuring = storedConfig();
    const QJsonObject config = co_await std::move(configuring);
    const QString host = config.value(QStringLiteral("host")).toString();
    const QString username = config.value(QStringLiteral("username")).toString();
    // The keyring may wait for the user to unlock it: asked off the screen's thread.
    const QString key = emailReadingSecretKey(m_identity, config);
    QCoro::Task<std::optional<QString>> unlocking = awaitedPlain(QtConcurrent::run([key] { return ZuvCredentialStore::system().read(key); }));
    const std::optional<QString> password = co_await std::move(unlocking);
    // An empty password counts as not configured, just like a missing one, so no connection is
    // attempted. The test for a value has to come before the dereference.
    if (host.isEmpty() || username.isEmpty() || !password || password->isEmpty())
        throw MailError(MailError::Kind::NotConfigured, QStringLiteral("Podesite prijem email-a na ovom uređaju."));
    if (!(end > start))
        throw AppError(QStringLiteral("Neispravan period."));
    // A mailbox set up before the switches existed reads both kinds.
    const bool bank = isOn(config, "bank", true);
    const bool fiscal = isOn(config, "fiscal", true);
    const QString folder = config.value(QStringLiteral("folder")).isString() ? config.value(QStringLiteral("folder")).toString() : QStringLiteral("INBOX");

    ImapClient::Options o;
    o.host = host;
    o.port = config.value(QStringLiteral("port")).isDouble() ? config.value(QStringLiteral("port")).toInt() : 993;
    o.connectTimeoutMs = connectTimeoutMs;
    o.commandTimeoutMs = commandTimeoutMs;
    // Set 1 MiB above the size accepted below, because the fetched answer carries more than the
    // message's own bytes.
    o.maxMessageBytes = kMaxBytes + 1024 * 1024;
    // Each worker lambda holds its own shared pointer, so the client stays valid for a call still
    // running after this coroutine has left.
    auto client = std::make_shared<ImapClient>(o);
    // A stop ends the wait at once; the worker then leaves and the last owner closes the socket.
    std::function<void()> unregister = operation.onCancel([client] { client->abort(); });
    int taken = 0;
    try {
        auto loggedIn = operation.wait(QtConcurrent::run([client, username, pass = *password] {
            client->connect();
            client->login(username, pass);
        }));
        co_await std::move(loggedIn);
        auto listed = operation.wait(QtConcurrent::run([client] { return client->list(); }));
        const QList<ImapFolder> folders = co_await std::move(listed);
        // IMAP treats INBOX as case-insensitive, while other folder names must match exactly. The
        // server's encoded form of the name is what EXAMINE receives.
        const bool inbox = folder.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0;
        std::optional<QByteArray> encoded;
        for (const ImapFolder& f : folders) {
            if (f.path == folder || (inbox && f.path.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0)) {
                encoded = f.encoded;
                break;
            }
        }
        if (!encoded)
            throw AppError(QStringLiteral("IMAP folder nije pronađen."));
        // EXAMINE opens the folder read-only, so the run changes nothing in the mailbox.
        auto examined = operation.wait(QtConcurrent::run([client, name = *encoded] { return client->examine(name); }));
        const std::optional<quint32> validity = co_await std::move(examined);
        // A UID identifies a message only together with UIDVALIDITY. Without it, messages already
        // taken could not be told from new ones.
        if (!validity)
            throw AppError(QStringLiteral("IMAP nije vratio UIDVALIDITY. Preuzimanje nije započeto."));
        const QString uidValidity = QString::number(*validity);
        const QString mailboxKey = emailMailboxKey(config);
        // Whole days, with the last one left out: start 1 February 2025 and end 1 March 2025 give
        // "SINCE 1-Feb-2025 BEFORE 1-Mar-2025", which covers 1 to 28 February.
        const QByteArray criteria = "SINCE " + emailImapDate(start.date()) + " BEFORE " + emailImapDate(end.date());
        auto searched = operation.wait(QtConcurrent::run([client, criteria] { return client->uidSearch(criteria); }));
        const QList<quint32> uids = co_await std::move(searched);
        if (uids.size() > kMaxMessages)
            throw AppError(QStringLiteral("Period sadrži više od 1000 poruka. Smanjite period."));

        int failed = 0;
        for (qsizetype n = 0; n < uids.size(); ++n) {
            operation.check();
            const quint32 uid = uids[n];
            if (progress)
                progress(QStringLiteral("Preuzimanje poruke %1/%2").arg(n + 1).arg(uids.size()));
            // A repeated run fetches messages already marked as well; the store then keeps their
            // existing rows.
            if (!repeat) {
                QCoro::Task<bool> asking = onStore([mailboxKey, uidValidity, uid](EmailReadingStore& store) { return store.downloaded(mailboxKey, uidValidity, uid); });
                if (co_await std::move(asking))
                    continue;
            }
            // Approval is asked for again before each message, so withdrawing it stops a long run
            // midway. It stands outside the inner try: a refusal must end the run and not become a
            // download error of this message.
            QCoro::Task<void> again = requireDevice(operation);
            co_await std::move(again);
            // Used for the error row too. Until the message is parsed, received_at holds the start
            // of the period, so a failed message still shows up in the period it was looked for
            // in.
            QVariantMap base{{"mailbox_key", mailboxKey}, {"uid_validity", uidValidity}, {"uid", qint64(uid)},
                             {"received_at", EmailReadingStore::dateTimeText(start)}, {"sender", QString()}, {"subject", QString()},
                             {"firm_id", QString()}};
            std::optional<QVariantMap> failure;
            try {
                auto headFetched = operation.wait(QtConcurrent::run([client, uid] { return client->uidFetch(uid, "UID RFC822.SIZE INTERNALDATE"); }));
                const QList<ImapFetchItem> head = co_await std::move(headFetched);
                if (head.size() != 1)
                    throw AppError(QStringLiteral("Poruka više nije dostupna."));
                bool sized = false;
                // The size is asked for before the body, so a message that is too large is never
                // fetched. A missing or unreadable size leaves sized false and is refused in the
                // same way.
                const qint64 size = head[0].value("RFC822.SIZE").toLongLong(&sized);
                if (!sized || size > kMaxBytes)
                    throw AppError(QStringLiteral("Poruka je veća od 30 MB."));
                auto fetched = operation.wait(QtConcurrent::run([client, uid] {
                    QList<Fetched> out;
                    // PEEK keeps the server from setting the \Seen flag. The answer names the part
                    // BODY[], without PEEK, which is why that key is taken. Parsing also happens
                    // here, off the calling thread.
                    QList<ImapFetchItem> items = client->uidFetch(uid, "UID INTERNALDATE BODY.PEEK[]");
                    for (ImapFetchItem& item : items)
                        out.append({item.value("INTERNALDATE"), parseMimeMessage(item.take("BODY[]"))});
                    return out;
                }));
                const QList<Fetched> bodies = co_await std::move(fetched);
                if (bodies.size() != 1)
                    throw AppError(QStringLiteral("Poruka nije preuzeta."));
                const MimeMessage& m = bodies[0].message;
                // The server's arrival time is preferred, from this answer and then from the first
                // one. The message's own date comes next, since the sender sets it, and the start
                // of the period is the last resort.
                std::optional<QDateTime> arrival = readImapInternalDate(bodies[0].internalDate);
                if (!arrival)
                    arrival = readImapInternalDate(head[0].value("INTERNALDATE"));
                if (!arrival)
                    arrival = m.date;
                base.insert(QStringLiteral("received_at"), EmailReadingStore::dateTimeText(arrival ? *arrival : start));
                base.insert(QStringLiteral("sender"), m.senderAddresses());
                base.insert(QStringLiteral("subject"), m.subject);

                // Both forms of the body are searched for links. The line break keeps the end of
                // the plain text from running into the start of the HTML.
                SavedMessage saved{base, mailboxKey, uidValidity, uid, m.attachments, m.plainText + u'\n' + m.htmlText, bank, fiscal, fiscalHost};
                QCoro::Task<void> saving = onStore([saved = std::move(saved)](EmailReadingStore& store) { saveMessage(store, saved); });
                co_await std::move(saving);
                operation.check();
                // Marking must follow the saving. Marked first, a message whose saving failed
                // would be skipped by later runs; in this order a stop in between only means it is
                // saved once more.
                QCoro::Task<void> marking = onStore([mailboxKey, uidValidity, uid](EmailReadingStore& store) { store.markDownloaded(mailboxKey, uidValidity, uid); });
                co_await std::move(marking);
                ++taken;
            } catch (const EmailOperationCancelled&) {
                // Passed on before the general handler, so a stop is not recorded as a failed
                // message.
                throw;
            } catch (const std::exception& e) {
                const auto* mailError = dynamic_cast<const MailError*>(&e);
                // A stop aborts the client, so it may first surface here as a mail error. It is
                // turned back into a cancellation and leaves no error row.
                if (operation.cancelled() || (mailError && mailError->kind() == MailError::Kind::Aborted))
                    throw EmailOperationCancelled();
                QVariantMap row = base;
                // A fixed key gives each message at most one error row, and markDownloaded() finds
                // it by this key once the message has been taken.
                row.insert(QStringLiteral("item_key"), QStringLiteral("download-error"));
                row.insert(QStringLiteral("kind"), QStringLiteral("OTHER"));
                row.insert(QStringLiteral("status"), QStringLiteral("DOWNLOAD_ERROR"));
                row.insert(QStringLiteral("detail"), QString::fromUtf8(e.what()));
                row.insert(QStringLiteral("local_path"), QString());
                failure = row;
            }
            // Outside the handler: a coroutine does not await inside one.
            if (failure) {
                QCoro::Task<void> noting = onStore([row = *failure](EmailReadingStore& store) { store.remember(row); });
                co_await std::move(noting);
                ++failed;
            }
        }
        operation.check();
        // The period counts as complete only if no message failed; skipped ones and an empty
        // search do not prevent it. The last covered day is stored: end 1 March 2025 gives
        // "2025-02-28T00:00:00.000".
        if (failed == 0) {
            const QString complete = EmailReadingStore::dateTimeText(QDateTime(end.date().addDays(-1), QTime(0, 0)));
            QCoro::Task<void> noting = onStore([key = QStringLiteral("last-complete-") + mailboxKey, complete](EmailReadingStore& store) {
                store.setStateValue(key, complete);
            });
            co_await std::move(noting);
        }
    } catch (...) {
        // The callback is removed on both ways out, so a later stop does not reach a client this
        // run has finished with. After an error the connection is aborted without the orderly
        // close() of the normal path.
        unregister();
        client->abort();
        throw;
    }
    unregister();
    client->close();
    co_return taken;
}

} // namespace zuv::mail
