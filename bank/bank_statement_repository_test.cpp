// The statement repository against the real zuv_server: imports with the local cache, the PDF of a
// stored statement from the cache or the server, a refresh over a fresh reading, and the archive
// of a deleted statement's JSON.

#include "bank/bank_statement_repository.h"

#include "app/server/server_test_support.h"
#include "bank/bank_test_support.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// The sample PDFs name this PIB as owner and session() gives the same one to the firm. An import
// passes the ownership check only while the two agree, so the refusal test changes the session's
// side.
const QString kDemoPib = QStringLiteral("101234569");
// The full form with a 13-digit middle part. pdf() strips the hyphens to get 170000000010003721,
// and the archive test also uses the short form 170-100037-21 for the same account.
const QString kAccount = QStringLiteral("170-0000000100037-21");

// Lowercase hex, the form in which `pdf_sha256` is compared as text throughout these tests.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Waits for the future and turns its outcome into text, so that a refusal can be compared with the
// exact message a user would see. waitForFinished() rethrows what the task threw. An exception
// that is not an AppError passes through and fails the test, and success gives "<no error>", which
// cannot be mistaken for an empty message.
template <typename T>
QString failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
        return QStringLiteral("<no error>");
    } catch (const AppError& error) {
        return error.message();
    }
}

// A file that cannot be opened reads as empty bytes, so a missing cache file shows up as a failed
// comparison with the expected content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content of an existing file, which the tests use to change a PDF after its
// reading or to spoil a cached copy. The assertion leaves only this function: the failure is
// recorded, but the calling test runs on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// One server and one LOCALAPPDATA folder serve the whole suite, so statements imported by one test
// are still there for the next. Each importing test therefore uses its own statement number (51,
// 52, 53, 54 and 23). A new test that reuses one of them for this account could meet a duplicate
// or a conflict instead of a first import.
class BankStatementRepositoryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_appData = new QTemporaryDir();
        // Set before the server starts and before a test builds a repository, so whatever looks
        // the variable up from here on gets the temporary folder instead of the user's own.
        qputenv("LOCALAPPDATA", s_appData->path().toUtf8());
        s_server = new ZuvServerProcess();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_appData;
        qunsetenv("LOCALAPPDATA");
    }

    // Logs in anew on each call and points both server addresses at the test server. The year 2026
    // matches the dates of the statements that get imported. Tests that need a bad session take
    // this one and change a single field, so a refusal can be traced to that field.
    static AppSession session(const QString& oper = QStringLiteral("00"))
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = oper;
        s.token = server::test::login(*s_server, oper);
        s.masterServerUrl = s_server->url();
        s.workServerUrl = s_server->url();
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.storedFirmPib = kDemoPib;
        s.posGod = QStringLiteral("2026");
        s.deviceId = QStringLiteral("test-device");
        return s;
    }

    // A statement as readPdf leaves it for that PDF: the reader's document, the checks of the
    // exports beside it, where its PIB came from and its digest. The server reads the PDF again.
    static BankStatement statement(const QByteArray& pdf, const BankList& checks = {})
    {
        BankMap d = BankPdfReader::read(loadBankPdfBytes(pdf, QStringLiteral("izvod.pdf"))).document();
        // The digest belongs to the bytes given here, not to a file on disk. Passing other bytes
        // than the file holds is how a test imitates a PDF that changed after it was read.
        d.set("companion_checks", checks).set("pib_source", "PDF").set("pdf_sha256", sha256(pdf));
        return BankStatement(d);
    }

    // Writing the same name twice within a test overwrites the first file. Companions are placed
    // in the same folder under the same base name, as with raif.pdf and raif.xml.
    QString pdfFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(m_files.path()).filePath(name);
        write(path, bytes);
        return path;
    }

    // The PDF of a one-item statement of that number in the ProCredit information layout; two PDFs
    // of one number differ by their opening balance.
    static QByteArray pdf(const QString& number, qint64 opening = 100)
    {
        test::BankSampleStatement s;
        s.account = QString(kAccount).remove(u'-');
        s.number = number;
        s.date = QStringLiteral("2026-05-04");
        s.pib = kDemoPib;
        s.companyName = QStringLiteral("Demo Trgovina d.o.o.");
        s.openingMinor = opening;
        // The item is filled by position, so a change in the member order of the sample item has
        // to be followed here.
        s.items = {{QStringLiteral("Mlekara Zlatibor d.o.o."), QStringLiteral("160000000010000097"), QStringLiteral("Uplata"),
                    QStringLiteral("189"), QString(), s.date, 0, 12345}};
        return test::bankSamplePdf(test::bankSampleInformation(s, test::BankInformationBank::ProCredit).pages);
    }

    // Static because the suite's setup runs before a fixture object exists, and raw pointers so
    // that TearDownTestSuite decides when each one goes: the server first, then the folder.
    static inline QTemporaryDir* s_appData = nullptr;
    static inline ZuvServerProcess* s_server = nullptr;
    // Belongs to one test: the framework builds a new fixture for each, so the source files vanish
    // with it while the cache and the server's data stay.
    QTemporaryDir m_files;
};

} // namespace

