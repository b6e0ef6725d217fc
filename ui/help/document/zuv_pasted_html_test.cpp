// A paste from another program read into a piece of a rich document.

#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_pasted_html.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

QByteArray json(const ZuvDelta& piece)
{
    return zuvDocJson(ZuvDocValue(piece.toDocument()));
}

TEST(ZuvPastedHtml, FormatsComeInAsTheDocumentKeepsThem)
{
    const ZuvPastedPiece pasted =
        zuvPastedPiece(QStringLiteral("<p><b>Jako</b> i <i>koso</i> <a href=\"https://zuv.example/\">veza</a></p>"), QStringLiteral("Jako i koso veza"));
    EXPECT_FALSE(pasted.flattened);
    EXPECT_EQ(pasted.piece.plainText(), QStringLiteral("Jako i koso veza"));
    const QByteArray written = json(pasted.piece);
    EXPECT_TRUE(written.contains("\"bold\":true")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"italic\":true")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"link\":\"https://zuv.example/\"")) << written.toStdString();
}

// Telling how deep a paste nests looks at each character about once: 300 nested tags come in as
// their text, and a text of 50,000 "<a" without a '>' is looked through in one pass (it was once
// looked through again from every '<', two and a half billion characters).
TEST(ZuvPastedHtml, HowDeepAPasteNestsIsToldInOnePass)
{
    const QString deep = QStringLiteral("<b>").repeated(300) + QStringLiteral("duboko") + QStringLiteral("</b>").repeated(300);
    qint64 before = zuvPastedHtmlCharactersRead();
    const ZuvPastedPiece flattened = zuvPastedPiece(deep, std::nullopt);
    EXPECT_TRUE(flattened.flattened);
    EXPECT_EQ(flattened.piece.plainText(), QStringLiteral("duboko"));
    EXPECT_FALSE(json(flattened.piece).contains("bold"));
    EXPECT_LE(zuvPastedHtmlCharactersRead() - before, 2 * deep.size());

    const QString open = QStringLiteral("<a").repeated(50000);
    before = zuvPastedHtmlCharactersRead();
    const ZuvPastedPiece unclosed = zuvPastedPiece(open, QStringLiteral("a"));
    EXPECT_FALSE(unclosed.flattened);
    EXPECT_LE(zuvPastedHtmlCharactersRead() - before, 2 * open.size());
}

} // namespace
} // namespace zuv
