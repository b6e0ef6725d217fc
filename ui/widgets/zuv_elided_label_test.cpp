#include "ui/widgets/zuv_elided_label.h"

#include "testing/zuv_test_support.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

const QString kLong = QStringLiteral("Preuzimanje nije potpuno. Sačuvani podaci ostaju dostupni. "
                                     "Zbirne evidencije: server nije odgovorio na vreme, pokušajte ponovo kasnije. "
                                     "Evidencija ulaznog PDV-a: lista nije preuzeta sa SEF-a.");

// A label of at most three lines in a column of the given width, under a stretch.
struct Column
{
    QWidget window;
    ZuvElidedLabel* label = nullptr;

    explicit Column(const QString& text)
    {
        auto* column = new QVBoxLayout(&window);
        label = new ZuvElidedLabel(text);
        label->setMaximumLines(3);
        column->addWidget(label);
        column->addStretch(1);
    }
    void showAt(int width)
    {
        window.resize(width, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.layout()->activate();
    }
};

TEST(ElidedLabel, aLongTextTakesThreeLinesAndEndsInAnEllipsis)
{
    Column c(kLong);
    c.showAt(260);
    const int line = c.label->fontMetrics().lineSpacing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->height() == 3 * line; }, 30000)) << c.label->height();
    const QStringList lines = c.label->shownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    for (const QString& l : lines)
        EXPECT_LE(c.label->fontMetrics().horizontalAdvance(l), c.label->contentsRect().width()) << l.toStdString();
    EXPECT_TRUE(c.label->isCut());
    EXPECT_EQ(c.label->toolTip(), kLong);
    EXPECT_EQ(c.label->text(), kLong);
    test::saveScreenshot(&c.window, QStringLiteral("elided_label_three_lines"));
}

TEST(ElidedLabel, aShortTextTakesOneLineAndNeedsNoTooltip)
{
    Column c(QStringLiteral("Lista ulaznih računa je preuzeta."));
    c.showAt(400);
    const int line = c.label->fontMetrics().lineSpacing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->height() == line; }, 30000)) << c.label->height();
    EXPECT_EQ(c.label->shownText(), QStringLiteral("Lista ulaznih računa je preuzeta."));
    EXPECT_FALSE(c.label->isCut());
    EXPECT_TRUE(c.label->toolTip().isEmpty());
}

TEST(ElidedLabel, lineFeedsBeyondTheLimitAreCutAndANewTextFollows)
{
    Column c(QStringLiteral("prvi\ndrugi\ntreći\ncetvrti"));
    c.showAt(400);
    const int line = c.label->fontMetrics().lineSpacing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->height() == 3 * line; }, 30000));
    const QStringList lines = c.label->shownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("prvi"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("tre")) && lines[2].endsWith(QChar(0x2026))) << lines[2].toStdString();
    EXPECT_TRUE(c.label->isCut());

    c.label->setText(QStringLiteral("kratko"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->height() == line; }, 30000)) << "the height follows the new text";
    EXPECT_FALSE(c.label->isCut());
    EXPECT_TRUE(c.label->toolTip().isEmpty());
}

TEST(ElidedLabel, oneLineStaysOneLine)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new ZuvElidedLabel(kLong);
    column->addWidget(label);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(label->shownText().contains(QLatin1Char('\n')));
    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(label->isCut());
}

} // namespace
} // namespace zuv
