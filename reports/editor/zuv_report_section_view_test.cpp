// The section view's text exchange, headless: field values written back by code points, and the
// "#" marks of a hidden option's parameter definition taken off and put back.

#include "reports/editor/zuv_report_section_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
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
