/*
 * Runs the posting engine on small JSON tables held in memory and compares the ledger lines,
 * messages and errors with worked amounts. Most tests start from a Fixture that posts one balanced
 * receipt, change the part they are about, and call run, which builds the tables and a new engine
 * each time. Tests that need the engine itself, to cancel it or to look at its data, construct it
 * from the same tables. Many of the changed set-ups leave the order out of balance, so those tests
 * check the lines or one particular error rather than an error-free run.
 */
#include "goods/posting/posting_test_support.h"
#include "goods/posting/rob_kontiranje_engine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::posting_test;

namespace {

// A name given twice keeps its last value, as QJsonObject::insert replaces.
QJsonObject row(std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto& [k, v] : fields)
        o.insert(k, v);
    return o;
}

// The tagged form in which a date column reaches the engine; a bare string would stay a text.
QJsonObject date(const char* text)
{
    return QJsonObject{{"$date", text}};
}

// STATUS "*" marks the document as processed, without which it is refused. The blank at the end of
// SIFPP belongs to the key and shows up again in the SUBANAL of the partner's lines.
QJsonObject document(const QString& number, const QString& order = "00001", const QString& kind = "U")
{
    return row({{"VNAL", "10"},
                {"NALOG", order},
                {"VRSTA", kind},
                {"SIFOJ", "01"},
                {"BROJ", number},
                {"DATUM", date("2024-05-10")},
                {"SIFPP", "P001 "},
                {"STATUS", "*"},
                {"BRDOK", "R-" + number}});
}

// The price travels as text under "$number", so 100.004 does not pass through binary floating
// point on its way in. The quantity is 1, which keeps the expected amounts easy to follow.
QJsonObject item(const QString& number, int rbr, const char* price, const QString& kind = "U")
{
    return row({{"VRSTA", kind},
                {"SIFOJ", "01"},
                {"BROJ", number},
                {"RBR", rbr},
                {"SIFRA", "A1"},
                {"KOLICINA", 1},
                {"CENA", QJsonObject{{"$number", price}}}});
}

// One line of a posting relation. Header 1 gives the key "01U  1": warehouse, kind and the number
// padded to three characters. With tel "1", porez is the RBR of the warehouse account row to post
// on, fax starts with the side (D or P), and the formula gives the amount.
QJsonObject line(int header, int rbr, const char* tel, int porez, const char* fax, const char* formula)
{
    return row({{"TIP", "G"},
                {"SIFRA", QStringLiteral("01U") + QString::number(header).rightJustified(3, u' ')},
                {"RBR", rbr},
                {"TEL", tel},
                {"POREZ", porez},
                {"FAX", fax},
                {"ADRESA", formula}});
}

// One warehouse 01 whose receipts (U) post the price on 1320 against the partner on 4350.
struct Fixture
{
    QJsonArray unos{document("1")};
    QJsonArray items{item("1", 1, "100.004"), item("1", 2, "50.005")};
    // Both sides use the same formula, so the document balances whatever the prices are.
    QJsonArray lines{line(1, 1, "1", 1, "D", "CENA"), line(1, 2, "1", 2, "P", "CENA")};
    // The F row names relation 1 for receipts of warehouse 01; the K rows number its accounts,
    // which the lines refer to as 1 and 2.
    QJsonArray definitions{row({{"TIP", "F"}, {"SIFRA", "01U"}, {"RBR", 1}}),
                           row({{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 1}, {"KONTO_K", "1320"}}),
                           row({{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 2}, {"KONTO_K", "4350"}})};
    // With these settings the line on 4350 carries the partner and the line on 1320 leaves SUBANAL
    // blank. An account that is not listed here is reported as missing from the chart.
    QJsonArray accounts{row({{"SIFRA", "1320"}, {"FAX", "1"}}), row({{"SIFRA", "4350"}, {"FAX", "2"}, {"AMG", ""}}),
                        row({{"SIFRA", "2720"}, {"FAX", "3"}}), row({{"SIFRA", "2730"}, {"FAX", "3"}})};
    QJsonArray orders{row({{"VNAL", "10"}, {"NALOG", "00001"}})};
    // Further tables, or replacements for the standard ones, by table name.
    QJsonObject extra;

    QJsonObject tables() const
    {
        // Definitions and relation lines share the table S_MAG_D; lines are appended in their
        // given order, which matters when RBR values are equal.
        QJsonArray mag = definitions;
        for (const QJsonValue& l : lines)
            mag.append(l);
        QJsonObject t{{"UNOS", unos},
                      {"UNOS_S", items},
                      {"S_MAG_D", mag},
                      {"S_KP", accounts},
                      {"S_ROBA", QJsonArray{row({{"SIFRA", "A1"}, {"KONTO_K", "0"}})}},
                      {"R_VNAL", QJsonArray{row({{"VNAL", "10"}, {"VNAL_GLK", "20"}})}},
                      {"R_NALOG", orders},
                      {"DOCUMENT_NAMES", QJsonArray{row({{"VRSTA", "U"}, {"NAZIV", "Prijemnica"}})}}};
        // Inserted last, so that a table in extra replaces the standard one of the same name
        // instead of adding rows to it.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            t.insert(it.key(), it.value());
        return t;
    }

