/*
 * Checks the button looks by reading pixels out of grabs of a real shown window, so a style sheet
 * that is set but not painted as meant fails here. Row builds one button per look and shows them;
 * IconRow adds icons once the looks are in place. paintedOf() cuts a button out of the window's
 * picture, frameOf() and groundOf() pick the sample points, and near() compares with some slack.
 * Layout, focus and the icon's tint settle through events, so the tests poll with qWaitFor before
 * they judge.
 */
#include "ui/widgets/zuv_button_style.h"

#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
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
    // The buttons are made without a parent; adding them to the layout in Row() gives them to
    // window, which deletes them.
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
            // No button may take the focus when the window opens, since each look has a focus rule
            // that changes its frame. Tests that need the focus turn it back on.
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
    // The button's place is in logical pixels and the image in device pixels: at a ratio of 2 a 90
    // by 34 button at (10, 8) is cut from (20, 16) as 180 by 68.
    return window.copy(QRect((at.topLeft() * ratio), at.size() * ratio));
}

// The colour at the middle of the button's left edge, a pixel inside (the frame), and beside the
// text: the label sits in the middle, so a point an eighth in from the left is the ground.
QColor frameOf(const QImage& image) { return image.pixelColor(1, image.height() / 2); }
// At a ratio of 1, a button 100 pixels wide is read at x = 14: past the 2 pixel border and still
// inside the 16 pixel padding.
QColor groundOf(const QImage& image) { return image.pixelColor(image.width() / 8 + 2, image.height() / 2); }

// Every channel must differ by less than 12, so white matches 244 but not 243; alpha is not
// compared.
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
    // The looks share a 2 pixel border, transparent on the text one, and the same padding, which
    // is what keeps the heights equal.
    EXPECT_EQ(r.filled->height(), r.text->height()) << "one height";
    EXPECT_EQ(r.filled->height(), r.outlined->height());
}

TEST(ButtonStyle, AFocusMarkPaintsTheFocusedButtonInItsColours)
{
    Row r;
    r.text->setFocusPolicy(Qt::StrongFocus);
    // A second call replaces the whole sheet, so the look's own focus rule is gone and the mark's
    // stands in its place.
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

// The expected colour of an untinted icon. It is read from the application's palette, since a
// styled button's own palette carries the label colour of its sheet.
QColor plainIconColour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
}

// The row's filled and outlined buttons with the send icon beside their labels.
struct IconRow : Row
{
    IconRow()
    {
        // Row's constructor has already styled and shown the buttons, so the filled button's icon
        // arrives after its look and is tinted by the filter that watches the button's paint
        // events.
        filled->setIcon(zuvIcon(ZuvIcon::Send));
        outlined->setIcon(zuvIcon(ZuvIcon::Send));
        filled->setText(QStringLiteral("Pošalji na SEF"));
    }
};

TEST(ButtonStyle, AFilledButtonsIconIsDrawnInItsLabelsColour)
{
    IconRow r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.filled->width() > 80; }, 30000));
    ASSERT_FALSE(near(plainIconColour(), Qt::white)) << "the plain icon colour must differ from the label's for the test to tell";
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), Qt::white); }, 30000)) << test::buttonIconInk(r.filled).name().toStdString();
    test::saveScreenshot(&r.window, QStringLiteral("button_styles_icons"));
    // The outlined look without a focus mark asks for no tint, so this icon keeps its plain
    // colour.
    EXPECT_TRUE(near(test::buttonIconInk(r.outlined), plainIconColour())) << test::buttonIconInk(r.outlined).name().toStdString() << " outlined as before";
    EXPECT_EQ(zuvIconGlyph(r.filled->icon()), ZuvIcon::Send);

    // Disabled, the icon goes grey with its label.
    r.filled->setEnabled(false);
    // The sheet's disabled rule gives the label #9aa0a6, and the tint carries that into the icon's
    // disabled picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), QColor(0x9a, 0xa0, 0xa6)); }, 30000))
        << test::buttonIconInk(r.filled).name().toStdString();
    test::saveScreenshot(&r.window, QStringLiteral("button_styles_icons_disabled"));
    r.filled->setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), Qt::white); }, 30000));
}

