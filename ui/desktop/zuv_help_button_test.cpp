#include "ui/desktop/zuv_help_button.h"

#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QBuffer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

namespace zuv {

// A page of another module that the dialog type table knows by its class name.
class AlatiNbsPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

namespace {

// One call of the open hook. The calls are kept in order, so a test can count the openings as well
// as read their topics.
struct Opened
{
    QString id;
    QString title;
};

// A dialog card of the given size with a title and, optionally, scopes, a known page or a help
// button of its own inside.
struct Card
{
    // Above the 120 × 80 limit, so a card left at its defaults gets a button.
    QSize size{300, 200};
    // Two words, so that the dialogTopic hook's cut at the first space shows in the result: "Račun
    // 12" becomes "Račun".
    QString title = QStringLiteral("Račun 12");
    QList<std::pair<QString, int>> scopes; // raw id, priority; each on a panel of its own
    bool nbsPage = false;
    bool ownButton = false;
};

// Builds the card as a child of `parent`, which owns it. The parts are added in a fixed order
// (title, scopes, known page, own button, field), and a part the card does not ask for is left out
// entirely.
QWidget* makeCard(QWidget* parent, const Card& c)
{
    auto* card = new QFrame(parent);
    card->setProperty("zuvDialogCard", true);
    // A fixed size holds against the layout, whose children may want more room. The cases one
    // pixel under the limit, such as a height of 79, depend on the card being exactly that big.
    card->setFixedSize(c.size);
    auto* layout = new QVBoxLayout(card);
    auto* title = new QLabel(c.title, card);
    title->setObjectName(QStringLiteral("zuvDialogTitle"));
    layout->addWidget(title);
    // List order becomes child order, which decides between scopes of equal priority: with
    // test.first and test.second both at 10, the second one is expected to win.
    for (const auto& [id, priority] : c.scopes) {
        auto* panel = new QWidget(card);
        panel->setProperty("zuvHelpTopic", id);
        panel->setProperty("zuvHelpTitle", QStringLiteral("Tema ") + id);
        panel->setProperty("zuvHelpPriority", priority);
        layout->addWidget(panel);
    }
    // The page carries no help property, so its class name is the only thing that can name its
    // topic.
    if (c.nbsPage)
        layout->addWidget(new AlatiNbsPage(card));
    if (c.ownButton)
        layout->addWidget(new ZuvHelpButton(QStringLiteral("own.topic"), QStringLiteral("Svoja"), {}, card));
    // Gives every card a field that can hold the keyboard focus; the F1 test finds it by type and
    // sends its keys there.
    layout->addWidget(new QLineEdit(card));
    return card;
}

// Each test gets a fixture of its own, so the lists start empty and the window has hooks that
// write to this test's lists only.
class ZuvHelpButtonTest : public ::testing::Test
{
protected:
    QWidget window;
    QList<Opened> opened;
    QList<std::pair<QString, QString>> registered;
    // Empty until help is first opened. Each opening replaces it, so it ends the latest one.
    std::function<void()> finishOpen;