    // Each call builds its own engine, so nothing is carried over from an earlier run of the same
    // fixture.
    PostingResult run(RobKontiranjeEngine::Options options = {}, bool official = false) const
    {
        RobKontiranjeEngine engine(tables(), official, std::move(options));
        return engine.prepare();
    }
};

// Numbers are shown with two decimals, which is why a line number of 3 is expected as "3.00".
QString text(const ZuvRecord& r, const char* name)
{
    const ZuvValue& v = RobKontiranjeEngine::field(r, QString::fromLatin1(name));
    return v.isNumber() ? v.number().fixed(2) : RobKontiranjeEngine::s(v);
}

// One text per line in the form account|partner|debit|credit, so that a whole posting can be
// compared at once.
QStringList summary(const std::vector<ZuvRecord>& lines)
{
    QStringList out;
    for (const ZuvRecord& l : lines)
        out << text(l, "KONTO") + "|" + text(l, "SUBANAL") + "|" + text(l, "DUG") + "|" + text(l, "POT");
    return out;
}

} // namespace

// Two items with two relation lines each would make four postings; those with the same account and
// side are joined, which leaves two.
TEST(PostingRun, MergesTheItemsOfADocumentIntoBalancedLedgerLines)
{
    Fixture f;
    const PostingResult r = f.run();
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("\n").toStdString();
    // 100.004 and 50.005 are rounded before they are summed: 100.00 + 50.01.
    EXPECT_EQ(summary(r.entries), QStringList({"1320|     |150.01|0.00", "4350|P001 |0.00|150.01"}));
    ASSERT_EQ(r.documents.size(), 1u);
    EXPECT_EQ(r.documents[0].title, "Dokument \"Prijemnica\" U-01/1");
    EXPECT_EQ(r.documents[0].order, "00001");
    EXPECT_EQ(summary(r.documents[0].lines), summary(r.entries));
    EXPECT_FALSE(r.documents[0].hasProblem());
    ASSERT_EQ(r.orders.size(), 1u);
    // The 20 is VNAL_GLK from R_VNAL; the goods order's own kind is 10.
    EXPECT_EQ(r.orders[0].summary, "Nalog 20/00001: duguje 150.01, potražuje 150.01, razlika 0.00.");
    EXPECT_TRUE(r.canAccept());
    EXPECT_EQ(text(r.entries[0], "VNAL"), "20");
    EXPECT_EQ(text(r.entries[0], "BRDOK"), "R-1");
    EXPECT_EQ(text(r.entries[0], "VK"), "Prijemnica 01/1");
    EXPECT_EQ(text(r.entries[0], "VD_ROB"), "U011");
    EXPECT_TRUE(r.messages.contains("Dokument U 01/1"));
    EXPECT_TRUE(r.messages.contains("Ukupno dokument: D 150.01 / P 150.01"));

    // In the payload RBR is a JSON number while amounts and dates are texts, so the two have to be
    // read differently.
    const QJsonArray payload = r.payload();
    ASSERT_EQ(payload.size(), 2);
    const QJsonObject first = payload[0].toObject();
    EXPECT_EQ(first["RBR"].toInteger(), 1);
    EXPECT_TRUE(first["RBR"].isDouble());
    EXPECT_EQ(first["DUG"].toString(), "150.01");
    EXPECT_EQ(first["DATUM"].toString(), "2024-05-10");
    EXPECT_EQ(payload[1].toObject()["RBR"].toInteger(), 2);
}

TEST(PostingRun, WithoutAFinancialOrderKindNothingIsPosted)
{
    // A missing row and a kind made of blanks must fail alike. The exception comes before the
    // first document, hence no entries.
    for (const QJsonArray& kinds : {QJsonArray{}, QJsonArray{row({{"VNAL", "10"}, {"VNAL_GLK", "  "}})}}) {
        Fixture f;
        f.extra.insert("R_VNAL", kinds);
        RobKontiranjeEngine engine(f.tables(), false);
        EXPECT_EQ(errorOf([&] { engine.prepare(); }), "Vrsta robnog naloga nema definisanu vrstu u GLK.");
        EXPECT_TRUE(engine.entries.empty());
    }
}

// Document 2 has no items. Documents 1 and 3 still balance the order they share, so this is the
// single error, and it alone blocks the acceptance although there are lines.
TEST(PostingRun, AFailingDocumentIsRecordedAndTheOthersArePosted)
{
    Fixture f;
    f.unos = {document("1"), document("2"), document("3")};
    f.items.append(item("3", 1, "10"));
    const PostingResult r = f.run();
    ASSERT_EQ(r.documents.size(), 3u);
    EXPECT_EQ(r.errors, QStringList({"U 01/2: Dokument nema stavke."}));
    EXPECT_EQ(r.documents[1].errors, QStringList({"U 01/2: Dokument nema stavke."}));
    EXPECT_TRUE(r.documents[1].hasProblem());
    EXPECT_TRUE(r.documents[0].errors.isEmpty());
    EXPECT_EQ(summary(r.documents[2].lines), QStringList({"1320|     |10.00|0.00", "4350|P001 |0.00|10.00"}));
    EXPECT_FALSE(r.canAccept());
}

