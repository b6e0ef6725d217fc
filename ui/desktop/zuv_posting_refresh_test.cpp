/*
 * Checks the scope text, the event broadcast, the reader registry, the drag state and the drop
 * zone. The zone tests begin a drag, then send enter and drop events straight to the widget; the
 * zone takes the drag from ZuvPostingDrag::current(), so the events carry only the format name.
 * The registry and the current drag are shared by the tests of a process, so each test that begins
 * a drag also leaves none current at its end.
 */
#include "ui/desktop/zuv_posting_refresh.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_dialog_scope.h"

#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <qcoro/qcorosignal.h>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// The year alone is enough to change the scope, so this session matches none of the demo session's
// events, lists or drags.
ZuvDesktopSession withYear(const QString& year)
{
    ZuvDesktopSession session = demoSession();
    session.posGod = year;
    return session;
}

TEST(PostingScopeTest, ScopesDifferByTokenServerFirmAndYear)
{
    const ZuvDesktopSession session = demoSession();
    EXPECT_EQ(zuvPostingScope(session), QStringLiteral("Bearer t0k3n|http://127.0.0.1:1|7|2026"));
    EXPECT_NE(zuvPostingScope(withYear(QStringLiteral("2025"))), zuvPostingScope(session));
    ZuvDesktopSession noServer = session;
    // A null string, not just an empty one: only null is written as the word.
    noServer.workServerUrl = QString();
    EXPECT_EQ(zuvPostingScope(noServer), QStringLiteral("Bearer t0k3n|null|7|2026"));
    EXPECT_EQ(zuvPostingScope(noServer), zuvPostingScope(noServer));
}

TEST(PostingRefreshTest, EveryAnnouncementNotifiesAndCarriesItsScope)
{
    int changes = 0;
    int returns = 0;
    // Declared after the counters and so destroyed before them; the connections end with it, and
    // no later announcement reaches a lambda whose counters are gone.
    QObject context;
    QObject::connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes, &context, [&](auto) { ++changes; });
    QObject::connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, &context, [&](auto) { ++returns; });
    ZuvPostingRefresh::committed(demoSession(), QStringLiteral("10"), QStringLiteral("5"));
    ZuvPostingRefresh::committed(demoSession(), QStringLiteral("10"), QStringLiteral("5"));
    ZuvPostingRefresh::returned(demoSession());
    // Equal announcements are not merged and a return does not raise changes, so two commits and
    // one return give 2 and 1.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(ZuvPostingRefresh::instance().lastChange()->matches(demoSession()));
    EXPECT_FALSE(ZuvPostingRefresh::instance().lastChange()->matches(withYear(QStringLiteral("2025"))));
    EXPECT_TRUE(ZuvPostingRefresh::instance().lastReturn()->orderKind.isEmpty());
}

TEST(PostingSelectionTest, TheNewestListOfTheScopeAnswersEvenWithoutASelection)
{
    // Held by pointer so that one owner can be destroyed midway. The other goes at the end of the
    // test and takes its entry out of the shared registry.
    auto older = std::make_unique<QObject>();
    auto newer = std::make_unique<QObject>();
    ZuvPostingSelection::add(older.get(), demoSession(), QStringLiteral("R"), [] { return ZuvSelectedOrder{"KAL", "1"}; });
    ZuvPostingSelection::add(newer.get(), demoSession(), QStringLiteral("R"), [] { return std::nullopt; });
    // The newer list has no selection, and its empty answer wins over the older list's order.
    EXPECT_EQ(ZuvPostingSelection::read(demoSession(), QStringLiteral("R")), std::nullopt);
    // Destroying the owner removes its entry, which makes the older list the newest.
    newer.reset();
    EXPECT_EQ(ZuvPostingSelection::read(demoSession(), QStringLiteral("R")), (ZuvSelectedOrder{"KAL", "1"}));
    EXPECT_EQ(ZuvPostingSelection::read(withYear(QStringLiteral("2025")), QStringLiteral("R")), std::nullopt);
    // This owner is registered, but under "R", so asking it for "F" gives nothing.
    EXPECT_EQ(ZuvPostingSelection::readOwner(older.get(), demoSession(), QStringLiteral("F")), std::nullopt);
}

TEST(PostingDragTest, FinishRestoresOnlyTheCurrentDrag)
{
    int restored = 0;
    auto first = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"a"}, nullptr);
    auto second = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"b"}, nullptr);
    ZuvPostingDrag::begin(first, [&] { ++restored; });
    // The callbacks add 1 and 10, so the total would show which of them had run.
    ZuvPostingDrag::begin(second, [&] { restored += 10; });
    // The first drag has been replaced, so this neither runs a callback nor ends the second one.
    ZuvPostingDrag::finish(first);
    EXPECT_EQ(restored, 0);
    // With false the drag ends and its callback is discarded unrun, so the total stays 0.
    ZuvPostingDrag::finish(second, false);
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(ZuvPostingDrag::current(), nullptr);
}

