#include "ui/desktop/zuv_parent_dialog.h"

#include "platform/zuv_method_channel.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_monitor_geometry.h"
#include "testing/zuv_wait.h"
#include "testing/zuv_wait_state.h"
#include "testing/zuv_test_support.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace zuv {
namespace {

using namespace zuv::test;

const QString kMonitorChannel = QStringLiteral("nuvex/monitor_geometry");

// A fixed 300 x 200 box, the visible card of a test dialog.
QWidget* fixedCard(QWidget* parent, const QSize& size = QSize(300, 200))
{
    auto* card = new QFrame(parent);
    card->setProperty("zuvDialogCard", true);
    card->setFixedSize(size);
    auto* layout = new QVBoxLayout(card);
    auto* button = new QPushButton(QStringLiteral("Unutra"), card);
    button->setObjectName(QStringLiteral("inner"));
    layout->addWidget(button);
    return card;
}

QRectF rectOf(QWidget* widget)
{
    return ZuvMonitorGeometry::toView(widget, QRectF(QPointF(0, 0), QSizeF(widget->size())));
}

class ParentDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        ZuvChannelMessenger::instance().removeHandler(kMonitorChannel);
        window = shownWindow();
        inner = new QWidget(window.get());
        inner->setGeometry(50, 60, 400, 300);
        inner->show();
        scope = new ZuvWorkspaceScope(inner);
        scope->windowId = QStringLiteral("module:R");
        scope->setWindowActive(true);
        scope->bounds = [this]() -> std::optional<QRectF> { return rectOf(inner); };
        opener = new QPushButton(QStringLiteral("Otvori"), inner);
        opener->show();
        opener->setFocus();
        settle();
    }

    void TearDown() override { ZuvChannelMessenger::instance().removeHandler(kMonitorChannel); }

    void serveWorkAreas(const QVariantList& areas)
    {
        ZuvChannelMessenger::instance().setHandler(
            kMonitorChannel, [areas](const QString& method, const QVariant&, ZuvChannelResult& result) {
                if (method == QLatin1String("workAreas"))
                    result.success(areas);
            });
    }

    ZuvDialogSurface* open(QWidget* context, ZuvDialogOptions options = {}, const QSize& size = QSize(300, 200))
    {
        ZuvDialogSurface* surface = showZuvDialog(context, [&](ZuvDialogSurface* s) { return fixedCard(s, size); }, options);
        settle();
        return surface;
    }

    std::unique_ptr<QWidget> window;
    QWidget* inner = nullptr;
    ZuvWorkspaceScope* scope = nullptr;
    QPushButton* opener = nullptr;
};

TEST_F(ParentDialogTest, AreaIsTheLargestRectangleCentredOnTheParent)
{
    struct Case
    {
        std::optional<QRectF> parent;
        QRectF expected;
    };
    const Case cases[] = {
        {QRectF(0, 0, 100, 100), QRectF(0, 0, 320, 240)},          // near the corner: the minimum, moved inside
        {QRectF(300, 200, 400, 300), QRectF(0, 0, 1000, 700)},     // symmetric around the parent's centre
        {QRectF(-100, -100, 1300, 960), QRectF(0, 0, 1100, 760)},  // larger than the view
        {std::nullopt, QRectF(0, 0, 1100, 760)},                   // no parent
    };
    for (const Case& c : cases) {
        scope->bounds = [&c]() { return c.parent; };
        ZuvDialogOptions options;
        options.useRootNavigator = true;
        ZuvDialogSurface* surface = open(opener, options);
        EXPECT_EQ(surface->areaInUse(), c.expected) << (c.parent ? c.parent->x() : -1);
        surface->finish();
        settle();
    }
}

TEST_F(ParentDialogTest, OverlaySmallerThanTheMinimumGivesTheWholeOverlay)
{
    inner->setGeometry(0, 0, 300, 200);
    scope->navigator = inner;
    ZuvDialogSurface* surface = open(opener, {}, QSize(100, 80));
    EXPECT_EQ(surface->areaInUse(), QRectF(0, 0, 300, 200));
}

TEST_F(ParentDialogTest, InsideTheDesktopTheDialogStaysInItsInnerWindow)
{
    ZuvDialogSurface* surface = open(opener);
    EXPECT_EQ(surface->parentWidget(), inner);
    EXPECT_EQ(surface->geometry(), inner->rect());
    // Centred over the window it was opened from.
    EXPECT_EQ(surface->dialogBounds()->center(), rectOf(inner).center());
    EXPECT_TRUE(zuvDialogHasParent(surface->content()));
}