// Document 2 has both the "?" mark and an empty status, yet it is skipped and not refused: the
// mark is looked at first. Document 3 has the empty status alone and becomes an error.
TEST(PostingRun, DocumentsAreSkippedOrRefusedAsTheirStateSays)
{
    Fixture f;
    f.unos = {document("1"), document("2"), document("3")};
    QJsonObject skipped = f.unos[1].toObject();
    skipped["ADDGLK_YN"] = "?";
    skipped["STATUS"] = "";
    f.unos[1] = skipped;
    QJsonObject unprocessed = f.unos[2].toObject();
    unprocessed["STATUS"] = "";
    f.unos[2] = unprocessed;
    f.items.append(item("2", 1, "5"));
    f.items.append(item("3", 1, "5"));
    const PostingResult r = f.run();
    EXPECT_TRUE(r.messages.contains("Dokument U 01/2: preskocen zbog ADDGLK_YN=\"?\"."));
    EXPECT_EQ(r.errors,
              QStringList({"U 01/3: Dokument prvo mora biti obrađen na nivou robnog poslovanja."}));
    EXPECT_TRUE(r.documents[1].lines.empty());

    Fixture off;
    // The eleventh character of FAX, counted from 1, is the last N; it switches posting off for
    // this warehouse and kind.
    off.definitions.append(row({{"TIP", "D"}, {"SIFRA", "01U"}, {"FAX", " +NP   N NN"}}));
    const PostingResult none = off.run();
    EXPECT_TRUE(none.messages.contains("Dokument U 01/1: preskocen, Def_Mag(11)=\"N\" ne dozvoljava kontiranje."));
    EXPECT_TRUE(none.entries.empty());
    // The order has no lines, which is an error of the run.
    EXPECT_EQ(none.errors, QStringList({"Nalog 00001 nema pripremljenih finansijskih stavova."}));
    EXPECT_EQ(none.orders[0].summary, "Nalog 20/00001: duguje 0.00, potražuje 0.00, razlika 0.00.");
}

TEST(PostingRun, RelationErrorsOfTheLinesEndTheDocument)
{
    // Each case replaces all the relation lines by one that cannot be posted, or by none at all.
    struct Case
    {
        QJsonArray lines;
        QString error;
    } cases[] = {
        {{line(1, 1, "1", 1, "S", "CENA")}, "U 01/1: Relacija 1/1: neispravna strana knjizenja."},
        {{line(1, 1, "K", 7, "D", "CENA")}, "U 01/1: Neispravan indeks dodatnog konta."},
        {{line(1, 1, "1", 1, "D", "CENA +")}, "U 01/1: Izraz \"CENA +\": "},
        {{line(1, 1, "2", 1, "D", "CENA")}, "U 01/1: Relacija 1/1: šifra partnera \"P01\" ne sadrži drugi magacin"},
        {{}, "U 01/1: Relacija 1 nema stavove."},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.lines = c.lines;
        QJsonObject d = f.unos[0].toObject();
        // The partner code "P01" is too short to hold a second warehouse, which the case with TEL
        // "2" needs. The other cases fail for reasons of their own.
        d["SIFPP"] = "P01";
        f.unos[0] = d;
        const PostingResult r = f.run();
        ASSERT_FALSE(r.errors.isEmpty());
        // Compares the beginning only, because the detail after a bad expression is not spelled
        // out here. The document's error is the first in the list; those about the order follow
        // it.
        EXPECT_TRUE(r.errors[0].startsWith(c.error)) << r.errors[0].toStdString();
    }
}

// Account row 1 points to 9999, which the chart lacks. The debit line is dropped with an error and
// the credit of 150.01 is still posted, so the user sees the rest of the document.
TEST(PostingRun, AMissingAccountIsReportedAndTheFollowingLinesStillPost)
{
    Fixture f;
    f.definitions[1] = row({{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 1}, {"KONTO_K", "9999"}});
    const PostingResult r = f.run();
    EXPECT_TRUE(r.errors.contains("U 01/1, stavka 1, relacija 1/1: U kontnom planu nedostaje konto 9999."));
    EXPECT_EQ(summary(r.entries), QStringList({"4350|P001 |0.00|150.01"}));
    EXPECT_FALSE(r.canAccept());
}

// With "D" the amounts 100 and -30 are joined to 70. With "D 2" they stay two lines, and the
// negative one remains on the debit side as -30 instead of turning into a credit.
TEST(PostingRun, SeparateSignsKeepPositiveAndNegativeAmountsApart)
{
    for (const char* fax : {"D", "D 2"}) {
        Fixture f;
        f.items = {item("1", 1, "100"), item("1", 2, "-30")};
        f.lines = {line(1, 1, "1", 1, fax, "CENA"), line(1, 2, "1", 2, "P", "CENA")};
        const PostingResult r = f.run();
        const QStringList debit = summary(r.entries).filter("1320");
        if (QString(fax) == "D")
            EXPECT_EQ(debit, QStringList({"1320|     |70.00|0.00"}));
        else
            EXPECT_EQ(debit, QStringList({"1320|     |100.00|0.00", "1320|     |-30.00|0.00"}));
    }
}

