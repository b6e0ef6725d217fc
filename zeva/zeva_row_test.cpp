// The register row as the server and the replica give it: lenient keys, the two date forms, the
// status and type texts, the identity and the removal of duplicate copies.

#include "zeva/zeva_row.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace zuv;

namespace {

// Text that does not parse as a JSON object ends up as an empty map and raises no failure here, so
// a typo in a literal shows only through the expectations that follow. Numbers and nulls keep
// their JSON type, which lets the tests feed the readers both 7 and "7".
QVariantMap json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap();
}

} // namespace

TEST(ZevaRow, DateFormsAndStamps)
{
    struct Case
    {
        const char* in;
        const char* date;
        const char* stamp;
    };
    // The display form drops a midnight time and the seconds, while the stamp keeps the digits of
    // the input in their order and stops at 14: "2024-03-05 14:30:07.123" has 17 digits and gives
    // 20240305143007. Input in another layout, such as 2024-3-5 or 2024/03/05, is displayed
    // unchanged yet still gives a stamp. The stamp does not reorder anything, so 05.03.2024
    // becomes 05032024.
    const Case cases[] = {
        {"2024-03-05T00:00:00", "05.03.2024", "20240305000000"},
        {"2024-03-05 14:30:00", "05.03.2024 14:30", "20240305143000"},
        {"2024-03-05 14:30:07.123", "05.03.2024 14:30", "20240305143007"},
        {"2024-03-05", "05.03.2024", "20240305"},
        {"05.03.2024", "05.03.2024", "05032024"},
        {"2024-3-5", "2024-3-5", "202435"},
        {"20240305143007", "20240305143007", "20240305143007"},
        {"2024/03/05", "2024/03/05", "20240305"},
        {"   ", "", ""},
    };
    // The streamed input names the failing case, since every case reports from the same two lines.
    for (const Case& c : cases) {
        EXPECT_EQ(ZevaRow::fmtDate(QString::fromLatin1(c.in)), QString::fromLatin1(c.date)) << c.in;
        EXPECT_EQ(ZevaRow::normalizeDtLast(QString::fromLatin1(c.in)), QString::fromLatin1(c.stamp)) << c.in;
    }
}

TEST(ZevaRow, StatusAndTypeTexts)
{
    EXPECT_EQ(ZevaRow::statusText(QStringLiteral(" 3 ")), QStringLiteral("Prihvaćeno"));
    EXPECT_EQ(ZevaRow::statusText(QStringLiteral("f")), QStringLiteral("Primljeno"));
    // An unknown code is not an error: it comes back trimmed, with its letter case kept.
    EXPECT_EQ(ZevaRow::statusText(QStringLiteral(" x ")), QStringLiteral("x"));
    // A known event type decides the text ahead of the code, and it is matched trimmed and in any
    // letter case. With no event type, as for code 6 below, the text comes from the code alone.
    EXPECT_EQ(ZevaRow::statusTextForEvent(QStringLiteral("2"), QStringLiteral("DeliveryConfirmed")), QStringLiteral("Fizički prijem"));
    EXPECT_EQ(ZevaRow::statusTextForEvent(QStringLiteral("2"), QStringLiteral(" TRANSPORTATIONSTARTED ")),
              QStringLiteral("Početak vožnje"));
    EXPECT_EQ(ZevaRow::statusTextForEvent(QStringLiteral("6"), QString()), QStringLiteral("Odbijeno"));
    EXPECT_EQ(ZevaRow::tipText(QStringLiteral(" i")), QStringLiteral("Interna"));
    EXPECT_EQ(ZevaRow::tipText(QStringLiteral("E")), QStringLiteral("Eksterna"));
    // Unlike an unknown status code, an unknown type letter is returned in upper case.
    EXPECT_EQ(ZevaRow::tipText(QStringLiteral("x")), QStringLiteral("X"));
}