TEST(ButtonStyle, TheIconFollowsTheLookAsItChanges)
{
    IconRow r;
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), Qt::white); }, 30000)) << test::buttonIconInk(r.filled).name().toStdString();
    // Leaving the filled look turns the tint off, and the caller's untinted icon is put back.
    zuvStyleButton(r.filled, ZuvActionLook::Outlined);
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), plainIconColour()); }, 30000))
        << test::buttonIconInk(r.filled).name().toStdString() << " outlined, the icon is the plain one again";
    zuvStyleButton(r.outlined, ZuvActionLook::Filled);
    zuvStyleButton(r.filled, ZuvActionLook::Filled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), Qt::white); }, 30000)) << test::buttonIconInk(r.filled).name().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.outlined), Qt::white); }, 30000)) << test::buttonIconInk(r.outlined).name().toStdString();

    // An icon set after the look is drawn in the label's colour too.
    r.filled->setIcon(zuvIcon(ZuvIcon::Save));
    // The new icon's cache key differs from that of the last tint, so it is taken as the caller's
    // own and tinted at the next paint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), Qt::white); }, 30000)) << test::buttonIconInk(r.filled).name().toStdString();
    EXPECT_EQ(zuvIconGlyph(r.filled->icon()), ZuvIcon::Save);
}

// A focus mark paints the focused button in the appearance's colour; its icon takes the mark's
// text colour, and a new mark colour is taken at once.
TEST(ButtonStyle, UnderAFocusMarkTheIconTakesTheMarksTextColour)
{
    IconRow r;
    r.filled->setFocusPolicy(Qt::StrongFocus);
    zuvStyleButton(r.filled, ZuvActionLook::Filled, ZuvButtonFocusMark{QColor(0xff, 0xd5, 0x4f), QColor(0x20, 0x24, 0x2c)});
    r.window.activateWindow();
    r.filled->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.filled->hasFocus(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), QColor(0x20, 0x24, 0x2c)); }, 30000))
        << test::buttonIconInk(r.filled).name().toStdString();
    // Styling again while the button holds the focus applies the new text colour at once, without
    // a focus change.
    zuvStyleButton(r.filled, ZuvActionLook::Filled, ZuvButtonFocusMark{QColor(0x20, 0x40, 0x60), Qt::white});
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), Qt::white); }, 30000)) << test::buttonIconInk(r.filled).name().toStdString();
    r.filled->clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(r.filled), Qt::white); }, 30000)) << test::buttonIconInk(r.filled).name().toStdString();
}

// A module's own look: the icon goes with whatever colours its style sheet gives the label.
TEST(ButtonStyle, AnOwnLooksIconFollowsItsStyleSheet)
{
    IconRow r;
    auto* own = new QPushButton(zuvIcon(ZuvIcon::Send), QStringLiteral("Prihvati"), &r.window);
    r.window.layout()->addWidget(own);
    own->setStyleSheet(QStringLiteral("QPushButton { background: #1f5fa8; color: white; padding: 6px 16px; border: none; }"
                                      "QPushButton:disabled { background: #c5cfdb; color: #f4f6f9; }"));
    zuvDrawIconInLabelColour(own, true);
    own->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(own), Qt::white); }, 30000)) << test::buttonIconInk(own).name().toStdString();
    // No second call to zuvDrawIconInLabelColour() is needed: the tint reads the button's palette
    // at each paint and sees the new label colour.
    own->setStyleSheet(QStringLiteral("QPushButton { background: #1f5fa8; color: #ffd54f; padding: 6px 16px; border: none; }"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(own), QColor(0xff, 0xd5, 0x4f)); }, 30000)) << test::buttonIconInk(own).name().toStdString();
    zuvDrawIconInLabelColour(own, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(test::buttonIconInk(own), plainIconColour()); }, 30000)) << test::buttonIconInk(own).name().toStdString();
}

TEST(ButtonStyle, AMinimumTextWidthWidensAShortLabel)
{
    Row r;
    auto* shortOne = new QPushButton(QStringLiteral("Da"), &r.window);
    r.window.layout()->addWidget(shortOne);
    zuvStyleButton(shortOne, ZuvActionLook::Text, std::nullopt, 56);
    shortOne->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortOne->isVisible() && shortOne->width() > 0; }, 30000));
    // min-width counts the contents alone, so the 16 pixel padding on each side comes on top: 56 +
    // 32 = 88. The 2 pixel borders are left out of this lower bound.
    EXPECT_GE(shortOne->width(), 56 + 2 * 16);
}

} // namespace
} // namespace zuv