// The N in "DN" joins the debit over the whole order: 10 from document 1 and 20 from document 2
// give one line of 30. The credits have no N and stay one per document, with the third entry
// numbered 3 within the order.
TEST(PostingRun, OneLinePerOrderJoinsTheDocumentsOfAnOrder)
{
    Fixture f;
    f.unos = {document("1"), document("2")};
    f.items = {item("1", 1, "10"), item("2", 1, "20")};
    f.lines = {line(1, 1, "1", 1, "DN", "CENA"), line(1, 2, "1", 2, "P", "CENA")};
    const PostingResult r = f.run();
    EXPECT_EQ(summary(r.entries), QStringList({"1320|     |30.00|0.00", "4350|P001 |0.00|10.00", "4350|P001 |0.00|20.00"}));
    // A joined line belongs to no single document, so it carries the ledger kind and order number
    // in place of "R-1".
    EXPECT_EQ(text(r.entries[0], "BRDOK"), "20-00001");
    EXPECT_EQ(text(r.entries[0], "VK"), "Nalog: 20-00001");
    EXPECT_EQ(text(r.entries[2], "RBR"), "3.00");
}

// An order number kept padded with blanks ("    1") is shown as the user typed it in the line's
// description, while the linked document keeps the kept text the server compares.
TEST(PostingRun, TheDescriptionShowsTheOrderNumberWithoutItsPadding)
{
    Fixture f;
    f.unos = {document("1", "    1"), document("2", "    1")};
    f.items = {item("1", 1, "10"), item("2", 1, "20")};
    f.lines = {line(1, 1, "1", 1, "DN", "CENA"), line(1, 2, "1", 2, "P", "CENA")};
    const PostingResult r = f.run();
    ASSERT_FALSE(r.entries.empty());
    // The same order appears in two forms: VK drops the four blanks in front of the 1 and BRDOK
    // keeps them.
    EXPECT_EQ(text(r.entries[0], "VK"), "Nalog: 20-1");
    EXPECT_EQ(text(r.entries[0], "BRDOK"), "20-    1");
}

TEST(PostingRun, DocumentsArePostedOrderByOrderWithTheirProgress)
{
    Fixture f;
    // Given in the reverse of the expected order, so the result shows that the run sorts them
    // itself.
    f.unos = {document("9", "00002"), document("10", "00002"), document("1", "00001")};
    f.items = {item("9", 1, "1"), item("10", 1, "2"), item("1", 1, "3")};
    f.orders = {row({{"VNAL", "10"}, {"NALOG", "00002"}}), row({{"VNAL", "10"}, {"NALOG", "00001"}})};
    QStringList progress;
    RobKontiranjeEngine::Options options;
    // The number passed is the count of documents already done, so it starts at 0; the closing
    // call passes the total twice.
    options.onProgress = [&](int current, int total, const QString& what) {
        progress << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(what);
    };
    const PostingResult r = f.run(options);
    // Numbers compare as texts: 10 before 9.
    EXPECT_EQ(progress, QStringList({"0/3 U 01/1", "1/3 U 01/10", "2/3 U 01/9", "3/3 Priprema završena"}));
    ASSERT_EQ(r.orders.size(), 2u);
    EXPECT_EQ(r.orders[0].nalog, "00001");
    EXPECT_EQ(r.orders[1].summary, "Nalog 20/00002: duguje 3.00, potražuje 3.00, razlika 0.00.");
    // The entries 0 and 1 belong to order 00001, so entry 2 is the first line of order 00002 and
    // the numbering starts again at 1.
    EXPECT_EQ(text(r.entries[2], "RBR"), "1.00"); // numbered within its order

    // Even with no documents the closing call comes, so a progress display can finish.
    Fixture empty;
    empty.unos = {};
    progress.clear();
    empty.run(options);
    EXPECT_EQ(progress, QStringList({"0/0 Priprema završena"}));
}

// The debit is 100 and the credit 99.99. A difference of one hundredth marks the order and the
// document and blocks the acceptance.
TEST(PostingRun, AnOrderOutOfBalanceInAnyDecimalCannotBeAccepted)
{
    Fixture f;
    f.items = {item("1", 1, "100")};
    f.lines = {line(1, 1, "1", 1, "D", "CENA"), line(1, 2, "1", 2, "P", "CENA - 0.01")};
    const PostingResult r = f.run();
    EXPECT_EQ(r.orders[0].messages, QStringList({"Nalog 00001 nije uravnotežen."}));
    EXPECT_TRUE(r.errors.contains("Nalog 00001 nije uravnotežen."));
    EXPECT_TRUE(r.documents[0].hasProblem());
    EXPECT_FALSE(r.canAccept());
}

