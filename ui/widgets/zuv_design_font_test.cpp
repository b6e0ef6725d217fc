#include "ui/widgets/zuv_design_font.h"

#include "testing/zuv_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The program's font as the operator's font size sets it: 14 keeps the start size, 20 is 20/14 of it.
// The appearance theme announces each change to the design texts, as here.
class ProgramFont
{
public:
    explicit ProgramFont(double operatorSize) : m_saved(QApplication::font())
    {
        QFont font = m_saved;
        font.setPointSizeF(10.0 * operatorSize / 14.0);
        QApplication::setFont(font);
        zuvFollowProgramFont();
    }
    ~ProgramFont()
    {
        QApplication::setFont(m_saved);
        zuvFollowProgramFont();
    }
    ProgramFont(const ProgramFont&) = delete;
    ProgramFont& operator=(const ProgramFont&) = delete;

private:
    QFont m_saved;
};

TEST(DesignFont, ADesignSizeIsItsShareOfBodyTextAtEveryOperatorSize)
{
    struct Case
    {
        double operatorSize;
        double designSize;
        double expectedPoints;
    };
    // The program's body is 10 pt at the operator's 14.
    const Case cases[] = {
        {14, 14, 10.0},           {14, 12, 10.0 * 12 / 14}, {14, 18, 10.0 * 18 / 14},
        {20, 14, 10.0 * 20 / 14}, {20, 12, 10.0 * 20 / 14 * 12 / 14},
        {10, 16, 10.0 * 10 / 14 * 16 / 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "operator " << c.operatorSize << ", design " << c.designSize);
        ProgramFont program(c.operatorSize);
        EXPECT_NEAR(zuvDesignFont(c.designSize).pointSizeF(), c.expectedPoints, 0.001);
        // A label made now inherits the program's font; its design size is the same share of it.
        QLabel label(QStringLiteral("Naslov"));
        zuvSetDesignFont(&label, c.designSize);
        EXPECT_NEAR(label.font().pointSizeF(), c.expectedPoints, 0.001);
        EXPECT_NEAR(label.font().pointSizeF() / QApplication::font().pointSizeF(), c.designSize / 14.0, 0.001);
    }
}

TEST(DesignFont, AWeightIsSetOnlyWhereGivenAndTheFamilyStays)
{
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSizeF(9);
    base.setItalic(true);
    const QFont kept = zuvDesignFont(base, 16);
    EXPECT_EQ(kept.weight(), base.weight());
    EXPECT_EQ(kept.family(), base.family());
    EXPECT_TRUE(kept.italic());
    const QFont semiBold = zuvDesignFont(base, 16, QFont::DemiBold);
    EXPECT_EQ(semiBold.weight(), QFont::DemiBold);
    EXPECT_NEAR(semiBold.pointSizeF(), 9.0 * 16 / 14, 0.001);
}

TEST(DesignFont, AFontGivenInPixelsScalesInPixels)
{
    QFont base;
    base.setPixelSize(14);
    EXPECT_EQ(zuvDesignFont(base, 20).pixelSize(), 20);
    EXPECT_EQ(zuvDesignFont(base, 11).pixelSize(), 11);
}

TEST(DesignFont, AWidgetsOwnFontIsTheBase)
{
    QWidget page;
    QFont pageFont = page.font();
    pageFont.setPointSizeF(12);
    page.setFont(pageFont);
    auto* title = new QLabel(QStringLiteral("Naslov"), &page);
    zuvSetDesignFont(title, 21, QFont::Bold);
    EXPECT_NEAR(title->font().pointSizeF(), 12.0 * 21 / 14, 0.001);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
}

TEST(DesignFont, ASecondCallSetsTheSizeInsteadOfCompounding)
{
    struct Case
    {
        double first;
        double second;
    };
    const Case cases[] = {{18, 18}, {12, 18}, {21, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        ProgramFont program(14);
        QLabel once(QStringLiteral("Naslov"));
        zuvSetDesignFont(&once, c.second);
        QLabel twice(QStringLiteral("Naslov"));
        zuvSetDesignFont(&twice, c.first, QFont::Bold);
        zuvSetDesignFont(&twice, c.second);
        EXPECT_NEAR(twice.font().pointSizeF(), once.font().pointSizeF(), 0.001);
        EXPECT_NEAR(twice.font().pointSizeF(), 10.0 * c.second / 14, 0.001);
    }
}

TEST(DesignFont, AnOpenScreensDesignTextFollowsTheOperatorsFontSize)
{
    ProgramFont program(14);
    QWidget page;
    auto* title = new QLabel(QStringLiteral("Naslov"), &page);
    zuvSetDesignFont(title, 21, QFont::Bold);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const int titleHeightBefore = title->sizeHint().height();

    ProgramFont larger(20);
    EXPECT_NEAR(title->font().pointSizeF(), 10.0 * 20 / 14 * 21 / 14, 0.001);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_GT(title->sizeHint().height(), titleHeightBefore);

    // A call after the change is a share of the new size, not of the old one.
    zuvSetDesignFont(title, 14);
    EXPECT_NEAR(title->font().pointSizeF(), 10.0 * 20 / 14, 0.001);
}

// The operator's font size scales every text: a widget that set a size of its own after its design
// size keeps that size, scaled by the change, and is not put back to the design size; nor is its
// own weight. A design text left alone takes its design size of the new font.
TEST(DesignFont, AWidgetsOwnLaterSizeIsScaledNotPutBack)
{
    ProgramFont program(14);
    QWidget page;
    auto* own = new QLabel(QStringLiteral("Sopstvena"), &page);
    auto* design = new QLabel(QStringLiteral("Naslov"), &page);
    zuvSetDesignFont(own, 21, QFont::Bold);
    zuvSetDesignFont(design, 21, QFont::Bold);
    QFont later = own->font();
    later.setPointSizeF(8);
    later.setWeight(QFont::Normal);
    own->setFont(later);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    {
        ProgramFont larger(20);
        EXPECT_NEAR(own->font().pointSizeF(), 8.0 * 20 / 14, 0.001);
        EXPECT_EQ(own->font().weight(), QFont::Normal);
        EXPECT_NEAR(design->font().pointSizeF(), 10.0 * 20 / 14 * 21 / 14, 0.001);
        EXPECT_EQ(design->font().weight(), QFont::Bold);
        // A second change moves it again from where it stands.
        ProgramFont smaller(10);
        EXPECT_NEAR(own->font().pointSizeF(), 8.0 * 10 / 14, 0.001);
        EXPECT_NEAR(design->font().pointSizeF(), 10.0 * 10 / 14 * 21 / 14, 0.001);
    }
    // Back at 14 (the guards put the program's font back in turn).
    EXPECT_NEAR(own->font().pointSizeF(), 8.0, 0.001);
    EXPECT_NEAR(design->font().pointSizeF(), 10.0 * 21 / 14, 0.001);
}

} // namespace
} // namespace zuv
