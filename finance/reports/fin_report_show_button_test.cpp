// The report page's "Prikaži izveštaj" as the user sees it in the program's own look: one filled
// button, with no second frame drawn inside it around its label.

#include "finance/reports/fin_report_screens_test_support.h"

#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"

#include <QApplication>
#include <QTest>

namespace {

// Whether the colour is within a few steps of `of` in every channel (the edges are smoothed).
bool near(const QColor& colour, const QColor& of)
{
    return std::abs(colour.red() - of.red()) <= 12 && std::abs(colour.green() - of.green()) <= 12 && std::abs(colour.blue() - of.blue()) <= 12;
}

class FinReportShowButton : public FinReportScreens
{
};

TEST_F(FinReportShowButton, TheFocusedShowButtonIsOneFilledButtonWithoutAFrameInsideIt)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(AppAppearanceTheme::styleSheet(AppAppearanceController::instance()));
    m_window->resize(1366, 900);
    auto* card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("2")));
    QPushButton* show = card->showButton();
    ASSERT_TRUE(waitFor([show] { return show->isVisible() && show->isEnabled(); }));
    show->setFocus();
    ASSERT_TRUE(waitFor([show] { return show->hasFocus(); }));
    // Reached by the keys, as the user does: the window then marks the keyboard's focus.
    QTest::keyClick(show, Qt::Key_Backtab);
    ASSERT_TRUE(waitFor([show] { return !show->hasFocus() && QApplication::focusWidget(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(waitFor([show] { return show->hasFocus(); }));
    test::settle();
    const QImage shot = show->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
    const int w = show->width();
    const int h = show->height();
    // Above and below the label each line is one colour from side to side: a frame inside the
    // button would cross these lines or run along them.
    QStringList odd;
    const int label = show->fontMetrics().height() / 2 + 1;
    for (int y = 4; y < h - 4; ++y) {
        if (y >= h / 2 - label && y <= h / 2 + label)
            continue;
        const QColor fill = at(10, y);
        for (int x = 10; x < w - 10; ++x)
            if (!near(at(x, y), fill)) {
                odd << QStringLiteral("%1,%2 %3 vs %4").arg(x).arg(y).arg(at(x, y).name(), fill.name());
                break;
            }
    }
    test::saveScreenshot(card, QStringLiteral("fin_kartica_partnera_show_focused"));
    test::saveScreenshot(show, QStringLiteral("fin_kartica_partnera_show_button"));
    qApp->setStyleSheet(before);
    EXPECT_TRUE(odd.isEmpty()) << odd.join(QStringLiteral("; ")).toStdString();
    // And filled: its middle left of the label is not the window's grey.
    EXPECT_NE(at(6, h / 2), card->palette().color(QPalette::Window));
}

} // namespace
