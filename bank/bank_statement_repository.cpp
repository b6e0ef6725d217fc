/*
 * Carries bank statements between PDF files, the work server and a local cache folder. Public
 * operations copy the repository into a worker task and do their blocking work there, through
 * callNow, pdfBytesNow and readPdfNow. A new statement goes through readPdf first, which stamps
 * the PDF's hash into the document, and then importPdf, which compares that hash with the file
 * before it fills the cache and calls the server. refreshPdf chains the same parts for a stored
 * statement: fetch the record and its PDF, read it again, send the new reading, renew the cached
 * JSON. Cached files are written through replaceFile, and failures travel as exceptions through
 * the futures.
 */
#include "bank/bank_statement_repository.h"

#include "bank/bank_companion_checks.h"
#include "app/local_db/local_db.h"
#include "platform/zuv_async.h"
#include "bank/readers/bank_intesa_ocr.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "bank/readers/bank_text_decoding.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>

namespace zuv {

namespace {

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A missing key and a value that is not text both give empty text, so callers test for emptiness
// alone.
QString textOf(const BankMap& map, const char* key)
{
    const BankValue* value = map.find(QString::fromLatin1(key));
    return value && value->isText() ? value->text() : QString();
}

QString microseconds()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
}

bool plainDigits(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    return digits.match(text).hasMatch();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BankServiceError(QStringLiteral("Fajl ") + QFileInfo(path).fileName() + QStringLiteral(" nije moguće pročitati."));
    return file.readAll();
}

void makeDirectory(const QString& path)
{
    if (!QDir().mkpath(path))
        throw BankServiceError(QStringLiteral("Lokalni keš izvoda nije moguće napraviti."));
}

// Writes bytes (flushed) to the target's temporary file and renames it onto the target, so that a
// reader never sees half a file; on failure the temporary file is removed.
void replaceFile(const QString& target, const QByteArray& bytes)
{
    // The temporary file lies beside its target, so the rename stays within one folder and one
    // file system.
    const QString temporary = target + u'.' + microseconds() + QStringLiteral(".tmp");
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    // Closed before the rename, because Windows does not rename a file that is held open this way.
    file.close();
    if (written) {
        // Replaces the target in one step (QFile::rename would refuse an existing one).
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()), std::filesystem::path(target.toStdU16String()), error);
        if (!error)
            return;
    }
    QFile::remove(temporary);
    throw BankServiceError(QStringLiteral("Fajl ") + QFileInfo(target).fileName() + QStringLiteral(" nije moguće upisati u lokalni keš."));
}

// Removes a folder and what it holds; a symbolic link inside is removed, never followed.
void removeTree(const QString& path)
{
    QDir dir(path);
    // Hidden and System entries are listed too: anything left over would make the final rmdir
    // fail. System also brings in broken symbolic links on Unix.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.filePath());
        else
            removeTree(entry.filePath());
    }
    dir.rmdir(path);
}

// Atomic because worker threads read the value in callNow while a test may be changing it on
// another thread.
std::atomic_int& callSeconds()
{
    static std::atomic_int seconds{BankStatementRepository::kCallSeconds};
    return seconds;
}

} // namespace

ZuvScopedOverride BankStatementRepository::setCallSecondsForTests(std::optional<int> seconds)
{
    // exchange hands back the value in force until now, and the override restores that one, not
    // the default. Nested overrides therefore have to end in reverse order: 90, then 5, then 2
    // goes back to 5 and then to 90.
    const int before = callSeconds().exchange(seconds.value_or(kCallSeconds));
    return ZuvScopedOverride([before] { callSeconds() = before; });
}

BankStatementRepository::BankStatementRepository(AppSession session)
    : server::ApiClient(session.workServerUrl)
    , m_session(std::move(session))
{}

QString BankStatementRepository::cacheDirectory() const
{
    // Firm id and year become folder names: only plain digits may, never a path.
    if (!plainDigits(m_session.firmId()) || !plainDigits(m_session.posGod))
        throw BankServiceError(QStringLiteral("Neispravna firma ili godina za lokalni keš izvoda."));
    // The hash of server and user gives each such pair a folder of its own and turns both into a
    // name of 64 hex digits, whatever characters they contain.
    const QString owner = sha256((m_session.masterServerUrl + u'|' + m_session.userId).toUtf8());
    return QDir(LocalDb::defaultDirectory()).filePath(QStringLiteral("IZVODI/") + owner + u'/' + m_session.firmId() + u'/' + m_session.posGod);
}

