/*
 * Checks the reading of VAT snapshots by feeding JSON texts through PdvInput and comparing
 * records, field by field and in order, with one-line texts. kSnapshot serves two tests: it is
 * decoded directly, and it is also cut into row texts by PdvSnapshot, which must give the same
 * bytes and the same tables. The other tests use small inputs of their own for refusals, marks,
 * splicing, the download failure and the Latin spelling. The letters N, C, D and L in the expected
 * texts tell numbers, texts, dates and logical values apart, so a right value of the wrong type
 * fails too.
 */
#include "vat/engine/pdv_input.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

using namespace zuv;
using zuv::pdv_test::s;
using zuv::test::show;

namespace {

ZuvJsonMap json(const char* text)
{
    return zuvParseJson(QByteArray(text)).map();
}

// Returns the message PdvInput fails with, or a marker that matches no expected message when
// nothing is thrown. Exceptions of other types are not caught here.
std::string failure(const char* snapshot)
{
    try {
        PdvInput input(json(snapshot));
    } catch (const ZuvError& e) {
        return e.message().toStdString();
    }
    return "(no failure)";
}

// The fields of a record as "NAME=T:value;" in their order.
std::string fields(const ZuvRecord& record)
{
    std::string out;
    for (const auto& [name, value] : record->fields())
        out += name.toStdString() + "=" + show(value) + ";";
    return out;
}

// The ledger as the server keeps it (fin_glk's columns, upper case) with the calculation's flag,
// the order headers and two code lists, one of them not in the schemas.
const char* kSnapshot = R"j({
  "globals": {"POS_GOD": "2025"},
  "schemas": {
    "GLK": {"VNAL": {"Type": "varchar(2)"}, "NALOG": {"Type": "varchar(8)"}, "RBR": {"Type": "int(11)"},
            "KONTO": {"Type": "varchar(10)"}, "DATUM": {"Type": "date"}, "DATPRIJ": {"Type": "datetime"},
            "DUG": {"Type": "decimal(15,2)"}, "POT": {"Type": "decimal(15,2)"}, "POPDV_STAV": {"Type": "varchar(10)"},
            "NE_U_PDV": {"Type": "tinyint(1)"}, "STORNO": {"Type": "bit(1)"}},
    "F_NALOG": {"VNAL": {"Type": "varchar(2)"}, "NALOG": {"Type": "varchar(8)"}, "DATUM": {"Type": "DATE"}},
    "S_PP": {"SIFRA": {"Type": "varchar(6)"}, "PDV": {"Type": "varchar(1)"}, "STOPA": {"Type": "numeric(5,2)"}}
  },
  "ledger": [
    {"VNAL": "10", "NALOG": "1", "RBR": 1, "KONTO": "2040", "DATUM": "2025-03-31T23:30:00+02:00",
     "DATPRIJ": "0000-00-00", "DUG": "1200.10", "POT": null, "POPDV_STAV": "3.2", "NE_U_PDV": 1, "STORNO": "\u0001"},
    {"VNAL": "10", "NALOG": "1", "RBR": 2, "KONTO": "4700", "DATUM": "2025-04-01 00:15:00", "DATPRIJ": "",
     "DUG": "0", "POT": "200.017", "NE_U_PDV": 0, "STORNO": "0"}
  ],
  "headers": [{"VNAL": "10", "NALOG": "1", "DATUM": "2025-03-31"}],
  "dictionaries": {
    "S_PP": [{"SIFRA": "A", "PDV": "1", "STOPA": "20"}, {"SIFRA": "B", "PDV": "2", "STOPA": "10.00"}],
    "S_MESTA": [{"SIFRA": "11000"}]
  }
})j";

} // namespace

