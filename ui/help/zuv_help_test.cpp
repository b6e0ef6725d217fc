/*
 * Drives the help window, the F1 key, help scopes and the help button's tooltip through real
 * widgets. The window tests put a scope and the help key on a Screen, show it, open the help and
 * look for the dialog's child named "zuvHelpWindow". Opening and closing are polled, so they may
 * finish in a later turn of the event loop. Texts are stored by topic id outside the Screen, so a
 * test that sets one overwrites it at its end.
 */
#include "ui/help/zuv_help.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_services.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Polls for up to 15 seconds and gives the help window only when exactly one exists under `window`
// and is visible. No window, a hidden one or two at once all end in null after the timeout, so
// callers assert on the pointer before using it.
QDialog* shownHelp(QWidget* window)
{
    QDialog* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QList<QDialog*> all = window->findChildren<QDialog*>(QStringLiteral("zuvHelpWindow"));
            found = all.size() == 1 && all[0]->isVisible() ? all[0] : nullptr;
            return found != nullptr;
        },
        15000);
    return shown ? found : nullptr;
}

// A help window that is merely hidden still counts as open: the child itself must be gone from
// `window`. Gives false when it is still there after 15 seconds.
bool helpClosed(QWidget* window)
{
    return QTest::qWaitFor([&] { return window->findChildren<QDialog*>(QStringLiteral("zuvHelpWindow")).isEmpty(); }, 15000);
}

// Claims every plain key before window shortcuts, as the grids do, and leaves those it has no use
// for; with `ownF1` it takes F1 itself.
class Grid : public QWidget
{
public:
    explicit Grid(QWidget* parent, bool ownF1 = false)
        : QWidget(parent)
        , m_ownF1(ownF1)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    // Counts the F1 presses this grid handled itself, so a test can tell a key that was taken from
    // one that never arrived.
    int ownF1Presses = 0;

protected:
    bool event(QEvent* e) override
    {
        // Qt sends this event before it runs a shortcut. Accepting it makes the key arrive as an
        // ordinary key press instead, so a window shortcut on F1 does not fire while a grid has
        // the focus.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (m_ownF1 && e->key() == Qt::Key_F1) {
            ++ownF1Presses;
            e->accept();
            return;
        }
        // An ignored key press is passed on to the parent widget, which is how F1 can still reach
        // the dialog from a focused grid.
        e->ignore();
    }

private:
    bool m_ownF1;
};

// A dialog with a scope of its own, a panel inside it and a field in the panel.
struct Screen
{
    // Held by value, while the pointers below are its descendants in the Qt object tree and are
    // deleted along with it.
    QDialog dialog;
    QWidget* panel = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* outside = nullptr;

    Screen()
    {
        auto* layout = new QVBoxLayout(&dialog);
        panel = new QWidget(&dialog);
        auto* inner = new QVBoxLayout(panel);
        field = new QLineEdit(panel);
        inner->addWidget(field);
        // Stands beside the panel, not in it, so a scope set on the panel does not cover this
        // field.
        outside = new QLineEdit(&dialog);
        layout->addWidget(panel);
        layout->addWidget(outside);
        dialog.resize(500, 300);
    }

