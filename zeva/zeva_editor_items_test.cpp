// The goods items' firm settings, extra values and excise rules, read as the editor reads them.

#include "zeva/zeva_editor_items.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;

namespace {

// Handles objects and arrays only; text that does not parse comes out as an empty array, not as a
// null value.
QJsonValue json(const char* text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

} // namespace

TEST(ZevaItemExtraSettings, TheSettingIsReadWithItsAlternativesAndBadPartsDropped)
{
    struct Case
    {
        const char* value;
        bool buyerCode;
        const char* source;
        QStringList names;
    };
    // The text "true" does not switch the buyer code on, and a null falls back to the other key.
    // Of the six entries under "kolone" only Rok and Lot survive: the blank name, the number, the
    // plain text and the entry with only a source are dropped. An unreadable length does not cost
    // Lot its place.
    const Case cases[] = {
        {R"({"buyer_code": true, "buyer_code_source": " sifra2 ", "columns": [{"name": " Serija ", "source": "partija"}]})", true,
         "sifra2", {"Serija"}},
        {R"({"buyer_code": "true"})", false, "partija", {}},
        {R"({"sifra_kupca": true, "sifra_kupca_source": "  "})", true, "partija", {}},
        {R"({"buyer_code": null, "sifra_kupca": true})", true, "partija", {}},
        {R"({"kolone": [{"naziv": "Rok"}, {"name": "  "}, 7, "x", {"izvor": "partija"}, {"name": "Lot", "length": "abc"}]})", false,
         "partija", {"Rok", "Lot"}},
        {R"({"columns": {"name": "Serija"}})", false, "partija", {}},
        {R"([1, 2])", false, "partija", {}},
    };
    for (const Case& c : cases) {
        const ZevaItemExtraSettings s = ZevaItemExtraSettings::fromJson(json(c.value));
        EXPECT_EQ(s.buyerCode, c.buyerCode) << c.value;
        EXPECT_EQ(s.buyerCodeSource, QString::fromLatin1(c.source)) << c.value;
        QStringList names;
        for (const ZevaExtraColumn& col : s.columns)
            names.append(col.name);
        EXPECT_EQ(names, c.names) << c.value;
    }
    // Covers a length as text, a number under the alternative key, unreadable text and no length
    // at all; the last two give 20.
    const auto lengths = ZevaItemExtraSettings::fromJson(json(R"({"columns": [{"name": "A", "length": "12"}, {"name": "B", "duzina": 7},
        {"name": "C", "length": "x"}, {"name": "D"}]})"));
    // An assertion that ends the test, since the indexes below would run past a shorter list.
    ASSERT_EQ(lengths.columns.size(), 4);
    EXPECT_EQ(lengths.columns[0].length, 12);
    EXPECT_EQ(lengths.columns[1].length, 7);
    EXPECT_EQ(lengths.columns[2].length, 20);
    EXPECT_EQ(lengths.columns[3].length, 20);
    // What was read from "duzina" is written back as "length", and an empty source is still
    // written.
    EXPECT_EQ(lengths.columns[1].toJson(), (QJsonObject{{"name", "B"}, {"source", ""}, {"length", 7}}));
    EXPECT_EQ(ZevaItemExtraSettings::fromJson(QJsonValue()).columns.size(), 0);
}

TEST(ZevaItemExtraSettings, ExtraValuesTravelAsJsonTextInTheColumnsOrder)
{
    // Serija stands before Rok on purpose of the check: sorted keys would put Rok first, so output
    // in alphabetical order fails here.
    const QList<ZevaExtraColumn> columns{{"Serija", "partija"}, {"Rok", ""}};
    // Rok has no value and still appears, while the blanks around 7 are trimmed.
    EXPECT_EQ(zevaExtraPropsJson(columns, {{"Serija", "  7  "}}), QStringLiteral(R"({"Serija":"7","Rok":""})"));
    // The quotes belong to the value and must come out escaped; the values' map holds Rok first,
    // yet the columns' order decides.
    EXPECT_EQ(zevaExtraPropsJson(columns, {{"Rok", "\"2027\""}, {"Serija", "a"}}), QStringLiteral(R"({"Serija":"a","Rok":"\"2027\""})"));
    EXPECT_EQ(zevaExtraPropsJson({}, {{"Serija", "7"}}), QStringLiteral("{}"));

    const auto from = [&](const QVariant& v) { return zevaExtraPropsFrom(columns, v); };
    // Keys match in any case but the result carries the column's own spelling. The null becomes
    // empty text and "drugo", which has no column, disappears.
    EXPECT_EQ(from(QStringLiteral(R"({"SERIJA": "12", "rok": null, "drugo": "x"})")),
              (QMap<QString, QString>{{"Serija", "12"}, {"Rok", ""}}));
    EXPECT_EQ(from(QVariantMap{{"serija", 5}}), (QMap<QString, QString>{{"Serija", "5"}, {"Rok", ""}}));
    // Unreadable text and an invalid variant behave alike: each column is present with empty text,
    // so callers need not test for a missing key.
    EXPECT_EQ(from(QStringLiteral("nije json")), (QMap<QString, QString>{{"Serija", ""}, {"Rok", ""}}));
    EXPECT_EQ(from(QVariant()), (QMap<QString, QString>{{"Serija", ""}, {"Rok", ""}}));
}

