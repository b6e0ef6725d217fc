/*
 * Checks the PIB and name readers, the choice of firm with its message, and the duplicate text,
 * mostly through tables of input and exact expected output. The sessions are built by hand from an
 * open firm and a list of firms, so the cases depend on nothing but the data written here. The
 * Serbian messages are compared word for word, and a change of wording in the code has to be made
 * here too.
 */
#include "fiscal/receipts/fisk_checks.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// The name is read as UTF-8 because it may hold Serbian letters; the other fields are plain ASCII
// in these tests.
AppFirmAccess firm(const char* id, const char* pib, const char* apl, const char* naziv = "Firma")
{
    AppFirmAccess f;
    f.firmId = QString::fromLatin1(id);
    f.pib = QString::fromLatin1(pib);
    f.apl = QString::fromLatin1(apl);
    f.naziv = QString::fromUtf8(naziv);
    return f;
}

// Sets only the open firm and the list of firms; the other members of the session keep their
// defaults.
AppSession session(const char* openFirm, const char* openPib, QList<AppFirmAccess> firms)
{
    AppSession s;
    s.storedFirmId = QString::fromLatin1(openFirm);
    s.storedFirmPib = QString::fromLatin1(openPib);
    s.accessibleFirms = std::move(firms);
    return s;
}

TEST(FiskChecks, BuyerAndSellerReaders)
{
    // Pairs of receipt data and expected PIB: punctuation inside the number is dropped, a blank
    // buyer_pib gives way to id_kupca, and an "ID:" head or a type code is not taken for the PIB.
    const char* const buyers[][2] = {{R"({"buyer_pib":"10-12.34"})", "101234"},
                                     {R"({"buyer_pib":" ","id_kupca":"12:100200300:12345"})", "100200300"},
                                     {R"({"id_kupca":"ID: 10:100200300"})", "100200300"},
                                     {R"({"id_kupca":""})", ""}};
    for (const auto& b : buyers)
        EXPECT_EQ(fiskBuyerPibFromData(QJsonDocument::fromJson(b[0]).object()), QString::fromLatin1(b[1])) << b[0];
    // The blank fpib must be passed over for seller_pib, whose letters are then stripped, while
    // the name is found only under the last of its three keys.
    const QJsonObject seller = QJsonDocument::fromJson(R"({"fpib":" ","seller_pib":"RS 100","naziv_prodavca":"Maxi"})").object();
    EXPECT_EQ(fiskSellerPibFromData(seller), QStringLiteral("100"));
    EXPECT_EQ(fiskSellerNameFromData(seller), QStringLiteral("Maxi"));
    EXPECT_EQ(fiskSellerDisplayFromData(seller), QStringLiteral("100, Maxi"));
    EXPECT_EQ(fiskSellerDisplayFromData({{"fnaziv", "Maxi"}}), QStringLiteral("Maxi"));
}

TEST(FiskChecks, TheBuyerDecidesTheFirm)
{
    // Firm 1 is open. Firm 2 has "x" among other letters, firm 3 lacks it, firm 4 repeats the PIB
    // of the open firm, and firms 5 and 6 share a PIB that the open firm does not have.
    const AppSession s = session("1", "100", {firm("2", "200", "Rx", "Druga d.o.o."), firm("3", "300", "R"), firm("1", "100", "x"),
                                              firm("4", "100", "x"), firm("5", "500", "x"), firm("6", "500", "x")});
    const struct
    {
        const char* idKupca;
        bool canSave;
        const char* target; // "" for the open firm
        const char* message;
    } cases[] = {
        {"10:100", true, "", "Račun je uspešno očitan i odgovara izabranoj firmi. Kliknite Snimi da se upiše u tabelu."},
        // The JBKJS plays no part.
        {"12:200:99999", true, "2",
         "Račun ne pripada izabranoj firmi. PIB firme: 100, ID kupca/PIB: 200. Pošto operater ima pristup firmi 2 (200 "
         "Druga d.o.o.), Snimi je dozvoljen i račun će biti snimljen za tu firmu."},
        // A firm without the receipts application is no target.
        {"10:300", false, "", "Račun ne pripada nijednoj firmi kojoj ovaj operater ima pristup. PIB izabrane firme: 100, ID kupca/PIB: 300"},
        {"", false, "", "Račun ne pripada nijednoj firmi kojoj ovaj operater ima pristup. PIB izabrane firme: 100, ID kupca/PIB: "},
    };
    for (const auto& c : cases) {
        const FiskSaveDecision d = fiskSaveDecision(s, {{"id_kupca", c.idKupca}});
        EXPECT_EQ(d.canSave, c.canSave) << c.idKupca;
        // No target is compared as an empty text, so "" in the table stands both for the open firm
        // and for a refused receipt; canSave separates them.
        EXPECT_EQ(d.targetFirm ? d.targetFirm->firmId : QString(), QString::fromLatin1(c.target)) << c.idKupca;
        EXPECT_EQ(d.message, QString::fromUtf8(c.message)) << c.idKupca;
    }
    // Two firms of one PIB: the open one, though the other comes first; else the first in the list.
    EXPECT_EQ(fiskTargetFirmForReceipt(session("4", "100", s.accessibleFirms), {{"buyer_pib", "100"}})->firmId, QStringLiteral("4"));
    // Firm 1 is open here, so neither firm with PIB 500 is preferred and the order of the list
    // decides.
    EXPECT_EQ(fiskTargetFirmForReceipt(s, {{"buyer_pib", "500"}})->firmId, QStringLiteral("5"));
}

TEST(FiskChecks, DuplicateText)
{
    // In turn: all fields under their first keys; the fallback keys pib, firma and oper_name, with
    // no user group; an id to be trimmed and no firm group; an empty row, which gives an empty
    // text.
    const struct
    {
        const char* row;
        const char* text;
    } cases[] = {
        {R"({"firm_id":"2","firm_pib":"200","firm_naziv":"Druga","user_id":"9","user_pib":"900","user_naziv":"Pera","oper_id":"01","oper_naziv":"Mika"})",
         "firma: FIRM_ID 2 | PIB 200 | Druga; ubacio korisnik: USER_ID 9 | PIB 900 | Pera; operater: OPER 01 | Mika"},
        {R"({"firm_id":"2","pib":"200","firma":"Druga","oper_name":"Mika"})", "firma: FIRM_ID 2 | PIB 200 | Druga; operater: Mika"},
        {R"({"user_id":" 9 ","oper_id":"01"})", "ubacio korisnik: USER_ID 9; operater: OPER 01"},
        {"{}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FiskDuplicateInfo{QJsonDocument::fromJson(c.row).object()}.displayText(), QString::fromUtf8(c.text)) << c.row;
}

} // namespace
} // namespace zuv
