/*
 * Renders icons of the set to images and judges them by their pixels, after checking that the
 * loaded font holds the glyphs it is asked for. zuvIcon makes the icon, QIcon::pixmap has its
 * engine paint at a given size and mode, and inkOf reduces the result to a share of drawn pixels
 * and an average colour. Outlined forms are measured against the filled glyph at the same size.
 * The expected colours come from the application's palette, so a QApplication must exist before a
 * test runs.
 */
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_icon_outline.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPalette>
#include <QRawFont>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The share of pixels of an image that are drawn (not transparent), and their average colour.
struct Ink
{
    // From 0 for a blank image to 1 for one drawn all over.
    double share = 0;
    // Stays an invalid colour when no pixel counts as drawn.
    QColor colour;
};

// The image needs at least one pixel: without any, the share is 0.0 / 0, which is not a number and
// fails each comparison made with it.
Ink inkOf(const QImage& image)
{
    int drawn = 0;
    long r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint antialiased edge pixels are left out, so a thin shape has a smaller share here
            // than the area it covers.
            if (c.alpha() > 200) {
                ++drawn;
                r += c.red();
                g += c.green();
                b += c.blue();
            }
        }
    Ink ink;
    ink.share = double(drawn) / (image.width() * image.height());
    if (drawn)
        ink.colour = QColor(int(r / drawn), int(g / drawn), int(b / drawn));
    return ink;
}

// The list is written by hand, so a glyph added to the set is checked only once it is named here
// too. Repeated entries do no harm.
TEST(ZuvIcon, TheShippedFontHoldsEveryGlyphOfTheSet)
{
    // An empty family would make QFont settle on some default font, and the checks below would
    // then judge that one.
    ASSERT_FALSE(zuvIconFontFamily().isEmpty());
    // A QRawFont stands for one physical font, so a character that drawn text would borrow from a
    // fallback font counts as missing.
    const QRawFont raw = QRawFont::fromFont(QFont(zuvIconFontFamily()));
    ASSERT_TRUE(raw.isValid());
    for (ZuvIcon glyph : {ZuvIcon::Search, ZuvIcon::Print, ZuvIcon::Pdf, ZuvIcon::Email, ZuvIcon::Calendar,
                          ZuvIcon::Play, ZuvIcon::Download, ZuvIcon::Clear, ZuvIcon::Sync, ZuvIcon::Stop,
                          ZuvIcon::Refresh, ZuvIcon::Exit, ZuvIcon::Logout, ZuvIcon::Bank, ZuvIcon::Lorry,
                          ZuvIcon::BrokenImage, ZuvIcon::Check, ZuvIcon::CheckBox, ZuvIcon::FolderOpen,
                          ZuvIcon::Send, ZuvIcon::Delete, ZuvIcon::Close, ZuvIcon::Replay, ZuvIcon::Calculator,
                          ZuvIcon::Camera, ZuvIcon::QrCode, ZuvIcon::Photo, ZuvIcon::Inventory, ZuvIcon::Box, ZuvIcon::StackedBoxes,
                          ZuvIcon::ChevronRight, ZuvIcon::Settings, ZuvIcon::Back, ZuvIcon::Parcel, ZuvIcon::Help,
                          ZuvIcon::Info, ZuvIcon::Warning, ZuvIcon::Error, ZuvIcon::Edit, ZuvIcon::Add,
                          ZuvIcon::Save, ZuvIcon::ZoomOut, ZuvIcon::Wallet, ZuvIcon::PointOfSale, ZuvIcon::ReceiptLong,
                          ZuvIcon::MenuBook, ZuvIcon::Cards, ZuvIcon::ManageAccounts, ZuvIcon::PersonPin, ZuvIcon::OpenInNew,
                          ZuvIcon::ThumbUp, ZuvIcon::ThumbDown, ZuvIcon::Return, ZuvIcon::Block,
                          ZuvIcon::FitScreen, ZuvIcon::FullScreenExit, ZuvIcon::ZoomIn, ZuvIcon::Undo,
                          ZuvIcon::Code, ZuvIcon::ArrowDown, ZuvIcon::ArrowDropDown, ZuvIcon::ArrowRight,
                          ZuvIcon::BugReport, ZuvIcon::CropSquare, ZuvIcon::DragIndicator, ZuvIcon::FilterNone,
                          ZuvIcon::FormatAlignCenter, ZuvIcon::FormatAlignLeft, ZuvIcon::FormatAlignRight,
                          ZuvIcon::FullScreen, ZuvIcon::Menu, ZuvIcon::Minimize, ZuvIcon::OpenWith,
                          ZuvIcon::RadioUnchecked, ZuvIcon::ExpandMore, ZuvIcon::ExpandLess, ZuvIcon::CheckBoxBlank,
                          ZuvIcon::BulletedList, ZuvIcon::FormatAlignJustify, ZuvIcon::FormatIndentDecrease,
                          ZuvIcon::FormatIndentIncrease, ZuvIcon::VerticalAlignBottom, ZuvIcon::VerticalAlignTop, ZuvIcon::FilterOff,
                          ZuvIcon::WebAsset, ZuvIcon::StarBorder, ZuvIcon::ToggleOn, ZuvIcon::ViewAgenda,
                          ZuvIcon::Bank, ZuvIcon::ReceiptLong, ZuvIcon::Tune, ZuvIcon::SouthEast, ZuvIcon::Alarm,
                          ZuvIcon::AspectRatio, ZuvIcon::Wallpaper, ZuvIcon::MoreHorizontal, ZuvIcon::MarkUnread,
                          ZuvIcon::NetworkCheck, ZuvIcon::InsertPageBreak, ZuvIcon::HelpOutline, ZuvIcon::Share, ZuvIcon::CloudUpload, ZuvIcon::CalendarMonth,
                          ZuvIcon::Hourglass})
        EXPECT_TRUE(raw.supportsCharacter(char32_t(glyph))) << std::hex << unsigned(glyph);
}

