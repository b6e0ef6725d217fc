// The year rules, the transfer ranges, the copy refusal and the deletion matrix, by table.

#include "admin/databases/selected_business_year.h"
#include "app/server/http_client.h"
#include "platform/server_reason.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using zuv::server::BusinessYearDeletion;
using zuv::server::FirmWebDataDeletion;

namespace {

std::string opt(const std::optional<QString>& v)
{
    return v ? v->toStdString() : std::string("<none>");
}

// Each row puts one year and one list through all three rules, so their answers for the same state
// of the firm stand side by side. For 2024 among 2023 to 2025 the year is refused, the proposal
// steps over 2024 and 2025 to 2026, and the year before is 2023.
TEST(BusinessYearRules, ProblemProposalAndPrevious)
{
    const QStringList years{"2023", "2024", "2025"};
    const struct
    {
        const char* year;
        QStringList existing;
        const char* problem;
        const char* proposed;
        const char* previous;
    } cases[] = {
        {"2024", years, "Baza za izabranu poslovnu godinu 2024 već postoji na ovom serveru. Nova baza nije otvorena.", "2026", "2023"},
        {"2030", {"2023", "2024"}, "<none>", "2030", "2024"},
        {"2022", {"2023", "2024"}, "<none>", "2022", "<none>"},
        {"9998", {"9998", "9999"}, "Baza za izabranu poslovnu godinu 9998 već postoji na ovom serveru. Nova baza nije otvorena.", "", "<none>"},
        {"", {}, "Izaberite poslovnu godinu pre otvaranja baze.", "", "<none>"},
        {"24", years, "Izaberite poslovnu godinu pre otvaranja baze.", "24", "<none>"},
        {" 2026", years, "Izaberite poslovnu godinu pre otvaranja baze.", " 2026", "<none>"},
        {"2026", {"x", "2025", "2010"}, "<none>", "2026", "2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(opt(selectedBusinessYearProblem(QString::fromUtf8(c.year), c.existing)), c.problem);
        // With 9998 and 9999 both taken the search runs out of four-digit years and gives "". The
        // years "24" and " 2026" are no valid start, so they come back as they are, the blank
        // included.
        EXPECT_EQ(proposedBusinessYear(QString::fromUtf8(c.year), c.existing).toStdString(), c.proposed);
        // The list {"x", "2025", "2010"} is neither sorted nor all years: "x" is passed over and
        // 2025 wins over 2010 although it comes first. For 9998 the only other year is 9999, which
        // lies after it, so there is none before.
        EXPECT_EQ(opt(previousBusinessYear(QString::fromUtf8(c.year), c.existing)), c.previous);
    }
    // The empty proposal of a full list is itself refused before any dialog.
    EXPECT_EQ(opt(selectedBusinessYearProblem(proposedBusinessYear("9998", {"9998", "9999"}), {"9998", "9999"})),
              "Izaberite poslovnu godinu pre otvaranja baze.");
}

TEST(BusinessYearRules, InitialYearAndYearsOfTheReply)
{
    // 2026 lies after the current year 2025, so 2024 is the latest one allowed. In the next line
    // both years lie ahead, and the earliest, 2027, is taken although it stands second.
    EXPECT_EQ(initialBusinessYear({"2023", "2024", "2026"}, 2025), "2024");
    EXPECT_EQ(initialBusinessYear({"2028", "2027"}, 2025), "2027");
    EXPECT_EQ(initialBusinessYear({}, 2025), "");
    EXPECT_EQ(initialBusinessYear({"2025"}, 2025), "2025");
    // The number 2023 turns into text and "2024 " loses its blank, while "2024/25" and the null
    // are dropped without failing the rest of the reply.
    EXPECT_EQ(businessYearsOfReply(QJsonArray{2023, "2024 ", "2024/25", QJsonValue::Null}), (QStringList{"2023", "2024"}));
    // A default QJsonValue is null, not an array, and stands for a reply without the field.
    EXPECT_TRUE(businessYearsOfReply(QJsonValue()).isEmpty());
}

TEST(OpeningBalanceRules, OnlyLaterYearsAndRangesOfNumbers)
{
    // The input is out of order on purpose: 2023 and the source 2024 itself fall away, and the two
    // left come out sorted.
    EXPECT_EQ(openingBalanceTargetYears({"2026", "2023", "2025", "2024"}, "2024"), (QStringList{"2025", "2026"}));
    EXPECT_TRUE(openingBalanceTargetYears({"2023", "2024"}, "2024").isEmpty());
    // The rows tell number order from text order. As text "9" would lie after "10" and "0010"
    // before "9"; as numbers the first pair is a range and the second is refused. "9A" is not all
    // digits, so "9A" to "12" is compared as text and refused, because '9' sorts after '1'. Equal
    // ends such as "5" to "5" form a valid range.
    const struct
    {
        const char* from;
        const char* to;
        bool refused;
    } cases[] = {
        {"9", "10", false}, {"10", "9", true},  {"09", "10", false}, {"0010", "9", true}, {"", "9", false},
        {"A", "B", false},  {"B", "A", true},   {"5", "5", false},   {"9A", "12", true},  {" 3 ", "12", false},
    };
    for (const auto& c : cases) {
        // The std::string is needed for the joining, as two plain C strings cannot be added.
        SCOPED_TRACE(std::string(c.from) + " - " + c.to);
        EXPECT_EQ(openingBalanceRangeProblem(c.from, c.to).has_value(), c.refused);
    }
    EXPECT_EQ(opt(openingBalanceRangeProblem("10", "9")), "Pocetak opsega je veci od kraja.");
}

TEST(OpeningBalance, YearsGoIntoTheNextOneElseIntoAYearJustOpenedFromTheOneBefore)
{
    const struct
    {
        const char* selected;
        QStringList years;
        const char* source; // empty: no transfer
        const char* target;
    } cases[] = {
        {"2026", {"2025", "2026", "2027"}, "2026", "2027"},
        {"2027", {"2025", "2026", "2027"}, "2026", "2027"}, // the panel moved to the year it opened
        {"2030", {"2026", "2030"}, "2026", "2030"},
        {"2026", {"2026"}, "", ""},
        {"2028", {"2026", "2027"}, "", ""}, // not one of the firm's years
        {"20x6", {"2026", "2027"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        const auto years = openingBalanceYears(QString::fromLatin1(c.selected), c.years);
        // A missing pair is read as a null QString, which compares equal to the empty text of the
        // row, so one pair of checks covers the rows with and without a transfer.
        EXPECT_EQ(years ? years->first : QString(), QString::fromLatin1(c.source));
        EXPECT_EQ(years ? years->second : QString(), QString::fromLatin1(c.target));
    }
}

TEST(OpeningBalance, TheKindProposedIsTheDefaultElseTheOneNamedOpeningBalanceElseTheFirst)
{
    using Kinds = QList<std::pair<QString, QString>>;
    const Kinds finance{{"10", "Izvodi"}, {"20", "Ulazne fakture"}, {"90", "Početno stanje"}};
    // No kind has the code "PS", so the name decides and finds "90" in third place; the next check
    // adds such a code, and it wins over the name.
    EXPECT_EQ(openingBalanceOrderKind(finance, "PS"), "90");
    EXPECT_EQ(openingBalanceOrderKind(Kinds{{"10", "Izvodi"}, {"PS", "P.S."}, {"90", "Početno stanje"}}, "PS"), "PS");
    // The name matches in spite of capitals, a plain C for Č and extra blanks around and between
    // the words.
    EXPECT_EQ(openingBalanceOrderKind(Kinds{{"10", "Izvodi"}, {"91", "  POCETNO   stanje "}}, "PS"), "91");
    // Neither the code nor the name is found, so the first kind is proposed.
    EXPECT_EQ(openingBalanceOrderKind(Kinds{{"KAL", "Kalkulacija"}, {"OTP", "Otpremnica"}}, "R "), "KAL");
    // The blank after the code is ignored when comparing but kept in the result.
    EXPECT_EQ(openingBalanceOrderKind(Kinds{{"R ", "Roba"}}, "R"), "R ") << "the code as received";
    EXPECT_EQ(openingBalanceOrderKind({}, "PS"), "");
}

TEST(CopyRefusal, TablesAfterTheCauseSixToALine)
{
    // Seven tables show the break: six on the first line, the seventh after the line feed. When a
    // text names two causes, only the tables after "nisu prazne" are shown, here c without a and
    // b. The last row has no cause but is still a list, so its empty entry between two commas
    // disappears.
    const struct
    {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Kopiranje nije moguće, tabele u godini 2027 nisu prazne: s_pp, s_roba, s_mag, s_kp, s_tbr, s_ss, r_vnal",
         "s_pp, s_roba, s_mag, s_kp, s_tbr, s_ss\nr_vnal"},
        {"Tabele NISU PRAZNE: S_PP", "S_PP"},
        {"ne postoje tabele: a, b; nisu prazne: c", "c"},
        {"struktura tabela se razlikuje između godina: s_mag", "s_mag"},
        {"Veza sa serverom je prekinuta", "Veza sa serverom je prekinuta"},
        {"a, b,, c", "a, b, c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copyRefusalText(QString::fromUtf8(c.text)).toStdString(), c.shown) << c.text;
    EXPECT_EQ(databaseErrorText("  Exception:  Odbijeno "), "Odbijeno");
}

// The headline follows the failure's kind, never its wording: a text that reads like another
// refusal keeps the kind it has.
TEST(BusinessYearRules, ACopyRefusalsHeadlineFollowsItsKind)
{
    // Builds a refusal as an AppError with status 409. The text has a default, so the first four
    // rows differ in their reason and year alone.
    const auto refused = [](const char* reason, const char* text = "Kopiranje nije moguće") {
        return std::make_exception_ptr(AppError(QString::fromUtf8(text), 409, QString::fromLatin1(reason)));
    };
    // An empty year shows as "####" in the headline. The rows that end in the general headline
    // guard the choice by kind: a lost connection is an HttpError like the timeout but of another
    // kind, an AppError may repeat the timeout's very words, and a std::runtime_error is neither
    // of the two types.
    const struct
    {
        std::exception_ptr failure;
        const char* year;
        const char* headline;
    } cases[] = {
        {refused(kReasonYearNotEmpty), "2027", "Poslovna godina 2027 sadrzi podatke"},
        {refused(kReasonYearNotEmpty), "", "Poslovna godina #### sadrzi podatke"},
        {refused(kReasonYearTablesMissing), "2027", "Poslovnoj godini 2027 nedostaju tabele"},
        {refused(kReasonYearTablesDiffer), "2027", "Struktura tabela se razlikuje između godina"},
        {std::make_exception_ptr(server::HttpError(server::HttpError::Kind::Timeout, QStringLiteral("Server nije odgovorio na vreme."), QUrl())),
         "2027", "Server nije odgovorio na vreme"},
        {std::make_exception_ptr(server::HttpError(server::HttpError::Kind::Connection, QStringLiteral("Veza je prekinuta."), QUrl())),
         "2027", "Kopiranje nije uspelo"},
        {refused("", "tabele u godini 2027 nisu prazne: s_pp"), "2027", "Kopiranje nije uspelo"},
        {std::make_exception_ptr(AppError(QStringLiteral("Server nije odgovorio na vreme."))), "2027", "Kopiranje nije uspelo"},
        {std::make_exception_ptr(std::runtime_error("x")), "2025", "Kopiranje nije uspelo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copyRefusalHeadline(copyRefusalOf(c.failure), QString::fromUtf8(c.year)).toStdString(), c.headline) << c.headline;
}

TEST(DeletionChoices, WholeYearAndAllDataClearTheirDependents)
{
    DatabaseDeleteChoices c;
    // The function takes the choices by value and returns the changed copy, so each result has to
    // be assigned back. The steps build on one another: what one tick cleared must still be clear
    // in the next check.
    c = withDeleteChoice(c, DatabaseDeleteChoice::Goods, true);
    c = withDeleteChoice(c, DatabaseDeleteChoice::Erac, true);
    c = withDeleteChoice(c, DatabaseDeleteChoice::WholeYear, true);
    EXPECT_TRUE(c.wholeYear);
    EXPECT_FALSE(c.goods || c.erac);
    c = withDeleteChoice(c, DatabaseDeleteChoice::WholeYear, false);
    EXPECT_FALSE(c.any()) << "unticking brings nothing back";
    c = withDeleteChoice(c, DatabaseDeleteChoice::Fisk, true);
    c = withDeleteChoice(c, DatabaseDeleteChoice::AllData, true);
    EXPECT_TRUE(c.allData);
    EXPECT_FALSE(c.fisk);
}

// Every row of the matrix: which requests go, with which flags.
TEST(DeletionChoices, TheMatrixOfRequests)
{
    struct Row
    {
        const char* name;
        DatabaseDeleteChoices choices;
        bool hasYear;
        // nullopt in either column means that this request must not be sent at all, which differs
        // from sending it with every flag off.
        std::optional<BusinessYearDeletion> year;
        std::optional<FirmWebDataDeletion> web;
    };
    // Starts from a default request and lets the row set its one flag, so a flag the plan sets
    // beyond that fails the comparison.
    const auto yearOf = [](auto set) {
        BusinessYearDeletion y;
        set(y);
        return std::optional<BusinessYearDeletion>(y);
    };
    const auto webOf = [](bool clear, bool erac, bool zeva, bool fisk) {
        return std::optional<FirmWebDataDeletion>(FirmWebDataDeletion{clear, erac, zeva, fisk});
    };
    // Fisk goes only into the web request, while erac and zeva go into both when there is a year
    // database. For all data the web request's first flag, the clearing of the database, is set
    // only without a year database, where no year request is sent. The whole year sends the year
    // request alone.
    const Row rows[] = {
        {"fisk only", {.fisk = true}, true, std::nullopt, webOf(false, false, false, true)},
        {"erac only", {.erac = true}, true, yearOf([](auto& y) { y.erac = true; }), webOf(false, true, false, false)},
        {"code lists", {.dictionaries = true}, true, yearOf([](auto& y) { y.dictionaries = true; }), std::nullopt},
        {"goods", {.goods = true}, true, yearOf([](auto& y) { y.goods = true; }), std::nullopt},
        {"finance", {.financial = true}, true, yearOf([](auto& y) { y.financial = true; }), std::nullopt},
        {"pc cash", {.pcCash = true}, true, yearOf([](auto& y) { y.pcCash = true; }), std::nullopt},
        {"zeva", {.zeva = true}, true, yearOf([](auto& y) { y.zeva = true; }), webOf(false, false, true, false)},
        {"all data", {.allData = true}, true, yearOf([](auto& y) { y.allData = true; }), webOf(false, true, true, true)},
        {"all data, single database", {.allData = true}, false, std::nullopt, webOf(true, true, true, true)},
        {"zeva, single database", {.zeva = true}, false, std::nullopt, webOf(false, false, true, false)},
        {"whole year", {.wholeYear = true}, true, yearOf([](auto& y) { y.deleteBusinessYear = true; }), std::nullopt},
    };
    // Compares field by field; a flag added to the request has to be added here too, or a
    // difference in it would pass unnoticed.
    const auto sameYear = [](const BusinessYearDeletion& a, const BusinessYearDeletion& b) {
        return a.allData == b.allData && a.deleteBusinessYear == b.deleteBusinessYear && a.dictionaries == b.dictionaries
               && a.zeva == b.zeva && a.erac == b.erac && a.financial == b.financial && a.goods == b.goods && a.pcCash == b.pcCash;
    };
    const auto sameWeb = [](const FirmWebDataDeletion& a, const FirmWebDataDeletion& b) {
        return a.clearYearDatabase == b.clearYearDatabase && a.erac == b.erac && a.zeva == b.zeva && a.fisk == b.fisk;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const DatabaseDeletePlan plan = databaseDeletePlan(r.choices, r.hasYear);
        // ASSERT leaves the test on a mismatch, so the plan's optional is known to hold a value
        // when it is dereferenced below.
        ASSERT_EQ(plan.yearData.has_value(), r.year.has_value());
        if (r.year)
            EXPECT_TRUE(sameYear(*plan.yearData, *r.year));
        ASSERT_EQ(plan.webData.has_value(), r.web.has_value());
        if (r.web)
            EXPECT_TRUE(sameWeb(*plan.webData, *r.web));
    }
    const DatabaseDeletePlan whole = databaseDeletePlan({.wholeYear = true}, true);
    EXPECT_EQ(whole.labels, QStringList{"Brisanje poslovne godine"});
    EXPECT_EQ(whole.warning, "Kompletna baza poslovne godine biće trajno obrisana sa WEB servera.");
    const DatabaseDeletePlan some = databaseDeletePlan({.goods = true, .erac = true, .dictionaries = true}, true);
    // The labels follow the order in which the choices are declared, which designated initializers
    // must keep as well.
    EXPECT_EQ(some.labels, (QStringList{"Robno", "eRačuni", "Šifarnici"}));
    EXPECT_EQ(some.warning, "Izabrani podaci biće trajno obrisani. Struktura baze i tabela ostaje sačuvana.");
}

} // namespace