TEST_F(ParentDialogTest, DialogFromADialogIsCentredOverThatDialogsBox)
{
    inner->setGeometry(0, 0, 1100, 760);
    scope->bounds = [] { return std::optional<QRectF>(QRectF(0, 0, 300, 300)); };
    ZuvDialogSurface* first = open(opener);
    auto* innerButton = first->content()->findChild<QPushButton*>(QStringLiteral("inner"));
    const QRectF firstBox = *first->dialogBounds();
    // The area is at least 320 wide and moved inside the view.
    EXPECT_EQ(firstBox.center(), QPointF(160, 150));
    ZuvDialogSurface* second = open(innerButton, {}, QSize(100, 100));
    EXPECT_EQ(second->target().parentBounds, firstBox);
    EXPECT_EQ(second->dialogBounds()->center(), firstBox.center());
    EXPECT_TRUE(second->isCurrent());
    EXPECT_FALSE(first->isCurrent());
}

TEST_F(ParentDialogTest, HelpIdComesFromTheExplicitIdThenTheHelpScopeThenTheWindow)
{
    struct Case
    {
        std::optional<QString> explicitId;
        QString helpScope;
        QString expected;
    };
    const Case cases[] = {{QStringLiteral("explicit"), QStringLiteral("topic"), QStringLiteral("explicit")},
                          {std::nullopt, QStringLiteral("topic"), QStringLiteral("topic")},
                          {std::nullopt, QString(), QStringLiteral("module:R")}};
    for (const Case& c : cases) {
        opener->setProperty("zuvHelpTopic", c.helpScope.isEmpty() ? QVariant() : QVariant(c.helpScope));
        EXPECT_EQ(ZuvDialogTarget::capture(opener, false, c.explicitId).helpId, c.expected);
    }
    auto outside = std::make_unique<QWidget>();
    EXPECT_EQ(ZuvDialogTarget::capture(outside.get(), true).helpId, QString());
}

TEST_F(ParentDialogTest, StraddlingDialogMovesOntoTheMonitorWithTheLargerShare)
{
    serveWorkAreas({QVariantList{0, 0, 550, 760}, QVariantList{550, 0, 1100, 760}});
    inner->setGeometry(0, 0, 1100, 760);
    // A parent centred on the border between the two monitors: equal shares, the first one wins.
    scope->bounds = [] { return std::optional<QRectF>(QRectF(400, 200, 300, 200)); };
    ZuvDialogSurface* surface = open(opener);
    settle();
    EXPECT_EQ(*surface->dialogBounds(), QRectF(210, 200, 300, 200));
}

TEST_F(ParentDialogTest, DialogOnOneMonitorIsNeverMoved)
{
    serveWorkAreas({QVariantList{0, 0, 550, 760}, QVariantList{550, 0, 1100, 760}});
    inner->setGeometry(0, 0, 1100, 760);
    scope->bounds = [] { return std::optional<QRectF>(QRectF(100, 100, 300, 300)); };
    ZuvDialogSurface* surface = open(opener);
    settle();
    EXPECT_EQ(surface->dialogBounds()->center(), QPointF(250, 250));
}

TEST_F(ParentDialogTest, UnconstrainedDialogIsConfinedToTheMonitorPartOfTheView)
{
    serveWorkAreas({QVariantList{0, 0, 600, 760}, QVariantList{600, 0, 1100, 760}});
    ZuvDialogOptions options;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    ZuvDialogSurface* surface = open(opener, options);
    settle();
    EXPECT_TRUE(surface->target().unconstrained);
    EXPECT_FALSE(zuvDialogHasParent(surface->content()));
    EXPECT_EQ(surface->areaInUse(), QRectF(0, 0, 600, 760));
    EXPECT_EQ(surface->dialogBounds()->center(), QPointF(300, 380));
}

TEST_F(ParentDialogTest, WithoutAMonitorChannelNothingMoves)
{
    EXPECT_TRUE(ZuvMonitorGeometry::workAreas().isEmpty());
    ZuvChannelMessenger::instance().setHandler(kMonitorChannel, [](const QString&, const QVariant&, ZuvChannelResult& r) {
        r.error(QStringLiteral("platform"), QStringLiteral("x"));
    });
    EXPECT_TRUE(ZuvMonitorGeometry::workAreas().isEmpty());
    serveWorkAreas({QVariantList{1, 2, 30, 40}, QVariantList{30, 2, 60, 40}});
    EXPECT_EQ(ZuvMonitorGeometry::workAreas(), (QList<QRectF>{QRectF(1, 2, 29, 38), QRectF(30, 2, 30, 38)}));
}

