// The owner's ZUV.INI against the real zuv_server: the base shown until the first save makes the
// owner's copy, entries with their types and base values, the table of document names and codes,
// stale revisions, other operators and values that would break the file refused, reset.

#include "testing/zuv_server_test_call.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Holds one value for each type checked below: boolean, date, number and array. The comment line
// is there to show that a save keeps it, and the table stands in a section to show that its ids
// take no prefix.
const QByteArray kBase = "[OPSTE]\r\nFIRMA=Demo\r\nAUTO_KNJIZENJE=.T.\r\nPOCETAK=01.01.2026\r\nDECIMALA=2\r\n"
                         "// komentar ostaje\r\n[DOKUMENTI]\r\nNazivi_dokumenata={\"Faktura\",\"Otpremnica\"}\r\n"
                         "Oznake_dokumenata={\"F\",\"O\"}\r\n";

// The tests talk to a running server over HTTP, and the base file is placed straight into its data
// folder.
class ZuvIniEndpoints : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Hides the suite's own setup, so it must call that first: s_server is used right after for
    // the data folder.
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        const QString folder = QDir(s_server->dataDir()).filePath(QStringLiteral("assets/SYS/FIRMA_") + ZuvServerProcess::demoFirmId());
        QDir().mkpath(folder);
        // Closed when it goes out of scope, so the whole text is on disk before the first request.
        QFile f(folder + QStringLiteral("/ZUV.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kBase);
    }
    // The default token is taken anew at each call, so it is the one set during the suite's setup
    // and not an earlier empty one.
    static test::ServerAnswer load(const QString& token = s_token)
    {
        return test::call(s_server->url(), "GET", QStringLiteral("/rob/ui/zuv-ini?") + test::demoFirmQuery(), {}, token);
    }
    // Returns the answer whatever its status, so the same helper serves the accepted saves and the
    // refusals.
    static test::ServerAnswer save(const QJsonObject& body, const QString& token = s_token)
    {
        return test::call(s_server->url(), "POST", QStringLiteral("/rob/ui/zuv-ini?") + test::demoFirmQuery(), body, token);
    }
    // An unknown id gives an empty object; a check on it then fails on an empty string and the
    // test goes on.
    static QJsonObject entry(const QJsonObject& doc, const QString& id)
    {
        for (const QJsonValue& e : doc.value(QStringLiteral("entries")).toArray())
            if (e.toObject().value(QStringLiteral("id")).toString() == id)
                return e.toObject();
        return {};
    }
    // Turns the entries into the object a save expects under "values", as a client does that sends
    // the whole form back.
    static QJsonObject valuesOf(const QJsonObject& doc)
    {
        QJsonObject values;
        for (const QJsonValue& e : doc.value(QStringLiteral("entries")).toArray())
            values.insert(e.toObject().value(QStringLiteral("id")).toString(), e.toObject().value(QStringLiteral("value")).toString());
        return values;
    }
};

} // namespace

