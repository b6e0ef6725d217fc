/*
 * Tests the main window: the arithmetic that centres it, its size, title and content, the
 * replacement of content, and the return of keyboard focus. The centring cases need no window,
 * while the others create real ones and wait for them to be exposed or active before checking.
 * Sizes and focus are not settled until then.
 */
#include "host/host_window.h"
#include "testing/zuv_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv::host;

struct OriginCase
{
    const char* name;
    QRect work;
    QPoint expected;
};

class CenteredOrigin : public ::testing::TestWithParam<OriginCase> {};

// Uses the main window's own size, 1100x760, for each work area.
TEST_P(CenteredOrigin, CentresInTheWorkArea)
{
    EXPECT_EQ(centeredOrigin(GetParam().work, QSize(1100, 760)), GetParam().expected);
}

// FullHd: (1920 - 1100) / 2 = 410 and (1040 - 760) / 2 = 140. The work area's own corner is added
// after halving: SmallerWithTaskbarOnTop gives 40 + (728 - 760) / 2 = 24. OnePixelSmaller halves
// -1 to 0, where rounding down would give -1.
INSTANTIATE_TEST_SUITE_P(Cases, CenteredOrigin,
                         ::testing::Values(OriginCase{"FullHd", QRect(0, 0, 1920, 1040), QPoint(410, 140)},
                                           OriginCase{"SecondMonitor", QRect(1920, 0, 1280, 984), QPoint(2010, 112)},
                                           // Smaller than the window: the origin lies before the work area.
                                           OriginCase{"SmallerScreen", QRect(0, 0, 800, 600), QPoint(-150, -80)},
                                           OriginCase{"SmallerWithTaskbarOnTop", QRect(0, 40, 1024, 728), QPoint(-38, 24)},
                                           // Odd differences truncate towards zero.
                                           OriginCase{"OnePixelLarger", QRect(0, 0, 1101, 761), QPoint(0, 0)},
                                           OriginCase{"OnePixelSmaller", QRect(0, 0, 1099, 759), QPoint(0, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostWindow, OpensAtItsSizeWithItsTitleAndContent)
{
    HostWindow window;
    // Adding it to the window's layout makes it the window's child, so the window deletes it.
    auto* content = new QLabel(QStringLiteral("Sadržaj"));
    window.setContent(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(1100, 760));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ZUV eOtpremnice"));
    // The content fills the whole client area.
    EXPECT_EQ(content->geometry(), window.rect());
    zuv::test::saveScreenshot(&window, QStringLiteral("host_main_window"));
}

TEST(HostWindow, ReplacingTheContentRetiresTheOldOne)
{
    HostWindow window;
    QPointer<QWidget> first = new QLabel;
    window.setContent(first);
    auto* second = new QLabel;
    window.setContent(second);
    // setContent retires the old widget with deleteLater. No event loop runs here, so the deferred
    // deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window.content(), second);
}

// Another window (the help, a preview) opened over the main window and closed: the keyboard is
// back on the field that had it, not on the content as a whole, so Esc and Enter reach that
// field's dialog at once.
TEST(HostWindow, BackFromAnotherWindowTheKeysAreWhereTheyWere)
{
    HostWindow window;
    auto* content = new QWidget;
    // Lets the content take the focus itself, so keys wrongly given to it would show in the last
    // check.
    content->setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(content);
    auto* first = new QLineEdit(content);
    // The second field is used so that the focus cannot land on it merely by being first in the
    // tab order.
    auto* field = new QLineEdit(content);
    column->addWidget(first);
    column->addWidget(field);
    window.setContent(content);
    window.show();
    // A widget reports hasFocus only in the active window, so activation must come first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    otherField->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherField->hasFocus(); }));
    other.close();
    // The activation event makes the window look at its remembered focus widget. The field is
    // still visible and enabled, so the content must not take the keys.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
    // Focus may arrive after the activation, hence the wait; on failure the class of the widget
    // that holds it is printed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}
