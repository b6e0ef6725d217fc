#include "app/shell/zuv_tools_overlay.h"

#include "app/desktop/app_appearance_controller.h"

#include "tools/alati_kalendar.h"
#include "tools/alati_kalkulator.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_workspace.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

using namespace zuv;

namespace {

// A new session replaces the box: the old one goes, with the events its tools send while they are
// destroyed, and the new one takes its place along the top edge.
TEST(ToolsOverlayTest, NewSessionReplacesTheBoxWhileItsToolsAreDestroyed)
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    AlatiGlobalController::show();
    AlatiGlobalOverlay overlay(&host, nullptr);
    QPointer<ZuvMovableToolsBox> first = overlay.box();
    ASSERT_TRUE(first);

    ZuvDesktopSession session;
    session.masterServerUrl = QStringLiteral("http://127.0.0.1:1");
    session.userId = QStringLiteral("demo");
    session.operId = QStringLiteral("00");
    overlay.setSession(session);
    overlay.setSession(std::nullopt);

    EXPECT_FALSE(first);
    ZuvMovableToolsBox* box = overlay.box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->content()->objectName(), QStringLiteral("alatiGlobalTools"));
    EXPECT_TRUE(box->isVisible());
    host.resize(640, 480);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->width() == 640; }, 15000));
    EXPECT_EQ(box->y(), 7); // just under the window's top edge
    AlatiGlobalController::hide();
}

// A field that uses F8 itself (its own lookup, say).
class OwnF8Field : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    int ownPresses = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_F8) {
            ++ownPresses;
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

class ToolsOverlayKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_host.resize(800, 600);
        auto* column = new QVBoxLayout(&m_host);
        column->setContentsMargins(0, 60, 0, 0);
        m_amount = new QLineEdit(QStringLiteral("100"), &m_host);
        m_readOnly = new QLineEdit(QStringLiteral("5"), &m_host);
        m_readOnly->setReadOnly(true);
        m_date = new QLineEdit(QStringLiteral("5.3.2025"), &m_host);
        m_own = new OwnF8Field(&m_host);
        m_password = new QLineEdit(QStringLiteral("12"), &m_host);
        m_password->setEchoMode(QLineEdit::Password);
        for (QWidget* w : std::initializer_list<QWidget*>{m_amount, m_readOnly, m_date, m_own, m_password})
            column->addWidget(w);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        AlatiGlobalController::show();
        m_overlay = std::make_unique<AlatiGlobalOverlay>(&m_host, nullptr);
    }
    void TearDown() override
    {
        m_overlay.reset();
        AlatiGlobalController::hide();
    }
    void focus(QWidget* w)
    {
        m_host.activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w; }, 5000));
    }
    template<typename T>
    T* openTool()
    {
        T* tool = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (tool = m_host.findChild<T*>()) && tool->isVisible(); }, 5000));
        return tool;
    }

    QWidget m_host;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_readOnly = nullptr;
    QLineEdit* m_date = nullptr;
    OwnF8Field* m_own = nullptr;
    QLineEdit* m_password = nullptr;
    std::unique_ptr<AlatiGlobalOverlay> m_overlay;
};

TEST_F(ToolsOverlayKeys, F8InAnAmountFieldWritesTheResultBack)
{
    focus(m_amount);
    QTest::keyClick(m_amount, Qt::Key_F8);
    AlatiKalkulator* calculator = openTool<AlatiKalkulator>();
    ASSERT_TRUE(calculator);
    EXPECT_TRUE(m_overlay->toolOpen());
    EXPECT_FALSE(m_overlay->box()->isVisible()); // the bar steps aside while a tool is open
    ASSERT_TRUE(QTest::qWaitFor([&] { return calculator->hasFocus(); }, 5000));
    QTest::keyClick(calculator, Qt::Key_F8); // a second launch while one is open is ignored
    EXPECT_EQ(m_host.findChildren<AlatiKalkulator*>().size(), 1);
    test::saveScreenshot(&m_host, QStringLiteral("tools_kalkulator_nad_poljem"));
    QTest::keyClicks(calculator, QStringLiteral("6*7"));
    QTest::keyClick(calculator, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_overlay->toolOpen(); }, 5000));
    EXPECT_EQ(m_amount->text(), QStringLiteral("42"));
    EXPECT_TRUE(m_overlay->box()->isVisible());
}

