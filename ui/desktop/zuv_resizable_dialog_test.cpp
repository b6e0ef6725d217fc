/*
 * Drives the resizable dialog frame and its alert variant inside a real window, using synthetic
 * drags, clicks and keys, and compares the box with exact pixel sizes. The tests share one path:
 * the fixture opens a frame under a fixed geometry id, the test drags or closes it, then reopens
 * it or reads the preference store to see what was kept. The modifier state and the preferences
 * outlive a single dialog, so tests that close with Ctrl release it before opening the next one.
 * The plain tests at the middle and end check the size rule, the scoped key and the clamping
 * without opening a window.
 */
#include "ui/desktop/zuv_resizable_dialog.h"
#include "platform/app_error.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_preferences.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include "ui/widgets/zuv_elided_label.h"

#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// The geometry is stored under this id, so tests that write or read the store directly must use
// the same one as the dialog opened by the fixture.
const QString kId = QStringLiteral("sifarnik.s_cen.picker");

// Holds one window with a focused field and opens dialogs over it. A test may open several dialogs
// in turn, but surface and opener point only to the latest.
class ResizableDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The modifier state is static, so a Ctrl left by an earlier test would turn an ordinary
        // close into one that remembers the geometry.
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        window = shownWindow();
        field = new QLineEdit(window.get());
        field->show();
        // The field must have the focus before a dialog opens, because the focus tests expect it
        // back there after the close.
        field->setFocus();
        settle();
    }

    // Opens the frame over the whole window (no parent) or over a parent rectangle.
    ZuvResizableDialog* open(bool withParent = false, bool edges = false,
                             const std::function<void(ZuvResizableDialogConfig&)>& adjust = {},
                             int contentHeight = 0)
    {
        ZuvResizableDialogConfig config;
        config.session = session;
        config.geometryId = kId;
        config.initialSize = QSizeF(500, 400);
        config.legacyWidthKey = QStringLiteral("robno.items.dialog.width");
        config.legacyHeightKey = QStringLiteral("robno.items.dialog.height");
        config.edgeResize = edges;
        // Runs last, so a test can override any of the defaults set above, such as the initial
        // size.
        if (adjust)
            adjust(config);
        ZuvDialogOptions options;
        options.constrainToParent = withParent;
        // A dialog gets a parent when its opener sits inside a workspace scope. The bounds given
        // here are as large as the window, so the area is the same 1100 by 760 in both modes.
        if (withParent) {
            parentScope = std::make_unique<QWidget>(window.get());
            auto* scope = new ZuvWorkspaceScope(parentScope.get());
            scope->bounds = [] { return std::optional<QRectF>(QRectF(0, 0, 1100, 760)); };
            scope->navigator = window.get();
            opener = new QPushButton(parentScope.get());
        }
        // The outer builder captures the local config by reference, so it has to run before this
        // method returns; reading the surface's content below relies on that too.
        surface = showZuvDialog(
            withParent ? static_cast<QWidget*>(opener) : field,
            [&](ZuvDialogSurface* s) {
                return new ZuvResizableDialog(s, config, [contentHeight](QWidget* parent) {
                    auto* button = new QPushButton(QStringLiteral("Zatvori"), parent);
                    button->setObjectName(QStringLiteral("close"));
                    // Zero leaves the button at its natural height. A value such as 900 makes the
                    // content taller than the box, which the scrolling test needs.
                    button->setMinimumHeight(contentHeight);
                    // The content closes its own surface, so a click with modifiers takes the same
                    // path as a user leaving the dialog: the frame sees the input first, then the
                    // close.
                    QObject::connect(button, &QPushButton::clicked, button,
                                     [button] { ZuvDialogSurface::of(button)->finish(); });
                    return button;
                });
            },
            options);
        settle();
        return qobject_cast<ZuvResizableDialog*>(surface->content());
    }

    // Finds the content's button by the object name set in open(), not the optional close button
    // of the frame's bar.
    QPushButton* closeButton(ZuvResizableDialog* dialog) { return dialog->findChild<QPushButton*>(QStringLiteral("close")); }
    ZuvDragHandle* handle(ZuvResizableDialog* dialog, const QString& name)
    {
        return dialog->findChild<ZuvDragHandle*>(name);
    }

    TempFolders folders;
    ZuvDesktopSession session = demoSession();
    std::unique_ptr<QWidget> window;
    // A child of the window that is also held by a unique_ptr. Members are destroyed in reverse
    // order, so it goes first and detaches itself; declared before the window, it would be deleted
    // twice.
    std::unique_ptr<QWidget> parentScope;
    QPushButton* opener = nullptr;
    QLineEdit* field = nullptr;
    ZuvDialogSurface* surface = nullptr;
};