TEST(PostingRun, TextsOverTheirLimitAreErrorsOfTheRunAndTheDocument)
{
    Fixture f;
    // The limit 10.9 is cut to 10, and "Prijemnica 01/1" has 15 characters. DUG gets a limit of 1,
    // which any written amount would exceed, to show that numbers are passed over.
    f.extra.insert("GLK_TEXT_LIMITS", QJsonArray{row({{"FIELD", "VK"}, {"LENGTH", QJsonObject{{"$number", "10.9"}}}}),
                                                 row({{"FIELD", "DUG"}, {"LENGTH", 1}})});
    const PostingResult r = f.run();
    const QString expected = "Nalog 00001, stav 1: Opis (VK) ima 15 znakova; dozvoljeno 10.";
    EXPECT_TRUE(r.errors.contains(expected)) << r.errors.join("\n").toStdString();
    EXPECT_TRUE(r.documents[0].errors.contains(expected));
    // Both ledger lines carry the long description, so each brings one error.
    EXPECT_EQ(r.errors.size(), 2); // the numeric field is never measured
}

// The item gives 15 days and the partner 30, so the line with the V in "DV" moves 45 days from
// 2024-05-10 to 2024-06-24. The line without it keeps the document date.
TEST(PostingRun, TheValueDateMovesByTheArticleItemAndPartnerDays)
{
    Fixture f;
    f.items = {item("1", 1, "100")};
    QJsonObject i = f.items[0].toObject();
    i["NKP_3"] = 15;
    f.items[0] = i;
    QJsonObject d = f.unos[0].toObject();
    // The date 1900-01-01 does not serve as the start of the count; the result is reckoned from
    // DATUM.
    d["DATVAL"] = date("1900-01-01");
    f.unos[0] = d;
    f.lines = {line(1, 1, "1", 1, "DV", "CENA"), line(1, 2, "1", 2, "P", "CENA")};
    f.extra.insert("FGLOBAL", QJsonArray{row({{"ID", "*"}, {"CTIPPOCEK", "1P"}})});
    f.extra.insert("S_PP", QJsonArray{row({{"SIFRA", "P001 "}, {"CENAP", 30}})});
    const PostingResult r = f.run();
    EXPECT_EQ(text(r.entries[0], "DATVAL"), "2024-06-24");
    EXPECT_EQ(text(r.entries[1], "DATVAL"), "2024-05-10");
}

TEST(PostingRun, TextLinesChangeTheDescriptionOfTheFollowingLines)
{
    Fixture f;
    f.items = {item("1", 1, "10")};
    // T lines post nothing themselves. The first, beginning with +, adds " dodatak" to the
    // description of the lines after it; the one that yields "nil" brings back the standard
    // description, so only the debit shows the addition.
    f.lines = {line(1, 1, "T", 0, "", "+\" dodatak\""), line(1, 2, "1", 1, "D", "CENA"),
               line(1, 3, "T", 0, "", "\"nil\""), line(1, 4, "1", 2, "P", "CENA")};
    const PostingResult r = f.run();
    EXPECT_EQ(text(r.entries[0], "VK"), "Prijemnica 01/1 dodatak");
    EXPECT_EQ(text(r.entries[1], "VK"), "Prijemnica 01/1");
}

// The advance row adds up to 1000 + 200 = 1200. A document amount of 1200.04 is accepted against
// it and 1200.06 is refused, so the limit lies between 0.04 and 0.06.
TEST(PostingRun, AdvancesPostPerAdvanceAndRateAndMustAgreeWithTheDocument)
{
    auto withAdvance = [](const char* gross) {
        Fixture f;
        f.items = {item("1", 1, "1200")};
        QJsonObject d = f.unos[0].toObject();
        d["NKP_2"] = QJsonObject{{"$number", gross}};
        d["NKP_3"] = 200;
        f.unos[0] = d;
        // With NKP_2 at 1200.04 the credits on account 2 are 1200 - 1200.04 = -0.04 and 1200.04 -
        // 200 = 1000.04, together 1000.00. With the tax of 200 they match the debit of 1200.
        f.lines = {line(1, 1, "1", 1, "D", "CENA"), line(1, 2, "1", 2, "P", "CENA - NKP_2"),
                   line(1, 3, "1", 3, "P", "NKP_3"), line(1, 4, "1", 2, "P", "NKP_2 - NKP_3")};
        // The definition names 2710, yet the line is expected on 2720, the account the fixture's
        // chart contains for an advance taxed at 20 percent.
        f.definitions.append(row({{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 3}, {"KONTO_K", "2710"}}));
        f.extra.insert("UNOS_A", QJsonArray{row({{"VRSTA", "U"},
                                                 {"SIFOJ", "01"},
                                                 {"BROJ", "1"},
                                                 {"BRAV", "AV-7"},
                                                 {"DATUM", date("2024-04-02")},
                                                 {"OSN_O", 1000},
                                                 {"PDV_O", 200}})});
        return f.run();
    };
    const PostingResult r = withAdvance("1200.04");
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("\n").toStdString();
    QStringList lines;
    for (const ZuvRecord& e : r.entries)
        lines << text(e, "KONTO") + "|" + text(e, "BRDOK") + "|" + text(e, "VK") + "|" + text(e, "POT") + "|"
                     + text(e, "_ADVANCE_DATE");
    // The tax line takes the number and date of the advance, and puts the document's own number in
    // brackets in the description.
    EXPECT_EQ(lines, QStringList({"1320|R-1|Prijemnica 01/1|0.00|", "2720|AV-7|[R-1]|200.00|2024-04-02",
                                  "4350|R-1|Prijemnica 01/1|1000.00|"}))
        << lines.join("\n").toStdString();
    // The date keeps lines of different advances apart during the run and is removed before
    // sending.
    EXPECT_FALSE(r.payload()[1].toObject().contains("_ADVANCE_DATE"));

    EXPECT_EQ(withAdvance("1200.06").errors.value(0),
              "U 01/1: Analitika avansa nije usaglašena sa NKP_2/NKP_3 dokumenta.");
}

