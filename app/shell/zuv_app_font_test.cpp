#include "app/shell/zuv_app_font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A text drawn in a font, as pixels.
QImage drawn(const QFont& font)
{
    QLabel label(QStringLiteral("Aktivacija aplikacije: Pošalji zahtev, ŠĐČĆŽ šđčćž 0123"));
    label.setFont(font);
    label.resize(label.sizeHint());
    return label.grab().toImage();
}

// Each generic name gives the face the toolkit draws it with, by name: the same family, the same
// advances and the same pixels at a plain and a bold size.
TEST(AppFont, AGenericNameGivesTheFaceItIsDrawnWith)
{
    for (const char* generic : {"Sans Serif", "Serif", "Monospace"}) {
        SCOPED_TRACE(generic);
        const QString name = QString::fromLatin1(generic);
        const QString concrete = zuvConcreteFontFamily(name);
        EXPECT_NE(concrete, name);
        EXPECT_EQ(concrete, QFontInfo(QFont(name)).family());
        for (const auto& [pixels, weight] : {std::pair{12, QFont::Normal}, std::pair{22, QFont::Bold}}) {
            QFont genericFont(name);
            genericFont.setPixelSize(pixels);
            genericFont.setWeight(weight);
            QFont concreteFont(genericFont);
            concreteFont.setFamily(concrete);
            EXPECT_EQ(QFontMetrics(concreteFont).horizontalAdvance(QStringLiteral("Kod važi 5 minuta.")),
                      QFontMetrics(genericFont).horizontalAdvance(QStringLiteral("Kod važi 5 minuta.")));
            EXPECT_EQ(QFontMetrics(concreteFont).height(), QFontMetrics(genericFont).height());
            EXPECT_EQ(drawn(concreteFont), drawn(genericFont));
        }
    }
}

// The configuration and the database read on a thread of their own serve the same faces, also to a
// text measured while the database is read; starting or waiting again does nothing more.
TEST(AppFont, TheFontsReadBesideTheStartServeTheSameFaces)
{
    zuvStartFontConfiguration();
    zuvStartFontConfiguration();
    zuvAwaitFontConfiguration();
    zuvAwaitFontConfiguration();
    const QString face = zuvConcreteFontFamily(QStringLiteral("Sans Serif"));
    zuvFontApplicationMade();
    QFont bold(face);
    bold.setPixelSize(22);
    bold.setBold(true);
    const int advance = QFontMetrics(bold).horizontalAdvance(QStringLiteral("ZUV-WEB"));
    zuvAwaitFontDatabase();
    zuvAwaitFontDatabase();
    EXPECT_EQ(face, QFontInfo(QFont(QStringLiteral("Sans Serif"))).family());
    EXPECT_TRUE(QFontDatabase::families().contains(face));
    EXPECT_EQ(QFontMetrics(bold).horizontalAdvance(QStringLiteral("ZUV-WEB")), advance);
    EXPECT_GT(advance, 0);
}

// A family of its own, installed or not, is never looked up.
TEST(AppFont, AFamilyOfItsOwnStaysAsItIs)
{
    const QString installed = zuvConcreteFontFamily(QStringLiteral("Sans Serif"));
    EXPECT_EQ(zuvConcreteFontFamily(installed), installed);
    EXPECT_EQ(zuvConcreteFontFamily(QStringLiteral("Nepostojeći Font")), QStringLiteral("Nepostojeći Font"));
    EXPECT_EQ(zuvConcreteFontFamily(QString()), QString());
}

// The program's font keeps its size and draws the same texts, under the face's own name.
TEST(AppFont, TheProgramFontNamesItsFaceAtTheSameSize)
{
    const QFont before = QApplication::font();
    QFont generic(QStringLiteral("Sans Serif"));
    generic.setPointSizeF(9.5);
    QApplication::setFont(generic);
    const QImage genericText = drawn(QApplication::font());

    zuvUseConcreteAppFontFamily();
    const QFont now = QApplication::font();
    EXPECT_EQ(now.family(), zuvConcreteFontFamily(QStringLiteral("Sans Serif")));
    EXPECT_EQ(now.pointSizeF(), 9.5);
    EXPECT_EQ(drawn(now), genericText);

    // Once named, it stays.
    zuvUseConcreteAppFontFamily();
    EXPECT_EQ(QApplication::font(), now);
    QApplication::setFont(before);
}

} // namespace
