/*
 * Exercises localPostingTargets, postingOrderDisplayOperations and postingDay on hand-made
 * documents and order headers. The helpers build a document, put header rows under one destination
 * and flatten the results to short texts, so that each check compares a whole batch at once. The
 * expected texts hold the exact messages and the order numbers padded to five characters, so a
 * change of wording or padding in the engine fails here.
 */
#include "auto_posting/engine/auto_posting_local_targets.h"
#include "testing/auto_posting_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// An empty `documentDate` falls back to `day`; only tests in which the two dates differ have to
// give both.
ZuvValue doc(const char* destination, const char* day, const char* method = "last", const char* documentDate = "")
{
    return ZuvValue(apMap({{"destination", destination}, {"vnal", "50"}, {"source", "SEF"}, {"datum", day},
                           {"document_date", *documentDate ? documentDate : day}, {"order_method", method}}));
}

// "operation nalog datum" of each entry, or its error.
std::vector<std::string> described(const ZuvList& results)
{
    std::vector<std::string> out;
    for (const ZuvValue& entry : results) {
        if (!apGet(entry, u"ok").logical()) {
            out.push_back(textAt(entry, QStringLiteral("error")));
            continue;
        }
        // The brackets make the leading blanks of the number visible: order 8 reads "new [    8]
        // 2026-03-02". A failed document keeps its place in the list, so positions still match the
        // input.
        out.push_back(textAt(entry, QStringLiteral("target/operation")) + " [" + textAt(entry, QStringLiteral("target/nalog"))
                      + "] " + textAt(entry, QStringLiteral("target/datum")));
    }
    return out;
}

QHash<QString, std::vector<PostingOrderHeader>> headers(std::vector<PostingOrderHeader> rows, const char* destination = "F")
{
    return {{QString::fromLatin1(destination), std::move(rows)}};
}

} // namespace

TEST(AutoPostingTargetsTest, NewOrderAfterAnOfficialisedOneIsSharedByTheBatch)
{
    // Order 7 has a status and takes no more documents, yet its number still counts: the new order
    // is 7 + 1 = 8. Open order 3 is not used, although its date is later. The second document
    // writes the same day in the other notation and joins order 8, which exists only because the
    // first document created it.
    const ZuvList results = localPostingTargets(
        {doc("F", "2026-03-02"), doc("F", "02.03.2026")},
        headers({{"50", "    7", "2026-03-01", "Z", false}, {"50", "    3", "2026-03-05", "", false}}));
    EXPECT_EQ(described(results), (std::vector<std::string>{"new [    8] 2026-03-02", "append [    8] 2026-03-02"}));
    ZuvList targets;
    for (const ZuvValue& entry : results)
        targets.push_back(apGet(entry, u"target"));
    // The second target says "append", but the order it goes into is created by this batch, so it
    // is shown as "Novi" too.
    EXPECT_EQ(postingOrderDisplayOperations(targets), (QStringList{QStringLiteral("Novi"), QStringLiteral("Novi")}));
    // Without a "new" target for it in the list, an append is "Dopuna"; a nil target keeps its
    // place as empty text.
    EXPECT_EQ(postingOrderDisplayOperations({ZuvValue(apMap({{"operation", "append"}})), ZuvValue()}),
              (QStringList{QStringLiteral("Dopuna"), QString()}));
}

TEST(AutoPostingTargetsTest, Methods)
{
    // Only order 6 has items. Orders 5 and 4 share a day, so the higher number decides between
    // them.
    const std::vector<PostingOrderHeader> open{{"50", "    6", "2026-03-04", "", true},
                                               {"50", "    5", "2026-03-03", "", false},
                                               {"50", "    4", "2026-03-03", "", false},
                                               {"50", "    2", "2026-03-01", "", false}};
    // "empty": the newest open order is filled; two documents never share an empty order.
    EXPECT_EQ(described(localPostingTargets({doc("F", "2026-03-02", "empty"), doc("F", "2026-03-02", "empty")}, headers(open))),
              (std::vector<std::string>{"append [    5] 2026-03-03", "append [    4] 2026-03-03"}));
    // Unlike "empty", "last" accepts an order that already has items, hence 6.
    EXPECT_EQ(described(localPostingTargets({doc("F", "2026-03-02", "last")}, headers(open))),
              (std::vector<std::string>{"append [    6] 2026-03-04"}));
    // "date" without an open order on the document day: a new one on that day.
    EXPECT_EQ(described(localPostingTargets({doc("F", "2026-03-02", "date")}, headers(open))),
              (std::vector<std::string>{"new [    7] 2026-03-02"}));
    // An unknown method becomes the error of that document; there is no fallback to another
    // method.
    EXPECT_EQ(described(localPostingTargets({doc("F", "2026-03-02", "first")}, headers(open))),
              (std::vector<std::string>{"Nepoznat metod izbora naloga."}));
    // A chosen order overrides the method. "2" finds the header stored as "    2", and the target
    // takes the day of that order, 2026-03-01, not the document's 2026-03-02.
    ZuvRecord chosen = apCopy(doc("F", "2026-03-02").record());
    chosen->set(QStringLiteral("mode"), QStringLiteral("selected"));
    chosen->set(QStringLiteral("target_vnal"), QStringLiteral("50"));
    chosen->set(QStringLiteral("nalog"), QStringLiteral("2"));
    EXPECT_EQ(described(localPostingTargets({ZuvValue(chosen)}, headers(open))),
              (std::vector<std::string>{"append [    2] 2026-03-01"}));
    // The same choice against an order with a status gives an error; no other order is put in its
    // place.
    EXPECT_EQ(described(localPostingTargets({ZuvValue(chosen)}, headers({{"50", "2", "2026-03-01", "Z", false}}))),
              (std::vector<std::string>{"Izabrani nalog nije dostupan u lokalnoj kopiji."}));
}

