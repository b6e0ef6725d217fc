// The goods family of zuv_server against its demo firm: lists, numbering, states and rights.

#include "appserver/goods/rob_schema.h"
#include "appserver/http/server_state.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Requests go to a running zuv_server over HTTP and the tests judge the status, the refusal text
// and what a later read gives back. The helpers build on each other: newDocument() makes a body
// that the server accepts, editableDocument() stores it and turns it into an edit, and readFirst()
// adds the revision that an edit of a header must carry. The refusal texts are compared word for
// word, so rewording one in the server means changing it here too.
class RobEndpoints : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // An answer without a "rows" array, a refusal for instance, reads as an empty array here. A
    // test that expects rows therefore checks the size before it looks into them.
    static QJsonArray rows(const ServerAnswer& a) { return a.body.value(QStringLiteral("rows")).toArray(); }

    // The body is valid as it stands only if the order exists under kind OTP and is dated
    // 01.03.2026 or later, since a document may not be newer than its order. The warehouse goes
    // out as "1", while the server stores and answers it padded to four characters, "   1".
    static QJsonObject newDocument(const QString& nalog, const QString& broj)
    {
        return {{"mode", "add"}, {"vnal", "OTP"},   {"nalog", nalog},       {"sifoj", "1"},
                {"vrsta", "FAK"}, {"broj", broj},   {"sifpp", "7"},         {"datum", "01.03.2026"},
                {"brdok", "PO-9"}};
    }

    // A new order of kind OTP with one new document, and the save that edits that document.
    QJsonObject editableDocument(const QString& nalog, const QString& broj)
    {
        // The ASSERT macros of googletest need a function returning void, so this helper can only
        // use EXPECT and goes on after a failure. Its callers check HasFailure() right after the
        // call, or they would work on an order or a document that was not made.
        EXPECT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", nalog}, {"datum", "20.03.2026"}}).status,
                  200);
        EXPECT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), newDocument(nalog, broj)).status, 200);
        // The old_ fields name the document as it is stored and the plain ones what it should
        // become. Both name the same key here, because an edit that changes the key is refused.
        // The revision is left out on purpose: it has to be read just before the save, which
        // readFirst() does.
        QJsonObject edit = newDocument(nalog, broj);
        edit.insert(QStringLiteral("mode"), QStringLiteral("edit"));
        edit.insert(QStringLiteral("old_vrsta"), QStringLiteral("FAK"));
        edit.insert(QStringLiteral("old_sifoj"), QStringLiteral("1"));
        edit.insert(QStringLiteral("old_broj"), broj);
        return edit;
    }

    // An edit of a header as the editor sends it: over the revision the header has just been read at.
    static QJsonObject readFirst(QJsonObject edit)
    {
        // The header is looked up by its old_ key, the one it is stored under at this moment.
        const ServerAnswer read = get(QStringLiteral("/rob/dokument"), {{"vrsta", edit["old_vrsta"].toString()},
                                                                        {"sifoj", edit["old_sifoj"].toString()},
                                                                        {"broj", edit["old_broj"].toString()}});
        EXPECT_EQ(read.status, 200) << read.detail().toStdString();
        // The edit came in by value, so the caller's own object stays without a revision and can
        // be passed through here again before its next save. Had the read failed, the inserted
        // value would be undefined, which QJsonObject takes as removing the key, and the save
        // would then be refused for naming no revision.
        edit.insert(QStringLiteral("revision"), read.body["header"].toObject()["revision"]);
        return edit;
    }
};

// The numbers are those of the demo data, so a change of that data has to be followed here. The
// test goes down the levels as a user does: kinds, the orders of a kind, the documents of an
// order, and then what the server proposes for a new document.
TEST_F(RobEndpoints, ListsKindsOrdersAndDocumentsOfTheDemoFirm)
{
    // KAL, OTP, PRI, RNV, TRE and VPF.
    const QJsonArray kinds = rows(get(QStringLiteral("/rob/nalozi/vrste")));
    // The test stops here if the count is off. The rows are then read by position, and a missing
    // one would only give a run of failures about empty values.
    ASSERT_EQ(kinds.size(), 6);
    EXPECT_EQ(kinds[0]["vnal"].toString(), QStringLiteral("KAL"));
    EXPECT_EQ(kinds[0]["vnal_glk"].toString(), QStringLiteral("20"));
    EXPECT_EQ(kinds[0]["nalog_count"].toInt(), 3);

    const QJsonArray orders = rows(get(QStringLiteral("/rob/nalozi"), {{"vnal", "KAL"}}));
    ASSERT_EQ(orders.size(), 3);
    EXPECT_EQ(orders[0]["nalog"].toString(), QStringLiteral("1"));
    // The star marks an officialized order, and the same sign marks an officialized document
    // below. An open order has an empty status.
    EXPECT_EQ(orders[0]["status"].toString(), QStringLiteral("*"));
    EXPECT_EQ(orders[0]["doc_count"].toInt(), 2);
    EXPECT_EQ(orders[1]["ozv_count"].toInt(), 1);

    const QJsonArray docs = rows(get(QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", "OTP"}, {"nalog", "2"}}));
    ASSERT_EQ(docs.size(), 4);
    EXPECT_EQ(docs[0]["vrsta"].toString(), QStringLiteral("FAK"));
    // The stored form of the warehouse code is right-aligned in four characters. Requests may name
    // it as "1" or as "   1"; both forms are used in these tests for the same warehouse.
    EXPECT_EQ(docs[0]["sifoj"].toString(), QStringLiteral("   1"));
    EXPECT_EQ(docs[0]["status"].toString(), QStringLiteral("*"));
    EXPECT_TRUE(docs[0]["can_unpost"].toBool());
    EXPECT_TRUE(docs[0]["sef_linked"].toBool());
    EXPECT_FALSE(docs[0]["partner_naziv"].toString().isEmpty());
    EXPECT_EQ(docs[3]["vrsta"].toString(), QStringLiteral("MP"));
    EXPECT_TRUE(docs[3]["links"].toObject()["fiscal"].toBool());

    const QJsonObject meta = get(QStringLiteral("/rob/nalozi/meta"), {{"sifoj", "   1"}, {"vrsta", "PRE"}}).body;
    // The partner mode depends on the document kind: PRE answers "M" here, while the header of a
    // FAK answers "P" in the detail test further down.
    EXPECT_EQ(meta["partner_mode"].toString(), QStringLiteral("M"));
    EXPECT_EQ(meta["next_broj"].toString(), QStringLiteral("2"));
    // The goods kinds, the two one-letter kinds the fiscal sales import posts under and the levelling.
    EXPECT_EQ(meta["allowed_docs"].toArray().size(), 10);
}

TEST_F(RobEndpoints, ADocumentDetailSumsItsItemsExactly)
{
    const ServerAnswer detail = get(QStringLiteral("/rob/dokument"), {{"vrsta", "MP"}, {"sifoj", "   2"}, {"broj", "1"}});
    ASSERT_EQ(detail.status, 200) << detail.detail().toStdString();
    const QJsonArray items = detail.body["rows"].toArray();
    // The fixed count keeps the comparison below from passing on an empty document, where both
    // sums would be 0.
    ASSERT_EQ(items.size(), 9);
    // Every line value is kept as decimal text and the totals are their exact sum.
    long long cents = 0;
    // The sum is kept in whole cents so that errors of binary fractions cannot pile up over the
    // lines. Rounding is needed for each line: 0.29 * 100 is 28.999999999999996 as a double, which
    // becomes 29 here and would become 28 if it were cut off.
    for (const QJsonValue& i : items) {
        const QString v = i["iznos"].toString();
        cents += qRound64(v.toDouble() * 100);
        // A value must show its decimal point or be the bare "0". A text such as "12" fails here
        // even though its amount would add up.
        EXPECT_TRUE(v.contains(u'.') || v == u"0") << v.toStdString();
    }
    // The total passes through the same conversion as the lines, so the two sides are compared as
    // whole cents.
    EXPECT_EQ(qRound64(detail.body["totals"].toObject()["osnovica"].toString().toDouble() * 100), cents);
}

TEST_F(RobEndpoints, OrderNumbersAreUniquePerKindAndDatesStayInTheYear)
{
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "70"}, {"datum", "10.03.2026"}}).status,
              200);
    // The second add has another date, so what clashes is the pair of kind and number alone,
    // whatever else the order holds.
    const ServerAnswer again =
        post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "70"}, {"datum", "11.03.2026"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.detail(), QStringLiteral("Nalog OTP/70 već postoji."));
    // Number 71 is free, which leaves the year of the date as the only reason for a refusal:
    // 10.03.2025 lies outside the business year 2026.
    const ServerAnswer otherYear =
        post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "71"}, {"datum", "10.03.2025"}});
    EXPECT_EQ(otherYear.detail(), QStringLiteral("Datum mora biti u poslovnoj godini."));
    // An order without documents can be deleted, and that frees the number 70 again.
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/delete"), {{"vnal", "OTP"}, {"nalog", "70"}}).status, 200);
}

// Two workstations that read one order header and save it at once: one edit goes on, the other is
// told the header changed; an edit that names no revision is a fault of its caller.
TEST_F(RobEndpoints, TwoEditsOfOneOrderHeaderAtOnceSaveOne)
{
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "72"}, {"datum", "10.03.2026"}}).status,
              200);
    // The revision is taken from the list of orders. If order 72 is not in it, the default
    // QJsonValue, which is null, comes back, and the isDouble() check in the loop stops the test
    // instead of sending a save without a usable revision.
    const auto revision = [] {
        for (const QJsonValue& row : rows(get(QStringLiteral("/rob/nalozi"), {{"vnal", "OTP"}}))) {
            if (row.toObject().value(QStringLiteral("nalog")).toString() == u"72")
                return row.toObject().value(QStringLiteral("revision"));
        }
        return QJsonValue();
    };
    // The second token comes from a login of its own, so that the two saves arrive as two sessions
    // and not as one session sending twice.
    const QString token2 = zuv::server::test::login(*s_server, QStringLiteral("00"), QStringLiteral("second-device"));
    for (int round = 0; round < 3; ++round) {
        // Both threads get this one value, read before either of them starts. That is what makes
        // them rivals: whichever save is handled second names a revision that is already past.
        const QJsonValue read = revision();
        ASSERT_TRUE(read.isDouble());
        std::atomic<int> ok{0}, refused{0};
        QString refusal;
        std::mutex refusalLock;
        // The lambda holds references to the round's counters, text and lock, so both threads have
        // to be joined before the round ends. An answer other than 200 or 409 is counted nowhere
        // and shows up below as a wrong count.
        auto save = [&](const QString& token, const QString& datum) {
            const ServerAnswer a = post(QStringLiteral("/rob/nalozi/save"),
                                        {{"mode", "edit"}, {"vnal", "OTP"}, {"nalog", "72"}, {"datum", datum}, {"revision", read}}, token);
            if (a.status == 200) {
                ++ok;
            } else if (a.status == 409) {
                ++refused;
                // The counters are atomic but a QString is not, and both threads may come here if
                // both saves are refused.
                const std::lock_guard guard(refusalLock);
                refusal = a.detail();
            }
        };
        std::thread first(save, s_token, QStringLiteral("11.03.2026"));
        std::thread second(save, token2, QStringLiteral("12.03.2026"));
        // The results are read only after both joins, so no lock is needed for the text from here
        // on.
        first.join();
        second.join();
        EXPECT_EQ(ok.load(), 1) << round;
        EXPECT_EQ(refused.load(), 1) << round;
        EXPECT_EQ(refusal, QStringLiteral("Nalog je u međuvremenu promenjen. Osvežite ga i ponovite izmenu.")) << round;
        // Exactly one step is allowed. From revision r the save that lands gives r + 1, and the
        // refused one must not move it further. The next round then reads r + 1 as its starting
        // point.
        EXPECT_EQ(revision().toInteger(), read.toInteger() + 1) << round;
    }
    // A missing revision is answered with 400 and not with 409: reading again and repeating the
    // same request would not help, because the request itself is incomplete.
    const ServerAnswer unnamed = post(QStringLiteral("/rob/nalozi/save"), {{"mode", "edit"}, {"vnal", "OTP"}, {"nalog", "72"}, {"datum", "13.03.2026"}});
    EXPECT_EQ(unnamed.status, 400);
    EXPECT_EQ(unnamed.detail(), QStringLiteral("Izmena naloga mora navesti reviziju naloga koju je pročitala. Osvežite nalog i ponovite izmenu."));
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/delete"), {{"vnal", "OTP"}, {"nalog", "72"}}).status, 200);
}