// The frame's content names the field below its list to take the keys; the frame's bar and the
// list before it do not.
TEST_F(ResizableDialogTest, TheFieldTheContentNamesTakesTheKeysWhenTheFrameShows)
{
    // Filled by the inner builder while the frame is being constructed. That is why
    // setInitialFocus can only be called once the constructor has returned.
    QPointer<QLineEdit> named;
    ZuvResizableDialogConfig config;
    config.session = session;
    config.geometryId = kId;
    // Adds one more button that could take the focus, beside the one placed before the field, so
    // the field gets the keys only if its being named has an effect.
    config.closeButton = true;
    QPointer<ZuvDialogSurface> shown = showZuvDialog(field, [&](ZuvDialogSurface* s) {
        auto* frame = new ZuvResizableDialog(s, config, [&](QWidget* parent) {
            auto* page = new QWidget(parent);
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QPushButton(QStringLiteral("Prvi"), page));
            named = new QLineEdit(page);
            named->setObjectName(QStringLiteral("named"));
            layout->addWidget(named);
            return page;
        });
        frame->setInitialFocus(named);
        return frame;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return named && QApplication::focusWidget() == named.data(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    // Types into whatever widget has the focus rather than into the field itself, so the text
    // check proves where real keys go.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("42"));
    EXPECT_EQ(named->text(), QStringLiteral("42"));
    shown->finish();
}

TEST_F(ResizableDialogTest, OrdinaryCloseRemembersNothing)
{
    ZuvResizableDialog* dialog = open();
    EXPECT_EQ(dialog->box()->size(), QSize(500, 400));
    // The grip grows the box about its centre, so a drag of (50, 20) adds 100 by 40: 500 x 400
    // becomes 600 x 440. Closing without Ctrl must drop that size.
    drag(handle(dialog, QStringLiteral("zuv-dialog-resize")), QPoint(50, 20));
    EXPECT_EQ(dialog->box()->size(), QSize(600, 440));
    click(closeButton(dialog));
    dialog = open();
    EXPECT_EQ(dialog->box()->size(), QSize(500, 400));
}

// The grip bar's two handles draw their marks: a four-way arrow 15 px across in the 32 x 24 move
// handle, the resize mark 20 px across in the 36 x 24 grip, each centred, in ink the user sees.
TEST_F(ResizableDialogTest, TheMoveHandleAndTheGripDrawTheirMarks)
{
    ZuvResizableDialog* dialog = open();
    const struct
    {
        const char* name;
        QSize size;
        int mark;
    } handles[] = {{"zuv-dialog-move-handle", {32, 24}, 15}, {"zuv-dialog-resize", {36, 24}, 20}};
    for (const auto& h : handles) {
        ZuvDragHandle* w = handle(dialog, QString::fromLatin1(h.name));
        ASSERT_NE(w, nullptr) << h.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, 5000)) << h.name;
        EXPECT_EQ(w->size(), h.size) << h.name;
        const QImage drawn = w->grab().toImage();
        // The corner pixel stands for the background, so a mark must not reach it. Each pixel of
        // another colour widens the inked rectangle, which starts out null and so takes the first
        // pixel as it is.
        const QColor ground = drawn.pixelColor(0, 0);
        QRect inked;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixelColor(x, y) != ground)
                    inked |= QRect(x, y, 1, 1);
        // The grabbed image is in device pixels while the expected sizes are logical. At a ratio
        // of 1.5 the 32-pixel handle gives an image 48 wide, and the ink must be divided by 1.5.
        const double scale = drawn.width() / double(w->width());
        ASSERT_FALSE(inked.isEmpty()) << h.name << " draws nothing";
        EXPECT_LE(inked.width() / scale, h.mark) << h.name;
        // Integer division makes the lower bounds 7 for the 15-pixel arrow and 10 for the 20-pixel
        // mark, which leaves room for faint edges but not for a stray dot.
        EXPECT_GE(inked.width() / scale, h.mark / 2) << h.name;
        EXPECT_NEAR(inked.center().x() / scale, w->width() / 2.0, 2.5) << h.name;
        EXPECT_NEAR(inked.center().y() / scale, w->height() / 2.0, 2.5) << h.name;
    }
    // The bar is the dialog's last 24 px, under a content that does not grow as under one that does.
    const QWidget* box = dialog->findChild<QWidget*>(QStringLiteral("zuvResizableBox"));
    ASSERT_NE(box, nullptr);
    ZuvDragHandle* grip = handle(dialog, QStringLiteral("zuv-dialog-resize"));
    // Maps the grip's bottom edge into the box. It must meet the box's own bottom, while the
    // content starts at the top, so any spare height lies between them and not under the bar.
    EXPECT_EQ(grip->mapTo(box, QPoint(0, grip->height())).y(), box->height());
    EXPECT_EQ(closeButton(dialog)->mapTo(box, QPoint()).y(), 0);
    test::saveScreenshot(dialog, QStringLiteral("resizable_dialog_grip_bar"));
}

