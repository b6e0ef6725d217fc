/*
 * Checks the reading of SEF records, from ids, statuses and dates to flattened paths and position
 * rows, and then the headings, documents and totals of a new or corrected record. Most cases are
 * tables of input and expected text run through one loop, with JSON literals parsed by the small
 * helpers json and value. Tests that involve preferences point APPDATA at a temporary folder first
 * and unset it at the end. The later tests build form fields with field() and feed them through
 * pdvFieldsFrom, pdvRecordDocument and pdvCheckRecordTotals in the order a form would.
 */
#include "vat/pdv_sef_records.h"

#include "ui/desktop/zuv_preferences.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The text must be a JSON object, since its map is taken straight away; value() further down
// serves the other types.
ZuvJsonMap json(const char* text)
{
    return zuvParseJson(QByteArray(text)).map();
}

// One row carries all three id fields, so each kind has to pick its own. Between them they cover a
// key in another case, blanks around the text and an id that is a number.
TEST(PdvSefRecordsTest, RecordIdsByKind)
{
    const ZuvJsonMap row = json(R"({"individualvatid": " 12 ", "GroupVatId": 7, "ID": "99"})");
    EXPECT_EQ(pdvRecordId(s("PE"), row), s("12"));
    EXPECT_EQ(pdvRecordId(s("ZE"), row), s("7"));
    EXPECT_EQ(pdvRecordId(s("EPP"), row), s("99"));
    EXPECT_EQ(pdvRecordId(s("PPP"), json("{}")), s(""));
}

TEST(PdvSefRecordsTest, StatusTexts)
{
    // Names and codes are mixed on purpose. "3" and "1" are padded to "03" and "01", which are no
    // known codes, so they must come back unpadded.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Draft", "ZE", "Nacrt"},      {"New", "PPP", "Nacrt"},         {"Recorded", "EPP", "Važeća"},
        {"Recorded", "PE", "Snimljen"}, {"Replaced", "ZE", "Zamenjena"}, {"Corrected", "EPP", "Korigovana"},
        {"20", "PPP", "Zamenjen"},     {"Cancelled", "ZE", "Poništena"}, {"3", "PE", "3"},
        {"1", "PE", "1"},              {"Other", "ZE", "Other"},
    };
    for (const auto& [status, kind, expected] : cases)
        EXPECT_EQ(pdvSefStatus(s(status), s(kind)), s(expected)) << status << " " << kind;
}

TEST(PdvSefRecordsTest, SavedValueByPath)
{
    const ZuvJsonMap record = json(R"({"Appendix1": {"Amount1": "10.00", "Twice": 1, "twice": 2}, "Id": 5})");
    EXPECT_EQ(pdvSavedValue(record, {s("appendix1"), s("AMOUNT1")})->text(), s("10.00"));
    // Two keys that differ only in case make the path ambiguous and give no value, whereas
    // pdvField takes the first of such keys.
    EXPECT_FALSE(pdvSavedValue(record, {s("Appendix1"), s("Twice")}).has_value());
    // A path that goes on below a plain value ends in no value, not in an error; the empty path
    // further down gives the record itself.
    EXPECT_FALSE(pdvSavedValue(record, {s("Id"), s("x")}).has_value());
    EXPECT_FALSE(pdvSavedValue(record, {s("None")}).has_value());
    EXPECT_TRUE(pdvSavedValue(record, {})->isMap());
}

TEST(PdvSefRecordsTest, PreliminaryReturnToPreselect)
{
    QTemporaryDir home;
    // Set before the first restore, which must find nothing remembered, so that the first
    // expectations test the choice of the highest id alone.
    qputenv("APPDATA", home.path().toUtf8());
    const ZuvJsonMap scope = json(R"({"database": "db", "firm": "7", "from": "2026-03-01", "service": "M"})");
    // "x1" is dropped and the repeated 17 counts once. The next case has 100 beat 99, which a
    // plain text comparison would get wrong.
    EXPECT_EQ(PdvPreliminaryBinding::restore(scope, {s("9"), s("17"), s("x1"), s("17")}), s("17"));
    EXPECT_EQ(PdvPreliminaryBinding::restore(scope, {s("100"), s("99")}), s("100"));
    EXPECT_FALSE(PdvPreliminaryBinding::restore(scope, {s("x1")}).has_value());
    ASSERT_TRUE(PdvPreliminaryBinding::remember(scope, s("9")));
    // The remembered 9 now wins over the higher 17. Once 9 is missing from the list, the choice
    // falls back to 17.
    EXPECT_EQ(PdvPreliminaryBinding::restore(scope, {s("9"), s("17")}), s("9"));
    EXPECT_EQ(PdvPreliminaryBinding::restore(scope, {s("17")}), s("17"));
    qunsetenv("APPDATA");
}

