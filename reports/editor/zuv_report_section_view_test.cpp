// The section view's text exchange, headless: field values written back by code points, and the
// "#" marks of a hidden option's parameter definition taken off and put back.

#include "reports/editor/zuv_report_section_view.h"
#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFrame>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(SectionFields, ValuesAreWrittenIntoTheirCodePointRangesLastFirst)
{
    // "😀" is two UTF-16 units but one code point; "č" before the second field is one of each.
    const QString base = QStringLiteral("😀PROMPT=Stari\nOPIS=čaša\nCALL=X.CMD");
    struct Case
    {
        QList<ZuvFieldEdit> edits;
        QString expected;
    };
    const Case cases[] = {
        {{}, base},
        {{{8, 13, QStringLiteral("Novi naziv")}}, QStringLiteral("😀PROMPT=Novi naziv\nOPIS=čaša\nCALL=X.CMD")},
        {{{8, 13, QStringLiteral("A")}, {19, 23, QStringLiteral("šolja")}, {29, 34, QStringLiteral("Y.CMD")}},
         QStringLiteral("😀PROMPT=A\nOPIS=šolja\nCALL=Y.CMD")},
        // The order given does not matter; an empty value stays a value.
        {{{29, 34, QString()}, {8, 13, QStringLiteral("B")}}, QStringLiteral("😀PROMPT=B\nOPIS=čaša\nCALL=")},
        // A range beyond the text is left alone.
        {{{30, 99, QStringLiteral("x")}}, base},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuvApplyFieldEdits(base, c.edits), c.expected);
}

TEST(SectionFields, AHiddenDefinitionLosesItsMarksForTheEditorAndGetsThemBack)
{
    const QString hidden = QStringLiteral("{'P2',;\n#  'D2',;\n\n  #'M'}");
    EXPECT_EQ(zuvWithoutHiddenMarks(hidden), QStringLiteral("{'P2',;\n  'D2',;\n'M'}"));
    EXPECT_EQ(zuvWithHiddenMarks(QStringLiteral("{'P2',;\n'D2'}")), QStringLiteral("{'P2',;\n#'D2'}"));
    EXPECT_EQ(zuvWithHiddenMarks(QStringLiteral("{'P2'}")), QStringLiteral("{'P2'}"));
    EXPECT_EQ(zuvWithHiddenMarks(QStringLiteral("{'P2',;\n#'D2'}")), QStringLiteral("{'P2',;\n#'D2'}"));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

TEST(SectionFields, AppliedFieldsOfAHiddenOptionKeepItsMarks)
{
    const QString text = QStringLiteral("#FAJL=A.CMD\n#PARAM={'P2'}\nFAJL=B.CMD\n");
    const QJsonArray sections{
        QJsonObject{{"title", "A"}, {"line", 1}, {"menu", true}, {"menu_index", 0}, {"hidden", true},
                    {"fields", QJsonArray{QJsonObject{{"key", "PARAM"}, {"label", "Parametri"}, {"value", "{'P2'}"}, {"start", 19}, {"end", 25},
                                                      {"line", 2}, {"hidden", true}}}}},
        QJsonObject{{"title", "B"}, {"line", 3}, {"menu", true}, {"menu_index", 1}, {"hidden", false},
                    {"fields", QJsonArray{QJsonObject{{"key", "FAJL"}, {"label", "Fajl"}, {"value", "B.CMD"}, {"start", 31}, {"end", 36},
                                                      {"line", 3}, {"hidden", false}}}}}};
    ZuvReportSectionView view;
    view.setSections(sections, text);
    EXPECT_EQ(view.appliedText(), text);
    EXPECT_FALSE(view.fieldsDirty());
    view.fieldEditor(19)->setPlainText(QStringLiteral("{'P2',;\n'D2'}"));
    view.fieldEditor(31)->setPlainText(QStringLiteral("B.CMD\nIF=.T."));
    EXPECT_TRUE(view.fieldsDirty());
    EXPECT_EQ(view.appliedText(), QStringLiteral("#FAJL=A.CMD\n#PARAM={'P2',;\n#'D2'}\nFAJL=B.CMD\nIF=.T.\n"));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButtons buttons)
{
    const QPoint at = widget->rect().center();
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The window answers a design button by rebuilding the cards (busy first, then the new sections):
// the clicked button must see the end of its own click before it is deleted.
TEST(SectionView, ADesignButtonFinishesItsClickBeforeTheRequestRebuildsItsCard)
{
    const QJsonArray sections{QJsonObject{{"title", "A"}, {"line", 1}, {"menu", true}, {"menu_index", 0}, {"fields", QJsonArray{}}},
                              QJsonObject{{"title", "B"}, {"line", 2}, {"menu", true}, {"menu_index", 1}, {"fields", QJsonArray{}}}};
    ZuvReportSectionView view;
    view.resize(700, 500);
    view.setSections(sections, QStringLiteral("PROMPT=A\nPROMPT=B\n"));
    view.show();
    QList<std::pair<QString, int>> requests;
    QObject::connect(&view, &ZuvReportSectionView::designRequested, &view, [&](const QString& action, int index) {
        requests.append({action, index});
        view.setBusy(true);
    });
    for (const char* action : {"toggle", "down"}) {
        QPointer<QToolButton> button = view.findChild<QFrame*>(QStringLiteral("menuOption:0"))->findChild<QToolButton*>(QStringLiteral("design:") + QLatin1String(action));
        ASSERT_TRUE(button && button->isEnabled()) << action;
        requests.clear();
        sendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton);
        sendMouse(button, QEvent::MouseButtonRelease, Qt::NoButton);
        EXPECT_TRUE(button) << action << ": deleted inside its own mouse release";
        QElapsedTimer t;
        t.start();
        while (requests.isEmpty() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(requests.size(), 1) << action;
        EXPECT_EQ(requests.first(), std::make_pair(QString::fromLatin1(action), 0));
        // The busy cards replaced it; their buttons wait for the answer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(button) << action;
        EXPECT_FALSE(view.findChild<QFrame*>(QStringLiteral("menuOption:0"))->findChild<QToolButton*>(QStringLiteral("design:") + QLatin1String(action))->isEnabled());
        view.setBusy(false);
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

ZuvElidedLabel* shownTitle(const QWidget* view)
{
    for (ZuvElidedLabel* title : view->findChildren<ZuvElidedLabel*>(QStringLiteral("sectionTitle")))
        if (title->isVisible() && title->width() > 0)
            return title;
    return nullptr;
}

// A title too long for two lines ends in an ellipsis on the second one, at the window widths the
// view meets; the values are monospaced at 14 pixels, as in the code view.
TEST(SectionView, ALongTitleEndsInAnEllipsisOnItsSecondLineAndValuesAre14Pixels)
{
    const QString title = QStringLiteral("Pregled neproknjiženih ulaznih i izlaznih računa po kupcima, dobavljačima, mestima troška, "
                                         "magacinima i komercijalistima za izabrani period poslovne godine, sa zbirom po kontima i analitikom "
                                         "po dokumentima, valutama i pravnim licima");
    const QString text = QStringLiteral("#PROMPT=%1\n#PARAM={'P2'}\n").arg(title);
    const QJsonArray sections{QJsonObject{
        {"title", title}, {"line", 1}, {"menu", true}, {"menu_index", 0}, {"hidden", true},
        {"fields", QJsonArray{QJsonObject{{"key", "PARAM"}, {"label", "Parametri"}, {"value", "{'P2'}"}, {"start", 8 + title.size() + 8},
                                          {"end", 8 + title.size() + 14}, {"line", 2}, {"hidden", true}}}}}};
    for (const int width : {640, 1000}) {
        ZuvReportSectionView view;
        view.resize(width, 420);
        view.setSections(sections, text);
        view.show();
        view.selectSection(0, true);
        ZuvElidedLabel* shown = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = shownTitle(&view)) && view.fieldEditor(8 + title.size() + 8)->isVisible(); }))
            << width;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = shownTitle(&view)) != nullptr; })) << width;
        const QStringList lines = shown->shownText().split(u'\n');
        EXPECT_EQ(lines.size(), 2) << width << ' ' << shown->shownText().toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[Sakriveno] Pregled"))) << width;
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << width << ' ' << lines.last().toStdString();
        EXPECT_TRUE(shown->isCut()) << width;
        EXPECT_EQ(shown->toolTip(), QStringLiteral("[Sakriveno] ") + title) << width;
        // Both lines inside the 78-pixel header, the line under them too.
        const QWidget* header = shown->parentWidget();
        EXPECT_LE(shown->geometry().bottom(), header->height()) << width;
        EXPECT_GE(shown->height(), shown->fontMetrics().lineSpacing() * 2) << width;
        EXPECT_EQ(QFontInfo(view.fieldEditor(8 + title.size() + 8)->font()).pixelSize(), 14) << width;
        // The bar stands beside the cards, not over them, even with nothing to scroll.
        const QScrollBar* bar = view.verticalScrollBar();
        EXPECT_TRUE(bar->isVisible()) << width;
        EXPECT_GE(bar->mapTo(&view, QPoint(0, 0)).x(), shown->mapTo(&view, QPoint(0, 0)).x() + shown->width()) << width;
        test::saveScreenshot(&view, QStringLiteral("report_section_view_long_title_%1").arg(width));
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// After every turn queued before it has run (the view scrolls to a card a turn after selecting it).
void afterQueuedTurns()
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran; }));
}