TEST(ZevaItemExtraSettings, AnArticlesValueLosesTheColumnsNameInFront)
{
    // "Serijal" fixes that no word boundary is needed after the name, and "  abc " that only
    // leading blanks go. The column name is passed with blanks around it to show that it is
    // trimmed before the comparison.
    const std::pair<const char*, const char*> cases[] = {
        {"SERIJA 12", "12"}, {"Serijal", "l"}, {"  serija   7", "7"}, {"12", "12"}, {"  abc ", "abc "}, {"", ""}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(zevaExtraValueForColumn(QStringLiteral(" Serija "), QString::fromUtf8(value)), QString::fromUtf8(expected)) << value;
    // With no column name there is nothing to cut, but leading blanks still go.
    EXPECT_EQ(zevaExtraValueForColumn(QString(), QStringLiteral("  x")), QStringLiteral("x"));
}

TEST(ZevaExcise, EachItemsCategoryPackagingAndBrandAreChecked)
{
    struct Case
    {
        const char* category;
        const char* packaging;
        const char* brand;
        const char* fault;
    };
    // " Duvan " passes because values are trimmed, while "duvan" and "box" fail because case
    // counts. Kafa has no packaging list and takes "500 g"; Alkohol has none either, so its empty
    // packaging passes and the brand fault is reached.
    const Case cases[] = {
        {"", "", "", ""},
        {"", "Box", "M1", ""}, // without a category packaging and brand are not checked
        {"Kafa", "500 g", "", ""},
        {"Duvan", "Box", "", ""},
        {" Duvan ", " Paklica ", "", ""},
        {"Pivo", "", "", "Stavka 3: izaberite akciznu kategoriju iz liste ili ostavite prazno."},
        {"duvan", "", "", "Stavka 3: izaberite akciznu kategoriju iz liste ili ostavite prazno."},
        {"Duvan", "", "", "Stavka 3: za akciznu kategoriju Duvan izaberite Tip pakovanja iz liste."},
        {"Duvan", "box", "", "Stavka 3: za akciznu kategoriju Duvan izaberite Tip pakovanja iz liste."},
        {"Alkohol", "", "M1", "Stavka 3: Šifra robne marke nije dozvoljena za izabranu akciznu kategoriju."},
    };
    // The row number is fixed at 3, which is why each expected message starts with "Stavka 3".
    for (const Case& c : cases)
        EXPECT_EQ(zevaExcise::checkItem(3, QString::fromUtf8(c.category), QString::fromUtf8(c.packaging), QString::fromUtf8(c.brand)),
                  QString::fromUtf8(c.fault))
            << c.category << "/" << c.packaging;
    // Six is the empty choice plus the five named categories.
    EXPECT_EQ(zevaExcise::categories().size(), 6);
    EXPECT_TRUE(zevaExcise::packagingFor(QStringLiteral("Kafa")).isEmpty());
}

TEST(ZevaGoodsOptions, TheDeviceIniReplacesTheListsItNames)
{
    ZevaGoodsOptions o = ZevaGoodsOptions::defaults();
    o.applyIni(QStringLiteral("[AKCIZA]\nkategorije = Duvan, Alkohol\n"
                              "[AKCIZA_ALKOHOL]\ntipovi_pakovanja = Boca 0,5, Boca 1\nsifra_robne_marke = *\n"
                              "[JM]\nkom\nkg\n\nlit\n"));
    // The INI list replaces the default one entirely, so Kafa is gone, and the empty choice is
    // back in front without being named in the file.
    EXPECT_EQ(o.categories, (QStringList{QString(), "Duvan", "Alkohol"}));
    EXPECT_EQ(o.packagingFor(QStringLiteral("Alkohol")), (QStringList{"Boca 0", "5", "Boca 1"})) << "a comma always separates";
    EXPECT_TRUE(o.brandAllowed(QStringLiteral("Alkohol")));
    // Duvan is listed but has no section of its own, so its default packaging and brand rule
    // remain.
    EXPECT_EQ(o.packagingFor(QStringLiteral("Duvan")), ZevaGoodsOptions::defaults().packagingFor(QStringLiteral("Duvan")));
    EXPECT_FALSE(o.brandAllowed(QStringLiteral("Duvan")));
    EXPECT_EQ(o.units, (QStringList{"kom", "kg", "lit"})) << "bare lines of a section make its list";
    // Kafa is valid by default and is refused here only because the INI shortened the list.
    EXPECT_EQ(o.checkItem(1, QStringLiteral("Kafa"), {}, {}),
              QStringLiteral("Stavka 1: izaberite akciznu kategoriju iz liste ili ostavite prazno."));
    // The same brand code would be a fault under the defaults; the star in the Alkohol section
    // permits it.
    EXPECT_EQ(o.checkItem(2, QStringLiteral("Alkohol"), QStringLiteral("Boca 1"), QStringLiteral("M-7")), QString());
    EXPECT_EQ(o.checkItem(3, QStringLiteral("Alkohol"), QStringLiteral("Limenka"), {}),
              QStringLiteral("Stavka 3: za akciznu kategoriju Alkohol izaberite Tip pakovanja iz liste."));
}

TEST(ZevaGoodsOptions, CategorySectionsAreTriedInTheirOrderAndOnlyAStarAllowsTheBrand)
{
    struct Case
    {
        const char* ini;
        const char* category;
        QStringList packaging;
        bool brand;
    };
    // In the third case both sections exist and Boca wins over Flaša, because the AKCIZA_ form is
    // tried before the AKCIZA: form. "* " counts as a star once trimmed, whereas "DA" and "**" do
    // not allow the brand.
    const Case cases[]{
        // Without a category list the default categories are examined.
        {"[AKCIZA_KAFA]\npakovanja = Vreća\nmarka = DA\n", "Kafa", {"Vreća"}, false},
        {"[AKCIZA_NAFTNI_DERIVATI]\nrobna_marka = * \n", "Naftni derivati", {}, true},
        {"[AKCIZE]\nlista = Alkohol (jaka pića)\n[AKCIZA:Alkohol (jaka pića)]\ntip_pakovanja = Flaša\n"
         "[AKCIZA_ALKOHOL_JAKA_PI_A]\ntip_pakovanja = Boca\nsifra_robne_marke = *\n",
         "Alkohol (jaka pića)", {"Boca"}, true},
        {"[AKCIZNA_KATEGORIJA.Duvan]\nlista = Kutija\n", "Duvan", {"Kutija"}, false},
        {"[AKCIZA_KAFA]\nsifra_robne_marke = **\n", "Kafa", {}, false},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh defaults, as applyIni changes the object and one case's
        // lists would otherwise leak into the next.
        ZevaGoodsOptions o = ZevaGoodsOptions::defaults();
        o.applyIni(QString::fromUtf8(c.ini));
        EXPECT_EQ(o.packagingFor(QString::fromUtf8(c.category)), c.packaging) << c.ini;
        EXPECT_EQ(o.brandAllowed(QString::fromUtf8(c.category)), c.brand) << c.ini;
    }
    // A file without goods sections keeps every default.
    ZevaGoodsOptions o = ZevaGoodsOptions::defaults();
    // The section is well formed but names no goods list, so both lists must equal the defaults,
    // not become empty.
    o.applyIni(QStringLiteral("[GENERAL]\nbroj_mask = MM-BBBB\n"));
    EXPECT_EQ(o.categories, ZevaGoodsOptions::defaults().categories);
    EXPECT_EQ(o.units, ZevaGoodsOptions::defaults().units);
}