// The copies of the order headers tell filled orders from empty ones by the header's own flag:
// whichever writer adds or removes the last document, the header changes with a new revision.
TEST_F(RobEndpoints, AnOrdersHeaderSaysWhetherItHoldsDocuments)
{
    // The flag of OTP/90 as a workstation's copy of the headers takes it in.
    const auto flag = [] {
        for (const QJsonValue& row : get(QStringLiteral("/sifarnici"), {{"table", "r_nalog"}}).body.value(QStringLiteral("data")).toArray())
            if (row[QStringLiteral("vnal")].toString().trimmed() == u"OTP" && row[QStringLiteral("brnal")].toString().trimmed() == u"90")
                return row[QStringLiteral("has_items")].toString();
        return QStringLiteral("<none>");
    };
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "90"}, {"datum", "20.03.2026"}}).status,
              200);
    // The flag is followed through a full circle: "F" for the new order, "T" once document 901 is
    // in it, and "F" again after that document is deleted. Nothing here saves the header itself in
    // between, so the document writers have to change it.
    EXPECT_EQ(flag(), QStringLiteral("F"));
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), newDocument(QStringLiteral("90"), QStringLiteral("901"))).status, 200);
    EXPECT_EQ(flag(), QStringLiteral("T"));
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/dokument/delete"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "901"}}).status, 200);
    EXPECT_EQ(flag(), QStringLiteral("F"));
    // Every header of the demo year carries the flag.
    for (const QJsonValue& row : get(QStringLiteral("/sifarnici"), {{"table", "r_nalog"}}).body.value(QStringLiteral("data")).toArray())
        EXPECT_TRUE(row[QStringLiteral("has_items")].toString() == u"T" || row[QStringLiteral("has_items")].toString() == u"F")
            << row[QStringLiteral("vnal")].toString().toStdString() << "/" << row[QStringLiteral("brnal")].toString().toStdString();
}

