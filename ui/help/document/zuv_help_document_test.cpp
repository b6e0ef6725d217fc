/*
 * Exercises the help document code from the outside: JSON values, topic ids, image layouts,
 * tables, delta cleaning, the editor's layout and the RTF writer and reader. Most tests walk a
 * table of inputs with exact expected bytes, going through small helpers that parse JSON, write it
 * back, make PNG pictures and turn a thrown AppError into its message. One rich document is shared
 * by the round trip, the golden file and the outside tools, so changing it touches several tests
 * at once. Tests that need unrtf, pngcheck or soffice skip themselves when the program is missing.
 */
#include "testing/zuv_test_support.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_layout.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/document/zuv_help_topic_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <type_traits>
#include <utility>

// Failures show the texts themselves.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zuv {
namespace {

// Input goes through the document's own parser, so malformed JSON in a test throws AppError at
// this point and not where the value is used.
ZuvDocValue json(const char* text) { return zuvParseDocJson(QByteArray(text)); }
ZuvDocList delta(const char* text) { return json(text).list(); }
// Comparing written bytes is stricter than comparing meaning: the order of keys and the difference
// between 50 and 50.0 both show in the text.
QByteArray written(const ZuvDocList& list) { return zuvDocJson(ZuvDocValue(list)); }

// Runs the call and returns the message of the AppError it throws. The catch is by reference, so
// errors derived from AppError are covered too; an exception of another type passes through and
// fails the test that called.
QString failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const AppError& error) {
        return error.message();
    }
    // This marker is compared in both directions: tests that expect success want exactly this
    // text, and tests that only care that something was refused want anything else.
    return QStringLiteral("(no failure)");
}

// Makes a real PNG in memory. The format matters for the size-limit tests: 8000 x 4000 pixels take
// 4 MB in Format_Mono at one bit a pixel, but 128 MB in the default 32-bit format.
QByteArray pngBytes(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same form of URL that a document stores for an embedded picture, so the result can go
// straight into an image insert or into the layout functions.
QString pngUrl(int width, int height)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(width, height).toBase64());
}

// Expected texts below are what python3 writes: repr() for reals, json.dumps(separators=(",", ":"),
// ensure_ascii=False) for documents.
TEST(ZuvDocJson, RealsAreWrittenAsPythonWritesThemAndWholeNumbersStayWhole)
{
    // The cases sit on both sides of the points where Python changes notation: 0.0001 is still
    // written out while 1e-05 takes an exponent, and 1e15 is written out with ".0" while 1e16
    // becomes "1e+16". A real always keeps a point or an exponent, so it can't be mistaken for a
    // whole number when read again.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {50.0, "50.0"},     {0.1, "0.1"},         {1e-05, "1e-05"}, {0.0001, "0.0001"},
        {1e16, "1e+16"},    {1e15, "1000000000000000.0"},           {1.0 / 3, "0.3333333333333333"},
        {-2.5, "-2.5"},     {123.456, "123.456"}, {1.5e300, "1.5e+300"}, {0.0, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zuvPythonReal(c.value), QByteArray(c.text)) << c.text;

    // Must come back byte for byte: 50.0 and 50 stay different, "z" stays ahead of "c" because
    // keys are not sorted, the line break and quote are escaped again, and the accented letter is
    // written as itself and not as an escape.
    const char* text = "{\"a\":50.0,\"b\":50,\"z\":[1.5,\"x\\n\\\"\",true,null],\"c\":{\"é\":-0.25}}";
    EXPECT_EQ(zuvDocJson(json(text)), QByteArray(text));
    // The repeated "k" keeps its first place but takes its last value, so the front entry holds 3
    // and not 1.
    EXPECT_EQ(json("{\"k\":1,\"j\":2,\"k\":3}").map().entries().front().second, ZuvDocValue(3));
    // One fault each: a trailing comma, a missing colon, a leading zero, a point without digits,
    // an unknown escape, an unclosed list and a cut-off literal.
    for (const char* bad : {"[1,]", "{\"a\" 1}", "01", "[1.]", "\"\\x\"", "[", "nul"})
        EXPECT_NE(failure([&] { zuvParseDocJson(bad); }), QStringLiteral("(no failure)")) << bad;
    // These brackets are balanced, so only a limit on nesting can refuse them. Without one, the
    // depth of recursion would be set by the input.
    EXPECT_NE(failure([] { zuvParseDocJson(QByteArray(300, '[') + QByteArray(300, ']')); }),
              QStringLiteral("(no failure)"));
}

// A raw id is kept as it is only when it is a plain id to its last character: one with a trailing
// line break is named by its hash like any other text.
TEST(ZuvHelpTopicIds, APlainIdEndsWhereItsTextEnds)
{
    // The pair differs only in the final line break. In many regular expression dialects "$" also
    // matches just before a trailing line break, which is how such an id could pass as a plain
    // one.
    EXPECT_EQ(zuvHelpCanonicalId(QStringLiteral("moj.ekran")), QStringLiteral("moj.ekran"));
    EXPECT_TRUE(zuvHelpCanonicalId(QStringLiteral("moj.ekran\n")).startsWith(QStringLiteral("context.")));
    EXPECT_EQ(zuvHelpBaseName(QStringLiteral("cmd.izvod.CMD")), QStringLiteral("IZVOD_CMD"));
    EXPECT_NE(zuvHelpBaseName(QStringLiteral("cmd.izvod.CMD\n")), QStringLiteral("IZVOD_CMD\n"));
}