// Runs four combinations of colour and mode through the engine's colourFor at two sizes. Being
// disabled wins over the icon's own colour, so both disabled cases expect the same grey.
TEST(ZuvIcon, DrawsInThePaletteTextColourGreyedWhenDisabledOrInItsOwnColour)
{
    const QColor text = QApplication::palette().color(QPalette::ButtonText);
    const QColor greyed = QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
    struct Case
    {
        const char* name;
        // Invalid means none was chosen, and the palette decides.
        QColor colour;
        QIcon::Mode mode;
        QColor expected;
    };
    const Case cases[] = {
        {"theme text", QColor(), QIcon::Normal, text},
        {"disabled", QColor(), QIcon::Disabled, greyed},
        {"own colour", QColor(0xc6, 0x28, 0x28), QIcon::Normal, QColor(0xc6, 0x28, 0x28)},
        {"own colour disabled", QColor(0xc6, 0x28, 0x28), QIcon::Disabled, greyed},
    };
    for (const Case& c : cases) {
        for (int side : {16, 48}) {
            const QImage image = zuvIcon(ZuvIcon::Stop, c.colour).pixmap(QSize(side, side), c.mode).toImage();
            // Stops before the ink is measured if the engine returned another size, as the share
            // would then be of a different box.
            ASSERT_EQ(image.size(), QSize(side, side)) << c.name;
            const Ink ink = inkOf(image);
            // A filled square of half the side: a quarter of the box is ink.
            EXPECT_GT(ink.share, 0.2) << c.name << " at " << side;
            // Each channel may be off by 24: for the own colour's red, 0xc6 or 198, an average
            // from 174 to 222 passes.
            EXPECT_LE(std::abs(ink.colour.red() - c.expected.red()), 24) << c.name;
            EXPECT_LE(std::abs(ink.colour.green() - c.expected.green()), 24) << c.name;
            EXPECT_LE(std::abs(ink.colour.blue() - c.expected.blue()), 24) << c.name;
        }
    }
}

