/*
 * Checks the CMD dialog at two levels. In the first, hand-built question maps go straight into a
 * ZuvCmdDialog, its answered signal is collected in a list, and the test plays the program by
 * calling setQuestion with the next description. In the second, a fixture program runs on a worker
 * thread and ZuvCmdDialogHost brings its questions to this thread, so the test has to keep the
 * event loop turning while it waits. Both levels find widgets by control id, and an answer that
 * carries an event leaves the dialog busy until another description is loaded.
 */
#include "reports/screens/zuv_cmd_dialog.h"

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "reports/screens/zuv_cmd_dialog_host.h"
#include "reports/screens/zuv_cmd_help_topic.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"
#include "legacy/reports/zuv_run_interactions.h"
#include "ui/desktop/desktop_test_support.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QRadioButton>
#include <QMenu>
#include <QToolButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include "ui/widgets/zuv_elided_label.h"

#include "ui/widgets/zuv_icon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zuv {
namespace {

using namespace zuv::test;

// Types text the way a keyboard does, letters beyond ASCII too.
void typeText(QWidget* widget, const QString& text)
{
    // keyClick takes a plain char, and toLatin1 has no value for a letter such as ć (U+0107), so
    // those letters travel as the text of a key event with an unknown key. In "Petrović" seven
    // letters go the first way and one the second.
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// A double click as the pointer makes it: press and release, then the double click and its release.
void doubleClick(QWidget* widget, const QPoint& at)
{
    // The complete first click matters to a table: it sends the row's mark and makes the dialog
    // busy, so the double click that follows meets a dialog with an event still out.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Makes a complete control description, so that a test states just what differs. By default the
// control is enabled, visible, active and writable, and has no value. The parent decides where it
// belongs: "1" is the window made by question(), the id of a tab puts it on that page. Ids have to
// differ within one question, because the dialog looks its controls up by id.
QVariantMap control(const QString& id, const QString& kind, const QString& parent, QVariantMap extra = {})
{
    // Controls that keep these bounds lie on top of one another. Tests can still click them, since
    // QTest hands a mouse event to the widget it is given and not to the one drawn uppermost.
    QVariantMap c{{QStringLiteral("id"), id},
                  {QStringLiteral("kind"), kind},
                  {QStringLiteral("parent"), parent},
                  {QStringLiteral("value_type"), QStringLiteral("null")},
                  {QStringLiteral("value"), QVariant()},
                  {QStringLiteral("items"), QVariantList()},
                  {QStringLiteral("readonly"), false},
                  {QStringLiteral("caption"), QString()},
                  {QStringLiteral("enabled"), true},
                  {QStringLiteral("visible"), true},
                  {QStringLiteral("active"), true},
                  {QStringLiteral("bounds"), QVariantMap{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 10.0},
                                                         {QStringLiteral("width"), 120.0}, {QStringLiteral("height"), 24.0}}}};
    // insert replaces the default under the same key as a whole. Nested maps are not merged, so an
    // override of "bounds" has to give all four numbers, which is what bounds() is for.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

// Wraps controls in a question whose window has id "1". The window gets its "bounds" from
// control(), and their presence selects the layout by coordinates; tests of the flowing layout
// remove that key again. A reload passes another question id, as the next question of the same
// window would have.
QVariantMap question(const QVariantList& controls, const QString& id = QStringLiteral("local-1"))
{
    return {{QStringLiteral("kind"), QStringLiteral("cmd_dialog")},
            {QStringLiteral("id"), id},
            {QStringLiteral("window"), control(QStringLiteral("1"), QStringLiteral("dialog"), QString(),
                                               {{QStringLiteral("caption"), QStringLiteral("Podaci")},
                                                {QStringLiteral("size"), QVariantList{400.0, 200.0}}})},
            {QStringLiteral("controls"), controls},
            {QStringLiteral("error"), QVariant()},
            {QStringLiteral("focus"), QVariant()}};
}

// Gives each test its own window and gathers the answers of every dialog shown in it, in the order
// they were sent.
class CmdDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The modifier state is set through a static call and so outlives a single test. Without
        // this reset, keys held in one test could appear among the modifiers of another test's
        // answer.
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        window = shownWindow();
    }
    // The window owns the dialog, so the returned pointer stays good until the fixture goes and
    // must not be deleted by the test. The dialog is also the context of the connection, which
    // therefore ends with it. settle() runs last, so callers can read geometry at once.
    ZuvCmdDialog* shown(const QVariantMap& q)
    {
        auto* dialog = new ZuvCmdDialog(q, window.get());
        dialog->show();
        QObject::connect(dialog, &ZuvCmdDialog::answered, dialog, [this](const QVariantMap& a) { answers.append(a); });
        settle();
        return dialog;
    }
    std::unique_ptr<QWidget> window;
    // Its size is how a test sees that a click sent nothing: the count stays where it was. A test
    // that shows two dialogs gets the answers of both here.
    QList<QVariantMap> answers;
};

// Places are relative to the window, or to the page for a control whose parent is a tab. A zero
// width or height leaves that measure to the dialog: a date of 0 by 0 comes out 126 wide, a button
// of height 0 comes out 24 high.
QVariantMap bounds(double x, double y, double width, double height)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}

TEST_F(CmdDialogTest, AnswersCarryTheValuesOfEditableAvailableControls)
{
    // Three of these nine controls must stay out of the values: 4 is read-only, 5 is disabled and
    // 7 is a button without a value. The other six cover the value types, with the decimal given
    // once as text (3) and once as a number (10).
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("date")}, {QStringLiteral("value"), QStringLiteral("2024-03-05")}}),
        control(QStringLiteral("3"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("decimal")}, {QStringLiteral("value"), QStringLiteral("12.5")}}),
        control(QStringLiteral("4"), QStringLiteral("memo"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("readonly"), true}}),
        control(QStringLiteral("5"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("enabled"), false}}),
        control(QStringLiteral("6"), QStringLiteral("radio"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("int")}, {QStringLiteral("value"), 2},
                 {QStringLiteral("items"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}}}),
        control(QStringLiteral("7"), QStringLiteral("button"), QStringLiteral("1"), {{QStringLiteral("caption"), QStringLiteral("Sa~uvaj")}}),
        control(QStringLiteral("8"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("bool")}, {QStringLiteral("value"), true}}),
        control(QStringLiteral("9"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("int")}, {QStringLiteral("value"), 7}}),
        control(QStringLiteral("10"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("decimal")}, {QStringLiteral("value"), 2.5}}),
    }));
    // A "get" is drawn as a container with the line edit inside it, so the field is looked up
    // below the control's widget. The lambda suits just the ids of such inputs.
    const auto input = [&](const char* id) { return dialog->widgetFor(QString::fromLatin1(id))->findChild<QLineEdit*>(); };
    // Dates travel as yyyy-MM-dd and are shown as dd.MM.yyyy, so 2024-03-05 reads 05.03.2024 here
    // and has to be turned round again for the answer.
    EXPECT_EQ(input("2")->text(), QStringLiteral("05.03.2024"));
    EXPECT_EQ(input("8")->text(), QStringLiteral("true"));
    EXPECT_EQ(qobject_cast<QPushButton*>(dialog->widgetFor(QStringLiteral("7")))->text(), QStringLiteral("Sačuvaj"));
    EXPECT_FALSE(dialog->widgetFor(QStringLiteral("5"))->isEnabled());
    // The closing dot is accepted as part of a date: "06.04.2025." is answered as 2025-04-06. The
    // decimal typed below with a comma, "1,5", is answered as the number 1.5.
    input("2")->setText(QStringLiteral("06.04.2025."));
    input("9")->setText(QStringLiteral("12"));
    input("10")->setText(QStringLiteral("1,5"));
    QTest::mouseClick(dialog->widgetFor(QStringLiteral("7")), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(answers.size(), 1);
    // Comparing the whole map also proves that 4, 5 and 7 are absent. Field 3 was not touched and
    // returns the text "12.5" it came with, field 10 returns a number, and field 8 turns its text
    // "true" back into a logical value.
    EXPECT_EQ(answers[0].value(QStringLiteral("values")).toMap(),
              (QVariantMap{{QStringLiteral("2"), QStringLiteral("2025-04-06")},
                           {QStringLiteral("3"), QStringLiteral("12.5")},
                           {QStringLiteral("6"), 2},
                           {QStringLiteral("8"), true},
                           {QStringLiteral("9"), qlonglong(12)},
                           {QStringLiteral("10"), 1.5}}));
    EXPECT_EQ(answers[0].value(QStringLiteral("action")).toString(), QStringLiteral("7"));
    // A button's answer is told from the others by the missing "event" key; its "action" is the id
    // of the button. Tabs and table rows put their own id there and name the event as well.
    EXPECT_FALSE(answers[0].contains(QStringLiteral("event")));
    EXPECT_EQ(answers[0].value(QStringLiteral("modifiers")).toList(), (QVariantList{65552, 65553}));
    // The refused clicks below are made without modifiers, so the Shift and Ctrl of the click
    // above are cleared first.
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    // Texts that do not read as their control's value are not sent; the dialog says why.
    const struct
    {
        const char* id;
        const char* typed;
        const char* message;
    } refused[] = {
        {"2", "31.02.2025", "Neispravan datum u polju 2 (dd.MM.yyyy)."},
        {"2", "06.04", "Neispravan datum u polju 2 (dd.MM.yyyy)."},
        {"9", "1,5", "Neispravna vrednost u polju 9."},
        {"8", "da", "Neispravna vrednost u polju 8."},
    };
    // 31.02.2025 has the right form but is no day of the calendar, 06.04 lacks its year, 1,5 is
    // not a whole number and "da" is not a logical value. Each round puts the old text back, so
    // that just one field is wrong at a time. No reload is needed in between, because a button's
    // answer does not leave the dialog busy.
    for (const auto& r : refused) {
        const QString before = input(r.id)->text();
        input(r.id)->setText(QString::fromLatin1(r.typed));
        QTest::mouseClick(dialog->widgetFor(QStringLiteral("7")), Qt::LeftButton);
        EXPECT_EQ(answers.size(), 1) << r.typed;
        EXPECT_EQ(dialog->errorText(), QString::fromUtf8(r.message)) << r.typed;
        input(r.id)->setText(before);
    }
    // An emptied date is the empty date.
    input("2")->clear();
    // An empty date differs from a half-typed one: it passes the check and the answer goes out,
    // with an empty text as the value of field 2.
    QTest::mouseClick(dialog->widgetFor(QStringLiteral("7")), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1].value(QStringLiteral("values")).toMap().value(QStringLiteral("2")).toString(), QString());
}