bool BankStatementRepository::validPdf(const QByteArray& bytes, const QString& expectedSha256)
{
    return bytes.startsWith("%PDF-") && (expectedSha256.isEmpty() || sha256(bytes) == expectedSha256);
}

// Blocks until the server answers, so it belongs on a worker thread. A reply below status 400
// counts as success only if it is a JSON object; otherwise the server's own "detail" text becomes
// the error, or a general text when there is none.
BankMap BankStatementRepository::callNow(const QString& operation, const BankMap& fields) const
{
    static const QStringList session{QStringLiteral("firm_id"), QStringLiteral("pos_god"), QStringLiteral("device_id")};
    BankMap body;
    for (const BankMapEntry& entry : fields.entries()) {
        // The caller's values for these three keys are dropped, so the session alone decides firm,
        // year and device. A record passed on from elsewhere cannot redirect the call to another
        // firm.
        if (!session.contains(entry.key))
            body.set(entry.key, entry.value);
    }
    body.set(QStringLiteral("firm_id"), m_session.firmId());
    body.set(QStringLiteral("pos_god"), m_session.posGod);
    body.set(QStringLiteral("device_id"), m_session.deviceId);
    const server::HttpResponse r = request("POST", QStringLiteral("/bank-statements/") + operation, {}, A | J,
                                           m_session.bearerToken(), bankJson(body), callSeconds().load());
    const BankValue reply = parseBankJson(r.body);
    if (r.status < 400 && reply.isMap())
        return reply.map();
    const QString detail = reply.isMap() ? textOf(reply.map(), "detail") : QString();
    throw BankServiceError(detail.isEmpty() ? QStringLiteral("Neispravan odgovor za izvod.") : detail);
}

QFuture<BankMap> BankStatementRepository::call(const QString& operation, const BankMap& fields) const
{
    // The task works on its own copy of the repository, so the caller may destroy the original
    // before the future finishes.
    const BankStatementRepository self = *this;
    return runAsync([self, operation, fields] { return self.callNow(operation, fields); });
}

// Looks in the cache first and asks the server when no cached file passes validPdf. The name comes
// from the reference and becomes part of a path, so it is checked before anything else happens.
QByteArray BankStatementRepository::pdfBytesNow(const BankMap& reference) const
{
    const BankValue* cacheFile = reference.find(QStringLiteral("cache_file"));
    // A cache_file that is present and not null wins even if it is not text; it then reads as
    // empty and is refused below instead of falling back to file.
    const QString name = cacheFile && !cacheFile->isNull() ? textOf(reference, "cache_file") : textOf(reference, "file");
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (name.isEmpty() || name == u"." || name == u".." || !allowed.match(name).hasMatch())
        throw BankFormatError(QStringLiteral("Neispravan naziv PDF izvoda."));
    const QString expected = textOf(reference, "pdf_sha256");
    const QString primary = name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".PDF");
    // Both spellings of the extension are tried, for file systems that tell them apart: the name
    // "izvod12" leads to izvod12.PDF and then izvod12.pdf.
    QStringList candidates{primary};
    if (!candidates.contains(name + QStringLiteral(".pdf")))
        candidates.append(name + QStringLiteral(".pdf"));
    const QDir cache(cacheDirectory());
    for (const QString& candidate : candidates) {
        QFile file(cache.filePath(candidate));
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // A cached file that is damaged or has another hash is passed over without an error,
            // and the search moves on to the next name and finally to the server.
            if (validPdf(bytes, expected))
                return bytes;
        }
    }
    server::JsonFields body{{QStringLiteral("firm_id"), m_session.firmId()}, {QStringLiteral("pos_god"), m_session.posGod}};
    // The server's id is enough to name the statement; without one, erac_id and account together
    // take its place.
    if (const QString id = textOf(reference, "id"); !id.isEmpty()) {
        body.append({QStringLiteral("id"), id});
    } else {
        body.append({QStringLiteral("erac_id"), textOf(reference, "erac_id")});
        body.append({QStringLiteral("account"), textOf(reference, "account")});
    }
    const server::HttpResponse r = request("POST", QStringLiteral("/bank-statements/pdf"), {}, A | J, m_session.bearerToken(),
                                           server::orderedJson(body), kPdfSeconds);
    if (r.status != 200)
        throw BankServiceError(QStringLiteral("PDF izvoda nije dostupan (HTTP ") + QString::number(r.status) + QStringLiteral(")."));
    // Checked before the write below, so bytes that fail the check do not enter the cache.
    if (!validPdf(r.body, expected))
        throw BankFormatError(QStringLiteral("Server nije vratio ispravan PDF izvoda ili njegov SHA256 nije usaglašen."));
    makeDirectory(cache.path());
    // Stored under the first name the loop above tries, so the next call finds it at once. It also
    // replaces a file of that name that failed the check.
    replaceFile(cache.filePath(primary), r.body);
    return r.body;
}

