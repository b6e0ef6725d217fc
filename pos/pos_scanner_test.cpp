/*
 * Checks the scanner filter on made-up key events and a clock the tests control, so no test waits
 * in real time. Bursts are played key by key through one filter, since its buffer and last key
 * time carry over, while the table of single keys gives every case a new filter. The remaining
 * tests cover the character reading and the two functions that read the quantity settings.
 */
#include "pos/pos_scanner.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace zuv::pos {
namespace {

using namespace std::chrono_literals;
using Outcome = PosScannerFilter::Outcome;

// Builds a press as the numeric keypad sends it: digits carry their own text, Key_Enter carries a
// carriage return, and other keys, Key_Return among them, have no text.
QKeyEvent keypad(int key)
{
    const QString text = key >= Qt::Key_0 && key <= Qt::Key_9 ? QString(QChar('0' + (key - Qt::Key_0))) : QString();
    return QKeyEvent(QEvent::KeyPress, key, Qt::KeypadModifier, key == Qt::Key_Enter ? QStringLiteral("\r") : text);
}

// A scanner on a simulated clock that moves by `gap` before every key.
struct Burst
{
    std::chrono::milliseconds now{1000};
    // The clock reads `now` through `this`, so a Burst has to stay where it was built; a copy's
    // filter would go on reading the time of the first object.
    PosScannerFilter filter{[this] { return now; }};
    PosScannerFilter::Context context{true, true, false, false};

