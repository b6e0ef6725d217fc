// The goods client and its records: the reading rules on fixtures, the operations against the
// real zuv_server of the demo firm.

#include "goods/rob_api.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "testing/zuv_session_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using zuv::server::test::failureText;
using zuv::test::ZuvServerProcess;

namespace {

// Text that is not valid JSON, or whose top level is not an object, comes back as an empty
// QJsonObject without an error. A typo in a fixture therefore shows up as default values further
// on, not as a parse failure here.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(RobRecords, CountsAndAmountsAreReadWithTheirDefaults)
{
    struct Case
    {
        const char* row;
        qint64 docCount;
    };
    // A quoted whole number is read like a bare one, and a fraction is cut, not rounded: 7.9 gives
    // 7. A word, a missing key and null each give 0, so a bad count never fails the row.
    for (const Case& c : {Case{R"({"doc_count": "7"})", 7}, Case{R"({"doc_count": 7.9})", 7}, Case{R"({"doc_count": "sedam"})", 0},
                          Case{R"({})", 0}, Case{R"({"doc_count": null})", 0}})
        EXPECT_EQ(RobNalog::fromJson(json(c.row)).docCount, c.docCount) << c.row;

    // A decimal comma is accepted, so "12,5" equals 12.5. "1.234,5" mixes a dot and a comma: it is
    // taken neither as 1234.5 nor as an error, but falls back to 0.
    const RobKarticaRow card = RobKarticaRow::fromJson(json(R"({"ulaz": "12,5", "izlaz": "1.234,5", "stanje": 0.1, "dug": "3"})"));
    EXPECT_EQ(card.ulaz, ZuvNumber::parse(u"12.5"));
    EXPECT_EQ(card.izlaz, ZuvNumber::fromInt(0));
    // A JSON number becomes the decimal the server wrote, not the nearest double.
    EXPECT_EQ(card.stanje.toString(), QStringLiteral("0.1"));
    // The reply's key is `dug` while the field is `duguje`; a fixture using the field's name would
    // not exercise this mapping.
    EXPECT_EQ(card.duguje, ZuvNumber::fromInt(3));
}

TEST(RobRecords, OneTruthRuleForCheckBoxTexts)
{
    // QChar(1) is the control character with code 1, not the digit "1", and it counts as true as
    // well. " D " shows that surrounding spaces are ignored.
    for (const QString& yes : {QStringLiteral("1"), QStringLiteral("D"), QStringLiteral("d"), QStringLiteral("T"), QStringLiteral("t"),
                               QStringLiteral("Y"), QStringLiteral("y"), QStringLiteral(" D "), QString(QChar(1))})
        EXPECT_TRUE(robCheckboxTrue(yes)) << yes.toStdString();
    // "DA" is false although it begins with "D": the whole text must match, so a test of the first
    // character would break this.
    for (const QString& no : {QString(), QStringLiteral("0"), QStringLiteral("N"), QStringLiteral("DA"), QStringLiteral("x"),
                              QStringLiteral("F")})
        EXPECT_FALSE(robCheckboxTrue(no)) << no.toStdString();
    EXPECT_TRUE(robCheckboxTrue(QVariant(true)));
}

TEST(RobRecords, DocumentDisplaysAndKind)
{
    const RobDokument d = RobDokument::fromJson(json(R"({"vrsta": "FAK", "sifoj": "  01\u0000", "status": "*", "sifpp": "00012",
                                                         "partner_naziv": " Kupac "})"));
    EXPECT_EQ(d.dokument, QStringLiteral("FAK")); // no name of the kind: the kind itself
    // The code keeps its leading zeros while the name is trimmed. The comma belongs to the pair:
    // with either part absent, as in the cases below, it disappears too.
    EXPECT_EQ(d.partnerDisplay(), QStringLiteral("00012, Kupac"));
    EXPECT_EQ(d.magacinDisplay(), QStringLiteral("* 01"));
    EXPECT_EQ(RobDokument::fromJson(json(R"({"sifpp": " 5 "})")).partnerDisplay(), QStringLiteral("5"));
    EXPECT_EQ(RobDokument::fromJson(json(R"({"partner_naziv": "Samo naziv"})")).partnerDisplay(), QStringLiteral("Samo naziv"));
    EXPECT_EQ(RobDokument::fromJson(json(R"({"sifoj": "02"})")).magacinDisplay(), QStringLiteral("02"));
    // A list element that is not an object fails the whole document, whereas null simply means no
    // links.
    EXPECT_THROW(RobDokument::fromJson(json(R"({"links": [1]})")), server::ReplyFormatError);
    EXPECT_TRUE(RobDokument::fromJson(json(R"({"links": null})")).links.isEmpty());
}

TEST(RobRecords, ItemColumnsWithoutServerColumns)
{
    const QList<QVariantMap> rows{{{"kolicina", 2}, {"cena", QStringLiteral("10.5")}, {"naziv", QStringLiteral("Brašno")}}};
    QStringList fields;
    for (const RobDynamicColumn& c : RobDocumentDetail::fallbackColumns(rows, QStringLiteral("N"), QString()))
        fields.append(c.field);
    // The columns come in a fixed order, not in the key order of the map, which would put `cena`
    // first. With "N" passed, `kolicina` gets no column although the row holds it.
    EXPECT_EQ(fields, (QStringList{"rbr", "naziv", "cena"}));
    // With no rows to look at, three columns still remain, so an empty document keeps a usable
    // grid.
    EXPECT_EQ(RobDocumentDetail::fallbackColumns({}, {}, {}).size(), 3);
    const QList<QVariantMap> second{{{"cena2", 1}}};
    // The padding of the last argument matters: "   M" has four characters and "  M" three, and
    // they lead to different titles for the same `cena2`. Trimming the value before the call would
    // change the heading.
    EXPECT_EQ(RobDocumentDetail::fallbackColumns(second, {}, QStringLiteral("   M")).last().title, QStringLiteral("Cena mag. 2"));
    EXPECT_EQ(RobDocumentDetail::fallbackColumns(second, {}, QStringLiteral("  M")).last().title, QStringLiteral("VP Cena"));

    const RobDynamicColumn odd = RobDynamicColumn::fromJson(json(R"({"field": "x", "width": "široko", "type": "NUMBER"})"));
    // A width that is not a number falls back to 120, a missing number of decimals to 2, and the
    // type is recognised in upper case.
    EXPECT_EQ(odd.width, 120);
    EXPECT_EQ(odd.decimals, 2);
    EXPECT_TRUE(odd.numeric);
    const RobDynamicColumn tax = RobDynamicColumn::make(QStringLiteral("porez"), QStringLiteral("Porez"), 90, true, 2);
    // This column is made with the same width, numeric flag and decimals as `price` below, so the
    // percent form hangs on its field or title. The two decimals do not apply here: "20.00" loses
    // its zeros, and a zero rate is still written out instead of left blank.
    EXPECT_EQ(tax.formatRow({{"porez", QStringLiteral("20.00")}}), QStringLiteral("20 %"));
    EXPECT_EQ(tax.formatRow({{"porez", QStringLiteral("0")}}), QStringLiteral("0 %"));
    const RobDynamicColumn price = RobDynamicColumn::make(QStringLiteral("cena"), QStringLiteral("Cena"), 90, true, 2);
    EXPECT_EQ(price.format(QStringLiteral("12,5")), QStringLiteral("12.50"));
    // A tie is rounded away from zero: 0.125 becomes 0.13, where rounding half to even would give
    // 0.12. Text that is no number passes through unchanged, as "nema" does below.
    EXPECT_EQ(price.format(QStringLiteral("0.125")), QStringLiteral("0.13"));
    EXPECT_EQ(price.format(QStringLiteral("nema")), QStringLiteral("nema"));
    // Amounts of an item stay exact decimal text from the reply to the column.
    const RobDocumentDetail detail = RobDocumentDetail::fromJson(json(R"({"rows": [{"CENA": 0.1, "RBR": 1}]})"));
    // The reply spells the keys `CENA` and `RBR`; rows are looked up by lower-case names, whatever
    // the case sent.
    EXPECT_EQ(detail.rows[0].value("cena").toString(), QStringLiteral("0.1"));
    EXPECT_EQ(detail.rows[0].value("rbr").toLongLong(), 1);
}

class RobApiTest : public test::DemoServerSuite
{
protected:
    // Faults are set on the server, not on the client, so they are cleared after each test; one
    // left behind would answer for a later test's request.
    void TearDown() override { server::test::clearFaults(s_server->url()); }