// Builds a zone of 600 by 400 in a workspace scope whose activate only counts. The zone's reader
// returns the member selected, so a test changes the list's selection by assigning it. The raw
// pointers belong to the window through their Qt parents.
class DropZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = shownWindow();
        inner = new QWidget(window.get());
        inner->setGeometry(0, 0, 600, 400);
        inner->show();
        auto* scope = new ZuvWorkspaceScope(inner);
        scope->activate = [this] { ++activations; };
        zone = new ZuvPostingDropZone(demoSession(), QStringLiteral("F"), [this] { return selected; }, new QListWidget, inner);
        zone->setGeometry(0, 0, 600, 400);
        zone->show();
        settle();
    }

    // Returns whether the zone accepted the drag. The activation runs from a zero timer after the
    // handler, and the tests rely on it having happened by the time settle() returns.
    bool enter()
    {
        QMimeData mime;
        mime.setData(QString::fromLatin1(kZuvPostingDragMime), QByteArray());
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &event);
        settle();
        return event.isAccepted();
    }
    // Needs an accepted enter() before it, because the zone drops only the drag it noted there.
    // Tests judge the outcome by what the drag's callback received.
    void dropHere()
    {
        QMimeData mime;
        mime.setData(QString::fromLatin1(kZuvPostingDragMime), QByteArray());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &event);
        settle();
    }

    std::unique_ptr<QWidget> window;
    QWidget* inner = nullptr;
    ZuvPostingDropZone* zone = nullptr;
    std::optional<ZuvSelectedOrder> selected = ZuvSelectedOrder{"10", "42"};
    int activations = 0;
};

TEST_F(DropZoneTest, DropPostsTheDraggedDocumentsIntoTheSelectedOrder)
{
    QString kind;
    ZuvSelectedOrder order;
    QStringList keys;
    auto drag = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"r1", "r2", "r3"},
                                                 [&](const QString& k, ZuvSelectedOrder o, QStringList rows) -> QCoro::Task<void> {
                                                     kind = k;
                                                     order = o;
                                                     keys = rows;
                                                     co_return;
                                                 });
    ZuvPostingDrag::begin(drag, {});
    ASSERT_TRUE(enter());
    EXPECT_EQ(zone->hoverText(), QStringLiteral("Pusti za pripremu knjiženja u ovaj nalog (3)"));
    EXPECT_EQ(activations, 1) << "hovering brings the window to the front";
    // As the user sees it: the list tinted and framed in the primary colour, the text on a card
    // in the middle.
    auto* card = zone->findChild<QLabel*>(QStringLiteral("zuvPostingDropCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible() && card->width() > 0; }, 5000));
    EXPECT_EQ(card->text(), QStringLiteral("Pusti za pripremu knjiženja u ovaj nalog (3)"));
    const QPoint middle = card->mapTo(zone, card->rect().center());
    // Two pixels of tolerance cover the rounding when odd sizes are halved.
    EXPECT_LE(std::abs(middle.x() - zone->width() / 2), 2);
    EXPECT_LE(std::abs(middle.y() - zone->height() / 2), 2);
    const QImage shown = zone->grab().toImage();
    // Column 0 at half height lies in the 2 px border, which is opaque, so the colour must match
    // exactly.
    const QColor frame = shown.pixelColor(0, zone->height() / 2);
    EXPECT_EQ(frame, QColor(0x1f, 0x5f, 0xa8)) << frame.name().toStdString();
    // This point is inside the frame and clear of the centred card. The layer's alpha is 31 of
    // 255: over white, red falls to about 228 and blue to about 244, a difference near 17, which
    // is above 0 and well below 40.
    const QColor tint = shown.pixelColor(20, 20);
    EXPECT_LT(tint.blue() - tint.red(), 40) << "a light tint: " << tint.name().toStdString();
    EXPECT_GT(tint.blue(), tint.red()) << tint.name().toStdString();
    // Four pixels in from the card's left edge is past its 1 px border and still within the 16 px
    // padding, so neither frame nor text is hit.
    const QPoint inCard = card->mapTo(zone, QPoint(4, card->height() / 2));
    EXPECT_EQ(shown.pixelColor(inCard), QColor(Qt::white));
    saveScreenshot(zone, QStringLiteral("posting_drop_zone_hover"));
    dropHere();
    EXPECT_EQ(kind, QStringLiteral("F"));
    EXPECT_EQ(order, (ZuvSelectedOrder{"10", "42"}));
    EXPECT_EQ(keys, (QStringList{"r1", "r2", "r3"}));
    // The callback did not suspend, so the flag was set and cleared within the drop event.
    EXPECT_FALSE(zone->busy());
    ZuvPostingDrag::finish(drag, false);
}

TEST_F(DropZoneTest, DragsOfAnotherScopeOrWithoutASelectionAreRefused)
{
    // A selection exists at this point, so only the different year can cause the refusal.
    auto other = std::make_shared<ZuvPostingDrag>(withYear(QStringLiteral("2025")), QStringList{"x"}, nullptr);
    ZuvPostingDrag::begin(other, {});
    EXPECT_FALSE(enter());
    auto same = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"x"}, nullptr);
    ZuvPostingDrag::begin(same, {});
    // Now the scope matches, and the missing selection is what refuses the drag.
    selected.reset();
    EXPECT_FALSE(enter());
    // Activation is scheduled only after a drag is accepted, so a refused one must not bring the
    // window forward.
    EXPECT_EQ(activations, 0);
    ZuvPostingDrag::finish(same, false);
}