    QList<PosScannerFilter::Result> type(const QList<int>& keys, std::chrono::milliseconds gap)
    {
        QList<PosScannerFilter::Result> results;
        for (int key : keys) {
            // Time moves before the key, so `gap` also separates the first key of this call from
            // the last key of an earlier one.
            now += gap;
            const QKeyEvent event = keypad(key);
            results.append(filter.key(event, context));
        }
        return results;
    }
};

const QList<int> kCode = {Qt::Key_8, Qt::Key_6, Qt::Key_0, Qt::Key_0, Qt::Key_1, Qt::Key_Enter};

TEST(PosScanner, AKeypadBurstBecomesOneCode)
{
    // 250 ms is the longest gap that still joins two keys, so the pair covers a quick scanner and
    // the exact limit.
    for (auto gap : {30ms, 250ms}) {
        Burst burst;
        const auto results = burst.type(kCode, gap);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(results[i].outcome, Outcome::Handled);
        EXPECT_EQ(results[5].outcome, Outcome::Scan) << gap.count();
        EXPECT_EQ(results[5].code, QStringLiteral("86001"));
        // The buffer must be empty after a scan, or the next code would begin with "86001".
        EXPECT_TRUE(burst.filter.buffer().isEmpty());
    }
}

TEST(PosScanner, SlowTypingRestartsTheBufferAndEnterReachesTheGrid)
{
    Burst burst;
    // At 300 ms every key empties the buffer before it is added, and so does Enter: it finds
    // nothing to hand out and is left to the grid.
    const auto results = burst.type(kCode, 300ms);
    EXPECT_EQ(results.last().outcome, Outcome::Ignored);
    // A slow start then a quick burst: only the burst counts.
    Burst mixed;
    mixed.type({Qt::Key_1}, 10ms);
    // One millisecond over the limit. The 1 typed before is dropped at the 2, the 2 at the 3, and
    // the 3 at Return.
    const auto tail = mixed.type({Qt::Key_2, Qt::Key_3, Qt::Key_Return}, 251ms);
    EXPECT_EQ(tail.last().outcome, Outcome::Ignored);
}

TEST(PosScanner, KeysTheFilterLeavesToTheGrid)
{
    struct Case
    {
        const char* name;
        PosScannerFilter::Context context;
        QKeyEvent event;
        Outcome outcome;
    };
    // The context in which a plain digit is taken; the other rows change one flag or the kind of
    // key, so each shows one guard at work.
    const PosScannerFilter::Context on{true, true, false, false};
    const Case cases[] = {
        {"ctrl", on, QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a")), Outcome::Ignored},
        {"alt", on, QKeyEvent(QEvent::KeyPress, Qt::Key_5, Qt::AltModifier, QStringLiteral("5")), Outcome::Ignored},
        {"č", on, QKeyEvent(QEvent::KeyPress, 0x10d, Qt::NoModifier, QStringLiteral("č")), Outcome::Ignored},
        {"release", on, QKeyEvent(QEvent::KeyRelease, Qt::Key_5, Qt::NoModifier, QStringLiteral("5")), Outcome::Ignored},
        {"barcode off", {true, false, false, false}, keypad(Qt::Key_5), Outcome::Ignored},
        {"not editable", {false, true, false, false}, keypad(Qt::Key_5), Outcome::Ignored},
        {"cell in edit", {true, true, false, true}, keypad(Qt::Key_5), Outcome::Ignored},
        {"scanning digit", {true, true, true, false}, keypad(Qt::Key_5), Outcome::Handled},
        {"scanning enter", {true, true, true, false}, keypad(Qt::Key_Enter), Outcome::Handled},
        {"scanning arrow", {true, true, true, false}, QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier),
         Outcome::Ignored},
        {"letter", on, QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B")), Outcome::Handled},
        {"enter, empty buffer", on, keypad(Qt::Key_Enter), Outcome::Ignored},
    };
    for (const Case& c : cases) {
        // The new filter has no last key and an empty buffer, so no row depends on the one before
        // it. The clock may stand still because one key needs no gap.
        PosScannerFilter filter([] { return 0ms; });
        EXPECT_EQ(filter.key(c.event, c.context).outcome, c.outcome) << c.name;
    }
}

TEST(PosScanner, EveryKeyOnAnEditableGridStopsTheQuantityTimer)
{
    PosScannerFilter filter([] { return 0ms; });
    int cancelled = 0;
    const QKeyEvent key = keypad(Qt::Key_1);
    // Barcode reading is off here, yet the callback runs; the next call has a grid that is not
    // editable and returns before it. That leaves the count at 1.
    filter.key(key, {true, false, false, false}, [&] { ++cancelled; });
    filter.key(key, {false, true, false, false}, [&] { ++cancelled; });
    EXPECT_EQ(cancelled, 1);
}

TEST(PosScanner, ScannerCharacters)
{
    EXPECT_EQ(posScannerCharacter(keypad(Qt::Key_7)), QChar('7'));
    // Without event text the digit comes from the key code, and below the letter Q likewise, as a
    // capital.
    EXPECT_EQ(posScannerCharacter(QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier)), QChar('7'));
    EXPECT_EQ(posScannerCharacter(QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier)), QChar('Q'));
    EXPECT_EQ(posScannerCharacter(QKeyEvent(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"))),
              std::nullopt);
}

TEST(PosScanner, QuantityWaitAndBarcodesInTheQuantityCell)
{
    struct Case
    {
        QJsonValue wait;
        std::optional<std::chrono::milliseconds> expected;
    };
    const Case cases[] = {
        {QJsonValue(), 2000ms},
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("abc"), 2000ms},
        {QStringLiteral("1,5"), 2000ms},
        {QStringLiteral("0.5"), 500ms},
        {-1, std::nullopt},
        {3, 3000ms},
    };
    for (const Case& c : cases) {
        QJsonObject entry;
        // A default QJsonValue is null and not undefined, so the first case stores an explicit
        // null and expects the default of 2 seconds.
        if (!c.wait.isUndefined())
            entry.insert(QStringLiteral("quantity_wait"), c.wait);
        EXPECT_EQ(posQuantityWait(entry), c.expected);
    }

    const QJsonObject on{{"barcode_enabled", true}};
    EXPECT_TRUE(posQuantityIsBarcode(QStringLiteral("86000123456"), on));
    EXPECT_FALSE(posQuantityIsBarcode(QStringLiteral("8600012345"), on));
    // The threshold may come as text: five digits are more than "4".
    EXPECT_TRUE(posQuantityIsBarcode(QStringLiteral("12345"), {{"barcode_enabled", true}, {"barcode_threshold", "4"}}));
    // Eleven digits would be enough, but the text "true" is not the JSON value true, so barcode
    // reading counts as off.
    EXPECT_FALSE(posQuantityIsBarcode(QStringLiteral("86000123456"), {{"barcode_enabled", "true"}}));
    // Twelve characters are over the limit, but the comma fails the digits-only pattern, so this
    // stays a quantity.
    EXPECT_FALSE(posQuantityIsBarcode(QStringLiteral("8600012345,6"), on));
}

} // namespace
} // namespace zuv::pos