TEST_F(BankStatementRepositoryTest, AnImportWritesTheCacheAndARepeatIsADuplicate)
{
    const BankStatementRepository repository(session());
    const QByteArray bytes = pdf("51");
    const QString path = pdfFile("izvod.pdf", bytes);
    const BankStatement read = statement(bytes);

    // result() blocks until the import is done, so the cache files can be inspected right after
    // it.
    const BankMap first = repository.importPdf(path, read).result();
    ASSERT_NE(first.find("duplicate"), nullptr);
    EXPECT_FALSE(first.find("duplicate")->toBool());
    const QDir cache(repository.cacheDirectory());
    EXPECT_EQ(readAll(cache.filePath(read.basename() + ".PDF")), bytes);
    EXPECT_EQ(readAll(cache.filePath(read.basename() + ".json")), bankJson(read.document()));
    // A leftover .tmp file would mean that a cache write was not carried through to its final
    // name.
    EXPECT_TRUE(cache.entryList({"*.tmp"}, QDir::Files).isEmpty());

    // The same bytes under another source, "EMAIL", still count as the same statement: a repeat is
    // answered as a duplicate and is no error.
    const BankMap again = repository.importPdf(path, read, "EMAIL").result();
    EXPECT_TRUE(again.find("duplicate")->toBool());

    // The same account, year and number with other bytes is refused here, before the server.
    const QByteArray other = pdf("51", 200);
    EXPECT_EQ(failureOf(repository.importPdf(pdfFile("drugi.pdf", other), statement(other))),
              "Isti izvod već postoji lokalno sa drugačijim PDF sadržajem.");
}

TEST_F(BankStatementRepositoryTest, AnImportIsRefusedForWhatTheReadingDoesNotVouchFor)
{
    const BankStatementRepository repository(session());
    const QByteArray bytes = pdf("52");
    const QString path = pdfFile("refused.pdf", bytes);
    // One failed check is enough to refuse the import. The message is put together from the
    // check's file name and its list of differences, one to a line.
    BankMap different;
    different.set("file", "refused.xml").set("status", "DIFFERENT").set("differences", BankList{BankValue("Završno stanje")}).set("reason", "");
    EXPECT_EQ(failureOf(repository.importPdf(path, statement(bytes, {different}))),
              "refused.xml: Razlike u odnosu na PDF:\nZavršno stanje");

    // The file changed after it was read.
    const QByteArray changed = pdf("52", 300);
    write(path, changed);
    // The file now holds the PDF with opening balance 300, while the statement carries the digest
    // of the one with 100.
    EXPECT_EQ(failureOf(repository.importPdf(path, statement(bytes))), "PDF izvoda je promenjen posle očitavanja. Ponovite uvoz.");

    // File and reading agree again here, so the firm's PIB is the one thing left that can cause
    // the refusal.
    AppSession otherFirm = session();
    otherFirm.storedFirmPib = QStringLiteral("108200006");
    EXPECT_EQ(failureOf(BankStatementRepository(otherFirm).importPdf(path, statement(changed))),
              "Izvod ne pripada izabranoj firmi (PIB: " + kDemoPib + ").");

    // An unreadable companion does not stop the import.
    BankMap unreadable;
    unreadable.set("file", "refused.txt").set("status", "UNREADABLE").set("differences", BankList()).set("reason", "");
    // This import also shows that the refusals above left no PDF in the cache. Had the first bytes
    // of number 52 been stored, these changed bytes would be refused as a local conflict, as the
    // test for number 51 shows.
    EXPECT_EQ(failureOf(repository.importPdf(path, statement(changed, {unreadable}))), "<no error>");
}