TEST(PdvSefRecords, AnIndividualRecordIsPeOrSOnceTrimmed)
{
    for (const char* yes : {"PE", " pe ", "S", "s  "})
        EXPECT_TRUE(pdvIsIndividualRecord(s(yes))) << yes;
    // Only the whole text counts: "SE" and "PES" contain the accepted marks and are still refused.
    for (const char* no : {"", "P", "E", "SE", "PES", "I"})
        EXPECT_FALSE(pdvIsIndividualRecord(s(no))) << no;
}

} // namespace

TEST(PdvSefRecords, TheEvidenceTabsNeedAWholeMonthOrQuarter)
{
    // Covers a quarter, two months out of a quarter, a late start, an early end and February in a
    // leap year. May to July is three whole months but no calendar quarter, and December to
    // January crosses the year.
    const struct
    {
        const char* from;
        const char* to;
        bool whole;
    } cases[] = {
        {"01.04.2026", "30.06.2026", true},  {"01.04.2026", "31.05.2026", false}, {"02.04.2026", "30.04.2026", false},
        {"01.02.2026", "28.02.2026", true},  {"01.02.2026", "27.02.2026", false}, {"01.02.2028", "29.02.2028", true},
        {"01.05.2026", "31.07.2026", false}, {"01.12.2026", "31.01.2027", false}, {"1.4.2026", "30.04.2026", false},
        {"", "30.04.2026", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdvEvidencePeriod(QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.whole) << c.from << " " << c.to;
}

TEST(PdvSefRecords, ThePreliminaryReturnFromTwentyTwentySevenOrByEarlyAccess)
{
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    EXPECT_TRUE(pdvPreliminaryTabVisible(QStringLiteral("100000001"), QStringLiteral("2027")));
    EXPECT_FALSE(pdvPreliminaryTabVisible(QStringLiteral("100000001"), QStringLiteral("2026")));
    // A year that is not a number is treated like one before 2027, so only the early-access list
    // could open the tab, and nothing has been put in it yet.
    EXPECT_FALSE(pdvPreliminaryTabVisible(QStringLiteral("100000001"), QStringLiteral("godina")));
    // The list is written with a comma and a blank, both of which separate entries. The tax number
    // asked for next has blanks around it, which are trimmed before the comparison.
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("pdv-preliminary-early-access"), QStringLiteral("200000002, 100000001")));
    EXPECT_TRUE(pdvPreliminaryTabVisible(QStringLiteral(" 100000001 "), QStringLiteral("2026")));
    EXPECT_FALSE(pdvPreliminaryTabVisible(QStringLiteral("10000000"), QStringLiteral("2026")));
    EXPECT_FALSE(pdvPreliminaryTabVisible(QString(), QStringLiteral("2026")));
    qunsetenv("APPDATA");
}

namespace {

QString t(const char* text)
{
    return QString::fromUtf8(text);
}

ZuvJsonValue value(const char* json)
{
    return zuvParseJson(QByteArray(json));
}

} // namespace

