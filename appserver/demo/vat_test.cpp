// The demo firm's VAT as zuv_server serves it: its programs in the signed asset tree, signed and
// each file as the manifest says (the calculation programs the system's own texts, PDV.INI in its
// 35 lines), and the VAT fields of the tariffs and the rates by numeric tariff, also in a year
// made before they existed.

#include "appserver/demo/demo_help_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "ui/help/document/zuv_help_topic_files.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Each path here must appear in the common or the firm's manifest and also as a resource under
// :/zuv_server/demo_vat/, because the first test looks it up in both. Paths are compared as whole
// strings, folder and case included.
const QStringList kVatPrograms = {
    "APL/PDV_POPO.FRP",
    "APL/PDV_IR.FRP",   "APL/PDV_UR.FRP",   "APL/PDV_PP.FRP",   "APL/PDV_PP.CMD",
    "APL/PDV_U0.FRP",   "APL/PDV_DA.FRP",   "APL/PDV_PA.FRP",   "APL/PDV_IO.FRP",   "APL/PDV_UV.FRP",
    "APL/PDV_IZ.FRP",   "APL/PDV_MP.FRP",   "APL/PDV_PO.FRP",   "APL/PDV_SD.FRP",   "APL/PDV_SK.FRP",
    "APL/PDV_TT.FRP",
    // The POPDV detail listings of the report list.
    "APL/PDV_POPL.CMD", "APL/PDV_POPK.CMD", "APL/PDV_POPZ.CMD",
    // The page break the listings share: each page starts with its title and column headings.
    "APL/PDV_STRANA.CMD",
    // The SEF tab's input invoice list.
    "APL/PDV_TUP.CMD",
    // The recapitulation's programs and its reviews'.
    "APL/PDV_RKUP.CMD", "APL/PDV_REK.CMD", "APL/PDV_EVSG.CMD", "APL/PDV_RKRP.CMD", "APL/PDV_EDTR.CMD",
    "APL/PDV_LNKS.CMD", "APL/PDV_LNKV.CMD", "APL/PDV_LPCAL.CMD", "APL/PDV_LPSAV.CMD", "APL/PDV_PRMP.CMD",
    "APL/PDV_LPPM.CMD", "APL/PDV_RKPRP.CMD", "APL/PDV_TPP.CMD", "APL/PDV_TPPR.FRP", "APL/PDV_PRPL.CMD",
    "APL/PDV_PRCSV.CMD", "APL/PDV_LPCMP.CMD", "APL/PDV_LPMIS.CMD", "APL/PDV_LPXCL.CMD", "APL/PDV_LPFN.CMD",
    "APL/PDV_LPMEF.CMD", "APL/PDV_LPCSM.CMD", "APL/PDV_RKBN.CMD", "APL/PDV_RKSF.CMD", "APL/PDV_RKTR.CMD",
    // The recapitulation pass and the programs it calls by name.
    "APL/PDV_RKPA.CMD", "APL/PDV_PPBV.CMD", "APL/PDV_PRAH.CMD", "APL/PDV_PRAN.CMD", "APL/PDV_EPCN.CMD",
    "APL/PDV_PRKD.CMD", "APL/PDV_PRKG.CMD", "APL/PDV_XFILE.CMD", "APL/PDV_PESM.CMD", "APL/PDV_PRDF.CMD",
    "APL/PDV_TPGL.CMD", "APL/PDV_RKSA.CMD", "APL/PDV_XRED.CMD", "APL/PDV_RKPC.CMD", "APL/PDV_RKGA.CMD",
    "APL/PDV_RKLB.CMD", "APL/PDV_SNTR.CMD", "APL/PDV_RKTC.CMD", "APL/PDV_PPVL.CMD", "APL/PDV_PRNUM.CMD",
    "APL/PDV_PWNU.CMD", "APL/PDV_TPMI.CMD", "APL/PDV_EVTYP.CMD", "APL/PDV_DZRO.CMD", "APL/PDV_PRIF.CMD",
    "APL/PDV_PRCL.CMD", "APL/PDV_PPAIR.CMD", "APL/PDV_XPRO.CMD", "APL/PDV_XDATE.CMD", "APL/PDV_RKPT.CMD", "APL/PDV_TPEV.CMD", "APL/PDV_RKLS.CMD", "APL/PDV_LROLE.CMD", "APL/PDV_RKUN.CMD", "APL/PDV_LSUM.CMD",
    "SYS/POPDV.INI",    "SYS/PPPDV.INI",    "SYS/FIRMA_00123/PDV.INI"};