    void SetUp() override
    {
        // shownTitle is left unset, so buttons show the title they were given and the tooltips can
        // be compared with it directly.
        ZuvHelpButtonServices hooks;
        hooks.open = [this](QWidget*, QString id, QString title, ZuvDesktopSession) -> QCoro::Task<> {
            opened.append({id, title});
            // Completes when the test says the help closed.
            bool done = false;
            finishOpen = [&done] { done = true; };
            // Each wait goes back to the event loop, so the opening stays pending while the test
            // goes on clicking and checking.
            while (!done)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        };
        // Only sif.roba.list has a canonical id that differs from its raw one. Any other id comes
        // back unchanged, so a test that must tell the two apart uses this one.
        hooks.registered = [this](const QString& id, const QString& title) {
            registered.append({id, title});
            return id == u"sif.roba.list" ? QStringLiteral("dictionary:roba") : id;
        };
        // Puts both inputs into the result: the title "Račun 12" with the help id "ctx" gives the
        // id "dialog.ctx" and the title "Račun".
        hooks.dialogTopic = [](const QString& title, const QString& context) {
            return std::pair{QStringLiteral("dialog.") + context, title.section(QLatin1Char(' '), 0, 0)};
        };
        (new ZuvServices(&window))->provide(hooks);
        window.resize(900, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        if (finishOpen)
            finishOpen();
        test::runQueuedWork(); // the opening's end reaches the buttons before the window goes
    }

    // Shows the card as a dialog; the automatic surface around it, once it has looked.
    ZuvHelpAutoSurface* show(const Card& c, QPointer<ZuvDialogSurface>& surface)
    {
        // The caller's `surface` is filled in so that the caller can finish the dialog; the
        // returned wrapper is null if the dialog was not wrapped, which also fails the expectation
        // here.
        ZuvDialogOptions options;
        options.helpId = QStringLiteral("ctx");
        surface = showZuvDialog(&window, [&](ZuvDialogSurface* s) { return makeCard(s, c); }, options);
        auto* wrapped = window.findChild<ZuvHelpAutoSurface*>();
        EXPECT_NE(wrapped, nullptr);
        test::settle();
        return wrapped;
    }
};

TEST_F(ZuvHelpButtonTest, TheAutomaticButtonSitsInThePanelsTopRightCornerWithTheDialogsTopic)
{
    // Each row is a card with the topic expected for it. The rows cover both size limits from
    // either side and the order of precedence: a scope, then a known page, then the dialog's own
    // title.
    const struct
    {
        const char* name;
        Card card;
        std::optional<QString> id; // none: no button
        QString title;
    } cases[] = {
        {"no scope, no known type: the title's topic with the help id", {}, QStringLiteral("dialog.ctx"), QStringLiteral("Račun")},
        {"the smallest panel that gets one", {QSize(120, 80)}, QStringLiteral("dialog.ctx"), QStringLiteral("Račun")},
        {"one pixel too narrow", {QSize(119, 200)}, std::nullopt, {}},
        {"one pixel too low", {QSize(300, 79)}, std::nullopt, {}},
        {"a page the type table knows", {QSize(300, 200), QStringLiteral("x"), {}, true}, QStringLiteral("table.nbs"),
         QStringLiteral("Provera kod NBS")},
        {"of two scopes of priority 10 the later one; 0 loses",
         {QSize(300, 240), QStringLiteral("x"), {{"test.zero", 0}, {"test.first", 10}, {"test.second", 10}}},
         QStringLiteral("test.second"), QStringLiteral("Tema test.second")},
        {"a scope's alias names its canonical id", {QSize(300, 200), QStringLiteral("x"), {{"sif.roba.list", 5}}},
         QStringLiteral("dictionary:roba"), QStringLiteral("Tema sif.roba.list")},
        {"a scope wins over a known page", {QSize(300, 240), QStringLiteral("x"), {{"test.scope", 0}}, true},
         QStringLiteral("test.scope"), QStringLiteral("Tema test.scope")},
        {"content with its own help button", {QSize(300, 200), QStringLiteral("x"), {}, false, true}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        QPointer<ZuvDialogSurface> surface;
        ZuvHelpAutoSurface* wrapped = show(c.card, surface);
        ASSERT_NE(wrapped, nullptr) << c.name;
        if (c.id) {
            // The button is placed by a queued look at the content, so it is waited for and not
            // expected at once.
            ASSERT_TRUE(QTest::qWaitFor([&] { return wrapped->button() && wrapped->button()->isVisible(); }, 5000)) << c.name;
            ZuvHelpButton* button = wrapped->button();
            // The button holds the canonical id, while its title stays the scope's: the alias row
            // expects "dictionary:roba" with "Tema sif.roba.list".
            EXPECT_EQ(button->topicId(), *c.id) << c.name;
            EXPECT_EQ(button->topicTitle(), c.title) << c.name;
            EXPECT_EQ(button->toolTip(), QStringLiteral("Pomoć — ") + c.title) << c.name;
            const QRect panel = *wrapped->panel();
            EXPECT_EQ(panel.size(), c.card.size) << c.name;
            // QRect::right() is the last pixel inside, hence the + 1. A panel 300 wide at x = 0
            // has right() = 299, so the button starts at 267 and, being 28 wide, leaves 5 px free
            // at the edge, the same as above it.
            EXPECT_EQ(button->geometry().topLeft(), QPoint(panel.right() + 1 - 33, panel.top() + 5)) << c.name;
            EXPECT_EQ(button->size(), QSize(28, 28)) << c.name;
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << c.name;
            if (QString(c.name).startsWith("no scope"))
                test::saveScreenshot(surface, QStringLiteral("zuv_help_auto_button"));
        } else {
            QTest::qWait(30); // a fixed time on purpose: no button may show within it
            // A button that exists but is hidden counts as none.
            EXPECT_TRUE(!wrapped->button() || !wrapped->button()->isVisible()) << c.name;
        }
        surface->finish();
        // The surface goes away only some time after finish(). If the next row started earlier,
        // findChild could return this row's surface.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<ZuvHelpAutoSurface*>(); }, 5000)) << c.name;
    }
}

// A dialog asked for without help is not wrapped for the automatic button, though the window has help.
TEST_F(ZuvHelpButtonTest, ADialogShownWithoutHelpGetsNoAutomaticButton)
{
    // The help id is set all the same, so showHelp alone is what keeps the dialog from being
    // wrapped.
    ZuvDialogOptions options;
    options.helpId = QStringLiteral("ctx");
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(&window, [&](ZuvDialogSurface* s) { return makeCard(s, Card{}); }, options);
    test::settle();
    ASSERT_TRUE(surface);
    EXPECT_EQ(window.findChild<ZuvHelpAutoSurface*>(), nullptr);
    // Without a wrapper the surface shows the very widget the builder returned, so both accessors
    // give the same pointer.
    EXPECT_EQ(surface->content(), surface->ownContent());
    EXPECT_EQ(surface->findChild<ZuvHelpButton*>(), nullptr);
    surface->finish();
}

// A card resized or moved inside the content (a dialog's grip does that) takes its button along,
// though neither the content nor the surface around it changes size.
TEST_F(ZuvHelpButtonTest, TheButtonFollowsItsCardResizedInsideTheContent)
{
    // The content is fixed at 600 × 450 and has no layout, so the card in it can be resized and
    // moved freely while everything around it keeps its size.
    ZuvDialogOptions options;
    options.helpId = QStringLiteral("ctx");
    QPointer<QWidget> card;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        &window,
        [&](ZuvDialogSurface* s) {
            auto* content = new QWidget(s);
            content->setFixedSize(600, 450);
            card = makeCard(content, Card{});
            card->move(10, 10);
            return content;
        },
        options);
    auto* wrapped = window.findChild<ZuvHelpAutoSurface*>();
    ASSERT_NE(wrapped, nullptr);
    // Works out the corner anew from the card's current place on every call, in the wrapper's
    // coordinates, which are also those of the button's geometry. The same check therefore serves
    // before and after each change.
    const auto atCorner = [&] {
        const QRect box(card->mapTo(wrapped, QPoint(0, 0)), card->size());
        return wrapped->button() && wrapped->button()->isVisible()
               && wrapped->button()->geometry().topLeft() == QPoint(box.right() + 1 - kZuvHelpAutoButtonReach, box.top() + 5);
    };
    ASSERT_TRUE(QTest::qWaitFor(atCorner, 5000));
    const QSize surfaceSize = wrapped->size();
    // Growing and moving are tried one after the other, since a widget reports them by different
    // events. Both keep the card inside the content: at (60, 40) with 450 × 300 it ends at 510 ×
    // 340.
    card->setFixedSize(450, 300);
    EXPECT_TRUE(QTest::qWaitFor(atCorner, 5000)) << "after the card grew";
    card->move(60, 40);
    EXPECT_TRUE(QTest::qWaitFor(atCorner, 5000)) << "after the card moved";
    // Shows that the wrapper had no resize of its own to react to, so the button moved because of
    // the card.
    EXPECT_EQ(wrapped->size(), surfaceSize);
    surface->finish();
}

TEST_F(ZuvHelpButtonTest, AButtonRegistersItsTopicAndOpensHelpOnceWhilePressedTwice)
{
    // A plain button placed straight on the window, with no automatic surface involved. It is a
    // local, so it is destroyed before the fixture's window and takes itself off its parent.
    ZuvHelpButton button(QStringLiteral("sif.roba.list"), QStringLiteral("Roba"), {}, &window);
    button.show();
    EXPECT_EQ(registered.last(), (std::pair{QStringLiteral("sif.roba.list"), QStringLiteral("Roba")}));
    // The key is made from the canonical id that the hook returned, not from the raw id passed to
    // the constructor.
    EXPECT_EQ(button.key(), "help:dictionary:roba");
    EXPECT_EQ(button.toolTip(), "Pomoć — Roba");
    // No events run between the two clicks, so the second one certainly comes before the first
    // opening has ended.
    button.click();
    button.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000));
    EXPECT_TRUE(button.busy());
    EXPECT_FALSE(button.isEnabled());
    QTest::qWait(30); // a fixed time on purpose: no second opening may start within it
    EXPECT_EQ(opened.size(), 1) << "the second press came while help was opening";
    finishOpen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button.busy() && button.isEnabled(); }, 5000));
    // The button must work again once help has closed. This opening is still pending when the test
    // body ends, so it is finished in TearDown, after its button is gone.
    button.click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 5000));
}