    // The slash added to the URL checks that a base ending in one still joins with paths that
    // begin with one. The code rules are needed by the stock reports, which fail without them.
    static RobApi api() { return RobApi(s_server->url() + u'/', SifarnikRepository::codeRulesSource()); }
    static QString firm() { return ZuvServerProcess::demoFirmId(); }
    static QString year() { return QStringLiteral("2026"); }
};

TEST_F(RobApiTest, ReadsTheListsOfTheDemoFirm)
{
    // `result()` blocks until the reply is in and rethrows a failure, so a refused call ends the
    // test here.
    const QList<RobVrstaNaloga> kinds = api().vrsteNaloga(firm(), year(), s_token).result();
    // KAL, OTP, PRI, RNV, TRE, VPF; the dispatches 2, 4 and 6.
    ASSERT_EQ(kinds.size(), 6);
    EXPECT_EQ(kinds[1].vnal, QStringLiteral("OTP"));
    // The token goes in with its "Bearer " prefix here and bare in the other calls; both forms
    // must be accepted.
    const QList<RobNalog> orders = api().nalozi(firm(), year(), QStringLiteral("Bearer ") + s_token, QStringLiteral("OTP")).result();
    ASSERT_EQ(orders.size(), 3);
    const QList<RobDokument> docs = api().dokumentiNaloga(firm(), year(), s_token, QStringLiteral("OTP"), QStringLiteral("2")).result();
    ASSERT_EQ(docs.size(), 4);
    EXPECT_EQ(docs[0].dokument, QStringLiteral("Faktura veleprodaje"));
    const QJsonObject meta = api().naloziMeta(firm(), year(), s_token, QStringLiteral("   1"), QStringLiteral("MP")).result();
    EXPECT_EQ(meta.value(QStringLiteral("partner_mode")).toString(), QString());
    EXPECT_FALSE(api().lookup(firm(), year(), s_token, QStringLiteral("MAG")).result().isEmpty());
    EXPECT_EQ(api().init(firm(), year(), s_token).result().magacini.size(), 4);
    // The three empty arguments are `sifoj`, `datum` and `stbr`. With no tariff given, the rate is
    // that of the article itself.
    EXPECT_EQ(api().robaPorez(firm(), year(), s_token, QStringLiteral("1003"), {}, {}, {}).result(), ZuvNumber::parse(u"10.00"));
    EXPECT_EQ(api().robaPorez(firm(), year(), s_token, QStringLiteral("1007"), {}, {}, {}).result(), ZuvNumber::fromInt(0));
    const RobDocumentDetail detail =
        api().dokumentDetalj(firm(), year(), s_token, QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("1")).result();
    EXPECT_EQ(detail.header.value("status").toString(), QStringLiteral("*"));
    EXPECT_EQ(detail.rows.size(), 6);
}

TEST_F(RobApiTest, MalformedRowsGiveAnEmptyListAndRefusalsTheServersText)
{
    // Each body arrives with status 200 but has no usable list under `rows`: it is missing, null,
    // an object or a text. These read as no rows, not as a failure.
    for (const QByteArray& body : {QByteArray(R"({"ok":true})"), QByteArray(R"({"rows":null})"), QByteArray(R"({"rows":{"a":1}})"),
                                   QByteArray(R"({"rows":"x"})")}) {
        server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi/vrste"), 200, body);
        EXPECT_TRUE(api().vrsteNaloga(firm(), year(), s_token).result().isEmpty()) << body.toStdString();
    }
    // The element 7 is skipped and the object beside it kept, so one bad row does not cost the
    // rest. Keys match in either case, and the name loses its outer spaces.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi/vrste"), 200,
                           R"({"rows":[7, {"VNAL":"X1","Naziv":" Gore "}]})");
    const QList<RobVrstaNaloga> kinds = api().vrsteNaloga(firm(), year(), s_token).result();
    ASSERT_EQ(kinds.size(), 1);
    EXPECT_EQ(kinds[0].naziv, QStringLiteral("Gore"));