TEST_F(ToolsOverlayKeys, F8InAReadOnlyOrPasswordFieldOpensTheCalculatorWithoutWriteBack)
{
    for (QLineEdit* field : {m_readOnly, m_password}) {
        SCOPED_TRACE(field == m_password ? "password" : "read-only");
        const QString before = field->text();
        focus(field);
        QTest::keyClick(field, Qt::Key_F8);
        AlatiKalkulator* calculator = openTool<AlatiKalkulator>();
        ASSERT_TRUE(calculator);
        EXPECT_FALSE(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalkulatorOk")));
        EXPECT_EQ(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalkulatorOdustani"))->text(), QStringLiteral("Zatvori"));
        QTest::keyClick(calculator, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_overlay->toolOpen() && !m_host.findChild<AlatiKalkulator*>(); }, 5000));
        EXPECT_EQ(field->text(), before);
    }
}

TEST_F(ToolsOverlayKeys, F7InADateShapedFieldWritesThePickedDayWithShift)
{
    focus(m_date);
    QTest::keyClick(m_date, Qt::Key_F7);
    AlatiKalendar* calendar = openTool<AlatiKalendar>();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->state().selected(), QDate(2025, 3, 5));
    QTest::mouseClick(calendar->findChild<QPushButton*>(QStringLiteral("alatiKalendarZatvori")), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_overlay->toolOpen(); }, 5000));
    EXPECT_EQ(m_date->text(), QStringLiteral("05.03.2025."));
}

TEST_F(ToolsOverlayKeys, AKeyTheFieldUsesOrAHiddenBarOpensNothing)
{
    focus(m_own);
    QTest::keyClick(m_own, Qt::Key_F8);
    EXPECT_EQ(m_own->ownPresses, 1);
    QTest::keyClick(m_amount, Qt::Key_F8, Qt::ShiftModifier);
    AlatiGlobalController::hide();
    focus(m_amount);
    QTest::keyClick(m_amount, Qt::Key_F8);
    QTest::keyClick(m_amount, Qt::Key_F7);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_overlay->toolOpen());
    EXPECT_FALSE(m_host.findChild<AlatiKalkulator*>());
    EXPECT_FALSE(m_host.findChild<AlatiKalendar*>());
}

TEST_F(ToolsOverlayKeys, TheClockOpensTheReminderList)
{
    auto* clock = m_overlay->box()->findChild<QLabel*>(QStringLiteral("alatiClock"));
    ASSERT_TRUE(clock);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->isVisible(); }, 5000));
    test::saveScreenshot(&m_host, QStringLiteral("tools_traka"));
    QTest::mouseClick(clock, Qt::LeftButton);
    QWidget* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (list = m_host.findChild<QWidget*>(QStringLiteral("alatiPodsetnici"))) && list->isVisible(); }, 5000));
    EXPECT_TRUE(m_overlay->toolOpen());
    test::saveScreenshot(&m_host, QStringLiteral("tools_podsetnici_sa_trake"));
    QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("podsetniciZatvori")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_overlay->toolOpen(); }, 5000));
    EXPECT_TRUE(m_overlay->box()->isVisible());
}

} // namespace

namespace {

// The bar as the user meets it: the clock and four 20-pixel icon buttons, each with its help text.
TEST(ToolsOverlayBar, ItsButtonsAreIconsWithTheirHelpTexts)
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    AlatiGlobalController::show();
    AlatiGlobalOverlay overlay(&host, nullptr);
    QWidget* tools = overlay.box()->content();
    const struct
    {
        const char* name;
        QString help;
    } buttons[] = {
        {"alatiCalendar", QStringLiteral("Kalendar (F7)\nOtvara kalendar.")},
        {"alatiDisplay", QStringLiteral("Podešavanje prikaza\nFont, boje i veličina prozora.")},
        {"alatiSupport", QStringLiteral("Remote Desktop\nPokreni ZUV Podrška Klijent.")},
        {"alatiCalculator", QStringLiteral("Kalkulator (F8)\nOtvara kalkulator.")},
    };
    int left = tools->findChild<QLabel*>(QStringLiteral("alatiClock"))->x();
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.name);
        auto* button = tools->findChild<QToolButton*>(QString::fromLatin1(expected.name));
        ASSERT_TRUE(button);
        // The pointer on the item shows its help in the bubble under the bar; leaving it, none.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        QLabel* bubble = overlay.helpBubble();
        ASSERT_TRUE(bubble);
        EXPECT_TRUE(bubble->isVisible());
        EXPECT_EQ(bubble->text(), expected.help);
        EXPECT_LE(bubble->width(), 245);
        EXPECT_GE(bubble->y(), overlay.box()->y() + tools->height());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_FALSE(bubble->isVisible());
        EXPECT_EQ(button->iconSize(), QSize(20, 20));
        EXPECT_FALSE(button->icon().pixmap(20, 20).isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_GT(button->x(), left); // in the Part's order: clock, calendar, display, support, calculator
        left = button->x();
    }
    // The help goes when its tool opens, though the pointer is still on the item.
    auto* calculator = tools->findChild<QToolButton*>(QStringLiteral("alatiCalculator"));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(calculator, &enter);
    ASSERT_TRUE(overlay.helpBubble()->isVisible());
    // The picture once the bubble has faded in whole.
    const auto opacity = [&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(overlay.helpBubble()->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return opacity() == 1.0; }, 3000));
    test::saveScreenshot(&host, QStringLiteral("tools_traka_pomoc"));
    calculator->click();
    EXPECT_TRUE(overlay.toolOpen());
    EXPECT_FALSE(overlay.helpBubble()->isVisible());
    AlatiKalkulator* tool = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tool = host.findChild<AlatiKalkulator*>()) && tool->isVisible(); }, 5000));
    QTest::keyClick(tool, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay.toolOpen(); }, 5000));
    AlatiGlobalController::hide();
}