TEST_F(ZuvHelpButtonTest, F1InADialogPressesItsAutomaticButtonAlsoWithCtrlAndNeverWithoutOne)
{
    // F1 at once, before the surface has looked at its content, and with Ctrl held.
    QPointer<ZuvDialogSurface> surface;
    // Shown directly and not through the fixture's show(), which would settle first and give the
    // surface time to place its button before the key arrives.
    ZuvDialogOptions options;
    options.helpId = QStringLiteral("ctx");
    surface = showZuvDialog(&window, [&](ZuvDialogSurface* s) { return makeCard(s, {}); }, options);
    auto* field = surface->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // The field has no use for F1, so the key event passes up through its parents until the
    // automatic surface takes it.
    QTest::keyClick(field, Qt::Key_F1, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000));
    EXPECT_EQ(opened[0].id, "dialog.ctx");
    EXPECT_EQ(opened[0].title, "Račun");
    EXPECT_TRUE(surface && !surface->isFinished()) << "F1 leaves the dialog open";
    finishOpen();
    auto* wrapped = window.findChild<ZuvHelpAutoSurface*>();
    // The button is disabled until the opening has completed. Pressing Shift+F1 earlier would open
    // nothing in any case and so would prove nothing about Shift.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrapped->button()->isEnabled(); }, 5000));
    QTest::keyClick(field, Qt::Key_F1, Qt::ShiftModifier);
    QTest::qWait(30); // a fixed time on purpose: no help may open within it
    EXPECT_EQ(opened.size(), 1) << "Shift+F1 is not help";
    surface->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<ZuvHelpAutoSurface*>(); }, 5000));

    // A dialog too small for the button gets no help from F1 either.
    Card small;
    small.size = QSize(119, 200);
    surface = showZuvDialog(&window, [&](ZuvDialogSurface* s) { return makeCard(s, small); }, options);
    field = surface->findChild<QLineEdit*>();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    QTest::qWait(30); // a fixed time on purpose: no help may open within it
    // Still the one opening from the first dialog.
    EXPECT_EQ(opened.size(), 1);
    surface->finish();
}

} // namespace
} // namespace zuv