QFuture<QByteArray> BankStatementRepository::pdfBytes(const BankMap& reference) const
{
    const BankStatementRepository self = *this;
    return runAsync([self, reference] { return self.pdfBytesNow(reference); });
}

QFuture<BankMap> BankStatementRepository::importPdf(const QString& path, const BankStatement& statement, const QString& source) const
{
    const BankStatementRepository self = *this;
    return runAsync([self, path, statement, source] {
        // The refusals that need no file or network come first, so a statement with differences or
        // of another firm or year leaves no trace in the cache.
        if (statement.companionHasDifferences())
            throw BankFormatError(statement.companionSummary());
        statement.validate(self.m_session.posGod, self.m_session.firmPib());
        const QByteArray bytes = readFile(path);
        // What is sent must be what was read: a file changed since would store another PDF under
        // this reading.
        if (sha256(bytes) != textOf(statement.document(), "pdf_sha256"))
            throw BankFormatError(QStringLiteral("PDF izvoda je promenjen posle očitavanja. Ponovite uvoz."));
        const QDir cache(self.cacheDirectory());
        makeDirectory(cache.path());
        const QString base = statement.basename();
        const QString lower = cache.filePath(base + QStringLiteral(".pdf"));
        // A copy with the lower-case extension is reused if there is one; otherwise the upper-case
        // name is both looked up and written.
        const QString localPdf = QFile::exists(lower) ? lower : cache.filePath(base + QStringLiteral(".PDF"));
        if (QFile::exists(localPdf)) {
            // Equal content passes silently, so repeating an import after a failed server call
            // goes through the files already cached and reaches the server again.
            if (sha256(readFile(localPdf)) != sha256(bytes))
                throw BankFormatError(QStringLiteral("Isti izvod već postoji lokalno sa drugačijim PDF sadržajem."));
        } else {
            replaceFile(localPdf, bytes);
        }
        const QString localJson = cache.filePath(base + QStringLiteral(".json"));
        if (QFile::exists(localJson)) {
            const BankValue stored = parseBankJson(readFile(localJson));
            // Compares the digests of the two statements and not the bytes of the JSON files. The
            // stored file is left as it is when they agree.
            if (!stored.isMap() || BankStatement(stored.map()).digest() != statement.digest())
                throw BankFormatError(
                    QStringLiteral("Isti izvod već postoji lokalno sa drugačijim JSON podacima. Proverite izvorne fajlove."));
        } else {
            replaceFile(localJson, bankJson(statement.document()));
        }
        BankMap fields;
        fields.set(QStringLiteral("source"), source);
        fields.set(QStringLiteral("document"), statement.document());
        fields.set(QStringLiteral("pdf_base64"), QString::fromLatin1(bytes.toBase64()));
        // A reading taken from the bank's export travels with that export: the server reads it
        // again with the same readers and compares every item.
        if (statement.document().contains(QStringLiteral("source_companion"))) {
            // The export is looked up again beside the PDF, because the statement carries its
            // reading and not its bytes. No such file, or one that cannot be read, ends the import
            // before the server is called.
            const std::optional<QString> companion = BankCompanionChecks::standInFile(path);
            const std::optional<QByteArray> companionBytes = companion ? readBankTextFile(*companion) : std::nullopt;
            if (!companionBytes)
                throw BankFormatError(QStringLiteral("Prateći fajl izvoda (XML ili TXT) nije više pored PDF-a. Ponovite očitavanje i uvoz."));
            fields.set(QStringLiteral("companion_file"), QFileInfo(*companion).fileName());
            fields.set(QStringLiteral("companion_base64"), QString::fromLatin1(companionBytes->toBase64()));
        }
        return self.callNow(QStringLiteral("import"), fields);
    });
}