    struct Case
    {
        QByteArray body;
        QByteArray type;
        QString text;
    };
    // The cases follow `errorText`: a `detail` text is used alone, a body that is no JSON is shown
    // whole as UTF-8, and a null `detail` counts as absent, so the whole body is shown again.
    for (const Case& c : {Case{R"({"detail":"Tekst servera."})", "application/json", QStringLiteral("Tekst servera.")},
                          Case{"<html>greška</html>", "text/html", QStringLiteral("<html>greška</html>")},
                          Case{R"({"detail":null,"x":1})", "application/json", QStringLiteral(R"({"detail":null,"x":1})")}}) {
        server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi"), 500, c.body, c.type);
        EXPECT_EQ(failureText(api().nalozi(firm(), year(), s_token, QStringLiteral("KAL"))), c.text);
    }
}

TEST_F(RobApiTest, WritesAnswerWithTheStoredKeyAndProcessingMustProcess)
{
    // The order must exist before the document below is saved into it. `waitForFinished()`
    // rethrows a failure, so a refused write stops the test here.
    api().saveNalog(firm(), year(), s_token, QStringLiteral("add"), QStringLiteral("OTP"), QStringLiteral("90"),
                    QStringLiteral("12.04.2026"))
        .waitForFinished();
    const RobDokumentKey key = api()
                                   .saveDokument(firm(), year(), s_token,
                                                 {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "90"}, {"sifoj", "2"}, {"vrsta", "MP"},
                                                  {"broj", "77"}, {"sifpp", ""}, {"brdok", ""}, {"datum", "12.04.2026"}})
                                   .result();
    // The code was sent as "2" and comes back padded to four characters. Later calls use this
    // stored form to name the document.
    EXPECT_EQ(key.sifoj, QStringLiteral("   2"));
    EXPECT_EQ(key.broj, QStringLiteral("77"));
    EXPECT_TRUE(api().dokumentExists(firm(), year(), s_token, QStringLiteral("MP"), QStringLiteral("   2"), QStringLiteral("77")).result());
    // Adding under a key already in use is refused; it does not overwrite the stored document.
    EXPECT_EQ(failureText(api().saveDokument(firm(), year(), s_token,
                                             {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "90"}, {"sifoj", "2"}, {"vrsta", "MP"},
                                              {"broj", "77"}, {"datum", "12.04.2026"}})),
              QStringLiteral("Dokument sa tim brojem već postoji."));

    // Kind, `sifoj` and number are enough to name a document in these calls; the other fields keep
    // their defaults.
    RobDokument doc;
    doc.vrsta = QStringLiteral("MP");
    doc.sifoj = QStringLiteral("   2");
    doc.broj = QStringLiteral("77");
    const qint64 revision =
        api().dokumentDetalj(firm(), year(), s_token, doc.vrsta, doc.sifoj, doc.broj).result().header.value(QStringLiteral("revision")).toLongLong();
    // An insert has no item id yet, but it still needs the document's revision, read just above.
    // The quantity uses a decimal comma: 1.5 × 100 gives the base of 150.00 checked below.
    api().saveStavka(firm(), year(), s_token, doc, QStringLiteral("insert"), RobItemRef(0, std::nullopt, revision), QStringLiteral("1001"),
                     QJsonObject{{"kolicina", "1,5"}, {"cena", "100"}})
        .waitForFinished();
    EXPECT_EQ(api().dokumentDetalj(firm(), year(), s_token, doc.vrsta, doc.sifoj, doc.broj).result().totals.value("osnovica").toString(),
              QStringLiteral("150.00"));
    // The order of these steps matters. The first run processes the document; the second has
    // nothing left to process and must fail instead of passing quietly, and from then on deletion
    // is refused too.
    api().processDocument(firm(), year(), s_token, doc, QStringLiteral("OZV")).waitForFinished();
    EXPECT_EQ(failureText(api().processDocument(firm(), year(), s_token, doc, QStringLiteral("OZV"))),
              QStringLiteral("Obrada dokumenta nije završena. Osvežite prikaz i proverite status."));
    EXPECT_EQ(failureText(api().deleteDokument(firm(), year(), s_token, doc)),
              QStringLiteral("Ozvaničen nalog ili dokument se ne može obrisati."));
}

} // namespace