// Goods documents carry two days that matter, `datum` and `document_date`. In the first case
// 2026-03-09 is past the order's 2026-03-05, so order 4 is not reused but still sets the next
// number, 4 + 1 = 5.
TEST(AutoPostingTargetsTest, GoodsDocumentDates)
{
    // Dated after the only open order: a new order on the later of the two days.
    EXPECT_EQ(described(localPostingTargets({doc("R", "2026-03-02", "last", "2026-03-09")},
                                            headers({{"50", "    4", "2026-03-05", "", false}}, "R"))),
              (std::vector<std::string>{"new [    5] 2026-03-09"}));
    EXPECT_EQ(described(localPostingTargets({doc("R", "2027-01-10", "last", "2026-12-30")},
                                            headers({{"50", "    4", "2027-01-15", "", false}}, "R"))),
              (std::vector<std::string>{"Datum robnog dokumenta je posle datuma predloženog naloga."}));
    EXPECT_EQ(described(localPostingTargets({doc("R", "x", "last", "y")}, headers({}, "R"))),
              (std::vector<std::string>{"Neispravan datum robnog dokumenta ili naloga."}));
}

TEST(AutoPostingTargetsTest, BankStatements)
{
    // A statement has no `datum` and no `order_method`: its own number becomes the order number
    // and `document_date` the day.
    auto statement = [](const char* number, const char* day) {
        return ZuvValue(apMap({{"destination", "F"}, {"vnal", "60"}, {"source", "BANK"}, {"document_date", day},
                               {"statement_number", number}}));
    };
    // Statement 7 opens order 7 even though there are no headers to count from; a second one with
    // the same number and day joins it.
    EXPECT_EQ(described(localPostingTargets({statement("7", "2026-03-02"), statement("7", "2026-03-02")}, headers({}))),
              (std::vector<std::string>{"new [    7] 2026-03-02", "append [    7] 2026-03-02"}));
    // Order 7 exists, but on 2026-03-03 instead of 2026-03-02. The number is fixed by the
    // statement, so no other one is tried.
    EXPECT_EQ(described(localPostingTargets({statement("7", "2026-03-02")}, headers({{"60", "    7", "2026-03-03", "", false}}))),
              (std::vector<std::string>{"Postojeći nalog izvoda je ozvaničen ili ima drugi datum."}));
    // "123456" has six characters where an order number has room for five. Both documents report
    // their own error, so one failure does not stop the batch.
    EXPECT_EQ(described(localPostingTargets({statement("123456", "2026-03-02"), statement("7", "x")}, headers({}))),
              (std::vector<std::string>{"Izvod nema ispravan broj finansijskog naloga.", "Izvod nema ispravan datum."}));
}

TEST(AutoPostingTargetsTest, NoOrderNumberPast99999)
{
    // The closed order holds the last number; 99999 + 1 would need a sixth character.
    EXPECT_EQ(described(localPostingTargets({doc("F", "2026-03-02")}, headers({{"50", "99999", "2026-03-01", "Z", false}}))),
              (std::vector<std::string>{"Nema slobodnog broja naloga: sledeći broj bi bio veći od 99999."}));
}

TEST(AutoPostingTargetsTest, Days)
{
    // The time part is dropped and day.month.year is turned round. Text that is no date comes back
    // unchanged, so callers can't take the result for a valid day.
    EXPECT_EQ(postingDay(ZuvValue("2026-03-02T10:11:12")), QStringLiteral("2026-03-02"));
    EXPECT_EQ(postingDay(ZuvValue("02.03.2026")), QStringLiteral("2026-03-02"));
    EXPECT_EQ(postingDay(ZuvValue("sutra")), QStringLiteral("sutra"));
}
