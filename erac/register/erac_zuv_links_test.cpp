// The header text of an e-invoice's links to the legacy bookkeeping and the legacy document names.
#include "erac/register/erac_zuv_links.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Keeps the table below readable. Values are decoded as UTF-8 so they may hold Serbian letters;
// keys are plain Latin-1.
QVariantMap raw(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QVariantMap out;
    for (const auto& [k, v] : values)
        out.insert(QString::fromLatin1(k), QString::fromUtf8(v));
    return out;
}

TEST(EracZuvLinks, OrderAndDocumentLinksFromTheRawMap)
{
    // Only P has a name, so a row with Q goes through the branch that shows the bare letter.
    const QHash<QString, QString> names{{QStringLiteral("P"), QStringLiteral("Prijemnica")}};
    // Each row states the whole expected text, including the three spaces after the comma that
    // joins the two halves. The "no link" row has one field of each half, which must not be enough
    // for either.
    struct Case
    {
        const char* name;
        QVariantMap raw;
        QString expected; // empty: no entry at all
    } const cases[] = {
        {"goods order", raw({{"APP", "R"}, {"VNAL", "11"}, {"NALOG", "245"}}), QStringLiteral("Robno nalog: 11/245")},
        {"finance order", raw({{"APP", "F"}, {"VNAL", "20"}, {"NALOG", "7"}}), QStringLiteral("Finansijsko nalog: 20/7")},
        {"another letter", raw({{"APP", "K"}, {"VNAL", "20"}, {"NALOG", "7"}}), QStringLiteral("ZUV nalog: 20/7")},
        {"a lower-case letter", raw({{"APP", "f"}, {"VNAL", "20"}, {"NALOG", "7"}}), QStringLiteral("ZUV nalog: 20/7")},
        {"keys in lower case", raw({{"app", "R"}, {"vnal", "11"}, {"nalog", "245"}}), QStringLiteral("Robno nalog: 11/245")},
        {"a named kind", raw({{"VRSTA", "P"}, {"SIFOJ", "01"}, {"BROJ", "15"}}),
            QStringLiteral("dokument: OJ: 01, Vrsta: (P) \u2013 Prijemnica, Broj: 15")},
        {"a kind without a name", raw({{"VRSTA", "Q"}, {"SIFOJ", "01"}, {"BROJ", "15"}}), QStringLiteral("dokument: OJ: 01, Vrsta: Q, Broj: 15")},
        {"a blank order number leaves the document alone",
            raw({{"APP", "R"}, {"VNAL", "11"}, {"NALOG", " "}, {"VRSTA", "P"}, {"SIFOJ", "01"}, {"BROJ", "15"}}),
            QStringLiteral("dokument: OJ: 01, Vrsta: (P) \u2013 Prijemnica, Broj: 15")},
        {"both", raw({{"APP", "R"}, {"VNAL", "11"}, {"NALOG", "245"}, {"VRSTA", "P"}, {"SIFOJ", "01"}, {"BROJ", "15"}}),
            QStringLiteral("Robno nalog: 11/245,   dokument: OJ: 01, Vrsta: (P) \u2013 Prijemnica, Broj: 15")},
        {"no link", raw({{"VNAL", "11"}, {"VRSTA", "P"}}), QString()},
    };
    for (const Case& c : cases) {
        const QMap<QString, QString> links = eracZuvLinks(c.raw, names);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(links.isEmpty()) << c.name;
            // Without this, a row that expects no entry would go on to the key check and fail
            // there.
            continue;
        }
        // Comparing the whole key list also catches an extra entry, which looking up the one value
        // would not.
        EXPECT_EQ(links.keys(), QStringList{QStringLiteral("Veza sa ZUV-om")}) << c.name;
        EXPECT_EQ(links.value(QStringLiteral("Veza sa ZUV-om")), c.expected) << c.name;
    }
}

TEST(EracZuvLinks, DocumentNamesPairTheIniLettersWithTheQuotedNames)
{
    // Pairing is by position: P is the first letter and takes the first quoted name, R the second.
    const QHash<QString, QString> two = eracDocumentNamesFromIni(
        {{QStringLiteral("OZNAKE_DOKUMENATA"), QStringLiteral("PR")}, {QStringLiteral("NAZIVI_DOKUMENATA"), QStringLiteral("'Prijemnica','Račun'")}});
    EXPECT_EQ(two.value(QStringLiteral("P")), QStringLiteral("Prijemnica"));
    EXPECT_EQ(two.value(QStringLiteral("R")), QStringLiteral("Račun"));
    // Three letters meet two names, written with mixed quotes and spaces around the comma. Pairing
    // ends after R, so K must be absent, not mapped to an empty name.
    const QHash<QString, QString> short_ = eracDocumentNamesFromIni(
        {{QStringLiteral("OZNAKE_DOKUMENATA"), QStringLiteral("PRK")}, {QStringLiteral("NAZIVI_DOKUMENATA"), QStringLiteral("\"Prijemnica\" , 'Račun'")}});
    EXPECT_EQ(short_.size(), 2);
    EXPECT_FALSE(short_.contains(QStringLiteral("K")));
    // The second P overwrites the first, so the later name is the one that stays.
    const QHash<QString, QString> repeated = eracDocumentNamesFromIni(
        {{QStringLiteral("OZNAKE_DOKUMENATA"), QStringLiteral("PP")}, {QStringLiteral("NAZIVI_DOKUMENATA"), QStringLiteral("'Prva','Druga'")}});
    EXPECT_EQ(repeated.value(QStringLiteral("P")), QStringLiteral("Druga"));
    // With both settings absent there are no letters and no names, and the result is empty rather
    // than an error.
    EXPECT_TRUE(eracDocumentNamesFromIni({}).isEmpty());
}

} // namespace
} // namespace zuv