// Checks a detached Ed25519 signature over the label, one zero byte and the payload. It returns
// false for a key or signature of the wrong length, so an answer lacking either field (which
// decodes to zero bytes) fails here too.
bool verifies(const QByteArray& publicKey, const QByteArray& payload, const QByteArray& signature)
{
    // Constructing from a C string leaves out its terminator, so the zero byte has to be appended
    // explicitly. The payload then starts after 16 bytes, 15 of label and the separator; a
    // signature made over the payload alone does not verify.
    QByteArray labelled("ZUV-MANIFEST-V1");
    labelled.append('\0');
    labelled.append(payload);
    // libsodium takes both pointers without lengths and reads a fixed 64 and 32 bytes, so the
    // sizes must be compared before the call. The call returns 0 for a valid signature and -1
    // otherwise.
    return signature.size() == crypto_sign_BYTES && publicKey.size() == crypto_sign_PUBLICKEYBYTES
           && crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                          reinterpret_cast<const unsigned char*>(labelled.constData()), quint64(labelled.size()),
                                          reinterpret_cast<const unsigned char*>(publicKey.constData()))
                  == 0;
}

} // namespace

// Works in two stages: it gathers the hashes out of both signed manifests, then downloads each
// file and compares its bytes with its manifest hash and with a local copy. The hash ties the file
// to the signature, while the copy shows that the right text was signed.
TEST(DemoVat, TheVatProgramsAreInTheSignedTreeAndEachFileIsWhatTheSignedManifestSays)
{
    // The signatures are checked in the test's own process, so libsodium must be initialised here
    // as well as in the server. It returns 0 the first time, 1 when already initialised and -1 on
    // failure, hence the comparison with zero.
    ASSERT_EQ(sodium_init() >= 0, true);
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = server::test::login(server, QStringLiteral("00"));
    const QByteArray publicKey = QByteArray::fromBase64(
        test::call(server.url(), "GET", QStringLiteral("/rob/reports/local/assets/authority")).body.value("public_key").toString().toLatin1());

    // The firm's manifest is read second and insert replaces an existing key, so a path listed in
    // both keeps the firm's hash.
    QHash<QString, QString> listed; // path -> sha256, over the common and the firm's distribution
    for (const QJsonObject& ask : {QJsonObject{{"distribution", "common"}}, QJsonObject{{"distribution", "firm"}, {"asset_firm", "00123"}}}) {
        const test::ServerAnswer manifest = test::call(server.url(), "POST", QStringLiteral("/rob/reports/local/assets/manifest"), ask, token);
        ASSERT_EQ(manifest.status, 200) << manifest.detail().toStdString();
        // The signature covers the decoded bytes exactly as sent. They are verified before
        // parsing, since JSON written out again could differ in spacing or key order and no longer
        // match.
        const QByteArray payload = QByteArray::fromBase64(manifest.body.value("payload").toString().toLatin1());
        const QByteArray signature = QByteArray::fromBase64(manifest.body.value("signature").toString().toLatin1());
        EXPECT_TRUE(verifies(publicKey, payload, signature));
        QByteArray forged = payload;
        // Flips the lowest bit of the middle byte, so that '0' (0x30) would become '1' (0x31). The
        // length stays the same, so the refusal has to come from the signature itself and not from
        // a size check. Writing to the copy detaches it and leaves payload as it was.
        forged[forged.size() / 2] = char(forged[forged.size() / 2] ^ 1);
        EXPECT_FALSE(verifies(publicKey, forged, signature)) << "a changed manifest still verified";
        // Unparsable JSON or a missing "files" gives an empty array here and no error; the lookups
        // of the expected paths below then fail.
        for (const QJsonValue& f : QJsonDocument::fromJson(payload).object().value("files").toArray())
            listed.insert(f.toObject().value("path").toString(), f.toObject().value("sha256").toString());
    }
    for (const QString& path : kVatPrograms) {
        // Stops the test at a missing path, since value() would return an empty string for it and
        // the hash comparison would only hide the cause.
        ASSERT_TRUE(listed.contains(path)) << path.toStdString();
        const auto bytes = test::send(server.url(), "POST", QStringLiteral("/rob/reports/local/assets/file"),
                                      QJsonDocument(QJsonObject{{"path", path}}).toJson(QJsonDocument::Compact), token);
        EXPECT_EQ(bytes.status, 200) << path.toStdString();
        // The comparison is case-sensitive and toHex() writes lowercase digits, so the manifest
        // has to give its hashes in lowercase too.
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes.body, QCryptographicHash::Sha256).toHex()), listed.value(path))
            << path.toStdString();
        // The resource folder mirrors the asset tree, so the path is appended unchanged. The file
        // is opened without text mode, which keeps its line ends as they are for the byte
        // comparison.
        QFile own(QStringLiteral(":/zuv_server/demo_vat/") + path);
        ASSERT_TRUE(own.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(bytes.body, own.readAll()) << path.toStdString();
    }
    // The calculation program, its parameter reader and sub-programs are the system's own texts,
    // byte for byte, and no firm's variant stands before them.
    for (const char* name : {"PDV_OBR.IO", "PDV_GET.IO", "PDV_STSG.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD", "PDV_PPST.CMD",
                             "PDV_SPOP.CMD", "PDV_ZBIR.CMD"}) {
        const QString path = QStringLiteral("APL/") + QString::fromLatin1(name);
        ASSERT_TRUE(listed.contains(path)) << name;
        // The map holds the firm's distribution as well as the common one, so a variant listed in
        // either would be found here.
        EXPECT_FALSE(listed.contains(QStringLiteral("APL/FIRMA_00123/") + QString::fromLatin1(name))) << name;
        const auto bytes = test::send(server.url(), "POST", QStringLiteral("/rob/reports/local/assets/file"),
                                      QJsonDocument(QJsonObject{{"path", path}}).toJson(QJsonDocument::Compact), token);
        ASSERT_EQ(bytes.status, 200) << name;
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes.body, QCryptographicHash::Sha256).toHex()), listed.value(path)) << name;
        // These texts are read from the source tree at run time and not from resources, so the
        // test needs the sources at hand.
        QFile shipped(test::sourceDir() + QStringLiteral("/vat/legacy/") + QString::fromLatin1(name));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(bytes.body, shipped.readAll()) << name;
    }
    // PDV.INI in its 35-line form: one parameter a line.
    const auto ini = test::send(server.url(), "POST", QStringLiteral("/rob/reports/local/assets/file"),
                                QJsonDocument(QJsonObject{{"path", "SYS/FIRMA_00123/PDV.INI"}}).toJson(QJsonDocument::Compact), token);
    ASSERT_EQ(ini.status, 200);
    // Counts line ends, so the last of the 35 lines must be terminated as well.
    EXPECT_EQ(ini.body.count("\r\n"), 35);
    EXPECT_TRUE(ini.body.startsWith("\r\n\r\n\r\n\r\n{'4350'}\r\n{'2700'}\r\n")) << ini.body.left(80).toStdString();
}