// One test, because the steps build on each other: the revision goes from 0 to 1 with the save,
// stays 1 through the refusals and becomes 2 with the reset.
TEST_F(ZuvIniEndpoints, TheOwnersCopyComesWithTheFirstSaveAndGoesWithReset)
{
    const test::ServerAnswer base = load();
    ASSERT_EQ(base.status, 200) << base.detail().toStdString();
    const QJsonObject doc = base.body;
    EXPECT_EQ(doc.value(QStringLiteral("source")).toString(), QStringLiteral("base"));
    EXPECT_EQ(doc.value(QStringLiteral("revision")).toString(), QStringLiteral("0"));
    EXPECT_EQ(doc.value(QStringLiteral("owner_id")).toString(), ZuvServerProcess::demoUserId());
    EXPECT_TRUE(doc.value(QStringLiteral("can_write")).toBool());
    // The other operator gets the document too, but marked as not writable.
    EXPECT_FALSE(load(s_token01).body.value(QStringLiteral("can_write")).toBool()) << "only the main operator writes";
    EXPECT_EQ(entry(doc, QStringLiteral("opste.auto_knjizenje")).value(QStringLiteral("type")).toString(), QStringLiteral("boolean"));
    EXPECT_EQ(entry(doc, QStringLiteral("opste.pocetak")).value(QStringLiteral("type")).toString(), QStringLiteral("date"));
    EXPECT_EQ(entry(doc, QStringLiteral("opste.decimala")).value(QStringLiteral("type")).toString(), QStringLiteral("number"));
    // The key stands under [DOKUMENTI], yet its id has no "dokumenti." in front.
    EXPECT_EQ(entry(doc, QStringLiteral("nazivi_dokumenata")).value(QStringLiteral("type")).toString(), QStringLiteral("array"));
    // The id is in lower case while the section keeps the spelling of the file.
    EXPECT_EQ(entry(doc, QStringLiteral("opste.firma")).value(QStringLiteral("section")).toString(), QStringLiteral("OPSTE"));
    EXPECT_EQ(doc.value(QStringLiteral("documents")).toArray(),
              (QJsonArray{QJsonObject{{"name", "Faktura"}, {"code", "F"}}, QJsonObject{{"name", "Otpremnica"}, {"code", "O"}}}));
    EXPECT_TRUE(doc.value(QStringLiteral("document_error")).toString().isEmpty());
    EXPECT_EQ(doc.value(QStringLiteral("sections")).toObject().value(QStringLiteral("OPSTE")).toObject().value(QStringLiteral("DECIMALA")).toString(),
              QStringLiteral("2"));

    // A save: values and the table, the base values stay the defaults.
    QJsonObject values = valuesOf(doc);
    // The values still carry the old table with two items. The save must prefer "documents", which
    // is why three rows are expected below.
    values.insert(QStringLiteral("opste.auto_knjizenje"), QStringLiteral(".F."));
    const test::ServerAnswer saved =
        save({{"operation", "save"},
              {"revision", "0"},
              {"values", values},
              {"documents", QJsonArray{QJsonObject{{"name", "Faktura"}, {"code", "F"}}, QJsonObject{{"name", "Račun"}, {"code", "r"}},
                                       QJsonObject{{"name", "Otpremnica"}, {"code", "R"}}}}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body.value(QStringLiteral("source")).toString(), QStringLiteral("owner"));
    EXPECT_EQ(saved.body.value(QStringLiteral("revision")).toString(), QStringLiteral("1"));
    EXPECT_EQ(entry(saved.body, QStringLiteral("opste.auto_knjizenje")).value(QStringLiteral("value")).toString(), QStringLiteral(".F."));
    // The default comes from the firm's file, so it stays .T. after the owner's value has become
    // .F.
    EXPECT_EQ(entry(saved.body, QStringLiteral("opste.auto_knjizenje")).value(QStringLiteral("default")).toString(), QStringLiteral(".T."));
    EXPECT_EQ(saved.body.value(QStringLiteral("documents")).toArray().size(), 3);
    // A save rewrites the lines of entries and leaves the others where they are.
    EXPECT_TRUE(saved.body.value(QStringLiteral("text")).toString().contains(QStringLiteral("// komentar ostaje")));
    // The key keeps its capital letter from the base file, and "r" beside "R" shows that case
    // makes two codes.
    EXPECT_TRUE(saved.body.value(QStringLiteral("text")).toString().contains(QStringLiteral("Oznake_dokumenata={\"F\",\"r\",\"R\"}")));
    EXPECT_TRUE(QFile::exists(QDir(s_server->dataDir()).filePath(QStringLiteral("zuv_ini/") + ZuvServerProcess::demoUserId() + QStringLiteral("/ZUV.INI"))));
    // A separate request shows that the revision was stored and not just returned.
    EXPECT_EQ(load().body.value(QStringLiteral("revision")).toString(), QStringLiteral("1"));

    // Refused: a stale revision, another operator, a value of two lines, a table that does not hold.
    const struct
    {
        // Each row names the revision that lets it reach its own check. The first sends the old
        // "0"; the others send the current "1", else those from the main operator with a valid
        // operation would end in 409 instead of their own refusal.
        QJsonObject body;
        QString token;
        int status;
        QString detail;
    } refused[] = {
        {{{"operation", "save"}, {"revision", "0"}, {"values", values}}, s_token, 409,
         QStringLiteral("ZUV.INI je u međuvremenu izmenjen. Ponovo učitajte podešavanja.")},
        {{{"operation", "save"}, {"revision", "1"}, {"values", values}}, s_token01, 403, QStringLiteral("ZUV.INI menja samo glavni operater vlasnika baze.")},
        {{{"operation", "save"}, {"revision", "1"}, {"values", QJsonObject{{"opste.firma", "x\n[OPSTE]\nZLO=1"}}}}, s_token, 400,
         QStringLiteral("Vrednost podešavanja FIRMA ne sme imati više redova.")},
        {{{"operation", "save"}, {"revision", "1"}, {"values", QJsonObject{{"nema", "1"}}}}, s_token, 400, QStringLiteral("Nepoznato podešavanje: nema")},
        {{{"operation", "save"}, {"revision", "1"}, {"documents", QJsonArray{QJsonObject{{"name", "A"}, {"code", "F"}}, QJsonObject{{"name", "B"}, {"code", "F"}}}}},
         s_token, 400, QStringLiteral("Dokument 2: Oznaka već postoji.")},
        {{{"operation", "save"}, {"revision", "1"}, {"documents", QJsonArray{QJsonObject{{"name", "A"}, {"code", "="}}}}}, s_token, 400,
         QStringLiteral("Dokument 1: Oznaka mora biti jedan znak.")},
        {{{"operation", "x"}, {"revision", "1"}}, s_token, 400, QStringLiteral("Nepoznata radnja nad ZUV.INI.")},
    };
    // The texts are compared as well as the status, since several rows share 400 and the status
    // alone would not show which check refused them. The row with two lines expects the key FIRMA
    // in its message, not the id "opste.firma".
    for (const auto& r : refused) {
        const test::ServerAnswer a = save(r.body, r.token);
        EXPECT_EQ(a.status, r.status) << r.detail.toStdString();
        EXPECT_EQ(a.detail(), r.detail);
    }
    // None of the refusals may have written anything; the reset below also needs the revision to
    // be 1 still.
    EXPECT_EQ(load().body.value(QStringLiteral("revision")).toString(), QStringLiteral("1"));

    const test::ServerAnswer reset = save({{"operation", "reset"}, {"revision", "1"}});
    ASSERT_EQ(reset.status, 200) << reset.detail().toStdString();
    EXPECT_EQ(reset.body.value(QStringLiteral("source")).toString(), QStringLiteral("base"));
    // The number goes on to 2 although the base is shown again, so pages loaded at revision 0 or 1
    // stay stale.
    EXPECT_EQ(reset.body.value(QStringLiteral("revision")).toString(), QStringLiteral("2"));
    // With the owner's copy gone, the value .F. saved above gives way to the one in the firm's
    // file.
    EXPECT_EQ(entry(reset.body, QStringLiteral("opste.auto_knjizenje")).value(QStringLiteral("value")).toString(), QStringLiteral(".T."));
}