// At its narrowest, under a large text size, the hint keeps to one line and is cut with an
// ellipsis before the grip, in type smaller than the dialog's.
TEST_F(ResizableDialogTest, TheHintIsOneLineCutBeforeTheGrip)
{
    ZuvResizableDialog* dialog = open(false, false, [](ZuvResizableDialogConfig& config) { config.initialSize = QSizeF(320, 240); });
    auto* hint = dialog->findChild<ZuvElidedLabel*>(QStringLiteral("zuvGeometryHint"));
    ASSERT_NE(hint, nullptr);
    // The hint's type is 11/14 of the dialog's: a 14-point dialog gives an 11-point hint.
    EXPECT_NEAR(hint->font().pointSizeF(), dialog->font().pointSizeF() * 11 / 14, 0.01);
    QFont large = hint->font();
    large.setPointSizeF(large.pointSizeF() * 2.5);
    hint->setFont(large);
    settle();
    ZuvDragHandle* grip = handle(dialog, QStringLiteral("zuv-dialog-resize"));
    ASSERT_NE(grip, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible() && grip->isVisible(); }, 5000));
    EXPECT_TRUE(hint->isCut());
    EXPECT_TRUE(hint->shownText().endsWith(QChar(0x2026))) << hint->shownText().toStdString();
    EXPECT_FALSE(hint->shownText().contains(QLatin1Char('\n')));
    // The hint's right edge, in dialog coordinates, may touch the grip's left edge but not pass
    // it.
    EXPECT_LE(hint->mapTo(dialog, QPoint(hint->width(), 0)).x(), grip->mapTo(dialog, QPoint()).x());
}