namespace {

// Item writes against a server of their own, on KAL 1/3 of the open order KAL/3.
class RobApiItems : public RobApiTest
{
protected:
    // Names the same document that `read()` fetches; the two sets of literals must be changed
    // together.
    static RobDokument document()
    {
        RobDokument doc;
        doc.vrsta = QStringLiteral("KAL");
        doc.sifoj = QStringLiteral("   1");
        doc.broj = QStringLiteral("3");
        return doc;
    }
    static RobDocumentDetail read()
    {
        return api().dokumentDetalj(firm(), year(), s_token, QStringLiteral("KAL"), QStringLiteral("   1"), QStringLiteral("3")).result();
    }
    // Item `index` as this reading names it: its place, its id and the document's revision.
    static RobItemRef item(const RobDocumentDetail& detail, int index)
    {
        // Rows count from 0 and places from 1, so index 2 names place 3. A missing id or revision
        // would become 0 here, not an empty optional.
        return RobItemRef(index + 1, detail.rows[index].value(QStringLiteral("stavka_id")).toLongLong(),
                          detail.header.value(QStringLiteral("revision")).toLongLong());
    }
};

TEST_F(RobApiItems, AnItemChangeNamesTheItemAndTheRevisionItWasReadAt)
{
    // This reading is kept as the stale copy: its ids and revision are used on purpose after the
    // document has changed.
    const RobDocumentDetail first = read();
    ASSERT_GE(first.rows.size(), 3);
    // A missing id would read as 0, so a positive value proves that the server sent one.
    ASSERT_GT(item(first, 2).stavkaId.value_or(0), 0);
    // Another window removes item 2; this one still edits what it read as item 3.
    EXPECT_EQ(failureText(api().deleteStavka(firm(), year(), s_token, document(), item(first, 1))), QStringLiteral("<no failure>"));
    // Only the quantity is sent, and the article code is left empty in the calls; the check of
    // `sifra` further down shows that an edit keeps the article.
    const QJsonObject values{{"kolicina", "99"}};
    EXPECT_EQ(failureText(api().saveStavka(firm(), year(), s_token, document(), QStringLiteral("edit"), item(first, 2), QString(), values)),
              QStringLiteral("Dokument je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    const RobDocumentDetail second = read();
    ASSERT_EQ(second.rows.size(), first.rows.size() - 1);
    // The former third item has moved up to second place with its old quantity, so the refused
    // edit changed nothing.
    EXPECT_EQ(second.rows[1].value(QStringLiteral("kolicina")), first.rows[2].value(QStringLiteral("kolicina")));
    // Read again, the same edit lands on that article, now second.
    EXPECT_EQ(failureText(api().saveStavka(firm(), year(), s_token, document(), QStringLiteral("edit"), item(second, 1), QString(), values)),
              QStringLiteral("<no failure>"));
    const RobDocumentDetail third = read();
    EXPECT_EQ(third.rows[1].value(QStringLiteral("sifra")), first.rows[2].value(QStringLiteral("sifra")));
    EXPECT_EQ(third.rows[1].value(QStringLiteral("kolicina")).toString(), QStringLiteral("99"));
    // A place alone, under the revision just read, lands nowhere; nor does an id without a revision.
    const RobItemRef current = item(read(), 0);
    // Both incomplete references get the same text as a stale revision, so a caller that forgets
    // one part sees a conflict, not a complaint about its arguments.
    for (const RobItemRef& alone : {RobItemRef(1, std::nullopt, current.revision), RobItemRef(1, current.stavkaId, std::nullopt)})
        EXPECT_EQ(failureText(api().saveStavka(firm(), year(), s_token, document(), QStringLiteral("edit"), alone, QString(), values)),
                  QStringLiteral("Dokument je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    EXPECT_EQ(read().rows[0].value(QStringLiteral("kolicina")), third.rows[0].value(QStringLiteral("kolicina")));
}

// A client made without the code rules fails its stock reports with their kind, before any request.
TEST(RobApiCodeRules, StockReportsWithoutCodeRulesFailWithTheirKind)
{
    // The constructor without code rules is used. Had a request been attempted first, an
    // unreachable address would give a transport error, so the exception type shows that the rules
    // are checked beforehand.
    const RobApi bare(QStringLiteral("http://127.0.0.1:1"));
    const QJsonObject request{{"firm_id", "1"}, {"pos_god", "2026"}, {"report", "lager"}, {"sifoj", "1"}};
    EXPECT_THROW(bare.lagerReport(QStringLiteral("t"), request).waitForFinished(), ZuvCodeRulesMissing);
    EXPECT_THROW(bare.karticaRobe(QStringLiteral("t"), request).waitForFinished(), ZuvCodeRulesMissing);
}

TEST_F(RobApiTest, StockReportsUnpostingAndTheDocumentStartingData)
{
    const RobLagerReport list =
        api().lagerReport(s_token, {{"firm_id", firm()}, {"pos_god", year()}, {"report", "lager"}, {"sifoj", "1"}}).result();
    EXPECT_FALSE(list.assets);
    ASSERT_FALSE(list.rows.isEmpty());
    const RobLagerRow& first = list.rows[0];
    // The amounts are exact decimals, so plain equality works without a tolerance.
    EXPECT_EQ(first.stanje, first.ulaz - first.izlaz);
    // The card is asked for the article of the first list row, so its last running balance must
    // equal the balance the list shows for that article.
    const QList<RobKarticaRow> card =
        api().karticaRobe(s_token, {{"firm_id", firm()}, {"pos_god", year()}, {"report", "kartica"}, {"sifra", first.sifra}, {"sifoj", "1"}})
            .result();
    ASSERT_FALSE(card.isEmpty());
    EXPECT_EQ(card.last().stanje, first.stanje);

    EXPECT_EQ(api().advanceReasons(firm(), year(), s_token).result().size(), 3);
    const QJsonObject zeva =
        api().prepareZeva(firm(), year(), s_token, QStringLiteral("OTP"), QStringLiteral("   1"), QStringLiteral("1")).result();
    EXPECT_EQ(zeva.value(QStringLiteral("stavke")).toArray().size(), 4);
    // 204 lies within 200-299, yet this call takes 200 alone. The empty body gives a failure with
    // an empty text, which differs from the "<no failure>" that `failureText` returns on success.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/dokument/avans-reasons"), 204, "");
    EXPECT_EQ(failureText(api().advanceReasons(firm(), year(), s_token)), QString());

    const QJsonObject unposted = api().unpostOrder(s_token, {{"firm_id", firm()}, {"pos_god", year()}, {"vnal", "KAL"}, {"nalog", "1"}}).result();
    EXPECT_TRUE(unposted.value(QStringLiteral("ok")).toBool());
    // `ok` and `financial_deleted` are separate answers: the unposting succeeded although no
    // financial entry was deleted, so false here is no error.
    EXPECT_FALSE(unposted.value(QStringLiteral("financial_deleted")).toBool());
    // A posting action the client does not know never reaches the server.
    EXPECT_EQ(failureText(api().kontiranje(s_token, QStringLiteral("obrisi"), {})), QStringLiteral("Nepoznata radnja kontiranja: obrisi"));
}

} // namespace
