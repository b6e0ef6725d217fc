// The processing half of the intake: a downloaded item is recognised, checked and handed to the
// firm it belongs to, and the outcome is written back to the item.

#include "bank/bank_statement_repository.h"
#include "platform/zuv_json_number.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_text_decoding.h"
#include "bank/readers/bank_txt_reader.h"
#include "bank/readers/bank_xml_reader.h"
#include "app/server/http_client.h"
#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "fiscal/receipts/fisk_repository.h"
#include "fiscal/sales/fiscal_sales_export.h"
#include "fiscal/sales/fiscal_sales_transport.h"
#include "mail/email_error_text.h"
#include "mail/email_fiscal_links.h"
#include "mail/email_messages.h"
#include "mail/email_operation.h"
#include "mail/email_processing.h"
#include "mail/email_reading_store.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace zuv::mail {

namespace {

const QString kBank = QStringLiteral("BANK");
const QString kCompanion = QStringLiteral("COMPANION");

// A missing key reads as empty text, so callers compare statuses and kinds without testing for
// presence first.
QString text(const QVariantMap& row, const char* key) { return row.value(QLatin1StringView(key)).toString(); }

// A switch missing from the settings is on: a mailbox set up before the switches existed reads both.
bool switchOn(const QJsonObject& config, const char* key)
{
    // A value that is present must be the JSON true: null, 1 or the text "true" all read as off.
    const QJsonValue v = config.value(QLatin1StringView(key));
    return v.isUndefined() || v == QJsonValue(true);
}

QString plainPib(QString pib)
{
    // Whitespace goes first, so that a leading blank cannot hide the country prefix: " rs 123 456"
    // becomes "rs123456" and then "123456". emailTargetFirms() puts both sides of its comparison
    // through this.
    pib.remove(QRegularExpression(QStringLiteral("\\s")));
    if (pib.startsWith(QLatin1String("RS"), Qt::CaseInsensitive))
        pib.remove(0, 2);
    return pib;
}

// The pairing key between a statement PDF and its data file. completeBaseName() drops just the
// last suffix, so "Izvod.12.PDF" and "izvod.12.xml" both give "izvod.12", while "izvod.xml" stays
// apart.
QString baseNameLower(const QString& path) { return QFileInfo(path).completeBaseName().toLower(); }

// Callers compare the result with its dot and in lower case, as in ".xml" or ".txt".
QString extensionLower(const QString& path) { return emailFileExtension(QFileInfo(path).fileName()).toLower(); }

QString documentText(const BankStatement& statement, const char* key)
{
    // An absent field and an empty one look the same to callers; processStatementData() relies on
    // that when it tests for a blank PIB.
    const ZuvJsonValue* v = statement.document().find(QString::fromLatin1(key));
    return v ? v->text() : QString();
}

QString json(const BankMap& map) { return QString::fromUtf8(bankJson(map)); }

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An item without a stored path ends in the same error as one whose file is gone, so callers
    // need no test of their own before reading.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Prilog nije pronađen među sačuvanim fajlovima."));
    return file.readAll();
}

// The extension alone picks the reader: .xml and .xmls go to the XML one, anything else is read as
// text. The arithmetic check hands back no result here, so a refusal can reach the caller just as
// an exception. processStatementData() turns a BankFormatError into UNRECOGNIZED, while
// isStatementDocument() passes over any failure.
BankStatement readStatementFile(const QString& path)
{
    const QString content = decodeBankText(readFile(path));
    const QString ext = extensionLower(path);
    BankStatement statement = ext == u".xml" || ext == u".xmls" ? BankXmlReader::read(content) : BankTxtReader::read(content);
    statement.validateArithmetic();
    return statement;
}

// The hand-offs run to their end once started: a stop waits for them.
template <typename T>
QCoro::Task<T> handOff(QFuture<T> work)
{
    // Awaited directly and not through EmailOperation::wait(), which would drop a late result.
    // processStatement() makes no check() between this and its last storeResult(), so an import
    // that went through is also recorded on the item when a stop arrives meanwhile.
    T value = co_await work;
    co_return value;
}

QList<AppFirmAccess> limitedTo(QList<AppFirmAccess> firms, const std::optional<QString>& chosen)
{
    // Without a choice the list is unchanged. A chosen id that is not in the list leaves it empty,
    // which target() then refuses.
    if (chosen)
        firms.removeIf([&](const AppFirmAccess& f) { return f.firmId != *chosen; });
    return firms;
}

// For callers that have already ruled out exactly one match: 0 means no firm fits, any other count
// is reported as several.
[[noreturn]] void refuseTarget(const QString& pib, qsizetype fits)
{
    if (fits == 0)
        throw AppError(QStringLiteral("Dokument sa PIB-om %1 ne pripada odabranoj/dostupnoj firmi sa pravom upisa.").arg(pib));
    throw AppError(QStringLiteral("Više dostupnih firmi ima PIB %1. Izaberite odredišnu firmu.").arg(pib));
}

// Gives 64 lower-case hex digits, fit for a file name whatever characters the link holds. Cache
// files and link items are both named by it, so an equal link finds its earlier entry again.
QString sha256(const QString& value) { return QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex()); }

QString compact(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// Written whole or not at all: a reader never meets half a file.
void writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // A short write counts as a failure. Leaving without a successful commit() makes QSaveFile
    // drop its temporary file and keep a target that already existed as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Fajl nije upisan: ") + QFileInfo(path).fileName());
}