// A document's JSON with a hundred thousand keys in one object (a hostile RTF carries it in 1.7 MB):
// every key keeps its first place, a repeated key its last value, and a key removed moves the
// later ones up, as in a small object.
TEST(ZuvHelpJson, AnObjectOfAHundredThousandKeysKeepsItsOrder)
{
    constexpr int kKeys = 100000;
    QByteArray text = "{";
    for (int i = 0; i < kKeys; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    // Each entry of the loop ends with a comma, so this closing repeat of "k7" also completes the
    // syntax. It must change the value at index 7 without adding an entry, which is why the size
    // is still expected to be exactly kKeys.
    text += "\"k7\":-7}";
    ZuvDocValue value = zuvParseDocJson(text);
    // The reference points into value, so the removal and the insertion below change value itself.
    // The round trip at the end relies on that: it writes and reads the edited object.
    ZuvDocMap& map = value.map();
    ASSERT_EQ(map.size(), kKeys);
    EXPECT_EQ(map.entries()[7].first, QStringLiteral("k7"));
    EXPECT_EQ(*map.find(QStringLiteral("k7")), ZuvDocValue(-7));
    EXPECT_EQ(*map.find(QStringLiteral("k99999")), ZuvDocValue(99999));
    // With k5 gone, k6 moves from index 6 to 5. Finding k6 by name afterwards checks that lookup
    // follows the move, since a remembered position that was not corrected would return the value
    // of k7.
    EXPECT_TRUE(map.remove(QStringLiteral("k5")));
    EXPECT_FALSE(map.contains(QStringLiteral("k5")));
    EXPECT_EQ(map.entries()[5].first, QStringLiteral("k6"));
    EXPECT_EQ(*map.find(QStringLiteral("k6")), ZuvDocValue(6));
    // A removed key has lost its place, so setting it again appends it at the end instead of
    // restoring index 5.
    map.set(QStringLiteral("k5"), ZuvDocValue(5));
    EXPECT_EQ(map.entries().back().first, QStringLiteral("k5"));
    EXPECT_EQ(zuvParseDocJson(zuvDocJson(value)), value);
}

// Reading an object of 20,000 keys, and then finding and setting each, compares a few keys for
// each one instead of every key before it (six hundred million comparisons by a scan).
TEST(ZuvHelpJson, AKeyOfALargeObjectIsFoundInAFewComparisons)
{
    constexpr int kKeys = 20000;
    QByteArray text = "{";
    for (int i = 0; i < kKeys; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + (i + 1 < kKeys ? "," : "}");
    // The counter is shared by all maps in the process and earlier tests have already raised it,
    // so only the difference from here on says anything about this object.
    const qint64 before = ZuvDocMap::keysCompared();
    ZuvDocValue value = zuvParseDocJson(text);
    ZuvDocMap& map = value.map();
    ASSERT_EQ(map.size(), kKeys);
    for (int i = 0; i < kKeys; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        ASSERT_EQ(*map.find(key), ZuvDocValue(i));
        // Setting an existing key replaces the value in place. The last entry is therefore still
        // k19999, now with -19999.
        map.set(key, ZuvDocValue(-i));
    }
    EXPECT_EQ(map.entries().back(), std::make_pair(QStringLiteral("k19999"), ZuvDocValue(-19999)));
    // The budget is 400,000 comparisons for 20,000 keys. Each key is looked up three times, once
    // while parsing, once by find and once by set, so a lookup may cost between six and seven
    // comparisons on average.
    EXPECT_LE(ZuvDocMap::keysCompared() - before, 20 * kKeys);
}

// A pointer found in a map that is about to go would dangle: a temporary map offers no find, and a
// temporary value hands its map or list over whole instead of a reference into itself.
template <typename Map>
concept FindableIn = requires(Map&& map) { std::forward<Map>(map).find(QString()); };
// With an lvalue reference as Map, Map&& collapses back to an lvalue, so these two ask about a
// named map, mutable and const.
static_assert(FindableIn<ZuvDocMap&> && FindableIn<const ZuvDocMap&>);
// The const rvalue is checked separately because it would otherwise bind to a find meant for const
// lvalues and bring the dangling pointer back.
static_assert(!FindableIn<ZuvDocMap> && !FindableIn<const ZuvDocMap&&>);
// A return by value is what lets a caller keep the map or list of a freshly parsed value, as the
// delta helper above does when it returns the list of a temporary.
static_assert(std::is_same_v<decltype(ZuvDocValue().map()), ZuvDocMap>);
static_assert(std::is_same_v<decltype(ZuvDocValue().list()), ZuvDocList>);

TEST(ZuvHelpJson, ATemporaryValueHandsItsMapAndListOverWhole)
{
    // The parsed value dies at the end of this statement, while the map handed over lives on as an
    // object of its own. The find below is allowed because the map now has a name.
    const ZuvDocMap map = zuvParseDocJson(R"({"style":"left","indent":2})").map();
    ASSERT_NE(map.find(QStringLiteral("indent")), nullptr);
    EXPECT_EQ(*map.find(QStringLiteral("indent")), ZuvDocValue(2));
    EXPECT_EQ(zuvParseDocJson("[1,2,3]").list().size(), 3U);
    EXPECT_TRUE(zuvParseDocJson("[1]").map().isEmpty()) << "a list has no map";
    EXPECT_TRUE(zuvParseDocJson("{}").list().empty()) << "a map has no list";
    // On a named value, map() gives access to the map inside it, so the value has to outlive any
    // reference taken this way.
    ZuvDocValue kept = zuvParseDocJson(R"({"a":1})");
    EXPECT_EQ(kept.map().size(), 1) << "a kept value still lends its map";
}

TEST(ZuvHelpImageLayout, StylesAreValidOnlyInTheirTwoFormsAndRange)
{
    // The short form takes a width from 10 to 100 with at most two decimals, and left, center or
    // right. The JSON form needs width, align, text, left and right, allows x and y, and refuses
    // any other key. Text beside the embed limits the width to 80, so 80.5 fails with "both" while
    // 100 passes with "none". At width 60 the room for x is 100 - 60 = 40: 40.001 passes as
    // rounding, 41 does not.
    const struct
    {
        const char* style;
        bool valid;
    } cases[] = {
        {"width:50%;align:center", true},
        {"width:100.00%;align:left", true},
        {"width:10%;align:right", true},
        {"width:9.99%;align:left", false},
        {"width:100.5%;align:left", false},
        {"width:50.123%;align:left", false},
        {"width:50%;align:justify", false},
        {" width:50%;align:left", false},
        {"width:50%;align:left ", false},
        {"width:50%;align:left\n", false}, // a trailing line break is not the end of the text
        {R"({"width":80,"align":"left","text":"both","left":"","right":""})", true},
        {R"({"width":80.5,"align":"left","text":"both","left":"","right":""})", false},
        {R"({"width":100,"align":"left","text":"none","left":"","right":""})", true},
        {R"({"width":50,"align":"left","text":"none","right":""})", false},
        {R"({"width":60,"align":"left","text":"none","left":"","right":"","x":40.001})", true},
        {R"({"width":60,"align":"left","text":"none","left":"","right":"","x":41})", false},
        {R"({"width":60,"align":"left","text":"none","left":"","right":"","extra":1})", false},
        {R"({"width":60,"align":"left","text":"none","left":"","right":"","y":-1})", false},
        {R"({"width":60,"align":"left","text":"none","left":"","right":"","x":"5"})", false},
        {R"({"width":60,"align":"left","text":"none","left":"","right":"","y":null})", false},
        {R"({"width":60,"align":"middle","text":"none","left":"","right":""})", false},
        {R"({"width":60,"align":"left","text":"above","left":"","right":""})", false},
        {"{broken", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuvHelpImageLayout::valid(QString::fromUtf8(c.style)), c.valid) << c.style;
    // A style attribute can hold any JSON value, so a plain number has to be answered with false
    // and not read as a width.
    EXPECT_FALSE(ZuvHelpImageLayout::valid(ZuvDocValue(50)));

    const ZuvHelpImageLayout centred = ZuvHelpImageLayout::parse(QStringLiteral("width:50%;align:center"));
    EXPECT_EQ(centred.width, 50);
    EXPECT_EQ(centred.align, u"center");
    EXPECT_EQ(centred.text, u"none");
    // parse does not throw on a bad style. 9.99 is below the smallest width, so the result is the
    // default layout: width 50, left, and x left unset rather than zero.
    const ZuvHelpImageLayout fallback = ZuvHelpImageLayout::parse(QStringLiteral("width:9.99%;align:left"));
    EXPECT_EQ(fallback.width, 50);
    EXPECT_EQ(fallback.align, u"left");
    EXPECT_FALSE(fallback.x.has_value());
}

TEST(ZuvHelpImageLayout, PositionAndStoredTextFollowTheLayout)
{
    // Fills the fields directly, without passing through valid. That makes it possible to ask for
    // widths beyond the limits, such as 85 or 96 with text beside the embed, and see how the
    // layout copes.
    auto layout = [](double width, const char* text, std::optional<double> x = std::nullopt, double y = 0) {
        ZuvHelpImageLayout l;
        l.width = width;
        l.text = QString::fromLatin1(text);
        l.x = x;
        l.y = y;
        return l;
    };
    // Without an x of its own the place follows from the text: "both" centres the embed, (100 -
    // 60) / 2 = 20; text on the left pushes it to the right edge, 100 - 80 = 20; text on the right
    // leaves it at 0. An explicit x of 2 is raised to 8 to leave the left text some room.
    EXPECT_EQ(layout(60, "both").resolvedX(), 20);
    EXPECT_EQ(layout(80, "left").resolvedX(), 20);
    EXPECT_EQ(layout(80, "right").resolvedX(), 0);
    EXPECT_EQ(layout(50, "left", 2.0).resolvedX(), 8);
    // Bounds that cross: the embed stays inside the text width, no side box goes negative.
    EXPECT_EQ(layout(90, "both").resolvedX(), 8);
    // The room that is left wins over the minimum of 8: at width 100 nothing remains, so x is 0,
    // and at width 96 it is 4. Applying the minimum last would push the embed past the right edge.
    EXPECT_EQ(layout(100, "left").resolvedX(), 0);
    EXPECT_EQ(layout(96, "left").resolvedX(), 4);

    // The short form is used while there is nothing more to say than width and alignment. A
    // position or text beside the embed needs the JSON form, as the next cases show.
    EXPECT_EQ(ZuvHelpImageLayout().style(), u"width:50.00%;align:left");
    // Only the position that was set is written: y appears and x does not, so a later reading
    // still works out x by itself. Numbers are written as reals, 50.0 and 5.0.
    EXPECT_EQ(layout(50, "none", std::nullopt, 5).style(),
              QStringLiteral(R"({"width":50.0,"align":"left","text":"none","left":"","right":"","y":5.0})"));
    // Writing applies the limit for text beside the embed, so 85 is stored as 80.0. Otherwise
    // style() could produce a text that valid() refuses.
    EXPECT_EQ(layout(85, "left").style(),
              QStringLiteral(R"({"width":80.0,"align":"left","text":"left","left":"","right":""})"));
    // Both values are rounded to two decimals on writing: 33.333 becomes 33.33 and 10.004 becomes
    // 10.0.
    EXPECT_EQ(layout(33.333, "none", 10.004).style(),
              QStringLiteral(R"({"width":33.33,"align":"left","text":"none","left":"","right":"","x":10.0})"));
    const QString written = layout(40, "both", 30.0, 2).style();
    EXPECT_TRUE(ZuvHelpImageLayout::valid(written)) << written.toStdString();

    // The ratio is width divided by height, 800 / 400 = 2. The next case cuts the PNG to 20 bytes:
    // signature 8, chunk length 4, chunk type 4 and width 4, so the height is missing and the
    // ratio falls back to 1.
    EXPECT_EQ(ZuvHelpImageLayout::aspectRatio(pngUrl(800, 400)), 2);
    EXPECT_EQ(ZuvHelpImageLayout::aspectRatio(QStringLiteral("data:image/png;base64,")
                                              + QString::fromLatin1(pngBytes(8, 8).left(20).toBase64())),
              1);
}


TEST(ZuvHelpTable, ParsingRefusesEveryBrokenPartWithItsText)
{
    const QString cell = QStringLiteral(R"([{"insert":"a\n"}])");
    auto table = [&](const QString& widths, const QString& rows) {
        return QStringLiteral(R"({"version":1,"widths":%1,"rows":%2})").arg(widths, rows);
    };
    const QString oneRow = QStringLiteral("[[%1]]").arg(cell);
    // An empty error means the table must parse. Together the cases give the rules: version 1 and
    // no extra keys, 1 to 20 widths above 0 and up to 100000, 1 to 1000 rows, as many cells in a
    // row as there are widths, and each cell a non-empty list of text inserts whose last one ends
    // with a line break.
    const struct
    {
        QString text;
        const char* error;
    } cases[] = {
        {table("[1.0]", oneRow), ""},
        {QStringLiteral(R"({"version":2,"widths":[1],"rows":[[[{"insert":"a\n"}]]]})"), "Neispravna tabela"},
        {QStringLiteral(R"({"version":1,"widths":[1],"rows":[[[{"insert":"a\n"}]]],"title":"x"})"),
         "Neispravna tabela"},
        {QStringLiteral("[1]"), "Neispravna tabela"},
        {table("[0]", oneRow), "Tabela može imati do 1000 redova i 20 kolona"},
        {table("[-5]", oneRow), "Tabela može imati do 1000 redova i 20 kolona"},
        {table("[100000.5]", oneRow), "Tabela može imati do 1000 redova i 20 kolona"},
        {table("[100000]", oneRow), ""},
        {table("[\"1\"]", oneRow), "Tabela može imati do 1000 redova i 20 kolona"},
        {table("[]", oneRow), "Tabela može imati do 1000 redova i 20 kolona"},
        {table("[1]", "[]"), "Tabela može imati do 1000 redova i 20 kolona"},
        {table("[" + QStringList(21, "1").join(',') + "]", "[[" + QStringList(21, cell).join(',') + "]]"),
         "Tabela može imati do 1000 redova i 20 kolona"},
        {table("[1]", "[" + QStringList(1001, "[" + cell + "]").join(',') + "]"),
         "Tabela može imati do 1000 redova i 20 kolona"},
        {table("[1,1]", oneRow), "Neispravan red tabele"},
        {table("[1]", "[{}]"), "Neispravan red tabele"},
        {table("[1]", "[[[]]]"), "Neispravna ćelija"},
        {table("[1]", "[[\"a\"]]"), "Neispravna ćelija"},
        {table("[1]", R"([[[{"insert":{"image":"data:image/png;base64,"}}]]])"), "Ćelija podržava formatirani tekst"},
        {table("[1]", R"([[[{"insert":"a\n","attributes":null}]]])"), "Ćelija podržava formatirani tekst"},
        {table("[1]", R"([[[{"insert":"a\n","retain":1}]]])"), "Ćelija podržava formatirani tekst"},
        {table("[1]", R"([[[{"insert":""}]]])"), "Nedostaje kraj ćelije"},
        {table("[1]", R"([[[{"insert":"a\n"},{"insert":"b"}]]])"), "Nedostaje kraj ćelije"},
    };
    for (const auto& c : cases) {
        // Parsing stops at the first broken rule, so each input breaks just one thing; with two
        // faults the message would depend on the order of the checks.
        const QString got = failure([&] { ZuvHelpTable::parse(c.text); });
        EXPECT_EQ(got, *c.error ? QString::fromUtf8(c.error) : QStringLiteral("(no failure)"))
            << c.text.left(120).toStdString();
    }

    // 1,000 rows of 20 cells: 100 characters a cell pass, 101 do not.
    auto big = [&](int letters) {
        // The cell holds letters - 1 characters and a line break, which counts too. At 100 that is
        // 1000 x 20 x 100 = 2,000,000 characters and still passes; at 101 it is 2,020,000 and is
        // refused.
        const QString bigCell = QStringLiteral(R"([{"insert":"%1\n"}])").arg(QString(letters - 1, u'x'));
        const QString row = "[" + QStringList(20, bigCell).join(',') + "]";
        return table("[" + QStringList(20, "1").join(',') + "]", "[" + QStringList(1000, row).join(',') + "]");
    };
    EXPECT_EQ(failure([&] { ZuvHelpTable::parse(big(100)); }), u"(no failure)");
    EXPECT_EQ(failure([&] { ZuvHelpTable::parse(big(101)); }), u"Tabela je prevelika");
}

TEST(ZuvHelpTable, WidthsHeaderAndBackgroundsFollowTheirRules)
{
    // Builds a one-row table with the given number of empty cells. The count has to match the
    // number of widths, or parsing refuses the row before any width is looked at.
    auto withWidths = [](const char* widths, int columns) {
        QStringList cells;
        for (int i = 0; i < columns; ++i)
            cells << QStringLiteral(R"([{"insert":"\n"}])");
        return ZuvHelpTable::parse(
            QStringLiteral(R"({"version":1,"widths":%1,"rows":[[%2]]})").arg(QString::fromLatin1(widths), cells.join(',')));
    };
    // Small widths are only proportions: three times 1.0, or 500 + 400 = 900, fill the full width.
    // Larger sums are measured against a text width of 9000, so 3000 + 3000 gives two thirds and
    // 500 + 500 gives one ninth. The result is capped at 1, as 100000 shows.
    const struct
    {
        const char* widths;
        int columns;
        double fraction;
    } cases[] = {
        {"[1.0,1.0,1.0]", 3, 1},   {"[3000,3000]", 2, 6000.0 / 9000}, {"[500,400]", 2, 1},
        {"[500,500]", 2, 1000.0 / 9000}, {"[100000]", 1, 1}, {"[450,450,100]", 3, 1000.0 / 9000},
        {"[450]", 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(withWidths(c.widths, c.columns).widthFraction(), c.fraction) << c.widths;

    ZuvHelpTable table = ZuvHelpTable::parse(QStringLiteral(
        R"({"version":1,"widths":[1,1],"rows":[[[{"insert":"a\n","attributes":{"background":"#e0e0e0"}}],)"
        R"([{"insert":"b\n","attributes":{"background":"#E0E0E0"}}]],[[{"insert":"c\n"}],[{"insert":"d\n"}]]]})"));
    // The header is recognised by its background and has no flag of its own. Both first-row cells
    // carry the same grey, once in small and once in capital letters, so the comparison must
    // ignore case.
    EXPECT_TRUE(table.hasHeader());
    // Widths are written back as reals.
    EXPECT_TRUE(table.encode().startsWith(u"{\"version\":1,\"widths\":[1.0,1.0],\"rows\":"));
    // Clearing one cell is enough to lose the header. The attributes key has to disappear with its
    // last entry, because an empty object left behind would change the written text.
    table.setCellBackground(0, 1, std::nullopt);
    EXPECT_FALSE(table.hasHeader());
    EXPECT_EQ(zuvDocJson(table.rows[0][1].back()), QByteArray(R"({"insert":"b\n"})"));
    table.setCellBackground(1, 0, QStringLiteral("#ff0000"));
    EXPECT_EQ(table.cellBackground(1, 0), QStringLiteral("#ff0000"));

    // 4500 of 9000 is half, and that width wins over the 30% in the style below: the columns
    // decide how wide a table is, while the style contributes the alignment. An unreadable style
    // falls back to left without text beside it.
    const ZuvHelpTable half = withWidths("[4500]", 1);
    const ZuvHelpImageLayout fallback = zuvTableLayout(half, QStringLiteral("nonsense"));
    EXPECT_EQ(fallback.align, u"left");
    EXPECT_EQ(fallback.text, u"none");
    EXPECT_EQ(fallback.width, 50);
    EXPECT_EQ(zuvTableLayout(half, QStringLiteral("width:30%;align:right")).width, 50);
    EXPECT_EQ(zuvTableLayout(half, QStringLiteral("width:30%;align:right")).align, u"right");
}

TEST(ZuvHelpDocument, CleaningKeepsOnlyTheAllowedVocabulary)
{
    const QString ph = ZuvHelpDocument::placeholder();
    const QString png = pngUrl(2, 2);
    // Sizes pass from 6 to 96 as whole numbers or numeric 10.5, or as "huge"; the texts "5.5" and
    // "96.5" and the number 100 are dropped. Colours need exactly six hex digits. A refused value
    // loses its own attribute, never the text it was on. A checked list becomes a bullet one, a
    // table given as an object is turned into its JSON text with its cells cleaned as well, and
    // entries that are no insert operation disappear.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {R"([{"insert":{"image":"https://example.com/a.png"}}])", R"([{"insert":")" + ph + R"("}])"},
        {R"([{"insert":{"video":"x"}},{"insert":{"formula":"e=mc^2"}}])",
         R"([{"insert":")" + ph + R"("},{"insert":")" + ph + R"("}])"},
        {R"([{"insert":"a","attributes":{"size":12}},{"insert":"b","attributes":{"size":"5.5"}},)"
         R"({"insert":"c","attributes":{"size":"96.5"}},{"insert":"d","attributes":{"size":"6"}},)"
         R"({"insert":"e","attributes":{"size":96}},{"insert":"f","attributes":{"size":100}},)"
         R"({"insert":"g","attributes":{"size":"huge"}},{"insert":"h","attributes":{"size":10.5}}])",
         R"([{"insert":"a","attributes":{"size":12}},{"insert":"b"},{"insert":"c"},)"
         R"({"insert":"d","attributes":{"size":"6"}},{"insert":"e","attributes":{"size":96}},{"insert":"f"},)"
         R"({"insert":"g","attributes":{"size":"huge"}},{"insert":"h","attributes":{"size":10.5}}])"},
        {R"([{"insert":"\n","attributes":{"list":"checked"}},{"insert":"\n","attributes":{"list":"ordered"}}])",
         R"([{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"\n","attributes":{"list":"ordered"}}])"},
        {R"([{"insert":"a","attributes":{"link":"HTTPS://X.RS"}},{"insert":"b","attributes":{"link":"ftp://x"}},)"
         R"({"insert":"c","attributes":{"link":"javascript:void"}},{"insert":"d","attributes":{"link":"mailto:a@b.rs"}}])",
         R"([{"insert":"a","attributes":{"link":"HTTPS://X.RS"}},{"insert":"b"},{"insert":"c"},)"
         R"({"insert":"d","attributes":{"link":"mailto:a@b.rs"}}])"},
        {R"([{"insert":"a","attributes":{"color":"#A0b0C0","background":"#abcdef"}},)"
         R"({"insert":"b","attributes":{"color":"red","background":"#abc"}},{"insert":"c","attributes":{"color":"#a0b0c0ff"}}])",
         R"([{"insert":"a","attributes":{"color":"#A0b0C0","background":"#abcdef"}},{"insert":"b"},{"insert":"c"}])"},
        // A trailing line break keeps a colour or a size from passing as one.
        {R"([{"insert":"a","attributes":{"color":"#aabbcc\n","size":"12\n"}},{"insert":"b","attributes":{"background":"#aabbcc\n"}}])",
         R"([{"insert":"a"},{"insert":"b"}])"},
        {R"([{"insert":"a","attributes":{"style":"width:50%;align:left","font":"Comic Sans","onclick":"x","bold":true}}])",
         R"([{"insert":"a","attributes":{"bold":true}}])"},
        {R"([{"insert":{"image":")" + png + R"("},"attributes":{"style":"width:5%;align:left"}}])",
         R"([{"insert":{"image":")" + png + R"("}}])"},
        {R"([{"insert":{"image":")" + png + R"("},"attributes":{"style":"width:50%;align:left"}}])",
         R"([{"insert":{"image":")" + png + R"("},"attributes":{"style":"width:50%;align:left"}}])"},
        {R"([{"insert":{"help-table":{"version":1,"widths":[1],"rows":[[[{"insert":"x\n","attributes":{"font":"Comic","bold":true}}]]]}},)"
         R"("attributes":{"style":"bad"}}])",
         R"([{"insert":{"help-table":"{\"version\":1,\"widths\":[1.0],\"rows\":[[[{\"insert\":\"x\\n\",\"attributes\":{\"bold\":true}}]]]}"}}])"},
        {R"([{"retain":5},{"delete":1},7,{"insert":"x\n","attributes":null}])", R"([{"insert":"x\n"}])"},
    };
    for (const auto& c : cases) {
        const ZuvDocList cleaned = ZuvHelpDocument::cleanDelta(zuvParseDocJson(c.in.toUtf8()).list());
        // The output is compared as text, so a rule that only reorders keys or changes 12 into
        // 12.0 also shows up here.
        EXPECT_EQ(QString::fromUtf8(written(cleaned)), c.out) << c.in.left(160).toStdString();
        // A clean delta comes back unchanged.
        EXPECT_EQ(written(ZuvHelpDocument::cleanDelta(cleaned)), written(cleaned));
    }
    const QString wide = "[" + QStringList(21, "1").join(',') + "]";
    const QString cells = "[[" + QStringList(21, R"([{"insert":"\n"}])").join(',') + "]]";
    // An oversized table is not replaced by the placeholder or dropped. The error reaches the
    // caller, so callers of cleanDelta have to be ready for it.
    const QString tooWide = QStringLiteral(R"([{"insert":{"help-table":{"version":1,"widths":%1,"rows":%2}}}])").arg(wide, cells);
    EXPECT_EQ(failure([&] { ZuvHelpDocument::cleanDelta(zuvParseDocJson(tooWide.toUtf8()).list()); }),
              u"Tabela može imati do 1000 redova i 20 kolona");
    // A list in place of the attributes object is an error, while null in the last case above
    // counts as having none.
    EXPECT_NE(failure([] { ZuvHelpDocument::cleanDelta(delta(R"([{"insert":"x","attributes":[1]}])")); }),
              u"(no failure)");
}

TEST(ZuvHelpDocument, TheEditableLayoutPutsParagraphAttributesOnTheirLineBreaks)
{
    // Trace of the first case: "a\nb\n" with list and bold splits into four operations, the texts
    // keeping bold and the line breaks keeping list. In the second, the header found on "Title"
    // moves to the line break that follows it. In the last there is no line break to carry the
    // alignment, so it is dropped and only italic stays.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {R"([{"insert":"a\nb\n","attributes":{"list":"bullet","bold":true}}])",
         R"([{"insert":"a","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"bullet"}},)"
         R"({"insert":"b","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"bullet"}}])"},
        {R"([{"insert":"Title","attributes":{"header":1}},{"insert":"\n"},{"insert":"plain\n"}])",
         R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"plain"},{"insert":"\n"}])"},
        {R"([{"insert":{"image":"data:image/png;base64,AA=="},"attributes":{"style":"width:50%;align:left"}}])",
         R"([{"insert":{"image":"data:image/png;base64,AA=="},"attributes":{"style":"width:50%;align:left"}}])"},
        {R"([{"insert":"x","attributes":{"align":"center","italic":true}}])",
         R"([{"insert":"x","attributes":{"italic":true}}])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(ZuvHelpDocument::editableDelta(delta(c.in))), QByteArray(c.out)) << c.in;
}