// The race is over the key of a new document, where no revision exists yet that could tell the two
// clients apart. The server has to let one add through and refuse the other, whatever the order in
// which they arrive.
TEST_F(RobEndpoints, TwoClientsSavingOneDocumentNumberAtOnceGetOneDocument)
{
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "80"}, {"datum", "20.03.2026"}}).status,
              200);
    const QString token2 = zuv::server::test::login(*s_server, QStringLiteral("00"), QStringLiteral("second-device"));
    // Each round takes a fresh number, 500 to 504, because a number used in an earlier round would
    // be refused for both clients.
    for (int round = 0; round < 5; ++round) {
        const QString broj = QString::number(500 + round);
        std::atomic<int> ok{0}, refused{0};
        QString refusal;
        std::mutex refusalLock; // both clients may be refused when the server is wrong
        auto save = [&](const QString& token) {
            const ServerAnswer a = post(QStringLiteral("/rob/nalozi/dokument/save"), newDocument(QStringLiteral("80"), broj), token);
            if (a.status == 200) {
                ++ok;
            } else if (a.status == 409) {
                ++refused;
                const std::lock_guard guard(refusalLock);
                refusal = a.detail();
            }
        };
        std::thread first(save, s_token);
        std::thread second(save, token2);
        // Both threads use the local counters and the number by reference, so they must be
        // finished before the round leaves its scope.
        first.join();
        second.join();
        EXPECT_EQ(ok.load(), 1);
        EXPECT_EQ(refused.load(), 1);
        EXPECT_EQ(refusal, QStringLiteral("Dokument sa tim brojem već postoji."));
    }
    // Ten saves were sent and five documents must be there, one for each number. This looks at
    // what was stored, while the counters above only show what the clients were told.
    EXPECT_EQ(rows(get(QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", "OTP"}, {"nalog", "80"}})).size(), 5);
    EXPECT_TRUE(get(QStringLiteral("/rob/nalozi/dokument-exists"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "500"}})
                    .body["exists"]
                    .toBool());
}

// Each case spoils one field of a body that is valid otherwise, so the refusal can be put down to
// that field. The order is dated 15.03.2026, which makes 16.03.2026 the first day that is too late
// for its documents.
TEST_F(RobEndpoints, DocumentRulesRefuseBadDatesPartnersAndKeys)
{
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "81"}, {"datum", "15.03.2026"}}).status,
              200);
    // One row names the field to overwrite, the bad value and the refusal expected for it. A date
    // that does not exist and a date after the order share one text; a number that is too long and
    // one that is empty do not.
    struct Case
    {
        const char* field;
        const char* value;
        const char* detail;
    };
    const Case cases[] = {
        {"datum", "16.03.2026", "Datum dokumenta nije ispravan ili je noviji od datuma naloga."},
        {"datum", "31.02.2026", "Datum dokumenta nije ispravan ili je noviji od datuma naloga."},
        {"sifpp", "99999", "Šifra partnera ne postoji."},
        {"sifoj", "77", "Magacin ne postoji."},
        {"vrsta", "XYZ", "Vrsta dokumenta XYZ ne postoji."},
        {"broj", "123456", "Broj dokumenta mora imati 1–5 znakova."},
        {"broj", "", "Magacin, dokument i broj su obavezni."},
    };
    for (const Case& c : cases) {
        QJsonObject body = newDocument(QStringLiteral("81"), QStringLiteral("600"));
        body.insert(QLatin1StringView(c.field), QLatin1StringView(c.value));
        const ServerAnswer a = post(QStringLiteral("/rob/nalozi/dokument/save"), body);
        // Only the class of the status is checked, since the text on the next line says which rule
        // refused the save.
        EXPECT_GE(a.status, 400) << c.field;
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail)) << c.field;
    }
    // The stored document answers with the warehouse's stored code, which the window selects by.
    const ServerAnswer saved = post(QStringLiteral("/rob/nalozi/dokument/save"), newDocument(QStringLiteral("81"), QStringLiteral("600")));
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body["sifoj"].toString(), QStringLiteral("   1"));
    // Its key is not changed by an edit.
    QJsonObject edit = newDocument(QStringLiteral("81"), QStringLiteral("601"));
    // The edit points at document 600 and asks for number 601. It carries no revision, yet the
    // answer must be 409 and not the 400 for a missing revision, so the rule about the key has to
    // be checked first.
    edit.insert(QStringLiteral("mode"), QStringLiteral("edit"));
    edit.insert(QStringLiteral("old_vrsta"), QStringLiteral("FAK"));
    edit.insert(QStringLiteral("old_sifoj"), QStringLiteral("   1"));
    edit.insert(QStringLiteral("old_broj"), QStringLiteral("600"));
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), edit).status, 409);
    // With the number back at 600 the key is unchanged and only "brdok" differs. Now the edit goes
    // through readFirst(), because a save that is meant to land has to name the current revision.
    edit.insert(QStringLiteral("broj"), QStringLiteral("600"));
    edit.insert(QStringLiteral("brdok"), QStringLiteral("PO-10"));
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), readFirst(edit)).status, 200);
    EXPECT_EQ(rows(get(QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", "OTP"}, {"nalog", "81"}}))[0].toObject()["brdok"].toString(),
              QStringLiteral("PO-10"));
}

// The ban is tried on three levels: a document that is officialized, an order that holds
// officialized data, and a new document for an officialized order. The last part turns to a
// document that is still open and officializes it.
TEST_F(RobEndpoints, OfficializedDocumentsAndOrdersAreReadOnly)
{
    // FAK 1 in warehouse 1 of OTP/2 is officialized; KAL/1 is an officialized order.
    const QJsonObject fak{{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", "1"}};
    // The body would add one item to the officialized invoice. It carries no revision, and an item
    // insert without a revision is refused with 409 too, so the status alone would not show which
    // rule answered.
    QJsonObject item = fak;
    item.insert(QStringLiteral("mode"), QStringLiteral("insert"));
    item.insert(QStringLiteral("rbr"), 0);
    item.insert(QStringLiteral("sifra"), QStringLiteral("1001"));
    item.insert(QStringLiteral("values"), QJsonObject{{"kolicina", "2"}, {"cena", "10,50"}});
    // The pairs have to come out as one and the same type, a QString with a QJsonObject, because
    // the loop runs over an initializer list.
    for (const auto& [path, body] : {std::pair{QStringLiteral("/rob/nalozi/dokument/delete"), fak},
                                     std::pair{QStringLiteral("/rob/dokument/stavka/save"), item},
                                     std::pair{QStringLiteral("/rob/dokument/stavka/delete"), fak}}) {
        const ServerAnswer a = post(path, body);
        EXPECT_EQ(a.status, 409) << path.toStdString();
        // The beginning of the text tells this refusal from the one for a stale or missing
        // revision, which has the same status 409.
        EXPECT_TRUE(a.detail().startsWith(u"Ozvaničen nalog ili dokument")) << a.detail().toStdString();
    }
    const ServerAnswer order = post(QStringLiteral("/rob/nalozi/delete"), {{"vnal", "KAL"}, {"nalog", "1"}});
    EXPECT_EQ(order.detail(), QStringLiteral("Nalog sadrži ozvaničene podatke i ne može se obrisati."));
    // The document itself is new and open; it is the state of order KAL/1 that refuses it. The
    // check therefore has to look at the order as well as at the document.
    const ServerAnswer inOfficialOrder = post(QStringLiteral("/rob/nalozi/dokument/save"),
                                              {{"mode", "add"}, {"vnal", "KAL"}, {"nalog", "1"}, {"sifoj", "1"}, {"vrsta", "KAL"},
                                               {"broj", "90"}, {"sifpp", "5"}, {"datum", "01.01.2026"}});
    EXPECT_EQ(inOfficialOrder.detail(), QStringLiteral("Ozvaničen nalog ili dokument se ne može menjati."));

    // Officializing answers whether it processed the document; a second time does nothing.
    const QJsonObject open{{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", "2"}};
    QJsonObject ozv = open;
    ozv.insert(QStringLiteral("mode"), QStringLiteral("OZV"));
    // The first call processes the document and answers 1. The repeat finds it done and answers 0,
    // which is a normal answer and not an error.
    EXPECT_EQ(post(QStringLiteral("/rob/dokument/obrada"), ozv).body["processed"].toInt(), 1);
    EXPECT_EQ(post(QStringLiteral("/rob/dokument/obrada"), ozv).body["processed"].toInt(), 0);
    // The caller may name the order it believes the document to be in. OTP/4 is not the order of
    // this invoice, so the call is refused with 409. The same request without that field is
    // accepted two steps later and answers 1.
    ozv.insert(QStringLiteral("expected_order"), QJsonObject{{"VNAL", "OTP"}, {"NALOG", "4"}});
    ozv.insert(QStringLiteral("mode"), QStringLiteral("REOZV"));
    EXPECT_EQ(post(QStringLiteral("/rob/dokument/obrada"), ozv).status, 409);
    ozv.remove(QStringLiteral("expected_order"));
    EXPECT_EQ(post(QStringLiteral("/rob/dokument/obrada"), ozv).body["processed"].toInt(), 1);
}

// The second token belongs to operator 01; calls without a token argument go out as the
// supervisor. The server both filters the list of kinds and refuses a kind that is asked for by
// name, so hiding a kind in the window is not what protects it.
TEST_F(RobEndpoints, RightsOfOperatorsAreCheckedByTheServer)
{
    // Operator 01 may use calculations only, and is no supervisor.
    const QJsonArray kinds = rows(get(QStringLiteral("/rob/nalozi/vrste"), {}, s_token01));
    ASSERT_EQ(kinds.size(), 1);
    EXPECT_EQ(kinds[0]["vnal"].toString(), QStringLiteral("KAL"));
    EXPECT_EQ(get(QStringLiteral("/rob/nalozi"), {{"vnal", "OTP"}}, s_token01).detail(), QStringLiteral("Nemate pravo na vrstu naloga OTP."));
    // The right is checked for writing too: the document is of kind OTP, which this operator may
    // not use, and the save ends with 403.
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), newDocument(QStringLiteral("2"), QStringLiteral("700")), s_token01).status,
              403);
    const ServerAnswer kind = post(QStringLiteral("/rob/nalozi/vrste/save"), {{"mode", "add"}, {"vnal", "MP"}, {"naziv", "Maloprodaja"}},
                                   s_token01);
    EXPECT_EQ(kind.status, 403);
    EXPECT_EQ(kind.detail(), QStringLiteral("Samo supervizor može menjati vrste naloga."));

    // The supervisor adds, renames and removes a kind; a kind with orders stays.
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/vrste/save"), {{"mode", "add"}, {"vnal", "TR"}, {"naziv", "Trebovanja"}, {"vnal_glk", "30"}})
                  .status,
              200);
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/vrste/save"), {{"mode", "add"}, {"vnal", "TR"}, {"naziv", "Opet"}}).status, 409);
    // KAL has orders and must stay. TR was made a moment ago and has none, so it can go, which
    // leaves the demo firm with the six kinds that the first test counts.
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/vrste/delete"), {{"vnal", "KAL"}}).detail(), QStringLiteral("Vrsta naloga nije prazna."));
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/vrste/delete"), {{"vnal", "TR"}}).status, 200);
}

// FAK 2 in warehouse 1 serves as the open document: its items can be edited, its order has no
// status and there is nothing to unpost. The second half checks the totals against three separate
// sources in the same answer.
TEST_F(RobEndpoints, ADocumentDetailCarriesItsStateExactTotalsAndStock)
{
    const ServerAnswer detail = get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", "2"}});
    ASSERT_EQ(detail.status, 200) << detail.detail().toStdString();
    const QJsonObject header = detail.body["header"].toObject();
    EXPECT_TRUE(header["items_editable"].toBool());
    EXPECT_EQ(header["nalog_status"].toString(), QString());
    EXPECT_FALSE(header["can_unpost"].toBool());
    EXPECT_EQ(header["partner_mode"].toString(), QStringLiteral("P"));
    EXPECT_EQ(header["magacin_naziv"].toString(), QStringLiteral("Centralni magacin"));
    EXPECT_TRUE(header["advance_rows"].isArray());
    EXPECT_TRUE(header["item_extra_fields"].toObject().contains(QStringLiteral("opis")));
    EXPECT_EQ(detail.body["field_labels"].toObject()["nkp_2"].toString(), QStringLiteral("Ukupan avans"));
    // Every sum of the document is the exact sum of its items' sums.
    const QJsonObject items = detail.body["item_totals"].toObject();
    // "item_totals" is an object with one entry for each item. Its size has to match the rows
    // first, as the sums below would otherwise agree while leaving items out.
    ASSERT_EQ(items.size(), detail.body["rows"].toArray().size());
    // The columns are added as ZuvNumber and not as double, because the comparison with the
    // document's total leaves no room for a rounding error.
    for (const char* key : {"n_cena", "rabat", "porez", "osnovica", "cena2"}) {
        ZuvNumber sum;
        for (const QJsonValue& item : items)
            sum = sum + ZuvNumber::parse(item.toObject()[QLatin1StringView(key)].toString());
        EXPECT_EQ(sum, ZuvNumber::parse(detail.body["totals"].toObject()[QLatin1StringView(key)].toString())) << key;
    }
    // The tax is checked a second way. Split by rate, the amounts must add up to the same "porez"
    // that the items gave above.
    ZuvNumber tax;
    for (const QJsonValue& rate : detail.body["tax_rates"].toArray())
        tax = tax + ZuvNumber::parse(rate.toObject()["iznos"].toString());
    EXPECT_EQ(tax, ZuvNumber::parse(detail.body["totals"].toObject()["porez"].toString()));
    // Only the presence of the stock field is required, since its value depends on the movements
    // of the article.
    for (const QJsonValue& row : detail.body["rows"].toArray())
        EXPECT_TRUE(row.toObject().contains(QStringLiteral("stanje_magacina")));
}

// A document carries two revisions, one for the header and one for its advances, and a save that
// sends advances has to match both. The test first lets such a save land, then repeats it with the
// header's revision renewed and the advances' revision left old.
TEST_F(RobEndpoints, HeaderFieldsAndAdvancesAreSavedWithTheirRevision)
{
    QJsonObject edit = editableDocument(QStringLiteral("85"), QStringLiteral("850"));
    ASSERT_FALSE(HasFailure());
    // The values are sent as a user types them and come back in stored form: 31.03.2026 as
    // 2026-03-31 and "1" as "D". The "9,99" for nkp_2 is there to be ignored.
    edit.insert(QStringLiteral("header_values"), QJsonObject{{"datval", "31.03.2026"}, {"fak_yn", "1"}, {"nkp_2", "9,99"}});
    edit.insert(QStringLiteral("advance_rows"), QJsonArray{QJsonObject{{"brav", "AV-1"}, {"datum", "01.03.2026"}, {"osn_o", "1000.00"},
                                                                       {"pdv_o", "200.00"}},
                                                           QJsonObject{{"brav", "AV-2"}, {"datum", "02.03.2026"}, {"bezpor", "50"}}});
    // The advances of this new document stand at revision 1. The save that replaces them moves
    // that number to 2, which is checked below.
    edit.insert(QStringLiteral("advance_revision"), 1);
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), readFirst(edit)).status, 200);
    const QJsonObject header =
        get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "850"}}).body["header"].toObject();
    EXPECT_EQ(header["datval"].toString(), QStringLiteral("2026-03-31"));
    EXPECT_EQ(header["fak_yn"].toString(), QStringLiteral("D"));
    // The advance totals come from the rows, whatever the client typed.
    EXPECT_EQ(header["nkp_2"].toString(), QStringLiteral("1250.00"));
    EXPECT_EQ(header["nkp_3"].toString(), QStringLiteral("200.00"));
    EXPECT_EQ(header["advance_rows"].toArray().size(), 2);
    EXPECT_EQ(header["advance_revision"].toInt(), 2);
    // Advances read before are refused, also under the header's current revision.
    const ServerAnswer stale = post(QStringLiteral("/rob/nalozi/dokument/save"), readFirst(edit));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Avansi dokumenta su u međuvremenu izmenjeni. Osvežite prikaz i pokušajte ponovo."));
    // Without "advance_rows" a save leaves the advances alone. The old "advance_revision" stays in
    // the body from here on and does no harm, as the memo save below is accepted with it.
    edit.remove(QStringLiteral("advance_rows"));
    edit.insert(QStringLiteral("header_values"), QJsonObject{{"datval", "31.02.2026"}});
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), edit).status, 400);
    // The memo's limit counts characters, not UTF-16 units: 510 faces fit.
    const QString face = QString::fromUcs4(U"\U0001F600");
    edit.remove(QStringLiteral("header_values"));
    edit.insert(QStringLiteral("memo_text"), face.repeated(510));
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), readFirst(edit)).status, 200);
    const QJsonObject memo =
        get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "850"}}).body["header"].toObject();
    // The memo is stored in two fields of 255 characters each. The cut must fall between whole
    // characters, or a surrogate pair would be torn apart and neither half would compare equal.
    EXPECT_EQ(memo["text_m"].toString(), face.repeated(255));
    EXPECT_EQ(memo["text_m2"].toString(), face.repeated(255));
    edit.insert(QStringLiteral("memo_text"), face.repeated(511));
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), edit).detail(), QStringLiteral("Dodatni opis može imati najviše 510 znakova."));
}