TEST_F(CmdDialogTest, TicksStayLocalRadioAndTabsSendEvents)
{
    // Controls 4, 6 and 7 stand on the first page and label 5 on the second. The test changes the
    // first page locally, lets a tab click carry those changes out, and then loads the description
    // in which the second page is the active one.
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("tab"), QStringLiteral("1"),
                {{QStringLiteral("caption"), QStringLiteral("Prva")}, {QStringLiteral("bounds"), bounds(0, 5, 300, 150)}}),
        control(QStringLiteral("3"), QStringLiteral("tab"), QStringLiteral("1"),
                {{QStringLiteral("caption"), QStringLiteral("Ra~un")}, {QStringLiteral("active"), false},
                 {QStringLiteral("bounds"), bounds(0, 5, 300, 150)}}),
        control(QStringLiteral("4"), QStringLiteral("checkbox"), QStringLiteral("2"),
                {{QStringLiteral("value_type"), QStringLiteral("bool")}, {QStringLiteral("value"), false},
                 {QStringLiteral("caption"), QStringLiteral("Pravno lice")}}),
        control(QStringLiteral("5"), QStringLiteral("label"), QStringLiteral("3"),
                {{QStringLiteral("caption"), QStringLiteral("Druga strana")}, {QStringLiteral("bounds"), bounds(20, 10, 150, 24)}}),
        control(QStringLiteral("6"), QStringLiteral("combo"), QStringLiteral("2"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("value"), QStringLiteral("Ni{")},
                 {QStringLiteral("items"), QVariantList{QStringLiteral("Beograd"), QStringLiteral("Ni{")}},
                 {QStringLiteral("bounds"), bounds(10, 40, 120, 40)}}),
        control(QStringLiteral("7"), QStringLiteral("radio"), QStringLiteral("2"),
                {{QStringLiteral("value_type"), QStringLiteral("int")}, {QStringLiteral("value"), 1},
                 {QStringLiteral("items"), QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
                 {QStringLiteral("bounds"), bounds(150, 10, 100, 24)}}),
    }));
    // The label's own flags are all true. It is hidden because its parent, tab 3, is not active:
    // one inactive link in the chain of parents is enough.
    EXPECT_FALSE(dialog->widgetFor(QStringLiteral("5"))->isVisible());
    auto* combo = qobject_cast<QComboBox*>(dialog->widgetFor(QStringLiteral("6")));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Niš"));
    // A combo does not take the height of its description: 40 is asked for and 23 is drawn.
    EXPECT_EQ(combo->height(), 23);
    // The description says 24, too little for three options. The group grows to 90: three rows of
    // 20 make 60, and 30 remain for the rest of the box.
    EXPECT_EQ(dialog->widgetFor(QStringLiteral("7"))->height(), 90);
    for (QRadioButton* option : dialog->widgetFor(QStringLiteral("7"))->findChildren<QRadioButton*>()) {
        EXPECT_EQ(option->height(), 20) << "one row of 20 per option";
        EXPECT_EQ(option->font().pixelSize(), 12);
    }
    // Ticking and choosing from the list send nothing yet.
    QTest::mouseClick(dialog->widgetFor(QStringLiteral("4")), Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
    // Up moves the closed combo from its second entry, Niš, to the first, Beograd, without opening
    // the list.
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_TRUE(answers.isEmpty());
    auto* second = qobject_cast<QToolButton*>(dialog->widgetFor(QStringLiteral("3")));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("Račun"));
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].value(QStringLiteral("event")).toString(), QStringLiteral("tab"));
    EXPECT_EQ(answers[0].value(QStringLiteral("action")).toString(), QStringLiteral("3"));
    // The tick and the new place arrive now, together with the tab event. They belong to the first
    // page, which is still the active one in the loaded description: a tab click asks for the
    // other page, and the reload brings it.
    EXPECT_EQ(answers[0].value(QStringLiteral("values")).toMap(),
              (QVariantMap{{QStringLiteral("4"), true}, {QStringLiteral("6"), QStringLiteral("Beograd")}, {QStringLiteral("7"), 1}}));
    // Busy while the event is out: another choice and Esc do nothing; the close button cancels.
    EXPECT_TRUE(dialog->busy());
    const QList<QRadioButton*> options = dialog->widgetFor(QStringLiteral("7"))->findChildren<QRadioButton*>();
    // The point lies 8 pixels from the left edge, on the option's round mark. A radio button
    // reacts to its mark and text alone, so a click in the middle of a wide one could miss.
    QTest::mouseClick(options[2], Qt::LeftButton, Qt::NoModifier, QPoint(8, options[2]->height() / 2));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(answers.size(), 1);
    // Closing is the one way out while an answer is pending. The cancel is a map of its own with a
    // single key, without action or values.
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1], (QVariantMap{{QStringLiteral("cancel"), true}}));
    // The reload shows the second page: its label sits below the strip and the tab's own place.
    QVariantMap q = dialog->question();
    // toList and toMap return copies, so each changed level has to be inserted back: tab into
    // list, list into question. If one of these steps were left out, setQuestion would load the
    // old pages again.
    QVariantList controls = q.value(QStringLiteral("controls")).toList();
    QVariantMap first = controls[0].toMap(), page = controls[1].toMap();
    first.insert(QStringLiteral("active"), false);
    page.insert(QStringLiteral("active"), true);
    controls[0] = first;
    controls[1] = page;
    q.insert(QStringLiteral("controls"), controls);
    q.insert(QStringLiteral("id"), QStringLiteral("local-2"));
    dialog->setQuestion(q);
    // Loading a description is what ends the busy state, even though the dialog had sent a cancel
    // in the meantime. Escape works again from here on.
    EXPECT_FALSE(dialog->busy());
    QWidget* label = dialog->widgetFor(QStringLiteral("5"));
    EXPECT_TRUE(label->isVisible());
    // The height adds up to 49: the label's own 10, 34 for the strip of tabs and 5 from the y of
    // its tab. The x of the tab is 0, so 20 stays 20.
    EXPECT_EQ(label->geometry().topLeft(), QPoint(20, 10 + 34 + 5));
    EXPECT_FALSE(dialog->widgetFor(QStringLiteral("4"))->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(answers.last(), (QVariantMap{{QStringLiteral("cancel"), true}}));
}