TEST(MonitorGeometryTest, MajorityPicksTheLargestOverlapAndTheFirstOnTies)
{
    const QList<QRectF> areas{QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 100)};
    EXPECT_EQ(ZuvMonitorGeometry::majority(QRectF(50, 10, 100, 50), areas), areas[0]);
    EXPECT_EQ(ZuvMonitorGeometry::majority(QRectF(80, 10, 100, 50), areas), areas[1]);
    EXPECT_EQ(ZuvMonitorGeometry::majority(QRectF(300, 300, 10, 10), areas), std::nullopt);
}

TEST(MonitorGeometryTest, FitShrinksAndPushesInside)
{
    const QRectF area(0, 0, 100, 100);
    EXPECT_EQ(ZuvMonitorGeometry::fit(QRectF(10, 10, 20, 20), area), QRectF(10, 10, 20, 20));
    EXPECT_EQ(ZuvMonitorGeometry::fit(QRectF(50, 10, 300, 20), area), QRectF(0, 10, 100, 20));
    EXPECT_EQ(ZuvMonitorGeometry::fit(QRectF(90, 95, 20, 20), area), QRectF(80, 80, 20, 20));
}

TEST_F(ParentDialogTest, IsCurrentFollowsTheActiveWindowAndTheRootRoute)
{
    auto outside = std::make_unique<QWidget>();
    EXPECT_TRUE(ZuvWorkspaceScope::isCurrent(outside.get()));
    EXPECT_TRUE(ZuvWorkspaceScope::isCurrent(opener));
    scope->isCurrentRoute = [] { return false; };
    EXPECT_FALSE(ZuvWorkspaceScope::isCurrent(opener));
    scope->isCurrentRoute = {};
    scope->setWindowActive(false);
    EXPECT_FALSE(ZuvWorkspaceScope::isCurrent(opener));
}

TEST_F(ParentDialogTest, BarrierPressClosesADismissibleDialogWithNoResult)
{
    ZuvDialogSurface* surface = open(opener);
    bool finished = false;
    QVariant result = QStringLiteral("unset");
    QObject::connect(surface, &ZuvDialogSurface::finished, [&](const QVariant& r) {
        finished = true;
        result = r;
    });
    mouseTo(surface, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    settle();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(result.isValid());
    EXPECT_EQ(QApplication::focusWidget(), opener);
}

// A window the window manager keeps the keys on, though Qt does not count it active: the keys go
// to the window's own focus widget, and a dialog opened and closed over it gives them back there
// instead of leaving the window with no focus widget at all.
TEST_F(ParentDialogTest, ClosingGivesTheKeysBackInAWindowThatIsNotTheActiveOne)
{
    QWidget other;
    other.setGeometry(0, 0, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(QApplication::focusWidget() == opener, false);
    ASSERT_EQ(window->focusWidget(), opener);
    ZuvDialogSurface* surface = open(opener);
    settle();
    EXPECT_NE(window->focusWidget(), opener) << "the keys are in the dialog while it is open";
    surface->finish();
    settle();
    EXPECT_EQ(window->focusWidget(), opener);
}

TEST_F(ParentDialogTest, TabStaysInsideTheDialog)
{
    QLineEdit* a = nullptr;
    QLineEdit* b = nullptr;
    showZuvDialog(opener, [&](ZuvDialogSurface* s) {
        auto* card = new QFrame(s);
        auto* layout = new QVBoxLayout(card);
        a = new QLineEdit(card);
        b = new QLineEdit(card);
        layout->addWidget(a);
        layout->addWidget(b);
        return card;
    });
    settle();
    a->setFocus();
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(QApplication::focusWidget(), b);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), a);
}

TEST_F(ParentDialogTest, FirstFocusGoesToTheFirstControlTheUserCanReach)
{
    QLineEdit* search = nullptr;
    QLineEdit* name = nullptr;
    showZuvDialog(opener, [&](ZuvDialogSurface* s) {
        auto* card = new QFrame(s);
        auto* layout = new QVBoxLayout(card);
        search = new QLineEdit(card); // opens on request only
        search->hide();
        auto* off = new QPushButton(QStringLiteral("Ugašeno"), card);
        off->setEnabled(false);
        name = new QLineEdit(card);
        layout->addWidget(search);
        layout->addWidget(off);
        layout->addWidget(name);
        return card;
    });
    settle();
    EXPECT_EQ(QApplication::focusWidget(), name);
}