// The advance totals are the rows' exact sums, whatever the size of an amount or the form it came
// in; an amount that reads as none refuses the save and leaves the advances as they were.
TEST_F(RobEndpoints, AdvanceTotalsAreExactAndAnUnreadableAmountIsRefused)
{
    QJsonObject edit = editableDocument(QStringLiteral("86"), QStringLiteral("860"));
    ASSERT_FALSE(HasFailure());
    // Each call reads the header from the server again, so a comparison of before and after sees
    // the stored state and not a copy kept here.
    const auto header = [&] {
        return get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "860"}}).body["header"].toObject();
    };
    // One row of input is sent per case. Texts and JSON numbers are both tried: 1234567.89 +
    // 246913.58 must give 1481481.47 either way, with no digit lost to a short number format. In
    // the third case 9876543210.12 + 12345678.90 + 0.01 gives 9888888889.03.
    const struct
    {
        // The name goes into the failure messages, as several cases differ only in the JSON type
        // of an amount.
        const char* name;
        QJsonObject row;
        const char* total; // nkp_2, or the refusal
        // A null pointer here makes the case a refusal, and "total" then holds the text of the
        // refusal instead of a sum.
        const char* tax;   // nkp_3; none for a refusal
    } cases[] = {
        {"texts of seven digits", {{"osn_o", "1234567.89"}, {"pdv_o", "246913.58"}}, "1481481.47", "246913.58"},
        {"numbers of seven digits", {{"osn_o", 1234567.89}, {"pdv_o", 246913.58}}, "1481481.47", "246913.58"},
        {"both kinds and a decimal comma", {{"osn_p", "9876543210,12"}, {"pdv_p", 12345678.9}, {"bezpor", "0.01"}}, "9888888889.03",
         "12345678.90"},
        {"an empty amount is none", {{"osn_o", ""}, {"pdv_o", "1.5"}}, "1.50", "1.50"},
        {"a word", {{"osn_o", "mnogo"}}, "Neispravan iznos u polju osn_o: mnogo", nullptr},
        {"an exponent", {{"pdv_o", "1e6"}}, "Neispravan iznos u polju pdv_o: 1e6", nullptr},
        {"a truth value", {{"bezpor", true}}, "Neispravan iznos u polju bezpor: true", nullptr},
    };
    for (const auto& c : cases) {
        // The state before the save serves two ends: its advance revision goes into the request,
        // and after a refusal the totals are compared with it. The revision has to be read anew
        // for each case, since an accepted save moves it on.
        const QJsonObject before = header();
        // The array holds just this case's row and replaces the advances of the case before, so
        // the totals do not carry over from one case to the next.
        edit.insert(QStringLiteral("advance_rows"), QJsonArray{c.row});
        edit.insert(QStringLiteral("advance_revision"), before["advance_revision"]);
        const ServerAnswer a = post(QStringLiteral("/rob/nalozi/dokument/save"), readFirst(edit));
        if (!c.tax) {
            EXPECT_EQ(a.status, 400) << c.name;
            EXPECT_EQ(a.detail().toStdString(), c.total) << c.name;
            // After a refusal both the total and the advance revision must be as before. An
            // unchanged total alone would not show whether the rows had been written again.
            EXPECT_EQ(header()["nkp_2"], before["nkp_2"]) << c.name;
            EXPECT_EQ(header()["advance_revision"], before["advance_revision"]) << c.name;
            continue;
        }
        ASSERT_EQ(a.status, 200) << c.name << ": " << a.detail().toStdString();
        EXPECT_EQ(header()["nkp_2"].toString().toStdString(), c.total) << c.name;
        EXPECT_EQ(header()["nkp_3"].toString().toStdString(), c.tax) << c.name;
    }
}

// The ban has two sides: the warehouse is left out of the look-up, and a request that names it all
// the same is refused.
TEST_F(RobEndpoints, AnOperatorBannedFromAWarehouseNeitherSeesNorUsesIt)
{
    // Operator 01 is banned from warehouse 4 (its privileges hold "*" at his place).
    QStringList codes;
    for (const QJsonValue& r : rows(get(QStringLiteral("/rob/nalozi/lookup"), {{"kind", "MAG"}}, s_token01)))
        codes.append(r.toObject()["sifra"].toString().trimmed());
    EXPECT_EQ(codes, (QStringList{"1", "2", "3"}));
    // The supervisor still gets four warehouses, so the shorter list above comes from the
    // operator's rights and not from the data.
    EXPECT_EQ(rows(get(QStringLiteral("/rob/nalozi/lookup"), {{"kind", "MAG"}})).size(), 4);
    // The document is of kind KAL, which operator 01 may use. The kind therefore cannot be the
    // reason for the 403, and the text names the warehouse.
    const ServerAnswer refused = post(QStringLiteral("/rob/nalozi/dokument/save"),
                                      {{"mode", "add"}, {"vnal", "KAL"}, {"nalog", "5"}, {"sifoj", "4"}, {"vrsta", "KAL"},
                                       {"broj", "77"}, {"sifpp", "12"}, {"datum", "01.01.2026"}},
                                      s_token01);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), QStringLiteral("Nemate pravo na magacin 4."));
}

// The document page's F2 look-up finds a partner as the code-list page does: "petrovic" finds
// "Petrović", đ is typed as "dj" or "d", and a marked capital folds too.
TEST_F(RobEndpoints, ThePartnerLookUpIgnoresCaseAndDiacritics)
{
    // What is typed passes through fromUtf8() because the test strings hold letters outside
    // Latin-1. The names are returned in the server's order, so the comparisons below cover the
    // order of the hits too.
    const auto names = [](const char* typed) {
        QStringList found;
        for (const QJsonValue& r : rows(get(QStringLiteral("/rob/nalozi/lookup"), {{"kind", "PP"}, {"q", QString::fromUtf8(typed)}})))
            found.append(r.toObject()["naziv"].toString());
        return found;
    };
    const QStringList petrovic = names("Petrović");
    // The list must not be empty, or the spellings below would agree with it by finding nothing
    // either.
    ASSERT_FALSE(petrovic.isEmpty());
    for (const char* typed : {"petrovic", "PETROVIĆ", "petrović"})
        EXPECT_EQ(names(typed), petrovic) << typed;
    const QStringList djordjevic = names("Đorđević");
    ASSERT_FALSE(djordjevic.isEmpty());
    for (const char* typed : {"dordevic", "djordjevic", "ĐORĐEVIĆ"})
        EXPECT_EQ(names(typed), djordjevic) << typed;
    // The percent sign counts as a typed character. Taken as a wildcard of SQL LIKE, it could
    // match names that merely contain 100.
    EXPECT_TRUE(names("100%").isEmpty());
}

// The first save without a revision must leave the article untouched: the save after it still uses
// the revision read at the start and is accepted. That save moves the revision on, so the third
// one, with the same value, is stale.
TEST_F(RobEndpoints, AnArticleSaveNamesTheRevisionItWasReadAt)
{
    const QString path = QStringLiteral("/sifarnici/roba/details?firm_id=%1&pos_god=2026").arg(ZuvServerProcess::demoFirmId());
    const ServerAnswer details = test::call(s_server->url(), "GET", path + QStringLiteral("&code=1005"), {}, s_token);
    ASSERT_EQ(details.status, 200) << details.detail().toStdString();
    // An undefined revision stands for a body that has no such key at all, which is a different
    // fault from an old revision and has its own text.
    const auto save = [&](const QString& name, const QJsonValue& revision) {
        QJsonObject body{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"code", "1005"},
                         {"row", QJsonObject{{"matbr", name}}}};
        if (!revision.isUndefined())
            body.insert(QStringLiteral("revision"), revision);
        return test::call(s_server->url(), "POST", path, body, s_token);
    };
    const QJsonValue revision = details.body["revision"];
    EXPECT_EQ(save(QStringLiteral("A-0"), QJsonValue::Undefined).detail(), QStringLiteral("Nedostaje revizija artikla. Učitajte ga ponovo."));
    EXPECT_EQ(save(QStringLiteral("A-1"), revision).status, 200);
    const ServerAnswer stale = save(QStringLiteral("A-2"), revision);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Artikal je u međuvremenu izmenjen. Učitajte ga ponovo."));
}


