// Help editing on the server: only the maker's support identity opens, saves and previews topics;
// a save stores the cleaned RTF and its PDF under DOC/Help, updates the index and shows up in the
// signed manifest; a stale revision is refused and nothing is written.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_json.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUuid>

#include <functional>
#include <vector>

using namespace zuv;

namespace {

using test::ServerAnswer;

// Fixture for the help routes. The support session is made once and shared by all the tests. Each
// test works on a topic id of its own, because a save with a null revision passes only while that
// topic has no stored RTF.
class HelpEditing : public test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base one, so the base set-up runs only because it is
        // called here. It has to come first, since sessionOf reads s_server.
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A failed ASSERT in the base set-up only returns from that function. Without this check
        // sessionOf would go on to use a server that may not have started.
        if (HasFatalFailure())
            return;
        // The maker's support signs in on its own server; here its session is put in place.
        s_support = sessionOf(QStringLiteral("00000"));
    }
    // A session of the user put straight into the server's store; its token.
    static QString sessionOf(const QString& userId)
    {
        // The table gets the SHA-256 of the token in hex, while the caller gets the token itself,
        // which is what a request must carry. The user id is stored exactly as passed, so a test
        // can open a session for odd ids such as " 00000". The session runs for 3600 seconds.
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        sql::Database central(QDir(s_server->dataDir()).filePath(QStringLiteral("central.db")));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        central.execute(QStringLiteral("INSERT INTO sessions(token_hash, user_id, oper_id, created, expires) VALUES(?,?,?,?,?)"),
                        {QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex()), userId,
                         QStringLiteral("00"), now, now + 3600});
        return token;
    }
    static ServerAnswer help(const QString& action, const QJsonObject& body, const QString& token)
    {
        // Adds the fields common to every help call; insert replaces a field of the same name in
        // the body. edit_requested is true for refused callers too, so the tests show that asking
        // to edit gives no right to it.
        QJsonObject full = body;
        full.insert(QStringLiteral("firm_id"), QString());
        full.insert(QStringLiteral("pos_god"), QString());
        full.insert(QStringLiteral("edit_requested"), true);
        return test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/local/help/") + action, full, token);
    }
    static QString rtfOf(const char* delta)
    {
        // Builds the "rtf" field the way deltaOf takes it apart: delta JSON to RTF, RTF to bytes,
        // bytes to Base64.
        return QString::fromLatin1(ZuvAopRtf::encode(zuvParseDocJson(delta).list()).toUtf8().toBase64());
    }
    static QString helpFile(const QString& name)
    {
        // An empty name gives the help folder itself, which the check for leftover files relies
        // on.
        return QDir(s_server->dataDir()).filePath(QStringLiteral("assets/DOC/Help/") + name);
    }
    static inline QString s_support;
};

} // namespace