TEST(PdvInput, DecodesTheLedgerHeadersAndCodeListsByTheirSchemas)
{
    const PdvInput input(json(kSnapshot));
    EXPECT_EQ(input.tableNames, QStringList({s("GLK"), s("F_NALOG"), s("S_PP")}));
    EXPECT_FALSE(input.tables.contains(s("S_MESTA"))) << "a code list without a schema stays out";

    // value() returns a copy of the vector, and binding it to a const reference keeps that copy
    // alive to the end of the test.
    const std::vector<ZuvRecord>& glk = input.tables.value(s("GLK"));
    ASSERT_EQ(glk.size(), 2u);
    // NE_U_PDV is a tinyint: it decodes to the number 1 and turns true in the closing pass over
    // the marks, while RBR, an integer but no mark, stays a number. The null POT becomes 0.
    EXPECT_EQ(fields(glk[0]),
              "VNAL=C:10;NALOG=C:1;RBR=N:1;KONTO=C:2040;DATUM=D:2025-03-31;DATPRIJ=D:  .  .    ;DUG=N:1200.1;POT=N:0;"
              "POPDV_STAV=C:3.2;NE_U_PDV=L:true;STORNO=L:true;");
    // This row has no POPDV_STAV, and neither has its record: missing fields are not filled in
    // from the empty record.
    EXPECT_EQ(fields(glk[1]),
              "VNAL=C:10;NALOG=C:1;RBR=N:2;KONTO=C:4700;DATUM=D:2025-04-01;DATPRIJ=D:  .  .    ;DUG=N:0;POT=N:200.017;"
              "NE_U_PDV=L:false;STORNO=L:false;");
    // The printed form drops trailing zeros, 1200.10 showing as 1200.1, so the decimals have to be
    // checked on the number itself.
    EXPECT_EQ(glk[0]->find(u"DUG")->number().decimals(), 2) << "exact from its text, decimals kept";
    EXPECT_EQ(glk[1]->find(u"POT")->number().decimals(), 3);

    EXPECT_EQ(fields(input.emptyRecords.value(s("GLK"))),
              "VNAL=C:;NALOG=C:;RBR=N:0;KONTO=C:;DATUM=D:  .  .    ;DATPRIJ=D:  .  .    ;DUG=N:0;POT=N:0;POPDV_STAV=C:;"
              "NE_U_PDV=L:false;STORNO=L:false;");
    EXPECT_EQ(fields(input.tables.value(s("F_NALOG"))[0]), "VNAL=C:10;NALOG=C:1;DATUM=D:2025-03-31;");

    const std::vector<ZuvRecord>& spp = input.tables.value(s("S_PP"));
    // PDV is a varchar here, so it decodes to the texts "1" and "2" before the marks pass makes
    // them true and false.
    EXPECT_EQ(fields(spp[0]), "SIFRA=C:A;PDV=L:true;STOPA=N:20;");
    EXPECT_EQ(fields(spp[1]), "SIFRA=C:B;PDV=L:false;STOPA=N:10;");
    EXPECT_EQ(fields(input.emptyRecords.value(s("S_PP"))), "SIFRA=C:;PDV=L:false;STOPA=N:0;");
}