// A tool opened from the bar by the keyboard gives it back to the bar's button when it closes.
namespace {

// How many pixels of the grabbed widget lie within a small distance of `colour`, in a band of rows.
int pixelsNear(const QImage& image, const QColor& colour, int fromRow, int toRow)
{
    int count = 0;
    for (int y = std::max(0, fromRow); y < std::min(image.height(), toRow); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.alpha() > 200 && std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24
                     && std::abs(c.blue() - colour.blue()) < 24;
        }
    return count;
}

} // namespace

// A bar of its own appearance settings (a fresh colour file), shown over an 800 x 600 window.
class ToolsOverlayColours : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appearance.reset();
        host.resize(800, 600);
        host.show();
        AlatiGlobalController::show();
        overlay = std::make_unique<AlatiGlobalOverlay>(&host, nullptr);
        tools = overlay->box()->content();
    }
    void TearDown() override
    {
        overlay.reset();
        AlatiGlobalController::hide();
        appearance.reset();
    }

    QTemporaryDir appData;
    test::ScopedEnv env{"APPDATA", appData.path()};
    AppAppearanceController& appearance = AppAppearanceController::instance();
    QWidget host;
    std::unique_ptr<AlatiGlobalOverlay> overlay;
    QWidget* tools = nullptr;
};

TEST_F(ToolsOverlayColours, TheIconsKeepTheirColoursAndTheSupportIconTakesTheBarsText)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }, 5000));
    auto grabIcon = [this](const char* name) {
        auto* button = tools->findChild<QToolButton*>(QString::fromLatin1(name));
        return button->icon().pixmap(QSize(20, 20), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // A dark bar: the three coloured icons stay as they are, the support icon turns light.
    AppAppearanceValues values = appearance.values();
    values.toolsBoxColor = QColor(0x20, 0x24, 0x2c).rgba();
    appearance.save(values);
    const QImage calendar = grabIcon("alatiCalendar");
    EXPECT_GT(pixelsNear(calendar, QColor(AlatiGlobalOverlay::kCalendarRed), 0, 6), 10);   // the red band on top
    EXPECT_EQ(pixelsNear(calendar, QColor(AlatiGlobalOverlay::kCalendarRed), 8, 20), 0);
    EXPECT_GT(pixelsNear(calendar, QColor(AlatiGlobalOverlay::kCalendarBlue), 8, 20), 10); // the blue body
    EXPECT_GT(pixelsNear(grabIcon("alatiDisplay"), QColor(AlatiGlobalOverlay::kDisplayPurple), 0, 20), 20);
    EXPECT_GT(pixelsNear(grabIcon("alatiCalculator"), QColor(AlatiGlobalOverlay::kCalculatorGreen), 0, 20), 20);
    const QColor fore = AppAppearanceController::readableForeground(QColor(0x20, 0x24, 0x2c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixelsNear(grabIcon("alatiSupport"), fore, 0, 20) > 20; }, 5000));
    // The picture once the surface has blended into the dark colour.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage image = tools->grab().toImage();
        const double ratio = image.devicePixelRatio();
        return image.pixelColor(QPoint(int(6 * ratio), int(tools->height() / 2 * ratio))) == QColor(0x20, 0x24, 0x2c);
    }, 3000));
    test::saveScreenshot(&host, QStringLiteral("tools_traka_tamna"));
}