TEST(PdvSefRecords, StatusOfAnyValueTypeAndDate)
{
    // Statuses may arrive as numbers: 0 is padded to "00" and reads Nacrt, while 1 becomes "01",
    // is unknown and stays "1".
    const ZuvJsonValue zero = value("0"), one = value("1"), replaced = value("\"Replaced\""), none = value("null");
    EXPECT_EQ(pdvSefStatus(&zero, t("ZE")), t("Nacrt"));
    EXPECT_EQ(pdvSefStatus(&one, t("ZE")), t("1"));
    EXPECT_EQ(pdvSefStatus(&replaced, t("PPP")), t("Zamenjen"));
    EXPECT_EQ(pdvSefStatus(&replaced, t("EPP")), t("Korigovana"));
    for (const char* kind : {"PE", "ZE", "EPP", "PPP"}) {
        EXPECT_EQ(pdvSefStatus(nullptr, t(kind)), QString());
        EXPECT_EQ(pdvSefStatus(&none, t(kind)), QString());
    }
    // The third date has a zone two hours behind UTC, so half past eleven at night falls on the
    // next day. Text that is no date, and a bare number, are shown as they came.
    const std::pair<const char*, const char*> dates[] = {{"\"2026-03-05\"", "05.03.2026"},
                                                         {"\"2026-03-05T23:30:00Z\"", "05.03.2026"},
                                                         {"\"2026-03-05T23:30:00-02:00\"", "06.03.2026"},
                                                         {"\"sutra\"", "sutra"},
                                                         {"12", "12"}};
    for (const auto& [json, shown] : dates) {
        const ZuvJsonValue v = value(json);
        EXPECT_EQ(pdvSefDate(&v), t(shown)) << json;
    }
    EXPECT_EQ(pdvSefDate(nullptr), QString());
}

TEST(PdvSefRecords, TypesAndTheAdministrationNote)
{
    // Names and codes lead to the same label. The unknown 382 and the lower-case "invoice" pass
    // through untouched, which pins down that the comparison is exact.
    const std::pair<const char*, const char*> types[] = {{"\"381\"", "381 - Smanjenje"},
                                                         {"\"CreditNote\"", "381 - Smanjenje"},
                                                         {"\"Invoice\"", "380 - Račun"},
                                                         {"\"401\"", "401 - Ostali interni obračuni"},
                                                         {"382", "382"},
                                                         {"\"invoice\"", "invoice"}};
    for (const auto& [json, shown] : types) {
        const ZuvJsonValue v = value(json);
        EXPECT_EQ(pdvSefType(&v), t(shown)) << json;
    }
    const ZuvJsonValue sent = value("\"Poslato 2026-04-14T08:15:00Z\"");
    // The expected text is computed with toLocalTime as well, so the test holds in whatever time
    // zone it runs.
    EXPECT_EQ(pdvAdministrationDisplay(&sent),
              t("Poslato ") + QDateTime(QDate(2026, 4, 14), QTime(8, 15), Qt::UTC).toLocalTime().toString(t("dd.MM.yyyy HH:mm:ss")));
    for (const auto& [json, shown] : std::initializer_list<std::pair<const char*, const char*>>{
             {"\"Poslato juče\"", "Poslato"}, {"\"Da — SEF je potvrdio prijem\"", "Poslato"}, {"\"Ne\"", ""}, {"\"\"", ""}, {"null", ""}}) {
        const ZuvJsonValue v = value(json);
        EXPECT_EQ(pdvAdministrationDisplay(&v), t(shown)) << json;
    }
    EXPECT_EQ(pdvSefPeriodName(QDate(2026, 3, 1), QDate(2026, 3, 31)), t("Mart"));
    EXPECT_EQ(pdvSefPeriodName(QDate(2026, 7, 1), QDate(2026, 9, 30)), t("3. kvartal"));
}

TEST(PdvSefRecords, AValueFlattenedToItsPaths)
{
    const auto flat = [](const char* json) {
        QStringList out;
        for (const ZuvJsonMap& r : pdvFlatten(value(json)))
            out.append(r.find(t("FIELD"))->text() + u'=' + r.find(t("VALUE"))->text());
        return out;
    };
    // The rows follow the order of the document, and list places count from 1.
    EXPECT_EQ(flat(R"({"Id": 15, "Items": [{"Amount": 2}]})"), (QStringList{t("Id=15"), t("Items / 1 / Amount=2")}));
    EXPECT_EQ(flat("null"), QStringList{t("=Nema podatka")});
    // Empty text and null stay apart: "A" keeps an empty value and "B" gets the words for no data.
    // The empty map and list give no row at all.
    EXPECT_EQ(flat(R"({"A": "", "B": null, "C": true, "D": {}, "E": []})"), (QStringList{t("A="), t("B=Nema podatka"), t("C=true")}));
    EXPECT_EQ(flat(R"([1, [2]])"), (QStringList{t(" / 1=1"), t(" / 2 / 1=2")}));
    EXPECT_EQ(flat(R"({"Lines": [{"x": 1}, {"x": 2}]})"), (QStringList{t("Lines / 1 / x=1"), t("Lines / 2 / x=2")}));
}