#include "zuv_help_button_test.moc"

namespace zuv {
namespace {

TEST_F(ZuvHelpButtonTest, APdfShownAsADialogKeepsItsButtonsClearOfTheHelpButton)
{
    QByteArray pdf;
    {
        // The block ends the painter, the writer and the buffer in that order, the reverse of
        // their declaration, so the PDF is complete in `pdf` before the page reads it.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Faktura 4/3"));
    }
    window.resize(1200, 800);
    window.show();
    ZuvDialogOptions options;
    options.helpId = QStringLiteral("ctx");
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        &window,
        [&](ZuvDialogSurface* s) {
            return new ZuvPdfPage(pdf, QStringLiteral("faktura.pdf"), std::nullopt, QStringLiteral("Faktura veleprodaje 4/3"),
                                  ZuvPdfPageOptions{}, s);
        },
        options);
    auto* wrapped = window.findChild<ZuvHelpAutoSurface*>();
    ASSERT_NE(wrapped, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrapped->button() && wrapped->button()->isVisible(); }, 5000));
    auto* close = wrapped->findChild<QPushButton*>(QStringLiteral("pdf-close"));
    ASSERT_NE(close, nullptr);
    const QRect help = wrapped->button()->geometry();
    // Brings the close button into the wrapper's coordinates. Its own geometry is relative to its
    // parent and could not be compared with the help button's.
    const QRect closeRect(close->mapTo(wrapped, QPoint(0, 0)), close->size());
    EXPECT_FALSE(closeRect.intersects(help)) << "close " << closeRect.x() << "-" << closeRect.right() << ", help " << help.x();
    // Stricter than not overlapping: a close button lying below or to the right of the help button
    // would pass the check above but not this one.
    EXPECT_LT(closeRect.right(), help.left());
    test::saveScreenshot(surface, QStringLiteral("zuv_pdf_dialog_help_corner"));
    surface->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<ZuvHelpAutoSurface*>(); }, 5000));
}

