// The financial lists kept on the workstation: the rights that open them and what they allow, the
// rows of the entity's kind (work-order items of their order only) and the new row's defaults; and
// the page showing such a list from the local copy with the rights of its operator.

#include "finance/code_lists/page/zuv_financial_local_list.h"
#include "finance/code_lists/zuv_financial_dictionary_specs.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;

namespace {

QJsonObject rightsWith(bool canOpen, bool active, bool direct, bool entryAdd)
{
    return QJsonObject{{"can_open", canOpen},
                       {"can_add", true},
                       {"can_edit", true},
                       {"can_delete", false},
                       {"direct_zuv", direct},
                       {"sif_prava", QJsonObject{{"s_rn", QJsonObject{{"active", active}, {"add", entryAdd}, {"edit", false}, {"delete", true}}}}}};
}

} // namespace

TEST(FinancialLocalList, TheListOpensOnlyWithItsActiveRightAndWritesNeedAllThree)
{
    const struct
    {
        QJsonObject rights;
        bool opens;
        bool add, edit, del;
    } cases[] = {
        {rightsWith(true, true, true, true), true, true, false, false},
        {rightsWith(true, true, false, true), true, false, false, false}, // no direct changes: read only
        {rightsWith(true, true, true, false), true, false, false, false},
        {rightsWith(false, true, true, true), false, false, false, false},
        {rightsWith(true, false, true, true), false, false, false, false},
        {QJsonObject{{"can_open", true}}, false, false, false, false}, // no entry for the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.rights).toJson(QJsonDocument::Compact).toStdString());
        if (!c.opens) {
            try {
                zuvFinancialLocalPermissions(c.rights, QStringLiteral("s_rn"));
                ADD_FAILURE() << "opened";
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Nemate pravo pristupa ovom šifarniku."));
            }
            continue;
        }
        const QJsonObject p = zuvFinancialLocalPermissions(c.rights, QStringLiteral("s_rn"));
        EXPECT_EQ(p.value("add").toBool(), c.add);
        EXPECT_EQ(p.value("edit").toBool(), c.edit);
        EXPECT_EQ(p.value("delete").toBool(), c.del);
    }
}

TEST(FinancialLocalList, RowsOfTheKindAndTheParentAreOrderedAndNumberedOn)
{
    const QList<QVariantMap> table{
        {{"tip", " "}, {"sifra", "RN2"}, {"naziv", "Drugi nalog"}},
        {{"tip", "*"}, {"sifra", "RN1"}, {"rbr", "2"}, {"naziv", "Stavka 2"}},
        {{"tip", ""}, {"sifra", "RN1"}, {"naziv", "Prvi nalog"}},
        {{"tip", "*"}, {"sifra", "RN1"}, {"rbr", "7.9"}, {"naziv", "Stavka 7"}},
        {{"tip", "*"}, {"sifra", "RN1"}, {"rbr", "x"}, {"naziv", "Nečitljiv broj"}},
        {{"tip", "*"}, {"sifra", "RN2"}, {"rbr", "40"}, {"naziv", "Tuđa stavka"}},
    };
    const QJsonObject specs = zuvFinancialDictionarySpecs();
    const QJsonObject permissions{{"add", true}, {"edit", true}, {"delete", true}};

    // Orders: the kind " " trimmed is the empty kind; by code.
    const ZuvFinancialLocalList orders = zuvFinancialLocalRows(table, "radni_nalozi", specs.value("radni_nalozi").toObject(), {}, permissions);
    ASSERT_EQ(orders.rows.size(), 2);
    EXPECT_EQ(orders.rows[0].value("sifra").toString(), QStringLiteral("RN1"));
    EXPECT_EQ(orders.rows[1].value("sifra").toString(), QStringLiteral("RN2"));
    EXPECT_FALSE(orders.reply.value("defaults").toObject().contains("rbr"));
    EXPECT_EQ(orders.reply.value("permissions").toObject(), permissions);

    // The items of order RN1: the next number follows the largest whole one.
    const ZuvFinancialLocalList items
        = zuvFinancialLocalRows(table, "radni_nalozi_stavke", specs.value("radni_nalozi_stavke").toObject(), {{"sifra", "RN1"}}, permissions);
    ASSERT_EQ(items.rows.size(), 3);
    const QJsonObject defaults = items.reply.value("defaults").toObject();
    EXPECT_EQ(defaults.value("rbr").toInteger(), 8);
    EXPECT_EQ(defaults.value("sifra").toString(), QStringLiteral("RN1"));
    EXPECT_EQ(defaults.value("tip").toString(), QStringLiteral("*"));
    EXPECT_EQ(defaults.value("naziv").toString(), QString());

    // No items yet: number 1.
    const ZuvFinancialLocalList none
        = zuvFinancialLocalRows(table, "radni_nalozi_stavke", specs.value("radni_nalozi_stavke").toObject(), {{"sifra", "RN9"}}, permissions);
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_EQ(none.reply.value("defaults").toObject().value("rbr").toInteger(), 1);
}