TEST(PostingRun, AdvancesOfAnEInvoiceAreReadInDomesticCurrencyOnly)
{
    RobKontiranjeEngine e(tables("{}"), false);
    // The EUR total comes first and must be ignored. The RSD one holds bases of 1000, 100 and 50,
    // together 1150, with a tax of 200 at 20 percent and 10 at 10 percent. The base at 8 percent
    // counts because its tax is zero.
    const char* xml = R"(<Invoice xmlns:cac="c" xmlns:cbc="b"><cac:InvoicedPrepaymentAmount><cbc:ID>AV-1</cbc:ID>
        <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">1</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount>5</cbc:TaxableAmount>
        <cbc:TaxAmount>1</cbc:TaxAmount><cac:TaxCategory><cbc:Percent>20</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>
        <cac:TaxTotal><cbc:TaxAmount currencyID="RSD">210</cbc:TaxAmount>
        <cac:TaxSubtotal><cbc:TaxableAmount>1000</cbc:TaxableAmount><cbc:TaxAmount>200</cbc:TaxAmount><cac:TaxCategory><cbc:Percent>20</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>
        <cac:TaxSubtotal><cbc:TaxableAmount>100</cbc:TaxableAmount><cbc:TaxAmount>10</cbc:TaxAmount><cac:TaxCategory><cbc:Percent>10</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>
        <cac:TaxSubtotal><cbc:TaxableAmount>50</cbc:TaxableAmount><cbc:TaxAmount>0</cbc:TaxAmount><cac:TaxCategory><cbc:Percent>8</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>
        </cac:TaxTotal></cac:InvoicedPrepaymentAmount></Invoice>)";
    const std::vector<ZuvRecord> advances = e.readAdvances(QString::fromUtf8(xml));
    ASSERT_EQ(advances.size(), 1u);
    EXPECT_EQ(text(advances[0], "ID"), "AV-1");
    EXPECT_EQ(text(advances[0], "BASE"), "1150.00");
    EXPECT_EQ(text(advances[0], "P20"), "200.00");
    EXPECT_EQ(text(advances[0], "P10"), "10.00");

    // Each text breaks one rule. The 8 percent that passed above with zero tax is refused here
    // with a tax of 16, and a declaration of a DOCTYPE is refused although the document itself is
    // empty.
    struct Case
    {
        QString xml;
        QString error;
    } cases[] = {
        {"<I><InvoicedPrepaymentAmount><ID>A</ID><TaxTotal><TaxAmount currencyID=\"EUR\">1</TaxAmount></TaxTotal>"
         "</InvoicedPrepaymentAmount></I>",
         "XML nema raspodelu avansa u RSD."},
        {"<I><InvoicedPrepaymentAmount><ID> </ID></InvoicedPrepaymentAmount></I>", "XML avans nema broj racuna."},
        {"<I><InvoicedPrepaymentAmount><ID>A</ID><TaxTotal/></InvoicedPrepaymentAmount></I>",
         "XML avans A nema poreske osnovice."},
        {"<I><InvoicedPrepaymentAmount><ID>A</ID><TaxTotal><TaxSubtotal><TaxableAmount>1</TaxableAmount>"
         "</TaxSubtotal></TaxTotal></InvoicedPrepaymentAmount></I>",
         "XML avans A ima nepotpunu poresku raspodelu."},
        {"<I><InvoicedPrepaymentAmount><ID>A</ID><TaxTotal><TaxSubtotal><TaxableAmount>1</TaxableAmount><TaxAmount>16"
         "</TaxAmount><TaxCategory><Percent>8</Percent></TaxCategory></TaxSubtotal></TaxTotal></InvoicedPrepaymentAmount></I>",
         "XML avans A: nepodrzana stopa 8."},
        {"<!DOCTYPE x [<!ENTITY a \"b\">]><I/>", "XML dokumenta ne sme sadržati DOCTYPE ili ENTITY deklaraciju."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { e.readAdvances(c.xml); }), c.error) << c.xml.toStdString();
}