QString receiptNumber(const QJsonObject& receipt)
{
    // The order is the preference: "pfr" wins, and "broj_racuna" is read when the first is absent
    // or empty. With neither the result is empty, which the shape test in processFiscal() later
    // refuses.
    for (const char* key : {"pfr", "broj_racuna"}) {
        const QJsonValue v = receipt.value(QLatin1StringView(key));
        // A number is taken only as the whole number it stands for: a rounded double is no PFR.
        const QString t = v.isDouble() ? zuvJsonNumberText(v.toDouble()) : v.toString();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

QVariantMap variantsOf(const QJsonObject& receipt) { return receipt.toVariantMap(); }

// The verification site's page, blocking on a worker thread: no redirect followed blindly, each
// target on the site again, at most three.
QString fetchPage(QString link, QString host, server::AbortFlag abort, int pauseMs)
{
    QUrl current(link);
    // Four requests, hence three redirects followed: a page reached on the fourth request is still
    // returned, while a redirect in answer to it leaves the loop for the final error.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Tested on every pass and not just for the first link, because a redirect replaces
        // current with an address the remote side chose.
        if (!isFiscalEmailUrl(current, host))
            throw AppError(QStringLiteral("Neispravan fiskalni link."));
        server::HttpRequest request;
        request.url = current;
        // The redirect has to come back as a response; followed inside the client, its target
        // would escape the test at the top of the loop.
        request.followRedirects = false;
        request.streamed = true;
        request.timeoutMs = pauseMs;
        request.maxBodyBytes = 10'000'000;
        request.abort = abort;
        request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("text/html,application/xhtml+xml;q=0.9,*/*;q=0.8")));
        // The start value of -1 differs from any byte count, so even a first report of 0 bytes
        // counts as movement and restarts the clock. Both values are shared pointers because the
        // callback changes them through its own copies.
        auto last = std::make_shared<qint64>(-1);
        auto quiet = std::make_shared<QElapsedTimer>();
        quiet->start();
        // Limits silence, not the total time. With a pause of 3000 ms, a page that grows every
        // 2000 ms may take as long as it likes, while a report of an unchanged count more than
        // 3000 ms after the last growth ends the request as a timeout.
        request.progress = [last, quiet, pauseMs, current](qint64 received, qint64) {
            if (received != *last) {
                *last = received;
                quiet->restart();
            } else if (quiet->elapsed() > pauseMs) {
                throw server::HttpError(server::HttpError::Kind::Timeout, QStringLiteral("Fiskalni sajt nije odgovorio na vreme."), current);
            }
            return true;
        };
        server::HttpResponse response;
        try {
            response = server::HttpClient::perform(request);
        } catch (const server::HttpError& e) {
            // Just the size limit gets its own wording; timeouts, aborts and connection errors go
            // on as HttpError.
            if (e.kind() == server::HttpError::Kind::TooLarge)
                throw AppError(QStringLiteral("Fiskalni odgovor je prevelik."));
            throw;
        }
        if (QList<int>{301, 302, 303, 307, 308}.contains(response.status)) {
            const QByteArray location = response.header("location");
            if (location.trimmed().isEmpty())
                throw AppError(QStringLiteral("Neispravno preusmeravanje fiskalnog linka."));
            // Location may be relative: "/b" is resolved against the address that answered. The
            // result is not requested until the next pass has tested it.
            current = current.resolved(QUrl(QString::fromUtf8(location.trimmed())));
            continue;
        }
        if (response.status != 200)
            throw AppError(QStringLiteral("Fiskalni sajt je vratio HTTP %1.").arg(response.status));
        // Stateless makes a character cut off at the end of the body an error. A decoder with
        // state would keep the partial bytes for a following chunk that does not exist here.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy object, and the conversion happens on assignment to QString. The
        // type must therefore stay spelled out: with auto, hasError() would be asked before
        // anything was decoded.
        QString page = decoder.decode(response.body);
        if (decoder.hasError())
            throw AppError(QStringLiteral("FormatException: Stranica fiskalnog računa nije ispravan UTF-8 tekst."));
        return page;
    }
    throw AppError(QStringLiteral("Previše preusmeravanja fiskalnog linka."));
}

// The central server's reading of a receipt page, blocking on a worker thread.
QJsonObject parsePage(QString serverUrl, QString bearer, QString link, QString html, int timeoutMs)
{
    // The path appended below starts with a slash, so trailing ones are cut until none is left:
    // "host//" gives "host/utility/...", not three slashes in a row.
    while (serverUrl.endsWith(u'/'))
        serverUrl.chop(1);
    server::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(serverUrl + QStringLiteral("/utility/fisk/parse-html"));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.headers.append(qMakePair(QByteArray("Authorization"), bearer.toUtf8()));
    request.body = QJsonDocument(QJsonObject{{"url", link}, {"html", html}, {"include_html", false}}).toJson(QJsonDocument::Compact);
    request.timeoutMs = timeoutMs;
    const server::HttpResponse response = server::HttpClient::perform(request);
    // The body is parsed before the status is looked at, because an error answer carries its
    // explanation as JSON too. An answer that is not JSON fails here whatever its status.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("FormatException: ") + error.errorString());
    if (!doc.isObject())
        throw AppError(QStringLiteral("Fiskalni račun nije prepoznat."));
    const QJsonObject reply = doc.object();
    // Three conditions together: status 200, ok true and exists true. A 200 that says the receipt
    // does not exist is a failure, and a missing flag counts as false. Since other replies end in
    // an exception, readFiscalReceipt() caches accepted receipts alone.
    if (response.status == 200 && reply.value(QStringLiteral("ok")) == QJsonValue(true) && reply.value(QStringLiteral("exists")) == QJsonValue(true))
        return reply;
    // The server's own words come before the general message, "error" ahead of "detail". A value
    // that is not text reads as empty and is skipped.
    for (const char* key : {"error", "detail"}) {
        const QString t = reply.value(QLatin1StringView(key)).toString();
        if (!t.isEmpty())
            throw AppError(t);
    }
    throw AppError(QStringLiteral("Fiskalni račun nije prepoznat na poreskom sajtu."));
}

} // namespace

// Lists the firms that may receive a document: the letter must be among the firm's rights, the
// firm must be writable, and its PIB must match when one is given. Without a PIB all writable
// firms with the letter qualify. A PIB that is given but empty is still compared, so it matches
// just firms whose own PIB is blank.
QList<AppFirmAccess> emailTargetFirms(const AppSession& session, const QString& letter, const std::optional<QString>& pib)
{
    QList<AppFirmAccess> firms;
    QStringList seen;
    const QString wanted = pib ? plainPib(*pib) : QString();
    for (const AppFirmAccess& firm : session.accessibleFirmsWithCurrent()) {
        if (!firm.apl.contains(letter) || firm.readOnly)
            continue;
        if (pib && plainPib(firm.pib) != wanted)
            continue;
        // One entry per firm id, the first one kept. Callers read the size as a number of firms,
        // so a firm listed twice would look like an ambiguous PIB and force a needless question.
        if (seen.contains(firm.firmId))
            continue;
        seen.append(firm.firmId);
        firms.append(firm);
    }
    return firms;
}

EmailItemProcessing::EmailItemProcessing(const EmailReadingIdentity& identity, const std::optional<AppSession>& session,
                                         EmailReadingStoreWorker& store, EmailFiscalSite site)
    : m_identity(identity)
    , m_session(session)
    , m_store(store)
    , m_site(std::move(site))
{}

// The lambda owns copies of its values, so it does not depend on the caller's variables when it
// runs. An absent firmId and an empty one are handed on as different things: processFiscal()
// passes an empty one on purpose when no single firm fits.
QCoro::Task<void> EmailItemProcessing::storeResult(qint64 id, QString status, QString detail, QVariantMap further, std::optional<QString> firmId)
{
    return onStore([id, status, detail, further, firmId](EmailReadingStore& store) { store.result(id, status, detail, further, firmId); });
}