TEST_F(BankStatementRepositoryTest, AStoredPdfComesFromTheCacheWhenItMatchesAndIsFetchedAgainWhenNot)
{
    const BankStatementRepository repository(session());
    // The file name and digest come from the server's own record of B2, so the test does not
    // depend on fixed values for the demo data.
    BankMap record = repository.call("read", BankMap().set("id", "B2")).result();
    const QString file = record.find("file")->text();
    const QString expected = record.find("pdf_sha256")->text();
    BankMap reference;
    reference.set("id", "B2").set("file", file).set("pdf_sha256", expected);

    const QByteArray fetched = repository.pdfBytes(reference).result();
    EXPECT_EQ(sha256(fetched), expected);
    const QString cached = QDir(repository.cacheDirectory()).filePath(file + ".PDF");
    EXPECT_EQ(readAll(cached), fetched);

    // A valid cached copy needs no server.
    AppSession offline = session();
    // The session has already logged in to the real server; just the work address is replaced, by
    // a local port where no server is expected. A result can then only come from the cache.
    offline.workServerUrl = QStringLiteral("http://127.0.0.1:9");
    EXPECT_EQ(BankStatementRepository(offline).pdfBytes(reference).result(), fetched);

    // A cached copy of other bytes is replaced by the server's.
    write(cached, pdf("59"));
    EXPECT_EQ(repository.pdfBytes(reference).result(), fetched);
    EXPECT_EQ(readAll(cached), fetched);

    // Separators, parent folders, a space and an empty name are all refused. The offline session
    // proves that the check comes before any request: a name that got through would end in a
    // connection failure with another message.
    for (const char* bad : {"a b", "../x", "a\\b", "..", ""}) {
        BankMap named = reference;
        named.set("file", bad);
        EXPECT_EQ(failureOf(BankStatementRepository(offline).pdfBytes(named)), "Neispravan naziv PDF izvoda.") << bad;
    }
    BankMap missing = reference;
    // The name "nema" is well formed but not in the cache, so the request reaches the server,
    // whose 404 is passed on in the message.
    missing.set("id", "B999").set("file", "nema");
    EXPECT_EQ(failureOf(repository.pdfBytes(missing)), "PDF izvoda nije dostupan (HTTP 404).");
}

TEST_F(BankStatementRepositoryTest, ARefreshSendsTheNewReadingAndRenewsTheCache)
{
    const BankStatementRepository repository(session());
    // Imported with the export that lay beside it; read again, the stored PDF stands alone.
    const QByteArray bytes = pdf("54");
    BankMap match;
    // The stored document carries this check, whereas the fresh reading below has an empty list.
    // That difference alone makes the first refresh count as a change, although the PDF is the
    // same.
    match.set("file", "izvod54.xml").set("status", "MATCH").set("differences", BankList());
    const BankMap imported = repository.importPdf(pdfFile("izvod54.pdf", bytes), statement(bytes, {match})).result();
    const QString id = imported.find("id")->text();
    QString readFrom;
    // Stands in for the real reading and notes the path it was given, so the test can check both
    // the bytes handed over and the removal of their folder afterwards.
    const auto reader = [&](const QString& path) {
        readFrom = path;
        EXPECT_EQ(sha256(readAll(path)), sha256(bytes));
        return statement(readAll(path));
    };
    const BankMap reply = repository.refreshPdf(id, reader).result();
    EXPECT_FALSE(reply.find("unchanged")->toBool());
    EXPECT_EQ(reply.find("cache_warning"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(readFrom).path())) << "the temporary folder stays";
    // Built without checks, exactly as the reader callback returns it, so its JSON is what the
    // renewed cache must hold.
    const BankStatement renewed = statement(bytes);
    EXPECT_EQ(readAll(QDir(repository.cacheDirectory()).filePath(renewed.basename() + ".json")), bankJson(renewed.document()));

    // The server now holds this very reading, so a second refresh finds nothing to change.
    const auto refreshed = repository.refreshPdf(id, reader).result();
    EXPECT_TRUE(refreshed.find("unchanged")->toBool());
    // The earlier cached JSON was archived, not lost.
    EXPECT_FALSE(QDir(repository.cacheDirectory()).entryList({renewed.basename() + ".json.deleted.*"}).isEmpty());
}

