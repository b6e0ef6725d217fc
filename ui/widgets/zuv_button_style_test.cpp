#include "ui/widgets/zuv_button_style.h"

#include "testing/zuv_test_support.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// A row of three buttons on a white ground, one in each look.
struct Row
{
    QWidget window;
    QPushButton* filled = new QPushButton(QStringLiteral("Sačuvaj"));
    QPushButton* outlined = new QPushButton(QStringLiteral("Odloži"));
    QPushButton* text = new QPushButton(QStringLiteral("Zatvori"));

    Row()
    {
        window.setStyleSheet(QStringLiteral("QWidget#row { background: white; }"));
        window.setObjectName(QStringLiteral("row"));
        window.setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(&window);
        for (QPushButton* b : {filled, outlined, text}) {
            b->setFocusPolicy(Qt::NoFocus);
            row->addWidget(b);
        }
        zuvStyleButton(filled, ZuvActionLook::Filled);
        zuvStyleButton(outlined, ZuvActionLook::Outlined);
        zuvStyleButton(text, ZuvActionLook::Text);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// The button as painted over its window (a transparent button shows the window's white).
QImage paintedOf(QPushButton* button)
{
    const QImage window = button->window()->grab().toImage();
    const qreal ratio = window.devicePixelRatio();
    const QRect at(button->mapTo(button->window(), QPoint(0, 0)), button->size());
    return window.copy(QRect((at.topLeft() * ratio), at.size() * ratio));
}

// The colour at the middle of the button's left edge, a pixel inside (the frame), and beside the
// text: the label sits in the middle, so a point an eighth in from the left is the ground.
QColor frameOf(const QImage& image) { return image.pixelColor(1, image.height() / 2); }
QColor groundOf(const QImage& image) { return image.pixelColor(image.width() / 8 + 2, image.height() / 2); }

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

TEST(ButtonStyle, EachLookIsPaintedInThePrimaryColourWhereItSays)
{
    Row r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.filled->width() > 40 && r.text->height() > 10; }, 30000));
    const QColor primary = zuvButtonPrimaryColor();
    const QImage filled = paintedOf(r.filled);
    const QImage outlined = paintedOf(r.outlined);
    const QImage text = paintedOf(r.text);
    test::saveScreenshot(&r.window, QStringLiteral("button_styles"));

    EXPECT_TRUE(near(groundOf(filled), primary)) << groundOf(filled).name().toStdString() << " filled ground";
    EXPECT_TRUE(near(frameOf(outlined), primary)) << frameOf(outlined).name().toStdString() << " outlined frame";
    EXPECT_TRUE(near(groundOf(outlined), Qt::white)) << groundOf(outlined).name().toStdString() << " outlined ground";
    EXPECT_TRUE(near(frameOf(text), Qt::white)) << frameOf(text).name().toStdString() << " a text button has no frame";
    EXPECT_TRUE(near(groundOf(text), Qt::white)) << groundOf(text).name().toStdString();
    EXPECT_EQ(r.filled->height(), r.text->height()) << "one height";
    EXPECT_EQ(r.filled->height(), r.outlined->height());
}

TEST(ButtonStyle, AFocusMarkPaintsTheFocusedButtonInItsColours)
{
    Row r;
    r.text->setFocusPolicy(Qt::StrongFocus);
    zuvStyleButton(r.text, ZuvActionLook::Text, ZuvButtonFocusMark{QColor(0x20, 0x40, 0x60), Qt::white});
    r.window.activateWindow();
    r.text->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.text->hasFocus(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(groundOf(paintedOf(r.text)), QColor(0x20, 0x40, 0x60)); }, 30000))
        << groundOf(paintedOf(r.text)).name().toStdString();
    r.text->clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(groundOf(paintedOf(r.text)), Qt::white); }, 30000))
        << "without the focus the text button is its own again";
}

TEST(ButtonStyle, AMinimumTextWidthWidensAShortLabel)
{
    Row r;
    auto* shortOne = new QPushButton(QStringLiteral("Da"), &r.window);
    r.window.layout()->addWidget(shortOne);
    zuvStyleButton(shortOne, ZuvActionLook::Text, std::nullopt, 56);
    shortOne->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortOne->isVisible() && shortOne->width() > 0; }, 30000));
    EXPECT_GE(shortOne->width(), 56 + 2 * 16);
}

} // namespace
} // namespace zuv