TEST(ToolsOverlayBar, TheKeyboardReturnsToTheButtonThatOpenedATool)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->addWidget(new QLineEdit(&host)); // the first control of the window
    host.resize(800, 600);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    AlatiGlobalController::show();
    AlatiGlobalOverlay overlay(&host, nullptr);
    for (const char* name : {"alatiCalendar", "alatiCalculator"}) {
        SCOPED_TRACE(name);
        auto* button = overlay.box()->content()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }, 5000));
        QTest::keyClick(button, Qt::Key_Space);
        QFrame* tool = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tool = std::string_view(name) == "alatiCalendar" ? static_cast<QFrame*>(host.findChild<AlatiKalendar*>())
                                                              : static_cast<QFrame*>(host.findChild<AlatiKalkulator*>());
            return tool && tool->isVisible();
        }, 5000));
        QTest::keyClick(tool, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay.toolOpen(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }, 2000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
    AlatiGlobalController::hide();
}

// The bar's surface blends into a new tools-box colour instead of jumping to it, and ends on it.
// The help bubble cross-fades: the bubble that goes stays as a fading picture while the next one
// comes up, and both settle (the new one fully shown, the old one gone).
TEST_F(ToolsOverlayColours, TheSurfaceBlendsIntoANewColourAndTheBubbleCrossFades)
{
    // A point of the card no item covers: in its left margin, halfway down.
    const auto shown = [this] {
        const QImage image = tools->grab().toImage();
        const double ratio = image.devicePixelRatio();
        return image.pixelColor(QPoint(int(6 * ratio), int(tools->height() / 2 * ratio)));
    };
    EXPECT_EQ(shown(), appearance.toolsBoxColor()); // a fresh bar shows its colour at once

    const QColor green = QColor::fromRgb(0x2E, 0x7D, 0x32);
    AppAppearanceValues values = appearance.values();
    values.toolsBoxColor = green.rgba();
    appearance.save(values);
    EXPECT_NE(shown(), green); // the blend has only started
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == green; }, 3000)) << shown().name().toStdString();
    test::saveScreenshot(&host, QStringLiteral("tools_traka_zelena"));

    auto* calendar = tools->findChild<QToolButton*>(QStringLiteral("alatiCalendar"));
    auto* display = tools->findChild<QToolButton*>(QStringLiteral("alatiDisplay"));
    ASSERT_TRUE(calendar && display);
    const auto opacity = [this] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(overlay->helpBubble()->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    const auto leaving = [this] { return host.findChild<QLabel*>(QStringLiteral("alatiPomocOdlazi")); };
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(calendar, &enter);
    ASSERT_TRUE(overlay->helpBubble()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return opacity() == 1.0; }, 3000));

    // The pointer goes from the calendar to the display settings: the calendar's help fades out under
    // the new one fading in.
    QApplication::sendEvent(calendar, &leave);
    QApplication::sendEvent(display, &enter);
    ASSERT_TRUE(leaving());
    EXPECT_EQ(leaving()->geometry().topRight(), overlay->helpBubble()->geometry().topRight());
    EXPECT_EQ(overlay->helpBubble()->text(), QStringLiteral("Podešavanje prikaza\nFont, boje i veličina prozora."));
    EXPECT_LT(opacity(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !leaving() && opacity() == 1.0; }, 3000));
    EXPECT_TRUE(overlay->helpBubble()->isVisible());

    // Off the bar: the help fades away and nothing of it stays.
    QApplication::sendEvent(display, &leave);
    EXPECT_FALSE(overlay->helpBubble()->isVisible());
    EXPECT_TRUE(leaving());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !leaving(); }, 3000));
}