TEST(ZevaRow, KeysAreFoundInAnyLetterCaseAndBlanksAreMissing)
{
    // Both rows describe the same document, so one set of expectations serves them. This one
    // differs in key case, in the padding of the warehouse code and in having a numeric `auto`;
    // its blank NAZIV must not hide the name under PARTNER.
    const ZevaRow upper = ZevaRow::fromServerJson(json(R"({"BOX":"io","EI":"e","O_BRDOK":"01/00001-2026","DT_LAST":"2026-01-02 10:00:00",
                                                           "Sifoj":"  1","NAZIV":"  ","PARTNER":"Kupac","AUTO":7})"));
    const ZevaRow lower = ZevaRow::fromServerJson(json(R"({"box":"IO","ei":"E","o_brdok":"01/00001-2026","dt_last":"2026-01-02 10:00:00",
                                                           "sifoj":"1","partner":"Kupac","auto":"7"})"));
    for (const ZevaRow* r : {&upper, &lower}) {
        EXPECT_EQ(r->box, QStringLiteral("IO"));
        EXPECT_EQ(r->ei, QStringLiteral("E"));
        EXPECT_EQ(r->broj, QStringLiteral("01/00001-2026"));
        EXPECT_EQ(r->partner, QStringLiteral("Kupac"));
        EXPECT_EQ(r->dtLast, QStringLiteral("20260102100000"));
        EXPECT_EQ(r->sifoj, QStringLiteral("1"));
        EXPECT_EQ(r->autoNo, QStringLiteral("7"));
        EXPECT_EQ(r->tipLabel, QStringLiteral("Eksterna"));
    }
}

TEST(ZevaRow, ReceiptBoxesReadTheirOwnKeysFirst)
{
    // The map carries both sides with different values, and only the box added below differs
    // between the two rows. A reader that looked at the wrong side first would therefore show the
    // wrong value, for instance 02.01.2026 from dt_sot instead of 05.01.2026 from dt_pot for the
    // receipt.
    const QVariantMap both = json(R"({"o_brdok":"O-1","p_brdok":"P-1","o_stat":"1","p_stat":"3","o_id":"OID","p_id":"PID",
                                      "dt_sot":"2026-01-02","dt_pot":"2026-01-05"})");
    QVariantMap receipt = both;
    receipt.insert(QStringLiteral("box"), QStringLiteral("UP"));
    QVariantMap dispatch = both;
    dispatch.insert(QStringLiteral("box"), QStringLiteral("UO"));
    const ZevaRow p = ZevaRow::fromServerJson(receipt);
    const ZevaRow o = ZevaRow::fromServerJson(dispatch);
    EXPECT_EQ(p.broj, QStringLiteral("P-1"));
    EXPECT_EQ(p.statusLabel, QStringLiteral("Prihvaćeno"));
    EXPECT_EQ(p.sefId, QStringLiteral("PID"));
    EXPECT_EQ(p.datumOtpreme, QStringLiteral("05.01.2026"));
    EXPECT_EQ(o.broj, QStringLiteral("O-1"));
    EXPECT_EQ(o.statusLabel, QStringLiteral("Poslato"));
    EXPECT_EQ(o.sefId, QStringLiteral("OID"));
    EXPECT_EQ(o.datumOtpreme, QStringLiteral("02.01.2026"));
}

TEST(ZevaRow, StoredRowsRoundTripAndPreferTheirWarehouseColumn)
{
    const ZevaRow server = ZevaRow::fromServerJson(json(R"({"auto":5,"box":"IO","ei":"I","o_brdok":"B-5","o_stat":"2",
                                                            "sifoj":"1","eserv":"D","o_id":"X5","dt_izd":"2026-02-03 09:00:00"})"));
    QVariantMap stored = server.toDbMap(QStringLiteral("00123"), QStringLiteral("2026"));
    EXPECT_EQ(stored.value(QStringLiteral("datum_izdavanja")).toString(), QStringLiteral("03.02.2026 09:00"));
    // The server row was built with warehouse 1, so reading 2 back shows that the stored column
    // wins.
    stored.insert(QStringLiteral("sifoj"), QStringLiteral("2"));
    const ZevaRow back = ZevaRow::fromDbRow(stored);
    EXPECT_EQ(back.broj, QStringLiteral("B-5"));
    EXPECT_EQ(back.sifoj, QStringLiteral("2"));
    EXPECT_EQ(back.tipLabel, QStringLiteral("Interna"));

    // The stored server row may be empty, broken or valid JSON that is not an object. In each case
    // reading must not fail: the fields come from the columns and raw stays empty. The number is
    // changed to a text found only in the column, so the expectation proves where it was read.
    for (const char* rawJson : {"", "not json", "[1,2]"}) {
        QVariantMap columnsOnly = stored;
        columnsOnly.insert(QStringLiteral("raw_json"), QString::fromLatin1(rawJson));
        columnsOnly.insert(QStringLiteral("broj"), QStringLiteral("from column"));
        const ZevaRow r = ZevaRow::fromDbRow(columnsOnly);
        EXPECT_EQ(r.broj, QStringLiteral("from column")) << rawJson;
        EXPECT_TRUE(r.raw.isEmpty());
    }
}