TEST_F(CmdDialogTest, SizesLabelStylesAndButtonTexts)
{
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("date")}, {QStringLiteral("bounds"), bounds(10, 10, 0, 0)}}),
        control(QStringLiteral("3"), QStringLiteral("label"), QStringLiteral("1"),
                {{QStringLiteral("caption"), QStringLiteral("Naslov")}, {QStringLiteral("color"), QStringLiteral("w+/b")},
                 {QStringLiteral("font"), QStringLiteral("8.Arial Bold Italic")}, {QStringLiteral("bounds"), bounds(10, 40, 200, 24)}}),
        control(QStringLiteral("4"), QStringLiteral("button"), QStringLiteral("1"),
                {{QStringLiteral("caption"), QStringLiteral("1005")}, {QStringLiteral("bounds"), bounds(10, 70, 200, 0)}}),
        control(QStringLiteral("5"), QStringLiteral("button"), QStringLiteral("1"),
                {{QStringLiteral("caption"), QStringLiteral("{ifra")}, {QStringLiteral("bounds"), bounds(220, 70, 80, 30)}}),
        control(QStringLiteral("6"), QStringLiteral("slider"), QStringLiteral("1"), {{QStringLiteral("bounds"), bounds(10, 110, 200, 24)}}),
    }));
    const QRect date = dialog->widgetFor(QStringLiteral("2"))->geometry();
    // The description gives 0 by 0, so the width comes from the kind of value: a date field is 126
    // wide with its calendar button.
    EXPECT_EQ(date.width(), 126);
    EXPECT_GE(date.height(), 23);
    auto* label = qobject_cast<QLabel*>(dialog->widgetFor(QStringLiteral("3")));
    // The part of "w+/b" before the slash is the colour of the text, and w+ is white.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The font text holds the size before the dot, then the face, then the styles: 8 points,
    // Arial, bold and italic. The size and the styles are taken over; the face is not.
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(label->font().italic());
    // 8 points are 10.67 logical pixels, kept fractional.
    EXPECT_NEAR(label->font().pointSizeF() * 96.0 / 72.0, 10.67, 0.01);
    // The legacy face is not this desktop's: the label keeps the dialog's own.
    EXPECT_EQ(label->font().family(), dialog->font().family());
    // Buttons of the positioned layout use this family at 12 pixels, whereas the label above
    // follows the dialog's own font.
    EXPECT_EQ(dialog->widgetFor(QStringLiteral("4"))->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(dialog->widgetFor(QStringLiteral("4"))->font().pixelSize(), 12);
    // The code 1005 is the arrow of the icon set before its text, not a symbol character.
    auto* toXml = qobject_cast<QPushButton*>(dialog->widgetFor(QStringLiteral("4")));
    // The caption "1005" is a code and not a text: the whole of it is replaced by these words and
    // an icon. An ordinary caption such as that of button 5 keeps its text and gets no icon.
    EXPECT_EQ(toXml->text(), QStringLiteral("Nastavi — kreiraj XML"));
    EXPECT_EQ(zuvIconGlyph(toXml->icon()), std::optional<ZuvIcon>(ZuvIcon::Forward));
    EXPECT_EQ(zuvIconGlyph(qobject_cast<QPushButton*>(dialog->widgetFor(QStringLiteral("5")))->icon()), std::nullopt);
    test::saveScreenshot(dialog->window(), QStringLiteral("cmd_dialog_continue_xml"));
    EXPECT_EQ(dialog->widgetFor(QStringLiteral("4"))->height(), 24);
    EXPECT_EQ(qobject_cast<QPushButton*>(dialog->widgetFor(QStringLiteral("5")))->text(), QStringLiteral("šifra"));
    // A kind the dialog does not know is drawn as a label naming that kind, so one unsupported
    // control does not keep the rest of the dialog from being shown.
    EXPECT_EQ(qobject_cast<QLabel*>(dialog->widgetFor(QStringLiteral("6")))->text(), QStringLiteral("Nepodržana CMD kontrola: slider"));

    // A body wider and taller than the application window scrolls in a viewport that leaves room.
    ZuvCmdDialog* wide = shown(question({control(QStringLiteral("2"), QStringLiteral("label"), QStringLiteral("1"),
                                                 {{QStringLiteral("bounds"), bounds(1900, 1500, 100, 24)}})}));
    // The body reaches as far as its outermost control: 1900 + 100 gives 2000 across, 1500 + 24
    // gives 1524 down, and 8 more are left below it.
    EXPECT_EQ(wide->findChild<QWidget*>(QStringLiteral("cmd-dialog-body"))->minimumSize(), QSize(2000, 1532));
    // The test window is 1100 by 760. The viewport stays 100 narrower and 130 lower than that,
    // which gives 1000 by 630, and the larger body scrolls inside it.
    EXPECT_EQ(wide->findChild<QWidget*>(QStringLiteral("cmd-dialog-viewport"))->size(), QSize(1100 - 100, 760 - 130));
}

// A drop-down of the positioned layout: 12 px text, each entry on one line cut with an ellipsis
// in the field and in its list, entries 28 high, the open list at most 240 high.
TEST_F(CmdDialogTest, ADropDownCutsItsEntriesAndKeepsItsListShort)
{
    QVariantList items{QStringLiteral("Preduzeće za proizvodnju, promet i usluge na veliko i malo d.o.o. Beograd")};
    // Twenty entries of 28 would need 560 pixels, more than twice the limit, so the list has to
    // stop growing and scroll. Counting starts at 2 because the long name is the first entry.
    for (int i = 2; i <= 20; ++i)
        items.append(QStringLiteral("Mesto %1").arg(i));
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("combo"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("int")}, {QStringLiteral("value"), 1},
                 {QStringLiteral("items"), items}, {QStringLiteral("bounds"), bounds(10, 10, 160, 23)}}),
    }));
    auto* combo = qobject_cast<ZuvElidedComboBox*>(dialog->widgetFor(QStringLiteral("2")));
    ASSERT_NE(combo, nullptr) << "the closed field cuts its text with an ellipsis";
    EXPECT_TRUE(combo->listAtFieldWidth()) << "and so does its list";
    EXPECT_EQ(combo->width(), 160) << "a long entry does not widen it";
    EXPECT_EQ(combo->font().pixelSize(), 12);
    combo->showPopup();
    // The open list is a window of its own around the combo's view. Its outer height is what the
    // limit of 240 applies to, so this window is measured and not the view.
    QWidget* list = combo->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 30000));
    EXPECT_EQ(combo->view()->visualRect(combo->model()->index(1, 0)).height(), 28);
    EXPECT_LE(list->height(), 240);
    // Eight entries take 224 pixels and a ninth would bring them to 252, past the limit. The
    // height therefore has to fall between 224 and 240.
    EXPECT_GE(list->height(), 8 * 28) << "as many entries as 240 px hold";
    EXPECT_LE(list->width(), combo->width());
    saveScreenshot(list, QStringLiteral("cmd_dialog_combo_list"));
    combo->hidePopup();
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_combo"));
}

// A check box's long caption stands beside its mark in at most two lines of its box, the last cut
// with an ellipsis and the whole caption on hover; one that fits is shown whole.
TEST_F(CmdDialogTest, ACheckBoxCaptionIsCutWithinItsBox)
{
    const QString caption = QStringLiteral("Prika`i i stavke koje nisu proknji`ene u glavnoj knjizi za izabrani period");
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("checkbox"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("bool")}, {QStringLiteral("value"), true},
                 {QStringLiteral("caption"), caption}, {QStringLiteral("bounds"), bounds(10, 10, 180, 40)}}),
        control(QStringLiteral("3"), QStringLiteral("checkbox"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("bool")}, {QStringLiteral("value"), false},
                 {QStringLiteral("caption"), QStringLiteral("Kratko")}, {QStringLiteral("bounds"), bounds(10, 60, 180, 24)}}),
    }));
    auto* box = qobject_cast<QCheckBox*>(dialog->widgetFor(QStringLiteral("2")));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // The check box holds the shortened caption as its real text, with the line break in it. Code
    // that needs the whole caption cannot get it from text(); it stands in the tool tip.
    const QStringList lines = box->text().split(u'\n');
    EXPECT_EQ(lines.size(), 2) << box->text().toStdString();
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << box->text().toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Prikaži"))) << "after the letter conversion";
    EXPECT_EQ(box->toolTip(), zuvDisplay(caption));
    // The size hint covers the mark as well as the text. A hint larger than the box would mean
    // that the caption was cut to fit without counting the mark, and its end would be clipped when
    // drawn.
    EXPECT_LE(box->sizeHint().width(), box->width()) << "nothing past the box's right edge";
    EXPECT_LE(box->sizeHint().height(), box->height()) << "both lines within the box";
    auto* small = qobject_cast<QCheckBox*>(dialog->widgetFor(QStringLiteral("3")));
    EXPECT_EQ(small->text(), QStringLiteral("Kratko"));
    // The tool tip is set just for a caption that was cut, so an empty one shows that "Kratko" is
    // complete in its box.
    EXPECT_TRUE(small->toolTip().isEmpty());
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_checkbox_caption"));
}