// Over the firm choice: the bar has no session and starts centred in a fresh box; a tool first gives
// the login window the main window's size, opens as a dialog there, and 300 ms after it closes the
// login size and title come back. The release hides the bar only while its registration is current.
TEST(ToolsOverlayFirmChoice, AToolEnlargesTheLoginWindowAndRestoresItAfter)
{
    AlatiGlobalController::hide();
    QWidget window;
    window.resize(480, 680);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 60, 0, 0);
    auto* password = new QLineEdit(QStringLiteral("tajna"), &window);
    password->setEchoMode(QLineEdit::Password);
    column->addWidget(password);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AlatiGlobalOverlay overlay(&window, nullptr);
    ZuvDesktopSession session;
    session.masterServerUrl = QStringLiteral("http://127.0.0.1:1");
    session.userId = QStringLiteral("demo");
    session.operId = QStringLiteral("00");
    overlay.setSession(session);
    QPointer<ZuvMovableToolsBox> normal = overlay.box();
    EXPECT_FALSE(normal->isVisible()); // hidden on the login screen

    QStringList steps;
    std::function<void()> release = AlatiGlobalController::showForFirmChoice(
        [&]() -> QCoro::Task<> {
            steps << QStringLiteral("veći");
            window.resize(820, 760);
            co_return;
        },
        [&]() -> QCoro::Task<> {
            steps << QStringLiteral("manji");
            window.resize(480, 680);
            window.setWindowTitle(QStringLiteral("ZUV WEB (server: 127.0.0.1:1)"));
            co_return;
        });
    EXPECT_FALSE(normal); // a fresh box for the firm choice
    ZuvMovableToolsBox* box = overlay.box();
    ASSERT_TRUE(box);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
    EXPECT_DOUBLE_EQ(box->position(), 0.5);

    // F8 in the password field, then the calculator's button pressed from the keyboard: each time
    // the window grows first and shrinks back after, and nothing is written into the field.
    const auto openAndClose = [&](const std::function<void()>& launch) {
        steps.clear();
        launch();
        AlatiKalkulator* calculator = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (calculator = window.findChild<AlatiKalkulator*>()) && calculator->isVisible(); }, 5000));
        EXPECT_EQ(steps, QStringList{QStringLiteral("veći")});
        EXPECT_EQ(window.size(), QSize(820, 760));
        EXPECT_FALSE(overlay.box()->isVisible());
        EXPECT_FALSE(calculator->findChild<QPushButton*>(QStringLiteral("alatiKalkulatorOk")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return calculator->hasFocus() || calculator->isAncestorOf(QApplication::focusWidget()); }, 5000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay.toolOpen(); }, 5000));
        EXPECT_EQ(steps, (QStringList{QStringLiteral("veći"), QStringLiteral("manji")}));
        EXPECT_EQ(window.size(), QSize(480, 680));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("ZUV WEB (server: 127.0.0.1:1)"));
        EXPECT_TRUE(overlay.box()->isVisible());
        EXPECT_EQ(password->text(), QStringLiteral("tajna"));
    };
    {
        SCOPED_TRACE("F8");
        openAndClose([&] {
            window.activateWindow();
            password->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == password; }, 5000));
            QTest::keyClick(password, Qt::Key_F8);
        });
    }
    {
        SCOPED_TRACE("button");
        openAndClose([&] {
            auto* button = overlay.box()->findChild<QToolButton*>(QStringLiteral("alatiCalculator"));
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }, 5000));
            QTest::keyClick(button, Qt::Key_Space);
        });
    }

    // The firm is open: normal mode, and the choice's late release leaves the bar alone.
    AlatiGlobalController::show();
    EXPECT_FALSE(AlatiGlobalController::firmChoice());
    release();
    EXPECT_TRUE(AlatiGlobalController::enabled());
    // Back at the choice, its own release hides the bar.
    release = AlatiGlobalController::showForFirmChoice({}, {});
    ASSERT_TRUE(AlatiGlobalController::firmChoice());
    release();
    EXPECT_FALSE(AlatiGlobalController::enabled());
    EXPECT_FALSE(AlatiGlobalController::firmChoice());
}

} // namespace

namespace {

// A desktop of the bar's session in a window, with the tools' bar over it.
class ToolsOverlayDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.masterServerUrl = QStringLiteral("https://central.example/");
        session.userId = QStringLiteral("00042");
        session.operId = QStringLiteral("01");
        session.deviceId = QStringLiteral("DEV-1");
        session.workServerUrl = QStringLiteral("http://127.0.0.1:1");
        session.firmId = QStringLiteral("7");
        session.posGod = QStringLiteral("2026");
        session.token = QStringLiteral("t0k3n");
        window.resize(1100, 800);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 40, 0, 0);
        ZuvDesktopConfig config;
        config.title = QStringLiteral("Demo firma d.o.o.");
        config.session = session;
        desktop = new ZuvDesktopWorkspace(config, &window);
        column->addWidget(desktop);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(ZuvDesktopWorkspace::layoutHostAvailable(session));
        AlatiGlobalController::show();
        overlay = std::make_unique<AlatiGlobalOverlay>(&window, nullptr);
        overlay->setSession(session);
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->box()->isVisible(); }, 5000));
    }
    void TearDown() override
    {
        AlatiGlobalController::hide();
        overlay.reset();
    }

    test::TempFolders folders;
    ZuvDesktopSession session;
    QWidget window;
    ZuvDesktopWorkspace* desktop = nullptr;
    std::unique_ptr<AlatiGlobalOverlay> overlay;
};