QFuture<BankMap> BankStatementRepository::refreshPdf(const QString& id, Reader reader) const
{
    const BankStatementRepository self = *this;
    return runAsync([self, id, reader] {
        BankMap record = self.callNow(QStringLiteral("read"), BankMap().set(QStringLiteral("id"), id));
        // Puts the id into the record so that pdfBytesNow asks the server by id, whether or not
        // the reply repeated it.
        record.set(QStringLiteral("id"), id);
        const QByteArray bytes = self.pdfBytesNow(record);
        const BankValue* recordSha = record.find(QStringLiteral("pdf_sha256"));
        // Stricter than the check in pdfBytesNow, which accepts an empty hash and then looks only
        // at the start of the file. Here the record must carry a text hash and the bytes must
        // match it.
        if (!recordSha || !recordSha->isText() || recordSha->text() != sha256(bytes))
            throw BankFormatError(QStringLiteral("Sačuvani PDF i njegov otisak nisu usaglašeni."));
        // A private folder (0700) of our own; removed below without following links.
        QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("zuv_refresh_XXXXXX")));
        // Removal is left to Cleanup below, whose destructor also runs when reading or the server
        // call throws.
        folder.setAutoRemove(false);
        if (!folder.isValid())
            throw BankServiceError(QStringLiteral("Privremenu fasciklu za izvod nije moguće napraviti."));
        struct Cleanup
        {
            QString path;
            ~Cleanup() { removeTree(path); }
        } cleanup{folder.path()};
        const QString pdfPath = QDir(folder.path()).filePath(QStringLiteral("statement.PDF"));
        replaceFile(pdfPath, bytes);
        // readPdfNow is called directly and not through readPdf, since this code already runs on a
        // worker and would otherwise block it while waiting for a second one.
        const BankStatement statement = reader ? reader(pdfPath) : self.readPdfNow(pdfPath, {});
        BankMap fields;
        fields.set(QStringLiteral("id"), id);
        // The content hash as it stood when the record was read goes along with the new reading.
        fields.set(QStringLiteral("expected_content_sha256"), textOf(record, "content_sha256"));
        fields.set(QStringLiteral("pdf_sha256"), recordSha->text());
        fields.set(QStringLiteral("document"), statement.document());
        BankMap reply = self.callNow(QStringLiteral("refresh"), fields);
        // The server already holds the new reading at this point, so an AppError from the cache
        // becomes a warning in the reply and not a failure of the whole refresh.
        try {
            // The old JSON is moved aside before the new one is written, so the earlier reading is
            // kept under its archive name.
            self.archiveDeletedCache(statement.account(), statement.number());
            const QDir cache(self.cacheDirectory());
            makeDirectory(cache.path());
            replaceFile(cache.filePath(statement.basename() + QStringLiteral(".json")), bankJson(statement.document()));
        } catch (const AppError& error) {
            reply.set(QStringLiteral("cache_warning"), QStringLiteral("Server je osvežen, ali lokalni keš nije osvežen: ") + error.message());
        }
        return reply;
    });
}

