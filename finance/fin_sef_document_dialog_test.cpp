// The fields of an individual VAT record as the view shows them: labels, values and the groups of
// nested objects and lists, opened and closed by keys.

#include "finance/fin_sef_document_dialog.h"

#include "finance/fin_collapsible_group.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Compares the whole title with that of every widget named finPeGroup below root, at any depth, so
// an inner group is found as readily as an outer one. If two groups share a title the first one
// found wins. Null means no such group, so the result is asserted before it is used.
FinCollapsibleGroup* groupTitled(QWidget* root, const QString& title)
{
    for (FinCollapsibleGroup* g : root->findChildren<FinCollapsibleGroup*>(QStringLiteral("finPeGroup")))
        if (g->title() == title)
            return g;
    return nullptr;
}

TEST(FinPeFields, NestedListsAreGroupsOpenAtFirstThatSpaceOnTheirTitleClosesAndOpens)
{
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(800, 600));
    auto* layout = new QVBoxLayout(window.get());
    // One plain key and one list of two objects give a top-level row, a group for the list and a
    // numbered group for each element.
    const QJsonObject record{{"documentNumber", "R-1"},
                             {"relatedDocuments", QJsonArray{QJsonObject{{"documentNumber", "A-1"}}, QJsonObject{{"vatExemptionReason", "PDV-RS-24"}}}}};
    QWidget* fields = finPeFields(record, window.get());
    layout->addWidget(fields);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields->isVisible(); }, 30000));

    FinCollapsibleGroup* related = groupTitled(fields, QStringLiteral("Povezani dokumenti"));
    ASSERT_NE(related, nullptr);
    FinCollapsibleGroup* first = groupTitled(fields, QStringLiteral("Stavka 1"));
    FinCollapsibleGroup* second = groupTitled(fields, QStringLiteral("Stavka 2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(related->isOpen() && first->isOpen() && second->isOpen()) << "every group is open at first";
    QLabel* reason = nullptr;
    // No break is needed in this search: the key vatExemptionReason occurs once in the record, in
    // its second related document.
    for (QLabel* l : fields->findChildren<QLabel*>(QStringLiteral("finPeLabel")))
        if (l->text() == u"vat Exemption Reason")
            reason = l;
    ASSERT_NE(reason, nullptr) << "a key outside the table is spelt out";
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->width(), 260);
    EXPECT_EQ(reason->font().weight(), QFont::DemiBold);
    // A row is its text with 4 px above and below, however tall the view.
    QWidget* top = nullptr;
    // "Broj dokumenta" appears twice, for R-1 and for A-1 inside "Stavka 1". The grandparent test
    // picks the row of R-1, which sits directly in fields.
    for (QLabel* l : fields->findChildren<QLabel*>(QStringLiteral("finPeLabel")))
        if (l->text() == u"Broj dokumenta" && l->parentWidget()->parentWidget() == fields)
            top = l->parentWidget();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->height(), top->sizeHint().height()) << top->height();
    // The groups too: the room left stays under the last of them, not between them.
    for (FinCollapsibleGroup* g : {related, first, second})
        EXPECT_EQ(g->height(), g->sizeHint().height()) << g->title().toStdString() << " " << g->height();
    // Both edges are mapped into the coordinates of fields, as positions can be subtracted only
    // within one coordinate system.
    const QPoint afterFirst = first->mapTo(fields, QPoint(0, first->height()));
    const QPoint secondTop = second->mapTo(fields, QPoint(0, 0));
    EXPECT_LE(secondTop.y() - afterFirst.y(), second->parentWidget()->layout()->spacing()) << "Stavka 2 follows Stavka 1";
    test::saveScreenshot(window.get(), QStringLiteral("fin_pe_fields_open"));

    related->toggle()->setFocus();
    QTest::keyClick(related->toggle(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reason->isVisible(); }, 30000)) << "closing the group hides what it holds";
    EXPECT_FALSE(related->isOpen());
    // A widget inside a hidden parent is not visible, whatever its own state. That is why the
    // inner group can be invisible here and still count as open once the outer one is opened
    // again.
    EXPECT_FALSE(first->isVisible());
    test::saveScreenshot(window.get(), QStringLiteral("fin_pe_fields_closed"));
    QTest::keyClick(related->toggle(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reason->isVisible(); }, 30000));
    EXPECT_TRUE(first->isOpen()) << "the inner groups stay as they were";
}

} // namespace
