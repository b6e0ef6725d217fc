/*
 * Runs a rich text controller through loading, editing, undo, table writes, position queries and
 * page breaks, and measures and paints picture embeds straight into images. Text becomes a delta
 * through doc, goes in by load, apply, replace or writeTable, and is compared as JSON with what
 * the controller gives back. Edits are reported by the changed signal on a later turn of the event
 * loop, so the tests run processEvents before they expect a report. No controller is shared
 * between tests, so their order does not matter.
 */
#include "ui/help/zuv_rich_text.h"
#include "ui/help/document/zuv_help_table.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

// Stands outside zuv because gtest looks a PrintTo up in the namespace of the printed type, and
// QString is in the global one. Without it a failed comparison would not show the text in readable
// form.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zuv {
namespace {

ZuvDelta doc(const char* text) { return ZuvDelta::fromDocument(zuvParseDocJson(QByteArray(text)).list()); }
// Deltas are compared as their JSON bytes, so texts, attributes and the split into operations all
// have to agree, and a failure prints something readable.
QByteArray written(const ZuvDelta& delta) { return zuvDocJson(ZuvDocValue(delta.toDocument())); }

// Samples that the first two tests load and turn into one another: a bare line feed, letters
// outside ASCII with a surrogate pair, line attributes, pictures side by side, and a form feed on
// its own line. Each ends in a line feed.
const char* const kDocuments[] = {
    R"([{"insert":"\n"}])",
    R"([{"insert":"Čačak "},{"insert":"😀 podebljano","attributes":{"bold":true,"color":"#C62828"}},{"insert":"\n"}])",
    R"([{"insert":"Naslov"},{"insert":"\n","attributes":{"header":1}},{"insert":"a) prvo"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"kraj\n"}])",
    R"([{"insert":"pre "},{"insert":{"image":"data:image/png;base64,AA=="},"attributes":{"style":"width:40.00%"}},{"insert":{"image":"x"}},{"insert":" posle\n"}])",
    R"([{"insert":"A\n\f\nB"},{"insert":"\n","attributes":{"align":"center"}}])",
};

TEST(ZuvRichTextController, ADocumentReadsBackExactlyWithOnePositionPerUnit)
{
    ZuvRichTextController controller;
    for (const char* text : kDocuments) {
        const ZuvDelta d = doc(text);
        controller.load(d);
        EXPECT_EQ(written(controller.delta()), written(d)) << text;
        EXPECT_EQ(controller.length(), d.length()) << text;
        // Loading is not an edit: were it undoable, the first undo would take the user back to an
        // empty document.
        EXPECT_FALSE(controller.document()->isUndoAvailable());
    }
}

TEST(ZuvRichTextController, ChangesApplyAsOneUndoStepAndAreReportedLaterWithTheContentBefore)
{
    ZuvRichTextController controller;
    QSignalSpy spy(&controller, &ZuvRichTextController::changed);
    // Pairs every sample with every sample, itself included: 5 × 5 = 25 changes.
    for (const char* from : kDocuments) {
        for (const char* to : kDocuments) {
            const ZuvDelta a = doc(from);
            const ZuvDelta b = doc(to);
            controller.load(a);
            // No turn of the event loop runs between the undo of the round before and this load,
            // so the single report expected below also shows that nothing left pending by that
            // round is delivered late.
            spy.clear();
            const ZuvDelta change = a.diff(b);
            controller.apply(change);
            EXPECT_EQ(written(controller.delta()), written(b)) << from << " -> " << to;
            // Nothing is reported within the edit, once on the next turn.
            EXPECT_EQ(spy.count(), 0);
            QCoreApplication::processEvents();
            // A sample paired with itself may give an empty change, for which there is no report
            // and no undo step to look at.
            if (!change.isEmpty()) {
                // Stops the test here if the report is missing, since the reads below index the
                // first entry of the spy.
                ASSERT_EQ(spy.count(), 1) << from << " -> " << to;
                // Argument 0 is the change and argument 1 the content before it. Composing the two
                // must give the new content, so a receiver needs nothing else to follow the
                // document.
                const ZuvDelta reported = spy.at(0).at(0).value<ZuvDelta>();
                const ZuvDelta before = spy.at(0).at(1).value<ZuvDelta>();
                EXPECT_EQ(written(before), written(a));
                EXPECT_EQ(written(before.compose(reported)), written(b));
                controller.document()->undo();
                EXPECT_EQ(written(controller.delta()), written(a)) << "undo of " << from << " -> " << to;
            }
        }
    }
}