// Calls decode() directly, without the marks pass, so tinyint(1) stays the number 1. "interval"
// reads as a number because it starts with "int". The times with zones lie near midnight: in UTC
// "2024-12-31T23:59:59-05:00" falls on 2025-01-01 and "2024-01-01T00:30:00+01:00" on 2023-12-31,
// so a zone conversion would show.
TEST(PdvInput, DecodesEachValueByItsType)
{
    struct Case
    {
        const char* type;
        const char* value; // JSON
        const char* expected;
    } cases[] = {
        {"tinyint(1)", "1", "N:1"},
        {"decimal(15,2)", "\"-0.50\"", "N:-0.5"},
        {"decimal(15,2)", "null", "N:0"},
        {"integer", "7", "N:7"},
        {"interval", "\"3\"", "N:3"},
        {"bit(1)", "\"\\u0001\"", "L:true"},
        {"bit(1)", "\"1\"", "L:true"},
        {"bit(1)", "true", "L:true"},
        {"bit(1)", "1", "L:true"},
        {"bit(1)", "\"0\"", "L:false"},
        {"bit(1)", "null", "L:false"},
        {"date", "\"2024-03-31\"", "D:2024-03-31"},
        {"date", "\"0000-00-00\"", "D:  .  .    "},
        {"date", "\"\"", "D:  .  .    "},
        {"date", "null", "D:  .  .    "},
        {"datetime", "\"2024-12-31T23:59:59-05:00\"", "D:2024-12-31"},
        {"timestamp", "\"2024-01-01T00:30:00+01:00\"", "D:2024-01-01"},
        {"varchar(20)", "null", "C:"},
        {"varchar(20)", "\"Šabac\"", "C:Šabac"},
        {"text", "\" a \"", "C: a "},
    };
    for (const Case& c : cases) {
        const ZuvJsonMap description = json((std::string("{\"Type\": \"") + c.type + "\"}").c_str());
        // The bare value is wrapped in a list for parsing, and at(0) takes it out again.
        const ZuvJsonValue value = zuvParseJson(QByteArray("[") + c.value + "]").list().at(0);
        EXPECT_EQ(zuv::test::attempt([&] { return PdvInput::decode(s("T"), s("F"), description, value); }),
                  c.expected)
            << c.type << " " << c.value;
    }
}

// The dates fail at different points: "2025-02-30" has the right shape but is no day, "31.03.2025"
// has a digit where index 4 must be "-", "2025-03-31x" goes on with neither "T" nor a blank, and
// the number 20250331 is refused for its JSON type.
TEST(PdvInput, RefusesWhatItCannotHoldAndReturnsNothing)
{
    struct Case
    {
        const char* snapshot;
        const char* expected;
    } cases[] = {
        {R"j({"schemas": {"S_A": {"NAZIV": {"Type": "varchar(20)"}}}, "dictionaries": {"S_A": [{"NAZIV": 5}]}})j",
         "PDV: nepodržan tip S_A.NAZIV"},
        {R"j({"schemas": {"S_A": {"NAZIV": {"Type": "varchar(20)"}}}, "dictionaries": {"S_A": [{"NAZIV": true}]}})j",
         "PDV: nepodržan tip S_A.NAZIV"},
        {R"j({"schemas": {"S_A": {"D": {"Type": "date"}}}, "dictionaries": {"S_A": [{"D": "2025-02-30"}]}})j",
         "PDV: neispravan datum S_A.D: 2025-02-30"},
        {R"j({"schemas": {"S_A": {"D": {"Type": "date"}}}, "dictionaries": {"S_A": [{"D": "31.03.2025"}]}})j",
         "PDV: neispravan datum S_A.D: 31.03.2025"},
        {R"j({"schemas": {"S_A": {"D": {"Type": "date"}}}, "dictionaries": {"S_A": [{"D": "2025-03-31x"}]}})j",
         "PDV: neispravan datum S_A.D: 2025-03-31x"},
        {R"j({"schemas": {"S_A": {"D": {"Type": "date"}}}, "dictionaries": {"S_A": [{"D": 20250331}]}})j",
         "PDV: nepodržan tip S_A.D"},
        {R"j({"schemas": {"S_A": {"N": {"Type": "decimal(15,2)"}}}, "dictionaries": {"S_A": [{"N": "1,5"}]}})j",
         "PDV: neispravan broj S_A.N: 1,5"},
        {R"j({"schemas": {"S_A": {"N": {"Type": "decimal(15,2)"}}}, "dictionaries": {"S_A": [{"N": false}]}})j",
         "PDV: nepodržan tip S_A.N"},
        {R"j({"schemas": {"S_A": {"N": {"Type": "int"}}}, "dictionaries": {"S_A": [{"N": 1, "X": 2}]}})j",
         "PDV: nepoznato polje S_A.X"},
        {R"j({"schemas": {"S_A": {"N": {"Type": "int"}}}, "dictionaries": {"S_A": [5]}})j",
         "PDV: red tabele S_A nije objekat"},
        {R"j({"schemas": {"GLK": {"N": {"Type": "int"}}}, "dictionaries": {}})j", "PDV: snimak nema redove tabele GLK"},
        {R"j({"schemas": {"S_A": {"N": {"Type": "int"}}}, "dictionaries": {"S_A": {}}})j",
         "PDV: snimak nema redove tabele S_A"},
        {R"j({"dictionaries": {}})j", "PDV: snimak nema objekat schemas"},
        {R"j({"schemas": {}})j", "PDV: snimak nema objekat dictionaries"},
    };
    // The GLK case fails because that table's rows come from "ledger", which the snapshot lacks.
    // The last two cases show that both objects are required even when the one present is empty.
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.snapshot), c.expected) << c.snapshot;
}