// The editor's fields are the article's own: the unit under "tel" is the one the documents read,
// groups must exist, dates must be days, and the bill of materials keeps the editor's rules.
TEST_F(RobEndpoints, TheArticleEditorsFieldsAndBillOfMaterialsAreChecked)
{
    const QString path = QStringLiteral("/sifarnici/roba/details?firm_id=%1&pos_god=2026").arg(ZuvServerProcess::demoFirmId());
    const auto load = [&](const QString& code) {
        return test::call(s_server->url(), "GET", path + QStringLiteral("&code=") + code, {}, s_token);
    };
    // The current revision is read right before each save. A refusal in this test can then only be
    // about the fields, the bill or the operator, and not about a stale article.
    const auto save = [&](const QString& code, const QJsonObject& changes, const QString& token = s_token) {
        QJsonObject body = changes;
        body.insert(QStringLiteral("code"), code);
        body.insert(QStringLiteral("revision"), load(code).body["revision"]);
        return test::call(s_server->url(), "POST", path, body, token);
    };
    const ServerAnswer before = load(QStringLiteral("1011"));
    ASSERT_EQ(before.status, 200) << before.detail().toStdString();
    const QJsonObject row = before.body["row"].toObject();
    // The unit is answered under two names, and both must show the same value before the edit.
    // After saving "lit" under "tel", "jm" has to follow.
    EXPECT_EQ(row["tel"], row["jm"]);
    EXPECT_FALSE(row["tel"].toString().isEmpty());
    EXPECT_TRUE(row.contains("fax"));

    // The values are chosen so that they come back exactly as they are sent, which lets one loop
    // compare them all. The empty "datum2" shows that a date may be left blank.
    const QJsonObject fields{{"adresa", "drugi red"}, {"posta", "6 x 1 l"}, {"tel", "lit"}, {"proizv", "00001"},
                             {"dobav", "00002"}, {"marka", "M-1"}, {"sifdel", "A1"}, {"partija", "P-7"}, {"amg", "2"},
                             {"rvg", "II"}, {"datum", "15.03.2025"}, {"datum2", ""}, {"os_rezi", "100.00"}};
    const ServerAnswer saved = save(QStringLiteral("1011"), {{"row", fields}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QJsonObject after = load(QStringLiteral("1011")).body["row"].toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        EXPECT_EQ(after[it.key()].toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_EQ(after["jm"].toString(), QStringLiteral("lit"));

    // Each entry changes a single field. The text after the colon names the field as the editor
    // labels it, except for a field that the server does not know, which is named by its key.
    const QList<QPair<QJsonObject, QString>> refusedFields{
        {{{"amg", "99"}}, "Izaberite postojeću grupu: Amortizaciona grupa."},
        {{{"rvg", "X"}}, "Izaberite postojeću grupu: Poreska grupa."},
        {{{"datum", "31.02.2024"}}, "Neispravan datum: Datum nabavke OS."},
        {{{"datum2", "sutra"}}, "Neispravan datum: Datum aktiviranja OS."},
        {{{"boja", "plava"}}, "Nepoznato polje: boja"}};
    for (const auto& [changes, refusal] : refusedFields) {
        const ServerAnswer a = save(QStringLiteral("1011"), {{"row", changes}});
        EXPECT_EQ(a.status, 400) << refusal.toStdString();
        EXPECT_EQ(a.detail(), refusal);
    }

    // A finished product of the demo firm comes with its bill of materials.
    const ServerAnswer product = load(QStringLiteral("1300"));
    ASSERT_EQ(product.status, 200) << product.detail().toStdString();
    EXPECT_EQ(product.body["row"].toObject()["zirorac"].toString(), QStringLiteral("D"));
    EXPECT_EQ(product.body["normativ"].toArray().size(), 3);
    // The row number and the quantity are taken as QJsonValue so that a case can send a wrong
    // type, such as the text "x" for a number.
    const auto component = [](const QJsonValue& rbr, const QString& code, const QJsonValue& quantity) {
        return QJsonObject{{"rbr", rbr}, {"naziv", code}, {"kolicina", quantity}, {"tip_kol", ""}, {"mark", ""}};
    };
    // The cases sit at the edges of the rules. Row 1000 is one past the highest number, 100000000
    // is just above the largest quantity that is accepted further down, and two rows numbered 1
    // are each valid alone but not together. A code of blanks counts as no component, not as an
    // unknown one.
    const QList<QPair<QJsonArray, QString>> refusedRows{
        {{component(1000, "1001", "1")}, "Najviše 999 redova sastavnice."},
        {{component("x", "1001", "1")}, "Najviše 999 redova sastavnice."},
        {{component(1, "  ", "1")}, "Izaberite komponentu."},
        {{component(1, "NEMA", "1")}, "Šifra robe ne postoji."},
        {{component(1, "1001", "-1")}, "Unesite nenegativnu količinu."},
        {{component(1, "1001", "100000000")}, "Unesite nenegativnu količinu."},
        {{component(1, "1001", "1"), component(1, "1002", "1")}, "Redni broj sastavnice nije ispravan: 1"}};
    for (const auto& [rows, refusal] : refusedRows) {
        // The empty "row" means that no field of the article changes, so the refusal comes from
        // the bill. Inside this loop the name "rows" is the case's array and hides the suite's
        // helper.
        const ServerAnswer a = save(QStringLiteral("1300"), {{"row", QJsonObject()}, {"normativ", rows}, {"batch", "10"}});
        EXPECT_EQ(a.status, 400) << refusal.toStdString();
        EXPECT_EQ(a.detail(), refusal);
    }
    EXPECT_EQ(load(QStringLiteral("1300")).body["normativ"].toArray().size(), 3); // nothing refused was kept

    // This bill uses the limits that are still allowed: row 999 and the quantity 99999999.9999. It
    // also leaves a blank before a code and a comma in a quantity, to be tidied up by the server.
    const QJsonArray wanted{component(1, "1001", "99999999.9999"), component(999, " 1002", "0,5")};
    const ServerAnswer kept = save(QStringLiteral("1300"), {{"row", QJsonObject()}, {"normativ", wanted}, {"batch", "4"}});
    ASSERT_EQ(kept.status, 200) << kept.detail().toStdString();
    // The new bill replaces the old one of three rows and is not added to it, hence two rows.
    const QJsonArray stored = kept.body["normativ"].toArray();
    ASSERT_EQ(stored.size(), 2);
    // Input is normalised when it is stored: " 1002" loses its blank and "0,5" becomes "0.5". The
    // component's name and unit were not sent at all and must be filled in by the server.
    EXPECT_EQ(stored[1].toObject()["naziv"].toString(), QStringLiteral("1002"));
    EXPECT_EQ(stored[1].toObject()["kolicina"].toString(), QStringLiteral("0.5"));
    EXPECT_FALSE(stored[1].toObject()["naziv_artikla"].toString().isEmpty());
    EXPECT_FALSE(stored[1].toObject()["jm"].toString().isEmpty());
    EXPECT_EQ(kept.body["regbr"].toString(), QStringLiteral("4"));

    // An operator without the right to change the goods code list cannot change the bill either.
    const ServerAnswer refused = save(QStringLiteral("1300"), {{"row", QJsonObject()}, {"normativ", QJsonArray{}}}, s_token01);
    EXPECT_EQ(refused.status, 403) << refused.detail().toStdString();
    EXPECT_EQ(load(QStringLiteral("1300")).body["normativ"].toArray().size(), 2);
}

// The editor's "Minimalna količina" is the article's minimum quantity: saving it never touches the
// tax rate the documents take from the article.
TEST_F(RobEndpoints, TheMinimumQuantityIsKeptApartFromTheTaxRate)
{
    const QString path = QStringLiteral("/sifarnici/roba/details?firm_id=%1&pos_god=2026").arg(ZuvServerProcess::demoFirmId());
    // The test opens the year's database file beside the running server. The rate has to be read
    // there, because the article details answer with the minimum quantity under the name "porez"
    // and not with the rate.
    sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    const auto rate = [&] { return year.scalar(QStringLiteral("SELECT porez FROM s_roba WHERE sifra = '1013'")); };
    const QString rateBefore = rate();
    // A blank rate would make the comparison at the end say nothing, so the test demands a real
    // one first.
    ASSERT_FALSE(rateBefore.trimmed().isEmpty());
    const auto load = [&] { return test::call(s_server->url(), "GET", path + QStringLiteral("&code=1013"), {}, s_token); };
    const ServerAnswer before = load();
    ASSERT_EQ(before.status, 200) << before.detail().toStdString();
    EXPECT_EQ(before.body["row"].toObject()["porez"].toString(), QString()); // never the rate

    // The value is sent as "porez", the same name as the rate's column in s_roba. That is where
    // the two could be mixed up: the save must store 12.5 as the quantity and leave the column
    // alone.
    const ServerAnswer saved = test::call(s_server->url(), "POST", path,
                                          {{"code", "1013"}, {"row", QJsonObject{{"porez", "12.5"}}}, {"revision", before.body["revision"]}},
                                          s_token);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body["row"].toObject()["porez"].toString(), QStringLiteral("12.5"));
    EXPECT_EQ(load().body["row"].toObject()["porez"].toString(), QStringLiteral("12.5"));
    EXPECT_EQ(rate(), rateBefore);

    // Changing it is an edit of the article.
    const ServerAnswer refused = test::call(s_server->url(), "POST", path,
                                            {{"code", "1013"}, {"row", QJsonObject{{"porez", "1"}}}, {"revision", load().body["revision"]}},
                                            s_token01);
    EXPECT_EQ(refused.status, 403) << refused.detail().toStdString();
    EXPECT_EQ(load().body["row"].toObject()["porez"].toString(), QStringLiteral("12.5"));
}

// A firm year made before articles had a minimum quantity gets its column, and keeps its bills.
TEST(RobArticleDetailsStore, AnOlderYearGetsTheMinimumQuantityColumn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // SQLite creates a missing database file but not the folders above it, so they are made first.
    QDir().mkpath(dir.filePath(QStringLiteral("firms/00123")));
    const QString file = dir.filePath(QStringLiteral("firms/00123/2026.db"));
    {
        // The inner scope closes this connection before the server state opens the same file.
        sql::Database old(file);
        // The table is made here without min_kol and with one row already in it. An upgrade that
        // made the table anew would pass the column check and still lose that row.
        old.execute(QStringLiteral("CREATE TABLE _zuv_roba_details(sifra TEXT PRIMARY KEY, normativ TEXT NOT NULL DEFAULT '[]',"
                                   " regbr TEXT NOT NULL DEFAULT '')"));
        old.execute(QStringLiteral("INSERT INTO _zuv_roba_details(sifra, normativ, regbr) VALUES('1300', '[]', '10')"));
    }
    // The state is built in this process without a running server. Asking it for the firm's
    // database is the step that has to bring the older file up to date.
    zuv::appserver::ServerState state(zuv::appserver::ServerConfig{dir.path(), QStringLiteral("t"), {}, false});
    sql::Database& db = state.firmDb(QStringLiteral("00123"), QStringLiteral("2026"));
    EXPECT_TRUE(db.columns(QStringLiteral("_zuv_roba_details")).contains(QStringLiteral("min_kol")));
    // The joined text checks two things at once: "10" shows that the row was kept, and the slash
    // with nothing after it shows that min_kol is empty and not NULL. In SQL, joining with NULL
    // gives NULL, so the slash would be gone too.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT regbr || '/' || min_kol FROM _zuv_roba_details WHERE sifra = '1300'")),
              QStringLiteral("10/"));
}

// The goods tables are made whole for a year from before their later columns and for a new year,
// each once: a goods request does not run the script again.
TEST(RobSchema, AnOlderYearIsUpgradedAndANewOneMadeOnceEach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString older = dir.filePath(QStringLiteral("2025.db"));
    {
        // The older year has its documents and items without the later columns, and it holds one
        // item already. The upgrade therefore has to deal with a row that was written before items
        // had ids.
        sql::Database old(older);
        old.execute(QStringLiteral(
            "CREATE TABLE rob_dokumenti(vrsta TEXT NOT NULL, sifoj TEXT NOT NULL, broj TEXT NOT NULL, vnal TEXT NOT NULL, "
            "nalog TEXT NOT NULL, PRIMARY KEY(vrsta, sifoj, broj));"
            "CREATE TABLE rob_stavke(vrsta TEXT NOT NULL, sifoj TEXT NOT NULL, broj TEXT NOT NULL, rbr INTEGER NOT NULL, "
            "sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', jm TEXT NOT NULL DEFAULT '', kolicina TEXT NOT NULL DEFAULT '0', "
            "cena TEXT NOT NULL DEFAULT '0', rabat TEXT NOT NULL DEFAULT '0', porez TEXT NOT NULL DEFAULT '0', tbr TEXT NOT NULL DEFAULT '', "
            "extra TEXT NOT NULL DEFAULT '{}', PRIMARY KEY(vrsta, sifoj, broj, rbr));"
            "CREATE TABLE r_nalog(vnal TEXT, brnal TEXT, nalog TEXT, _rev INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE _zuv_meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
            "INSERT INTO _zuv_meta(key, value) VALUES('rev', 0);"
            "INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra) VALUES('FAK', '1', '1', 1, '100');"));
    }
    const QString fresh = dir.filePath(QStringLiteral("2026.db"));
    {
        // The new year starts with the two tables that it brings itself; the goods tables must not
        // exist yet, so that ensureRobTables() has to make them.
        sql::Database db(fresh);
        // The year's own tables, as every firm year has them before the goods tables come.
        db.execute(QStringLiteral("CREATE TABLE r_nalog(vnal TEXT, brnal TEXT, nalog TEXT, _rev INTEGER NOT NULL DEFAULT 0);"
                                  "CREATE TABLE _zuv_meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                  "INSERT INTO _zuv_meta(key, value) VALUES('rev', 0);"));
    }
    // Both files go through the same checks, so an upgraded year and a new one must end up alike.
    for (const QString& file : {older, fresh}) {
        SCOPED_TRACE(file.toStdString());
        sql::Database db(file);
        appserver::ensureRobTables(db);
        for (const char* column : {"datval", "advance_rows", "advance_revision"})
            EXPECT_TRUE(db.columns(QStringLiteral("rob_dokumenti")).contains(QLatin1StringView(column))) << column;
        // The insert does not name stavka_id, and the item must get one all the same. The count
        // below then covers the older year's first item as well, which was there before the
        // column.
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra) VALUES('FAK', '1', '1', 2, '200')"));
        EXPECT_FALSE(db.scalar(QStringLiteral("SELECT stavka_id FROM rob_stavke WHERE rbr = 2")).isEmpty());
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM rob_stavke WHERE stavka_id IS NULL")), QStringLiteral("0"));
        // The second request finds the tables as the first left them; the script does not run again.
        db.execute(QStringLiteral("DROP TABLE rob_item_requests"));
        // The dropped table works as a marker: running the script again would bring it back. A
        // second connection to the same file is used, so the skip cannot depend on something held
        // in the first Database object.
        sql::Database again(file);
        appserver::ensureRobTables(again);
        EXPECT_FALSE(again.tableExists(QStringLiteral("rob_item_requests")));
    }
}

} // namespace

namespace {

// The two reports come from the same documents by different ways, one as a stock for each article
// and one as a running balance of its movements. The article is taken from the list itself, so the
// test does not depend on a certain code being in stock.
TEST_F(RobEndpoints, StockCardAndStockListFollowTheDocuments)
{
    const ServerAnswer list = post(QStringLiteral("/rob/izvestaj"), {{"report", "lager"}, {"sifoj", "1"}});
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    // This local array hides the suite's rows() helper until the end of the test.
    const QJsonArray rows = list.body["rows"].toArray();
    ASSERT_FALSE(rows.isEmpty());
    const QString article = rows[0].toObject()["sifra"].toString();
    const ServerAnswer card = post(QStringLiteral("/rob/izvestaj"), {{"report", "kartica"}, {"sifra", article}, {"sifoj", "1"}});
    ASSERT_EQ(card.status, 200) << card.detail().toStdString();
    const QJsonArray moves = card.body["rows"].toArray();
    ASSERT_FALSE(moves.isEmpty());
    // The card's last balance is the list's stock of the article.
    EXPECT_EQ(moves.last().toObject()["stanje"].toString(), rows[0].toObject()["stanje"].toString());
    EXPECT_EQ(post(QStringLiteral("/rob/izvestaj"), {{"report", "x"}}).status, 400);
}

// The order goes from officialized to open and stays open at the end. A test that needs KAL/1
// officialized cannot come after this one on the same data.
TEST_F(RobEndpoints, AnOfficializedOrderIsUnpostedOnce)
{
    const ServerAnswer first = post(QStringLiteral("/rob/nalozi/razvanicenje"), {{"vnal", "KAL"}, {"nalog", "1"}});
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    // "20" is the code that the kind KAL carries as "vnal_glk" in the list of kinds.
    EXPECT_EQ(first.body["fin_vnal"].toString(), QStringLiteral("20"));
    EXPECT_EQ(post(QStringLiteral("/rob/nalozi/razvanicenje"), {{"vnal", "KAL"}, {"nalog", "1"}}).detail(),
              QStringLiteral("Nalog nije ozvaničen."));
    EXPECT_TRUE(rows(get(QStringLiteral("/rob/nalozi"), {{"vnal", "KAL"}}))[0].toObject()["status"].toString().isEmpty());
}

} // namespace

namespace {

using RobItemRates = RobEndpoints;

// An item's rate is its tariff's on the document's date: the special rate set to 12 % from
// 01.12. gives an item of a November invoice 10 % and one of a December invoice 12 %, and a typed
// rate is held to the one of its own date.
TEST_F(RobItemRates, AnItemsRateIsItsTariffsOnTheDocumentsDate)
{
    // The lambda returns the stored row, so it can only use EXPECT; the HasFailure() check after
    // the set-up stops the test if a write failed.
    const auto financial = [](const QJsonObject& body) {
        const ServerAnswer a = post(QStringLiteral("/sifarnici/financial/write"), body);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a.body.value("row").toObject();
    };
    // The date entry comes first because its stored row is the parent under which the rate is
    // written next. It belongs to tariff 2 and starts on 2026-12-01; dates before it keep the
    // older rate.
    const QJsonObject december = financial({{"entity", "tarife_datumi"}, {"action", "add"}, {"parent", QJsonObject{{"sifra", "2"}, {"sifoj", ""}}},
                                            {"row", QJsonObject{{"datum", "2026-12-01"}, {"naziv", "Posebna stopa od decembra"},
                                                                {"konto_u1", "2706"}, {"konto_i1", "4706"}}}});
    financial({{"entity", "tarife_stope"}, {"action", "add"}, {"parent", december},
               {"row", QJsonObject{{"stopa", "12.00"}, {"konto_u1", "2706"}, {"konto_i1", "4706"}}}});
    ASSERT_FALSE(HasFailure());
    // The first two cases type no rate and differ in the date alone, which turns 10.00 into 12.00.
    // The other two type a rate in December: 12 agrees with the tariff, while 10 was right in
    // November and is refused now.
    const struct
    {
        const char* nalog;
        const char* datum;
        QJsonObject values;
        int status;
        const char* stored; // the item's rate, or the refusal
    } cases[] = {
        {"87", "20.11.2026", {{"stbr", "2"}}, 200, "10.00"},
        {"88", "15.12.2026", {{"stbr", "2"}}, 200, "12.00"},
        {"89", "16.12.2026", {{"stbr", "2"}, {"porez", "12"}}, 200, "12.00"},
        {"90", "17.12.2026", {{"stbr", "2"}, {"porez", "10"}}, 400,
         "Stopa PDV-a stavke mora biti stopa njenog tarifnog broja 2 na datum dokumenta: 12 %."},
    };
    for (const auto& c : cases) {
        // The document number is the order's number with a zero added, as in 87 and 870. That
        // keeps it unique for each case and within the five characters allowed.
        const QString broj = QString::fromLatin1(c.nalog) + u'0';
        // The order is dated on the last day of the year so that the November and December
        // documents are not newer than it. The numbers must be unused, since adding an order that
        // exists is refused.
        ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", c.nalog}, {"datum", "31.12.2026"}}).status,
                  200);
        QJsonObject document = newDocument(QString::fromLatin1(c.nalog), broj);
        document.insert(QStringLiteral("datum"), QString::fromLatin1(c.datum));
        ASSERT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), document).status, 200) << c.datum;
        // An item insert must name the document's revision, so the header is read after the
        // document has been saved.
        const QJsonObject header =
            get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", broj}}).body["header"].toObject();
        QJsonObject values = c.values;
        values.insert(QStringLiteral("kolicina"), QStringLiteral("1"));
        values.insert(QStringLiteral("cena"), QStringLiteral("100"));
        // Row number 0 asks for a place at the end, while a positive number gives the place
        // itself. The article 1001 has another tariff of its own; "stbr" in the values puts the
        // item under tariff 2.
        const ServerAnswer a = post(QStringLiteral("/rob/dokument/stavka/save"),
                                    {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", broj}, {"mode", "insert"}, {"rbr", 0}, {"sifra", "1001"},
                                     {"revision", header["revision"]}, {"values", values}});
        ASSERT_EQ(a.status, c.status) << c.datum << ": " << a.detail().toStdString();
        if (c.status != 200) {
            EXPECT_EQ(a.detail().toStdString(), c.stored);
            continue;
        }
        const QJsonArray items = rows(get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", broj}}));
        ASSERT_EQ(items.size(), 1) << c.datum;
        EXPECT_EQ(items[0].toObject()["porez"].toString().toStdString(), c.stored) << c.datum;
    }
    // The page's own look-up of the rate answers the same.
    EXPECT_EQ(get(QStringLiteral("/rob/roba/porez"), {{"sifra", "1001"}, {"sifoj", "1"}, {"datum", "15.12.2026"}, {"stbr", "2"}}).body["stopa"].toString(),
              QStringLiteral("12.00"));
    EXPECT_EQ(get(QStringLiteral("/rob/roba/porez"), {{"sifra", "1001"}, {"sifoj", "1"}, {"datum", "20.11.2026"}, {"stbr", "2"}}).body["stopa"].toString(),
              QStringLiteral("10.00"));
}

} // namespace