TEST(PdvSefRecords, ThePositionRowsOfAReturn)
{
    // The keys are mixed to reach each branch: "_11_3_Fee" and "Amount11_3" compete for one cell,
    // "_1_1_Note" and "_2_1TotalAmount" have endings that name no column, and "Other" has no
    // position.
    const ZuvJsonMap object = zuvParseJson(R"({"_1_1_TaxableAmount20": "1", "_1_1_Vat20": "2", "_1_1_TaxableAmount10": "3", "_1_1_Vat10": "4",
        "_6v_Amount": "5", "Amount8": "6", "_12_1_Amount": "7", "_11_3_Fee": "8", "_1_1_Note": "x", "_2_1TotalAmount": "y", "Amount11_3": "9",
        "_6A_2_Vat20": "10", "Other": "z"})").map();
    QStringList shown;
    for (const ZuvJsonMap& r : pdvSavedPositionRows(object)) {
        QStringList cells{r.find(t("POS"))->text()};
        for (const char* c : {"O20", "P20", "O10", "P10", "AMOUNT"})
            if (const ZuvJsonValue* v = r.find(QLatin1String(c)))
                cells.append(QLatin1String(c) + u':' + v->text());
        shown.append(cells.join(u' '));
    }
    // 12.1 is not on the form and the capital in 6A.2 keeps it from matching 6a.2, so both come
    // last, in text order.
    EXPECT_EQ(shown, (QStringList{t("1.1 O20:1 P20:2 O10:3 P10:4"), t("6v AMOUNT:5"), t("8 AMOUNT:6"), t("11.3 AMOUNT:9"), t("12.1 AMOUNT:7"),
                                  t("6A.2 P20:10")}))
        << "the form's order first (a later field of a position and column replaces the earlier), others by text";
    EXPECT_EQ(pdvReturnPositions().size(), 69);
    EXPECT_TRUE(pdvSavedPositionRows(ZuvJsonMap()).isEmpty());
}