TEST(ZuvRichTextController, TypingIsReportedOncePerTurnAndQuietChangesNotAtAll)
{
    ZuvRichTextController controller;
    controller.load(doc(R"([{"insert":"ab\n"}])"));
    QSignalSpy spy(&controller, &ZuvRichTextController::changed);
    QTextCursor cursor(controller.document());
    // Position 1 lies between "a" and "b" of "ab", so the expected report is a retain of 1
    // followed by the inserted text.
    cursor.setPosition(1);
    cursor.insertText(QStringLiteral("č"));
    cursor.insertText(QStringLiteral("😀"));
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    const ZuvDelta typed = spy.at(0).at(0).value<ZuvDelta>();
    // Two separate insertions within one turn come out as a single insert operation after the
    // retain, not as one operation for each call.
    ASSERT_EQ(typed.ops().size(), 2u);
    EXPECT_EQ(typed.ops()[0].count, 1);
    EXPECT_EQ(typed.ops()[1].text, QStringLiteral("č😀"));
    EXPECT_EQ(controller.delta().plainText(), QStringLiteral("ač😀b\n"));
    spy.clear();
    ZuvDocMap bold;
    bold.set(QStringLiteral("bold"), true);
    // The second argument makes the change quiet: it reaches the document, as the last check
    // shows, but no changed signal follows.
    controller.apply(ZuvDelta().retain(1, bold), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(written(controller.delta()), QByteArray(R"([{"insert":"a","attributes":{"bold":true}},{"insert":"č😀b\n"}])"));
}

TEST(ZuvRichTextController, ATableWrittenBackOnEveryKeystrokeIsOneQuietUndoStep)
{
    ZuvRichTextController controller;
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    controller.load(ZuvDelta().insert(QStringLiteral("pre\n")).insertEmbed(table.embed(), [] {
        ZuvDocMap style;
        style.set(QStringLiteral("style"), QStringLiteral("width:100.00%"));
        return style;
    }()).insert(QStringLiteral("\n")));
    // Taken before the "x" goes in, because the single undo at the end has to lead back to exactly
    // this content.
    const QByteArray before = written(controller.delta());
    controller.apply(ZuvDelta().insert(QStringLiteral("x")));
    // The spy is attached after the "x" was applied and still catches its report, because the
    // report waits for the next turn of the event loop.
    QSignalSpy spy(&controller, &ZuvRichTextController::changed);
    for (const char* typed : {"a", "ab", "abc"}) {
        ZuvDocMap cell;
        cell.set(QStringLiteral("insert"), QString::fromLatin1(typed) + QStringLiteral("\n"));
        table.rows[1][1] = ZuvDocList{ZuvDocValue(cell)};
        // The table stood at 4, after the four units of "pre\n"; the "x" typed at the front moved
        // it to 5. The last argument joins each write to the undo step before it, so three writes
        // add no steps of their own.
        controller.writeTable(5, table, true);
    }
    QCoreApplication::processEvents();
    // Only the typed "x" is reported; the table's write-backs are quiet.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<ZuvDelta>().ops().front().text, QStringLiteral("x"));
    const ZuvDelta after = controller.delta();
    // An embed takes up one position, so the range from 5 to 6 holds the table and nothing else.
    const ZuvDelta embed = after.slice(5, 6);
    ASSERT_TRUE(embed.ops().front().isEmbed());
    EXPECT_EQ(ZuvHelpTable::parse(*embed.ops().front().embed.map().find(QStringLiteral("help-table"))).rows[1][1].front().map().find(QStringLiteral("insert"))->text(),
              QStringLiteral("abc\n"));
    // The write replaces the table's content but must leave the attributes of the embed, here its
    // width style, as they were.
    EXPECT_EQ(embed.ops().front().attributes.find(QStringLiteral("style"))->text(), QStringLiteral("width:100.00%"));
    // The typing joined the last step: one undo takes back the "x" and the table's text.
    controller.document()->undo();
    EXPECT_EQ(written(controller.delta()), before);
}

TEST(ZuvRichTextController, GeometryAnswersForPositionsOfALaidOutView)
{
    ZuvRichTextController controller;
    controller.load(doc(R"([{"insert":"prvi red reči\ndrugi red\n"}])"));
    // Declared after the controller and so destroyed before it, while the document it displays
    // still exists.
    QTextEdit view;
    view.setDocument(controller.document());
    view.resize(400, 300);
    view.show();
    EXPECT_LT(ZuvRichTextController::caretRect(&view, 0).top(), ZuvRichTextController::caretRect(&view, 15).top());
    // The first paragraph takes positions 0 to 12 with its line feed at 13, so the second line
    // starts at 14. Its end, 23, is the position of its own line feed, which the range leaves out.
    EXPECT_EQ(ZuvRichTextController::lineRange(&view, 16), (std::pair<qsizetype, qsizetype>{14, 23}));
    // Position 10 is inside "reči", whose four letters stand at 9 to 12; the end of the range is
    // one past the last letter.
    EXPECT_EQ(ZuvRichTextController::wordAt(controller.document(), 10), (std::pair<qsizetype, qsizetype>{9, 13}));
    // Position 2 is two letters into the first line, and 14 + 2 = 16 is two letters into the
    // second. Going up from there has to lead back to 2.
    EXPECT_EQ(ZuvRichTextController::positionBelow(&view, 2), 16);
    EXPECT_EQ(ZuvRichTextController::positionAbove(&view, 16), 2);
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// Picture data that does not decode keeps its picture's box, framed and saying so, instead of an
// empty line; data that is no embedded picture at all keeps its one-line notice.
TEST(ZuvEmbedObject, APictureThatCannotBeDecodedIsDrawnAsItsBoxSayingSo)
{
    // Loads a delta that starts with a picture, has the embed object measure and paint it, and
    // returns its size with the number of pixel rows containing the notice colour.
    const auto drawn = [](const char* delta) {
        ZuvRichTextController controller;
        controller.load(doc(delta));
        QTextDocument* document = controller.document();
        document->setTextWidth(600);
        QTextCursor cursor(document);
        // A cursor's charFormat describes the character before it, so position 1 gives the format
        // of the embed at position 0.
        cursor.setPosition(1);
        const QTextFormat format = cursor.charFormat();
        ZuvEmbedObject object;
        const QSizeF size = object.intrinsicSize(document, 0, format);
        // Two pixels larger than the box each way, so that a frame drawn on its right or lower
        // edge is not cut off.
        QImage image(int(size.width()) + 2, int(size.height()) + 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        object.drawObject(&painter, QRectF(QPointF(0, 0), size), document, 0, format);
        painter.end();
        int redRows = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == QColor(0xc6, 0x28, 0x28)) {
                    ++redRows;
                    // One matching pixel is enough for a row. Counting on would turn the number of
                    // rows into a number of pixels.
                    break;
                }
            }
        }
        return std::pair{size, redRows};
    };
    const auto [broken, brokenRows] = drawn(R"([{"insert":{"image":"data:image/png;base64,AAAA"},"attributes":{"style":"width:40.00%"}},{"insert":"\n"}])");
    EXPECT_GT(broken.height(), 100) << "the picture's box, not a line";
    // The sides of the frame put the colour into each row of the box, whereas a line of text alone
    // would cover just a few rows. Two rows are allowed for rounding at the edges.
    EXPECT_GE(brokenRows, int(broken.height()) - 2) << "framed over its whole height";
    const auto [foreign, foreignRows] = drawn(R"([{"insert":{"image":"https://x/a.png"}},{"insert":"\n"}])");
    EXPECT_EQ(foreign.height(), 40);
    EXPECT_GT(foreignRows, 0);
}

TEST(ZuvEmbedObject, APictureBoxHoldsThePictureAtItsWidthAndOffsetsWithSideColumnsNeverNegative)
{
    const QFont font;
    struct Case
    {
        const char* what;
        ZuvHelpImageLayout layout;
        double available;
        QRectF picture;
    };
    ZuvHelpImageLayout half;
    ZuvHelpImageLayout lowered = half;
    lowered.y = 10;
    lowered.x = 20;
    // The second argument of imageBox is the picture's width divided by its height. With the
    // default width of 50 percent, 600 gives 300 × 150 and the fallback of 520 gives 260 × 130. In
    // the last case y = 10 gives 60, because y too is a percentage of the available width and not
    // of the height.
    const Case cases[] = {
        {"200 × 100 at 50 % of 600", half, 600, QRectF(0, 0, 300, 150)},
        {"no width offered counts as 520", half, 0, QRectF(0, 0, 260, 130)},
        {"y and x in percent of the width", lowered, 600, QRectF(120, 60, 300, 150)},
    };
    for (const Case& c : cases) {
        const auto box = ZuvEmbedObject::imageBox(c.layout, 2, c.available, font);
        EXPECT_EQ(box.picture, c.picture) << c.what;
        EXPECT_GE(box.height, c.picture.bottom()) << c.what;
        EXPECT_TRUE(box.left.isEmpty() && box.right.isEmpty()) << c.what;
    }

    // Text on both sides at width 40: the picture stays within x 8 to 52, and each column beside it
    // is what is left of the line less the gap.
    ZuvHelpImageLayout both;
    both.text = QStringLiteral("both");
    both.width = 40;
    both.left = QStringLiteral("levo");
    both.right = QStringLiteral("desno");
    // The first and last values lie outside the permitted 8 to 52, so they test that the offset is
    // held at both ends; 30 lies inside.
    for (double x : {0.0, 30.0, 90.0}) {
        both.x = x;
        const auto box = ZuvEmbedObject::imageBox(both, 2, 500, font);
        // At 500 wide one percent is 5, so the picture's left edge has to lie between 40 and 260.
        // With the edge at 40 and the picture 200 wide, the left column is 40 - 12 = 28 wide and
        // the right one runs from 252 to 500.
        EXPECT_GE(box.picture.left(), 8 * 5.0 - 0.001);
        EXPECT_LE(box.picture.left(), 52 * 5.0 + 0.001);
        EXPECT_NEAR(box.left.width(), box.picture.left() - 12, 0.001);
        EXPECT_NEAR(box.right.left(), box.picture.right() + 12, 0.001);
        EXPECT_NEAR(box.right.right(), 500, 0.001);
        EXPECT_GT(box.height, box.picture.height() - 1) << "side fields are at least three lines high";
    }

    // A side text wider than its room: the column is empty, never negative, and its text makes the
    // box no wider than the line.
    ZuvHelpImageLayout wide;
    wide.text = QStringLiteral("right");
    wide.width = 80;
    wide.x = 20;
    // At 300 wide, 80 percent from an offset of 20 percent asks for 60 to 300, which leaves
    // nothing on the right even before the gap of 12 is taken off.
    wide.right = QString(400, u'ž');
    const auto box = ZuvEmbedObject::imageBox(wide, 1, 300, font);
    EXPECT_GE(box.right.width(), 0);
    EXPECT_LE(box.right.right(), 300.001);
    EXPECT_LE(box.picture.right(), 300.001);
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// Writes that encode only the changed rows leave the same text a whole encoding gives, through
// edits in different rows, a row added and widths changed.
TEST(ZuvRichTextController, ATableWrittenRowByRowHoldsExactlyTheWholeTablesText)
{
    // Builds a cell as two operations, the text and a separate line feed, so that bold applies to
    // the text alone.
    const auto cellOf = [](const QString& text, bool bold = false) {
        ZuvDocMap operation;
        operation.set(QStringLiteral("insert"), text);
        if (bold) {
            ZuvDocMap attributes;
            attributes.set(QStringLiteral("bold"), true);
            operation.set(QStringLiteral("attributes"), std::move(attributes));
        }
        return ZuvDocList{ZuvDocValue(std::move(operation)), ZuvDocValue([] {
                              ZuvDocMap end;
                              end.set(QStringLiteral("insert"), QStringLiteral("\n"));
                              return end;
                          }())};
    };
    ZuvHelpTable table = ZuvHelpTable::empty(4, 3);
    table.widths = {2500.5, 3000.0, 3499.5};
    ZuvRichTextController controller;
    // "T\n" takes positions 0 and 1, so the table sits at 2, the position given to writeTable and
    // to the slice in stored.
    controller.load(ZuvDelta().insert(QStringLiteral("T\n")).insertEmbed(table.embed()).insert(QStringLiteral("\n")));
    const auto stored = [&controller] {
        const ZuvDelta now = controller.delta();
        return now.slice(2, 3).ops().front().embed.map().find(QStringLiteral("help-table"))->text();
    };
    // These run in order on the same table, and the order matters: the fifth edit writes to
    // rows[4], which exists only after the fourth has appended a row. Quotes, a backslash, a tab
    // and a surrogate pair exercise the escaping, and row 0 is edited twice to catch text kept
    // from an earlier write.
    const std::function<void(ZuvHelpTable&)> edits[] = {
        [&](ZuvHelpTable& t) { t.rows[0][0] = cellOf(QStringLiteral("Čačak \"navodnik\" \\ kosa")); },
        [&](ZuvHelpTable& t) { t.rows[3][2] = cellOf(QStringLiteral("😀 tab\tnovi"), true); },
        [&](ZuvHelpTable& t) { t.rows[0][0] = cellOf(QStringLiteral("opet prvi")); },
        [&](ZuvHelpTable& t) { t.rows.push_back(t.rows[1]); },
        [&](ZuvHelpTable& t) { t.rows[4][1] = cellOf(QStringLiteral("novi red")); },
        [&](ZuvHelpTable& t) { t.widths = {3000.0, 3000.0, 3000.0}; },
        [&](ZuvHelpTable& t) { t.rows[2][2] = cellOf(QString(600, u'x')); },
    };
    bool joined = false;
    for (const auto& edit : edits) {
        edit(table);
        controller.writeTable(2, table, joined);
        joined = true;
        // Checked after every edit, since a stale row could be covered up by a later write. The
        // second comparison goes through toJson, so the stored text is not measured against encode
        // alone.
        EXPECT_EQ(stored(), table.encode());
        EXPECT_EQ(stored().toUtf8(), zuvDocJson(table.toJson()));
    }
    EXPECT_EQ(ZuvHelpTable::parse(ZuvDocValue(stored())).rows.size(), 5u);
}

// On pages a form feed ends its page, wherever the document got it from; undo keeps the pages.
TEST(ZuvRichTextController, AFormFeedEndsItsPageAsLaidOutAndUndoKeepsThePages)
{
    ZuvRichTextController controller;
    controller.setPageBreaks(true);
    // High enough for the few short lines of each case, so a new page comes from a form feed and
    // not from text running over.
    controller.document()->setPageSize(QSizeF(400, 600));
    const struct
    {
        const char* document;
        std::vector<qsizetype> starts;
    } cases[] = {
        {R"([{"insert":"A\nB\n"}])", {0}},
        // The page-break command's line: the line feed closing it opens the next page.
        {R"([{"insert":"A\n\f\nB\n"}])", {0, 3}},
        // An office suite's break before a paragraph; none before the first one.
        {R"([{"insert":"a\n\fb\n"}])", {0, 3}},
        {R"([{"insert":"\fa\n"}])", {0}},
        // Text that ends in a form feed ends its page.
        {R"([{"insert":"A\f\nB\n"}])", {0, 2}},
        {R"([{"insert":"A\n\f\n\f\nB\n"}])", {0, 3, 5}},
        // Both breaks at once: an empty page holding the line feed and the second form feed.
        {R"([{"insert":"A\f\n\fB\n"}])", {0, 2, 4}},
        // One inside a paragraph ends its line there, and the rest opens the next page.
        {R"([{"insert":"Uvod\nA\fB\fC\n"}])", {0, 7, 10}},
        {R"([{"insert":"A\fB","attributes":{"bold":true}},{"insert":"\n","attributes":{"align":"center"}}])", {0, 2}},
    };
    // The starts are positions in the laid-out document, which can differ from those in the text.
    // In the "Uvod" case the form feeds stand at 6 and 8 of the text but the pages start at 7 and
    // 10, which fits one extra position after the first form feed. The content has to come back
    // without it.
    for (const auto& c : cases) {
        controller.load(doc(c.document));
        EXPECT_EQ(ZuvRichTextController::pageStarts(controller.document()), c.starts) << c.document;
        EXPECT_EQ(zuvDocJson(ZuvDocValue(controller.content().toDocument())), zuvDocJson(ZuvDocValue(doc(c.document).toDocument())))
            << "stored as it came: " << c.document;
    }
    controller.load(doc(R"([{"insert":"Prva Druga\n"}])"));
    // Inserted in front of "Druga", the three characters take positions 5, 6 and 7. The form feed
    // is at 6, so the second page starts at 7 with the line feed that closes its line.
    controller.replace(5, 5, ZuvDelta().insert(QStringLiteral("\n\f\n")));
    EXPECT_EQ(ZuvRichTextController::pageStarts(controller.document()), (std::vector<qsizetype>{0, 7}));
    controller.document()->undo();
    EXPECT_EQ(ZuvRichTextController::pageStarts(controller.document()), std::vector<qsizetype>{0});
    controller.document()->redo();
    EXPECT_EQ(ZuvRichTextController::pageStarts(controller.document()), (std::vector<qsizetype>{0, 7}));
    // Removing the form feed takes its page break along, in the same step.
    controller.replace(6, 7, ZuvDelta());
    // Only position 6, the form feed, was removed. Both line feeds remain, so they alone must not
    // keep the page apart.
    EXPECT_EQ(ZuvRichTextController::pageStarts(controller.document()), std::vector<qsizetype>{0});
    controller.document()->undo();
    EXPECT_EQ(ZuvRichTextController::pageStarts(controller.document()), (std::vector<qsizetype>{0, 7}));
}

} // namespace
} // namespace zuv