TEST(ZuvHelpDocument, ImagesBecomePngDataWithinTheirLimits)
{
    // 8 MB is 8 x 1024 x 1024 = 8388608 bytes. One byte more is refused for its size, while
    // exactly the limit gets as far as recognition and fails there, which also shows that the size
    // is checked before anything is decoded.
    EXPECT_EQ(failure([] { ZuvHelpDocument::imageData(QByteArray(8388609, 'x')); }), u"Slika je veća od 8 MB.");
    EXPECT_EQ(failure([] { ZuvHelpDocument::imageData(QByteArray(8388608, 'x')); }), u"Slika nije prepoznata.");
    EXPECT_EQ(failure([] { ZuvHelpDocument::imageData(QByteArray("not a picture")); }), u"Slika nije prepoznata.");
    // Two limits apply. A side of 8001 is too long on its own; 6000 x 6000 has allowed sides but
    // 36 million pixels and is refused, while 8000 x 4000 with 32 million passes.
    EXPECT_EQ(failure([] { ZuvHelpDocument::imageData(pngBytes(8001, 10)); }), u"Slika ima prevelike dimenzije.");
    EXPECT_EQ(failure([] { ZuvHelpDocument::imageData(pngBytes(6000, 6000, QImage::Format_Mono)); }),
              u"Slika ima prevelike dimenzije.");
    EXPECT_EQ(failure([] { ZuvHelpDocument::imageData(pngBytes(8000, 4000, QImage::Format_Mono)); }), u"(no failure)");

    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG");
    const QString url = ZuvHelpDocument::imageData(jpeg);
    ASSERT_TRUE(url.startsWith(u"data:image/png;base64,"));
    // Naming the format makes Qt use its PNG reader, so JPEG bytes passed through under a PNG
    // label would fail here. Only the size is compared, because JPEG does not keep pixel values
    // exactly.
    const QImage back = QImage::fromData(ZuvHelpImageLayout::bytes(url), "PNG");
    EXPECT_EQ(back.size(), QSize(30, 20));
    EXPECT_EQ(ZuvHelpImageLayout::aspectRatio(url), 1.5);
}

