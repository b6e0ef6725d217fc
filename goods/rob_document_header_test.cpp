// The header card of a goods document as the user meets it: its actions at the right end of the
// card, wrapping onto further lines where the card is narrow.

#include "goods/rob_document_header.h"

#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuv {
namespace {

struct ShownCard
{
    std::unique_ptr<RobDocumentHeaderCard> card = std::make_unique<RobDocumentHeaderCard>();
    QToolButton* menu = nullptr;
    ZuvFlowLayout* actions = nullptr;
};

ShownCard shownCard(int width, bool branches = false)
{
    ShownCard shown;
    shown.menu = new QToolButton();
    shown.menu->setText(QStringLiteral("Meni"));
    RobDocumentHeaderCard::Actions actions;
    actions.advances = [] {};
    actions.editHeader = [] {};
    actions.print = [] {};
    actions.statusChanged = [](bool) {};
    const QVariantMap header{{QStringLiteral("datum"), QStringLiteral("2024-03-05")}, {QStringLiteral("partner_mode"), QStringLiteral("P")}};
    QVariantMap withBranch = header;
    if (branches) {
        withBranch.insert(QStringLiteral("has_partner_branches"), true);
        withBranch.insert(QStringLiteral("sif_posl"), QStringLiteral("0001"));
        withBranch.insert(QStringLiteral("sif_posl_naziv"), QStringLiteral("Maloprodaja Beograd, Bulevar oslobođenja 12"));
    }
    shown.card->setDocument(RobDokument{}, withBranch, {}, actions, shown.menu);
    shown.card->resize(width, shown.card->heightForWidth(width) > 0 ? shown.card->heightForWidth(width) : 200);
    shown.card->show();
    shown.actions = dynamic_cast<ZuvFlowLayout*>(shown.card->findChild<QWidget*>(QStringLiteral("robHeaderActions"))->layout());
    return shown;
}

TEST(RobDocumentHeaderCard, TheActionsStandOnOneLineAtTheRightEndOfAWideCard)
{
    ShownCard shown = shownCard(1100);
    ASSERT_TRUE(shown.actions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.menu->isVisible() && shown.actions->lineCount() == 1; }, 30000))
        << shown.actions->lineCount() << " lines";
    // The last action ends near the card's right edge, not after the first at the left.
    EXPECT_GT(shown.menu->mapTo(shown.card.get(), QPoint(shown.menu->width(), 0)).x(), shown.card->width() - 40);
    test::saveScreenshot(shown.card.get(), QStringLiteral("rob_header_card_wide"));
}

// Every label of the grid is read whole: one longer than its box of 135 goes on in a second line.
TEST(RobDocumentHeaderCard, ALabelLongerThanItsBoxIsShownWhole)
{
    ShownCard shown = shownCard(1100);
    QLabel* invoiced = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QLabel* l : shown.card->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Dokument je fakturisan:") && l->isVisible())
                invoiced = l;
        return invoiced != nullptr;
    }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return invoiced->height() >= invoiced->heightForWidth(invoiced->width()); }, 5000))
        << invoiced->height() << " high, needs " << invoiced->heightForWidth(invoiced->width());
    EXPECT_EQ(invoiced->width(), 135);
    const QFontMetrics metrics(invoiced->font());
    const int oneLine = metrics.horizontalAdvance(invoiced->text());
    if (oneLine > invoiced->contentsRect().width()) {
        EXPECT_TRUE(invoiced->wordWrap()) << "a label of " << oneLine << " px in a box of 135 is cut";
        EXPECT_GT(invoiced->height(), metrics.height());
    }
    test::saveScreenshot(shown.card.get(), QStringLiteral("rob_header_card_long_label"));
}

// Each action wears its own icon, as drawn on the button the user sees.
TEST(RobDocumentHeaderCard, TheActionsCarryTheirIcons)
{
    ShownCard shown = shownCard(1100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.card->advancesButton()->isVisible(); }, 30000));
    const auto drawn = [](const QIcon& icon) { return icon.pixmap(QSize(20, 20)).toImage(); };
    EXPECT_EQ(drawn(shown.card->advancesButton()->icon()), drawn(zuvIcon(ZuvIcon::Receipt)));
    EXPECT_EQ(drawn(shown.card->editButton()->icon()), drawn(zuvIcon(ZuvIcon::Edit)));
}

TEST(RobDocumentHeaderCard, BesideTheBranchTheActionsWrapOntoFurtherLinesWithEveryButtonWhole)
{
    // The branch takes the free width at the left; the actions keep the rest.
    ShownCard shown = shownCard(600, true);
    ASSERT_TRUE(shown.actions);
    QPushButton* edit = shown.card->editButton();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return shown.actions->lineCount() > 1 && shown.menu->mapTo(shown.card.get(), QPoint()).y() > edit->mapTo(shown.card.get(), QPoint()).y();
    }, 5000)) << shown.actions->lineCount() << " lines, card " << shown.card->width() << " x " << shown.card->height()
               << ", row " << shown.actions->parentWidget()->width() << ", menu at " << shown.menu->mapTo(shown.card.get(), QPoint()).y()
               << ", edit at " << edit->mapTo(shown.card.get(), QPoint()).y();
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(shown.card->advancesButton()),
                       static_cast<QWidget*>(shown.card->officialBox()), static_cast<QWidget*>(shown.menu)}) {
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->metaObject()->className();
        EXPECT_LE(w->mapTo(shown.card.get(), QPoint(w->width(), 0)).x(), shown.card->width());
    }
    // The branch is a cell as in the grid: its label semi-bold in a box of 135, then its value.
    QLabel* branch = nullptr;
    QLabel* value = nullptr;
    for (QLabel* l : shown.card->findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("Poslovnica:"))
            branch = l;
        if (l->text() == QStringLiteral("0001 — Maloprodaja Beograd, Bulevar oslobođenja 12"))
            value = l;
    }
    ASSERT_TRUE(branch && branch->isVisible() && value && value->isVisible());
    EXPECT_EQ(branch->width(), 135);
    EXPECT_EQ(branch->font().weight(), QFont::DemiBold);
    EXPECT_GE(value->mapTo(shown.card.get(), QPoint()).x(), branch->mapTo(shown.card.get(), QPoint(branch->width(), 0)).x());
    EXPECT_LT(value->mapTo(shown.card.get(), QPoint(value->width(), 0)).x(), edit->mapTo(shown.card.get(), QPoint()).x() + 1);
    test::saveScreenshot(shown.card.get(), QStringLiteral("rob_header_card_branch"));
}

} // namespace
} // namespace zuv
