// The placeholders of the notes to the statements over a snapshot's rows and firm data.

#include "finance/aop/zuv_aop_notes.h"
#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::aop;

namespace {

ZuvAopNoteExpansion expansion()
{
    const QJsonArray rows{
        QJsonObject{{"tip", ""}, {"sifra", "BS"}, {"naziv", "Bilans stanja"}},
        QJsonObject{{"tip", "*"}, {"sifra", "BS0001- "}, {"cena1", "1234.5"}, {"cenap", "1000"}, {"cena2", "0"}, {"naziv", " Gotovina "}},
        QJsonObject{{"tip", "*"}, {"sifra", "BU1001- "}, {"cena1", "77"}, {"cenap", "70"}, {"cena2", "0"}, {"naziv", "Prihodi"}},
    };
    const QJsonObject globals{{"*", QJsonObject{{"gnaziv", "Demo Trgovina d.o.o."}, {"gpib", "100000001"}}}};
    return ZuvAopNoteExpansion(rows, globals, [] { return QDateTime(QDate(2025, 3, 5), QTime(9, 7)); });
}

QString expanded(const QString& text)
{
    const ZuvAopNoteExpansion e = expansion();
    return ZuvAopNoteExpansion::apply(text, e.expand(text));
}

} // namespace

TEST(AopNotes, PlaceholdersAreFilled)
{
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Firma #NAZIV#, PIB #PIB#", "Firma Demo Trgovina d.o.o., PIB 100000001"},
        {"Datum #DATE#", "Datum 5.3.2025."},
        {"#AOP(0001)# i #AOP(1001)#", "1235 i 77"},           // any form; rounded to whole numbers
        {"#AOP(BS:PG0001)#", "1000"},
        {"#AOP(BS:PS0001)#", "0"},                           // zeros shown
        {"#AOP(BU:#0001)#", "#0001"},                        // no column prefix: the reference as written
        {"#AOP(BS:$#0001)#", "Gotovina"},
        {"#AOP(0001) bez zatvaranja", "1235 bez zatvaranja"},
        {"#aop(0001)# #NEPOZNATO# #GWEB#", "#aop(0001)# #NEPOZNATO# #GWEB#"},
        // Filled from the last to the first: a variable set further on is seen before it.
        {"#SUM(2+3)#, #SUM(x * 2)# i #SUM(x := 4)#", "5, 8 i 4"},
        {"#WEB#|", "|"},                                     // a missing firm value is empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(expanded(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(AopNotes, ReferencesAndFailures)
{
    EXPECT_EQ(ZuvAopNoteExpansion::reference(" 1001 "), "##:$:1001");
    EXPECT_EQ(ZuvAopNoteExpansion::reference("01:PG1001"), "01:$.1001");
    EXPECT_EQ(ZuvAopNoteExpansion::reference("TG1001"), "##:$:1001");
    EXPECT_EQ(ZuvAopNoteExpansion::reference(".1001"), "##:$.1001");
    EXPECT_THROW(expanded("#SUM(NEPOSTOJI(1))#"), ZuvError);
    EXPECT_THROW(ZuvAopNoteExpansion(QJsonArray{}, QJsonObject{}), ZuvError);
    // The progress may stop the expansion.
    const ZuvAopNoteExpansion e = expansion();
    QStringList seen;
    EXPECT_THROW(e.expand("#PIB# #NAZIV#", [&](const QString& t) {
        seen.append(t);
        if (t.startsWith("Popunjavanje AOP oznake 2"))
            throw ZuvCancelled();
    }),
                 ZuvCancelled);
    EXPECT_TRUE(seen.contains("Popunjavanje AOP oznake 1: #NAZIV#"));
}