TEST_F(BankStatementRepositoryTest, ArchivingMovesOnlyTheCachedJson)
{
    const BankStatementRepository repository(session());
    const QByteArray bytes = pdf("53");
    const BankStatement read = statement(bytes);
    // Rethrows a failed import, which ends the test here instead of letting the checks below fail
    // for a missing file.
    repository.importPdf(pdfFile("archive.pdf", bytes), read).waitForFinished();
    const QDir cache(repository.cacheDirectory());

    // The short account form must lead to the same cache name as the full one the PDF was read
    // with: 100037 stands for 0000000100037.
    repository.archiveDeletedCache(QStringLiteral("170-100037-21"), QStringLiteral("53"));
    EXPECT_FALSE(cache.exists(read.basename() + ".json"));
    // Exactly one archive is expected because no other test uses number 53 for this account.
    EXPECT_EQ(cache.entryList({read.basename() + ".json.deleted.*"}).size(), 1);
    EXPECT_TRUE(cache.exists(read.basename() + ".PDF"));
    // Nothing to archive is no failure.
    EXPECT_NO_THROW(repository.archiveDeletedCache(kAccount, QStringLiteral("53")));
    // A number that is not made of digits is refused by the call itself, not through a future, so
    // the exception is checked directly.
    EXPECT_THROW(repository.archiveDeletedCache(kAccount, QStringLiteral("5a")), BankFormatError);
}

TEST_F(BankStatementRepositoryTest, ServerRefusalsAndUnsafeCacheNamesAreReported)
{
    const BankStatementRepository repository(session());
    EXPECT_EQ(failureOf(repository.call("read", BankMap().set("id", "B999"))), "Izvod ne postoji.");
    // Operator "01" logs in successfully but lacks the right to the ledger, so the refusal comes
    // from the server's check of rights and not from the login.
    EXPECT_EQ(failureOf(BankStatementRepository(session("01")).call("read", BankMap().set("id", "B1"))),
              "Nemate pravo na finansijsko knjigovodstvo.");

    AppSession escaping = session();
    // The firm and the year become parts of the cache path, and either could lead out of it. Each
    // is tried alone: the firm is put back before the year is changed, so the second exception can
    // only come from the year.
    escaping.storedFirmId = QStringLiteral("../00123");
    EXPECT_THROW(BankStatementRepository(escaping).cacheDirectory(), BankServiceError);
    escaping.storedFirmId = ZuvServerProcess::demoFirmId();
    escaping.posGod = QStringLiteral("2026/..");
    EXPECT_THROW(BankStatementRepository(escaping).cacheDirectory(), BankServiceError);
}

TEST_F(BankStatementRepositoryTest, AReadPdfCarriesItsCompanionChecksOwnerAndFingerprint)
{
    const BankStatementRepository repository(session());
    test::BankSampleStatement sample = test::bankSampleStatement(4, 160);
    // The PDF names no owner; the register lists this account for the firm with PIB 108200006.
    sample.account = QStringLiteral("160000000010000097");
    sample.number = QStringLiteral("15");
    const test::BankSamplePdfStatement pdf = test::bankSampleRaiffeisen(sample);
    const QByteArray bytes = test::bankSamplePdf(pdf.pages);
    const QString path = pdfFile("raif.pdf", bytes);
    write(QDir(m_files.path()).filePath("raif.xml"), test::bankSampleGenericXml(sample).toUtf8());
    // Atomic because the callback may run on a worker thread while the test waits for the result.
    std::atomic_int parsed = 0;
    const BankStatement read = repository.readPdf(path, [&](const BankStatement&) { ++parsed; }).result();
    // The callback must have run exactly once by the time the result is there.
    EXPECT_EQ(parsed, 1);
    EXPECT_EQ(read.document().find("pdf_sha256")->text(), sha256(bytes));
    EXPECT_EQ(read.document().find("pib")->text(), "108200006");
    EXPECT_EQ(read.document().find("pib_source")->text(), "NBS");
    // Stops the test on a wrong count, since front() on an empty list is undefined.
    ASSERT_EQ(read.companionChecks().size(), 1u);
    EXPECT_EQ(read.companionChecks().front().map().find("status")->text(), "MATCH");
}