// Checks the tariffs and rates of a newly made year first, then takes the VAT fields and the rates
// table out of the same database and expects a restarted server to bring them back.
TEST(DemoVat, TariffsCarryTheirTaxAccountsAndAYearMadeBeforeGetsTheFields)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString year2026 = server.dataDir() + QStringLiteral("/firms/00123/2026.db");
    {
        // The inner block closes this connection before the server is stopped and the file is
        // altered.
        sql::Database db(year2026, sql::Database::Mode::ReadOnly);
        EXPECT_EQ(db.query(QStringLiteral("SELECT tip, sifoj, datum, konto_u1, konto_i1 FROM s_tbr WHERE TRIM(sifra) IN ('1', '2') ORDER BY sifra")),
                  (QList<QStringList>{{"", "", "2025-01-01", "2700", "4700"}, {"", "", "2025-01-01", "2706", "4706"}}));
        // The cast orders the rows by number; as text, "10" would come before "2". The code is not
        // the percentage: " 10" has 8.00 dated 2023-01-01 and 10.00 dated 2025-01-01, each once
        // for "*" and once for "P".
        EXPECT_EQ(db.query(QStringLiteral("SELECT tip, sifra, datum, stopa FROM s_ss ORDER BY CAST(auto AS INTEGER)")),
                  (QList<QStringList>{{"*", " 20", "2025-01-01", "20.00"},
                                      {"P", " 20", "2025-01-01", "20.00"},
                                      {"*", " 10", "2025-01-01", "10.00"},
                                      {"P", " 10", "2025-01-01", "10.00"},
                                      {"*", " 10", "2023-01-01", "8.00"},
                                      {"P", " 10", "2023-01-01", "8.00"}}));
        // Qt treats a null and an empty string as equal, so this passes for either.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT amg FROM s_kp WHERE TRIM(sifra) = '4700'")), QString());
    }
    // A year as an older server left it: the tariffs without their VAT fields, no rates table.
    server.stop();
    {
        sql::Database db(year2026);
        // SQLite drops one column per ALTER TABLE, and a column name cannot be a bound parameter,
        // so each name is put into the statement text.
        for (const char* column : {"tip", "sifoj", "datum", "konto_u1", "konto_i1", "konto_u2", "konto_i2", "konto_u3", "konto_i3"})
            db.execute(QStringLiteral("ALTER TABLE s_tbr DROP COLUMN %1").arg(QLatin1StringView(column)));
        db.execute(QStringLiteral("DROP TABLE s_ss"));
    }
    ASSERT_TRUE(server.restart());
    const QString token = server::test::login(server, QStringLiteral("00"));
    // The columns are looked at only after a firm request has been answered, so the check holds
    // whether the year is brought up to date at start or at its first use.
    EXPECT_EQ(test::firmGet(server.url(), QStringLiteral("/sifarnici/warehouse-documents"), {{"sifra", "1"}}, token).status, 200);
    sql::Database db(year2026, sql::Database::Mode::ReadOnly);
    const QStringList tariffs = db.columns(QStringLiteral("s_tbr"));
    for (const char* column : {"tip", "sifoj", "datum", "konto_u1", "konto_i1", "konto_u2", "konto_i2", "konto_u3", "konto_i3"})
        EXPECT_TRUE(tariffs.contains(QString::fromLatin1(column))) << column;
    // The tariff's own row must come through the change with its code and rate. For the rates
    // table only its existence is checked, not its rows.
    EXPECT_EQ(db.query(QStringLiteral("SELECT sifra, stopa FROM s_tbr WHERE TRIM(sifra) = '1'")), (QList<QStringList>{{"1", "20.00"}}));
    EXPECT_TRUE(db.tableExists(QStringLiteral("s_ss")));
}