QString rtfHead(const QString& fonts, const QString& colours, const QByteArray& json)
{
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1250\\uc1{\\fonttbl") + fonts + QStringLiteral("}{\\colortbl;") + colours
           + QStringLiteral("}{\\*\\nvxdelta ") + QString::fromLatin1(json.toBase64()) + u'}';
}

TEST(ZuvAopRtf, TheWriterProducesTheFormatByteForByte)
{
    const QString arial = QStringLiteral("{\\f0 Arial;}");
    // This text is used twice, as the input and as the expected content of the private group, so
    // it has to be spelled exactly as the JSON writer spells it.
    const char* hello = R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"}])";
    EXPECT_EQ(ZuvAopRtf::encode(delta(hello)),
              rtfHead(arial, {}, hello) + QStringLiteral("{\\f0\\fs24 Hello }{\\f0\\b\\fs24 world}{\\f0\\fs24 \\par }}"));
    // An empty document still declares Arial as font 0 and still carries its exact delta, "[]".
    EXPECT_EQ(ZuvAopRtf::encode({}), rtfHead(arial, {}, "[]") + u'}');

    const struct
    {
        const char* json;
        const char* body;
    } runs[] = {
        {R"([{"insert":"š€"}])", "{\\f0\\fs24 \\u353?\\u8364?}"},
        {"[{\"insert\":\"\xef\x80\x80\"}]", "{\\f0\\fs24 \\u-4096?}"},
        {"[{\"insert\":\"\xf0\x9f\x98\x80\"}]", "{\\f0\\fs24 \\u-10179?\\u-8704?}"},
        {R"([{"insert":"a{b}\\c\t\f"}])", "{\\f0\\fs24 a\\{b\\}\\\\c\\tab \\page }"},
        {R"([{"insert":"x","attributes":{"size":"10.5"}},{"insert":"y","attributes":{"size":"huge"}}])",
         "{\\f0\\fs21 x}{\\f0\\fs24 y}"},
        {R"([{"insert":"x","attributes":{"italic":true,"underline":true,"strike":true,"bold":"yes"}}])",
         "{\\f0\\i\\ul\\strike\\fs24 x}"},
        {R"([{"insert":"\n","attributes":{"align":"center","header":1}},{"insert":"\n","attributes":{"align":"left"}}])",
         "{\\f0\\qc\\fs24 \\par }{\\f0\\ql\\fs24 \\par }"},
    };
    for (const auto& r : runs)
        EXPECT_EQ(ZuvAopRtf::encode(delta(r.json)), rtfHead(arial, {}, r.json) + QString::fromUtf8(r.body) + u'}') << r.body;

    // A colour used first as a highlight and then as a text colour is one entry; fonts by first use.
    const char* colours = R"([{"insert":"a","attributes":{"background":"#ff0000","font":"Georgia"}},)"
                          R"({"insert":"b","attributes":{"color":"#ff0000","font":"Arial"}},{"insert":"c","attributes":{"color":"#00FF00"}}])";
    // Red takes number 1 as a highlight and is reused as \cf1, and green becomes 2. Arial holds
    // font 0 before any text is read, so Georgia, although used first, gets \f1.
    EXPECT_EQ(ZuvAopRtf::encode(delta(colours)),
              rtfHead(arial + "{\\f1 Georgia;}", "\\red255\\green0\\blue0;\\red0\\green255\\blue0;", colours)
                  + "{\\f1\\highlight1\\fs24 a}{\\f0\\cf1\\fs24 b}{\\f0\\cf2\\fs24 c}}");
}

TEST(ZuvAopRtf, TablesAndPicturesAreWrittenWithTheirGeometry)
{
    const char* table = R"([{"insert":{"help-table":"{\"version\":1,\"widths\":[1.0,3.0],\"rows\":[[[{\"insert\":\"a\\n\",\"attributes\":{\"background\":\"#E0E0E0\"}}],[{\"insert\":\"b\\n\"}]],[[{\"insert\":\"c\\n\"}],[{\"insert\":\"d\\n\"}]]]}"}}])";
    const QString edges = QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx");
    // \cellx gives right edges, not widths: 1 to 3 over 9000 puts them at 2250 and 9000. The grey
    // 0xE0 is 224 and appears twice, as the cell's \clcbpat1 and as the highlight of its text. The
    // line break that ends a cell is not written as \par, since \cell already ends the paragraph.
    EXPECT_EQ(ZuvAopRtf::encode(delta(table)),
              rtfHead("{\\f0 Arial;}", "\\red224\\green224\\blue224;", table) + "\\trowd\\trgaph60\\clcbpat1" + edges
                  + "2250" + edges + "9000\\pard\\intbl {\\f0\\highlight1\\fs24 a}\\cell \\pard\\intbl {\\f0\\fs24 b}\\cell \\row "
                  + "\\trowd\\trgaph60" + edges + "2250" + edges
                  + "9000\\pard\\intbl {\\f0\\fs24 c}\\cell \\pard\\intbl {\\f0\\fs24 d}\\cell \\row \\pard }");

    const char* placed =
        R"([{"insert":{"help-table":"{\"version\":1,\"widths\":[4500.0],\"rows\":[[[{\"insert\":\"a\"},{\"insert\":\"\\n\"}]]]}"},)"
        R"("attributes":{"style":"{\"width\":50,\"align\":\"left\",\"text\":\"left\",\"left\":\"Levo\",\"right\":\"\",\"x\":20,\"y\":10}"}}])";
    const QString placedRtf = ZuvAopRtf::encode(delta(placed));
    // Percentages become positions on the same scale of 9000: x 20 gives 1800, for both \trleft
    // and \tposx, and y 10 gives 900. The text for the left side is written as a paragraph in
    // front of the table.
    EXPECT_TRUE(placedRtf.contains(u"{\\f0\\fs24 Levo\\par }\\trowd\\trgaph60\\trleft1800\\tphmrg\\tpvpara\\tposx1800\\tposy900"))
        << placedRtf.toStdString();

    const QByteArray png = pngBytes(1000, 4000);
    const QString url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    ZuvDocMap image;
    image.set(QStringLiteral("image"), url);
    ZuvDocMap op;
    op.set(QStringLiteral("insert"), image);
    const QString pictureRtf = ZuvAopRtf::encode({ZuvDocValue(op)});
    // The picture is four times as tall as wide, so its height is what limits it: a goal of 13000
    // leaves 13000 / 4 = 3250 for the width, and the proportions are kept.
    EXPECT_TRUE(pictureRtf.contains(QStringLiteral("{\\pard\\ql{\\pict\\pngblip\\picw1000\\pich4000\\picwgoal3250\\pichgoal13000 ")
                                    + QString::fromLatin1(png.toHex()) + "}\\par}"));

    // The writer does not clean its input, it refuses it: the web picture that cleanDelta would
    // replace is an error here. The third case keeps the first 16 bytes of a PNG, which end right
    // before its width and height, and follows them with zeros. An embed that is no picture is
    // treated as a table, hence the message for the video.
    const struct
    {
        QString json;
        const char* error;
    } bad[] = {
        {R"([{"insert":{"image":"https://x/a.png"}}])", "RTF slika mora biti ugrađeni PNG"},
        {R"([{"insert":{"image":"data:image/png;base64,QUJD"}}])", "Neispravna PNG slika"},
        {R"([{"insert":{"image":"data:image/png;base64,)" + QString::fromLatin1(png.left(16).toBase64())
             + QString::fromLatin1(QByteArray(8, '\0').toBase64()) + R"("}}])",
         "Neispravne dimenzije PNG slike"},
        {R"([{"insert":{"video":"x"}}])", "Neispravna tabela"},
        {R"([{"insert":{"help-table":"{\"version\":1,\"widths\":[1],\"rows\":[[[{\"insert\":\"\"}]]]}"}}])",
         "Nedostaje kraj ćelije"},
    };
    for (const auto& b : bad)
        EXPECT_EQ(failure([&] { ZuvAopRtf::encode(zuvParseDocJson(b.json.toUtf8()).list()); }), QString::fromUtf8(b.error));
}