// The help names the running program when it is a CMD file, else the dialog by its title.
TEST(CmdDialogHelp, TheTopicIsTheProgramsOrTheDialogs)
{
    // Builds a question without controls, sets the window's caption and adds the given keys at the
    // top level, where the help looks for "help_source" and "source". A null QVariant as caption
    // stands for a window without a title.
    const auto topic = [](QVariantMap extra, QVariant caption = QStringLiteral("Podaci")) {
        QVariantMap q = question({});
        QVariantMap window = q.value(QStringLiteral("window")).toMap();
        window.insert(QStringLiteral("caption"), caption);
        q.insert(QStringLiteral("window"), window);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            q.insert(it.key(), it.value());
        return zuvCmdHelpTopic(q);
    };
    // The topic is the file name alone: the folders before the last backslash and the "::12" after
    // the name are dropped.
    const ZuvHelpTopic own = topic({{QStringLiteral("help_source"), QStringLiteral("APL\\FIRMA_001\\NARUDZ.CMD::12")}});
    EXPECT_EQ(own.rawId, QStringLiteral("cmd.NARUDZ.CMD"));
    EXPECT_EQ(own.storedTitle, QStringLiteral("NARUDZ.CMD"));
    // A forward slash separates folders too, and the name is put into capitals, so both spellings
    // of one program lead to the same topic.
    EXPECT_EQ(topic({{QStringLiteral("help_source"), QStringLiteral("apl/erac/erac_dok.cmd")}}).rawId, QStringLiteral("cmd.ERAC_DOK.CMD"));
    EXPECT_EQ(topic({{QStringLiteral("source"), QStringLiteral("X/STAVKE.CMD")}}).rawId, QStringLiteral("cmd.STAVKE.CMD")) << "source when help_source is absent";
    // "source" is consulted when "help_source" is absent, not when it names something else. Here
    // izvestaj.io is no CMD file, so the topic is the dialog's although "source" would have named
    // a program.
    EXPECT_EQ(topic({{QStringLiteral("help_source"), QStringLiteral("izvestaj.io")}, {QStringLiteral("source"), QStringLiteral("X.CMD")}}),
              ZuvHelpTopic::dialog(QStringLiteral("Podaci"), QStringLiteral("cmd")));
    // With neither a program nor a caption the dialog's topic still needs a title, and "CMD" takes
    // that place.
    EXPECT_EQ(topic({}, QVariant()), ZuvHelpTopic::dialog(QStringLiteral("CMD"), QStringLiteral("cmd")));
}

// Where the window has help, the title bar holds the program's help button between the title and
// the close mark, and no second help button stands over the dialog.
TEST_F(CmdDialogTest, TheTitleBarHoldsTheProgramsHelpButton)
{
    // Has to stand before the dialog is made and last until the test ends: it gives the window the
    // help on which the button's visibility depends.
    const test::ScopedDialogHelp help(window.get());
    QVariantMap q = question({control(QStringLiteral("2"), QStringLiteral("label"), QStringLiteral("1"),
                                      {{QStringLiteral("caption"), QStringLiteral("Naziv")}})});
    q.insert(QStringLiteral("help_source"), QStringLiteral("APL\\FIRMA_001\\NARUDZ.CMD::12"));
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // The dialog is built inside a surface here, unlike in shown(), because a surface can bring a
    // help button of its own and the test has to see that it does not. The surface is kept in a
    // QPointer, which turns null if the surface is deleted.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(window.get(), [q](ZuvDialogSurface* s) { return new ZuvCmdDialog(q, s); }, options);
    settle();
    ZuvCmdDialog* dialog = window->findChild<ZuvCmdDialog*>();
    ASSERT_NE(dialog, nullptr);
    ZuvHelpButton* button = dialog->helpButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 30000)) << "shown where the window has help";
    EXPECT_EQ(button->topicId(), QStringLiteral("cmd.NARUDZ.CMD"));
    EXPECT_EQ(button->toolTip(), QString::fromUtf8("Pomoć — NARUDZ.CMD"));
    QWidget* bar = dialog->findChild<QWidget*>(QStringLiteral("cmd-dialog-titlebar"));
    // An ASSERT, because the comparisons below read geometry(), which is relative to the parent.
    // The positions of title and buttons can be compared only while they share the title bar.
    ASSERT_EQ(button->parentWidget(), bar);
    const QLabel* title = bar->findChild<QLabel*>();
    EXPECT_LT(title->geometry().right(), button->geometry().left());
    EXPECT_LT(button->geometry().right(), dialog->closeButton()->geometry().left());
    EXPECT_EQ(shownDialogHelpButton(window.get()), nullptr) << "one help button";
    saveScreenshot(window.get(), QStringLiteral("cmd_dialog_help"));
    surface->finish();
}

// A label longer than its box takes two lines and ends in an ellipsis; the rest is not drawn cut
// through at the box's edges.
TEST_F(CmdDialogTest, ALongLabelTakesTwoLinesOfItsBoxAndEndsInAnEllipsis)
{
    const QString caption = QStringLiteral("Unesite period za koji se priprema pregled neproknji`enih ra~una i dokumenata magacina");
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("label"), QStringLiteral("1"),
                {{QStringLiteral("caption"), caption}, {QStringLiteral("bounds"), bounds(10, 10, 160, 40)}}),
    }));
    auto* label = qobject_cast<ZuvElidedLabel*>(dialog->widgetFor(QStringLiteral("2")));
    ASSERT_TRUE(label);
    // The width is awaited as well as the visibility: the two-line cut depends on the 160 pixels
    // of the box, so the text must not be read before the label has that size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->isVisible() && label->width() == 160; }));
    const QStringList lines = label->shownText().split(u'\n');
    EXPECT_EQ(lines.size(), 2) << label->shownText().toStdString();
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    // This label keeps the whole converted caption in text() and offers the cut version as
    // shownText(). The check box does it the other way round, with the cut version in text().
    EXPECT_EQ(label->text(), zuvDisplay(caption));
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    // The ellipsis is drawn: ink near the box's right end on the lower line, none beyond it.
    const QImage drawn = label->grab().toImage();
    // Starts at -1, which stays if the lower half holds no dark pixel and then fails the first
    // check below. Otherwise it ends as the largest x at which there is ink, where a grey value
    // under 128 counts as ink.
    int rightmost = -1;
    for (int y = drawn.height() / 2; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qGray(drawn.pixel(x, y)) < 128)
                rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, drawn.width() - 24);
    EXPECT_LT(rightmost, drawn.width());
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_long_label"));
}

// As painted: a white dialog with rounded corners; its buttons outlined with rounded corners over
// a slight shadow.
TEST_F(CmdDialogTest, TheDialogIsWhiteWithRoundedCornersAndItsButtonsAreOutlined)
{
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("button"), QStringLiteral("1"),
                {{QStringLiteral("caption"), QStringLiteral("Sa~uvaj")}, {QStringLiteral("bounds"), bounds(10, 40, 120, 28)}}),
        control(QStringLiteral("3"), QStringLiteral("label"), QStringLiteral("1"),
                {{QStringLiteral("caption"), QStringLiteral("Kraj")}, {QStringLiteral("bounds"), bounds(10, 80, 200, 24)}}),
    }));
    auto* button = qobject_cast<QPushButton*>(dialog->widgetFor(QStringLiteral("2")));
    ASSERT_TRUE(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->width() == 120; }));
    // The whole window is painted, not the dialog alone, so that the tips outside the rounded
    // corners show what lies behind the dialog.
    const QImage card = dialog->window()->grab().toImage();
    const QPoint origin = dialog->mapTo(dialog->window(), QPoint(0, 0));
    // A grabbed image can have several pixels for one logical pixel, so positions are scaled
    // before reading. With a ratio of 2 and the dialog at x 100, at(1, 1) reads column 202.
    const qreal ratio = card.width() / qreal(dialog->window()->width());
    const auto at = [&](int x, int y) { return card.pixelColor(int((origin.x() + x) * ratio), int((origin.y() + y) * ratio)); };
    // Blank room below the body and inside it, right of the button.
    EXPECT_EQ(at(dialog->width() / 2, dialog->height() - 6), QColor(Qt::white));
    // Ten pixels to the right of the button at half its height: inside the scrolled body, but
    // clear of the button's outline. It shows that the body is white too and not just the frame
    // around it.
    const QPoint beside = button->mapTo(dialog, QPoint(button->width() + 10, button->height() / 2));
    EXPECT_EQ(at(beside.x(), beside.y()), QColor(Qt::white)) << "the body";
    EXPECT_NE(at(1, 1), QColor(Qt::white)) << "a rounded corner leaves its tip unpainted";
    const QImage face = button->grab().toImage();
    // Three pixels down is below the upper outline and still above the caption, so neither the
    // line nor a letter disturbs the colour of the face.
    const QColor inside = face.pixelColor(face.width() / 2, 3);
    EXPECT_EQ(inside, QColor(Qt::white));
    EXPECT_LT(qGray(face.pixel(0, face.height() / 2)), 160) << "the outline";
    EXPECT_NE(face.pixelColor(0, 0), face.pixelColor(0, face.height() / 2)) << "a rounded corner";
    // The shadow belongs to buttons placed by coordinates; in the flowing layout the same kind of
    // button has no graphics effect.
    EXPECT_TRUE(qobject_cast<QGraphicsDropShadowEffect*>(button->graphicsEffect()));
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_white_card"));
}