TEST_F(ResizableDialogTest, CtrlCloseRemembersSizeAndPositionWithoutAParent)
{
    ZuvResizableDialog* dialog = open();
    EXPECT_EQ(dialog->geometryHint(), QStringLiteral("Ctrl + izlaz: zapamti veličinu i položaj"));
    // A grip drag of 10 adds 20 to each side, hence 520 x 420. The move is counted from the
    // centred position and stays well within the room left around the box, so it is kept
    // unclamped.
    drag(handle(dialog, QStringLiteral("zuv-dialog-resize")), QPoint(10, 10));
    drag(handle(dialog, QStringLiteral("zuv-dialog-move-handle")), QPoint(-30, 25));
    EXPECT_EQ(dialog->box()->size(), QSize(520, 420));
    EXPECT_EQ(dialog->offsetInUse(), QPointF(-30, 25));
    click(closeButton(dialog), Qt::ControlModifier);
    EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), nullptr);
    ZuvKeyboardState::setModifiers(Qt::NoModifier);

    dialog = open();
    EXPECT_EQ(dialog->box()->size(), QSize(520, 420));
    EXPECT_EQ(dialog->offsetInUse(), QPointF(-30, 25));
}

// Ctrl+click on a back button inside the dialog: a size that cannot be stored is the user's to know.
TEST_F(ResizableDialogTest, RememberingASizeThatCannotBeStoredFailsWithTheReason)
{
    ZuvResizableDialog* dialog = open();
    // The scope is looked up from a widget inside the content, the way a page's own button would
    // reach the frame.
    ZuvDialogScope* scope = ZuvDialogScope::maybeOf(dialog->findChild<QPushButton*>(QStringLiteral("close")));
    ASSERT_TRUE(scope && scope->rememberGeometry);
    QTemporaryDir dir;
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray previous = qgetenv("APPDATA");
    qputenv("APPDATA", (blocker.fileName() + QStringLiteral("/inside")).toUtf8()); // a folder under a file cannot be made
    QString failure;
    // Caught by hand so that the message can be compared. If nothing is thrown, the text stays
    // empty and the comparison fails.
    try {
        scope->rememberGeometry();
    } catch (const AppError& error) {
        failure = error.message();
    }
    // Restored before the second call, which has to find a writable folder again.
    qputenv("APPDATA", previous);
    EXPECT_EQ(failure, QStringLiteral("Podešavanje nije sačuvano."));
    EXPECT_NO_THROW(scope->rememberGeometry()) << "stored once the preferences can be written";
    closeButton(dialog)->click();
    settle();
}

TEST_F(ResizableDialogTest, CtrlShiftCloseForgetsTheGeometryAndTheLegacyKeys)
{
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("robno.items.dialog.width"), 800));
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("robno.items.dialog.height"), 600));
    ZuvResizableDialog* dialog = open();
    EXPECT_EQ(dialog->box()->size(), QSize(800, 600)) << "the legacy keys are read without a scoped size";
    // This close writes the size under the geometry id and leaves the legacy keys alone, so the
    // reset below has both kinds to remove.
    click(closeButton(dialog), Qt::ControlModifier);
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    ASSERT_TRUE(TableWindowPreferences::loadSize(session, kId).has_value());

    dialog = open();
    click(closeButton(dialog), Qt::ControlModifier | Qt::ShiftModifier);
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    EXPECT_FALSE(TableWindowPreferences::loadSize(session, kId).has_value());
    EXPECT_FALSE(ZuvPreferences::contains(QStringLiteral("robno.items.dialog.width")));
    EXPECT_FALSE(ZuvPreferences::contains(QStringLiteral("robno.items.dialog.height")));
    // Had the legacy keys survived the reset, this dialog would open at 800 x 600 again. With
    // nothing stored it falls back to the configured size, centred.
    dialog = open();
    EXPECT_EQ(dialog->box()->size(), QSize(500, 400));
    EXPECT_EQ(dialog->offsetInUse(), QPointF(0, 0));
}