TEST(ZuvAopRtf, PicturesReadFromAnyBase64AndColoursGoByFirstUse)
{
    // A picture's Base64 with line breaks, without padding or with stray characters reads as Qt
    // reads it.
    // A few bytes after the picture's own make every remainder modulo three.
    for (const int extra : {0, 1, 2}) {
        const QByteArray png = pngBytes(9, 3) + QByteArray(extra, 'z');
        const QString strict = QString::fromLatin1(png.toBase64());
        QString broken = strict;
        // The later position is filled first, so the insertion at 4 does not shift the place meant
        // for this one.
        broken.insert(40, u'\n');
        broken.insert(4, QStringLiteral("\r\n"));
        QString unpadded = strict;
        // The number of "=" signs depends on the length modulo three, so one of the three rounds
        // has nothing to remove and repeats the strict form.
        while (unpadded.endsWith(u'='))
            unpadded.chop(1);
        for (const QString& base64 : {strict, broken, unpadded, strict + u'\u0161'}) {
            ZuvDocMap image;
            image.set(QStringLiteral("image"), QStringLiteral("data:image/png;base64,") + base64);
            ZuvDocMap op;
            op.set(QStringLiteral("insert"), image);
            const QString rtf = ZuvAopRtf::encode({ZuvDocValue(op)});
            // The hex must cover the whole input, including the bytes added after the picture. The
            // leading space ties the match to the start of the data and the closing text to its
            // end, so a lost or extra byte at either side fails.
            EXPECT_TRUE(rtf.contains(u' ' + QString::fromLatin1(png.toHex()) + QStringLiteral("}\\par}"))) << extra << base64.toStdString();
        }
    }

    // A cell background before a text colour, and a colour of text after the table used again.
    const char* mixed =
        R"([{"insert":"a","attributes":{"color":"#010203"}},)"
        R"({"insert":{"help-table":"{\"version\":1,\"widths\":[1.0],\"rows\":[[[{\"insert\":\"x\\n\",\"attributes\":{\"background\":\"#0a0b0c\"}}]],[[{\"insert\":\"y\",\"attributes\":{\"color\":\"#010203\"}},{\"insert\":\"\\n\",\"attributes\":{\"background\":\"#ffffff\"}}]]]}"}},)"
        R"({"insert":"b","attributes":{"color":"#ffffff","background":"#222222"}},{"insert":"\n"}])";
    const QString rtf = ZuvAopRtf::encode(delta(mixed));
    // Numbers follow the reading order across text and cells: the colour of "a" is 1, the first
    // cell's background 2, the second cell's 3, and the background of "b" 4. The "y" in the table
    // reuses 1 and the colour of "b" reuses 3.
    EXPECT_TRUE(rtf.startsWith(rtfHead("{\\f0 Arial;}",
                                       "\\red1\\green2\\blue3;\\red10\\green11\\blue12;\\red255\\green255\\blue255;"
                                       "\\red34\\green34\\blue34;",
                                       mixed)))
        << rtf.toStdString();
    // In the second row the closing line break is an operation of its own with a background, so it
    // still writes a group, empty of text, before \cell. Where text and line break share one
    // operation, as in the first row, there is just the one group.
    EXPECT_TRUE(rtf.endsWith(u"{\\f0\\cf1\\fs24 a}\\trowd\\trgaph60\\clcbpat2\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs"
                             u"\\clbrdrr\\brdrs\\cellx9000\\pard\\intbl {\\f0\\highlight2\\fs24 x}\\cell \\row "
                             u"\\trowd\\trgaph60\\clcbpat3\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                             u"\\cellx9000\\pard\\intbl {\\f0\\cf1\\fs24 y}{\\f0\\highlight3\\fs24 }\\cell \\row \\pard "
                             u"{\\f0\\cf3\\highlight4\\fs24 b}{\\f0\\fs24 \\par }}"))
        << rtf.toStdString();
}

