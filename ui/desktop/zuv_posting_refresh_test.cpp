#include "ui/desktop/zuv_posting_refresh.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_dialog_scope.h"

#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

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
    noServer.workServerUrl = QString();
    EXPECT_EQ(zuvPostingScope(noServer), QStringLiteral("Bearer t0k3n|null|7|2026"));
    EXPECT_EQ(zuvPostingScope(noServer), zuvPostingScope(noServer));
}

TEST(PostingRefreshTest, EveryAnnouncementNotifiesAndCarriesItsScope)
{
    int changes = 0;
    int returns = 0;
    QObject context;
    QObject::connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes, &context, [&](auto) { ++changes; });
    QObject::connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, &context, [&](auto) { ++returns; });
    ZuvPostingRefresh::committed(demoSession(), QStringLiteral("10"), QStringLiteral("5"));
    ZuvPostingRefresh::committed(demoSession(), QStringLiteral("10"), QStringLiteral("5"));
    ZuvPostingRefresh::returned(demoSession());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(ZuvPostingRefresh::instance().lastChange()->matches(demoSession()));
    EXPECT_FALSE(ZuvPostingRefresh::instance().lastChange()->matches(withYear(QStringLiteral("2025"))));
    EXPECT_TRUE(ZuvPostingRefresh::instance().lastReturn()->orderKind.isEmpty());
}

TEST(PostingSelectionTest, TheNewestListOfTheScopeAnswersEvenWithoutASelection)
{
    auto older = std::make_unique<QObject>();
    auto newer = std::make_unique<QObject>();
    ZuvPostingSelection::add(older.get(), demoSession(), QStringLiteral("R"), [] { return ZuvSelectedOrder{"KAL", "1"}; });
    ZuvPostingSelection::add(newer.get(), demoSession(), QStringLiteral("R"), [] { return std::nullopt; });
    EXPECT_EQ(ZuvPostingSelection::read(demoSession(), QStringLiteral("R")), std::nullopt);
    newer.reset();
    EXPECT_EQ(ZuvPostingSelection::read(demoSession(), QStringLiteral("R")), (ZuvSelectedOrder{"KAL", "1"}));
    EXPECT_EQ(ZuvPostingSelection::read(withYear(QStringLiteral("2025")), QStringLiteral("R")), std::nullopt);
    EXPECT_EQ(ZuvPostingSelection::readOwner(older.get(), demoSession(), QStringLiteral("F")), std::nullopt);
}

TEST(PostingDragTest, FinishRestoresOnlyTheCurrentDrag)
{
    int restored = 0;
    auto first = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"a"}, nullptr);
    auto second = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"b"}, nullptr);
    ZuvPostingDrag::begin(first, [&] { ++restored; });
    ZuvPostingDrag::begin(second, [&] { restored += 10; });
    ZuvPostingDrag::finish(first);
    EXPECT_EQ(restored, 0);
    ZuvPostingDrag::finish(second, false);
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(ZuvPostingDrag::current(), nullptr);
}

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

    bool enter()
    {
        QMimeData mime;
        mime.setData(QString::fromLatin1(kZuvPostingDragMime), QByteArray());
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &event);
        settle();
        return event.isAccepted();
    }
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
    dropHere();
    EXPECT_EQ(kind, QStringLiteral("F"));
    EXPECT_EQ(order, (ZuvSelectedOrder{"10", "42"}));
    EXPECT_EQ(keys, (QStringList{"r1", "r2", "r3"}));
    EXPECT_FALSE(zone->busy());
    ZuvPostingDrag::finish(drag, false);
}

TEST_F(DropZoneTest, DragsOfAnotherScopeOrWithoutASelectionAreRefused)
{
    auto other = std::make_shared<ZuvPostingDrag>(withYear(QStringLiteral("2025")), QStringList{"x"}, nullptr);
    ZuvPostingDrag::begin(other, {});
    EXPECT_FALSE(enter());
    auto same = std::make_shared<ZuvPostingDrag>(demoSession(), QStringList{"x"}, nullptr);
    ZuvPostingDrag::begin(same, {});
    selected.reset();
    EXPECT_FALSE(enter());
    EXPECT_EQ(activations, 0);
    ZuvPostingDrag::finish(same, false);
}

} // namespace
} // namespace zuv