// A press on the dialog's title, its blank ground or the shade beside it (a user reaching for the
// dialog to drag it, or clicking by mistake) leaves the keys where they were: with the list, its
// Down still moves the choice; with the field, typing goes on where it was.
TEST_F(ParentDialogTest, APressBesideTheControlsLeavesTheKeysWhereTheyWere)
{
    QLabel* title = nullptr;
    QListWidget* list = nullptr;
    QLineEdit* field = nullptr;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvDialogSurface* surface = showZuvDialog(
        opener,
        [&](ZuvDialogSurface* s) {
            auto* card = new QFrame(s);
            card->setProperty("zuvDialogCard", true);
            auto* layout = new QVBoxLayout(card);
            layout->setContentsMargins(20, 20, 20, 40);
            title = new QLabel(QStringLiteral("Novi fiskalni račun"), card);
            list = new QListWidget(card);
            list->addItems({QStringLiteral("Promet — prodaja"), QStringLiteral("Promet — refundacija"), QStringLiteral("Avans — prodaja"),
                            QStringLiteral("Predračun")});
            list->setCurrentRow(0);
            field = new QLineEdit(card);
            layout->addWidget(title);
            layout->addWidget(list);
            layout->addWidget(field);
            return card;
        },
        options);
    settle();
    QWidget* card = surface->content();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }));

    struct Press
    {
        const char* where;
        std::function<void()> press;
    };
    const std::vector<Press> presses = {
        {"the title", [&] { QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(10, title->height() / 2)); }},
        {"the card's ground", [&] { QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() / 2, card->height() - 10)); }},
        {"the shade beside", [&] { QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2)); }},
    };
    int row = 0;
    for (const Press& press : presses) {
        press.press();
        settle();
        EXPECT_EQ(QApplication::focusWidget(), list) << press.where;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(list->currentRow(), ++row) << "Down after a press on " << press.where;
    }
    EXPECT_FALSE(surface->isFinished()) << "a press beside may not close this dialog";

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("12"));
    for (const Press& press : presses) {
        press.press();
        settle();
        EXPECT_EQ(QApplication::focusWidget(), field) << press.where;
    }
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    EXPECT_EQ(field->text(), QStringLiteral("123"));
}

QString focusName()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("no focus");
}

// Content of three controls with one of them named to take the keys; the content itself comes
// first as a focusable frame, so nothing but the name puts the keys on the last button.
struct NamedFocusContent
{
    QFrame* card = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* other = nullptr;
    QPushButton* named = nullptr;

    QWidget* build(QWidget* parent)
    {
        card = new QFrame(parent);
        auto* layout = new QVBoxLayout(card);
        field = new QLineEdit(card);
        field->setObjectName(QStringLiteral("field"));
        other = new QPushButton(QStringLiteral("Odustani"), card);
        other->setObjectName(QStringLiteral("other"));
        named = new QPushButton(QStringLiteral("Nastavi"), card);
        named->setObjectName(QStringLiteral("named"));
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(other), static_cast<QWidget*>(named)})
            layout->addWidget(w);
        return card;
    }
};

// The content names the button the keys should press; it has them once the dialog shows, also
// against content that moves the keys on its own after the frame, and Space presses it.
TEST_F(ParentDialogTest, TheWidgetTheContentNamesTakesTheKeysWhenTheDialogShows)
{
    NamedFocusContent content;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(opener, [&](ZuvDialogSurface* s) {
        QWidget* card = content.build(s);
        zuvSetInitialFocus(content.named);
        // The content's own late choice, as a zero timer of its show would make it.
        QTimer::singleShot(0, content.other, [other = content.other] { other->setFocus(); });
        return card;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return surface && surface->isVisible() && QApplication::focusWidget() == content.named; }))
        << focusName().toStdString();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), content.named) << focusName().toStdString();
    bool pressed = false;
    QObject::connect(content.named, &QPushButton::clicked, [&] { pressed = true; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(pressed);
    surface->finish();
}

// Named after the dialog is on screen, by the caller that opened it: the keys go there at once. The
// content hidden and shown again (a step of the dialog) gives them to it again; a named widget
// that is hidden or grey then is passed over for the first control.
TEST_F(ParentDialogTest, TheNamedWidgetTakesTheKeysWhenNamedLateAndWhenTheContentIsShownAgain)
{
    NamedFocusContent content;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(opener, [&](ZuvDialogSurface* s) { return content.build(s); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == content.field; })) << focusName().toStdString();
    surface->setInitialFocus(content.named);
    EXPECT_EQ(QApplication::focusWidget(), content.named) << focusName().toStdString();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), content.other);
    content.card->hide();
    content.card->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == content.named; })) << focusName().toStdString();

    content.named->setEnabled(false);
    content.field->setFocus();
    content.card->hide();
    content.card->show();
    settle();
    EXPECT_EQ(surface->initialFocus(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), content.field) << focusName().toStdString();
    surface->finish();
}