ZuvDocList richDocument()
{
    // The document gathers what is hard to carry through RTF: braces and a backslash, a letter
    // outside ASCII, a tab, a page break, a picture with text beside it and a table with a grey
    // first row. It is already clean and spelled as the writer spells it, or the exact round trip
    // below could not hold.
    const QString png = pngUrl(40, 20);
    return zuvParseDocJson(
               (R"([{"insert":"Naslov {teme} \\ š"},{"insert":"\n","attributes":{"header":1}},)"
                R"({"insert":"Stavka","attributes":{"bold":true,"link":"https://nuvex.rs","color":"#1565c0"}},)"
                R"({"insert":"\n","attributes":{"list":"bullet","indent":1}},)"
                R"({"insert":{"image":")" + png + R"("},"attributes":{"style":"{\"width\":40.0,\"align\":\"left\",\"text\":\"right\",\"left\":\"\",\"right\":\"Opis slike\"}"}},)"
                R"({"insert":{"help-table":"{\"version\":1,\"widths\":[3000.0,6000.0],\"rows\":[[[{\"insert\":\"Konto\\n\",\"attributes\":{\"background\":\"#E0E0E0\"}}],[{\"insert\":\"Naziv\\n\",\"attributes\":{\"background\":\"#E0E0E0\"}}]],[[{\"insert\":\"2020\\n\"}],[{\"insert\":\"Kupci u zemlji\\n\"}]]]}"}},)"
                R"({"insert":"\n\fKraj\t.\n","attributes":{"align":"justify"}}])")
                   .toUtf8())
        .list();
}

TEST(ZuvAopRtf, AWrittenDocumentReadsBackExactlyAndMatchesItsGoldenFile)
{
    const ZuvDocList document = richDocument();
    const QString rtf = ZuvAopRtf::encode(document);
    for (const QChar c : rtf)
        ASSERT_LT(c.unicode(), 128);
    // The exact match comes from the private group with the Base64 of the delta. The body alone
    // would not do, since the header attribute, for one, is not written there.
    EXPECT_EQ(written(ZuvAopRtf::decode(rtf)), written(document));

    QFile golden(test::sourceDir() + "/ui/help/document/testdata/rich_document.rtf");
    // ZUV_UPDATE_GOLDEN=1 writes the file anew after a deliberate change of the format.
    if (qEnvironmentVariableIsSet("ZUV_UPDATE_GOLDEN") && golden.open(QIODevice::WriteOnly)) {
        // The file has to be closed before it is opened again for reading below. In an updating
        // run the comparison then reads what was just written, so it passes by construction; the
        // difference has to be judged in the changed file.
        golden.write(rtf.toLatin1());
        golden.close();
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    const QString expected = QString::fromLatin1(golden.readAll());
    // The picture is made by this test's image writer; compare everything around it.
    const QString noPicture = QStringLiteral("(?:[0-9a-f]{40,}|[A-Za-z0-9+/=]{200,})");
    // The pattern removes long hex runs, the picture itself, and long Base64 runs, the private
    // group that contains the picture too. The golden comparison therefore covers the body and the
    // tables of fonts and colours, while the content of the private group is covered by the round
    // trip above.
    QString a = rtf, b = expected;
    a.replace(QRegularExpression(noPicture), QStringLiteral("…"));
    b.replace(QRegularExpression(noPicture), QStringLiteral("…"));
    EXPECT_EQ(a, b);

    // An exact delta that carries what no document may hold is cleaned on the way in.
    const char* hostile = R"([{"insert":"x","attributes":{"link":"javascript:void","onclick":"y"}},{"insert":{"video":"v"}}])";
    const QString smuggled = QStringLiteral("{\\rtf1{\\*\\nvxdelta ") + QString::fromLatin1(QByteArray(hostile).toBase64()) + "}}";
    EXPECT_EQ(written(ZuvAopRtf::decode(smuggled)),
              QByteArray(R"([{"insert":"x"},{"insert":")") + ZuvHelpDocument::placeholder().toUtf8() + "\"}]");
}

// Outside readers: a word processor's text converter reads our body (text and table cells, never
// the Base64 of the exact document), and the pictures are valid PNG files.
TEST(ZuvAopRtf, OutsideToolsReadTheBodyAndThePictures)
{
    // One missing program skips the whole test, including the half that needs only the other one.
    for (const char* tool : {"unrtf", "pngcheck"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    QTemporaryDir dir;
    const QString rtfPath = dir.filePath(QStringLiteral("tema.rtf"));
    QFile rtf(rtfPath);
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    rtf.write(ZuvAopRtf::encode(richDocument()).toLatin1());
    // Closing flushes the buffer, so the other process finds the complete file.
    rtf.close();
    QProcess unrtf;
    // Files the converter may write next to its output land in the temporary directory and go away
    // with it.
    unrtf.setWorkingDirectory(dir.path());
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--text"), rtfPath});
    ASSERT_TRUE(unrtf.waitForFinished(30000));
    const QString text = QString::fromUtf8(unrtf.readAllStandardOutput());
    for (const char* expected : {"Naslov {teme}", "Stavka", "Konto", "Naziv", "Kupci u zemlji", "Opis slike", "Kraj"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("W3si"))) << "the exact document stays out of the text";

    for (const ZuvDocValue& op : richDocument()) {
        // The pointer is used without a null check because each operation of richDocument has an
        // insert. Text and table inserts are skipped just below.
        const ZuvDocValue* insert = op.map().find(QStringLiteral("insert"));
        if (!insert->isMap() || !insert->map().contains(QStringLiteral("image")))
            continue;
        const QString pngPath = dir.filePath(QStringLiteral("slika.png"));
        QFile png(pngPath);
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write(ZuvHelpImageLayout::bytes(insert->map().find(QStringLiteral("image"))->text()));
        png.close();
        QProcess check;
        check.start(QStringLiteral("pngcheck"), {pngPath});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
}

// The office suite: our RTF converted to text shows the text and the table cells and never the
// exact document's Base64; the same file saved again by it (its own RTF, without our private group)
// reads back as the subset with the same words.
TEST(ZuvAopRtf, TheOfficeSuiteReadsOurRtfAndItsOwnRtfReadsBack)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    QTemporaryDir dir;
    const QString rtfPath = dir.filePath(QStringLiteral("tema.rtf"));
    {
        // The inner scope destroys the QFile, and thereby closes and flushes it, before the office
        // program opens the same path.
        QFile rtf(rtfPath);
        ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
        rtf.write(ZuvAopRtf::encode(richDocument()).toLatin1());
    }
    // Converts whatever rtfPath holds at the moment of the call, so the second call works on the
    // file written after the first. The profile of its own in the temporary directory keeps the
    // run apart from the user's settings and from an instance that is already open. The wait is
    // checked with EXPECT because ASSERT returns without a value, which a lambda returning a path
    // can't do.
    const auto convert = [&dir, &rtfPath](const QString& to, const QString& outDir) {
        QProcess office;
        office.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), to,
                                                 QStringLiteral("--outdir"), outDir, rtfPath});
        EXPECT_TRUE(office.waitForFinished(120000));
        // The target may name a filter after the extension: "txt:Text (encoded):UTF8" is cut at
        // the first colon, which gives tema.txt.
        return QDir(outDir).filePath(QStringLiteral("tema.") + to.section(u':', 0, 0));
    };
    QFile txt(convert(QStringLiteral("txt:Text (encoded):UTF8"), dir.filePath(QStringLiteral("txt"))));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << txt.fileName().toStdString();
    const QString text = QString::fromUtf8(txt.readAll());
    for (const char* expected : {"Naslov {teme}", "Stavka", "Konto", "Naziv", "Kupci u zemlji", "Kraj"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("W3si"))) << "the exact document stays out of the text";

    // A text topic with a table, saved again by the office suite: its RTF reads as the subset.
    {
        QFile rtf(rtfPath);
        ASSERT_TRUE(rtf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The rich document can't be used for this half. It holds a picture, and the reader
        // refuses pictures in an RTF that no longer carries the private group. The text is first
        // read as a delta and written again, so the office suite gets our own output.
        rtf.write(ZuvAopRtf::encode(ZuvAopRtf::decode(QStringLiteral("{\\rtf1 \\b Naslov teme\\b0\\par Kupci u zemlji \\u269?a\\par"
                                                                     "\\trowd\\cellx4500\\cellx9000 Konto\\cell Naziv\\cell\\row"
                                                                     "\\trowd\\cellx4500\\cellx9000 2040\\cell Kupci\\cell\\row\\pard Kraj\\page Dodatak}")))
                      .toLatin1());
    }
    QFile saved(convert(QStringLiteral("rtf"), dir.filePath(QStringLiteral("rtf"))));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << saved.fileName().toStdString();
    const QString again = QString::fromLatin1(saved.readAll());
    // With the private group gone, the reader has to work from the body the office suite wrote,
    // which is the point of the checks that follow.
    EXPECT_FALSE(again.contains(QStringLiteral("nvxdelta")));
    const ZuvDocList readBack = ZuvAopRtf::decode(again);
    const QByteArray read = written(readBack);
    for (const char* expected : {"Naslov teme", "Kupci u zemlji č", "help-table", "Konto", "2040", "Kraj"})
        EXPECT_TRUE(read.contains(expected)) << expected << "\n" << read.left(2000).toStdString();
    // The suite writes the page break as a mark on the next paragraph; the pages come back.
    QString plain;
    // Joins only the text inserts. The table's insert is an object and is left out, so the page
    // break can be looked for in plain text.
    for (const ZuvDocValue& op : readBack)
        if (const ZuvDocValue* insert = op.map().find(QStringLiteral("insert")); insert && insert->isText())
            plain += insert->text();
    // The source had the break in the middle of a paragraph, "Kraj\page Dodatak". As a mark on the
    // next paragraph it first ends the current one, so a line break now stands before the form
    // feed.
    EXPECT_TRUE(plain.contains(QStringLiteral("Kraj\n\fDodatak"))) << read.left(2000).toStdString();
}

// Office suites save a page break as a mark on the paragraph after it.
TEST(ZuvAopRtf, APageBreakBeforeAParagraphReadsAsAPageBreak)
{
    // A table of one cell, with its quotes escaped once more because it is stored as a text inside
    // the delta's JSON.
    const QString one = R"({\"version\":1,\"widths\":[9000.0],\"rows\":[[[{\"insert\":\"K\"},{\"insert\":\"\\n\"}]]]})";
    // The break is placed in front of the marked paragraph, after the line break that ends the one
    // before: "a\n\fb". \pagebb0 switches the mark off, and a mark that only stands in the style
    // sheet is not applied to the paragraph using that style.
    const struct
    {
        QString rtf;
        QString out;
    } cases[] = {
        {"{\\rtf1 a\\par\\pard\\plain\\pagebb b\\par}", R"([{"insert":"a\n\fb\n"}])"},
        // The first paragraph has no page before it to end.
        {"{\\rtf1 \\pard\\plain\\pagebb a\\par}", R"([{"insert":"a\n"}])"},
        {"{\\rtf1 a\\par\\pard\\pagebb0 b}", R"([{"insert":"a\nb"},{"insert":"\n"}])"},
        {"{\\rtf1 {\\stylesheet{\\s1\\pagebb Naslov;}}a\\par\\pard\\s1 b}", R"([{"insert":"a\nb"},{"insert":"\n"}])"},
        // A table that starts a page: the break goes before the table, not into its cell.
        {"{\\rtf1 a\\par\\trowd\\cellx9000\\pard\\pagebb\\intbl K\\cell\\row\\pard z}",
         R"([{"insert":"a\n\f"},{"insert":{"help-table":")" + one + R"("}},{"insert":"\nz"},{"insert":"\n"}])"},
        {"{\\rtf1 \\trowd\\cellx9000\\pard\\pagebb\\intbl K\\cell\\row}",
         R"([{"insert":{"help-table":")" + one + R"("}},{"insert":"\n"}])"},
        // A break between rows splits the table in two; a mark on a later cell is no page break.
        {"{\\rtf1 \\trowd\\cellx9000 K\\cell\\row\\trowd\\cellx9000\\pard\\pagebb\\intbl K\\cell\\row"
         "\\trowd\\cellx4500\\cellx9000 a\\cell\\pard\\pagebb\\intbl b\\cell\\row}",
         R"([{"insert":{"help-table":")" + one + R"("}},{"insert":"\n\f"},{"insert":{"help-table":")" + one +
             R"("}},{"insert":"\n"},{"insert":{"help-table":"{\"version\":1,\"widths\":[4500.0,4500.0],\"rows\":[[[{\"insert\":\"a\"},{\"insert\":\"\\n\"}],[{\"insert\":\"b\"},{\"insert\":\"\\n\"}]]]}"}},{"insert":"\n"}])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(written(ZuvAopRtf::decode(c.rtf))), c.out) << c.rtf.toStdString();
}