TEST(ZevaRow, IdentityNeedsEveryKeyFieldAndNoAuto)
{
    const ZevaRow row = ZevaRow::fromServerJson(json(R"({"auto":1,"BOX":"IO","eserv":"D","o_id":"A","p_id":null})"));
    // The identity is a JSON array of the values in the order of the key fields. A field that is
    // present but null counts as an empty text, as p_id does here, whereas an absent field makes
    // the call throw, as the "missing" key below shows.
    EXPECT_EQ(row.replicaIdentity({QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("o_id"), QStringLiteral("p_id")}),
              QStringLiteral(R"(["D","IO","A",""])"));
    for (const QStringList& bad : {QStringList{QStringLiteral("broj"), QStringLiteral("auto")}, QStringList{},
                                   QStringList{QStringLiteral("missing")}}) {
        // A call that returns normally reaches ADD_FAILURE, which prints the key fields joined by
        // commas. An exception of another type is not caught here and fails the test through the
        // framework.
        try {
            row.replicaIdentity(bad);
            ADD_FAILURE() << bad.join(u',').toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("ZEVA zapis nema prvi poslovni ključ iz BASE_SQL.INI."));
        }
    }
}

TEST(ZevaRow, DuplicateCopiesKeepTheNewestInFirstOrder)
{
    const auto row = [](const char* text) { return ZevaRow::fromServerJson(json(text)); };
    // Four copies concern document A. For warehouse 1, `auto` 9 and 12 share a stamp, so 12 wins,
    // which needs a numeric comparison because "12" sorts before "9" as text; `auto` 2 has an
    // older stamp and loses. The copy for warehouse 2 stays apart. The last two rows have no o_id,
    // yet being alike they still collapse into one.
    const QList<ZevaRow> rows{
        row(R"({"auto":9,"box":"IO","eserv":"D","o_id":"A","dt_last":"20260101000000","sifoj":"1","o_brdok":"old"})"),
        row(R"({"auto":3,"box":"IO","eserv":"D","o_id":"B","dt_last":"20260101000000"})"),
        row(R"({"auto":12,"box":"IO","eserv":"D","o_id":"A","dt_last":"20260101000000","sifoj":"1","o_brdok":"new"})"),
        row(R"({"auto":2,"box":"IO","eserv":"D","o_id":"A","dt_last":"20250101000000","sifoj":"1","o_brdok":"older"})"),
        row(R"({"auto":13,"box":"IO","eserv":"D","o_id":"A","dt_last":"20260101000000","sifoj":"2"})"),
        row(R"({"auto":20,"box":"IO","eserv":"D"})"),
        row(R"({"auto":20,"box":"IO","eserv":"D"})"),
    };
    const QList<ZevaRow> unique = uniqueZevaRows(rows);
    // A fatal assertion, because the lines below index up to 3 and would read past the end of a
    // shorter list.
    ASSERT_EQ(unique.size(), 4);
    // The winning copy takes the place where its document first appeared, so it stands ahead of B
    // although it came later in the input.
    EXPECT_EQ(unique[0].broj, QStringLiteral("new"));
    EXPECT_EQ(unique[1].autoNo, QStringLiteral("3"));
    EXPECT_EQ(unique[2].sifoj, QStringLiteral("2")) << "another warehouse is another document";
    EXPECT_EQ(unique[3].autoNo, QStringLiteral("20"));
}