TEST_F(CmdDialogTest, TabsThatDoNotFitWrapOntoASecondLineAndTheControlsBelowMoveDownWithIt)
{
    QVariantList controls;
    // The tabs get ids 2 to 7 and the first one is active. The label added after them has parent
    // "2", so it is shown and its place depends on the height of the strip.
    for (int i = 0; i < 6; ++i)
        controls.append(control(QString::number(2 + i), QStringLiteral("tab"), QStringLiteral("1"),
                                {{QStringLiteral("caption"), QStringLiteral("Stranica %1").arg(i + 1)},
                                 {QStringLiteral("active"), i == 0},
                                 {QStringLiteral("bounds"), bounds(0, 5, 300, 150)}}));
    controls.append(control(QStringLiteral("20"), QStringLiteral("label"), QStringLiteral("2"),
                            {{QStringLiteral("caption"), QStringLiteral("Prva strana")}, {QStringLiteral("bounds"), bounds(20, 10, 150, 24)}}));
    ZuvCmdDialog* dialog = shown(question(controls));
    QWidget* strip = dialog->findChild<QWidget*>(QStringLiteral("cmd-dialog-tabs"));
    ASSERT_TRUE(strip && strip->isVisible());
    // Six tabs do not fit in a body 320 wide: the last ones stand on a further line, none is cut.
    QWidget* first = dialog->widgetFor(QStringLiteral("2"));
    QWidget* last = dialog->widgetFor(QStringLiteral("7"));
    EXPECT_GT(last->y(), first->y());
    // One line of tabs is 26 high, so a higher strip proves that a second line was added to it and
    // that the last tabs do not hang over the controls below.
    EXPECT_GT(strip->height(), 26);
    EXPECT_LE(last->geometry().bottom(), strip->height());
    // Wrapping has to come before squeezing: a tab narrower than its size hint would have its
    // caption cut.
    EXPECT_GE(last->width(), last->sizeHint().width());
    // The page's label keeps its distance from the strip's lower edge.
    QWidget* label = dialog->widgetFor(QStringLiteral("20"));
    // With a single line of tabs this is 49, the sum of the label's 10, the tab's 5 and 34 for the
    // strip. What the strip has beyond 26 is added, so a strip 52 high would put the label at 75.
    EXPECT_EQ(label->y(), 10 + 5 + 34 + strip->height() - 26);
    // As painted: the active tab lightly shaded and underlined in blue, its upper corners rounded;
    // a thin line closes the strip below the tabs.
    const QImage tab = first->grab().toImage();
    const QColor shade(0xeef3fb);
    int blue = 0;
    // Counts blue pixels in the two lowest rows. A full underline gives twice the width, while a
    // single row gives at most the width, so the check below tells a line of two pixels from a
    // line of one.
    for (int x = 0; x < tab.width(); ++x)
        for (int y = tab.height() - 2; y < tab.height(); ++y)
            blue += tab.pixelColor(x, y) == QColor(0x1a73e8);
    EXPECT_GT(blue, tab.width()) << "a 2-pixel blue line under the active tab";
    EXPECT_EQ(tab.pixelColor(tab.width() / 2, 1), shade);
    // The corners are read from the strip's image, where the background behind a rounded tip is
    // visible beside the tab.
    const QImage bar = strip->grab().toImage();
    EXPECT_NE(bar.pixelColor(first->x(), first->y()), shade) << "rounded upper left corner";
    EXPECT_NE(bar.pixelColor(first->geometry().right(), first->y()), shade) << "rounded upper right corner";
    EXPECT_EQ(bar.pixelColor(first->x() + first->width() / 2, first->y() + 1), shade);
    EXPECT_EQ(bar.pixelColor(bar.width() - 2, bar.height() - 1), QColor(0xC4C6CF)) << "the strip's lower line";
    // Two rows above the lower edge the colour has to be another one, which keeps the closing line
    // thin.
    EXPECT_NE(bar.pixelColor(bar.width() - 2, bar.height() - 3), QColor(0xC4C6CF));
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_wrapped_tabs"));
}

TEST_F(CmdDialogTest, TextInputsAreWhiteInASunkenFrameThatTurnsBlueWithTheFocus)
{
    ZuvCmdDialog* dialog = shown(question({
        control(QStringLiteral("2"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("value"), QStringLiteral("Naziv")},
                 {QStringLiteral("bounds"), bounds(10, 10, 200, 24)}}),
        control(QStringLiteral("3"), QStringLiteral("get"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("date")}, {QStringLiteral("value"), QStringLiteral("2024-03-05")},
                 {QStringLiteral("bounds"), bounds(10, 40, 0, 0)}}),
        control(QStringLiteral("4"), QStringLiteral("memo"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("value"), QStringLiteral("Opis")},
                 {QStringLiteral("bounds"), bounds(10, 70, 200, 60)}}),
    }));
    // The inputs are found by object name inside their containers. The memo needs no such step, as
    // the widget of its control is the text field itself.
    auto* text = dialog->widgetFor(QStringLiteral("2"))->findChild<QLineEdit*>(QStringLiteral("cmd-input"));
    auto* date = dialog->widgetFor(QStringLiteral("3"))->findChild<QLineEdit*>(QStringLiteral("cmd-input"));
    QWidget* memo = dialog->widgetFor(QStringLiteral("4"));
    ASSERT_TRUE(text && date && memo);
    // Text at 12 logical pixels, a date at 11.5.
    EXPECT_DOUBLE_EQ(text->font().pointSizeF() * 96.0 / 72.0, 12.0);
    // The font size is set in points, and points times 96/72 gives logical pixels. The 11.5 here
    // are 8.625 points, a size that a whole pixelSize() could not express.
    EXPECT_DOUBLE_EQ(date->font().pointSizeF() * 96.0 / 72.0, 11.5);
    EXPECT_DOUBLE_EQ(qobject_cast<QWidget*>(memo)->font().pointSizeF() * 96.0 / 72.0, 12.0);
    // Paints the widget anew at each call, so a frame that changes with the focus is seen in its
    // present state. Samples inside a field are taken 8 pixels below the middle, away from the
    // letters.
    const auto pixel = [](QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); };
    // Without the focus: white inside, the darker edge at the top and left, the light one below.
    EXPECT_EQ(pixel(text, QPoint(text->width() / 2, text->height() / 2 + 8)).name(), QStringLiteral("#ffffff"));
    EXPECT_EQ(pixel(text, QPoint(text->width() / 2, 0)).name(), QStringLiteral("#7f7f7f"));
    EXPECT_EQ(pixel(text, QPoint(text->width() / 2, text->height() - 1)).name(), QStringLiteral("#d0d0d0"));
    text->setFocus();
    // The focus arrives through the event loop once the window is active. Painting before that
    // would still show the grey frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }, 30000));
    EXPECT_EQ(pixel(text, QPoint(text->width() / 2, 0)).name(), QStringLiteral("#1976d2"));
    EXPECT_EQ(pixel(text, QPoint(text->width() / 2, text->height() - 1)).name(), QStringLiteral("#1976d2"));
    // The date field keeps its grey edge while its neighbour is blue, so the colour follows the
    // focus of the single field and not that of the dialog.
    EXPECT_EQ(pixel(date, QPoint(date->width() / 2, 0)).name(), QStringLiteral("#7f7f7f"));
    auto* calendar = dialog->findChild<QToolButton*>(QStringLiteral("cmd-calendar-3"));
    ASSERT_TRUE(calendar);
    EXPECT_FALSE(calendar->icon().isNull()); // the calendar mark
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_inputs"));
}

// Without coordinates a memo is as tall as its text, up to five lines; past them it scrolls, and
// what stands below it moves down as it grows.
TEST_F(CmdDialogTest, AFlowingMemoGrowsWithItsTextUpToFiveLines)
{
    QVariantMap q = question({
        control(QStringLiteral("2"), QStringLiteral("memo"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("value"), QStringLiteral("prvi red")}}),
        control(QStringLiteral("3"), QStringLiteral("checkbox"), QStringLiteral("1"),
                {{QStringLiteral("value_type"), QStringLiteral("bool")}, {QStringLiteral("value"), false},
                 {QStringLiteral("caption"), QStringLiteral("Ispod")}}),
    });
    QVariantMap window = q.value(QStringLiteral("window")).toMap();
    // Coordinates missing from the window switch the dialog to the flowing layout. The bounds that
    // both controls still carry then have no effect.
    window.remove(QStringLiteral("bounds"));
    q.insert(QStringLiteral("window"), window);
    ZuvCmdDialog* dialog = shown(q);
    auto* memo = qobject_cast<QPlainTextEdit*>(dialog->widgetFor(QStringLiteral("2")));
    ASSERT_NE(memo, nullptr);
    QWidget* below = dialog->widgetFor(QStringLiteral("3"));
    const int line = memo->fontMetrics().lineSpacing();
    // One line of text: every line of it in sight, nothing to scroll.
    EXPECT_GE(memo->viewport()->height(), line);
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
    const int oneLine = memo->height();
    memo->setFocus();
    // New lines have to follow "prvi red". With the caret at the start, Return would push that
    // line down and the text would be typed above it.
    memo->moveCursor(QTextCursor::End);
    // Adds exactly one line: Return opens it and the text fills it. The text has to stay short,
    // since a wrapped line would need more height than the checks below count on.
    const auto typeLine = [memo](int i) {
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("red %1").arg(i));
    };
    for (int i = 2; i <= 4; ++i)
        typeLine(i);
    // Three lines were added to the first, so the memo has to be at least three line heights
    // taller. Growing may need a pass through the event loop, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->height() >= oneLine + 3 * line; })) << memo->height();
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(below->y(), memo->geometry().bottom());
    const int fourLines = memo->height();
    for (int i = 5; i <= 8; ++i)
        typeLine(i);
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->verticalScrollBar()->maximum() > 0; }));
    // Eight lines are in the memo now, but it shows five: one more than the four measured before,
    // so it is one line height taller and the other three are reached by scrolling.
    EXPECT_EQ(memo->height(), fourLines + line) << "past five lines the memo scrolls rather than grows";
    EXPECT_GE(below->y(), memo->geometry().bottom());
    EXPECT_EQ(memo->toPlainText().count(u'\n'), 7); // the typing stays
    EXPECT_TRUE(memo->hasFocus());
    // The dialog grew with it: its body needs no scrolling of its own.
    auto* body = dialog->findChild<QScrollArea*>(QStringLiteral("cmd-dialog-viewport"));
    ASSERT_NE(body, nullptr);
    // The dialog adapts its own size after the memo has grown. The scroll bars of the body are
    // judged once that has come to rest, as one could show for a moment in between.
    settle();
    EXPECT_FALSE(body->verticalScrollBar()->isVisible()) << body->verticalScrollBar()->maximum();
    EXPECT_FALSE(body->horizontalScrollBar()->isVisible()) << body->horizontalScrollBar()->maximum();
    EXPECT_GE(body->height(), body->widget()->height());
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_flow_memo"));
}