// While a drop runs the zone neither shows a second drag nor takes it; once the first has ended it
// takes drops again.
TEST_F(DropZoneTest, ASecondDragWhileTheFirstDropRunsIsRefused)
{
    // The first drop waits until this is pressed.
    QPushButton gate;
    int calls = 0;
    auto first = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"r1"},
                                                  [&](const QString&, ZuvSelectedOrder, QStringList) -> QCoro::Task<void> {
                                                      ++calls;
                                                      // Suspending here keeps the zone's drop pending,
                                                      // with its busy flag set, after dropHere() has
                                                      // returned.
                                                      co_await qCoro(&gate, &QAbstractButton::clicked);
                                                  });
    ZuvPostingDrag::begin(first, {});
    ASSERT_TRUE(enter());
    dropHere();
    ASSERT_TRUE(zone->busy());
    // Ending the drag does not end its drop: the suspended coroutine holds the drag itself, and
    // the zone stays busy.
    ZuvPostingDrag::finish(first, false);
    auto second = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"r2"},
                                                   [&](const QString&, ZuvSelectedOrder, QStringList) -> QCoro::Task<void> {
                                                       ++calls;
                                                       co_return;
                                                   });
    ZuvPostingDrag::begin(second, {});
    EXPECT_FALSE(enter());
    // The first drop hid the layer, and a refused enter does not show it again.
    EXPECT_TRUE(zone->hoverText().isEmpty());
    // The refused enter noted no hovering drag, so this drop is ignored and the count stays at 1.
    dropHere();
    EXPECT_EQ(calls, 1);
    gate.click();
    // The click lets the first callback finish, after which the zone clears its flag; the wait
    // allows for that happening through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zone->busy(); }, 5000));
    // The same drag that was refused above is accepted now that the flag is clear.
    ASSERT_TRUE(enter());
    dropHere();
    EXPECT_EQ(calls, 2);
    ZuvPostingDrag::finish(second, false);
}

// A drop whose posting fails leaves the zone free: the next drag is taken and dropped again.
TEST_F(DropZoneTest, AFailedDropLeavesTheZoneFreeForTheNext)
{
    int calls = 0;
    auto failing = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"r1"},
                                                    [&](const QString&, ZuvSelectedOrder, QStringList) -> QCoro::Task<void> {
                                                        ++calls;
                                                        throw AppError(QStringLiteral("Nalog nije proknjižen."));
                                                        // Not reached, but it makes the lambda a coroutine:
                                                        // the exception is then kept in the returned task
                                                        // and rethrown where the zone awaits it, instead of
                                                        // leaving the call directly.
                                                        co_return;
                                                    });
    ZuvPostingDrag::begin(failing, {});
    ASSERT_TRUE(enter());
    dropHere();
    ASSERT_EQ(calls, 1);
    // The zone clears its flag in the handler before it rethrows, so a failure frees it just as a
    // success does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zone->busy(); }, 5000));
    ZuvPostingDrag::finish(failing, false);
    auto next = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"r2"},
                                                 [&](const QString&, ZuvSelectedOrder, QStringList) -> QCoro::Task<void> {
                                                     ++calls;
                                                     co_return;
                                                 });
    ZuvPostingDrag::begin(next, {});
    EXPECT_TRUE(enter());
    dropHere();
    // One call from the failed drop and one from this drop.
    EXPECT_EQ(calls, 2);
    ZuvPostingDrag::finish(next, false);
}

} // namespace
} // namespace zuv