TEST(PdvSefRecords, RequestIdsAreThirtyTwoHexDigitsAndNeverRepeat)
{
    const QString a = pdvNewRequestId(), b = pdvNewRequestId();
    EXPECT_TRUE(QRegularExpression(t("^[0-9a-f]{32}$")).match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

#include "platform/app_error.h"
#include "vat/pdv_sef_headings.h"
#include "vat/pdv_sef_new_record.h"

TEST(PdvSefRecords, TheHeadingTable)
{
    // Keys that do not start with "EPP:" are counted as ZE, so the two totals below must add up to
    // the whole table: 212 + 81 = 293.
    const QHash<QString, QString>& table = pdvHeadingTable();
    EXPECT_EQ(table.size(), 293);
    int epp = 0, ze = 0;
    for (auto it = table.begin(); it != table.end(); ++it)
        (it.key().startsWith(u"EPP:") ? epp : ze) += 1;
    EXPECT_EQ(epp, 212);
    EXPECT_EQ(ze, 81);
    EXPECT_EQ(pdvHeadings().size(), 27);
    EXPECT_EQ(pdvFieldHeading(t("EPP"), {t("Year")}), t("Deo 5)  Ispravke odbitka prethodnog poreza"));
    EXPECT_EQ(pdvFieldHeading(t("ZE"), {t("supplierTaxDebtorTurnover"), t("increaseVat20")}),
              t("a) Poreski duznik - isporucilac (Povecanje osnovice odnosno PDV)"));
    // The path is matched with regard to case: a capital S is enough to lose the ZE heading and
    // fall back to "Osnovni podaci".
    EXPECT_EQ(pdvFieldHeading(t("ZE"), {t("SupplierTaxDebtorTurnover"), t("increaseVat20")}), t("Osnovni podaci"));
    EXPECT_EQ(pdvFieldHeading(t("EPP"), {t("TurnoverAsRecipient"), t("DecreaseOfPrepayment"), t("PrepaymentForTurnoverAtRateOf10Percent"),
                                         t("ReductionOfDeductibleVat_Vat")}),
              t("2.6)  Smanjenje avansa"));
    // PE and PPP get the general heading even for Year, which has a heading of its own under EPP.
    EXPECT_EQ(pdvFieldHeading(t("PE"), {t("Year")}), t("Osnovni podaci"));
    EXPECT_EQ(pdvFieldHeading(t("PPP"), {t("Year")}), t("Osnovni podaci"));
}

namespace {

// Builds a field as the form describes it: the path as a list of keys, a label for messages and a
// one-letter type. "nullable" is set only when true, so its absence stands for false.
ZuvJsonMap field(const char* label, const char* type, QStringList path, bool nullable = false)
{
    ZuvJsonMap f;
    ZuvJsonList keys;
    for (const QString& k : path)
        keys.push_back(k);
    f.set(t("path"), keys);
    f.set(t("label"), t(label));
    f.set(t("type"), t(type));
    if (nullable)
        f.set(t("nullable"), true);
    return f;
}

// Gives either the document's JSON or the message of the refusal, so that one table can hold
// accepted and refused entries side by side.
QString documentOf(const QList<ZuvJsonMap>& fields, const QStringList& texts)
{
    try {
        return QString::fromUtf8(zuvCompactJson(pdvRecordDocument(fields, texts)));
    } catch (const AppError& e) {
        return e.message();
    }
}

} // namespace

TEST(PdvSefRecords, TheRecordDocumentOfTheEntries)
{
    const QList<ZuvJsonMap> number{field("Iznos", "N", {t("A")})};
    // A whole number that fits becomes a JSON number; decimals and the 20-digit value are kept as
    // text, which loses no digit. A decimal comma turns into a point, but "1.234,56" with a
    // thousands separator is refused, and so is an exponent.
    const std::pair<const char*, const char*> numbers[] = {
        {" 12 ", R"({"A":12})"},         {"12.0", R"({"A":"12.0"})"},   {"1,5", R"({"A":"1.5"})"},
        {"-0,25", R"({"A":"-0.25"})"},   {"", "{}"},                   {"1.234,56", "Neispravan iznos: Iznos"},
        {"NaN", "Neispravan iznos: Iznos"}, {"Infinity", "Neispravan iznos: Iznos"}, {"1e3", "Neispravan iznos: Iznos"},
        {"99999999999999999999", R"({"A":"99999999999999999999"})"},
    };
    for (const auto& [text, json] : numbers)
        EXPECT_EQ(documentOf(number, {t(text)}), t(json)) << text;
    // With no text entered, a nullable number is written as null, while the ordinary one above
    // leaves its key out.
    EXPECT_EQ(documentOf({field("Iznos", "N", {t("A")}, true)}, {QString()}), t(R"({"A":null})"));
    const QList<ZuvJsonMap> date{field("Datum", "D", {t("D")})};
    // The day must exist and both month and day need two digits. An empty date is accepted and,
    // unlike an empty number, stays in the document as "".
    for (const char* bad : {"2024-02-30", "2024-2-3", "30.01.2024"})
        EXPECT_EQ(documentOf(date, {t(bad)}), t("Datum mora biti GGGG-MM-DD: Datum")) << bad;
    EXPECT_EQ(documentOf(date, {t("")}), t(R"({"D":""})"));
    EXPECT_EQ(documentOf(date, {t(" 2024-02-29 ")}), t(R"({"D":"2024-02-29"})"));
    // Only the exact word "true", once trimmed, gives true; "TRUE" gives false without a refusal.
    EXPECT_EQ(documentOf({field("L", "L", {t("L")})}, {t(" true ")}), t(R"({"L":true})"));
    EXPECT_EQ(documentOf({field("L", "L", {t("L")})}, {t("TRUE")}), t(R"({"L":false})"));
    // Type C keeps the blanks around its text, type X is trimmed.
    EXPECT_EQ(documentOf({field("C", "C", {t("C")}), field("X", "X", {t("X")})}, {t(" a "), t(" b ")}), t(R"({"C":" a ","X":"b"})"));
    // Fields that share the start of a path are merged into the same nested object: Q holds both A
    // and B, and C joins it under P.
    EXPECT_EQ(documentOf({field("a", "C", {t("P"), t("Q"), t("A")}), field("b", "C", {t("P"), t("Q"), t("B")}), field("c", "C", {t("P"), t("C")})},
                         {t("1"), t("2"), t("3")}),
              t(R"({"P":{"Q":{"A":"1","B":"2"},"C":"3"}})"));
}

TEST(PdvSefRecords, ACorrectionStartsFromTheProposalThenTheSavedRecord)
{
    ZuvJsonMap templ = field("Broj", "C", {t("Number")});
    templ.set(t("value"), t("iz šablona"));
    const QList<ZuvJsonMap> fields{templ, field("Iznos", "N", {t("Amounts"), t("Base")}), field("Drugo", "C", {t("Other")})};
    const ZuvJsonMap proposal = zuvParseJson(R"({"number": "predlog"})").map();
    const ZuvJsonMap saved = zuvParseJson(R"({"Number": "sačuvano", "AMOUNTS": {"base": 12}, "Other": null})").map();
    // Sources are asked in the order given, the proposal first. It has no amount, so 12 comes from
    // the saved record, and it overrides the value the template brought along. Keys match in any
    // case.
    const QList<ZuvJsonMap> filled = pdvFieldsFrom(fields, {&proposal, &saved});
    EXPECT_EQ(filled[0].find(t("value"))->text(), t("predlog"));
    EXPECT_EQ(filled[1].find(t("value"))->toInteger(), 12);
    // The saved null counts as no value, so the key is left unset and not filled with null.
    EXPECT_EQ(filled[2].find(t("value")), nullptr) << "no value anywhere";
    EXPECT_EQ(pdvFieldText(filled[1].find(t("value"))), t("12"));

    const ZuvJsonMap same = zuvParseJson(R"({"Number": "sačuvano", "Amounts": {"Base": 12}})").map();
    EXPECT_TRUE(pdvRecordDifferences(fields, saved, same).isEmpty());
    // The same amount as the text "12.0" and not the number 12. The comparison goes by the value
    // as written, and NEW therefore shows the quotes.
    const ZuvJsonMap decimal = zuvParseJson(R"({"Number": "sačuvano", "Amounts": {"Base": "12.0"}})").map();
    const QList<ZuvJsonMap> changed = pdvRecordDifferences(fields, saved, decimal);
    ASSERT_EQ(changed.size(), 1) << "12 against 12.0 is a change";
    EXPECT_EQ(changed[0].find(t("FIELD"))->text(), t("Iznos"));
    EXPECT_EQ(changed[0].find(t("OLD"))->text(), t("12"));
    EXPECT_EQ(changed[0].find(t("NEW"))->text(), t(R"("12.0")"));
}

// A proposal with cents fills the form exactly and goes back as its decimal text; the form adds
// the figures up before anything is sent, naming the fields by their labels.
TEST(PdvSefRecords, AProposalWithCentsFillsTheFormAndItsFiguresAreAddedUp)
{
    const QList<ZuvJsonMap> fields{field("Osnovica 20%", "N", {t("baseAmount20")}), field("PDV 20%", "N", {t("calculatedVat20")})};
    const ZuvJsonMap proposal = zuvParseJson(R"({"baseAmount20": "3932126.05", "calculatedVat20": "786425.21"})").map();
    const QList<ZuvJsonMap> filled = pdvFieldsFrom(fields, {&proposal});
    const QStringList texts{pdvFieldText(filled[0].find(t("value"))), pdvFieldText(filled[1].find(t("value")))};
    // Both figures stay decimal text all the way, so the cents cannot be changed by rounding in a
    // binary number.
    EXPECT_EQ(texts, (QStringList{t("3932126.05"), t("786425.21")}));
    const ZuvJsonMap document = pdvRecordDocument(filled, texts);
    EXPECT_EQ(QString::fromUtf8(zuvCompactJson(document)), t(R"({"baseAmount20":"3932126.05","calculatedVat20":"786425.21"})"));
    // 20 % of 3932126.05 is exactly 786425.21, so the check has nothing to refuse.
    EXPECT_NO_THROW(pdvCheckRecordTotals(t("ZE"), filled, document));
    try {
        // 20 % of 1000 is 200, so 300 has to be refused. Reaching the next statement means that
        // nothing was thrown, hence the explicit failure there.
        pdvCheckRecordTotals(t("ZE"), filled, pdvRecordDocument(filled, {t("1000"), t("300")}));
        ADD_FAILURE() << "300.00 on 1000.00 passed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), t("PDV 20% iznosi 300.00, a Osnovica 20% 1000.00 × 20 % daje 200.00."));
    }
}