// PDV is an int here, and 2 becomes false because just 1 counts as set. The schemas leave out GLK
// and S_PP, so the marks pass also meets tables that do not exist and must skip them.
TEST(PdvInput, AFieldNoRowCarriesIsStillInTheEmptyRecord)
{
    const PdvInput input(json(
        R"j({"schemas": {"S_SUB": {"SIFRA": {"Type": "varchar(6)"}, "PDV": {"Type": "int"}, "PIB": {"Type": "varchar(9)"}}},
            "dictionaries": {"S_SUB": [{"SIFRA": "P1", "PDV": 1}, {"SIFRA": "P2", "PDV": 2}]}})j"));
    EXPECT_EQ(fields(input.emptyRecords.value(s("S_SUB"))), "SIFRA=C:;PDV=L:false;PIB=C:;");
    EXPECT_EQ(fields(input.tables.value(s("S_SUB"))[0]), "SIFRA=C:P1;PDV=L:true;");
    EXPECT_EQ(fields(input.tables.value(s("S_SUB"))[1]), "SIFRA=C:P2;PDV=L:false;");
}

// The fixed lines end in a line break, so the cause "HTTP 502" stands on a line of its own.
TEST(PdvInput, DownloadFailureCarriesTheStepTheCallAndTheCause)
{
    const PdvInputDownloadFailure failure(s("HTTP 502"));
    EXPECT_EQ(failure.message(), s("Za ovaj pregled potrebna je lista ulaznih računa sa SEF-a. Preuzimanje nije uspelo. "
                                   "Pogledajte detalje greške."));
    EXPECT_EQ(failure.details(), s("Korak: preuzimanje liste ulaznih računa sa SEF-a.\n"
                                   "Poziv: /fin/pdv/sef-input-csv (čitanje).\nHTTP 502"));
}

// Two-letter forms at the start of a word have one capital: "Џеп" gives "Dzep". In the mixed text
// the Cyrillic "и" becomes "i", while the Latin "Š" is not in the table and keeps its diacritic.
TEST(PdvInput, WorkflowAsciiSpellsCyrillicInPlainLatin)
{
    EXPECT_EQ(pdvWorkflowAscii(s("Ђорђе Љубић, Њива, Џеп, Жича, Ћуприја, Шабац")),
              s("Djordje Ljubic, Njiva, Dzep, Zica, Cuprija, Sabac"));
    EXPECT_EQ(pdvWorkflowAscii(s("ПДВ 20% и Šabac")), s("PDV 20% i Šabac"));
}

