// Moving a help table in its document: onto its own place only its layout changes, elsewhere it
// goes to the start of the target line, taking its line break along when it stood alone.

#include "ui/help/zuv_help_table_position.h"

#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_rich_text.h"

#include <QTextDocument>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The document with "T" for the table.
QString shown(const ZuvRichTextController& controller)
{
    QString text = controller.delta().plainText();
    text.replace(QChar(0xFFFC), u'T');
    return text;
}

ZuvDelta document(const QString& before, const QString& after)
{
    return ZuvDelta().insert(before).insertEmbed(ZuvHelpTable::empty(1, 1).embed()).insert(after);
}

TEST(ZuvMovePositionedTable, GoesToTheTargetLineOrOnlyTakesItsOffsetsOnItsOwnPlace)
{
    struct Case
    {
        const char* before;
        const char* after;
        qsizetype to;
        const char* text;
        qsizetype offset;
    };
    const Case cases[] = {
        {"a\n", "\nb\nc\n", 2, "a\nT\nb\nc\n", 2},  // onto itself
        {"a\n", "\nb\nc\n", 3, "a\nT\nb\nc\n", 2},  // onto the place right after it
        {"a\n", "\nb\nc\n", 6, "a\nb\nT\nc\n", 4},  // down: alone on its line, its break goes along
        {"a\n", "\nb\nc\n", 0, "T\na\nb\nc\n", 0},  // up to the first line
        {"a\n", "\n", 0, "T\na\n\n", 0},             // its break ends the document and stays
        {"a ", "\nb\n", 4, "a \nT\nb\n", 3},         // not alone: only the table goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZuvRichTextController controller;
        controller.load(document(QString::fromUtf8(c.before), QString::fromUtf8(c.after)));
        const qsizetype from = controller.delta().plainText().indexOf(QChar(0xFFFC));
        ZuvHelpImageLayout layout;
        layout.x = 12;
        layout.y = 5;
        const qsizetype moved = zuvMovePositionedTable(&controller, from, c.to, layout);
        EXPECT_EQ(moved, c.offset);
        EXPECT_EQ(shown(controller), QString::fromUtf8(c.text));
        const ZuvDelta at = controller.delta().slice(moved, moved + 1);
        ASSERT_FALSE(at.isEmpty());
        ASSERT_TRUE(at.ops().front().isEmbed());
        const ZuvDocValue* style = at.ops().front().attributes.find(QStringLiteral("style"));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->textForm(), layout.style());
        // The move is one undo step.
        controller.document()->undo();
        EXPECT_EQ(shown(controller).remove(u'T'), QString::fromUtf8(c.before) + QString::fromUtf8(c.after));
    }
}

TEST(ZuvMovePositionedTable, WithoutATableAtItsPlaceNothingChanges)
{
    ZuvRichTextController controller;
    controller.load(document(QStringLiteral("a\n"), QStringLiteral("\nb\n")));
    EXPECT_EQ(zuvMovePositionedTable(&controller, 0, 4, ZuvHelpImageLayout()), 0);
    EXPECT_EQ(shown(controller), QStringLiteral("a\nT\nb\n"));
    EXPECT_EQ(zuvLineStart(QStringLiteral("a\nbc\n"), 3), 2);
    EXPECT_EQ(zuvLineStart(QStringLiteral("a\nbc\n"), 0), 0);
    EXPECT_EQ(zuvLineStart(QStringLiteral("a\nbc\n"), 2), 2);
}

} // namespace
} // namespace zuv