namespace {

// Items named by their stable id and saves over the revision they read, on KAL 1/3 of the open
// order KAL/3 (five items), in a server of their own.
class RobItemIdentity : public RobEndpoints
{
protected:
    // This is the document's key alone. The changes below are built on it, and it is sent with the
    // padded form of the warehouse code.
    static QJsonObject document() { return {{"vrsta", "KAL"}, {"sifoj", "   1"}, {"broj", "3"}}; }
    static ServerAnswer detail() { return get(QStringLiteral("/rob/dokument"), {{"vrsta", "KAL"}, {"sifoj", "   1"}, {"broj", "3"}}); }
    // The items are fetched anew on each call, as is the revision below. A test that wants to hold
    // on to an older state has to copy it before anything changes.
    static QJsonArray items() { return rows(detail()); }
    static qint64 revision() { return detail().body["header"].toObject()["revision"].toInteger(); }
    // A change as the document page sends it: over the revision just read unless `extra` names one
    // (null: none).
    static QJsonObject itemBody(const QString& mode, const QJsonObject& extra)
    {
        // The fields of `extra` are put in last so that they win over the defaults. With
        // "revision" set to null the request still has the key, but with no value in it.
        QJsonObject body = document();
        body.insert(QStringLiteral("mode"), mode);
        body.insert(QStringLiteral("revision"), revision());
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }
    // {stavka_id, sifra, kolicina} of every item, in order.
    static QStringList summary()
    {
        // The row number is left out on purpose. An item that only moved up or down gives the same
        // text as before, so two lists can be compared across an insert or a delete.
        QStringList out;
        for (const QJsonValue& r : items())
            out.append(QString::number(r["stavka_id"].toInteger()) + u'|' + r["sifra"].toString() + u'|' + r["kolicina"].toString());
        return out;
    }
};

TEST_F(RobItemIdentity, AStaleItemEditAfterAnotherSessionsDeleteChangesNothing)
{
    // The state is read once and kept, as a page that stays open would do. After item 2 is
    // deleted, the old third item stands second and another article stands third, so an edit that
    // went by place would hit the wrong item.
    const QJsonArray read = items();
    ASSERT_GE(read.size(), 4);
    const qint64 seen = revision();
    const qint64 second = read[1]["stavka_id"].toInteger();
    const qint64 third = read[2]["stavka_id"].toInteger();
    ASSERT_GT(second, 0);
    ASSERT_NE(second, third);

    // Another session removes item 2; the first still holds what it read.
    const ServerAnswer removed = post(QStringLiteral("/rob/dokument/stavka/delete"),
                                      itemBody(QStringLiteral("delete"), {{"rbr", 2}, {"stavka_id", second}, {"revision", seen}}));
    ASSERT_EQ(removed.status, 200) << removed.detail().toStdString();
    // This list is the yardstick for what follows: none of the refused requests may change it.
    const QStringList afterDelete = summary();

    // Its edit of item 3 carries the revision and id it read: refused, nothing changed.
    const ServerAnswer stale = post(QStringLiteral("/rob/dokument/stavka/save"),
                                    itemBody(QStringLiteral("edit"), {{"rbr", 3}, {"stavka_id", third}, {"revision", seen},
                                                                      {"values", QJsonObject{{"kolicina", "99"}}}}));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Dokument je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    EXPECT_EQ(summary(), afterDelete);

    // A removal over the old revision, one of the item already gone, and every change that names
    // no item or no revision (even one read just now) are refused the same way: nothing lands by
    // its place.
    const struct
    {
        const char* what;
        const char* mode;
        QJsonObject extra;
    } refusals[] = {
        {"a removal over the old revision", "delete", {{"rbr", 3}, {"stavka_id", third}, {"revision", seen}}},
        {"a removal of the item gone", "delete", {{"rbr", 2}, {"stavka_id", second}}},
        {"an edit of item 2 by its place alone", "edit", {{"rbr", 2}, {"values", QJsonObject{{"kolicina", "99"}}}}},
        {"a removal by place alone", "delete", {{"rbr", 2}}},
        {"an edit by id without a revision", "edit", {{"rbr", 2}, {"stavka_id", third}, {"revision", QJsonValue::Null},
                                                      {"values", QJsonObject{{"kolicina", "99"}}}}},
        {"a removal by id without a revision", "delete", {{"rbr", 2}, {"stavka_id", third}, {"revision", QJsonValue::Null}}},
        {"an insert without a revision", "insert", {{"rbr", 1}, {"sifra", "1001"}, {"revision", QJsonValue::Null},
                                                    {"values", QJsonObject{{"kolicina", "1"}}}}},
    };
    for (const auto& c : refusals) {
        // The view is there for comparing the characters; comparing two const char pointers would
        // compare addresses.
        const QString path = c.mode == QByteArrayView("delete") ? QStringLiteral("/rob/dokument/stavka/delete")
                                                                : QStringLiteral("/rob/dokument/stavka/save");
        const ServerAnswer refused = post(path, itemBody(QString::fromLatin1(c.mode), c.extra));
        EXPECT_EQ(refused.status, 409) << c.what;
        EXPECT_EQ(refused.detail(), QStringLiteral("Dokument je u međuvremenu promenjen. Osvežite ga i ponovite izmenu.")) << c.what;
    }
    EXPECT_EQ(summary(), afterDelete);

    // The id read again finds the item at its new place (2), not the article now third.
    const ServerAnswer byId = post(QStringLiteral("/rob/dokument/stavka/save"),
                                   itemBody(QStringLiteral("edit"), {{"rbr", 3}, {"stavka_id", third}, {"values", QJsonObject{{"kolicina", "99"}}}}));
    ASSERT_EQ(byId.status, 200) << byId.detail().toStdString();
    EXPECT_EQ(byId.body["rbr"].toInt(), 2);
    EXPECT_EQ(byId.body["stavka_id"].toInteger(), third);
    // The answer carries the revision after the change, so a client can send its next change
    // without reading the document again.
    EXPECT_EQ(byId.body["revision"].toInteger(), revision());
    QStringList expected = afterDelete;
    // Only the quantity of the second entry may differ from the state after the delete; its id and
    // article are those read at the start.
    expected[1] = QString::number(third) + u'|' + read[2]["sifra"].toString() + QStringLiteral("|99");
    EXPECT_EQ(summary(), expected);
}

// The ids are followed through an insert at the top, a delete and another insert, which are the
// steps where an id tied to the place or to the highest one in use would go wrong.
TEST_F(RobItemIdentity, ItemIdsStayWithTheirItemsAndAreNeverGivenTwice)
{
    const QStringList before = summary();
    const ServerAnswer first = post(QStringLiteral("/rob/dokument/stavka/save"),
                                    itemBody(QStringLiteral("insert"), {{"rbr", 1}, {"sifra", "1001"}, {"values", QJsonObject{{"kolicina", "1"}}}}));
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const qint64 id = first.body["stavka_id"].toInteger();
    // Put in first, it moved every other item down and kept their ids.
    const QStringList after = summary();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(after[0].startsWith(QString::number(id) + u'|'));
    // Without its first entry, the new list must equal the old one. This works because summary()
    // leaves out the row numbers, which did change.
    EXPECT_EQ(after.mid(1), before);
    // Removed and replaced, the new item gets an id of its own.
    ASSERT_EQ(post(QStringLiteral("/rob/dokument/stavka/delete"), itemBody(QStringLiteral("delete"), {{"stavka_id", id}})).status, 200);
    const ServerAnswer again = post(QStringLiteral("/rob/dokument/stavka/save"),
                                    itemBody(QStringLiteral("insert"), {{"rbr", 0}, {"sifra", "1001"}, {"values", QJsonObject{{"kolicina", "1"}}}}));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    // The new id must be greater, not merely different from those in use. Ids taken as the highest
    // existing one plus one could hand the deleted item's id out again at this point.
    EXPECT_GT(again.body["stavka_id"].toInteger(), id);
}

TEST_F(RobItemIdentity, ARetriedInsertAddsOneItemAndAnswersAsTheFirstTime)
{
    const qsizetype before = items().size();
    // The body is built once and sent twice, so the retry carries the revision from before the
    // first insert. That revision is old by then. The server must recognise the request id before
    // it checks the revision, or the retry would get a 409.
    const QJsonObject insert = itemBody(QStringLiteral("insert"), {{"rbr", 0}, {"sifra", "1001"}, {"request_id", "3f0c1a52-8b7e-4d2a-9c41-5e6f7a8b9c0d"},
                                                                   {"values", QJsonObject{{"kolicina", "2"}, {"cena", "10,50"}}}});
    const ServerAnswer first = post(QStringLiteral("/rob/dokument/stavka/save"), insert);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    // The answer was lost; the retry finds the first insert and writes nothing.
    const ServerAnswer retry = post(QStringLiteral("/rob/dokument/stavka/save"), insert);
    ASSERT_EQ(retry.status, 200) << retry.detail().toStdString();
    // The whole answer is compared, including the item's id and the revision, so a client cannot
    // tell the retry from the first answer.
    EXPECT_EQ(retry.body, first.body);
    EXPECT_EQ(items().size(), before + 1);

    // The id of one request does not serve another document.
    QJsonObject elsewhere = insert;
    elsewhere.insert(QStringLiteral("vrsta"), QStringLiteral("PRI"));
    elsewhere.insert(QStringLiteral("broj"), QStringLiteral("2"));
    EXPECT_EQ(post(QStringLiteral("/rob/dokument/stavka/save"), elsewhere).status, 409);

    QJsonObject malformed = insert;
    // The text "again" does not have the form of an id. The revision in this body is old too, yet
    // the answer is 400, so the form of the id is judged first.
    malformed.insert(QStringLiteral("request_id"), QStringLiteral("again"));
    const ServerAnswer refused = post(QStringLiteral("/rob/dokument/stavka/save"), malformed);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Neispravan identifikator zahteva."));
    // An insert without one goes on as before: each adds an item.
    for (int i = 0; i < 2; ++i) {
        QJsonObject plain = insert;
        plain.remove(QStringLiteral("request_id"));
        // Without a request id the revision counts again, and each insert moves it on, so it is
        // read anew in each turn.
        plain.insert(QStringLiteral("revision"), revision());
        ASSERT_EQ(post(QStringLiteral("/rob/dokument/stavka/save"), plain).status, 200);
    }
    // One item came from the insert with its retry and two from the plain ones, hence three more
    // than at the start.
    EXPECT_EQ(items().size(), before + 3);
}

// Two workstations open one header: the first one's save lands and moves the revision on; the
// second one's save over what it read is refused and changes nothing, and it lands once that
// workstation read the header again. A save that names no revision is refused as a caller's fault.
TEST_F(RobItemIdentity, AHeaderSaveOverAnOldRevisionChangesNothing)
{
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "86"}, {"datum", "20.03.2026"}}).status,
              200);
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"), newDocument(QStringLiteral("86"), QStringLiteral("860"))).status, 200);
    // The second session has its own token and reads and saves the same document beside s_token.
    const QString other = login();
    ASSERT_FALSE(other.isEmpty());
    const auto header = [](const QString& token) {
        return get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "860"}}, token).body["header"].toObject();
    };
    // Both sessions must have read the same revision, or the second save would not be the rival
    // that the test is about.
    const qint64 seen = header(s_token)["revision"].toInteger();
    ASSERT_EQ(header(other)["revision"].toInteger(), seen);
    // The edit is put together by hand and not passed through readFirst(), because it has to keep
    // the revision that was read at the start.
    QJsonObject edit = newDocument(QStringLiteral("86"), QStringLiteral("860"));
    edit.insert(QStringLiteral("mode"), QStringLiteral("edit"));
    edit.insert(QStringLiteral("old_vrsta"), QStringLiteral("FAK"));
    edit.insert(QStringLiteral("old_sifoj"), QStringLiteral("1"));
    edit.insert(QStringLiteral("old_broj"), QStringLiteral("860"));
    edit.insert(QStringLiteral("brdok"), QStringLiteral("PO-1"));
    edit.insert(QStringLiteral("revision"), seen);
    const ServerAnswer first = post(QStringLiteral("/rob/nalozi/dokument/save"), edit);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_EQ(first.body["revision"].toInteger(), seen + 1);
    EXPECT_EQ(header(s_token)["revision"].toInteger(), seen + 1);

    // The second session saves over the revision it read: refused, nothing of it lands.
    edit.insert(QStringLiteral("brdok"), QStringLiteral("PO-2"));
    edit.insert(QStringLiteral("datum"), QStringLiteral("02.03.2026"));
    const ServerAnswer stale = post(QStringLiteral("/rob/nalozi/dokument/save"), edit, other);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Dokument je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    QJsonObject kept = header(other);
    EXPECT_EQ(kept["brdok"].toString(), QStringLiteral("PO-1"));
    EXPECT_EQ(kept["datum"].toString(), QStringLiteral("2026-03-01"));
    EXPECT_EQ(kept["revision"].toInteger(), seen + 1);

    // Without a revision, or with an empty one, it is refused as well.
    for (const QJsonValue& none : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue(QString())}) {
        QJsonObject bare = edit;
        bare.remove(QStringLiteral("revision"));
        if (!none.isUndefined())
            bare.insert(QStringLiteral("revision"), none);
        const ServerAnswer refused = post(QStringLiteral("/rob/nalozi/dokument/save"), bare, other);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.detail(),
                  QStringLiteral("Izmena zaglavlja mora navesti reviziju dokumenta koju je pročitala. Osvežite dokument i ponovite izmenu."));
    }
    EXPECT_EQ(header(other)["revision"].toInteger(), seen + 1);

    // Read again, the second session's save lands and moves the revision on once more.
    edit.insert(QStringLiteral("revision"), header(other)["revision"]);
    const ServerAnswer again = post(QStringLiteral("/rob/nalozi/dokument/save"), edit, other);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    kept = header(s_token);
    EXPECT_EQ(kept["brdok"].toString(), QStringLiteral("PO-2"));
    EXPECT_EQ(kept["datum"].toString(), QStringLiteral("2026-03-02"));
    // Six edits were sent and two of them landed, so the revision is two steps on.
    EXPECT_EQ(kept["revision"].toInteger(), seen + 2);
}