// An outlined form is its filled glyph's edge: ink within the filled glyph's outline and never more
// of it, the middle of a wide part left empty, in the same colours, and a button can tell which
// form it shows. Glyphs made of thin parts (a bank's columns, a receipt's frame) stay as they are.
TEST(ZuvIcon, AnOutlinedFormDrawsTheFilledGlyphsEdgeOnly)
{
    const QColor greyed = QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
    const QColor own(0xc6, 0x28, 0x28);
    // Glyphs with parts wide enough to be hollowed out. Bank, ReceiptLong and Groups are drawn
    // below as well but are not held to losing ink.
    const QList<ZuvIcon> hollow = {ZuvIcon::Warehouse, ZuvIcon::People,     ZuvIcon::Box,      ZuvIcon::Wallet,
                                   ZuvIcon::Settings,  ZuvIcon::ViewAgenda, ZuvIcon::ToggleOn, ZuvIcon::Description};
    for (const ZuvIcon filled : {ZuvIcon::Warehouse, ZuvIcon::People, ZuvIcon::Box, ZuvIcon::Bank, ZuvIcon::ReceiptLong, ZuvIcon::Wallet,
                                 ZuvIcon::Groups, ZuvIcon::Settings, ZuvIcon::ViewAgenda, ZuvIcon::ToggleOn, ZuvIcon::Description}) {
        // Only the marker bit is added: Box, 0xe1a1, becomes 0x20e1a1.
        const ZuvIcon outlined = zuvOutlined(filled);
        const unsigned point = unsigned(filled);
        // The line is a twelfth of the side: about 1.8 px at 22 and 4 px at 48.
        for (int side : {22, 48}) {
            const QImage line = zuvIcon(outlined, own).pixmap(QSize(side, side)).toImage();
            const QImage whole = zuvIcon(filled, own).pixmap(QSize(side, side)).toImage();
            int lineInk = 0;
            int wholeInk = 0;
            // Starts as a null rectangle; uniting that with the first pixel gives just the pixel.
            QRect wholeBox;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    lineInk += line.pixelColor(x, y).alpha() > 128 ? 1 : 0;
                    wholeInk += whole.pixelColor(x, y).alpha() > 128 ? 1 : 0;
                    // Even the faintest pixel widens the box, whereas ink needs more than half
                    // opacity, so soft edges are not mistaken for ink outside the glyph.
                    if (whole.pixelColor(x, y).alpha() > 0)
                        wholeBox |= QRect(x, y, 1, 1);
                }
            int outside = 0;
            // One pixel of slack on each side allows for the line and the filled text being
            // rasterised by different routes.
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    outside += line.pixelColor(x, y).alpha() > 128 && !wholeBox.adjusted(-1, -1, 1, 1).contains(x, y) ? 1 : 0;
            // Integer bounds around the filled glyph's ink: with 1000 filled pixels the line needs
            // more than 200, may have up to 1050, and for a hollow glyph must stay under 900.
            EXPECT_GT(lineInk, wholeInk / 5) << std::hex << point << " at " << std::dec << side;
            EXPECT_LE(lineInk, wholeInk * 21 / 20) << std::hex << point << " at " << std::dec << side << ": never bolder";
            if (hollow.contains(filled))
                EXPECT_LT(lineInk, wholeInk * 9 / 10) << std::hex << point << " at " << std::dec << side << ": the middle is empty";
            EXPECT_EQ(outside, 0) << std::hex << point << " at " << std::dec << side;
            const Ink ink = inkOf(line);
            EXPECT_LE(std::abs(ink.colour.red() - own.red()), 24) << std::hex << point;
            EXPECT_LE(std::abs(ink.colour.green() - own.green()), 24) << std::hex << point;
        }
        // The own colour must give way to the palette's grey in the outlined form too, which
        // paints through a separate path from the filled one.
        const Ink disabled = inkOf(zuvIcon(outlined, own).pixmap(QSize(24, 24), QIcon::Disabled).toImage());
        EXPECT_LE(std::abs(disabled.colour.red() - greyed.red()), 24) << std::hex << point;
        // The glyph travels in the icon's name as a hexadecimal number, marker bit included: an
        // outlined Box is named "zuv-icon:20e1a1" and is parsed back from that.
        EXPECT_EQ(zuvIconGlyph(zuvIcon(outlined)), outlined) << std::hex << point;
        // The text form drops the marker bit, so both forms give the same character.
        EXPECT_EQ(zuvIconText(outlined), zuvIconText(filled));
    }
}

// Guards against glyphs that all come out blank or as the same placeholder shape.
TEST(ZuvIcon, DifferentGlyphsDrawDifferentPictures)
{
    const QImage search = zuvIcon(ZuvIcon::Search).pixmap(QSize(24, 24)).toImage();
    const QImage print = zuvIcon(ZuvIcon::Print).pixmap(QSize(24, 24)).toImage();
    // More than 5% of 24 x 24 = 576 pixels, so at least 29 must be drawn.
    EXPECT_GT(inkOf(search).share, 0.05);
    EXPECT_NE(search, print);
    // An icon with an engine is not null even if it paints nothing, so the ink check above is what
    // shows that it draws.
    EXPECT_FALSE(zuvIcon(ZuvIcon::Search).isNull());
}

} // namespace
} // namespace zuv