TEST(PostingRun, CancellationEndsTheRunWithoutAResult)
{
    Fixture f;
    f.unos = {document("1"), document("2")};
    f.items = {item("1", 1, "1"), item("2", 1, "2")};
    // The callback has to exist before the engine is built, so it captures this pointer by
    // reference and the pointer is set afterwards, before prepare starts.
    RobKontiranjeEngine* running = nullptr;
    RobKontiranjeEngine::Options options;
    options.onProgress = [&](int current, int, const QString&) {
        // The number 1 announces the second document, so the first has been posted when the flag
        // is set. The exception still leaves prepare, and no partial result is returned.
        if (current == 1)
            running->rt().cancelled = true;
    };
    RobKontiranjeEngine engine(f.tables(), false, options);
    running = &engine;
    EXPECT_THROW(engine.prepare(), ZuvCancelled);
}

TEST(PostingRun, FinalProgramsSeeTheLedgerLinesAndRunOnlyWithoutErrors)
{
    Fixture f;
    RobKontiranjeEngine::Options options;
    options.sources.insert("APL/F_OZVN.CMD", "I_PRINTLN(\"F \" + I_FVNAL + \" \" + I_FNALOD + \"-\" + I_FNALDO)\n");
    // ALIAS() and STATUS are printed without naming a table, which shows that the ledger is the
    // selected area and that its lines carry the run's status.
    options.sources.insert("APL/R_KONTN.CMD", "I_PRINTLN(\"R \" + ALIAS() + \" \" + STATUS)\n");
    RobKontiranjeEngine official(f.tables(), true, options);
    const PostingResult r = official.prepare();
    EXPECT_TRUE(r.messages.contains("F 20 00001-00001")) << r.messages.join("\n").toStdString();
    EXPECT_TRUE(r.messages.contains("R GLK *")) << r.messages.join("\n").toStdString();

    // An unofficial run leaves out F_OZVN and gives the lines an empty status, so the printed text
    // ends after the blank.
    RobKontiranjeEngine plain(f.tables(), false, options);
    const PostingResult p = plain.prepare();
    EXPECT_FALSE(p.messages.filter(QRegularExpression("^F ")).size());
    EXPECT_TRUE(p.messages.contains("R GLK ")) << p.messages.join("\n").toStdString();

    Fixture broken;
    // The side "S" is invalid, so the document fails and the final programs are not started. The
    // GLK table is set up just for them, and its absence shows that this step was not reached
    // either.
    broken.lines = {line(1, 1, "1", 1, "S", "CENA")};
    RobKontiranjeEngine failing(broken.tables(), true, options);
    const PostingResult b = failing.prepare();
    EXPECT_TRUE(b.messages.filter(QRegularExpression("^[FR] ")).isEmpty());
    EXPECT_FALSE(failing.data().hasTable("GLK"));
}

