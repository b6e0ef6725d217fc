// The built-in table of the financial code lists as its readers rely on it.

#include "finance/code_lists/zuv_financial_dictionary_specs.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;

// A chain begins with the entity itself, so a leaf such as objekti still gives one panel, while
// konta, which the table does not hold, gives an empty list and no error.
TEST(FinancialDictionarySpecs, ThirtyEntitiesWithTheirChains)
{
    // The count is exact, so adding or dropping an entity means changing this number too.
    EXPECT_EQ(zuvFinancialDictionarySpecs().size(), 30);
    const struct
    {
        const char* entity;
        QStringList panels;
    } chains[] = {
        {"subanalitika", {"subanalitika", "subanalitike"}},
        {"kurs", {"kurs", "kursevi"}},
        {"kamata", {"kamata", "kamate"}},
        {"racuni", {"racuni", "racuni_stavke", "racuni_konta"}},
        {"aop", {"aop", "aop_pozicije", "aop_definicije"}},
        {"tarife", {"tarife", "tarife_magacini", "tarife_datumi", "tarife_stope"}},
        {"radni_nalozi", {"radni_nalozi", "radni_nalozi_stavke"}},
        {"popis", {"popis", "popis_magacini", "popis_stavke"}},
        {"subanalitike", {"subanalitike"}},
        {"objekti", {"objekti"}},
        {"konta", {}},
        {"roba", {}},
    };
    // The entity's name is streamed into the message because the line number alone would not tell
    // which row of the table failed.
    for (const auto& c : chains)
        EXPECT_EQ(zuvFinancialPanelChain(QString::fromUtf8(c.entity)), c.panels) << c.entity;
    EXPECT_FALSE(zuvIsFinancialEntity("konta"));
    EXPECT_TRUE(zuvIsFinancialEntity("porez_usluge"));
}

TEST(FinancialDictionarySpecs, TextsKeysAndAttributes)
{
    // The optional is dereferenced without a check, so each key used in this test must exist in
    // the table.
    auto entity = [](const char* key) { return *zuvFinancialEntity(QString::fromUtf8(key)); };
    EXPECT_EQ(entity("racuni").value("title").toString(), "Liste tekućih računa");
    // Columns are read by position, so this also pins their order: the entry at index 2 has to
    // stay the third column.
    EXPECT_EQ(entity("kamate").value("columns").toArray()[2].toObject().value("title").toString(), "Mesečna/Godišnja");
    EXPECT_EQ(entity("subanalitike").value("columns").toArray()[0].toObject().value("title").toString(), "Šifra");
    EXPECT_EQ(entity("grupe").value("title").toString(), "Grupe robe / materijala");
    const QJsonObject tel = entity("aop_definicije").value("columns").toArray()[1].toObject();
    EXPECT_EQ(tel.value("title").toString(), QString::fromUtf8("+ / \u2212"));
    // The stored value is the ASCII hyphen, while the text shown for it is the longer sign U+2212.
    EXPECT_EQ(tel.value("choices").toObject().value("-").toString(), QString(QChar(0x2212)));
    // The key is an array even when one column makes it up, and the whole array is compared.
    EXPECT_EQ(entity("racuni_konta").value("key").toArray(), QJsonArray{"auto"});
    EXPECT_TRUE(entity("aop_pozicije").value("parent").toObject().isEmpty());
    EXPECT_TRUE(entity("aop_pozicije").value("prefix").toBool());
    EXPECT_EQ(entity("aop_pozicije").value("codeWidth").toInt(), 6);
    for (const char* live : {"popis", "popis_magacini", "popis_stavke"})
        EXPECT_TRUE(entity(live).value("live").toBool()) << live;
    EXPECT_EQ(entity("popis").value("layout").toString(), "inventory");
    // A missing member would be undefined, for which isNull() is false, so subanalitika has to
    // carry an explicit null.
    EXPECT_TRUE(entity("kurs").value("tip").isString());
    EXPECT_TRUE(entity("subanalitika").value("tip").isNull());
    EXPECT_EQ(entity("tarife_stope").value("autoNumber").toString(), "rbr");
    EXPECT_EQ(entity("poreske_grupe").value("columns").toArray()[0].toObject().value("title").toString(), "RVG");
    // Every entity's right is its table, and every column has a field, a title and a width.
    for (auto it = zuvFinancialDictionarySpecs().begin(); it != zuvFinancialDictionarySpecs().end(); ++it) {
        const QJsonObject e = it.value().toObject();
        EXPECT_EQ(e.value("right"), e.value("table")) << it.key().toStdString();
        EXPECT_FALSE(e.value("columns").toArray().isEmpty()) << it.key().toStdString();
        // toInt() gives 0 for a missing or non-numeric width, so the comparison with 0 covers
        // those cases as well.
        for (const QJsonValue& c : e.value("columns").toArray())
            EXPECT_TRUE(c["field"].isString() && c["title"].isString() && c["width"].toInt() > 0) << it.key().toStdString();
    }
}