TEST_F(ResizableDialogTest, DialogWithAParentRemembersOnlyItsSize)
{
    ZuvResizableDialog* dialog = open(true);
    EXPECT_TRUE(dialog->hasParent());
    EXPECT_EQ(dialog->geometryHint(), QStringLiteral("Ctrl + izlaz: zapamti veličinu"));
    // The dialog really is moved before the Ctrl close, so a missing stored offset shows that it
    // was left out, not that there was none to save.
    drag(handle(dialog, QStringLiteral("zuv-dialog-move-handle")), QPoint(40, 0));
    click(closeButton(dialog), Qt::ControlModifier);
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    EXPECT_TRUE(TableWindowPreferences::loadSize(session, kId).has_value());
    EXPECT_FALSE(TableWindowPreferences::loadDialogOffset(session, kId).has_value());
}

TEST_F(ResizableDialogTest, RememberedSizeIsFittedIntoTheArea)
{
    struct Case
    {
        QSizeF stored;
        QSize shown;
    };
    // The area is the 1100 x 760 window; the box keeps 12 pixels to each edge.
    const Case cases[] = {{QSizeF(3000, 2000), QSize(1076, 736)}, {QSizeF(100, 100), QSize(320, 240)}};
    for (const Case& c : cases) {
        // The size has to be stored before the dialog opens. A large one is cut to 1100 - 24 by
        // 760 - 24, and one below the minimum is raised to 320 x 240.
        ASSERT_TRUE(TableWindowPreferences::saveSize(session, kId, c.stored));
        ZuvResizableDialog* dialog = open();
        EXPECT_EQ(dialog->box()->size(), c.shown);
        surface->finish();
        settle();
    }
}

TEST_F(ResizableDialogTest, WidthRuleAndHeightCapSizeTheBoxUntilTheUserResizesIt)
{
    struct Case
    {
        ZuvDialogSizeRule rule;
        QSize shown;
    };
    // The window is 1100 x 760, the wanted size 500 x 400.
    const Case cases[] = {
        {{.widthMargin = 32}, QSize(1068, 400)},
        {{.widthMargin = 32, .maxWidth = 560}, QSize(560, 400)},
        {{.maxHeight = 300}, QSize(500, 300)},
        {{.widthMargin = 800, .minWidth = 320}, QSize(320, 400)},
    };
    // A margin of 32 gives 1100 - 32 = 1068, which a maximum of 560 then cuts. A margin of 800
    // leaves only 300, which the minimum raises to 320. Without a width rule the configured 500
    // holds.
    for (const Case& c : cases) {
        ZuvResizableDialog* dialog = open(false, false, [&](ZuvResizableDialogConfig& config) { config.sizeRule = c.rule; });
        EXPECT_EQ(dialog->box()->size(), c.shown);
        surface->finish();
        settle();
    }
    ZuvResizableDialog* dialog = open(false, false, [](ZuvResizableDialogConfig& config) {
        config.sizeRule = ZuvDialogSizeRule{.widthMargin = 32, .maxWidth = 560, .maxHeight = 300};
    });
    // The box starts at 560 x 300. Dragging by -20 takes 40 off the width, giving 520, while the
    // drag of 100 down asks for far more height than the cap allows.
    drag(handle(dialog, QStringLiteral("zuv-dialog-resize")), QPoint(-20, 100));
    // The user's width holds; the height stays under its cap.
    EXPECT_EQ(dialog->box()->size(), QSize(520, 300));
}