// A resizable dialog's title end (a statement's date at the right of its title) ends short of the
// automatic help button, as wide as the window is, and the title itself keeps its line.
TEST_F(ZuvHelpButtonTest, AResizableDialogsTitleEndStaysClearOfTheHelpButton)
{
    // The wide window lets the dialog have its full width, the narrow one squeezes the title row:
    // min(1420, 1460) gives 1420 and min(1420, 600) gives 600.
    for (const int width : {1500, 640}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        test::settle();
        ZuvResizableAlertConfig config;
        config.geometryId = QStringLiteral("help.title_end");
        config.title = QStringLiteral("Izvod: 2, 205-0000700000456-26 - BANKA INTESA");
        config.size = QSizeF(std::min(1420, width - 40), 500);
        auto* date = new QLabel(QStringLiteral("10.03.2026"));
        ZuvDialogOptions options;
        options.helpId = QStringLiteral("ctx");
        QPointer<ZuvDialogSurface> surface = showZuvDialog(
            &window,
            [&](ZuvDialogSurface* s) {
                auto* alert = new ZuvResizableAlertDialog(s, config, new QLabel(QStringLiteral("Stavke")));
                alert->setTitleEnd(date);
                return alert;
            },
            options);
        auto* wrapped = window.findChild<ZuvHelpAutoSurface*>();
        ASSERT_NE(wrapped, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wrapped->button() && wrapped->button()->isVisible(); }, 5000));
        test::settle();
        const QRect help = wrapped->button()->geometry();
        const QRect dateAt(date->mapTo(wrapped, QPoint(0, 0)), date->size());
        // Where the text itself would end if drawn in full from the label's left edge. A label
        // squeezed narrower than its date would pass the check of its right edge alone, with the
        // text cut off.
        const int inked = dateAt.left() + date->fontMetrics().horizontalAdvance(date->text());
        EXPECT_TRUE(date->isVisible());
        EXPECT_LT(inked, help.left()) << "date ends at " << inked << ", help starts at " << help.left();
        EXPECT_LT(dateAt.right(), help.left());
        test::saveScreenshot(surface, QStringLiteral("zuv_alert_title_end_help_%1").arg(width));
        surface->finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<ZuvHelpAutoSurface*>(); }, 5000));
    }
}

// Only a window given help shows it: a screen's help button, the room a panel's top row leaves for
// the automatic button and the automatic button of its dialogs. A page built on its own and only
// then placed in the window gets them as it is shown.
TEST_F(ZuvHelpButtonTest, OnlyAWindowGivenHelpShowsItsButtonsAndLeavesRoomForThem)
{
    // Runs the same page through both kinds of window, so each expectation below has a value with
    // help and one without.
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "given help" : "given none");
        registered.clear();
        QWidget other;
        if (given)
            (new ZuvServices(&other))->provide(*ZuvHelpButton::services(&window));
        // Has no parent yet, so the row and the button are built where no window's help can be
        // found. They must pick it up, or do without, once the panel is placed and shown.
        auto* panel = new QWidget;
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(9, 9, 9, 9);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Roba"), panel), 1);
        auto* mark = new QPushButton(QStringLiteral("✕"), panel);
        row->addWidget(mark);
        // Passes the column's own right margin of 9, the room that is to remain when the window
        // has no help.
        zuvLeaveRoomForHelp(row, column->contentsMargins().right());
        column->addLayout(row);
        auto* button = new ZuvHelpButton(QStringLiteral("sif.roba.list"), QStringLiteral("Roba"), {}, panel);
        column->addWidget(button);
        column->addStretch();
        (new QVBoxLayout(&other))->addWidget(panel);
        other.resize(500, 300);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        test::settle();

        EXPECT_EQ(button->isVisible(), given);
        // Without help no hook turns the alias into its canonical id, so the key keeps the raw
        // one.
        EXPECT_EQ(button->key(), given ? "help:dictionary:roba" : "help:sif.roba.list");
        // The free pixels to the right of the mark; the - 1 is there because right() is the last
        // pixel inside. In a panel 480 wide, a mark with right() = 446 leaves 33, and one with
        // right() = 470 leaves 9.
        const int room = panel->width() - mark->geometry().right() - 1;
        EXPECT_EQ(room, given ? kZuvHelpAutoButtonReach : column->contentsMargins().right());

        QPointer<ZuvDialogSurface> surface = showZuvDialog(&other, [](ZuvDialogSurface* s) { return makeCard(s, {}); });
        test::settle();
        // The dialog follows its window as the page does: it is wrapped only where help was given,
        // although this call passes no options.
        EXPECT_EQ(other.findChild<ZuvHelpAutoSurface*>() != nullptr, given);
        EXPECT_EQ(surface->content() == surface->ownContent(), !given) << "content without help is shown as it is";
        surface->finish();
        test::settle();
    }
}

} // namespace
} // namespace zuv