// Up and Down scroll the cards only as far as needed: a card in view stays where it is, one above
// the view comes to its top edge, one below to its bottom edge.
TEST(SectionView, MovingToACardInViewLeavesTheViewWhereItIs)
{
    QJsonArray sections;
    QString text;
    for (int n = 0; n < 20; ++n) {
        sections.append(QJsonObject{{"title", QStringLiteral("Opcija %1").arg(n)}, {"line", n + 1}, {"menu", true}, {"menu_index", n},
                                    {"fields", QJsonArray{}}});
        text += QStringLiteral("PROMPT=Opcija %1\n").arg(n);
    }
    ZuvReportSectionView view;
    view.resize(700, 420);
    view.setSections(sections, text);
    view.show();
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
    QScrollBar* bar = view.verticalScrollBar();
    const auto headerTop = [&](int index) {
        return view.findChild<QWidget*>(QStringLiteral("sectionHeader:%1").arg(index))->mapTo(view.viewport(), QPoint()).y();
    };
    for (int n = 0; n < 7; ++n)
        QTest::keyClick(&view, Qt::Key_Down);
    afterQueuedTurns();
    ASSERT_GT(bar->value(), 0);
    EXPECT_EQ(headerTop(7) + 78, view.viewport()->height()) << "the card below came to the bottom edge";
    const int shown = bar->value();
    QTest::keyClick(&view, Qt::Key_Up);
    afterQueuedTurns();
    EXPECT_EQ(bar->value(), shown) << "the card above was in view";
    for (int n = 0; n < 4; ++n)
        QTest::keyClick(&view, Qt::Key_Up);
    afterQueuedTurns();
    EXPECT_EQ(headerTop(2), 0) << "the card above the view came to its top edge";
}

} // namespace
} // namespace zuv