QCoro::Task<QJsonObject> EmailItemProcessing::storedConfig()
{
    return onStore([](EmailReadingStore& store) { return store.config(); });
}

QCoro::Task<QList<QVariantMap>> EmailItemProcessing::storedMessageItems(QString mailboxKey, QString uidValidity, qint64 uid)
{
    return onStore([mailboxKey, uidValidity, uid](EmailReadingStore& store) { return store.messageItems(mailboxKey, uidValidity, uid); });
}

QCoro::Task<QString> EmailItemProcessing::storeRoot()
{
    return onStore([](EmailReadingStore& store) {
        // The order matters to the caller: the root handed back is the one in force after the
        // database call, and both happen within one piece of store work.
        store.database();
        return store.root();
    });
}

// Without an open firm this throws, which process() records as the item's failure once its
// handlers have started. The reference points into m_session, so code that moves to a worker
// thread copies the fields it needs first, as readFiscalReceipt() does with server and token.
const AppSession& EmailItemProcessing::session() const
{
    if (!m_session)
        throw AppError(QStringLiteral("Obrada pošte nema otvorenu firmu."));
    return *m_session;
}

// Builds a session for writing into another firm while the open one stays untouched. Identity,
// rights, read-only flag and work server come from the firm, the year from the document. A firm
// without a server address of its own is reached through the master server.
AppSession EmailItemProcessing::sessionFor(const AppFirmAccess& firm, const QString& year) const
{
    AppSession::Changes changes;
    changes.firmId = firm.firmId;
    changes.firmName = firm.naziv;
    changes.firmPib = firm.pib;
    changes.workServerUrl = firm.url.isEmpty() ? session().masterServerUrl : firm.url;
    changes.operApl = firm.apl;
    changes.firmReadOnly = firm.readOnly;
    return session().copyWith(year, changes);
}

// Settles on exactly one firm or throws. One match is returned without a question. No match is
// refused at once, and so are several when there is no chooser to ask. With two matches and a
// chooser, the answer must name one of those two.
QCoro::Task<AppFirmAccess> EmailItemProcessing::target(QString pib, QString letter, EmailOperation& operation, ChooseFirm chooseFirm)
{
    const QList<AppFirmAccess> all = emailTargetFirms(session(), letter, pib);
    if (all.size() == 1)
        co_return all.front();
    if (all.size() < 2 || !chooseFirm)
        refuseTarget(pib, all.size());
    QCoro::Task<std::optional<QString>> asking = chooseFirm(pib, letter);
    const std::optional<QString> chosen = co_await std::move(asking);
    // The question may stay open for long, so a stop given meanwhile has to win over whatever was
    // answered.
    operation.check();
    if (!chosen)
        throw AppError(QStringLiteral("Odredišna firma nije izabrana."));
    // The answer is filtered through the list built before the question, so an id without the
    // right, or with another PIB, leaves 0 entries and is refused.
    const QList<AppFirmAccess> fits = limitedTo(all, chosen);
    if (fits.size() != 1)
        refuseTarget(pib, fits.size());
    co_return fits.front();
}

