// Reminders: when they fall due and when a one-time one is missed (month ends, 29 February, the
// minute itself), how stored entries read, and that an unreadable entry survives a save.

#include "tools/engine/alati_podsetnik.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace zuv;

namespace {

// Without an offset the text is taken as local time, as in the code under test. A malformed text
// gives an invalid QDateTime and no failure at this point.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Leaves datum and the day and month fields empty, so each test must set those its kind needs;
// without them, only a daily reminder can fall due.
AlatiPodsetnik reminder(PodsetnikPonavljanje kind, int hour, int minute)
{
    AlatiPodsetnik r;
    r.id = QStringLiteral("1");
    r.poruka = QStringLiteral("PDV prijava");
    r.vreme = QTime(hour, minute);
    r.ponavljanje = kind;
    return r;
}

// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. The
// default reminder then lets the caller's field check run instead of reading an empty optional.
AlatiPodsetnik read(const char* json)
{
    const auto r = AlatiPodsetnik::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_TRUE(r.has_value()) << json;
    return r.value_or(AlatiPodsetnik{});
}

} // namespace

// All reminders are set for 09:00, so apart from the 09:01 row the outcome turns on the day, the
// missing day or the active flag.
TEST(AlatiPodsetnik, FallsDueOnItsDayOnly)
{
    AlatiPodsetnik monthly31 = reminder(PodsetnikPonavljanje::mesecno, 9, 0);
    monthly31.danUMesecu = 31;
    AlatiPodsetnik leapDay = reminder(PodsetnikPonavljanje::godisnje, 9, 0);
    leapDay.danUMesecu = 29;
    leapDay.mesecUGodini = 2;
    AlatiPodsetnik sunday = reminder(PodsetnikPonavljanje::nedeljno, 9, 0);
    sunday.danUNedelji = 7;
    AlatiPodsetnik once = reminder(PodsetnikPonavljanje::jednom, 9, 0);
    once.datum = at("2027-02-28T17:31:12");
    AlatiPodsetnik noDay = reminder(PodsetnikPonavljanje::mesecno, 9, 0);
    // Daily, so that nothing but aktivan can keep it from falling due.
    AlatiPodsetnik off = reminder(PodsetnikPonavljanje::dnevno, 9, 0).copyWith(false);

    const struct
    {
        const AlatiPodsetnik* r;
        const char* now;
        bool due;
    } cases[] = {
        {&monthly31, "2027-01-31T09:00:59", true},
        {&monthly31, "2027-04-30T09:00:00", false},
        {&monthly31, "2027-02-28T09:00:00", false},
        {&monthly31, "2028-02-29T09:00:00", false},
        {&monthly31, "2027-01-31T09:01:00", false},
        {&leapDay, "2028-02-29T09:00:00", true},
        {&leapDay, "2027-02-28T09:00:00", false},
        {&leapDay, "2027-03-01T09:00:00", false},
        {&sunday, "2027-01-03T09:00:30", true}, // a Sunday
        {&sunday, "2027-01-04T09:00:30", false},
        {&once, "2027-02-28T09:00:00", true}, // only the date of datum counts
        {&once, "2028-02-28T09:00:00", false},
        {&noDay, "2027-01-31T09:00:00", false},
        {&off, "2027-01-31T09:00:00", false},
    };
    // The failure message carries only the moment, and several rows share one: 2027-02-28T09:00:00
    // occurs for monthly31, leapDay and once. The expected value helps to tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(c.r->dospeva(at(c.now)), c.due) << c.now;
}

