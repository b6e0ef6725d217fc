// The synthetic firm-year: fin_glk-shaped items of every kind of document, the same for the same
// arguments, each document balanced.

#include "vat/generated/pdv_firm_year.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Dereferences what find() gives, so the field must exist in the row.
QString text(const ZuvRecord& row, const char16_t* field)
{
    return row->find(QStringView(field))->text();
}

} // namespace

TEST(PdvFirmYear, FiftyThousandItemsMakeAboutEightThousandBalancedDocumentsOfEveryKind)
{
    const PdvFirmYear year = pdvSyntheticFirmYear(50000);
    ASSERT_GE(year.items.size(), 50000u);
    // The last document starts with at most 49999 rows written and adds at most 10, so 50009 is
    // the largest possible size.
    EXPECT_LT(year.items.size(), 50010u);
    EXPECT_GT(year.documents, 7000);
    EXPECT_LT(year.documents, 9000);
    EXPECT_EQ(year.orders.size(), static_cast<size_t>(year.documents));
    // DUG minus POT summed by order number; an order not yet met starts from a default number.
    QHash<QString, ZuvNumber> balance;
    QSet<int> kinds;
    // Collects the marks actually seen, so a mark that the generator stops writing shows up as a
    // count below 5.
    QSet<QString> marks;
    for (const ZuvRecord& row : year.items) {
        for (const char16_t* field : {u"VNAL", u"NALOG", u"RBR", u"KONTO", u"DUG", u"POT", u"VK", u"BRDOK", u"DATUM", u"DATPRIJ", u"VD_ROB",
                                      u"NE_U_PDV", u"IOS_DUG", u"POPDV_STAV", u"OSN_POR", u"OSN_PORP", u"SEF"})
            ASSERT_NE(row->find(QStringView(field)), nullptr) << QString::fromUtf16(field).toStdString();
        const QString order = text(row, u"NALOG");
        // Exact decimal sums, so the zero test below needs no tolerance.
        balance[order] = balance.value(order) + row->find(u"DUG")->number() - row->find(u"POT")->number();
        kinds.insert(pdvFirmYearKind(order.toInt()));
        for (const char* mark : {"OSN18:", "NEUPDV", "STORNO", "$O", "#8a.3"})
            if (text(row, u"VK").contains(QLatin1String(mark)))
                marks.insert(QString::fromLatin1(mark));
    }
    EXPECT_EQ(kinds.size(), 7);
    EXPECT_EQ(marks.size(), 5);
    for (auto it = balance.cbegin(); it != balance.cend(); ++it)
        ASSERT_TRUE(it.value().isZero()) << "order " << it.key().toStdString();
    // The same arguments, the same items.
    const PdvFirmYear again = pdvSyntheticFirmYear(50000);
    ASSERT_EQ(again.items.size(), year.items.size());
    // Compares about fifty rows spread over the year instead of all of them; the step 997 is
    // prime, so the sample does not keep landing on one kind of document.
    for (size_t i = 0; i < year.items.size(); i += 997)
    {
        EXPECT_EQ(text(again.items[i], u"KONTO"), text(year.items[i], u"KONTO"));
        EXPECT_EQ(again.items[i]->find(u"DUG")->number().compareTo(year.items[i]->find(u"DUG")->number()), 0);
    }
}