    void show()
    {
        dialog.show();
        // A child widget has the keyboard focus only while its window is active, so this comes
        // before any test sets the focus and sends keys.
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
};

TEST(ZuvHelpScope, TheStrongestScopeAroundTheWidgetNamesTheTopic)
{
    const ZuvHelpTopic outer{QStringLiteral("test.outer"), QStringLiteral("Spoljna")};
    const ZuvHelpTopic inner{QStringLiteral("test.inner"), QStringLiteral("Unutrašnja")};
    const struct
    {
        const char* name;
        // No value means that no scope is set on that widget at all, which is not the same as a
        // scope of priority 0.
        std::optional<int> outerPriority;
        std::optional<int> innerPriority;
        std::optional<QString> expected; // at the field
    } cases[] = {
        {"no scope at all", std::nullopt, std::nullopt, std::nullopt},
        {"the dialog's alone", 9, std::nullopt, QStringLiteral("test.outer")},
        {"a panel's higher priority wins", 9, 10, QStringLiteral("test.inner")},
        {"a panel's lower priority loses", 9, 5, QStringLiteral("test.outer")},
        {"of equal priorities the inner wins", 10, 10, QStringLiteral("test.inner")},
        {"a panel's alone", std::nullopt, 0, QStringLiteral("test.inner")},
    };
    for (const auto& c : cases) {
        // Scopes are stored on the widgets themselves, so every case needs a new screen to start
        // without any.
        Screen screen;
        if (c.outerPriority)
            ZuvHelpScope::set(&screen.dialog, outer, *c.outerPriority);
        if (c.innerPriority)
            ZuvHelpScope::set(screen.panel, inner, *c.innerPriority);
        const std::optional<ZuvHelpTopic> topic = ZuvHelpScope::at(screen.field);
        // Asserted rather than expected, since the lines below dereference the expected id
        // whenever a topic was found.
        ASSERT_EQ(topic.has_value(), c.expected.has_value()) << c.name;
        if (topic) {
            EXPECT_EQ(topic->id(), *c.expected) << c.name;
            EXPECT_EQ(topic->title(), *c.expected == u"test.outer" ? outer.title() : inner.title()) << c.name;
        }
        // A field beside the panel only has the dialog's scope.
        EXPECT_EQ(ZuvHelpScope::at(screen.outside).has_value(), c.outerPriority.has_value()) << c.name;
    }
}

TEST(ZuvHelpScope, AHelpIdOfTheDialogFrameworkCountsAsPriorityZero)
{
    Screen screen;
    // Sets the id alone: the missing priority property reads as 0 and the missing title as an
    // empty one. The raw id comes back as given, while id() reduces it to the dictionary's.
    screen.dialog.setProperty("zuvHelpTopic", QStringLiteral("sifarnik.roba.editor"));
    EXPECT_EQ(ZuvHelpScope::at(screen.field)->rawId, "sifarnik.roba.editor");
    EXPECT_EQ(ZuvHelpScope::at(screen.field)->id(), "dictionary:roba");
    // Now 0 stands against 0, and the panel wins as the inner scope.
    ZuvHelpScope::set(screen.panel, {QStringLiteral("test.panel"), QString()}, 0);
    EXPECT_EQ(ZuvHelpScope::at(screen.field)->id(), "test.panel");
    // A widget in another window does not look past its own window.
    QDialog child(&screen.dialog);
    EXPECT_FALSE(ZuvHelpScope::at(&child).has_value());
}

TEST(ZuvHelp, F1OpensTheTopicsTextAndEnterClosesIt)
{
    Screen screen;
    const ZuvHelpTopic topic{QStringLiteral("test.help.text"), QStringLiteral("Probna tema")};
    ZuvHelp::setText(topic.id(), QStringLiteral("PRVI RED\n\nDrugi pasus."));
    ZuvHelpScope::set(&screen.dialog, topic, 9);
    ZuvHelp::installKey(&screen.dialog);
    ZuvHelp::installKey(&screen.dialog); // a second call adds no second key
    screen.show();
    screen.field->setFocus();
    // Neither the field nor the panel carries a scope, so the topic has to come from the dialog's.
    QTest::keyClick(screen.field, Qt::Key_F1);
    QDialog* help = shownHelp(&screen.dialog);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Pomoć — Probna tema");
    EXPECT_EQ(help->findChild<QLabel*>(QStringLiteral("zuvHelpHeading"))->text(), "Probna tema");
    EXPECT_EQ(help->findChild<QPlainTextEdit*>(QStringLiteral("zuvHelpText"))->toPlainText(), "PRVI RED\n\nDrugi pasus.");
    // F1 again raises the same window.
    EXPECT_EQ(ZuvHelp::openText(screen.field, topic), help);
    // Counted as well, since the equal pointer alone would not rule out a second window beside the
    // first.
    EXPECT_EQ(screen.dialog.findChildren<QDialog*>(QStringLiteral("zuvHelpWindow")).size(), 1);
    // Enter, also from the text, presses "Zatvori".
    QTest::keyClick(help->findChild<QPlainTextEdit*>(QStringLiteral("zuvHelpText")), Qt::Key_Return);
    EXPECT_TRUE(helpClosed(&screen.dialog));
    EXPECT_TRUE(screen.dialog.isVisible()) << "closing the help leaves the dialog open";
    // Overwrites the text stored under this id, so that later tests do not meet it.
    ZuvHelp::setText(topic.id(), QString());
}

// A help button names its topic by the title the topic goes by: every PDF viewer's is "Pregled
// PDF-a", whatever its window is called; any other topic keeps the title it was given.
TEST(ZuvHelp, AHelpButtonsTooltipNamesTheTopicByItsOwnTitle)
{
    QWidget window;
    auto* services = new ZuvServices(&window);
    ZuvHelp::give(*services, ZuvHelpServices{[] { return true; }, {}, {}});
    // The registry is the process's: these buttons put no topic into it.
    ZuvHelpButtonServices buttons = *ZuvServices::find<ZuvHelpButtonServices>(&window);
    buttons.registered = {};
    services->provide(std::move(buttons));
    const struct
    {
        // These are UTF-8 bytes, hence fromUtf8 on the way in and toStdString, which also gives
        // UTF-8, for the comparison.
        const char* id;
        const char* title;
        const char* tooltip;
    } cases[] = {
        {"pdf:Izvestaj.pdf#instance:3", "Email — izveštaj obrade", "Pomoć — Pregled PDF-a"},
        {"test.help.button", "Probna tema", "Pomoć — Probna tema"},
    };
    for (const auto& c : cases) {
        auto* button = new ZuvHelpButton(QString::fromUtf8(c.id), QString::fromUtf8(c.title), ZuvDesktopSession(), &window);
        EXPECT_EQ(button->toolTip().toStdString(), c.tooltip) << c.id;
    }
}

TEST(ZuvHelp, ATopicWithoutTextSaysSoAndEscapeClosesIt)
{
    Screen screen;
    const ZuvHelpTopic topic{QStringLiteral("test.help.none"), QStringLiteral("Tema bez teksta")};
    ZuvHelpScope::set(screen.panel, topic, 3);
    ZuvHelp::installKey(&screen.dialog);
    screen.show();
    screen.field->setFocus();
    // Opened directly, without the key; the panel's scope matters only for the F1 sent further
    // down.
    ZuvHelp::openText(screen.field, topic);
    QDialog* help = shownHelp(&screen.dialog);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Pomoć — Tema bez teksta");
    EXPECT_EQ(help->findChild<QPlainTextEdit*>(QStringLiteral("zuvHelpText"))->toPlainText(),
              "Tema pomoći: test.help.none\n\nZa ovu temu nije sačuvan tekst pomoći.");
    test::saveScreenshot(help, QStringLiteral("zuv_help_window_without_text"));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_TRUE(helpClosed(&screen.dialog));
    // Outside the panel there is no scope: F1 opens nothing.
    screen.outside->setFocus();
    QTest::keyClick(screen.outside, Qt::Key_F1);
    QTest::qWait(50); // a fixed time on purpose: no help may open within it
    EXPECT_TRUE(screen.dialog.findChildren<QDialog*>(QStringLiteral("zuvHelpWindow")).isEmpty());
}

TEST(ZuvHelp, F1ThatAGridLeavesStillOpensHelpAndOneItTakesDoesNot)
{
    Screen screen;
    auto* grid = new Grid(screen.panel);
    // Both grids claim their keys before shortcuts; this one also keeps F1, so the two differ only
    // in what becomes of the key press.
    auto* own = new Grid(screen.panel, true);
    screen.panel->layout()->addWidget(grid);
    screen.panel->layout()->addWidget(own);
    ZuvHelpScope::set(&screen.dialog, {QStringLiteral("test.help.grid"), QStringLiteral("Tabela")}, 9);
    ZuvHelp::setText(QStringLiteral("test.help.grid"), QStringLiteral("Tabela sa ključevima."));
    ZuvHelp::installKey(&screen.dialog);
    screen.show();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F1);
    QDialog* help = shownHelp(&screen.dialog);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Pomoć — Tabela");
    QTest::keyClick(help, Qt::Key_Escape);
    // The first window must be gone before the second half, or the last check would find it and
    // fail for the wrong reason.
    ASSERT_TRUE(helpClosed(&screen.dialog));
    own->setFocus();
    QTest::keyClick(own, Qt::Key_F1);
    // Shows that F1 did reach the grid; without this, the empty list below could also mean that
    // the key got lost.
    EXPECT_EQ(own->ownF1Presses, 1);
    QTest::qWait(50); // a fixed time on purpose: no help may open within it
    EXPECT_TRUE(screen.dialog.findChildren<QDialog*>(QStringLiteral("zuvHelpWindow")).isEmpty());
    ZuvHelp::setText(QStringLiteral("test.help.grid"), QString());
}

} // namespace
} // namespace zuv
