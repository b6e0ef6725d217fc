#pragma once

// For the goods report pages' tests: an entry of a tool button's menu chosen by keys, a code typed
// into a warehouse or partner choice, a code field's search button and picker, a server that never answers, and the suite of a page shown
// over the demo firm's server.

#include "app/session/app_session.h"
#include "code_lists/common/zuv_row_picker.h"
#include "goods/reports/rob_code_choice.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHelpEvent>
#include <QStyle>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace zuv::test {

// An option's hint as the operator meets it: asked for by the pointer resting on the option, it
// wakes after 300 ms, stays 8 s, says its lines and wraps within 300 px.
inline void expectOptionHint(QWidget* option, const QString& lines)
{
    ZuvToolTips::install();
    EXPECT_EQ(option->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, option), 300) << lines.toStdString();
    EXPECT_EQ(ZuvToolTips::timingFor(option).stayMs, 8000) << lines.toStdString();
    const QPoint middle(option->width() / 2, option->height() / 2);
    QHelpEvent ask(QEvent::ToolTip, middle, option->mapToGlobal(middle));
    QApplication::sendEvent(option, &ask);
    ASSERT_TRUE(waitUntil([] { return ZuvToolTips::isShown(); })) << lines.toStdString();
    EXPECT_EQ(ZuvToolTips::shownText(), lines);
    EXPECT_LE(ZuvToolTips::shownBox().width(), 300) << lines.toStdString();
    ZuvToolTips::hideText();
}

// Which side of a grid column's cell its text stands on as painted, in the header band and in the
// totals band: the centre of the dark ink against the cell's middle (-1 left, 1 right, 0 no ink).
struct RobBandSides
{
    int header = 0;
    int footer = 0;
};

inline int inkSide(const QImage& face, const QRect& cell)
{
    long sum = 0;
    long count = 0;
    for (int y = std::max(cell.top(), 0); y <= std::min(cell.bottom(), face.height() - 1); ++y)
        for (int x = std::max(cell.left() + 2, 0); x <= std::min(cell.right() - 2, face.width() - 1); ++x)
            if (qGray(face.pixel(x, y)) < 110) {
                sum += x;
                ++count;
            }
    if (count == 0)
        return 0;
    return sum / count > cell.center().x() ? 1 : -1;
}

// The height of a grid's totals band as painted: the rows of the footer's colour at the bottom of
// its body, read in the first column.
inline int footerBandHeight(ZuvTable* table)
{
    const QImage face = table->viewport()->grab().toImage();
    const QColor footer = ZuvTableAppearance::current().tableColor(QStringLiteral("footer"));
    const int x = table->cellRect(0, 0).left() + 3;
    int bottom = face.height() - 1;
    const auto isFooter = [&](int y) {
        const QColor c = face.pixelColor(x, y);
        return std::abs(c.red() - footer.red()) + std::abs(c.green() - footer.green()) + std::abs(c.blue() - footer.blue()) < 12;
    };
    while (bottom >= 0 && !isFooter(bottom))
        --bottom;
    int top = bottom;
    while (top > 0 && isFooter(top - 1))
        --top;
    return bottom < 0 ? 0 : bottom - top + 1;
}

// The room left and right of a widget's dark ink as painted: a centred text leaves about as
// much on either side. {-1, -1} when nothing is painted dark.
inline std::pair<int, int> inkMargins(QWidget* widget)
{
    const QImage face = widget->grab().toImage();
    int first = face.width();
    int last = -1;
    for (int x = 0; x < face.width(); ++x)
        for (int y = 0; y < face.height(); ++y)
            if (qGray(face.pixel(x, y)) < 110) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    if (last < first)
        return {-1, -1};
    return {first, face.width() - 1 - last};
}

// headerMark: the width a header mark takes at the cell's right end, left out of the title's ink.
inline RobBandSides bandSides(ZuvTable* table, int column, int headerMark = 0)
{
    const QImage face = table->viewport()->grab().toImage();
    const QRect cell = table->cellRect(0, column);
    RobBandSides sides;
    sides.header = inkSide(face, QRect(cell.left(), 0, cell.width(), table->headerHeight() - 1).adjusted(0, 0, -headerMark, 0));
    // The totals band is the lowest stretch in the footer's colour.
    const QRgb footer = ZuvTableAppearance::current().tableColor(QStringLiteral("footer")).rgb();
    for (int y = face.height() - 1; y > table->headerHeight(); --y) {
        if (face.pixel(cell.left() + 4, y) == footer) {
            sides.footer = inkSide(face, QRect(cell.left(), y - 30, cell.width(), 30));
            break;
        }
    }
    return sides;
}


// Space on the button opens its menu; Down `entry` + 1 times and Return choose. The menu runs its
// own loop, so its keys are sent once it shows.
inline void chooseFromMenu(QToolButton* button, int entry)
{
    QMenu* menu = button->menu();
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, menu, [menu, entry, &chooser] {
        if (!menu->isVisible())
            return;
        chooser.stop();
        for (int i = 0; i <= entry; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    chooser.start(20);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

// A code typed into a warehouse or partner choice and taken by Enter; the empty text means all.
inline void typeCode(RobCodeChoice* choice, const QString& typed)
{
    QLineEdit* edit = choice->edit();
    edit->setFocus();
    edit->selectAll();
    if (typed.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The search button at the right end of a code field ("Izbor iz šifarnika (F2)"), if it has one.
inline QToolButton* codeSearchButton(QLineEdit* field)
{
    for (QToolButton* b : field->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->toolTip() == QStringLiteral("Izbor iz šifarnika (F2)"))
            return b;
    return nullptr;
}

// The code-list picker on screen, if any.
inline ZuvSifarnikRowsDialog* shownCodePicker()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<ZuvSifarnikRowsDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The code-list picker opened on `field` by its search button or by F2, and its current row taken
// by Enter: the field holds a code and has the keyboard again.
inline void pickCurrentCode(QLineEdit* field, bool byButton)
{
    QToolButton* search = codeSearchButton(field);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    field->clear();
    field->setFocus();
    if (byButton)
        QTest::mouseClick(search, Qt::LeftButton);
    else
        QTest::keyClick(field, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownCodePicker() != nullptr && shownCodePicker()->visibleCount() > 0; }, 15000));
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownCodePicker() == nullptr && !field->text().isEmpty(); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 15000));
}

// The session pointed at a listener on loopback that takes every connection and never answers,
// so that a page's request waits until it is given up.
inline AppSession unansweredSession(AppSession session, QTcpServer& silent)
{
    if (!silent.isListening())
        silent.listen(QHostAddress::LocalHost);
    session.workServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    return session;
}

// A page's suite over the demo server: a shown window to put it in, and a preferences store of
// the test's own, so that what a page remembers never reaches another run.
class RobReportScreenSuite : public DemoServerSuite
{
protected:
    void SetUp() override
    {
        m_folders = std::make_unique<TempFolders>();
        ZuvWidgetRules::ensureInstalled();
        m_window = shownWindow(QSize(1500, 850));
    }
    void TearDown() override
    {
        m_window.reset();
        m_folders.reset();
    }

    std::unique_ptr<TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
};

} // namespace zuv::test