TEST(ZuvDialogSize, TheRuleOfAWindowAndAScreen)
{
    struct Case
    {
        ZuvDialogSizeRule rule;
        QSizeF wanted;
        QSizeF expected;
    };
    // The two heights differ so that the result tells which one a share is taken from: 0.85 of the
    // screen's 1000 is 850, where the window would give 646. Width margins come off the window:
    // 1100 - 80 = 1020. A share only caps, so 0.78 leaves a wanted 500 as it is.
    const QSizeF window(1100, 760);
    const QSizeF screen(1920, 1000);
    const Case cases[] = {
        {{}, {700, 500}, {700, 500}},
        {{.widthMargin = 32, .maxWidth = 1050}, {700, 500}, {1050, 500}},
        {{.widthMargin = 80, .maxWidth = 1050}, {700, 500}, {1020, 500}},
        {{.heightShare = 0.85}, {700, 900}, {700, 850}},
        {{.heightShare = 0.6, .maxHeight = 390}, {700, 900}, {700, 390}},
        {{.heightShare = 0.78}, {700, 500}, {700, 500}},
        {{.maxWidth = 560, .minHeight = 240}, {700, 100}, {560, 240}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuvDialogSizeFor(c.rule, c.wanted, window, screen), c.expected)
            << c.expected.width() << " x " << c.expected.height();
}

TEST_F(ResizableDialogTest, ContentTallerThanTheCapScrollsWithItsBarShown)
{
    ZuvResizableDialog* dialog = open(false, false, [](ZuvResizableDialogConfig& config) {
        config.sizeRule = ZuvDialogSizeRule{.maxHeight = 300};
        config.scrollContent = true;
    }, 900);
    auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("zuvScrollingContent"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(dialog->box()->height(), 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->verticalScrollBar()->isVisible(); }, 30000));
    // The 900-pixel content is seen through a box of 300 less the 24-pixel bar, so roughly 624
    // pixels remain to scroll.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 500);
    // With scrolling on, content() still returns the builder's widget and not the scroll area
    // around it.
    EXPECT_EQ(area->widget(), dialog->content());
    saveScreenshot(window.get(), QStringLiteral("zuv_resizable_dialog_scrolling"));
}

TEST_F(ResizableDialogTest, MoveStopsTwelvePixelsFromTheEdge)
{
    ZuvResizableDialog* dialog = open();
    // Far beyond the window in both directions, so the result depends only on the clamp.
    drag(handle(dialog, QStringLiteral("zuv-dialog-move-handle")), QPoint(5000, -5000));
    const QRect box = dialog->box()->geometry();
    // QRect::right() is left + width - 1, so one is added to get the true edge.
    EXPECT_EQ(box.right() + 1, 1100 - 12);
    EXPECT_EQ(box.top(), 12);
}

TEST_F(ResizableDialogTest, EdgeKeepsTheOppositeEdgeAndGripGrowsTwice)
{
    ZuvResizableDialog* dialog = open(false, true);
    const int left = dialog->box()->geometry().left();
    // A 500-wide box centred in 1100 starts at 300. At 540 it would start at 280 if it stayed
    // centred, so the frame has to shift its offset by 20 to hold the left edge.
    drag(handle(dialog, QStringLiteral("zuv-dialog-edge-right")), QPoint(40, 0));
    EXPECT_EQ(dialog->box()->width(), 540);
    EXPECT_EQ(dialog->box()->geometry().left(), left);
    drag(handle(dialog, QStringLiteral("zuv-dialog-resize")), QPoint(10, 0));
    EXPECT_EQ(dialog->box()->width(), 560);
    // Pulling the top-left corner inwards by 1000 would make both sides negative; the configured
    // minimum stops them.
    drag(handle(dialog, QStringLiteral("zuv-dialog-edge-top-left")), QPoint(1000, 1000));
    EXPECT_EQ(dialog->box()->size(), QSize(320, 240)) << "the minimum size stops the shrinking";
}