TEST_F(CmdDialogTest, WithoutCoordinatesControlsFlowAndButtonsFormARow)
{
    QVariantMap q = question({
        control(QStringLiteral("2"), QStringLiteral("tab"), QStringLiteral("1"), {{QStringLiteral("caption"), QStringLiteral("Ra~un")}}),
        control(QStringLiteral("3"), QStringLiteral("get"), QStringLiteral("2"),
                {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("value"), QStringLiteral("x")},
                 {QStringLiteral("caption"), QStringLiteral("Ra~un br.")}}),
        control(QStringLiteral("4"), QStringLiteral("checkbox"), QStringLiteral("2"),
                {{QStringLiteral("value_type"), QStringLiteral("bool")}, {QStringLiteral("value"), true},
                 {QStringLiteral("caption"), QStringLiteral("Pla}eno")}}),
        control(QStringLiteral("5"), QStringLiteral("table"), QStringLiteral("2"), {}),
        control(QStringLiteral("6"), QStringLiteral("button"), QStringLiteral("2"), {{QStringLiteral("caption"), QStringLiteral("Sa~uvaj")}}),
    });
    // Every control has coordinates, the window has none.
    QVariantMap window = q.value(QStringLiteral("window")).toMap();
    // Removing the window's bounds is enough to get the flow. Each control keeps its default place
    // of 10, 10, and if those places were used the order checks below would fail, because the
    // controls would share one y.
    window.remove(QStringLiteral("bounds"));
    q.insert(QStringLiteral("window"), window);
    ZuvCmdDialog* dialog = shown(q);
    // The dot marks the active tab in this layout. The texts of tabs, field captions and check
    // boxes keep their legacy letter codes here, while the button further down is converted to
    // "Sačuvaj".
    EXPECT_EQ(qobject_cast<QToolButton*>(dialog->widgetFor(QStringLiteral("2")))->text(), QStringLiteral("• Ra~un"));
    EXPECT_EQ(dialog->widgetFor(QStringLiteral("3"))->findChild<QLabel*>(QStringLiteral("cmd-caption"))->text(), QStringLiteral("Ra~un br."));
    EXPECT_EQ(qobject_cast<QCheckBox*>(dialog->widgetFor(QStringLiteral("4")))->text(), QStringLiteral("Pla}eno"));
    // This table has neither columns nor rows in its description; it becomes the message for an
    // unsupported control and takes its place in the flow like the others.
    EXPECT_EQ(qobject_cast<QLabel*>(dialog->widgetFor(QStringLiteral("5")))->text(), QStringLiteral("Nepodržana CMD kontrola: table"));
    QWidget* save = dialog->widgetFor(QStringLiteral("6"));
    EXPECT_EQ(qobject_cast<QPushButton*>(save)->text(), QStringLiteral("Sačuvaj"));
    // The controls stand one below the other; the buttons below them, "Prekini obradu" first.
    EXPECT_LT(dialog->widgetFor(QStringLiteral("3"))->y(), dialog->widgetFor(QStringLiteral("4"))->y());
    // The dialog has no accessor for its own abort button, so the test searches by text. It is no
    // control of the description and has no id that widgetFor could find.
    QPushButton* abort = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Prekini obradu"))
            abort = b;
    ASSERT_NE(abort, nullptr);
    EXPECT_TRUE(abort->isVisible());
    EXPECT_EQ(abort->y(), save->y());
    EXPECT_LT(abort->x(), save->x());
    // Both flat buttons of the row, no outline of the positioned layout's.
    EXPECT_TRUE(abort->isFlat());
    EXPECT_TRUE(qobject_cast<QPushButton*>(save)->isFlat());
    EXPECT_EQ(save->graphicsEffect(), nullptr);
    EXPECT_GT(save->y(), dialog->widgetFor(QStringLiteral("5"))->y());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1);
    // The tab, the table and the button are part of the description but have no value to send, so
    // two of the five controls remain.
    EXPECT_EQ(answers[0].value(QStringLiteral("values")).toMap(),
              (QVariantMap{{QStringLiteral("3"), QStringLiteral("x")}, {QStringLiteral("4"), true}}));
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_EQ(answers.last(), (QVariantMap{{QStringLiteral("cancel"), true}}));
}

TEST_F(CmdDialogTest, EmptyDialogAndReloadsThatKeepTheCaret)
{
    ZuvCmdDialog* empty = shown(question({}));
    QVariantMap window = empty->question().value(QStringLiteral("window")).toMap();
    // The window's bounds count here and not its "size" of 400 by 200: the width 300 is taken
    // over, while the height 0 gives way to the least height of 80.
    window.insert(QStringLiteral("bounds"), bounds(0, 0, 300, 0));
    QVariantMap q = question({});
    q.insert(QStringLiteral("window"), window);
    empty->setQuestion(q);
    // No controls and a window 300 wide: a body 300 wide and 80 high.
    EXPECT_EQ(empty->findChild<QWidget*>(QStringLiteral("cmd-dialog-body"))->minimumSize(), QSize(300, 80));

    const QVariantMap get = control(QStringLiteral("2"), QStringLiteral("get"), QStringLiteral("1"),
                                    {{QStringLiteral("value_type"), QStringLiteral("text")}, {QStringLiteral("value"), QStringLiteral("abcdef")},
                                     {QStringLiteral("bounds"), bounds(10, 10, 200, 24)}});
    ZuvCmdDialog* dialog = shown(question({get}));
    auto* input = dialog->widgetFor(QStringLiteral("2"))->findChild<QLineEdit*>();
    // Setting a line edit's text moves its caret to the end, so the 3 works as a probe: it
    // survives just when the reload leaves an unchanged text alone. Had "abcdef" been set again,
    // the caret would stand at 6.
    input->setCursorPosition(3);
    dialog->setQuestion(question({get}, QStringLiteral("local-2")));
    EXPECT_EQ(input->cursorPosition(), 3);
    QVariantMap changed = get;
    changed.insert(QStringLiteral("value"), QStringLiteral("xyz"));
    dialog->setQuestion(question({changed}, QStringLiteral("local-3")));
    // A value that differs from the field's text does replace it, so the program can still change
    // what the user sees. The pointer to the field is still good because the reload reuses the
    // widget.
    EXPECT_EQ(input->text(), QStringLiteral("xyz"));
}

