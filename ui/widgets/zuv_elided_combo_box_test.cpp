#include "ui/widgets/zuv_elided_combo_box.h"

#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The pixels of `box` as painted now.
QImage painted(QComboBox& box)
{
    return box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// How many pixels the two paint differently; -1 when their sizes differ.
int differingPixels(QComboBox& one, QComboBox& other)
{
    const QImage a = painted(one);
    const QImage b = painted(other);
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return differing;
}

// The closed field paints as a plain drop-down that holds `text` cut with an ellipsis where the
// field ends; a text that fits is painted whole, and the closed text stands for the current item.
TEST(ZuvElidedComboBox, TheClosedFieldIsCutWithAnEllipsis)
{
    const QString longText = QStringLiteral("00123 - Preduzeće za proizvodnju, promet i usluge na veliko i malo d.o.o. Beograd");
    const struct
    {
        QString item;
        QString closed;
    } cases[] = {{longText, {}}, {QStringLiteral("Kratko"), {}}, {QStringLiteral("Stavka"), longText}};
    for (const auto& c : cases) {
        ZuvElidedComboBox box;
        box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box.setMinimumContentsLength(10);
        box.addItem(c.item);
        box.setClosedText(c.closed);
        box.resize(260, box.sizeHint().height());
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_LT(box.sizeHint().width(), 260) << "a long item does not widen it";
        QStyleOptionComboBox option;
        option.initFrom(&box);
        const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
        const QString shown = c.closed.isEmpty() ? c.item : c.closed;
        const QString cut = box.fontMetrics().elidedText(shown, Qt::ElideRight, field.width() - 2);
        EXPECT_EQ(cut.endsWith(QChar(0x2026)), shown == longText);
        QComboBox expected;
        expected.setFont(box.font());
        expected.addItem(cut);
        expected.resize(box.size());
        expected.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&expected));
        EXPECT_EQ(differingPixels(box, expected), 0) << shown.toStdString();
    }
}

// With no current item the hint stands in the field as a plain drop-down paints it.
TEST(ZuvElidedComboBox, WithoutACurrentItemItShowsItsHint)
{
    ZuvElidedComboBox box;
    QComboBox expected;
    for (QComboBox* b : {static_cast<QComboBox*>(&box), &expected}) {
        b->setPlaceholderText(QStringLiteral("Magacin"));
        b->addItem(QStringLiteral("01  Centralni"));
        b->setCurrentIndex(-1);
        b->resize(200, b->sizeHint().height());
        b->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(b));
    }
    expected.setFont(box.font());
    EXPECT_EQ(differingPixels(box, expected), 0);
}

} // namespace
} // namespace zuv