TEST(AlatiPodsetnik, OneTimeIsMissedFromItsOwnMinute)
{
    AlatiPodsetnik once = reminder(PodsetnikPonavljanje::jednom, 10, 5);
    once.datum = at("2028-02-29T00:00:00");
    EXPECT_FALSE(once.jePropustenJednokratan(at("2028-02-29T10:04:59")));
    // The same moment is checked with dospeva on the next line: within its minute a reminder is
    // missed and due at once, so neither answer excludes the other.
    EXPECT_TRUE(once.jePropustenJednokratan(at("2028-02-29T10:05:30")));
    EXPECT_TRUE(once.dospeva(at("2028-02-29T10:05:30")));
    EXPECT_FALSE(once.dospeva(at("2028-02-29T10:06:00")));
    EXPECT_TRUE(once.jePropustenJednokratan(at("2028-03-01T00:00:00")));
    // From here each check takes away one condition: the active flag, the one-time kind, then the
    // date. The moment is otherwise late enough to count as missed.
    EXPECT_FALSE(once.copyWith(false).jePropustenJednokratan(at("2028-03-01T00:00:00")));
    AlatiPodsetnik daily = reminder(PodsetnikPonavljanje::dnevno, 10, 5);
    EXPECT_FALSE(daily.jePropustenJednokratan(at("2028-03-01T00:00:00")));
    // Kept until last, because it changes once itself, unlike copyWith, which leaves it as it was.
    once.datum.reset();
    EXPECT_FALSE(once.jePropustenJednokratan(at("2028-03-01T00:00:00")));
    EXPECT_FALSE(once.dospeva(at("2028-02-29T10:05:00")));
}

TEST(AlatiPodsetnik, ReadsStoredEntriesByTheirRules)
{
    EXPECT_TRUE(read(R"({"aktivan":0})").aktivan);
    EXPECT_TRUE(read(R"({"aktivan":"false"})").aktivan);
    EXPECT_TRUE(read(R"({})").aktivan);
    EXPECT_FALSE(read(R"({"aktivan":false})").aktivan);
    EXPECT_EQ(read(R"({"ponavljanje":"Dnevno"})").ponavljanje, PodsetnikPonavljanje::jednom);
    EXPECT_EQ(read(R"({"ponavljanje":"godisnje"})").ponavljanje, PodsetnikPonavljanje::godisnje);
    // The hour is truncated, not rounded: 9.9 gives 9.
    EXPECT_EQ(read(R"({"sat":9.9,"minut":30})").vreme, QTime(9, 30));
    EXPECT_EQ(read(R"({"id":17,"poruka":null})").id, QStringLiteral("17"));
    EXPECT_FALSE(read(R"({"datum":"31.12.2027"})").datum.has_value());
    EXPECT_EQ(read(R"({"datum":"2027-12-31T10:00:00.000"})").datum->date(), QDate(2027, 12, 31));
    EXPECT_EQ(read(R"({"danUMesecu":31.7})").danUMesecu, 31);
    // A text or a boolean under a number key refuses the whole entry, whereas id above accepts a
    // number.
    EXPECT_FALSE(AlatiPodsetnik::fromJson(QJsonDocument::fromJson(R"({"sat":"9"})").object()).has_value());
    EXPECT_FALSE(AlatiPodsetnik::fromJson(QJsonDocument::fromJson(R"({"danUNedelji":true})").object()).has_value());

    AlatiPodsetnik full = reminder(PodsetnikPonavljanje::godisnje, 23, 59);
    full.danUMesecu = 29;
    full.mesecUGodini = 2;
    // Set although the kind is yearly, because toJson writes every field whatever the kind.
    // danUNedelji stays empty to show that an absent value is written as null.
    full.datum = at("2027-05-06T07:08:09");
    const QJsonObject json = full.toJson();
    EXPECT_EQ(json.size(), 10);
    EXPECT_TRUE(json.value(QLatin1String("danUNedelji")).isNull());
    EXPECT_EQ(json.value(QLatin1String("datum")).toString(), QStringLiteral("2027-05-06T07:08:09.000"));
    // The defaulted comparison covers all fields, but a field added later is tested here only if
    // full gives it a value other than its default.
    EXPECT_EQ(AlatiPodsetnik::fromJson(json), full);
}