TEST_F(CmdDialogTest, TableRowsAndTheirEvents)
{
    // Rows are counted from 1 in descriptions and answers, from 0 in the grid: "selected_row" 1 is
    // the grid's row 0. "allow_remove" decides whether a row has a context menu.
    QVariantMap table = control(QStringLiteral("2"), QStringLiteral("table"), QStringLiteral("1"),
                                {{QStringLiteral("columns"), QStringList{QStringLiteral("[ifra"), QStringLiteral("Naziv")}},
                                 {QStringLiteral("rows"), QVariantList{QStringList{QStringLiteral("A1"), QStringLiteral("Jabuka")},
                                                                       QStringList{QStringLiteral("A2"), QStringLiteral("Kru{ka")},
                                                                       QStringList{QStringLiteral("A3"), QStringLiteral("Dunja")}}},
                                 {QStringLiteral("selected_row"), 1},
                                 {QStringLiteral("allow_remove"), true},
                                 {QStringLiteral("bounds"), bounds(10, 10, 300, 140)}});
    ZuvCmdDialog* dialog = shown(question({table}));
    auto* grid = qobject_cast<QTableWidget*>(dialog->widgetFor(QStringLiteral("2")));
    ASSERT_NE(grid, nullptr);
    // Table texts are shown as the program gave them.
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("[ifra"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Kru{ka"));
    // A heading row of 24, rows of 24 to 28, the box's 300 px shared by the two columns.
    EXPECT_EQ(grid->horizontalHeader()->height(), 24);
    EXPECT_GE(grid->rowHeight(0), 24);
    EXPECT_LE(grid->rowHeight(0), 28);
    // The box is 300 wide and has two columns, which makes 150 for each.
    EXPECT_EQ(grid->columnWidth(0), 150);
    saveScreenshot(dialog, QStringLiteral("cmd_dialog_table"));
    const QPoint third = grid->visualItemRect(grid->item(2, 0)).center();
    // The cells live in the table's viewport, and visualItemRect gives its coordinates. The click
    // therefore goes to the viewport and not to the grid itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].value(QStringLiteral("event")).toString(), QStringLiteral("table_mark"));
    EXPECT_EQ(answers[0].value(QStringLiteral("row")).toInt(), 3);
    EXPECT_EQ(answers[0].value(QStringLiteral("action")).toString(), QStringLiteral("2"));
    EXPECT_EQ(answers[0].value(QStringLiteral("values")).toMap(), QVariantMap());
    // The grid moves its current row to index 2 on the click, before any description confirms it;
    // the answer calls the same row 3.
    EXPECT_EQ(grid->currentRow(), 2);
    // The double click of the same row waits for the reload of its first click.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    // The double click is neither sent nor lost: the dialog remembers the table and the row while
    // the mark is out.
    EXPECT_EQ(answers.size(), 1);
    table.insert(QStringLiteral("selected_row"), 3);
    // Loading the description ends the busy state and then sends the remembered selection within
    // the same call, so the second answer is there without a wait.
    dialog->setQuestion(question({table}, QStringLiteral("local-2")));
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1].value(QStringLiteral("event")).toString(), QStringLiteral("table_select"));
    EXPECT_EQ(answers[1].value(QStringLiteral("row")).toInt(), 3);
    // The selection made the dialog busy again. This further reload frees it; without it the
    // removal chosen from the menu below would not be sent.
    dialog->setQuestion(question({table}, QStringLiteral("local-3")));
    // "Ukloni prilog" from the row's context menu.
    const QPoint second = grid->visualItemRect(grid->item(1, 0)).center();
    // Emitting the signal opens the menu for a point of the viewport without a right click. The
    // row comes from that point: index 1, which the answer counts as row 2.
    emit grid->customContextMenuRequested(second);
    auto* menu = grid->findChild<QMenu*>(QStringLiteral("cmd-table-menu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Ukloni prilog"));
    menu->actions()[0]->trigger();
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[2].value(QStringLiteral("event")).toString(), QStringLiteral("table_remove"));
    EXPECT_EQ(answers[2].value(QStringLiteral("row")).toInt(), 2);
    menu->close();
    // A closed menu may be waiting for its deferred deletion. It is carried out here, because the
    // last check looks for a menu by the same name and must not find this one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A next description updates the grid in place; without removal there is no menu.
    table.insert(QStringLiteral("rows"), QVariantList{QStringList{QStringLiteral("A1"), QStringLiteral("Jabuka")}});
    table.insert(QStringLiteral("allow_remove"), false);
    table.insert(QStringLiteral("selected_row"), 1);
    dialog->setQuestion(question({table}, QStringLiteral("local-4")));
    // The same widget is kept although the number of rows fell from three to one. A caller's
    // pointer to the grid stays usable over such a reload.
    EXPECT_EQ(dialog->widgetFor(QStringLiteral("2")), grid);
    EXPECT_EQ(grid->rowCount(), 1);
    emit grid->customContextMenuRequested(grid->visualItemRect(grid->item(0, 0)).center());
    settle();
    EXPECT_EQ(grid->findChild<QMenu*>(QStringLiteral("cmd-table-menu")), nullptr);
}

// The fixture program end to end: the run on its worker thread, the dialog on this thread.
class CmdDialogRunTest : public CmdDialogTest
{
protected:
    void SetUp() override
    {
        // The window has to exist first, since the dialog host below is given it as the place to
        // show dialogs.
        CmdDialogTest::SetUp();
        sources.addFixture(QStringLiteral("DLG_KUPAC.CMD"));
        engine = std::make_unique<ZuvLocalEngine>([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(),
                                                  createZuvReportPdf(), sources, std::vector<std::pair<QString, ZuvValue>>{});
        interactions = std::make_unique<ZuvInteractions>(*engine, job, std::nullopt);
        // Comes last: the host takes over the job's question callback as it finds it, keeps the
        // former one for other kinds of question, and puts that one back when it is destroyed.
        host = std::make_unique<ZuvCmdDialogHost>(window.get(), engine->runtime(), job);
    }
    void TearDown() override
    {
        // The thread is still joinable when a test stopped early at an ASSERT. Destroying a
        // joinable std::thread ends the whole process, so the run is cancelled and joined here.
        if (worker.joinable()) {
            job.cancel();
            engine->cancel();
            waitForRun();
        }
    }
    void start()
    {
        // Everything the run leaves behind is stored before finished is set. The error is caught
        // inside the thread because an exception leaving a thread function would end the process;
        // its message is kept for the test to compare.
        worker = std::thread([this] {
            try {
                result = engine->dispatch(QStringLiteral("DLG_KUPAC.CMD"));
            } catch (const ZuvError& e) {
                failure = e.message();
            }
            finished = true;
        });
    }
    void waitForRun()
    {
        // The wait comes before join because it keeps processing events. The run may be asking
        // this thread to show a dialog, and a bare join would leave both threads waiting for each
        // other.
        EXPECT_TRUE(QTest::qWaitFor([this] { return finished.load(); }, 10000));
        worker.join();
    }
    // A click on the second of the three payment options: the dialog sends that event to the run.
    bool chooseSecondPayment(ZuvCmdDialog* dialog)
    {
        const QList<QRadioButton*> payments = widget<QGroupBox>(dialog, QStringLiteral("11"))->findChildren<QRadioButton*>();
        // Stops before payments[1] is read from a list of another length. True means that the
        // click was made; whether the run took the event is left to the caller.
        if (payments.size() != 3)
            return false;
        QTest::mouseClick(payments[1], Qt::LeftButton, Qt::NoModifier, QPoint(8, payments[1]->height() / 2));
        return true;
    }

    ZuvCmdDialog* openDialog(const QString& notId = {})
    {
        ZuvCmdDialog* dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // A surface that is already finished can still be the topmost one, so it is passed
                // over. Giving the id of an earlier question makes the wait go on until another
                // question is shown, be it in the same dialog or in a new one.
                ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
                dialog = surface && !surface->isFinished() ? zuvLiveCmdDialogOf(surface) : nullptr;
                return dialog && dialog->questionId() != notId;
            },
            15000);
        settle();
        return dialog;
    }
    // Gives null when the control has no widget or is drawn as another type, so W must match the
    // kind: a radio is a QGroupBox, a table with rows a QTableWidget.
    template<typename W>
    W* widget(ZuvCmdDialog* dialog, const QString& id)
    {
        return qobject_cast<W*>(dialog->widgetFor(id));
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // engine goes before its directory and sources.
    QTemporaryDir dir;
    MapSources sources;
    std::unique_ptr<ZuvLocalEngine> engine;
    ZuvLocalControl job;
    std::unique_ptr<ZuvInteractions> interactions;
    // Declared after the job and the engine and so destroyed before them. Its destructor writes to
    // both: it restores the job's callback and takes its own host out of the runtime.
    std::unique_ptr<ZuvCmdDialogHost> host;
    std::thread worker;
    // Atomic because this thread polls it while the worker is running. The result and the failure
    // text are plain members and are read after the join.
    std::atomic<bool> finished{false};
    ZuvValue result;
    QString failure;
};