TEST(PdvSnapshot, KeepsRowsAsTextsWithTheSameBytesAndTheSameTables)
{
    const ZuvJsonMap whole = json(kSnapshot);
    // `whole` is an lvalue, so fromMap() empties a copy and `whole` stays complete for the
    // comparisons below.
    const PdvSnapshot kept = PdvSnapshot::fromMap(whole);
    ASSERT_EQ(kept.ledger.size(), 2u);
    ASSERT_EQ(kept.headers.size(), 1u);
    // The blanks of the source text are gone, while the fields keep their order.
    EXPECT_EQ(kept.headers[0], QByteArray(R"({"VNAL":"10","NALOG":"1","DATUM":"2025-03-31"})"));
    // The bytes of the whole map, keys in their places, and the map again from them.
    EXPECT_EQ(kept.json(), zuvCompactJson(whole));
    EXPECT_EQ(kept.toMap(), whole);
    EXPECT_EQ(kept.find(s("ledger"))->list().size(), 0u);
    EXPECT_TRUE(kept.fingerprints().empty());
    // With fingerprints present, both ways out of their text are tried: parsed back to a list, and
    // spliced into the full JSON.
    ZuvJsonMap printed = whole;
    printed.set(s("row_fingerprints"), ZuvJsonList{ZuvJsonValue(s("f1")), ZuvJsonValue(s("f2"))});
    const PdvSnapshot withPrints = PdvSnapshot::fromMap(printed);
    EXPECT_EQ(withPrints.fingerprints(), (ZuvJsonList{ZuvJsonValue(s("f1")), ZuvJsonValue(s("f2"))}));
    EXPECT_EQ(withPrints.json(), zuvCompactJson(printed));

    // The two constructors reach the rows by different paths, a walk over the tree or one parse
    // for each line, and must agree on names, order, types and values.
    const PdvInput fromTree(whole);
    const PdvInput fromTexts(kept);
    EXPECT_EQ(fromTexts.tableNames, fromTree.tableNames);
    for (const QString& table : fromTree.tableNames) {
        const auto& a = fromTree.tables.value(table);
        const auto& b = fromTexts.tables.value(table);
        ASSERT_EQ(a.size(), b.size()) << table.toStdString();
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(fields(b[i]), fields(a[i])) << table.toStdString() << " " << i;
    }

    // A snapshot without order headers stays without them; a row that is no object is refused.
    const ZuvJsonMap bare = json(R"({"a":1,"ledger":[{"VNAL":"1"}],"z":"\"q\""})");
    // json() must not add an empty "headers" list that `bare` never had. The quotes inside "z"
    // check the escaping.
    EXPECT_EQ(PdvSnapshot::fromMap(bare).json(), zuvCompactJson(bare));
    ZuvJsonMap broken = whole;
    broken.set(s("ledger"), ZuvJsonList{ZuvJsonValue(s("row"))});
    // fromMap() accepts the row and stores its text; the failure comes when PdvInput reads that
    // text and finds no object.
    EXPECT_THROW(PdvInput{PdvSnapshot::fromMap(broken)}, ZuvError);
}

TEST(PdvSnapshot, AMapWithPartsGivenAsTheirTextIsWrittenAsTheWholeMap)
{
    // The key with a quote and a letter outside ASCII, and the value with a line break, check that
    // spliced() escapes keys and ordinary values as zuvCompactJson does for a whole map.
    ZuvJsonMap parts;
    parts.set(s("a"), 1).set(s("rows"), ZuvJsonList{}).set(s("z\"é"), s("x\n"));
    const ZuvJsonList list{ZuvJsonValue(ZuvJsonMap().set(s("k"), s("v"))), ZuvJsonValue(2)};
    ZuvJsonMap whole = parts;
    whole.set(s("rows"), list);
    // The given text stands at its key's place; a key the map lacks adds nothing.
    EXPECT_EQ(PdvSnapshot::spliced(parts, {{s("rows"), zuvCompactJson(ZuvJsonValue(list))}, {s("none"), "7"}}), zuvCompactJson(whole));
    EXPECT_EQ(PdvSnapshot::spliced(parts, {}), zuvCompactJson(parts));
    // An empty map must still give both braces, even when `raw` has a text for a key it lacks.
    EXPECT_EQ(PdvSnapshot::spliced(ZuvJsonMap(), {{s("rows"), "[]"}}), QByteArray("{}"));
}
