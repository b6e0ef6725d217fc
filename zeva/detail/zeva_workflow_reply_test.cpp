// How the detail reads the work server's replies: failures and their texts, the state system's
// confirmation of a step, what a step's reply changes in the detail, and the initial data of a
// new note made from a document.

#include "zeva/detail/zeva_workflow_reply.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace zuv;
namespace reply = zuv::zevaWorkflowReply;

// Runs stepReply through its ways out: success, a 2xx reply without a true ok, an HTTP error with
// and without a usable detail, and a body that is not JSON.
TEST(ZevaWorkflowReply, StepFailuresGiveTheirTexts)
{
    struct Case
    {
        int status;
        QByteArray body;
        // Changes the result only for a 2xx body that is not a JSON object, as the two "plain"
        // rows show; the 409 row gives its detail text with the flag set.
        bool withFile;
        QString expected; // empty: ok
    };
    // The second row fails because ok is a string and not a boolean. In the row with an empty
    // message, that message stops the search before error_message, so the text falls back to the
    // status and the whole body.
    const Case cases[] = {
        {200, R"({"ok":true,"o_stat":"2"})", false, {}},
        {200, R"({"ok":"true"})", false, QStringLiteral("API ok=false")},
        {200, R"({"ok":false,"detail":"Nije dozvoljeno."})", false, QStringLiteral("Nije dozvoljeno.")},
        {400, R"({"detail":{"error_message":"Loš zahtev."}})", false, QStringLiteral("Loš zahtev.")},
        {400, R"({"detail":{"message":"","error_message":"x"}})", false,
         QStringLiteral(R"(HTTP 400: {"detail":{"message":"","error_message":"x"}})")},
        {502, "<html>gateway</html>", false, QStringLiteral("HTTP 502: <html>gateway</html>")},
        {409, R"({"detail":"Ovaj korak nije dozvoljen."})", true, QStringLiteral("Ovaj korak nije dozvoljen.")},
        {200, "plain", false, QStringLiteral("API nije vratio JSON objekat.")},
        {200, "plain", true, QStringLiteral("API nije vratio JSON objekat. Odgovor: plain")},
    };
    for (const Case& c : cases) {
        const ZevaReplyOutcome out = reply::stepReply(c.status, c.body, c.withFile);
        // Comparing the error alone covers success as well, because an empty error is what makes
        // an outcome ok. The body is printed to tell which row failed.
        EXPECT_EQ(out.error, c.expected) << c.body.toStdString();
    }
}

// Checks that a well-formed reply is still refused when it belongs to another box or environment,
// and that failures before that check give their own texts.
TEST(ZevaWorkflowReply, DetailMustBelongToTheDialogsBoxAndEnvironment)
{
    // The box is in lower case and the environment key is `eserv`, so the accepted calls also show
    // that neither the case of the box nor that of the key matters.
    const QByteArray body = R"({"ok":true,"box":"uo","zeva":{"eserv":"D"}})";
    EXPECT_TRUE(reply::detailReply(200, body, QStringLiteral("UO"), QStringLiteral("D")).ok());
    // An empty environment means the caller has none to compare, so the reply's "D" is accepted.
    EXPECT_TRUE(reply::detailReply(200, body, QStringLiteral("UO"), {}).ok());
    const QString mismatch = QStringLiteral("Dokument ne odgovara izabranom smeru ili ZEVA okruženju. Osvežite listu.");
    // One text serves both mismatches: first the box differs with the right environment, then the
    // environment differs with the right box.
    EXPECT_EQ(reply::detailReply(200, body, QStringLiteral("IO"), QStringLiteral("D")).error, mismatch);
    EXPECT_EQ(reply::detailReply(200, body, QStringLiteral("UO"), QStringLiteral("M")).error, mismatch);
    // Unlike stepReply, detailReply does not pull the detail text out of an HTTP error but shows
    // the body as it came.
    EXPECT_EQ(reply::detailReply(404, R"({"detail":"x"})", QStringLiteral("UO"), {}).error, QStringLiteral(R"(HTTP 404: {"detail":"x"})"));
    EXPECT_EQ(reply::detailReply(200, R"({"ok":false})", QStringLiteral("UO"), {}).error, QStringLiteral("API ok=false"));
    EXPECT_EQ(reply::detailReply(200, R"({"ok":false,"detail":"Nema."})", QStringLiteral("UO"), {}).error, QStringLiteral("Nema."));
}