// The delta an RTF text reads as, or the message it is refused with.
std::string readBack(const QString& rtf)
{
    try {
        // Success and refusal come back as the same type, so one table of cases can mix expected
        // deltas with expected messages.
        return written(ZuvAopRtf::decode(rtf)).toStdString();
    } catch (const AppError& error) {
        return error.message().toStdString();
    }
}

TEST(ZuvAopRtf, RtfFromWordProcessorsReadsAsTheSubset)
{
    // Colours 1 and 2 exist and \cf3 does not, so text set in it has no colour. "Times New Roman
    // CE" loses its suffix for the Central European character set, while Calibri and the
    // undeclared font 7 both read as Arial.
    const QString head = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset238 Times New Roman CE;}"
                                        "{\\f2\\fnil Calibri;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}");
    const struct
    {
        QString rtf;
        const char* out;
    } cases[] = {
        {"{\\rtf1 Hello}", R"([{"insert":"Hello"},{"insert":"\n"}])"},
        {"{\\rtf1 \\b a\\b0 b\\par}", R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b\n"}])"},
        {"{\\rtf1 \\fs21 a\\fs24 b}", R"([{"insert":"a","attributes":{"size":"10.5"}},{"insert":"b","attributes":{"size":"12"}},{"insert":"\n"}])"},
        {"{\\rtf1 \\u268?x}", R"([{"insert":"Čx"},{"insert":"\n"}])"},
        {"{\\rtf1 \\uc0\\u268?x}", R"([{"insert":"Č?x"},{"insert":"\n"}])"},
        {"{\\rtf1 \\uc2\\u268 ab\\u269 \\'e8x}", R"([{"insert":"Čč"},{"insert":"\n"}])"},
        {"{\\rtf1 \\u-3913?}", "[{\"insert\":\"\xef\x82\xb7\"},{\"insert\":\"\\n\"}]"},
        {"{\\rtf1 \\'e8\\'8a}", R"([{"insert":"čŠ"},{"insert":"\n"}])"},
        {"{\\rtf1 \\'81}", "[{\"insert\":\"\xef\xbf\xbd\"},{\"insert\":\"\\n\"}]"},
        {"{\\rtf1 a\\~b\\-c\\tab d\\line e\\page f}", "[{\"insert\":\"a bc\\td\\ne\\ff\"},{\"insert\":\"\\n\"}]"},
        {"{\\rtf1 a\\{\\}\\\\\r\nb}", R"([{"insert":"a{}\\b"},{"insert":"\n"}])"},
        {head + "\\cf1 r\\cf2 b\\cf3 n\\f1 t\\f2 c\\f7 d}",
         R"([{"insert":"r","attributes":{"color":"#ff0000"}},{"insert":"b","attributes":{"color":"#0000ff"}},)"
         R"({"insert":"n"},{"insert":"t","attributes":{"font":"Times New Roman"}},{"insert":"cd","attributes":{"font":"Arial"}},{"insert":"\n"}])"},
        {"{\\rtf1 {\\i a}b\\qc c\\pard d\\ul e\\ulnone f\\strike g\\plain h}",
         R"([{"insert":"a","attributes":{"italic":true}},{"insert":"b"},{"insert":"c","attributes":{"align":"center"}},)"
         R"({"insert":"d"},{"insert":"e","attributes":{"underline":true}},{"insert":"f"},{"insert":"g","attributes":{"strike":true}},{"insert":"h"},{"insert":"\n"}])"},
        {"{\\rtf1 {\\*\\generator x}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}a}", R"([{"insert":"a"},{"insert":"\n"}])"},
        {"{\\rtf1 \\trowd\\cellx4500\\cellx9000 a\\cell b\\cell\\row\\trowd\\cellx4500\\cellx9000 c\\cell d\\cell\\row"
         "\\trowd\\cellx3000\\cellx9000 e\\cell f\\cell\\row\\pard z}",
         R"([{"insert":{"help-table":"{\"version\":1,\"widths\":[4500.0,4500.0],\"rows\":[[[{\"insert\":\"a\"},{\"insert\":\"\\n\"}],[{\"insert\":\"b\"},{\"insert\":\"\\n\"}]],[[{\"insert\":\"c\"},{\"insert\":\"\\n\"}],[{\"insert\":\"d\"},{\"insert\":\"\\n\"}]]]}"}},{"insert":"\n"},)"
         R"({"insert":{"help-table":"{\"version\":1,\"widths\":[3000.0,6000.0],\"rows\":[[[{\"insert\":\"e\"},{\"insert\":\"\\n\"}],[{\"insert\":\"f\"},{\"insert\":\"\\n\"}]]]}"}},{"insert":"\nz"},{"insert":"\n"}])"},
        {"{\\rtf1 \\trowd\\trleft1800\\cellx4500\\cellx7200 a\\cell b\\cell\\row}",
         R"([{"insert":{"help-table":"{\"version\":1,\"widths\":[2700.0,2700.0],\"rows\":[[[{\"insert\":\"a\"},{\"insert\":\"\\n\"}],[{\"insert\":\"b\"},{\"insert\":\"\\n\"}]]]}"},)"
         R"("attributes":{"style":"{\"width\":60.0,\"align\":\"left\",\"text\":\"none\",\"left\":\"\",\"right\":\"\",\"x\":20.0}"}},{"insert":"\n"}])"},
        {head + "\\trowd\\clcbpat2\\cellx9000 \\b a\\cell\\row}",
         R"([{"insert":{"help-table":"{\"version\":1,\"widths\":[9000.0],\"rows\":[[[{\"insert\":\"a\",\"attributes\":{\"bold\":true}},{\"insert\":\"\\n\",\"attributes\":{\"background\":\"#0000ff\"}}]]]}"}},{"insert":"\n"}])"},
    };
    // Rows with the same edges join into one table, and other edges start a new one after a line
    // break. With \trleft1800 and edges at 4500 and 7200 both columns are 2700 wide; the sum of
    // 5400 is 60% of 9000 and the start of 1800 is 20%, which becomes the table's style. A cell's
    // background goes on the line break that ends it.
    for (const auto& c : cases)
        EXPECT_EQ(readBack(c.rtf), std::string(c.out)) << c.rtf.toStdString();

    // What the subset can't hold is refused as a whole, so nothing is dropped silently. That
    // includes a picture inside a group marked with \*, which a reader may normally ignore. A
    // table is unfinished when a new \trowd or the end of the file comes before \row, and the
    // number of cells has to match the number of edges.
    const struct
    {
        QString rtf;
        const char* error;
    } bad[] = {
        {"Hello", "Fajl nije RTF dokument"},
        {" {\\rtf1 x}", "Fajl nije RTF dokument"},
        {"{\\rtf1 {\\pict\\pngblip 89504e47}}", "RTF sadrži slike, objekte, spojene ili ugnježdene ćelije. Original nije promenjen."},
        {"{\\rtf1 {\\*\\shppict{\\pict 00}}}", "RTF sadrži slike, objekte, spojene ili ugnježdene ćelije. Original nije promenjen."},
        {"{\\rtf1 \\trowd\\clvmgf\\cellx9000 a\\cell\\row}", "RTF sadrži slike, objekte, spojene ili ugnježdene ćelije. Original nije promenjen."},
        {"{\\rtf1 \\trowd\\cellx3000\\cellx6000\\cellx9000 a\\cell b\\cell\\row}", "Neispravne kolone RTF tabele"},
        {"{\\rtf1 \\row}", "Neispravne kolone RTF tabele"},
        {"{\\rtf1 \\trowd\\cellx9000 a\\cell\\trowd\\cellx9000 b\\cell\\row}", "Nezavršena RTF tabela"},
        {"{\\rtf1 \\trowd\\cellx9000 a\\cell}", "Nezavršena RTF tabela"},
        {"{\\rtf1 a\\cell}", "Ćelija van RTF tabele"},
        {"{\\rtf1 {\\*\\nvxdelta e30=}}", "(not a list)"},
    };
    for (const auto& b : bad) {
        const QString got = failure([&] { ZuvAopRtf::decode(b.rtf); });
        // The text in parentheses is a marker of this test and not a message of the reader. It
        // stands for the group whose JSON is valid but is no list.
        if (QByteArray(b.error) == "(not a list)")
            EXPECT_EQ(got, u"Dokument u RTF-u nije lista operacija.");
        else
            EXPECT_EQ(got, QString::fromUtf8(b.error)) << b.rtf.toStdString();
    }
}