// A dialog opened over the one with a named widget keeps the keys.
TEST_F(ParentDialogTest, ADialogAboveKeepsTheKeysFromTheNamedWidgetBeneath)
{
    NamedFocusContent content;
    QPointer<ZuvDialogSurface> below = showZuvDialog(opener, [&](ZuvDialogSurface* s) {
        QWidget* card = content.build(s);
        zuvSetInitialFocus(content.named);
        return card;
    });
    NamedFocusContent top;
    QPointer<ZuvDialogSurface> above = showZuvDialog(content.other, [&](ZuvDialogSurface* s) { return top.build(s); });
    settle();
    EXPECT_EQ(QApplication::focusWidget(), top.field) << focusName().toStdString();
    content.card->hide();
    content.card->show();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), top.field) << focusName().toStdString();
    above->finish();
    below->finish();
}

TEST_F(ParentDialogTest, BoxFollowsItsContentWhenItGrowsAfterItOpened)
{
    QPushButton* action = nullptr;
    QFrame* box = nullptr;
    showZuvDialog(opener, [&](ZuvDialogSurface* s) {
        box = new QFrame(s);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(new QLabel(QStringLiteral("Priprema je završena."), box));
        action = new QPushButton(QStringLiteral("Nastavi"), box);
        layout->addWidget(action);
        return box;
    });
    settle();
    // A style that pads the button arrives after the box was sized.
    action->setStyleSheet(QStringLiteral("padding: 24px;"));
    settle();
    settle();
    const QRect inBox(action->mapTo(box, QPoint(0, 0)), action->size());
    EXPECT_GE(action->height(), action->sizeHint().height());
    EXPECT_LE(inBox.bottom() + box->layout()->contentsMargins().bottom(), box->height()) << inBox.bottom() << " of " << box->height();
}

// A card that asks for more room than its area has.
class WantingCard : public QFrame
{
public:
    using QFrame::QFrame;
    QSize sizeHint() const override { return {1200, 900}; }
    QSize minimumSizeHint() const override { return {40, 40}; }
};

// A box that asks for more than there is stands 12 in from the sides of its area and 18 from its
// top and bottom, as the theme sets for dialogs, and shows whole in that room.
TEST_F(ParentDialogTest, ABoxLargerThanItsAreaKeepsTheThemesInsetFromTheEdges)
{
    QFrame* box = nullptr;
    ZuvDialogSurface* surface = showZuvDialog(opener, [&](ZuvDialogSurface* s) {
        box = new WantingCard(s);
        box->setProperty("zuvDialogCard", true);
        box->setFrameShape(QFrame::Box);
        return box;
    });
    ASSERT_TRUE(surface);
    ASSERT_TRUE(waitForState([&] { return box && box->isVisible() && box->width() > 40; }));
    const QRect area = surface->areaInUse().toAlignedRect();
    ASSERT_LT(area.width(), 1200);
    const QRect at(box->mapTo(surface, QPoint(0, 0)), box->size());
    EXPECT_EQ(at.width(), area.width() - 24);
    EXPECT_EQ(at.height(), area.height() - 36);
    EXPECT_NEAR(at.left() - area.left(), 12, 1);
    EXPECT_NEAR(at.top() - area.top(), 18, 1);
    saveScreenshot(window.get(), QStringLiteral("parent_dialog_theme_inset"));
}