// Chooses a way to read the PDF, checks the sums and any companion file, then settles the owner's
// PIB and adds the file's hash. Each step throws on failure, so a returned statement has passed
// them all.
BankStatement BankStatementRepository::readPdfNow(const QString& path, const ParsedCallback& onParsed) const
{
    // Exactly 30,000,000 bytes still pass; one byte more is refused before the file is loaded.
    if (QFileInfo(path).size() > 30'000'000)
        throw BankFormatError(QStringLiteral("PDF je prevelik (najviše 30 MB)."));
    const QList<BankPdfPage> pages = loadBankPdf(path);
    const bool anyWords = std::any_of(pages.begin(), pages.end(), [](const BankPdfPage& page) { return !page.words().isEmpty(); });
    std::optional<BankStatement> read;
    // Pages without a single word are treated as images and go to text recognition. A document
    // with no pages at all takes the other branch, so the normal reader reports the error.
    if (!pages.isEmpty() && !anyWords) {
        BankOcrOptions options;
        options.onParsed = onParsed;
        read = readImageBankPdf(path, options);
    } else {
        try {
            read = BankPdfReader::read(pages);
        } catch (const BankFormatError& pdfError) {
            // Without words there is no PDF text to hold a companion against, so the reader's
            // error goes on unchanged.
            if (!anyWords)
                throw;
            std::optional<BankStatement> standIn = BankCompanionChecks::standInFor(path, pages, pdfError.message());
            // The bare throw passes on the reader's original error, not one about the missing
            // companion.
            if (!standIn)
                throw;
            read = std::move(standIn);
        }
    }
    if (onParsed)
        onParsed(*read);
    read->validateArithmetic();
    BankStatement statement =
        read->document().contains(QStringLiteral("source_companion")) ? *read : BankCompanionChecks::checkCompanions(path, *read);
    BankMap document = statement.document();
    if (!textOf(document, "pib").isEmpty()) {
        // A PIB found in the document is credited to the PDF when the parser id starts with
        // "pdf-", and to the companion for any other id.
        document.set(QStringLiteral("pib_source"), textOf(document, "parser_id").startsWith(QLatin1String("pdf-")) ? "PDF" : "COMPANION");
    } else {
        server::NbsCompanyQuery query;
        query.racun = statement.account();
        QJsonObject reply;
        try {
            // The register is asked through the master server, so a separate client is made; this
            // object's own base talks to the work server. result() blocks the worker and rethrows
            // the client's error.
            reply = server::ApiClient(m_session.masterServerUrl).nbsCompany(m_session.bearerToken(), query).result();
        } catch (const server::ApiRequestError& e) {
            // The register's own words, without the route and status the client puts before them.
            static const QRegularExpression route(QStringLiteral("^\\S+ HTTP [0-9]+: "));
            // A message of the form "route HTTP 404: text" is cut down to "text".
            throw BankFormatError(QStringLiteral("NBS nije potvrdio PIB vlasnika računa izvoda: ") + QString(e.message()).remove(route));
        }
        const QString pib = server::ApiClient::valueText(reply.value(QStringLiteral("firma")).toObject().value(QStringLiteral("pib")));
        bool listed = false;
        for (const QJsonValue& entry : reply.value(QStringLiteral("racuni")).toArray()) {
            try {
                // Once a match is found, the short circuit keeps later entries from being
                // normalised. An entry that throws leaves listed at its earlier value.
                listed = listed
                    || BankStatement::normalizeAccount(entry.toObject().value(QStringLiteral("racun")).toString()) == statement.account();
            } catch (const BankFormatError&) {
                // a listed account of another form is not the statement's
            }
        }
        static const QRegularExpression nineDigits(QStringLiteral("^[0-9]{9}$"));
        // Both must hold: the statement's account is among those the register lists for the firm,
        // and the PIB has nine digits. A well-formed PIB alone does not show that the account is
        // the firm's.
        if (!listed || !nineDigits.match(pib).hasMatch())
            throw BankFormatError(QStringLiteral("NBS nije potvrdio PIB vlasnika računa izvoda."));
        document.set(QStringLiteral("pib"), pib);
        document.set(QStringLiteral("pib_source"), "NBS");
    }
    // importPdf later compares this hash with the file to notice a change made after reading.
    document.set(QStringLiteral("pdf_sha256"), sha256(readFile(path)));
    return BankStatement(std::move(document));
}

QFuture<BankStatement> BankStatementRepository::readPdf(const QString& path, ParsedCallback onParsed) const
{
    const BankStatementRepository self = *this;
    return runAsync([self, path, onParsed] { return self.readPdfNow(path, onParsed); });
}

void BankStatementRepository::archiveDeletedCache(const QString& account, const QString& number) const
{
    const QString normal = BankStatement::normalizeAccount(account);
    // The number becomes part of a file name, so it has to be plain digits, as the firm and year
    // are.
    if (!plainDigits(number))
        throw BankFormatError(QStringLiteral("Neispravan broj izvoda za lokalni keš."));
    const QDir cache(cacheDirectory());
    const QString name = normal + u'-' + m_session.posGod + u'-' + number + QStringLiteral(".json");
    // Nothing cached is a normal case, for example a statement imported on another computer, and
    // ends without an error.
    if (!QFile::exists(cache.filePath(name)))
        return;
    // The time in the new name keeps earlier archives apart, since QFile::rename does not
    // overwrite: "X.json" becomes "X.json.deleted." and a number. The new name no longer ends in
    // .json, so importPdf does not find it.
    if (!QFile::rename(cache.filePath(name), cache.filePath(name + QStringLiteral(".deleted.") + microseconds())))
        throw BankServiceError(QStringLiteral("Lokalni JSON izvoda nije moguće skloniti."));
}

void BankStatementRepository::_verifyCompanion(const QList<BankPdfPage>& pages, const BankStatement& companion)
{
    BankCompanionChecks::verifyCompanion(pages, companion);
}

} // namespace zuv