TEST(PostingRun, TaxCodesSplitByTheTariffRatesOntoTheirTaxAccounts)
{
    // Codes as the accounts editor stores them, without the padding of a six-character field.
    struct Case
    {
        const char* code;
        QStringList lines;
    } cases[] = {
        {"POR_U", {"2701|     |50.00|0.00", "2702|     |50.00|0.00"}},
        {"POR_I", {"4701|     |50.00|0.00", "4702|     |50.00|0.00"}},
        // Input tax by tariff goes to the input-tax accounts.
        {"POR_TU", {"2701|     |50.00|0.00", "2702|     |50.00|0.00"}},
        {"POR_TI", {"4701|     |50.00|0.00", "4702|     |50.00|0.00"}},
        {"KN_T1", {"2700|     |100.00|0.00"}},
        {"KN_T2 ", {"4700|     |100.00|0.00"}},
    };
    for (const Case& c : cases) {
        // Every case posts the same 100 through account row 5, whose KONTO_K holds a code in place
        // of an account number.
        Fixture f;
        f.items = {item("1", 1, "100")};
        QJsonObject i = f.items[0].toObject();
        i["TBR"] = "T20";
        f.items[0] = i;
        f.definitions.append(row({{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 5}, {"KONTO_K", c.code}}));
        // There is a debit line and no credit, so the order does not balance; only the accounts
        // chosen are compared.
        f.lines = {line(1, 1, "1", 5, "D", "CENA")};
        for (const char* account : {"2700", "2701", "2702", "4700", "4701", "4702"})
            f.accounts.append(row({{"SIFRA", account}, {"FAX", "3"}}));
        // The "*" row holds the tariff's general accounts, used by the KN codes. The two P rows
        // have equal rates of 10, so the POR codes split 100 into 50 and 50. Codes with U, and
        // KN_T1, take the KONTO_U1 accounts; codes with I, and KN_T2, take KONTO_I1.
        f.extra.insert("S_TBR", QJsonArray{row({{"TIP", "*"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", date("2024-01-01")},
                                                {"KONTO_U1", "2700"}, {"KONTO_I1", "4700"}}),
                                           row({{"TIP", "P"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", date("2024-01-01")},
                                                {"RBR", 1}, {"STOPA", 10}, {"KONTO_U1", "2701"}, {"KONTO_I1", "4701"}}),
                                           row({{"TIP", "P"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", date("2024-01-01")},
                                                {"RBR", 2}, {"STOPA", 10}, {"KONTO_U1", "2702"}, {"KONTO_I1", "4702"}})});
        const PostingResult r = f.run();
        EXPECT_EQ(summary(r.entries), c.lines) << c.code << " " << r.errors.join("\n").toStdString();
    }
}

// The item carries a cost of 10, and UNOS_Z describes the same cost with its own account 5010. The
// code Z_TROS in account row 6 sends the line to that account instead of a fixed one.
TEST(PostingRun, CostComponentsPostTheirBaseAndTax)
{
    Fixture f;
    f.items = {item("1", 1, "100")};
    QJsonObject i = f.items[0].toObject();
    i["ZTROS"] = 10;
    i["TIP_TRO"] = "T";
    f.items[0] = i;
    f.extra.insert("UNOS_Z", QJsonArray{row({{"VRSTA", "U"}, {"SIFOJ", "01"}, {"BROJ", "1"}, {"RBR", 1}, {"PRBR", 1},
                                              {"ZTROS", QJsonObject{{"$number", "10"}}}, {"TIP_TRO", "T"},
                                              {"KONTO_T", "5010"}, {"KONTO_P", ""}, {"CENA", 20}, {"TIP_CEN", "%"}})});
    f.definitions.append(row({{"TIP", "K"}, {"SIFRA", "01"}, {"RBR", 6}, {"KONTO_K", "Z_TROS"}}));
    // The eleventh character of FAX is D here and not N, so the document is not skipped.
    f.definitions.append(row({{"TIP", "D"}, {"SIFRA", "01U"}, {"FAX", " +NP   N ND"}, {"TEL", "        D"}}));
    f.accounts.append(row({{"SIFRA", "5010"}, {"FAX", "3"}}));
    // The dependent cost's base on its own account; its tax has no account and counts apart.
    f.lines = {line(1, 1, "1", 6, "D", "NIZ"), line(1, 2, "1", 6, "D", "-PDV")};
    const PostingResult r = f.run();
    EXPECT_EQ(summary(r.entries), QStringList({"5010|     |10.00|0.00"})) << r.errors.join("\n").toStdString();
}

TEST(PostingRun, AnEInvoicesOwnTaxBasesGoOnTheSupplierLine)
{
    // The invoice states 600.00 without tax and a taxable base of 500. The item's price is varied
    // around the 600.00 to find out when the invoice's figures are taken over.
    auto run = [](const char* net) {
        Fixture f;
        f.items = {item("1", 1, net)};
        const QString xml = QStringLiteral(
            "<Invoice xmlns:cbc=\"b\" xmlns:cac=\"a\"><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>"
            "<cac:TaxTotal><cbc:TaxAmount currencyID=\"RSD\">100</cbc:TaxAmount><cac:TaxSubtotal>"
            "<cbc:TaxableAmount>500</cbc:TaxableAmount><cbc:TaxAmount>100</cbc:TaxAmount>"
            "<cac:TaxCategory><cbc:Percent>20</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>"
            "<cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount>600.00</cbc:TaxExclusiveAmount></cac:LegalMonetaryTotal></Invoice>");
        f.extra.insert("ERAC_XML", QJsonArray{row({{"VRSTA", "U"}, {"SIFOJ", "01"}, {"BROJ", "1"}, {"SOURCE", xml}})});
        return f.run();
    };
    // With 600.03 the two amounts are 0.03 apart, which is close enough: the supplier line, the
    // second entry, gets the 500.00 from the invoice and not a base worked out from the item.
    const PostingResult within = run("600.03");
    ASSERT_TRUE(within.errors.isEmpty()) << within.errors.join("\n").toStdString();
    EXPECT_EQ(text(within.entries[1], "OSN_POR"), "500.00");
    EXPECT_EQ(text(within.entries[1], "OSN_PORP"), "0.00");
    // 0.06 apart: the calculated bases stay.
    const PostingResult beyond = run("600.06");
    EXPECT_TRUE(RobKontiranjeEngine::field(beyond.entries[1], u"OSN_POR").isNil());
}

// Both relation lines have RBR 1, so their place in the table decides which is posted first; a
// sort that did not keep ties in order could swap them. The ledger lines get numbers of their own,
// so the first is 1 in either case.
TEST(PostingRun, LinesOfEqualNumberPostInTableOrder)
{
    for (bool reversed : {false, true}) {
        Fixture f;
        f.items = {item("1", 1, "10")};
        const QJsonObject debit = line(1, 1, "1", 1, "D", "CENA");
        const QJsonObject credit = line(1, 1, "1", 2, "P", "CENA");
        f.lines = reversed ? QJsonArray{credit, debit} : QJsonArray{debit, credit};
        const PostingResult r = f.run();
        ASSERT_EQ(r.entries.size(), 2u);
        EXPECT_EQ(text(r.entries[0], "KONTO"), reversed ? "4350" : "1320");
        EXPECT_EQ(text(r.entries[0], "RBR"), "1.00");
    }
}