TEST(AlatiPodsetnik, TheStoredListKeepsWhatItCannotRead)
{
    AlatiPodsetnikList list;
    // Entries a, b and d are readable, with missing keys taking defaults. Entry c has a text for
    // its hour and 7 is no object, which makes the two unreadable ones.
    ASSERT_TRUE(list.decode(QStringLiteral(R"([{"id":"a","sat":8},{"id":"b"},{"id":"c","sat":"osam"},7,{"id":"d"}])")));
    ASSERT_EQ(list.stavke().size(), 3);
    EXPECT_EQ(list.unreadableCount(), 2);
    EXPECT_FALSE(list.izmeni(reminder(PodsetnikPonavljanje::dnevno, 1, 1))); // id "1" is unknown
    EXPECT_TRUE(list.postaviAktivan(QStringLiteral("b"), false));
    EXPECT_EQ(list.obrisi(QStringLiteral("x")), 0);
    EXPECT_EQ(list.obrisi(QStringLiteral("a")), 1);
    list.dodaj(reminder(PodsetnikPonavljanje::dnevno, 1, 1));

    AlatiPodsetnikList again;
    ASSERT_TRUE(again.decode(list.encode()));
    const QList<AlatiPodsetnik> items = again.stavke();
    // Entries b and d plus the added "1"; a was removed before the save.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].id, QStringLiteral("b"));
    EXPECT_FALSE(items[0].aktivan);
    EXPECT_EQ(items[2].id, QStringLiteral("1"));
    EXPECT_EQ(again.unreadableCount(), 2);
    // The text can be compared directly because it is already compact and its keys are in the
    // sorted order in which QJsonObject writes them.
    EXPECT_TRUE(again.encode().contains(QStringLiteral(R"({"id":"c","sat":"osam"})")));

    AlatiPodsetnikList empty;
    EXPECT_TRUE(empty.decode(QString()));
    EXPECT_EQ(empty.encode(), QStringLiteral("[]"));
    // Valid JSON but not an array, while the next text does not parse at all; decode answers false
    // to both.
    EXPECT_FALSE(empty.decode(QStringLiteral("{\"id\":1}")));
    EXPECT_FALSE(empty.decode(QStringLiteral("[{")));
}

// One reminder is changed step by step and keeps earlier values, so the order of the lines
// matters: the day 5 set for the monthly text appears again in the yearly one, where the unset
// month shows as 01.
TEST(AlatiPodsetnik, TextsOfTheList)
{
    AlatiPodsetnik r = reminder(PodsetnikPonavljanje::jednom, 9, 5);
    EXPECT_EQ(podsetnikVremeTekst(r.vreme), QStringLiteral("09:05"));
    EXPECT_EQ(podsetnikTipTekst(r), QStringLiteral("Jednom"));
    r.datum = at("2025-03-07T00:00:00");
    EXPECT_EQ(podsetnikTipTekst(r), QStringLiteral("Jednom, 07.03.2025."));
    r.ponavljanje = PodsetnikPonavljanje::dnevno;
    EXPECT_EQ(podsetnikTipTekst(r), QStringLiteral("Svakog dana"));
    r.ponavljanje = PodsetnikPonavljanje::nedeljno;
    EXPECT_EQ(podsetnikTipTekst(r), QStringLiteral("Svake nedelje – Ponedeljak"));
    r.danUNedelji = 9;
    EXPECT_EQ(podsetnikTipTekst(r), QStringLiteral("Svake nedelje – Nedelja"));
    r.ponavljanje = PodsetnikPonavljanje::mesecno;
    r.danUMesecu = 5;
    EXPECT_EQ(podsetnikTipTekst(r), QStringLiteral("Svakog meseca – 5. dan"));
    r.ponavljanje = PodsetnikPonavljanje::godisnje;
    EXPECT_EQ(podsetnikTipTekst(r), QStringLiteral("Svake godine – 05.01."));

    // A snooze pressed at 10:00:50 comes again in the minute 10:05.
    const AlatiPodsetnik copy = podsetnikOdlozenaKopija(r, at("2028-02-29T10:05:50"));
    EXPECT_EQ(copy.ponavljanje, PodsetnikPonavljanje::jednom);
    // Asked at 10:05:00, before the 10:05:50 held in datum, and still due, because the copy's time
    // has no seconds and only the date of datum is compared.
    EXPECT_TRUE(copy.dospeva(at("2028-02-29T10:05:00")));
    // Only the prefix is compared, since the milliseconds after it depend on the time zone of the
    // machine.
    EXPECT_TRUE(copy.id.startsWith(QStringLiteral("snooze_1_")));
}