// Characters that cannot be seen would let two numbers look the same and still be different keys.
// The first half refuses them, and the second makes sure that "1", "01" and "001" are one number.
TEST_F(RobItemIdentity, NumbersAndCodesRefuseInvisibleAndForeignCharactersAndCompareByValue)
{
    const qsizetype before = rows(get(QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", "OTP"}, {"nalog", "2"}})).size();
    const QString number = QStringLiteral("Broj dokumenta sadrži nedozvoljen znak (kontrolni ili nevidljivi znak, ili cifru koja nije 0–9).");
    // The full-width and the Arabic digit are digits to Unicode, and QChar::isDigit() accepts
    // them, so a check has to ask for 0 to 9 itself. The NUL is added as a QChar so that it
    // becomes part of the string's length.
    const struct
    {
        const char* name;
        const char* field;
        QString value;
        QString detail;
    } cases[] = {
        {"zero-width space", "broj", QStringLiteral("7\u200B"), number},
        {"right-to-left mark", "broj", QStringLiteral("\u200F7"), number},
        {"direction override", "broj", QStringLiteral("\u202E71"), number},
        {"full-width digit", "broj", QStringLiteral("\uFF17"), number},
        {"Arabic digit", "broj", QStringLiteral("\u0667"), number},
        {"NUL", "broj", QStringLiteral("7") + QChar(u'\0'), number},
        {"tab inside", "broj", QStringLiteral("7\t1"), number},
        {"zero-width warehouse", "sifoj", QStringLiteral("\u200B1"),
         QStringLiteral("Magacin sadrži nedozvoljen znak (kontrolni ili nevidljivi znak, ili cifru koja nije 0–9).")},
    };
    for (const auto& c : cases) {
        // Number 77 is only the starting value: a case for "broj" replaces it, and the case for
        // the warehouse keeps it.
        QJsonObject body = newDocument(QStringLiteral("2"), QStringLiteral("77"));
        body.insert(QLatin1StringView(c.field), c.value);
        const ServerAnswer a = post(QStringLiteral("/rob/nalozi/dokument/save"), body);
        EXPECT_EQ(a.status, 400) << c.name;
        EXPECT_EQ(a.detail(), c.detail) << c.name;
    }
    // FAK 1/1 exists: "01" and "001" are the same number.
    for (const char* same : {"01", "001"}) {
        const ServerAnswer a = post(QStringLiteral("/rob/nalozi/dokument/save"), newDocument(QStringLiteral("2"), QString::fromLatin1(same)));
        EXPECT_EQ(a.status, 409) << same;
        EXPECT_EQ(a.detail(), QStringLiteral("Dokument sa tim brojem već postoji.")) << same;
        EXPECT_TRUE(get(QStringLiteral("/rob/nalozi/dokument-exists"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", same}}).body["exists"].toBool())
            << same;
    }
    // Neither the refused characters nor the other spellings of 1 may have added a document to the
    // order.
    EXPECT_EQ(rows(get(QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", "OTP"}, {"nalog", "2"}})).size(), before);

    // An article code of an item the same way.
    const qsizetype itemCount = items().size();
    for (const QString& code : {QStringLiteral("1001\u200B"), QStringLiteral("\uFF11001")}) {
        const ServerAnswer a = post(QStringLiteral("/rob/dokument/stavka/save"),
                                    itemBody(QStringLiteral("insert"), {{"rbr", 0}, {"sifra", code}, {"values", QJsonObject{{"kolicina", "1"}}}}));
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.detail(), QStringLiteral("Šifra artikla sadrži nedozvoljen znak (kontrolni ili nevidljivi znak, ili cifru koja nije 0–9)."));
    }
    EXPECT_EQ(items().size(), itemCount);
}

// An item's VAT rate is its tariff's (a rate typed in its PDV % column must be that one); only an
// item without a tariff takes a typed rate, else the article's own; an article made in the Roba
// grid without a tariff has neither, so its item needs a typed rate.
TEST_F(RobItemIdentity, AnItemTakesItsTariffsRateAndOneWithoutARateIsRefused)
{
    // The article is made through the general save of the code lists and is given only a code and
    // a name, which leaves it without a tariff.
    const ServerAnswer made = test::call(s_server->url(), "POST", QStringLiteral("/sifarnici/save?") + test::demoFirmQuery(),
                                         {{"entity", "roba"}, {"row", QJsonObject{{"sifra", "9520"}, {"naziv", "Bez tarife"}}},
                                          {"key", QJsonObject()}},
                                         s_token);
    ASSERT_EQ(made.status, 200) << made.detail().toStdString();
    const QString tariff1 = QStringLiteral("Stopa PDV-a stavke mora biti stopa njenog tarifnog broja 1 na datum dokumenta: 20 %.");
    const QString noRate = QStringLiteral("Artikal 9520 nema tarifni broj ni stopu PDV-a: izaberite tarifni broj artikla ili unesite PDV % stavke.");
    // The article codes set the starting point: 9520 has no tariff, 1001 has tariff 1 at 20 % and
    // 1003 has tariff 2 at 10 %. A typed 0 is a wrong rate where there is a tariff, and counts as
    // nothing typed where there is none.
    const struct
    {
        const char* name;
        const char* sifra;
        QJsonObject values;
        int status;
        // A typed rate is kept in the form it was typed, 20 as "20" and "10,00" as "10.00". Where
        // a tariff decides, the tariff's own text is stored, so a typed "20" becomes "20.00"
        // there.
        QString stored; // the item's rate, or the refusal's text
        QString tariff = {}; // the item's tariff as stored
    } cases[] = {
        {"typed 20 on an article without a tariff", "9520", {{"porez", 20}}, 200, QStringLiteral("20")},
        {"typed with a decimal comma", "9520", {{"porez", "10,00"}}, 200, QStringLiteral("10.00")},
        {"the tariff of the item", "9520", {{"stbr", "2"}}, 200, QStringLiteral("10.00"), QStringLiteral("2")},
        {"the article's tariff", "1001", {}, 200, QStringLiteral("20.00"), QStringLiteral("1")},
        // The document grid sends the item's tariff column empty when it was not typed.
        {"an empty tariff of the item: the article's", "1003", {{"stbr", ""}, {"porez", "10"}}, 200, QStringLiteral("10.00"),
         QStringLiteral("2")},
        {"typed as its tariff has it", "1001", {{"porez", "20"}}, 200, QStringLiteral("20.00"), QStringLiteral("1")},
        {"typed over the article's tariff", "1001", {{"porez", "10"}}, 400, tariff1},
        {"typed 0 over the article's tariff", "1001", {{"porez", 0}}, 400, tariff1},
        {"typed 20 over a tariff of 10 %", "1003", {{"porez", "20"}}, 400,
         QStringLiteral("Stopa PDV-a stavke mora biti stopa njenog tarifnog broja 2 na datum dokumenta: 10 %.")},
        {"typed 20 over the item's own tariff of 10 %", "1001", {{"stbr", "2"}, {"porez", "20"}}, 400,
         QStringLiteral("Stopa PDV-a stavke mora biti stopa njenog tarifnog broja 2 na datum dokumenta: 10 %.")},
        {"nothing typed, no tariff", "9520", {}, 400, noRate},
        {"the 0 the grid proposes, no tariff", "9520", {{"porez", 0}}, 400, noRate},
        {"a blank rate, no tariff", "9520", {{"porez", ""}}, 400, noRate},
        {"a rate of no tariff", "9520", {{"porez", "15"}}, 400, QStringLiteral("Stopa PDV-a 15 % nije stopa nijednog tarifnog broja.")},
        {"over 100", "1001", {{"porez", "120"}}, 400, QStringLiteral("Stopa PDV-a mora biti između 0 i 100 %.")},
        {"not a number", "1001", {{"porez", "dvadeset"}}, 400, QStringLiteral("Neispravan broj u polju PDV %: dvadeset")},
    };
    for (const auto& c : cases) {
        const qsizetype before = items().size();
        // The quantity and the price are the same in all cases, which leaves the article, its
        // tariff and the typed rate as the only differences.
        QJsonObject values = c.values;
        values.insert(QStringLiteral("kolicina"), QStringLiteral("2"));
        values.insert(QStringLiteral("cena"), QStringLiteral("100"));
        const ServerAnswer a = post(QStringLiteral("/rob/dokument/stavka/save"),
                                    itemBody(QStringLiteral("insert"), {{"rbr", 0}, {"sifra", c.sifra}, {"values", values}}));
        ASSERT_EQ(a.status, c.status) << c.name << ": " << a.detail().toStdString();
        if (c.status != 200) {
            EXPECT_EQ(a.detail(), c.stored) << c.name;
            EXPECT_EQ(items().size(), before) << c.name;
            continue;
        }
        // The item was inserted with row number 0 and therefore stands last.
        EXPECT_EQ(items().last()["porez"].toString(), c.stored) << c.name;
        EXPECT_EQ(items().last()["tbr"].toString().trimmed(), c.tariff) << c.name;
        // The item is removed again by the id from the answer. The next case then starts from the
        // same document, and the tax sum below is not mixed with leftovers.
        EXPECT_EQ(post(QStringLiteral("/rob/dokument/stavka/delete"), itemBody(QStringLiteral("delete"), {{"stavka_id", a.body["stavka_id"]}}))
                      .status,
                  200);
    }

    // Three items typed at 20 % add their tax to the document's 20 %: 20 % of 3 x 200.
    const auto taxAt20 = [&] {
        for (const QJsonValue& r : detail().body["tax_rates"].toArray()) {
            if (ZuvNumber::parse(r["stopa"].toString()) == ZuvNumber::fromInt(20))
                return ZuvNumber::parse(r["iznos"].toString());
        }
        return ZuvNumber::fromInt(0);
    };
    // The document has items of its own that may be taxed at 20 %, so the test measures the
    // increase and not the whole amount.
    const ZuvNumber before = taxAt20();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(post(QStringLiteral("/rob/dokument/stavka/save"),
                       itemBody(QStringLiteral("insert"),
                                {{"rbr", 0}, {"sifra", "9520"}, {"values", QJsonObject{{"kolicina", "2"}, {"cena", "100"}, {"porez", "20"}}}}))
                      .status,
                  200);
    // Each item is 2 x 100 = 200, three of them make 600, and 20 % of that is 120.
    EXPECT_EQ(taxAt20(), before + ZuvNumber::fromInt(120));
}

} // namespace