// Takes one stored item through recognition and hand-off. The outcome, failure included, lands on
// the item instead of reaching the caller. What does leave as an exception is a stop, and whatever
// fails outside the guarded part: the device test, the loading of the item and settings, or the
// saving of the failure itself.
QCoro::Task<void> EmailItemProcessing::process(qint64 id, EmailOperation& operation, ChooseFirm chooseFirm,
                                               std::optional<FiscalDecision> fiscalDecision)
{
    operation.check();
    QCoro::Task<void> device = emailRequireDevice(m_identity, operation);
    co_await std::move(device);
    QCoro::Task<QVariantMap> reading = onStore([id](EmailReadingStore& store) { return store.item(id); });
    const QVariantMap item = co_await std::move(reading);
    if (item.isEmpty())
        throw AppError(QStringLiteral("Stavka pošte više ne postoji."));
    const QString status = text(item, "status");
    // Already handed over, so a second run must not import it again. Other statuses, such as
    // FAILED, REVIEW or CHECKED, go through the whole path from the start.
    if (status == u"CONTAINER" || status == u"DUPLICATE")
        co_return;
    QCoro::Task<QJsonObject> configuring = storedConfig();
    const QJsonObject config = co_await std::move(configuring);
    const bool bank = switchOn(config, "bank");
    const bool fiscal = switchOn(config, "fiscal");
    // The fallback to kind applies to a null candidate_kind. An empty text counts as set and,
    // unless the file proves to be a fiscal sales export, ends in the error for an unselected
    // kind.
    const QString kind = item.value(QStringLiteral("candidate_kind")).isNull() ? text(item, "kind") : text(item, "candidate_kind");
    // A kind that is switched off leaves the item as it was, with no status written, so it can be
    // processed once the switch is on.
    if ((kind == kBank && !bank) || (kind == u"FISK" && !fiscal))
        co_return;

    // Carries the failure out of the handler: C++ does not allow co_await inside a catch block,
    // and storing the result has to be awaited.
    std::exception_ptr failure;
    try {
        const QString ext = extensionLower(text(item, "local_path"));
        bool handled = false;
        // XML is tried as a fiscal sales export before the kind is consulted, because such a file
        // may have been listed as bank data. When it is none, the answer is false and the kind
        // decides below.
        if (ext == u".xml" || ext == u".xmls") {
            QCoro::Task<bool> staging = processFiscalSales(item, fiscal, operation, chooseFirm);
            handled = co_await std::move(staging);
        }
        // Deliberately empty: a sales export is finished, or left alone because fiscal processing
        // is off, and must not fall through to the bank readers or to the error in the last
        // branch.
        if (handled) {
        } else if (kind == u"FISK") {
            QCoro::Task<void> handling = processFiscal(item, operation, fiscalDecision);
            co_await std::move(handling);
        } else if (kind == kBank) {
            QCoro::Task<void> handling = processStatement(item, operation, chooseFirm);
            co_await std::move(handling);
        } else if (kind == u"BANK_DATA" || kind == kCompanion) {
            QCoro::Task<void> handling = processStatementData(item, operation, chooseFirm);
            co_await std::move(handling);
        } else {
            throw AppError(QStringLiteral("Vrsta dokumenta nije odabrana za očitavanje ili prilog nije samostalan dokument."));
        }
    } catch (const EmailOperationCancelled&) {
        // A stop concerns the run, not this document; caught below it would be stored as a FAILED
        // item.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Work that breaks while a stop is under way may fail with some other error. This turns it
    // back into the stop before FAILED is written.
    operation.check();
    QString detail;
    try {
        // Thrown again just to recover the type, since an exception_ptr cannot be asked for its
        // message.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        detail = emailErrorText(e);
    } catch (...) {
        detail = QStringLiteral("Obrada stavke nije uspela.");
    }
    bool document = false;
    if (kind == kBank) {
        // The question is whether the failed PDF still deserves attention as a statement. It is
        // put for the BANK kind alone, because it loads the PDF again.
        QCoro::Task<bool> deciding = isStatementDocument(text(item, "local_path"), operation);
        document = co_await std::move(deciding);
    }
    QVariantMap further;
    // The mark is added when true and otherwise left out, not sent as 0.
    if (document)
        further.insert(QStringLiteral("is_document"), 1);
    QCoro::Task<void> saving = storeResult(id, QStringLiteral("FAILED"), detail, further);
    co_await std::move(saving);
    operation.check();
}

// Stages of one statement PDF: read it, note it as recognised, mark its companion files, refuse it
// when they disagree, find the firm, import. The item is rewritten after each stage that settles
// something, so a failure further on finds the earlier results already stored.
QCoro::Task<void> EmailItemProcessing::processStatement(QVariantMap item, EmailOperation& operation, ChooseFirm chooseFirm)
{
    const qint64 id = item.value(QStringLiteral("id")).toLongLong();
    const QString path = text(item, "local_path");
    const BankStatementRepository reader(session());
    // Reading changes nothing, so it goes through wait() and a stop may abandon it. The import
    // further down is awaited to its end instead.
    QCoro::Task<BankStatement> reading = operation.wait(reader.readPdf(path));
    const BankStatement statement = co_await std::move(reading);
    operation.check();

    const QString number = statement.number();
    const QString bankName = emailBankName(documentText(statement, "parser_id"));
    const QString checked = QStringLiteral("Prepoznat izvod ") + number;
    // Stored before the companions are compared and a firm is sought, both of which can still turn
    // the statement down.
    QCoro::Task<void> recognizing = storeResult(id, QStringLiteral("CHECKED"), checked,
                                                {{"kind", kBank},
                                                 {"recognized", 1},
                                                 {"is_document", 1},
                                                 {"document_number", number},
                                                 {"bank_name", bankName},
                                                 {"document_json", json(statement.document())}});
    co_await std::move(recognizing);

    QList<qint64> companions;
    QCoro::Task<QList<QVariantMap>> listing = storedMessageItems(text(item, "mailbox_key"), text(item, "uid_validity"), item.value("uid").toLongLong());
    const QList<QVariantMap> siblings = co_await std::move(listing);
    // The listing covers one message, named by mailbox, validity and uid. Among its items a
    // companion needs both the COMPANION kind and the PDF's base name, so "izvod-12.xml" goes with
    // "Izvod-12.pdf" but not with "izvod-13.pdf" of the same message.
    for (const QVariantMap& sibling : siblings) {
        if (text(sibling, "candidate_kind") == kCompanion && baseNameLower(text(sibling, "local_path")) == baseNameLower(path))
            companions.append(sibling.value(QStringLiteral("id")).toLongLong());
    }
    const QString companionDetail = QStringLiteral("Prateći fajl izvoda ") + number;
    for (qint64 c : companions) {
        QCoro::Task<void> pairing = storeResult(c, kCompanion, companionDetail, {{"is_document", 1}, {"bank_name", bankName}});
        co_await std::move(pairing);
    }

    const QString summary = statement.companionSummary();
    // Returns instead of throwing: the item already carries its FAILED text with the comparison,
    // and an exception would make process() write a second one over it. No firm is sought and
    // nothing is imported.
    if (statement.companionHasDifferences()) {
        QCoro::Task<void> refusing =
            storeResult(id, QStringLiteral("FAILED"), QStringLiteral("PDF a prateći fajl se razlikuju. Izvod nije dodat u kontejner.\n") + summary);
        co_await std::move(refusing);
        co_return;
    }

    QCoro::Task<AppFirmAccess> picking = target(documentText(statement, "pib"), QStringLiteral("F"), operation, chooseFirm);
    const AppFirmAccess firm = co_await std::move(picking);
    operation.check();
    // A second pass over the companions, now that the firm is known, so that they are filed under
    // the same firm as their PDF.
    for (qint64 c : companions) {
        QCoro::Task<void> pairing = storeResult(c, kCompanion, companionDetail, {}, firm.firmId);
        co_await std::move(pairing);
    }
    QCoro::Task<void> targeting = storeResult(id, QStringLiteral("CHECKED"), checked, {}, firm.firmId);
    co_await std::move(targeting);

    // Relies on the date beginning with its year: "2024-05-31" gives "2024". The import then runs
    // in the statement's year, not the year open on screen.
    const QString year = statement.date().left(4);
    const BankStatementRepository importer(sessionFor(firm, year));
    QCoro::Task<BankMap> importing = handOff(importer.importPdf(path, statement, QStringLiteral("EMAIL")));
    const BankMap reply = co_await std::move(importing);
    const ZuvJsonValue* duplicate = reply.find(QStringLiteral("duplicate"));
    // A reply without the field, or with something other than a boolean in it, counts as a first
    // import. A repeat is no failure: it ends as DUPLICATE, which process() skips from then on.
    const bool repeated = duplicate && duplicate->isBool() && duplicate->toBool();

    BankMap target;
    target.set("firm_id", firm.firmId).set("year", year).set("confirmed", true);
    // A copy, made after the import has returned: the statement handed to the repository carries
    // no email_target, and "confirmed" is not written for an import that threw.
    BankMap document = statement.document();
    document.set("email_target", std::move(target));
    QString detail = QStringLiteral("Izvod ") + number + QStringLiteral(" · ") + statement.account();
    if (!statement.companionChecks().empty())
        detail += u'\n' + summary;
    QCoro::Task<void> saving = storeResult(id, repeated ? QStringLiteral("DUPLICATE") : QStringLiteral("CONTAINER"), detail,
                                           {{"document_json", json(document)}}, firm.firmId);
    co_await std::move(saving);
}

QCoro::Task<void> EmailItemProcessing::processStatementData(QVariantMap item, EmailOperation& operation, ChooseFirm chooseFirm)
{
    const qint64 id = item.value(QStringLiteral("id")).toLongLong();
    const QString path = text(item, "local_path");
    const QString kind = item.value(QStringLiteral("candidate_kind")).isNull() ? text(item, "kind") : text(item, "candidate_kind");
    QCoro::Task<QJsonObject> configuring = storedConfig();
    const QJsonObject config = co_await std::move(configuring);
    // A text file can serve two purposes, so with fiscal processing on it is first searched for
    // receipt links. Afterwards it still goes on to the bank reader, unless it is a companion or
    // the bank switch is off.
    if (extensionLower(path) == u".txt" && switchOn(config, "fiscal")) {
        // Empty after the try means the text could not be decoded. The flag is needed because the
        // storing below is awaited, which a catch block does not allow. A missing file is not
        // caught here and becomes the item's failure in process().
        std::optional<QString> content;
        try {
            content = decodeBankText(readFile(path));
        } catch (const BankFormatError&) {
            // a text that is no bank statement's: said below
        }
        if (!content) {
            QCoro::Task<void> saving = storeResult(id, QStringLiteral("UNRECOGNIZED"), QStringLiteral("Prilog nije prepoznat kao samostalan izvod."));
            co_await std::move(saving);
            co_return;
        }
        QCoro::Task<void> linking = processTextLinks(item, *content, operation, chooseFirm);
        co_await std::move(linking);
    }
    // A companion is handled through its PDF.
    if (kind == kCompanion || !switchOn(config, "bank"))
        co_return;
    // The same detour as above: the outcome is carried out of the catch so that it can be stored
    // with co_await.
    std::optional<BankStatement> statement;
    try {
        statement = readStatementFile(path);
    } catch (const BankFormatError&) {
        // no statement: said below
    }
    if (!statement) {
        QCoro::Task<void> saving = storeResult(id, QStringLiteral("UNRECOGNIZED"), QStringLiteral("Prilog nije prepoznat kao samostalan izvod."));
        co_await std::move(saving);
        co_return;
    }
    operation.check();
    // Data without its PDF counts as recognised and still as FAILED, because a statement is
    // imported from the PDF alone. The number, bank and content are kept so that the item shows
    // what is missing.
    QCoro::Task<void> noting = storeResult(id, QStringLiteral("FAILED"),
                                           QStringLiteral("Prepoznati su podaci izvoda, ali nedostaje pripadajući PDF. Dodajte PDF istog osnovnog imena."),
                                           {{"kind", kBank},
                                            {"recognized", 1},
                                            {"is_document", 1},
                                            {"document_number", statement->number()},
                                            {"bank_name", emailBankName(documentText(*statement, "parser_id"))},
                                            {"document_json", json(statement->document())}});
    co_await std::move(noting);
    const QString pib = documentText(*statement, "pib");
    // Without a PIB there is no firm to look for, and the fuller message just stored stays on the
    // item.
    if (pib.isEmpty())
        co_return;
    QCoro::Task<AppFirmAccess> picking = target(pib, QStringLiteral("F"), operation, chooseFirm);
    const AppFirmAccess firm = co_await std::move(picking);
    // Files the incomplete statement under its firm. The status stays FAILED and the shorter text
    // replaces the first one. Had target() thrown, process() would have stored that reason
    // instead.
    QCoro::Task<void> targeting = storeResult(id, QStringLiteral("FAILED"), QStringLiteral("Nedostaje pripadajući PDF izvoda."), {}, firm.firmId);
    co_await std::move(targeting);
}

// The result says whether the file is settled, not whether it was imported. False means it is no
// fiscal sales export and the caller goes on by kind. True also covers an export met while fiscal
// processing is off, which is left untouched.
QCoro::Task<bool> EmailItemProcessing::processFiscalSales(QVariantMap item, bool fiscal, EmailOperation& operation, ChooseFirm chooseFirm)
{
    const qint64 id = item.value(QStringLiteral("id")).toLongLong();
    const QString xml = decodeBankText(readFile(text(item, "local_path")));
    if (!FiscalSalesExport::recognizes(xml))
        co_return false;
    if (!fiscal)
        co_return true;
    const FiscalSalesExport exported = FiscalSalesExport::read(xml);
    const qsizetype count = exported.invoices.size();
    const QString type = QStringLiteral("Fiskalna prodaja — XML");
    QCoro::Task<void> recognizing = storeResult(id, QStringLiteral("CHECKED"), QStringLiteral("Prepoznat poreski XML fiskalne prodaje."),
                                                {{"kind", "RIZUZ"},
                                                 {"candidate_kind", "RIZUZ"},
                                                 {"recognized", 1},
                                                 {"is_document", 1},
                                                 {"fiscal_type", type},
                                                 {"document_number", QString::number(count) + QStringLiteral(" računa")}});
    co_await std::move(recognizing);
    QStringList sellers;
    QStringList years;
    for (const FiscalReceipt& invoice : exported.invoices) {
        if (!sellers.contains(invoice.tin))
            sellers.append(invoice.tin);
        const QString year = invoice.date.left(4);
        // Copies and training receipts count towards the seller but not the year: sales from 2024
        // with one KOPIJA dated 2023 still give the single year 2024. An export made up of nothing
        // but such receipts has no year and is refused below.
        if (invoice.invoiceType != u"KOPIJA" && invoice.invoiceType != u"OBUKA" && !years.contains(year))
            years.append(year);
    }
    // The stage call runs in one firm and one year, so the export has to name exactly one of each.
    // An export without invoices has no seller and stops here too.
    if (sellers.size() != 1)
        throw AppError(QStringLiteral("XML fiskalne prodaje sadrži više PIB-ova prodavca."));
    if (years.size() != 1)
        throw AppError(QStringLiteral("XML fiskalne prodaje mora pripadati jednoj poslovnoj godini."));
    const QString pib = sellers.front();
    const QString year = years.front();
    QCoro::Task<AppFirmAccess> picking = target(pib, QStringLiteral("R"), operation, chooseFirm);
    const AppFirmAccess firm = co_await std::move(picking);
    operation.check();

    ZuvJsonMap arguments;
    arguments.set("xml", xml);
    ZuvRecord sent = apMap();
    // The transport form of the XML is copied entry by entry, as text, into the record type the
    // service call takes.
    const ZuvJsonMap wire = fiscalSalesTransport(arguments);
    for (const ZuvJsonMapEntry& entry : wire.entries())
        sent->set(entry.key, ZuvValue(entry.value.text()));
    const AutoPostingRepository service(sessionFor(firm, year), QStringLiteral("RIZUZ"));
    // Awaited directly, without wait(): once the export is sent, a stop does not cut the call
    // short and the result below is still written.
    QCoro::Task<ZuvRecord> staging = service.call(QStringLiteral("fiscal-sales/stage"), sent);
    const ZuvRecord reply = co_await std::move(staging);
    const ZuvValue* staged = reply ? reply->find(u"id") : nullptr;
    const QString stagedId = staged ? AutoPostingLocalEngine::s(*staged) : QString();
    // The document number changes its meaning here: the first storeResult() put the number of
    // receipts there, for example "12 računa", and now it is the id of the staged export. The same
    // id goes into document_json with year, PIB and count.
    QCoro::Task<void> saving = storeResult(
        id, QStringLiteral("CONTAINER"),
        QStringLiteral("Fiskalna prodaja: %1 računa. Otvorite RI-ZUZ u kontejneru za povezivanje kasa i pripremu robnih dokumenata.").arg(count),
        {{"kind", "RIZUZ"},
         {"candidate_kind", "RIZUZ"},
         {"recognized", 1},
         {"is_document", 1},
         {"document_number", stagedId},
         {"fiscal_type", type},
         {"document_json", compact({{"id", stagedId}, {"year", year}, {"pib", pib}, {"count", count}})}},
        firm.firmId);
    co_await std::move(saving);
    co_return true;
}

QCoro::Task<QString> EmailItemProcessing::fetchFiscalHtml(QString link, EmailOperation& operation)
{
    // Shared with the worker, which may still be running after a stop has ended the wait and this
    // coroutine is gone. A flag on the coroutine's own frame would be destroyed under it.
    auto abort = std::make_shared<std::atomic_bool>(false);
    // Registered before the worker starts. On a token that is already stopped the callback runs at
    // once, so the request begins with its abort flag set, and wait() then throws.
    const std::function<void()> release = operation.onCancel([abort] { abort->store(true); });
    // Copied out so that the worker's lambda captures values and not this object.
    const QString host = m_site.host;
    const int pause = m_site.pauseMs;
    QString page;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> fetching = operation.wait(QtConcurrent::run([link, host, abort, pause] { return fetchPage(link, host, abort, pause); }));
        page = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, which is why the exception is held until here.
    // Otherwise the operation would keep one callback for every link already fetched.
    release();
    if (failure)
        std::rethrow_exception(failure);
    co_return page;
}

// Turns a link into its parsed receipt and page, asking the network once per link. A cached pair
// is returned as stored; otherwise the page is fetched from the fiscal site, read by the central
// server, and both results are kept.
QCoro::Task<EmailItemProcessing::FiscalReading> EmailItemProcessing::readFiscalReceipt(QString link, EmailOperation& operation)
{
    QCoro::Task<QString> locating = storeRoot();
    const QDir cache(QDir(co_await std::move(locating)).filePath(QStringLiteral("fiscal-cache")));
    if (!QDir().mkpath(cache.path()))
        throw AppError(QStringLiteral("Keš fiskalnih računa nije dostupan."));
    const QString key = sha256(link);
    const QString jsonPath = cache.filePath(key + QStringLiteral(".json"));
    const QString htmlPath = cache.filePath(key + QStringLiteral(".html"));
    // Both files are required, so a pair left half written by a failed second write is fetched
    // again. A JSON file that does not hold an object is treated in the same way and later
    // overwritten.
    if (QFileInfo::exists(jsonPath) && QFileInfo::exists(htmlPath)) {
        const QJsonDocument doc = QJsonDocument::fromJson(readFile(jsonPath));
        if (doc.isObject())
            co_return FiscalReading{doc.object(), QString::fromUtf8(readFile(htmlPath)), htmlPath};
    }
    QCoro::Task<QString> fetching = fetchFiscalHtml(link, operation);
    const QString html = co_await std::move(fetching);
    operation.check();
    // Taken here, on the calling side, because the lambda below runs on a worker thread and should
    // not reach into the session.
    const QString server = session().masterServerUrl;
    const QString bearer = bearerForm(session().token);
    const int limit = m_site.parseMs;
    QCoro::Task<QJsonObject> parsing = operation.wait(QtConcurrent::run([server, bearer, link, html, limit] { return parsePage(server, bearer, link, html, limit); }));
    const QJsonObject receipt = co_await std::move(parsing);
    // The last point at which a stop leaves the cache unchanged; the two writes below have no
    // await between them.
    operation.check();
    writeWhole(jsonPath, QJsonDocument(receipt).toJson(QJsonDocument::Compact));
    writeWhole(htmlPath, html.toUtf8());
    co_return FiscalReading{receipt, html, htmlPath};
}

QCoro::Task<void> EmailItemProcessing::processFiscal(QVariantMap item, EmailOperation& operation, std::optional<FiscalDecision> decision)
{
    const qint64 id = item.value(QStringLiteral("id")).toLongLong();
    // The item's file holds nothing but the link as UTF-8, the form in which processTextLinks()
    // writes it.
    const QString link = QString::fromUtf8(readFile(text(item, "local_path")));
    QCoro::Task<FiscalReading> reading = readFiscalReceipt(link, operation);
    const FiscalReading read = co_await std::move(reading);
    QJsonObject receipt = read.receipt;
    const FiscalBuyerIdentity identity = FiscalBuyerIdentity::read(receipt);
    const bool isPib = emailBuyerIsPib(identity);
    // Stays empty for a buyer identified by something other than a PIB, so a foreign number is
    // never matched against the firms.
    const QString buyerPib = isPib ? identity.pib : QString();
    operation.check();
    const QString recognized = QStringLiteral("Fiskalni račun je prepoznat.");
    QCoro::Task<void> recognizing = storeResult(id, QStringLiteral("CHECKED"), recognized,
                                                {{"kind", "FISK"},
                                                 {"recognized", 1},
                                                 {"is_document", 1},
                                                 {"fiscal_type", emailFiscalType(variantsOf(receipt))},
                                                 {"document_number", receiptNumber(receipt)},
                                                 {"document_json", compact(receipt)},
                                                 {"preview_path", read.htmlPath}});
    co_await std::move(recognizing);
    const std::optional<QDateTime> moment = emailReceiptMoment(receipt);
    if (!moment)
        throw AppError(QStringLiteral("Fiskalni račun nema ispravan datum."));
    // The year open in the session, not the receipt's own. A receipt from another year becomes a
    // problem to accept below and, once accepted, is still booked in this one.
    const QString year = session().posGod;
    // A buyer with a PIB narrows the list to firms carrying it. Any other buyer leaves all
    // writable firms with the right, from which the person deciding may pick.
    const QList<AppFirmAccess> candidates =
        emailTargetFirms(session(), QStringLiteral("x"), isPib ? std::optional<QString>(buyerPib) : std::nullopt);
    // Collected instead of thrown one by one, so that whoever decides sees all reasons together.
    QStringList problems;
    if (const QString problem = emailBuyerProblem(identity); !problem.isEmpty())
        problems.append(problem);
    if (isPib && candidates.isEmpty())
        problems.append(QStringLiteral("PIB kupca: ") + identity.pib
                        + (identity.jbkjs.isEmpty() ? QString() : QStringLiteral(" • JBKJS: ") + identity.jbkjs)
                        + QStringLiteral(". Nema dostupne firme sa tim PIB-om i pravom upisa."));
    const QDate day = moment->date();
    // For example, a receipt of 31.12.2023 met while 2024 is open is reported, although a single
    // day may separate them.
    if (QString::number(day.year()) != year)
        problems.append(QStringLiteral("Datum računa %1.%2.%3. je van tekuće poslovne godine %4.").arg(day.day()).arg(day.month()).arg(day.year()).arg(year));
    if (isPib && candidates.size() > 1) {
        QStringList ids;
        for (const AppFirmAccess& f : candidates)
            ids.append(f.firmId);
        problems.append(QStringLiteral("Više dostupnih firmi ima ovaj PIB: ") + ids.join(QStringLiteral(", ")) + QStringLiteral(". Izaberite odredišnu firmu."));
    }
    // Problems without a decision park the item as REVIEW; processing it again with a
    // FiscalDecision continues past this point. The firm is filled in when exactly one fits and is
    // otherwise sent as empty.
    if (!problems.isEmpty() && !decision) {
        QCoro::Task<void> waiting = storeResult(id, QStringLiteral("REVIEW"), problems.join(u' '), {{"document_json", compact(receipt)}},
                                                candidates.size() == 1 ? candidates.front().firmId : QString());
        co_await std::move(waiting);
        co_return;
    }
    AppFirmAccess firm;
    if (!decision) {
        // No chooser is passed because none is needed for a buyer with a PIB: having no problems
        // means exactly one candidate, which target() returns without asking.
        QCoro::Task<AppFirmAccess> picking = target(buyerPib, QStringLiteral("x"), operation, {});
        firm = co_await std::move(picking);
    } else {
        // A decision overrides the problems gathered above, but not the limits: the firm must
        // still be among the candidates and the year must be the open one.
        if (!decision->accepted)
            throw AppError(QStringLiteral("Račun nije prihvaćen."));
        QList<AppFirmAccess> chosen = candidates;
        chosen.removeIf([&](const AppFirmAccess& f) { return f.firmId != decision->firmId; });
        if (chosen.size() != 1)
            throw AppError(QStringLiteral("Izabrana firma nema pravo upisa ili ne odgovara PIB-u kupca: %1.").arg(identity.raw));
        if (decision->year != year)
            throw AppError(QStringLiteral("Prihvatanje je dozvoljeno samo u tekuću poslovnu godinu %1.").arg(year));
        firm = chosen.front();
        const QDateTime now = QDateTime::currentDateTime();
        QString at = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        QJsonObject acceptance{{"accepted", true},
                               {"firm_id", firm.firmId},
                               {"posting_year", decision->year},
                               {"original_buyer_id", identity.raw},
                               {"original_date", receipt.value(QStringLiteral("pfr_vreme")).toObject().value(QStringLiteral("iso")).toString(
                                                     moment->toString(Qt::ISODate))},
                               {"operator_id", session().operId},
                               {"accepted_at", at}};
        // Goes into the local copy. read.receipt stays as the server returned it, and that is what
        // is sent for saving.
        receipt.insert(QStringLiteral("email_acceptance"), acceptance);
    }
    QCoro::Task<void> targeting = storeResult(id, QStringLiteral("CHECKED"), recognized, {}, firm.firmId);
    co_await std::move(targeting);
    if (decision) {
        const QString acceptance = compact(receipt.value(QStringLiteral("email_acceptance")).toObject());
        // Kept under the item's id, for example "fiscal_acceptance:42", apart from the item itself
        // and before the receipt is saved, so the acceptance is on record even if saving fails.
        QCoro::Task<void> accepting = onStore([key = QStringLiteral("fiscal_acceptance:") + QString::number(id), acceptance](EmailReadingStore& store) {
            store.setStateValue(key, acceptance);
        });
        co_await std::move(accepting);
    }
    QCoro::Task<void> preparing = storeResult(id, QStringLiteral("CHECKED"), QStringLiteral("Fiskalni račun je pripremljen za upis."),
                                              {{"document_json", compact(receipt)}}, firm.firmId);
    co_await std::move(preparing);

    QJsonObject data = receipt;
    // Buyer fields laid flat for the kept file. The id here is the buyer's type code, not the
    // item's id.
    data.insert(QStringLiteral("id"), identity.typeCode);
    data.insert(QStringLiteral("pib"), identity.pib);
    data.insert(QStringLiteral("jbkjs"), identity.jbkjs);
    const QString pfr = receiptNumber(data);
    // The number becomes a file name, so separators and dots are refused: "AB-12_3" passes,
    // "AB/12" does not. The \z end is strict, whereas $ would also accept a trailing line break.
    // Fewer than 3 or more than 40 characters fail as well, and so does an empty number.
    static const QRegularExpression pfrShape(QStringLiteral("^[A-Za-z0-9_-]{3,40}\\z"));
    if (!pfrShape.match(pfr).hasMatch())
        throw AppError(QStringLiteral("Neispravan PFR broj fiskalnog računa."));
    // Firm id and year are plain digits before they name folders.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+\\z"));
    if (!digits.match(firm.firmId).hasMatch() || !digits.match(year).hasMatch())
        throw AppError(QStringLiteral("Firma ili godina fiskalnog računa nisu ispravne."));
    QCoro::Task<QString> locating = storeRoot();
    // Firm 12 and year 2024 give FISK/12/2024 under the store's root, with one .html and one .json
    // named after the receipt number. Processing the same receipt again replaces both.
    const QDir kept(QDir(co_await std::move(locating)).filePath(QStringLiteral("FISK/") + firm.firmId + u'/' + year));
    if (!QDir().mkpath(kept.path()))
        throw AppError(QStringLiteral("Folder fiskalnih računa nije dostupan."));
    writeWhole(kept.filePath(pfr + QStringLiteral(".html")), read.html.toUtf8());
    writeWhole(kept.filePath(pfr + QStringLiteral(".json")), QJsonDocument(data).toJson(QJsonDocument::Compact));
    // The files are local and may be rewritten, the save below may not. The device is therefore
    // tested again, and the stop is looked at on both sides of that test. After the second look
    // the save is awaited to its end.
    operation.check();
    QCoro::Task<void> device = emailRequireDevice(m_identity, operation);
    co_await std::move(device);
    operation.check();
    // The year is always the open one: the repository of the open session saves into the chosen
    // firm through that firm's server and keeps local rows only for the open firm itself.
    // The server takes the receipt only as its verification signed it and reads the buyer from it
    // itself: the additions stay in the files and on the item.
    const FiskRepository receipts(session());
    QCoro::Task<FiskReceipt> saving = receipts.saveVerified(read.receipt, firm);
    co_await std::move(saving);
    QJsonObject target{{"firm_id", firm.firmId}, {"year", year}, {"confirmed", true}};
    // Added once the save has returned, so a confirmed target stands on an item whose receipt was
    // accepted. The kept .json file was written earlier and does not contain it.
    data.insert(QStringLiteral("email_target"), target);
    QCoro::Task<void> saved = storeResult(id, QStringLiteral("CONTAINER"),
                                          QStringLiteral("Fiskalni račun %1 • PIB/ID kupca: %2 • Godina prijema: %3").arg(pfr, identity.raw, year),
                                          {{"document_json", compact(data)}}, firm.firmId);
    co_await std::move(saved);
}

// Receipt links in a text attachment become items of their message, each processed as it is
// added; a text beside a recognised statement PDF of its name is the statement's, not searched.
QCoro::Task<void> EmailItemProcessing::processTextLinks(QVariantMap item, QString content, EmailOperation& operation, ChooseFirm chooseFirm)
{
    const QString path = text(item, "local_path");
    const QString mailbox = text(item, "mailbox_key");
    const QString validity = text(item, "uid_validity");
    const qint64 uid = item.value(QStringLiteral("uid")).toLongLong();
    QCoro::Task<QList<QVariantMap>> listing = storedMessageItems(mailbox, validity, uid);
    const QList<QVariantMap> siblings = co_await std::move(listing);
    // Looks for what processStatement() stores, namely the BANK kind with the recognized mark, so
    // the rule takes effect for a PDF that was processed before this text. "izvod.txt" beside a
    // recognised "izvod.pdf" is then left unsearched.
    for (const QVariantMap& sibling : siblings) {
        const QString other = text(sibling, "local_path");
        if (sibling.value(QStringLiteral("recognized")).toInt() == 1 && text(sibling, "kind") == kBank && extensionLower(other) == u".pdf"
            && baseNameLower(other) == baseNameLower(path))
            co_return;
    }
    for (const QString& link : fiscalEmailUrls(content, m_site.host)) {
        operation.check();
        const QString digits = sha256(link);
        const QString key = QStringLiteral("url:") + digits;
        // Judged by the listing taken before the loop. A link known from an earlier run has its
        // row written again but is not processed again here, so repeating the text does not repeat
        // its receipts.
        const bool existed = std::any_of(siblings.begin(), siblings.end(), [&](const QVariantMap& r) { return text(r, "item_key") == key; });
        const QString linkFile = QFileInfo(path).dir().filePath(QStringLiteral("fiscal-") + digits + QStringLiteral(".url"));
        // The file must exist before the item is processed: processFiscal() reads the link from
        // local_path, not from the detail column.
        writeWhole(linkFile, link.toUtf8());
        const QVariantMap added{{"mailbox_key", mailbox},
                                {"uid_validity", validity},
                                {"uid", uid},
                                {"received_at", item.value(QStringLiteral("received_at"))},
                                {"sender", item.value(QStringLiteral("sender"))},
                                {"subject", item.value(QStringLiteral("subject"))},
                                {"item_key", key},
                                {"kind", ""},
                                {"candidate_kind", "FISK"},
                                {"is_document", 1},
                                {"status", "DOWNLOADED"},
                                {"filename", "Fiskalni link"},
                                {"detail", link},
                                {"local_path", linkFile},
                                {"firm_id", ""}};
        QCoro::Task<void> adding = onStore([added](EmailReadingStore& store) { store.remember(added); });
        co_await std::move(adding);
        if (existed)
            continue;
        // Listed again because the new row's id, which process() needs, is known to the store
        // alone. The row is found by its key.
        QCoro::Task<QList<QVariantMap>> relisting = storedMessageItems(mailbox, validity, uid);
        const QList<QVariantMap> rows = co_await std::move(relisting);
        for (const QVariantMap& row : rows) {
            if (text(row, "item_key") != key)
                continue;
            // Goes back through the common entry, now with the FISK kind. A receipt that fails
            // there is recorded on its own item and the loop moves on to the next link, whereas a
            // stop leaves the loop. No decision is passed, so a doubtful receipt waits as REVIEW.
            QCoro::Task<void> processing = process(row.value(QStringLiteral("id")).toLongLong(), operation, chooseFirm);
            co_await std::move(processing);
            break;
        }
    }
}

// Whether a PDF that failed is still a statement that needs attention: its text reads like one, or
// a same-named data file beside it is a valid statement.
QCoro::Task<bool> EmailItemProcessing::isStatementDocument(QString path, EmailOperation& operation)
{
    // The PDF's own text is asked first and the neighbouring files after it. A PDF that cannot be
    // loaded simply offers no evidence, since the caller is already handling a failure and needs a
    // yes or no.
    bool evidence = false;
    try {
        QCoro::Task<QList<BankPdfPage>> loading = operation.wait(QtConcurrent::run([path] { return loadBankPdf(path); }));
        const QList<BankPdfPage> pages = co_await std::move(loading);
        QStringList texts;
        for (const BankPdfPage& page : pages)
            texts.append(page.text());
        // The pages are joined and lowered before the test, so it sees the document as one text in
        // a single case.
        evidence = isBankStatementEvidence(texts.join(u' ').toLower());
    } catch (const EmailOperationCancelled&) {
        throw;
    } catch (...) {
        evidence = false;
    }
    if (evidence)
        co_return true;
    const QFileInfo pdf(path);
    for (const char* ext : {".xml", ".xmls", ".txt"}) {
        // Stands outside the try below, whose catch-all would otherwise swallow the stop.
        operation.check();
        // The base name is taken as the PDF has it and the extension in lower case, so this looks
        // on disk for one exact name, unlike the case-blind pairing by baseNameLower().
        const QString companion = pdf.dir().filePath(pdf.completeBaseName() + QLatin1StringView(ext));
        if (!QFileInfo::exists(companion))
            continue;
        try {
            // The statement itself is not needed: getting through the reader and the arithmetic
            // check without an exception is the answer.
            readStatementFile(companion);
            co_return true;
        } catch (...) {
            // a companion that is no statement is passed over
        }
    }
    co_return false;
}

} // namespace zuv::mail