// On the desktop of the bar's session the calculator and the calendar open as inner windows: the
// bar stays, a second press brings the open window forward, Esc in the tool closes its window; F8
// in an amount field still opens the popup over that field.
TEST_F(ToolsOverlayDesktop, ToolsWithoutATargetOpenAsInnerWindows)
{
    AlatiGlobalOverlay& overlay = *this->overlay;

    for (const auto& [button, id] : {std::pair{"alatiCalculator", "tool:calculator"}, std::pair{"alatiCalendar", "tool:calendar"}}) {
        SCOPED_TRACE(id);
        auto* press = overlay.box()->findChild<QToolButton*>(QString::fromLatin1(button));
        press->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == press; }, 5000));
        QTest::keyClick(press, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds().contains(QString::fromLatin1(id)); }, 5000));
        EXPECT_FALSE(overlay.toolOpen());
        EXPECT_TRUE(overlay.box()->isVisible());
        QTest::mouseClick(press, Qt::LeftButton);
        test::settle();
        EXPECT_EQ(desktop->windowIds().count(QString::fromLatin1(id)), 1);
        EXPECT_EQ(desktop->selected(), std::optional<QString>(QString::fromLatin1(id)));
    }
    test::saveScreenshot(&window, QStringLiteral("tools_unutrasnji_prozori"));
    // The calculator's content fits its window: no title row of its own, its height reported.
    QWidget* page = desktop->content(QStringLiteral("tool:calculator"));
    ASSERT_TRUE(page);
    auto* calculator = page->findChild<AlatiKalkulator*>();
    if (!calculator)
        calculator = qobject_cast<AlatiKalkulator*>(page);
    ASSERT_TRUE(calculator);
    EXPECT_FALSE(calculator->findChild<QToolButton*>(QStringLiteral("alatiKalkulatorZatvori"))->isVisible());
    // The calendar's window is the current one: the calculator leaves the keys alone until its own
    // window comes forward.
    test::settle();
    EXPECT_FALSE(calculator->hasFocus());
    desktop->activate(QStringLiteral("tool:calculator"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calculator->hasFocus(); }, 5000));
    QTest::keyClicks(calculator, QStringLiteral("2+3="));
    EXPECT_EQ(calculator->displayText(), QStringLiteral("5"));
    QTest::keyClick(calculator, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->windowIds().contains(QStringLiteral("tool:calculator")); }, 5000));
    EXPECT_TRUE(desktop->windowIds().contains(QStringLiteral("tool:calendar")));
}

// The bar's calendar opened over Finansijsko's window and closed by Esc: the keyboard is back on
// the field of that window it had, and Tab walks that window, not the desktop's top bar.
TEST_F(ToolsOverlayDesktop, TheCalendarClosedByEscGivesTheKeysBackToTheWindowItCameFrom)
{
    desktop->openPage(QStringLiteral("module:F"), QStringLiteral("Finansijsko"), [](QWidget* parent) {
        auto* page = new QWidget(parent);
        auto* fields = new QVBoxLayout(page);
        for (const char* name : {"konto", "iznos"}) {
            auto* field = new QLineEdit(page);
            field->setObjectName(QLatin1String(name));
            fields->addWidget(field);
        }
        return page;
    });
    QLineEdit* amount = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* page = desktop->content(QStringLiteral("module:F"));
        amount = page ? page->findChild<QLineEdit*>(QStringLiteral("iznos")) : nullptr;
        return amount && QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget());
    }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return amount->hasFocus(); }, 5000));
    QTest::mouseClick(overlay->box()->findChild<QToolButton*>(QStringLiteral("alatiCalendar")), Qt::LeftButton);
    QWidget* calendar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        calendar = desktop->content(QStringLiteral("tool:calendar"));
        return calendar && QApplication::focusWidget() && calendar->isAncestorOf(QApplication::focusWidget());
    }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->windowIds().contains(QStringLiteral("tool:calendar")); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return amount->hasFocus(); }, 5000))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClick(amount, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("konto"));
}

} // namespace