TEST_F(ResizableDialogTest, FocusReturnsToTheFieldAfterClose)
{
    ZuvResizableDialog* dialog = open();
    closeButton(dialog)->setFocus();
    QTest::keyClick(closeButton(dialog), Qt::Key_Space);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// The user moves on from the field the dialog gave the focus back to before the dialog is deleted:
// its deletion leaves the focus where the user put it.
TEST_F(ResizableDialogTest, FocusMovedOnAfterCloseStaysWhereTheUserPutIt)
{
    auto* next = new QLineEdit(window.get());
    next->show();
    ZuvResizableDialog* dialog = open();
    QPointer<ZuvResizableDialog> alive(dialog);
    surface->finish();
    // Checked without settling first: the focus goes back during finish() itself, before the
    // dialog is deleted.
    ASSERT_EQ(QApplication::focusWidget(), field);
    next->setFocus();
    ASSERT_TRUE(alive) << "deleted later, as a surface is";
    // Deletes the surface now instead of waiting for the deferred deletion, and clears the
    // fixture's pointer so that it does not dangle. Settling afterwards lets any queued focus
    // change show itself.
    delete std::exchange(surface, nullptr);
    settle();
    EXPECT_FALSE(alive);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(ResizableDialogTest, KeysStillReachTheContentWhileCtrlIsRecorded)
{
    ZuvResizableDialog* dialog = open();
    bool clicked = false;
    QObject::connect(closeButton(dialog), &QPushButton::clicked, [&] { clicked = true; });
    closeButton(dialog)->setFocus();
    // The frame must note the Ctrl held with this key and still let the event through: the button
    // has to click, and the close that follows has to save.
    QTest::keyClick(closeButton(dialog), Qt::Key_Space, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(TableWindowPreferences::loadSize(session, kId).has_value()) << "Ctrl held at the last key";
}

TEST_F(ResizableDialogTest, RefusedSaveIsOnlyADiagnostic)
{
    // The preferences folder is a file: every write is refused.
    QFile blocker(folders.path() + QStringLiteral("/appdata"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ZuvResizableDialog* dialog = open();
    // Capturing starts just before the close, so the log holds what the refused save writes.
    // Unlike the explicit request through the scope, which throws, a save made while closing only
    // reports.
    testing::internal::CaptureStderr();
    click(closeButton(dialog), Qt::ControlModifier);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Dialog geometry save failed: "), std::string::npos) << log;
    EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), nullptr) << "the close goes on";
}

TEST_F(ResizableDialogTest, AlertDialogStartsAtItsContentsFixedSizeAndMovesByItsTitle)
{
    auto* content = new QLabel(QStringLiteral("Široko"));
    content->setFixedSize(1500, 200);
    ZuvResizableAlertConfig config;
    config.session = session;
    config.geometryId = QStringLiteral("aop.notes");
    config.title = QStringLiteral("Napomene");
    config.keyboardActions = true;
    ZuvResizableAlertDialog* alert = nullptr;
    showZuvDialog(field, [&](ZuvDialogSurface* s) {
        alert = new ZuvResizableAlertDialog(s, config, content);
        alert->confirmDialog()->addCloseAction(QStringLiteral("Zatvori"), true);
        return alert;
    });
    settle();
    // With no size configured, the content's fixed size plus the frame's allowance is used: 1500 +
    // 40 by 200 + 164. The request keeps this value even though the box shown is narrower.
    EXPECT_EQ(alert->requestedSize(), QSizeF(1540, 364));
    EXPECT_EQ(alert->box()->size(), QSize(1076, 364)) << "fitted into the window less 24";
    auto* title = alert->findChild<ZuvDragHandle*>(QStringLiteral("zuv-dialog-move"));
    ASSERT_NE(title, nullptr);
    // Only a vertical move is possible here. At 1076 the box already fills the width up to its
    // 12-pixel margins, while its height of 364 leaves room above and below.
    drag(title, QPoint(0, 30));
    EXPECT_EQ(alert->offsetInUse(), QPointF(0, 30));
    EXPECT_EQ(alert->property("zuvHelpTopic").toString(), QStringLiteral("aop.notes"));
    press(Qt::Key_Escape);
    EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), nullptr);
}

// A title that follows what the dialog shows, with a widget at its right end (a date).
TEST_F(ResizableDialogTest, TheAlertsTitleChangesAndTakesAWidgetAtItsEnd)
{
    ZuvResizableAlertConfig config;
    config.session = session;
    config.geometryId = QStringLiteral("aop.statement");
    config.title = QStringLiteral("Izvod");
    // An explicit size replaces the one derived from the content, so the box width used in the
    // last check is known.
    config.size = QSizeF(900, 400);
    ZuvResizableAlertDialog* alert = nullptr;
    auto* date = new QLabel(QStringLiteral("10.03.2026"));
    showZuvDialog(field, [&](ZuvDialogSurface* s) {
        alert = new ZuvResizableAlertDialog(s, config, new QLabel(QStringLiteral("Stavke")));
        alert->setTitleEnd(date);
        return alert;
    });
    settle();
    alert->setTitle(QStringLiteral("Izvod: 7, 325-0000800000789-77"));
    settle();
    QLabel* title = nullptr;
    // More than one label can carry this name, so only a visible one is taken as the title the
    // user reads.
    for (QLabel* label : alert->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
        if (label->isVisible())
            title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Izvod: 7, 325-0000800000789-77"));
    ASSERT_TRUE(date->isVisible());
    // The date stands on the title's line, at the box's right end less the padding.
    const QRect dateAt(date->mapTo(alert->box(), QPoint(0, 0)), date->size());
    const QRect titleAt(title->mapTo(alert->box(), QPoint(0, 0)), title->size());
    EXPECT_LT(std::abs(dateAt.center().y() - titleAt.center().y()), 4);
    // Measures the title's text rather than its label, which may stretch far beyond the words.
    EXPECT_GT(dateAt.left(), titleAt.left() + title->fontMetrics().horizontalAdvance(title->text()));
    // The widget may be laid out wider than its text, so its preferred width is added to its left
    // edge. The 20 is the default right padding: in a 900-wide box the date ends near 880.
    EXPECT_NEAR(dateAt.left() + date->sizeHint().width(), alert->box()->width() - 20, 4);
}

TEST(TableWindowPreferencesTest, ScopedKeyEncodesTheScopeAndNeedsTheIdentity)
{
    ZuvDesktopSession session = demoSession(QStringLiteral("1"));
    session.masterServerUrl = QStringLiteral(" https://central.example// ");
    const auto key = TableWindowPreferences::scopedKey(session, QStringLiteral("desktop"), QStringLiteral("layout.v1"));
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->startsWith(QStringLiteral("zuv.geometry.v2.")));
    // The prefix is 16 characters long; the rest is a JSON array in URL-safe Base64. The server
    // address in it has lost its surrounding spaces and trailing slashes, so spellings that differ
    // only in these share one key.
    const QByteArray json = QByteArray::fromBase64(key->mid(16).toLatin1(), QByteArray::Base64UrlEncoding);
    EXPECT_EQ(QJsonDocument::fromJson(json).array(),
              (QJsonArray{QStringLiteral("https://central.example"), QStringLiteral("00042"), QStringLiteral("01"),
                          QStringLiteral("DEV-1"), QStringLiteral("layout.v1"), QStringLiteral("desktop")}));
    // An identity of nothing but spaces counts as missing, and then there is no key at all rather
    // than one that several users could share.
    session.operId = QStringLiteral("  ");
    EXPECT_FALSE(TableWindowPreferences::scopedKey(session, QStringLiteral("desktop")).has_value());
}

TEST(TableWindowPreferencesTest, FitClampsEachSide)
{
    EXPECT_EQ(TableWindowPreferences::fit(QSizeF(100, 100), QSizeF(1000, 800)), QSizeF(320, 240));
    // The area wins over the minimum: a height of 100 would be raised to 240, but only 200 is
    // available. The width is simply cut from 2000 to 1000.
    EXPECT_EQ(TableWindowPreferences::fit(QSizeF(2000, 100), QSizeF(1000, 200)), QSizeF(1000, 200));
    // An area that is empty or negative still gives one pixel a side, so the result is never an
    // empty size.
    EXPECT_EQ(TableWindowPreferences::fit(QSizeF(500, 500), QSizeF(0, -5)), QSizeF(1, 1));
}

} // namespace
} // namespace zuv