// The VAT page and each of its dialogs have their help page: in the index, as the document and its PDF.
TEST(DemoVat, TheVatPageAndItsDialogsHaveTheirHelpPages)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString folder = server.dataDir() + QStringLiteral("/assets/DOC/Help/");
    const QHash<QString, QString> titles = zuv::test::demoHelpTitles(folder);
    // With an empty index every topic below would fail with the same message, so the test ends
    // here instead.
    ASSERT_FALSE(titles.isEmpty());
    const std::pair<const char*, const char*> topics[] = {{"fin.pdv", "Obračun PDV-a"},
                                                          {"pdv-book-document", "PDV knjige — podaci dokumenta"},
                                                          {"pdv-book-positions", "PDV knjige — raspored po POPDV stavovima"},
                                                          {"pdv-popdv-position", "Izbor POPDV stava"},
                                                          {"pdv-xml-parameters", "Podaci za XML prijavu ePorezi"},
                                                          {"pdv-config", "PDV parametri — PDV.INI"},
                                                          {"pdv-rekapitulacija", "REKAPITULACIJA — obrada i pregledi"}};
    for (const auto& [raw, title] : topics) {
        // The same canonical id serves the index lookup and the file name. An id absent from the
        // index gives an empty title, which fails the comparison.
        const QString id = zuvHelpCanonicalId(QString::fromLatin1(raw));
        EXPECT_EQ(titles.value(id), QString::fromUtf8(title)) << raw;
        for (const char* extension : {".rtf", ".pdf"}) {
            QFile file(folder + zuvHelpBaseName(id) + QString::fromLatin1(extension));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << raw << extension;
            EXPECT_FALSE(file.readAll().isEmpty()) << raw << extension;
        }
    }
}