TEST(ZuvAopRtf, TheExactDocumentIsTheFirstWholeGroupInAnyBase64)
{
    const QString text = QString::fromLatin1(QByteArray(R"([{"insert":"a\n"}])").toBase64());
    const auto exact = [](const char* json) {
        return "{\\rtf1 {\\*\\nvxdelta " + QString::fromLatin1(QByteArray(json).toBase64()) + "}}";
    };
    // A group that is empty or holds foreign characters is passed over, and the next group or the
    // body is read instead. Once a group is taken there is no way back: wrong padding, bytes that
    // are not UTF-8 or broken JSON raise an error even when a body follows. Missing padding is
    // accepted.
    const struct
    {
        QString rtf;
        const char* out;
    } cases[] = {
        {"{\\rtf1 {\\*\\nvxdelta " + text + "}b\\par}", R"([{"insert":"a\n"}])"},
        {"{\\rtf1 {\\*\\nvxdelta W3siaW5zZXJ0IjoiYWJcbiJ9XQ}}", R"([{"insert":"ab\n"}])"},
        {"{\\rtf1 {\\*\\nvxdelta " + text.left(8) + QChar(0x0161) + text.mid(8) + "}b\\par}", R"([{"insert":"b\n"}])"},
        {"{\\rtf1 {\\*\\nvxdelta !}{\\*\\nvxdelta }{\\*\\nvxdelta " + text + "}b\\par}", R"([{"insert":"a\n"}])"},
        {"{\\rtf1 {\\*\\nvxdelta " + text + "\\u353?}b\\par}", R"([{"insert":"b\n"}])"},
        {"{\\rtf1 {\\*\\nvxdelta }b\\par}", R"([{"insert":"b\n"}])"},
        {"{\\rtf1 {\\*\\nvxdelta W1=0}}", "Neispravan Base64 zapis dokumenta u RTF-u."},
        {"{\\rtf1 {\\*\\nvxdelta W10}}", "[]"},
        {"{\\rtf1 {\\*\\nvxdelta /w==}}", "Neispravan UTF-8 zapis dokumenta u RTF-u."},
        // The first broken table is reported, whatever else before it is broken or empty.
        {exact(R"([{"insert":"a","attributes":5},{"insert":{"help-table":"x"}}])"), "Neispravan JSON zapis (znak 1)."},
        {exact(R"([{"insert":{"help-table":null}},{"insert":{"help-table":"x"}}])"), "Neispravan JSON zapis (znak 1)."},
        {exact(R"([{"insert":{"help-table":null}}])"), "Neispravna tabela"},
        {exact(R"([{"insert":"a","attributes":5}])"), "Atributi dokumenta nisu ispravni."},
        {exact(R"([{"insert":{"help-table":"{}"}},{"insert":"a","attributes":5}])"), "Neispravna tabela"},
        {exact(R"([7,{"insert":"a\n","attributes":null},{"attributes":5}])"), R"([{"insert":"a\n"}])"},
    };
    // The last cases fix the order of the checks. Table texts are parsed first, so a broken one is
    // reported ahead of bad attributes that stand before it. After that the operations are checked
    // in turn. An entry without an insert is dropped before its attributes are looked at, so a 5
    // there does no harm.
    for (const auto& c : cases)
        EXPECT_EQ(readBack(c.rtf), std::string(c.out)) << c.rtf.toStdString();
}

// A picture that is no embedded PNG reads as the placeholder text, without the picture's layout
// (no RTF could carry a layout on text), so the document written again reads back the same.
TEST(ZuvAopRtf, ABrokenPictureLeavesItsLayoutBehind)
{
    const char* const layout = R"("attributes":{"style":"{\"width\":40.0,\"align\":\"left\",\"text\":\"right\",\"left\":\"\",\"right\":\"Opis slike\"}"})";
    const QByteArray expected = R"([{"insert":")" + ZuvHelpDocument::placeholder().toUtf8() + R"("},{"insert":"\n"}])";
    // Three ways to miss being an embedded PNG: a damaged data URL, a value that is no text, and
    // another kind of embed. They must end in the same result.
    for (const char* image : {R"({"image":"data:image/pAAAANSUhEUg=="})", R"({"image":5})", R"({"video":"x"})"}) {
        SCOPED_TRACE(image);
        const QByteArray json = QByteArray("[{\"insert\":") + image + "," + layout + R"(},{"insert":"\n"}])";
        // There is no body at all, so the outcome can only come from the private group.
        const QString rtf = "{\\rtf1 {\\*\\nvxdelta " + QString::fromLatin1(json.toBase64()) + "}}";
        const auto shown = [](const ZuvDocList& delta) {
            QByteArray out;
            zuvAppendDocJson(out, delta);
            return out.toStdString();
        };
        const ZuvDocList read = ZuvAopRtf::decode(rtf);
        EXPECT_EQ(shown(read), expected.toStdString());
        // One reading has to reach a stable form: written and read once more, the delta stays the
        // same. A style left behind on the placeholder text would put that at risk.
        EXPECT_EQ(shown(ZuvAopRtf::decode(ZuvAopRtf::encode(read))), shown(read));
    }
}

} // namespace
} // namespace zuv