TEST_F(BankStatementRepositoryTest, AnUnknownLayoutIsReadFromItsOneCompanionAndItsOwnerLookedUpAtNbs)
{
    const BankStatementRepository repository(session());
    test::BankSampleStatement sample = test::bankSampleStatement(3, 160);
    // An account the register lists for the firm with PIB 108200006.
    sample.account = QStringLiteral("160000000010000097");
    sample.number = QStringLiteral("15");
    // Without a PIB in the sample, the owner has to be found through the account number.
    sample.pib.clear();
    const QString path = pdfFile("nbs.pdf", test::bankUnknownLayoutPdf(sample, sample.number, "05.03.2024"));
    write(QDir(m_files.path()).filePath("nbs.xml"), test::bankSampleGenericXml(sample).toUtf8());
    const BankStatement read = repository.readPdf(path).result();
    EXPECT_TRUE(read.document().find("parser_id")->text().startsWith("paired-"));
    EXPECT_EQ(read.document().find("source_companion")->text(), "XML");
    EXPECT_EQ(read.document().find("pib")->text(), "108200006");
    EXPECT_EQ(read.document().find("pib_source")->text(), "NBS");
    // The XML was the source of the reading here, so there is no second reading to compare it with
    // and no check is recorded.
    EXPECT_FALSE(read.document().contains("companion_checks"));

    // An account the register does not list is refused.
    sample.account = test::bankSampleAccount(160, 4242);
    const QString unlisted = pdfFile("unlisted.pdf", test::bankUnknownLayoutPdf(sample, sample.number, "05.03.2024"));
    write(QDir(m_files.path()).filePath("unlisted.xml"), test::bankSampleGenericXml(sample).toUtf8());
    // The register's own refusal reaches the user in words, without the route and status.
    EXPECT_EQ(failureOf(repository.readPdf(unlisted)), "NBS nije potvrdio PIB vlasnika računa izvoda: Firma nije pronađena u registru NBS.");

    // Without a companion the PDF reader's own message stands.
    const QString alone = pdfFile("alone.pdf", test::bankUnknownLayoutPdf(sample, sample.number, "05.03.2024"));
    EXPECT_EQ(failureOf(repository.readPdf(alone)), "PDF format banke još nije pouzdano prepoznat. Dodajte istoimeni TXT/XML.");

    QFile large(QDir(m_files.path()).filePath("large.pdf"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte over 30,000,000. The file holds no PDF at all, so the message also shows that the
    // size is judged before the content.
    large.resize(30'000'001);
    large.close();
    EXPECT_EQ(failureOf(repository.readPdf(large.fileName())), "PDF je prevelik (najviše 30 MB).");
}

// A statement that arrives as pictures only is read through the real OCR program, carries its
// owner and fingerprint, and is taken by the server.
TEST_F(BankStatementRepositoryTest, AScannedStatementIsReadThroughTesseractAndImported)
{
    // execute() gives a negative code when the program cannot be started, so a missing
    // installation skips the test just as a failing one does.
    if (QProcess::execute(QStringLiteral("tesseract"), {QStringLiteral("--version")}) != 0)
        GTEST_SKIP() << "tesseract is not installed";
    const BankStatementRepository repository(session());
    // The firm's own PIB and a date in the session's year let the same statement be imported
    // further down.
    test::BankSampleStatement sample = test::bankSampleScanStatement(kDemoPib, QStringLiteral("2026-05-06"));
    sample.number = QStringLiteral("23");
    const test::BankSamplePdfStatement scan = test::bankSampleIntesaScan(sample);
    const QByteArray bytes = test::bankSampleImagePdf(scan.pages);
    const QString path = pdfFile("sken.pdf", bytes);
    const BankStatement read = repository.readPdf(path).result();
    EXPECT_EQ(read.document().find("parser_id")->text(), "pdf-intesa-image-ocr-1");
    EXPECT_EQ(read.document().find("pib_source")->text(), "PDF");
    EXPECT_EQ(read.document().find("pdf_sha256")->text(), sha256(bytes));
    EXPECT_EQ(read.items().size(), 3u);

    // The statement goes in just as readPdf returned it, which shows that its digest and owner are
    // enough for the import without help from the test.
    const BankMap imported = repository.importPdf(path, read).result();
    ASSERT_NE(imported.find("duplicate"), nullptr);
    EXPECT_FALSE(imported.find("duplicate")->toBool());
    EXPECT_EQ(readAll(QDir(repository.cacheDirectory()).filePath(read.basename() + ".PDF")), bytes);
}