TEST_F(CmdDialogRunTest, CustomerDialogFillsTheProgramsVariables)
{
    start();
    ZuvCmdDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Ids in creation order: 1 dialog, 2 label, 3 name, 4 label, 5 amount, 6 label, 7 date, 8 check box,
    // 9 label, 10 place, 11 payment, 12 articles, 13 save, 14 cancel.
    auto* name = dialog->widgetFor(QStringLiteral("3"))->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 15000));
    EXPECT_EQ(widget<QLabel>(dialog, QStringLiteral("2"))->text(), QStringLiteral("Naziv kupca:"));
    EXPECT_EQ(widget<QGroupBox>(dialog, QStringLiteral("11"))->title(), QStringLiteral("Način plaćanja"));
    typeText(name, QStringLiteral("Petrović d.o.o."));
    typeText(dialog->widgetFor(QStringLiteral("5"))->findChild<QLineEdit*>(), QStringLiteral("1250.50"));
    auto* date = dialog->widgetFor(QStringLiteral("7"))->findChild<QLineEdit*>();
    date->setFocus();
    // The digits have to begin in the day. Typed from the first position, "05032024" fills in
    // around the dots and becomes 05.03.2024.
    date->setCursorPosition(0);
    typeText(date, QStringLiteral("05032024"));
    EXPECT_EQ(date->text(), QStringLiteral("05.03.2024"));
    // Ticking and choosing the place stay in the dialog until the next event.
    QTest::mouseClick(widget<QCheckBox>(dialog, QStringLiteral("8")), Qt::LeftButton, Qt::NoModifier, QPoint(8, 12));
    QTest::keyClick(widget<QComboBox>(dialog, QStringLiteral("10")), Qt::Key_Down);
    EXPECT_EQ(widget<QComboBox>(dialog, QStringLiteral("10"))->currentText(), QStringLiteral("Niš"));
    // Taken before the event, because the dialog object stays the same over a reload. A changed
    // question id is the sign that the next description has arrived.
    const QString first = dialog->questionId();

    // A radio choice is an event: the dialog stays open and the next question of its window
    // updates it in place, the typed texts kept.
    const QList<QRadioButton*> payments = widget<QGroupBox>(dialog, QStringLiteral("11"))->findChildren<QRadioButton*>();
    ASSERT_EQ(payments.size(), 3);
    QTest::mouseClick(payments[2], Qt::LeftButton, Qt::NoModifier, QPoint(8, payments[2]->height() / 2));
    // The run answers on its own thread and the dialog looks for the next question at intervals,
    // so the new id shows up only after events have been processed for a while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() != first; }, 15000));
    EXPECT_EQ(zuvLiveCmdDialogOf(ZuvDialogSurface::topmost(window.get())), dialog);
    EXPECT_EQ(name->text(), QStringLiteral("Petrović d.o.o."));
    EXPECT_EQ(date->text(), QStringLiteral("05.03.2024"));
    EXPECT_TRUE(widget<QCheckBox>(dialog, QStringLiteral("8"))->isChecked());

    auto* articles = widget<QTableWidget>(dialog, QStringLiteral("12"));
    ASSERT_NE(articles, nullptr);
    EXPECT_EQ(articles->item(2, 1)->text(), QStringLiteral("Šljiva"));
    const QString marked = dialog->questionId();
    const QPoint row = articles->visualItemRect(articles->item(1, 0)).center();
    // Takes two rounds with the run: the mark goes out, its reload releases the remembered
    // selection, and that brings a second reload. This is why the busy state is awaited twice
    // below.
    doubleClick(articles->viewport(), row);
    // The click marks the row, the double click then selects it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->questionId() != marked && !dialog->busy(); }, 15000));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 15000));
    EXPECT_EQ(articles->currentRow(), 1);
    saveScreenshot(dialog, QStringLiteral("dlg_kupac"));

    QTest::mouseClick(widget<QPushButton>(dialog, QStringLiteral("13")), Qt::LeftButton, Qt::ControlModifier);
    waitForRun();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(result.isArray());
    const ZuvList& r = result.array()->items;
    // The order is the program's: acceptance, name, amount, date, tick, place, payment, article
    // and a number at the end.
    ASSERT_EQ(r.size(), 9u);
    EXPECT_TRUE(r[0].logical());
    EXPECT_EQ(r[1].text(), QStringLiteral("Petrović d.o.o."));
    // The typed 1250.50 arrives as an exact decimal, 125050 with two places after the point.
    EXPECT_EQ(r[2].number(), ZuvNumber::fromInt(125050, 2));
    EXPECT_EQ(r[3].date(), QDate(2024, 3, 5));
    EXPECT_TRUE(r[4].logical());
    // A chosen entry goes back in the program's own letter code, although the combo showed "Niš".
    // The typed name above arrives with the letters as they were typed.
    EXPECT_EQ(r[5].text(), QStringLiteral("Ni{"));
    // Options are counted from 1: the click went to payments[2], the third one. The article below
    // is "A2", the code of the row that was double-clicked.
    EXPECT_EQ(r[6].number(), ZuvNumber::fromInt(3));
    EXPECT_EQ(r[7].text(), QStringLiteral("A2"));
    EXPECT_EQ(r[8].number(), ZuvNumber::fromInt(32768));
    settle();
    ZuvDialogSurface* top = ZuvDialogSurface::topmost(window.get());
    EXPECT_TRUE(!top || top->isFinished());
}

TEST_F(CmdDialogRunTest, RefusedNameIsAskedAgainWithTheReason)
{
    start();
    ZuvCmdDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const QString first = dialog->questionId();
    QTest::mouseClick(widget<QPushButton>(dialog, QStringLiteral("13")), Qt::LeftButton);
    // The button's answer closes the first dialog, so the old pointer may no longer be used.
    // Waiting for an id other than the first one finds the dialog of the repeated question.
    ZuvCmdDialog* again = openDialog(first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->errorText(), QStringLiteral("Vrednost nije prihvaćena"));
    saveScreenshot(again, QStringLiteral("dlg_kupac_odbijeno"));
    // Closing it with Escape cancels the run.
    QTest::keyClick(again, Qt::Key_Escape);
    waitForRun();
    EXPECT_EQ(failure, QStringLiteral("Obrada je prekinuta"));
}

TEST_F(CmdDialogRunTest, OtherQuestionsGoToTheEarlierCallback)
{
    // The host saves the callback it finds when it is made. It is removed first, so that the one
    // set below is in place before a new host is put over it.
    host.reset();
    QStringList kinds;
    job.onQuestion = [&](const QVariantMap& q) {
        kinds.append(q.value(QStringLiteral("kind")).toString());
        // The expression is evaluated on this thread, so nobody else could answer. The callback
        // has to do it before it returns, or the evaluation would wait for an answer that cannot
        // come.
        job.answer(q.value(QStringLiteral("id")).toString(), QVariant());
    };
    host = std::make_unique<ZuvCmdDialogHost>(window.get(), engine->runtime(), job);
    engine->runtime().expression(QStringLiteral("INFO('Zdravo')"));
    EXPECT_EQ(kinds, QStringList{QStringLiteral("info")});
    // A question of another kind goes straight to the earlier callback, and the host opens no
    // surface for it.
    EXPECT_EQ(host->surface(), nullptr);
    host.reset();
    EXPECT_TRUE(static_cast<bool>(job.onQuestion));
}

TEST_F(CmdDialogRunTest, CloseButtonWhileAnEventIsOutCancelsTheRun)
{
    start();
    ZuvCmdDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(chooseSecondPayment(dialog));
    // The click comes directly after the event, without a wait for the reload, so the close button
    // is tried while the dialog is busy.
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    waitForRun();
    EXPECT_EQ(failure, QStringLiteral("Obrada je prekinuta"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            ZuvDialogSurface* top = ZuvDialogSurface::topmost(window.get());
            return !top || top->isFinished();
        },15000));
}

// Answers on the asking thread: the run and its screen share one thread here.
class DirectHost : public ZuvHost
{
public:
    // The test below evaluates its expression on the UI thread itself. Calling the request
    // directly lets the host's show() run inside that evaluation, without a second thread to pass
    // it to.
    ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>& request) override { return request(); }
};

TEST_F(CmdDialogRunTest, DialogWithNowhereToShowCancelsTheRun)
{
    // Destroying the first host also empties the runtime's host, if that was the one it had made.
    // The new host then finds the direct one installed and makes none of its own.
    host.reset();
    DirectHost direct;
    engine->runtime().host = &direct;
    auto gone = std::make_unique<QWidget>();
    host = std::make_unique<ZuvCmdDialogHost>(gone.get(), engine->runtime(), job);
    // The window goes after the host was built with it. The host's QPointer becomes null, so
    // show() opens nothing and answers the question with a cancel, which the evaluation reports as
    // ZuvCancelled.
    gone.reset();
    EXPECT_THROW(engine->runtime().expression(QStringLiteral("ACTIVATEWDIALOG(DEFINEWDIALOG(0, 0, 100, 100, 'x'))")), ZuvCancelled);
    host.reset();
    // The runtime still points at the local object, because the dialog host clears just a host of
    // its own making. The pointer is emptied before that object goes out of scope.
    engine->runtime().host = nullptr;
}

TEST_F(CmdDialogRunTest, CancelledJobClosesTheDialog)
{
    start();
    ZuvCmdDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The event leaves the dialog open and watching the job. In this state the end of the job has
    // to be noticed by the dialog itself, since no click closes it.
    ASSERT_TRUE(chooseSecondPayment(dialog));
    // While the dialog waits for its next question, the job is cancelled.
    job.cancel();
    waitForRun();
    EXPECT_EQ(failure, QStringLiteral("Obrada je prekinuta"));
    // The run can be over before the dialog has seen it: the job is looked at every 30 ms. The
    // closing is therefore awaited separately after the join.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            ZuvDialogSurface* top = ZuvDialogSurface::topmost(window.get());
            return !top || top->isFinished();
        },15000));
}

} // namespace
} // namespace zuv