// The steps build on one another: open an unsaved topic, save it, look at the files and the
// manifest, open it again, then try a stale save and a preview against the revision the first save
// returned.
TEST_F(HelpEditing, MakerSupportSavesATopicWhoseFilesIndexAndManifestFollowAndAStaleRevisionIsRefused)
{
    const QJsonObject topic{{"id", "eknjizenje.batch_review"}, {"title", "eKnjiženje — pregled predloga i rezultata"}};
    ServerAnswer opened = help(QStringLiteral("open"), topic, s_support);
    ASSERT_EQ(opened.status, 200) << opened.detail().toStdString();
    // Null stands for "no RTF stored yet". The save below sends it back, and the server compares
    // it as an empty revision with the empty one it uses for a missing file, so a first save is
    // accepted.
    EXPECT_TRUE(opened.body.value("revision").isNull()) << "a topic never saved";
    EXPECT_FALSE(opened.body.contains("rtf"));

    // A link to a script and an unknown attribute never reach the stored topic.
    const char* written = R"([{"insert":"Avansi","attributes":{"link":"javascript:void","onclick":"x"}},)"
                          R"({"insert":"\n","attributes":{"header":1}},{"insert":"Tekst teme.\n"}])";
    const QJsonObject document{{"protocol", 1}, {"id", "eknjizenje.batch_review"}, {"title", "eKnjiženje — pregled predloga i rezultata"}};
    ServerAnswer saved = help(QStringLiteral("save"), {{"document", document}, {"revision", QJsonValue::Null}, {"rtf", rtfOf(written)}}, s_support);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    // The base name is taken from the answer, by cutting the four characters of ".rtf", so the
    // test does not repeat the rule that turns an id into a file name. The next check proves that
    // the cut part really was ".rtf".
    const QString base = saved.body.value("source").toString().chopped(4);
    EXPECT_EQ(saved.body.value("source").toString(), base + ".rtf");
    EXPECT_EQ(saved.body.value("pdf").toString(), base + ".pdf");
    EXPECT_FALSE(base.contains(u'/'));
    const QString revision = saved.body.value("revision").toString();
    // A revision is a SHA-256 in hex: 32 bytes, two characters each, 64 in all.
    ASSERT_EQ(revision.size(), 64);

    QFile pdf(helpFile(base + ".pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    QFile index(helpFile("help_index.json"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QJsonArray topics = QJsonDocument::fromJson(index.readAll()).object().value("topics").toArray();
    EXPECT_TRUE(topics.contains(QJsonObject{{"id", "eknjizenje.batch_review"}, {"title", "eKnjiženje — pregled predloga i rezultata"}}));
    // indexWith replaces only the entry with the same canonical id and otherwise appends, so
    // entries already in the index must survive a save of another topic.
    EXPECT_TRUE(topics.contains(QJsonObject{{"id", "module:R"}, {"title", "Robno"}})) << "the demo's pages stay listed";
    // Asked with the ordinary session, not the support one: the new files must show in the
    // manifest that other users get.
    const ServerAnswer manifest = post(QStringLiteral("/rob/reports/local/assets/manifest"), {{"distribution", "common"}}, s_token);
    ASSERT_EQ(manifest.status, 200);
    const QByteArray payload = QByteArray::fromBase64(manifest.body.value("payload").toString().toLatin1());
    EXPECT_TRUE(payload.contains(("DOC/Help/" + base + ".pdf").toUtf8())) << "the signed manifest lists the new PDF";
    EXPECT_TRUE(payload.contains("DOC/Help/help_index.json"));

    // Opened again: the stored RTF with its revision, the document cleaned.
    opened = help(QStringLiteral("open"), topic, s_support);
    ASSERT_EQ(opened.status, 200);
    // Save hashes the bytes it is about to write and open hashes the bytes it reads from disk.
    // Equal values mean the file holds exactly what was saved.
    EXPECT_EQ(opened.body.value("revision").toString(), revision);
    const QString stored = QString::fromUtf8(QByteArray::fromBase64(opened.body.value("rtf").toString().toLatin1()));
    // The link and onclick are gone and "Avansi" is left without attributes, while the header
    // stays on the line break that ends its line.
    EXPECT_EQ(zuvDocJson(ZuvDocValue(ZuvAopRtf::decode(stored))),
              QByteArray(R"([{"insert":"Avansi"},{"insert":"\n","attributes":{"header":1}},{"insert":"Tekst teme.\n"}])"));

    // A save over an older revision is refused and changes nothing.
    const ServerAnswer stale = help(QStringLiteral("save"), {{"document", document}, {"revision", QString(64, u'0')}, {"rtf", rtfOf(R"([{"insert":"Drugo\n"}])")}},
                                    s_support);
    // The RTF sent is valid on purpose: save decodes the document before it compares revisions, so
    // a bad one would end in 400 and never reach this check.
    EXPECT_EQ(stale.status, 409);
    EXPECT_FALSE(stale.detail().isEmpty());
    EXPECT_EQ(help(QStringLiteral("open"), topic, s_support).body.value("revision").toString(), revision);

    // The preview draws and stores nothing.
    const ServerAnswer preview = help(QStringLiteral("preview"), {{"document", document}, {"rtf", rtfOf(R"([{"insert":"Proba\n"}])")}}, s_support);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    // In a preview answer "pdf" holds the document itself in Base64; in a save answer the same
    // field is a file name.
    EXPECT_TRUE(QByteArray::fromBase64(preview.body.value("pdf").toString().toLatin1()).startsWith("%PDF"));
    EXPECT_EQ(help(QStringLiteral("open"), topic, s_support).body.value("revision").toString(), revision);
}

TEST_F(HelpEditing, EveryoneElseIsRefusedWhateverTheWorkstationAsksAndBadDocumentsSayWhy)
{
    // The demo's page of the goods module, which nobody here may change.
    auto stored = [] {
        // A file that cannot be opened reads as empty. The check for the RTF header below
        // therefore matters: without it, two failed reads would compare equal and the "unchanged"
        // checks would prove nothing.
        QFile file(helpFile("help_robno.rtf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = stored();
    ASSERT_TRUE(before.startsWith("{\\rtf1")) << "the demo carries its help pages";
    EXPECT_TRUE(QFile::exists(helpFile("help_robno.pdf")));
    const QJsonObject document{{"protocol", 1}, {"id", "module:R"}, {"title", "Robno"}};
    for (const char* action : {"open", "save", "preview"}) {
        const ServerAnswer refused = help(QString::fromLatin1(action),
                                          {{"id", "module:R"}, {"title", "Robno"}, {"document", document},
                                           {"revision", QJsonValue::Null}, {"rtf", rtfOf(R"([{"insert":"x\n"}])")}},
                                          s_token);
        // The body carries the fields of all three actions, so the refusal cannot come from a
        // missing one. The null revision would be stale for this stored topic, but the identity is
        // checked first, hence 403 and not 409.
        EXPECT_EQ(refused.status, 403) << action;
        EXPECT_EQ(refused.detail(), QStringLiteral("Uputstva uređuje samo podrška proizvođača.")) << action;
    }
    // The support's id is compared as it is: a shorter id is not "00000" filled out with zeros.
    for (const char* user : {"0", "00", "000", "0000", " 00000", "000000"}) {
        // The list also holds an id with a leading space and one with six zeros, which would pass
        // if ids were trimmed or compared as numbers.
        const ServerAnswer refused = help(QStringLiteral("open"), {{"id", "module:R"}, {"title", "Robno"}}, sessionOf(QString::fromLatin1(user)));
        EXPECT_EQ(refused.status, 403) << '"' << user << '"';
    }
    EXPECT_EQ(stored(), before);

    // Each entry fails at its own point in deltaOf: the first is not Base64, the second decodes to
    // text that is not RTF, the third is RTF with a picture. The last two are refused by the RTF
    // decoder, whose message is passed on with status 400.
    const struct
    {
        QString rtf;
        const char* detail;
    } bad[] = {
        {QStringLiteral("@@@"), "RTF dokument nije ispravan Base64 zapis."},
        {QString::fromLatin1(QByteArray("nije rtf").toBase64()), "Fajl nije RTF dokument"},
        {QString::fromLatin1(QByteArray("{\\rtf1 {\\pict 00}}").toBase64()),
         "RTF sadrži slike, objekte, spojene ili ugnježdene ćelije. Original nije promenjen."},
    };
    for (const auto& b : bad) {
        // The null revision does not match the stored page, yet 400 is expected, because the
        // document is decoded before revisions are compared. Swapping those steps in save would
        // turn these answers into 409.
        const ServerAnswer answer = help(QStringLiteral("save"), {{"document", document}, {"revision", QJsonValue::Null}, {"rtf", b.rtf}}, s_support);
        EXPECT_EQ(answer.status, 400) << b.detail;
        EXPECT_EQ(answer.detail(), QString::fromUtf8(b.detail));
    }
    EXPECT_EQ(stored(), before);
}

// A first save puts all three files in place. Each case then takes a snapshot, blocks one target,
// tries a save, checks that nothing moved, and mends the target for the next round.
TEST_F(HelpEditing, ASaveWritesThePdfTheRtfAndTheIndexAllOrNone)
{
    const QJsonObject topic{{"id", "robno.kalkulacija_svih"}, {"title", "Kalkulacija"}};
    const QJsonObject document{{"protocol", 1}, {"id", "robno.kalkulacija_svih"}, {"title", "Kalkulacija"}};
    ServerAnswer saved = help(QStringLiteral("save"), {{"document", document}, {"revision", QJsonValue::Null}, {"rtf", rtfOf(R"([{"insert":"Prvo\n"}])")}},
                              s_support);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QString base = saved.body.value("source").toString().chopped(4);
    // Gives empty bytes for anything that cannot be opened as a file, including a folder standing
    // in the PDF's place.
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString pdf = helpFile(base + ".pdf");
    const QString rtf = helpFile(base + ".rtf");
    const QString index = helpFile("help_index.json");

    // Each case breaks one of the three places: the save fails and leaves all three as they were.
    struct Case
    {
        // The name is also put into the title of the attempted save, so finding it in the index
        // would show that the new index got in.
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    // chattr's immutable flag: a file that reads but that not even root may replace.
    auto immutable = [](const QString& path, bool on) {
        QProcess chattr;
        chattr.start(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path});
        // False if chattr cannot be started, takes over ten seconds or exits with an error, for
        // example when the process lacks the right to set the flag.
        return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
    };
    // Only the RTF case sets this. The loop sets it back to true after reporting a failure, so
    // that the next case still runs.
    bool lockable = true;
    const std::vector<Case> cases{
        // The RTF may be read but not replaced: the PDF before it must not change either.
        {"rtf that cannot be replaced", [&] { lockable = immutable(rtf, true); }, [&] { immutable(rtf, false); }},
        // The PDF's place taken by a folder: it cannot be moved in, so the RTF and index go back.
        {"pdf place taken by a folder",
         [&] {
             // The PDF is last in the list save hands to writeAll. The folder is noticed there
             // when the new RTF and index already wait as ".new" files, so this case also checks
             // that those are removed.
             QFile::rename(pdf, pdf + ".kept");
             ASSERT_TRUE(QDir().mkpath(pdf + "/inside"));
         },
         [&] {
             // The folder has to go first: QFile::rename does not replace something that already
             // exists.
             QDir(pdf).removeRecursively();
             QFile::rename(pdf + ".kept", pdf);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fetched anew for each case, so that the save gets past the revision check and reaches
        // writeAll; a stale value would end in 409 instead of 500.
        const QString revision = help(QStringLiteral("open"), topic, s_support).body.value("revision").toString();
        const QByteArray pdfBefore = read(pdf);
        const QByteArray rtfBefore = read(rtf);
        const QByteArray indexBefore = read(index);
        c.breakIt();
        if (!lockable) {
            lockable = true;
            ADD_FAILURE() << "chattr could not lock the file";
            continue;
        }
        // Taken after the break, since that is the state the failed save must leave. In the folder
        // case the PDF reads as empty here, unlike in pdfBefore.
        const QByteArray brokenPdf = read(pdf);
        const QByteArray brokenRtf = read(rtf);
        const QJsonObject renamed{{"protocol", 1}, {"id", "robno.kalkulacija_svih"}, {"title", QStringLiteral("Kalkulacija — ") + c.name}};
        const ServerAnswer answer = help(QStringLiteral("save"), {{"document", renamed}, {"revision", revision}, {"rtf", rtfOf(R"([{"insert":"Drugo\n"}])")}},
                                         s_support);
        // Looks for traces of the new content before any comparison, so a failure tells which file
        // got through; the flags print in the order index, RTF, PDF.
        const bool indexNew = read(index).contains(c.name);
        const bool rtfNew = read(rtf).contains("Drugo");
        const bool pdfNew = read(pdf).startsWith("%PDF") && read(pdf) != pdfBefore;
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.detail(), QStringLiteral("Tema pomoći ne može da se sačuva."));
        EXPECT_FALSE(indexNew || rtfNew || pdfNew) << indexNew << rtfNew << pdfNew;
        EXPECT_EQ(read(index), indexBefore);
        EXPECT_EQ(read(pdf), brokenPdf);
        EXPECT_EQ(read(rtf), brokenRtf);
        // Nothing is left beside the files.
        const QStringList left = QDir(helpFile({})).entryList({base + ".*.new", base + ".*.old", "help_index.json.*"}, QDir::Files);
        // Temporary files are named after their target plus a random mark and ".new" or ".old",
        // which the patterns cover. The PDF set aside as ".kept" matches none of them.
        EXPECT_TRUE(left.isEmpty()) << left.join(u',').toStdString();
        c.mendIt();
        EXPECT_EQ(read(pdf), pdfBefore);
        EXPECT_EQ(read(rtf), rtfBefore);
    }
    // Mended, the same save goes through.
    const QString revision = help(QStringLiteral("open"), topic, s_support).body.value("revision").toString();
    // The revision just read still fits, because the failed saves left the stored RTF alone.
    saved = help(QStringLiteral("save"), {{"document", document}, {"revision", revision}, {"rtf", rtfOf(R"([{"insert":"Treće\n"}])")}}, s_support);
    EXPECT_EQ(saved.status, 200) << saved.detail().toStdString();
}

TEST_F(HelpEditing, AnIndexThatCannotBeReadIsKeptAndTheSaveRefusedWithItsReason)
{
    const QJsonObject topic{{"id", "robno.indeks"}, {"title", "Indeks"}};
    const QJsonObject document{{"protocol", 1}, {"id", "robno.indeks"}, {"title", "Indeks"}};
    // Opens the topic before every save, so the revision is current: null the first time, a hash
    // later. A 409 can then come only from the index.
    const auto save = [&] {
        const QJsonValue revision = help(QStringLiteral("open"), topic, s_support).body.value("revision");
        return help(QStringLiteral("save"), {{"document", document}, {"revision", revision}, {"rtf", rtfOf(R"([{"insert":"Tekst\n"}])")}},
                    s_support);
    };
    ASSERT_EQ(save().status, 200) << "a first save makes the index";
    const QString index = helpFile("help_index.json");
    QFile kept(index);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray good = kept.readAll();
    kept.close();
    // One sample for each condition in indexWith: text that does not parse, an object whose
    // "topics" is not an array, and valid JSON that is not an object.
    for (const QByteArray& broken : {QByteArray("{ne json"), QByteArray(R"({"topics": 5})"), QByteArray("[]")}) {
        SCOPED_TRACE(broken.toStdString());
        QFile file(index);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        // Closing flushes the buffered bytes, so the server reads the broken index and not an
        // empty file.
        file.close();
        const ServerAnswer refused = save();
        EXPECT_EQ(refused.status, 409);
        // A stale revision also answers 409, so the text is what tells the two refusals apart.
        EXPECT_EQ(refused.detail(), QStringLiteral("Indeks pomoći (help_index.json) na serveru nije ispravan; tema nije sačuvana, "
                                                   "a indeks je ostao kakav je bio."));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), broken) << "the index is kept as it was";
        file.close();
    }
    // Puts the good index back for tests that use the same data folder afterwards. The bytes are
    // flushed when the QFile is destroyed at the end of the test.
    QFile restore(index);
    ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
    restore.write(good);
}