TEST_F(ParentDialogTest, DialogGoneWithItsWindowAnswersNoResult)
{
    auto answer = ZuvConfirmDialog::ask(opener, QStringLiteral("?"));
    settle();
    delete inner;
    inner = nullptr;
    settle();
    ASSERT_TRUE(answer.isReady());
    EXPECT_FALSE(ZUV_WAIT(answer));
}

TEST_F(ParentDialogTest, TimePickerInAnInnerWindowOpensOnItsNavigator)
{
    auto picked = showZuvTimePicker(opener, QTime(9, 30));
    settle();
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(inner);
    ASSERT_NE(surface, nullptr);
    auto* edit = surface->findChild<QTimeEdit*>(QStringLiteral("zuvTimePickerEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->time(), QTime(9, 30));
    // Centred over the inner window it was opened from, not over the whole view.
    auto* box = qobject_cast<ZuvConfirmDialog*>(surface->content());
    ASSERT_NE(box, nullptr);
    const QPointF boxCentre = rectOf(box).center();
    const QPointF windowCentre = rectOf(inner).center();
    EXPECT_LE(std::abs(boxCentre.x() - windowCentre.x()), 2.0);
    EXPECT_LE(std::abs(boxCentre.y() - windowCentre.y()), 2.0);
    saveScreenshot(window.get(), QStringLiteral("time_picker_inner_window"));
    edit->setTime(QTime(14, 5));
    auto* dialog = qobject_cast<ZuvConfirmDialog*>(surface->content());
    dialog->actions()[1]->click();
    settle();
    ASSERT_TRUE(picked.isReady());
    EXPECT_EQ(ZUV_WAIT(picked), QTime(14, 5));

    auto cancelled = showZuvTimePicker(window.get(), QTime(8, 0));
    settle();
    EXPECT_NE(ZuvDialogSurface::topmost(window.get()), nullptr) << "outside the desktop: the root navigator";
    press(Qt::Key_Escape);
    ASSERT_TRUE(cancelled.isReady());
    EXPECT_EQ(ZUV_WAIT(cancelled), std::nullopt);
}

// The control the keys came from is hidden by the time the dialog closes: they go to the first
// control in view, never nowhere.
TEST_F(ParentDialogTest, ClosingWhenTheKeysOwnPlaceIsHiddenGivesThemToTheFirstControlInView)
{
    auto* next = new QPushButton(QStringLiteral("Dalje"), inner);
    next->show();
    ZuvDialogSurface* surface = open(opener);
    opener->hide();
    surface->finish();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), next);
}

// Two dialogs opened at once from the same place: closing the upper one leaves the keys in the one
// beneath, not on the page both cover, so Esc closes that one next and Tab stays inside it.
TEST_F(ParentDialogTest, ClosingTheUpperOfTwoDialogsOpenedAtOnceKeepsTheKeysInTheLower)
{
    ZuvDialogSurface* lower = showZuvDialog(opener, [&](ZuvDialogSurface* s) { return fixedCard(s); });
    settle();
    // The second asks while the keys are still on the page, as a double click's second press does.
    opener->setFocus();
    ZuvDialogSurface* upper = showZuvDialog(opener, [&](ZuvDialogSurface* s) { return fixedCard(s); });
    settle();
    ASSERT_TRUE(upper->isAncestorOf(QApplication::focusWidget()));
    upper->finish();
    settle();
    EXPECT_TRUE(lower->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == lower)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(lower->isFinished());
    EXPECT_EQ(QApplication::focusWidget(), opener);
}

// A question that goes with whoever asked it closes, with no result, when the asker is destroyed;
// any other stays for the user to answer.
TEST_F(ParentDialogTest, AQuestionThatGoesWithItsAskerClosesWhenTheAskerIsDestroyed)
{
    for (const bool goes : {true, false}) {
        SCOPED_TRACE(goes ? "goes with the asker" : "stays");
        auto* asker = new QPushButton(QStringLiteral("Pita"), inner);
        asker->show();
        QPointer<ZuvDialogSurface> surface = open(asker, ZuvDialogOptions{.goesWithContext = goes});
        auto answer = zuvDialogResult(surface);
        delete asker;
        settle();
        EXPECT_EQ(answer.isReady(), goes);
        EXPECT_EQ(surface && !surface->isFinished(), !goes);
        if (surface && !surface->isFinished())
            surface->finish(true);
        settle();
        ASSERT_TRUE(answer.isReady());
        EXPECT_EQ(ZUV_WAIT(answer).isValid(), !goes);
    }
}

} // namespace
} // namespace zuv
