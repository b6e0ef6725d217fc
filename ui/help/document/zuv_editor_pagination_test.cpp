/*
 * Checks where split cuts a document: at form feeds, at the height limit, between the lines of an
 * overlong paragraph and around a tall picture. Heights are either planted in a rendered cache,
 * which makes the cuts exact, or left to the real text layout, where the tests mostly check
 * relations between pages. The bound on the height cache is tested too.
 */
#include "ui/help/document/zuv_editor_pagination.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

// Stands in the global namespace, where QString lives, so that argument-dependent lookup finds it
// when GoogleTest prints a failure.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zuv {
namespace {

using namespace ZuvEditorPagination;

ZuvDelta text(const QString& plain)
{
    ZuvDelta d;
    d.insert(plain);
    return d;
}

struct Cut
{
    qsizetype start;
    qsizetype length;
    bool appended;
};

std::vector<Cut> cuts(const std::vector<ZuvEditorPage>& pages)
{
    std::vector<Cut> out;
    for (const ZuvEditorPage& page : pages)
        out.push_back({page.start, page.length, page.appendedNewline});
    return out;
}

bool operator==(const Cut& a, const Cut& b) { return a.start == b.start && a.length == b.length && a.appended == b.appended; }
void PrintTo(const Cut& c, std::ostream* out) { *out << "{" << c.start << "," << c.length << "," << c.appended << "}"; }

// Starts with an empty estimate cache on each call, so no result depends on an earlier one.
std::vector<ZuvEditorPage> paginate(const ZuvDelta& master, const ZuvHeightCache& rendered = ZuvHeightCache(kRenderedCapacity))
{
    ZuvHeightCache estimates(kEstimateCapacity);
    return split(master, estimates, rendered);
}

TEST(ZuvEditorPagination, FormFeedsEndPagesAndPagesCoverTheMaster)
{
    struct Case
    {
        const char16_t* text;
        std::vector<Cut> pages;
    };
    const Case cases[] = {
        {u"\n", {{0, 1, false}}},
        // Page break typed after "A": LF FF LF; page two begins with the empty paragraph.
        {u"A\n\f\nB\n", {{0, 3, true}, {3, 3, false}}},
        // Two page-break lines in a row.
        {u"\n\f\n\f\n", {{0, 2, true}, {2, 2, true}, {4, 1, false}}},
        // A form feed right after text ends the page after it; the rest of the line follows.
        {u"ab\fcd\n", {{0, 3, true}, {3, 3, false}}},
    };
    for (const Case& c : cases) {
        const QString plain = QString::fromUtf16(c.text);
        const auto pages = paginate(text(plain));
        EXPECT_EQ(cuts(pages), c.pages) << plain.toStdString();
        QString joined;
        for (const ZuvEditorPage& page : pages) {
            QString own = page.delta.plainText();
            EXPECT_TRUE(own.endsWith(u'\n'));
            // The appended line feed belongs to the page alone; with it removed, the pages joined
            // in order must give back the master.
            if (page.appendedNewline)
                own.chop(1);
            joined += own;
        }
        EXPECT_EQ(joined, plain);
    }
    const auto none = paginate(ZuvDelta());
    EXPECT_EQ(cuts(none), (std::vector<Cut>{{0, 1, false}}));
    EXPECT_EQ(none.front().delta.plainText(), QStringLiteral("\n"));
}

TEST(ZuvEditorPagination, TheLimitIsInclusiveAndRenderedHeightsBeatEstimates)
{
    const ZuvDelta master = text(QStringLiteral("one\ntwo\nthree\n"));
    // The slices are the three paragraphs with their line feeds: 4 units at 0, 4 at 4 and 6 at 8.
    auto rendered = [&](double first, double second, double third) {
        ZuvHeightCache cache(kRenderedCapacity);
        cache.store(renderedKey(0, master.slice(0, 4)), first);
        cache.store(renderedKey(4, master.slice(4, 8)), second);
        cache.store(renderedKey(8, master.slice(8, 14)), third);
        return cache;
    };
    // 400 + 300 + 45.89 is exactly the limit of 745.89 and still fits; 45.9 exceeds it and sends
    // the third paragraph, at offset 8, to a second page.
    EXPECT_EQ(paginate(master, rendered(400, 300, 45.89)).size(), 1u);
    EXPECT_EQ(cuts(paginate(master, rendered(400, 300, 45.9))), (std::vector<Cut>{{0, 8, false}, {8, 6, false}}));
    // A height measured at another offset is not taken: the short estimates fit on one page.
    ZuvHeightCache moved(kRenderedCapacity);
    // The second paragraph starts at 4, so a key for 5 must miss. Were the 700 taken, 100 + 700
    // would pass the limit and make two pages.
    moved.store(renderedKey(5, master.slice(4, 8)), 700);
    moved.store(renderedKey(0, master.slice(0, 4)), 100);
    EXPECT_EQ(paginate(master, moved).size(), 1u);
}

TEST(ZuvEditorPagination, AParagraphTallerThanAPageIsCutBetweenLines)
{
    QString words;
    for (int i = 0; i < 1200; ++i)
        words += QStringLiteral("reč%1 ").arg(i);
    const QString plain = QStringLiteral("uvod\n") + words + QStringLiteral("\nkraj\n");
    const auto pages = paginate(text(plain));
    ASSERT_GE(pages.size(), 3u);
    // The long paragraph starts on a page of its own and every later page starts at a line start.
    EXPECT_EQ(pages[0].start, 0);
    EXPECT_EQ(pages[1].start, 5);
    for (size_t i = 1; i < pages.size(); ++i) {
        EXPECT_GT(pages[i].length, 0);
        EXPECT_EQ(pages[i].start, pages[i - 1].start + pages[i - 1].length);
        // Page 1 follows a line feed and pages beyond the words are outside the long paragraph; in
        // between, a line wrapped at a word boundary comes right after a space.
        if (i > 1 && pages[i].start < 5 + words.size())
            EXPECT_EQ(plain[pages[i].start - 1], u' ') << "a page starts inside a word";
    }
    EXPECT_EQ(pages.back().start + pages.back().length, plain.size());
}

TEST(ZuvEditorPagination, TallEmbedsStayWholeAndTheEstimateCacheIsBounded)
{
    ZuvDelta master;
    master.insert(QStringLiteral("pre\n"));
    ZuvDocMap image;
    // A 1 × 10 picture at full width is ten text widths tall.
    QImage picture(10, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    image.set(QStringLiteral("image"), QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    ZuvDocMap style;
    style.set(QStringLiteral("style"), QStringLiteral("width:100.00%"));
    master.insertEmbed(image, style).insert(QStringLiteral("\npost\n"));
    // The picture is one unit and shares its paragraph with the line feed after it, hence {4, 2}.
    // At about 5152.8 points it exceeds the limit many times over, yet it gets one uncut page, and
    // "post" moves to the next.
    EXPECT_EQ(cuts(paginate(master)), (std::vector<Cut>{{0, 4, false}, {4, 2, false}, {6, 5, false}}));

    ZuvHeightCache small(3);
    for (int i = 0; i < 5; ++i)
        small.store(QString::number(i), i);
    // Storing 0 to 4 with room for three drops 0 and then 1, leaving 2, 3 and 4.
    EXPECT_EQ(small.size(), 3);
    EXPECT_FALSE(small.contains(QStringLiteral("1")));
    EXPECT_TRUE(small.contains(QStringLiteral("4")));

    ZuvHeightCache estimates(kEstimateCapacity);
    QString many;
    // The 2100 paragraphs all differ, so each needs its own estimate; with room for 2048 the first
    // 52 are dropped, "p0" among them.
    for (int i = 0; i < 2100; ++i)
        many += QStringLiteral("p%1\n").arg(i);
    split(text(many), estimates, ZuvHeightCache(kRenderedCapacity));
    EXPECT_EQ(estimates.size(), kEstimateCapacity);
    EXPECT_FALSE(estimates.contains(contentKey(text(QStringLiteral("p0\n")))));
}

} // namespace
} // namespace zuv