// Covers the general flags, the evidence particular to each action, and which value wins when the
// top level and `workflow` disagree.
TEST(ZevaWorkflowReply, StepsConfirmedOnSef)
{
    // Goes through QJsonDocument so that the variants have the types a real reply would have, such
    // as a boolean for true and a number for 1.
    const auto parse = [](const char* json) { return QJsonDocument::fromJson(json).object().toVariantMap(); };
    struct Case
    {
        const char* json;
        const char* action;
        bool confirmed;
    };
    // The second row lacks the attachment index, so the source alone does not confirm. The row
    // with a false sef_confirmed fails because the top-level key hides the true one in `workflow`,
    // and o_stat "2" likewise ends the status search before p_stat is read.
    const Case cases[] = {
        {R"({"ok":true,"start_drive_pdf_source":"XML_ATTACHMENT","start_drive_attachment_index":"0"})", "start_drive", true},
        {R"({"ok":true,"start_drive_pdf_source":"xml_attachment"})", "start_drive", false},
        {R"({"ok":true,"workflow":{"sef_confirmed":"da"}})", "start_drive", true},
        {R"({"ok":true,"poll_ok":1})", "physical_receive", true},
        {R"({"ok":true,"sef_confirmed":false,"workflow":{"sef_confirmed":true}})", "start_drive", false},
        {R"({"ok":true,"workflow":{"p_stat":"Fizički prijem"}})", "physical_receive", true},
        {R"({"ok":true,"o_stat":"2","workflow":{"p_stat":"Fizički prijem"}})", "physical_receive", false},
        {R"({"ok":true,"drive_started_confirmed":true})", "start_drive", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reply::confirmedOnSef(parse(c.json), QString::fromLatin1(c.action)), c.confirmed) << c.json;
    // With no error text in the reply the fallback sentence is built, and the label becomes its
    // beginning.
    EXPECT_EQ(reply::unconfirmedText(parse(R"({"ok":true})"), QStringLiteral("start_drive"), QStringLiteral("Početak vožnje")),
              QStringLiteral("Početak vožnje nije potvrđen na SEF-u. Server je vratio lokalni/cache odgovor, zato aplikacija ne sme da prikaže promenjen status."));
    // The server's own text replaces the whole sentence, so the label "x" does not appear in it.
    EXPECT_EQ(reply::unconfirmedText(parse(R"({"ok":true,"sef_error":"SEF ne radi."})"), QStringLiteral("start_drive"), QStringLiteral("x")),
              QStringLiteral("SEF ne radi."));
}

// Checks the two ways of merging side by side: `workflow` is replaced as a whole, while `zeva` is
// updated member by member.
TEST(ZevaWorkflowReply, MergeTakesTheWorkflowAndTheStatuses)
{
    const QVariantMap detail{{"osnovno", QVariantMap{{"broj_dokumenta", "7"}}},
                             {"workflow", QVariantMap{{"old", true}}},
                             {"zeva", QVariantMap{{"o_stat", "1"}, {"naziv", "Kupac"}}}};
    // The null p_stat stands for a status the reply names without knowing it; it must not turn up
    // in the result.
    const QVariantMap merged = reply::merged(detail, {{"workflow", QVariantMap{{"drive_started", true}}}, {"o_stat", "2"}, {"p_stat", QVariant()}});
    // Comparing the whole map proves that the earlier member `old` is gone, which a look at
    // drive_started alone would not show.
    EXPECT_EQ(merged.value("workflow").toMap(), (QVariantMap{{"drive_started", true}}));
    EXPECT_EQ(merged.value("zeva").toMap().value("o_stat"), QStringLiteral("2"));
    // The buyer's name was not in the reply, so it must survive the update of the statuses next to
    // it.
    EXPECT_EQ(merged.value("zeva").toMap().value("naziv"), QStringLiteral("Kupac"));
    EXPECT_FALSE(merged.value("zeva").toMap().contains("p_stat"));
    EXPECT_EQ(merged.value("osnovno"), detail.value("osnovno"));
}

// Makes all three kinds of new note from one document, so the differences in the results come from
// the mode alone.
TEST(ZevaWorkflowReply, NewNoteFromADocument)
{
    // Row A has a different value in each kind of quantity, B has an unreadable `vraceno` before a
    // readable `returned`, and C has no quantity at all. Together they show which key each mode
    // reads and which rows it drops.
    const QVariantMap detail{
        {"osnovno", QVariantMap{{"broj_dokumenta", "IO-1"}, {"broj_otpremnice", "x"}, {"povrat_robe", "true"}, {"broj_ugovora", "U-1"}}},
        {"posiljalac", QVariantMap{{"naziv", "Mi"}}},
        {"primalac", QVariantMap{{"naziv", "Kupac"}}},
        {"odrediste", QVariantMap{{"ulica_otpreme", "Magacinska 1"}, {"mesto_odredista", "Niš"}}},
        {"roba", QVariantList{QVariantMap{{"sifra", "A"}, {"kolicina", "5"}, {"kolicina_sa_otpremnice", "4"}, {"primljena_kolicina", "0"},
                                          {"vraceno", "1,5"}, {"gtin", "860"}},
                              QVariantMap{{"sifra", "B"}, {"kolicina", "2"}, {"vraceno", "x"}, {"returned", "3"}},
                              QVariantMap{{"sifra", "C"}}}}};
    const QVariantMap copy = reply::newDespatchInitialData(detail, QStringLiteral("copy_despatch"));
    EXPECT_FALSE(copy.value("osnovno").toMap().contains("broj_dokumenta"));
    EXPECT_FALSE(copy.value("osnovno").toMap().contains("broj_otpremnice"));
    EXPECT_EQ(copy.value("osnovno").toMap().value("broj_ugovora"), QStringLiteral("U-1"));
    // In this mode the flag comes from the document's own text "true"; the other two modes set it
    // regardless.
    EXPECT_TRUE(copy.value("povrat_robe").toBool());
    const QVariantList goods = copy.value("roba").toList();
    // All three rows stay, C included, because copying does not filter by quantity.
    ASSERT_EQ(goods.size(), 3);
    // A has 5 as its plain quantity and 4 from the despatch note; the latter has priority.
    EXPECT_EQ(goods[0].toMap().value("kolicina"), QStringLiteral("4"));
    // The row has no `barkod`, so the code is taken from `gtin`.
    EXPECT_EQ(goods[0].toMap().value("barkod"), QStringLiteral("860"));
    EXPECT_EQ(goods[2].toMap().value("kolicina"), QString());

    const QVariantMap back = reply::newDespatchInitialData(detail, QStringLiteral("receipt_return"));
    EXPECT_EQ(back.value("posiljalac").toMap().value("naziv"), QStringLiteral("Kupac"));
    EXPECT_EQ(back.value("primalac").toMap().value("naziv"), QStringLiteral("Mi"));
    const QVariantMap dest = back.value("odrediste").toMap();
    // The street was given only for the despatch side and the place only for the destination side,
    // so each must be found on the opposite side after the swap.
    EXPECT_EQ(dest.value("ulica_odredista"), QStringLiteral("Magacinska 1"));
    EXPECT_EQ(dest.value("mesto_otpreme"), QStringLiteral("Niš"));
    // Neither side had this member; the swap still writes the key, with an invalid value.
    EXPECT_TRUE(dest.contains("sifra_objekta_otpreme"));
    // A zero received quantity drops the item; a missing one falls back to the quantity.
    const QVariantList returned = back.value("roba").toList();
    // A drops out for its received "0" and C for having no quantity, which leaves B with its plain
    // quantity of 2.
    ASSERT_EQ(returned.size(), 1);
    EXPECT_EQ(returned[0].toMap().value("sifra"), QStringLiteral("B"));

    const QVariantMap internal = reply::newDespatchInitialData(detail, QStringLiteral("internal_return"));
    EXPECT_EQ(internal.value("tip_otpremnice"), QStringLiteral("Interna"));
    EXPECT_TRUE(internal.value("clear_odrediste").toBool());
    // The sender is the document's recipient here, not its original sender "Mi".
    EXPECT_EQ(internal.value("posiljalac").toMap().value("naziv"), QStringLiteral("Kupac"));
    EXPECT_TRUE(internal.value("povrat_robe").toBool());
    const QVariantList back2 = internal.value("roba").toList();
    // Only A is left: B has "x" as its first returned quantity, and the later `returned` of 3 does
    // not save it.
    ASSERT_EQ(back2.size(), 1);
    EXPECT_EQ(back2[0].toMap().value("sifra"), QStringLiteral("A"));
    // The text arrives with its decimal comma, as no number is made of it on the way.
    EXPECT_EQ(back2[0].toMap().value("kolicina"), QStringLiteral("1,5"));
}

TEST(ZevaWorkflowReply, HouseNumbersKeepTheirFullForm)
{
    // The rows without a result matter as much as the others: "bb" has no digit, and in "1. maja"
    // the number is not at the end. The Cyrillic letter checks that the pattern is not limited to
    // Latin ones.
    const std::pair<const char*, const char*> cases[] = {
        {"Nemanjina 4-6", "4-6"},  {"Bulevar 12a/3", "12a/3"}, {"Bulevar 12a/3, Beograd", "12a/3"}, {"Glavna 7", "7"},
        {"Glavna bb", ""},         {"", ""},                  {"Kralja Petra I 15Б", "15Б"},       {"Ulica 1. maja", ""},
    };
    for (const auto& [address, number] : cases)
        EXPECT_EQ(reply::streetNumberFromAddress(QString::fromUtf8(address)), QString::fromUtf8(number)) << address;
}

TEST(ZevaWorkflowReply, WarehouseCodesShowTheirNames)
{
    // The first row has the code "01" and an empty name, so it must neither match "1" nor supply a
    // name for its own code.
    const QList<QVariantMap> rows{{{"sifra", "01"}, {"naziv", ""}}, {{"sifra", "1"}, {"naziv", "Centralni magacin"}}};
    // The blanks around the code are removed both for the search and in the text shown.
    EXPECT_EQ(reply::warehouseDisplay(QStringLiteral(" 1 "), rows), QStringLiteral("1 - Centralni magacin"));
    // The row is found but has no name, so the result is the bare code, the same as for the
    // unknown code 9 below.
    EXPECT_EQ(reply::warehouseDisplay(QStringLiteral("01"), rows), QStringLiteral("01"));
    EXPECT_EQ(reply::warehouseDisplay(QStringLiteral("9"), rows), QStringLiteral("9"));
    EXPECT_EQ(reply::warehouseDisplay({}, rows), QString());
}

TEST(ZevaWorkflowReply, PersonalShipmentsByCodeOrName)
{
    // The first code is a number and the second a text, and both must count. In the third row the
    // name decides against code 2, in capitals and with more words after it.
    const std::pair<QVariantMap, bool> cases[] = {
        {{{"nacin_otpreme_code", 4}}, true},
        {{{"nacin_otpreme_code", "5"}}, true},
        {{{"nacin_otpreme_code", "2"}, {"nacin_otpreme", QString::fromUtf8("LIČNO PREUZIMANJE robe")}}, true},
        {{{"nacin_otpreme", "licna dostava"}}, true},
        {{{"nacin_otpreme_code", "2"}, {"nacin_otpreme", "Prevoz prevoznika"}}, false},
        {{}, false},
    };
    for (const auto& [transport, personal] : cases)
        EXPECT_EQ(reply::isPersonalShipment(transport), personal) << transport.value("nacin_otpreme").toString().toStdString();
}

TEST(ZevaWorkflowReply, DriverNamesFromTheFullNameWhereMissing)
{
    struct Case
    {
        QVariantMap driver;
        const char* given;
        const char* family;
    };
    // The double blank in the first row must not produce an empty part. In the third row only the
    // family name is missing, so it is taken from the words after the first; in the fourth both
    // names are given and `ime` is ignored.
    const Case cases[] = {
        {{{"ime", QString::fromUtf8("Petar  Petrović Njegoš")}}, "Petar", "Petrović Njegoš"},
        {{{"ime", "Petar"}}, "Petar", ""},
        {{{"ime_samo", "Ana"}, {"ime", QString::fromUtf8("Ana Anić")}}, "Ana", "Anić"},
        {{{"first_name", "Ivan"}, {"last_name", "Ivić"}, {"ime", "Nebitno Ime"}}, "Ivan", "Ivić"},
        {{{"prezime", "Marić"}, {"ime", "Jovan"}}, "Jovan", "Marić"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        const auto n = reply::driverName(c.driver);
        EXPECT_EQ(n.given, QString::fromUtf8(c.given));
        EXPECT_EQ(n.family, QString::fromUtf8(c.family));
    }
}

// Separates an empty note, which ends the search, from a null or missing one, which lets the next
// place be tried.
TEST(ZevaWorkflowReply, AnEmptyNoteIsTheNoteAndDoesNotFallBack)
{
    // All three places are filled in, so a wrong fallback would show as "Gornja" or "Donja"
    // instead of the empty note.
    const QVariantMap receipt{{"osnovno", QVariantMap{{"napomena", ""}}}, {"napomena", "Gornja"}, {"odrediste", QVariantMap{{"napomena", "Donja"}}}};
    EXPECT_EQ(reply::receiptNote(receipt), QString());
    // The null note is passed over for the detail's own one, whose outer blanks are removed.
    EXPECT_EQ(reply::receiptNote({{"osnovno", QVariantMap{{"napomena", QVariant()}}}, {"napomena", " Gornja "}}), QStringLiteral("Gornja"));
    EXPECT_EQ(reply::receiptNote({{"odrediste", QVariantMap{{"napomena", "Donja"}}}}), QStringLiteral("Donja"));
    EXPECT_EQ(reply::receiptNote({}), QString());

    // The same rule for the delivery note: an empty text in `odrediste` hides the one in
    // `osnovno`, and only its absence in the next check lets that one through.
    EXPECT_EQ(reply::deliveryNote({{"odrediste", QVariantMap{{"napomena_o_isporuci", ""}}}, {"osnovno", QVariantMap{{"napomena_o_isporuci", "Iz osnovnog"}}}}),
              QString());
    EXPECT_EQ(reply::deliveryNote({{"osnovno", QVariantMap{{"napomena_o_isporuci", "Iz osnovnog"}}}}), QStringLiteral("Iz osnovnog"));
}
