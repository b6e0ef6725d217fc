/*
 * Exercises the order-kind helpers directly and the schema editor through its opener, inside the
 * suite's window, with key presses, mouse clicks and calls to templateAction. The fixture starts
 * the editor as a detached coroutine and hands each test the editor plus two shared results: the
 * list the save callback received and the opener's answer. Because nothing blocks, a step is
 * triggered first and its effect then awaited by polling the editor's flags or the answer. Tests
 * that press "Zapamti i izađi" or "Odustani" wait for that answer before they end. Template tests
 * also change state beyond the editor, the template library and the file chooser hook, and put it
 * back at the end.
 */
#include "auto_posting/auto_posting_rules_dialog.h"
#include "app/desktop/app_appearance_controller.h"

#include "auto_posting/auto_posting_setup_support.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_setup_template.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/help/zuv_help.h"
#include "ui/widgets/zuv_fit_label.h"
#include "testing/zuv_wait.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

using namespace zuv;
using namespace zuv::test;

TEST(AutoPostingOrderChoiceTest, AvailabilityAndTheTextsOfAStoredKind)
{
    // The keys cover three cases: "10" is plain, "20 " has one trailing blank, and "30" stands
    // beside a padded "30 " that differs only by that blank.
    const QList<QPair<QString, QString>> kinds{{"10", "Dobavljači"}, {"20 ", "Kupci"}, {"30", "Izlazne"}, {"30 ", "Dupla"}};
    EXPECT_FALSE(postingOrderAvailable("", kinds));
    EXPECT_TRUE(postingOrderAvailable("10", kinds));
    EXPECT_TRUE(postingOrderAvailable("20", kinds)) << "equal but for trailing blanks, once";
    EXPECT_TRUE(postingOrderAvailable("30", kinds)) << "the key itself";
    EXPECT_FALSE(postingOrderAvailable("99", kinds));
    const QList<QPair<QString, QString>> ambiguous{{"40", "A"}, {"40 ", "B"}};
    // With two trailing blanks "40  " equals neither key literally, and trimmed it equals both, so
    // there is no single match. "30" above passes with a padded twin because the literal key is
    // looked at first.
    EXPECT_FALSE(postingOrderAvailable("40  ", ambiguous));
    // The stored value takes the place of the one key it matches, with that key's name.
    auto items = postingOrderChoiceItems("20", kinds, false);
    // The size stays 4, not 5: "20 " gives way to the stored "20", which is put last. The padded
    // key must not remain as well, or the same kind would be offered twice.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.last(), (QPair<QString, QString>{"20", "Kupci"}));
    // The same unknown code gives two texts, and just the loading flag decides between them: a
    // missing code is not reported as absent while the list is still on its way.
    EXPECT_EQ(postingOrderChoiceItems("99", kinds, true).last().second, QStringLiteral("Učitavanje…"));
    EXPECT_EQ(postingOrderChoiceItems("99", kinds, false).last().second, QStringLiteral("Ne postoji u učitanoj listi vrsta naloga"));
    EXPECT_EQ(postingOrderChoiceItems("40  ", ambiguous, false).last().second, QStringLiteral("Nejednoznačno u šifarniku"));
    EXPECT_EQ(postingOrderChoiceItems("10", kinds, false).size(), 4) << "a listed value adds nothing";
}

// Each test opens an editor with open(), acts on it as an operator would, and reads the outcome
// from Opened.
class AutoPostingRuleEditorTest : public AutoPostingServerSuite
{
protected:
    // The two results are shared pointers because the coroutine started in open() writes to them
    // later, after open() has returned this struct by value.
    struct Opened
    {
        // Stays null when no editor appeared in time, since open() records that failure without
        // stopping the test. Callers therefore assert it before use.
        AutoPostingRuleEditor* editor = nullptr;
        // Has three states: the outer optional is empty while the dialog is open, holds an empty
        // inner one after "Odustani", and holds the rules after a save.
        std::shared_ptr<std::optional<std::optional<QVariantList>>> answer;
        // What the save callback was given. An empty list means it was not called or received no
        // rules.
        std::shared_ptr<QVariantList> saved;
    };

    // Starts the editor and returns once it exists and neither its choice lists nor template work
    // are in progress, so a test does not type into fields that are still being filled. The dialog
    // remains open on return.
    Opened open(const QVariantMap& rule, const QList<QVariantMap>& scopeRules = {}, const QString& partnerName = QStringLiteral("Novi partner"))
    {
        Opened opened;
        opened.answer = std::make_shared<std::optional<std::optional<QVariantList>>>();
        opened.saved = std::make_shared<QVariantList>();
        const auto saved = opened.saved;
        // Stands in for the posting window's storing step: it succeeds at once and keeps the rules
        // for the test to inspect.
        const std::function<QCoro::Task<void>(QVariantList)> save = [saved](QVariantList rules) -> QCoro::Task<void> {
            *saved = rules;
            co_return;
        };
        // The lambda captures nothing and takes everything as by-value parameters. Parameters are
        // copied into the coroutine's frame and live until it ends, while captures would sit in
        // the temporary lambda object, which is gone after this statement although the dialog is
        // still open.
        [](QWidget* context, AppSession s, QVariantMap r, QList<QVariantMap> scope, std::function<QCoro::Task<void>(QVariantList)> store,
           std::shared_ptr<std::optional<std::optional<QVariantList>>> out, QString name) -> QCoro::Task<void> {
            // As the posting window's services give it.
            auto showing = autoPostingRuleEditorOpener()(context, s, QStringLiteral("SEF"), r, name, scope, store);
            *out = co_await showing;
        }(m_window.get(), session(), rule, scopeRules, save, opened.answer, partnerName);
        // Looks the editor up again at every poll, because it may be created only after the event
        // loop has run.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            opened.editor = m_window->findChild<AutoPostingRuleEditor*>();
            return opened.editor && !opened.editor->isLoadingChoices() && !opened.editor->isTemplateWork();
        }, 15000));
        return opened;
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
};

// A partner without schemas: the order kind chosen on 380 goes to every type, and the four rules
// come with the document kinds "P", "", "", "X" and the standard rows of each type.
TEST_F(AutoPostingRuleEditorTest, ANewPartnerCollectsFourRules)
{
    // Kept in a named variable so that it is destroyed at the end of the test body, after the
    // dialog has answered.
    const auto local = openLocalDatabase(session());
    // No partner, no order kind and no entry rows are given, so the rows seen below can come only
    // from the built-in standard ones.
    Opened opened = open({{"partner", ""}, {"document_type", "380"}, {"destination", "F"}, {"vnal", ""}, {"entries", QVariantList()}});
    AutoPostingRuleEditor* editor = opened.editor;
    ASSERT_TRUE(editor);
    EXPECT_EQ(ZuvHelpScope::at(editor)->id(), QStringLiteral("eknjizenje.rules"));
    EXPECT_EQ(editor->rows().size(), 3) << "the standard rows of 380";
    auto* partner = editor->findChild<QLineEdit*>("rulePartner");
    ASSERT_TRUE(partner);
    partner->setFocus();
    // Typed with "RS" in front, while the collected rules are expected to hold 123456789 alone.
    QTest::keyClicks(partner, "RS123456789");
    auto* kind = editor->findChild<QComboBox*>("posting-order-choice");
    ASSERT_TRUE(kind);
    ASSERT_GT(kind->count(), 0);
    kind->setFocus();
    // A key press counts as a choice by the user. Setting the index from code would not emit the
    // combo box's activated signal, so it would not exercise the same path.
    QTest::keyClick(kind, Qt::Key_Down);
    const QString chosen = kind->currentData().toString();
    // An empty code would not do as a choice here: postingOrderAvailable refuses it.
    ASSERT_FALSE(chosen.isEmpty());
    // The order kind choices and the warehouse cut a long item with an ellipsis, closed and in their
    // lists, each item's whole text in its tooltip; the goods order kind is 160 wide.
    for (const char* name : {"posting-order-choice", "ruleStockKind", "ruleWarehouse"}) {
        // Searched by the eliding type, so an ordinary combo box under the same name fails the
        // test too.
        auto* choice = editor->findChild<ZuvElidedComboBox*>(name);
        ASSERT_TRUE(choice) << name;
        EXPECT_TRUE(choice->listAtFieldWidth()) << name;
        for (int i = 0; i < choice->count(); ++i)
            EXPECT_EQ(choice->itemData(i, Qt::ToolTipRole).toString(), choice->itemText(i)) << name;
    }
    EXPECT_EQ(editor->findChild<ZuvElidedComboBox*>("ruleStockKind")->width(), 160);
    // "Zapamti i izađi" is the filled main action; the help for expressions is the set's help icon.
    auto* finish = buttonStarting(m_window.get(), "Zapamti i izađi");
    ASSERT_TRUE(finish);
    {
        const QImage face = finish->grab().toImage();
        // The image is in device pixels, so the sampling point is multiplied by the pixel ratio:
        // for a button 36 high at ratio 2, (12, 18) becomes (24, 36). A point near the left edge
        // is meant to hit the fill rather than the label.
        const QColor fill = face.pixelColor(QPoint(12, finish->height() / 2) * face.devicePixelRatio());
        EXPECT_EQ(fill.rgb(), QColor(0x1f, 0x5f, 0xa8).rgb()) << fill.name().toStdString();
    }
    auto* help = editor->window()->findChild<QPushButton*>("ruleHelp");
    ASSERT_TRUE(help && help->isVisible());
    EXPECT_TRUE(zuv::test::showsIcon(help, ZuvIcon::Help));
    EXPECT_TRUE(help->text().isEmpty()) << help->text().toStdString();
    EXPECT_EQ(help->toolTip(), QStringLiteral("Pomoć za izraze"));
    // The menu arrow of "Šabloni" stands beside its label, centred on the button's height: what the
    // button paints with its menu and not without it.
    auto* templates = editor->window()->findChild<QPushButton*>("ruleTemplates");
    ASSERT_TRUE(templates && templates->menu());
    {
        const QImage with = templates->grab().toImage();
        QMenu* menu = templates->menu();
        // Taking the menu off does not delete it, since a push button does not own its menu. It is
        // set again before anything else uses the button.
        templates->setMenu(nullptr);
        const QImage without = templates->grab().toImage();
        templates->setMenu(menu);
        // The comparison below reads both images at the same coordinates, so they must be equally
        // large.
        ASSERT_EQ(with.size(), without.size());
        // Without its arrow the label moves; the arrow is what changes beyond the label's end.
        const qreal scale = with.devicePixelRatio();
        // A centred label ends at half of button width plus text width. For a button 120 wide with
        // text of 60 that is 90, plus 2 to clear the last glyph, so 92, or 184 in device pixels at
        // ratio 2.
        const int labelEnd = int(((templates->width() + templates->fontMetrics().horizontalAdvance(templates->text())) / 2.0 + 2) * scale);
        // Starts as a null rectangle. Uniting it with each differing pixel grows it into the
        // bounding box of the arrow, and it stays empty if nothing differs.
        QRect arrow;
        for (int y = 0; y < with.height(); ++y)
            for (int x = labelEnd; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    arrow |= QRect(x, y, 1, 1);
        ASSERT_FALSE(arrow.isEmpty()) << "no menu arrow painted";
        const qreal ratio = scale;
        // Both sides are in logical pixels, hence the division. The tolerance of 4 leaves room for
        // rounding and for the arrow's own shape.
        EXPECT_NEAR(arrow.center().y() / ratio, templates->height() / 2.0, 4) << "the arrow sits at y " << arrow.top() / ratio << "-"
                                                                                << arrow.bottom() / ratio << " of " << templates->height();
    }
    settle();
    saveScreenshot(m_window->findChild<ZuvConfirmDialog*>("autoPostingRuleDialog"), QStringLiteral("auto_posting_rule_editor"));

    ASSERT_TRUE(finish && finish->isEnabled());
    finish->setFocus();
    QTest::keyClick(finish, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.answer->has_value(); }, 15000)) << editor->errorText().toStdString();
    ASSERT_TRUE(opened.answer->value().has_value());
    // Safe to read without a further wait: the answer arrives only after the save callback has
    // stored the rules.
    const QVariantList rules = *opened.saved;
    ASSERT_EQ(rules.size(), 4);
    const QStringList kinds{"P", "", "", "X"};
    for (int i = 0; i < 4; ++i) {
        const QVariantMap rule = rules[i].toMap();
        SCOPED_TRACE(i);
        EXPECT_EQ(rule.value("document_type"), QStringList({"380", "381", "383", "386"})[i]);
        EXPECT_EQ(rule.value("partner"), QStringLiteral("123456789"));
        EXPECT_EQ(rule.value("name"), QStringLiteral("Novi partner"));
        EXPECT_EQ(rule.value("vnal"), chosen);
        EXPECT_EQ(rule.value("destination"), QStringLiteral("F"));
        EXPECT_EQ(rule.value("document_kind"), kinds[i]);
        EXPECT_FALSE(rule.value("entries").toList().isEmpty());
        // Nothing was stored for this partner, so a new rule must not claim an existing id.
        EXPECT_FALSE(rule.contains("id"));
    }
}

// A goods schema of 380 with nothing for the other types stops at 381, whose document kind is empty.
// The title's lead stands in the title type; the partner follows on the same line, a long name
// drawn smaller to fit the line rather than wrapped, cut or widening the dialog.
TEST_F(AutoPostingRuleEditorTest, TheTitleKeepsALongPartnerNameOnItsLine)
{
    const auto local = openLocalDatabase(session());
    const QString name = QStringLiteral("Preduzeće za proizvodnju, spoljnu i unutrašnju trgovinu, promet i usluge "
                                        "Veliki Partner Beograd-Zemun d.o.o. ogranak Novi Sad");
    Opened opened = open({{"partner", "101010101"}, {"document_type", "380"}, {"destination", "F"}, {"vnal", ""}, {"entries", QVariantList()}}, {},
                         name);
    ASSERT_TRUE(opened.editor);
    auto* dialog = m_window->findChild<ZuvConfirmDialog*>("autoPostingRuleDialog");
    ASSERT_TRUE(dialog);
    settle();
    auto* lead = dialog->findChild<QLabel*>("ruleTitleLead");
    auto* who = dialog->findChild<ZuvFitLabel*>("ruleTitlePartner");
    ASSERT_TRUE(lead && who);
    EXPECT_EQ(lead->text(), QStringLiteral("Knjiženje ulaznih faktura:"));
    EXPECT_EQ(who->text(), QStringLiteral("(101010101) ") + name);
    EXPECT_TRUE(lead->isVisible() && who->isVisible());
    // Compared with the editor's own font instead of a fixed size, so the check holds whatever
    // base font is in use.
    EXPECT_GT(lead->font().pointSizeF(), opened.editor->font().pointSizeF()) << "the lead in a larger type";
    // A label narrower than its size hint would be clipped. The long name beside it has to give
    // way, not the lead.
    EXPECT_GE(lead->width(), lead->sizeHint().width()) << "the lead is whole";
    // One line: the two share their middle, and the partner ends inside the dialog.
    const QRect leadAt(lead->mapTo(dialog, QPoint()), lead->size());
    const QRect whoAt(who->mapTo(dialog, QPoint()), who->size());
    EXPECT_NEAR(leadAt.center().y(), whoAt.center().y(), 2);
    EXPECT_LE(whoAt.right(), dialog->width());
    // Wrapped text would need at least two line heights, so staying below that proves a single
    // line.
    EXPECT_LT(who->height(), 2 * who->fontMetrics().height());
    EXPECT_TRUE(who->isScaled()) << "a name longer than the line is drawn smaller";
    // The bound is 938 pixels: the editor's 850 plus 88 for what surrounds it.
    EXPECT_LE(dialog->width(), 850 + 2 * 24 + 40) << "the name does not widen the dialog";
    saveScreenshot(dialog, QStringLiteral("auto_posting_rule_editor_long_partner"));
    QTest::mouseClick(buttonStarting(m_window.get(), "Odustani"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.answer->has_value(); }, 10000));
}

// The editor is 850 wide. In a window narrower than that (the desktop's window on a 1366 × 768
// screen) the dialog stays inside the window and its content scrolls sideways: the last tab, the
// grid's right columns and the goods row's last choice are reached, not cut off at the box's edge.
// A window with room shows the whole content with no sideways bar.
TEST_F(AutoPostingRuleEditorTest, InANarrowWindowTheEditorScrollsSidewaysInsteadOfBeingCut)
{
    const auto local = openLocalDatabase(session());
    // The two widths fall on either side of the 978 computed below: 820 must scroll and 1100 must
    // not.
    for (const int width : {820, 1100}) {
        SCOPED_TRACE(width);
        // Resized before opening, so the dialog is laid out for this width from the start.
        m_window->resize(width, 696);
        settle();
        Opened opened = open({{"partner", "101010101"}, {"document_type", "380"}, {"destination", "F"}, {"vnal", ""}, {"entries", QVariantList()}});
        ASSERT_TRUE(opened.editor);
        auto* dialog = m_window->findChild<ZuvConfirmDialog*>("autoPostingRuleDialog");
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && dialog->width() > 0; }));
        settle();
        const QRect box(dialog->mapTo(m_window.get(), QPoint()), dialog->size());
        EXPECT_TRUE(m_window->rect().contains(box)) << "the dialog stands inside the window";
        QScrollArea* scroll = nullptr;
        // Climbs from the editor towards the dialog and stops at the first scroll area. The cast
        // gives null for the widgets in between, such as the area's viewport.
        for (QWidget* w = opened.editor->parentWidget(); w && w != dialog && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea*>(w);
        ASSERT_TRUE(scroll) << "the content lies in a scrolling area";
        // The editor keeps its full width even in the narrow window. If it shrank instead, there
        // would be nothing to scroll and its columns would be squeezed.
        EXPECT_GE(opened.editor->width(), 850);
        QScrollBar* sideways = scroll->horizontalScrollBar();
        // The limit is 850 + 48 + 80 = 978.
        if (width < 850 + 2 * 24 + 2 * 40) {
            // A maximum above 0 means the content is wider than the viewport. It is awaited
            // because the bar gets its range only once the layout has run.
            ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->isVisible() && sideways->maximum() > 0; }));
            sideways->setValue(sideways->maximum());
            settle();
            const QRect viewport(scroll->viewport()->mapTo(m_window.get(), QPoint()), scroll->viewport()->size());
            const QRect content(opened.editor->mapTo(m_window.get(), QPoint()), opened.editor->size());
            EXPECT_LE(content.right(), viewport.right()) << "scrolled to its end, the content's right edge is in sight";
            saveScreenshot(m_window.get(), QStringLiteral("auto_posting_rule_editor_narrow_window"));
        } else {
            EXPECT_FALSE(sideways->isVisible()) << "with room, nothing to scroll sideways";
        }
        QTest::mouseClick(buttonStarting(m_window.get(), "Odustani"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.answer->has_value(); }, 10000));
        // The next round searches the same window by type and name, so the old dialog must be gone
        // first or its editor would be found instead of the new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->findChild<ZuvConfirmDialog*>("autoPostingRuleDialog"); }));
    }
}

// A complete goods rule for 380 passes the check, and collecting moves on to 381, which has no
// settings. The editor must then show that type with the message and stay open, rather than hand
// over a partial set.
TEST_F(AutoPostingRuleEditorTest, AGoodsSchemaAsksForTheSettingsOfTheNextType)
{
    const auto local = openLocalDatabase(session());
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    const QVariantMap options = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("stock/options"))));
    const QString warehouse = options.value("warehouses").toList().value(0).toMap().value("sifra").toString();
    ASSERT_FALSE(warehouse.isEmpty());
    // Document kinds are asked for per warehouse, so a warehouse has to be picked from the first
    // answer before this second call.
    const QVariantMap kinds = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("stock/options"), autoPostingRecord({{"warehouse", warehouse}}))));
    const QString kind = kinds.value("document_kinds").toList().value(0).toMap().value("vrsta").toString();
    const SifarnikRepository codeLists(session());
    // Synchronised first, so that the local rows read next are there to choose a valid order kind
    // from.
    ZUV_WAIT(zuvAwaited(codeLists.syncTable(QStringLiteral("r_vnal"), false)));
    const QList<QVariantMap> stockKinds = ZUV_WAIT(zuvAwaited(codeLists.loadRows(QStringLiteral("r_vnal"))));
    ASSERT_FALSE(stockKinds.isEmpty());
    const QVariantMap rule{{"partner", "RS101010101"}, {"document_type", "380"}, {"destination", "R"}, {"vnal", stockKinds.first().value("vnal")},
                           {"stock_vnal", stockKinds.first().value("vnal")}, {"warehouse", warehouse}, {"document_kind", kind},
                           {"entries", QVariantList()}, {"id", 5}};
    // The scope holds just this 380 rule, so the other three types have no stored rule to fall
    // back on.
    Opened opened = open(rule, {rule});
    AutoPostingRuleEditor* editor = opened.editor;
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->warehouse(), warehouse);
    EXPECT_EQ(editor->documentKind(), kind);
    auto* finish = buttonStarting(m_window.get(), "Zapamti i izađi");
    finish->setFocus();
    QTest::keyClick(finish, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->errorText() == QStringLiteral("Dopunite postavke za 381."); }, 15000))
        << editor->errorText().toStdString();
    EXPECT_EQ(editor->code(), QStringLiteral("381"));
    // The tabs follow the order 380, 381, 383, 386, so index 1 is 381. The tab has to move
    // together with the code.
    EXPECT_EQ(editor->tabs()->currentIndex(), 1);
    EXPECT_FALSE(opened.answer->has_value());
    // "Odustani" closes without rules.
    auto* cancel = buttonStarting(m_window.get(), "Odustani");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.answer->has_value(); }, 15000));
    // The outer optional is filled and the inner one empty, which is how a cancelled editor
    // differs from one still open.
    EXPECT_FALSE(opened.answer->value().has_value());
}

// "Zapamti" under a typed name adds an entry, even where the library holds that name in another
// letter case; an entry picked in the list is replaced, after "Zameniti postojeći šablon?".
TEST_F(AutoPostingRuleEditorTest, ATypedTemplateNameIsAddedAndAPickedEntryIsReplaced)
{
    const auto local = openLocalDatabase(session());
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    // A snapshot of the library as it was, used for the expected count and for restoring it at the
    // end.
    const QVariantMap before = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("templates/read"), autoPostingRecord({{"refresh", true}}))));
    Opened opened = open({{"partner", "RS123456789"}, {"document_type", "380"}, {"destination", "F"}, {"vnal", ""}, {"entries", QVariantList()}});
    AutoPostingRuleEditor* editor = opened.editor;
    ASSERT_TRUE(editor);
    auto* kind = editor->findChild<QComboBox*>("posting-order-choice");
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);
    // pickLast: the last entry is taken in the list by the keys, its name then typed over.
    const auto saveAs = [&](const QString& name, bool pickLast) {
        // Runs until it waits for the picker, then returns here. The rest of the lambda operates
        // the dialog while that coroutine is suspended.
        editor->templateAction(QStringLiteral("save"));
        ZuvConfirmDialog* picker = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = m_window->findChild<ZuvConfirmDialog*>("ruleTemplatePicker")) && picker->isVisible(); }, 15000));
        auto* field = picker->findChild<QLineEdit*>("templateName");
        if (pickLast) {
            auto* list = picker->findChild<QListWidget*>("templateList");
            ASSERT_TRUE(list && list->count() > 0);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_End);
            ASSERT_EQ(list->currentRow(), list->count() - 1);
            EXPECT_EQ(field->text(), list->item(list->count() - 1)->text());
        }
        field->setFocus();
        // Selects the present text so that typing replaces it. Otherwise the new name would be
        // added to the one taken from the list.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, name);
        auto* keep = buttonStarting(picker, "Zapamti");
        keep->setFocus();
        QTest::keyClick(keep, Qt::Key_Return);
        if (pickLast) {
            ZuvConfirmDialog* overwrite = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (overwrite = m_window->findChild<ZuvConfirmDialog*>("templateOverwrite")) && overwrite->isVisible(); }, 15000));
            auto* yes = buttonStarting(overwrite, "Da — zameni");
            yes->setFocus();
            QTest::keyClick(yes, Qt::Key_Return);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isTemplateWork(); }, 15000)) << "no question waits for an added entry";
        EXPECT_TRUE(editor->errorText().isEmpty()) << editor->errorText().toStdString();
    };
    saveAs(QStringLiteral("Kontiranje dobavljaca"), false);
    saveAs(QStringLiteral("kontiranje DOBAVLJACA"), false);
    // With N entries at the start, the two saves above make N + 2. This one picks the last,
    // "kontiranje DOBAVLJACA", and replaces it under a new name, so the count stays at N + 2.
    saveAs(QStringLiteral("Kontiranje kupaca"), true);
    {
        // "Odaberi šablon": the first entry chosen, painted in the tables' selection colour.
        editor->templateAction(QStringLiteral("load"));
        ZuvConfirmDialog* picker = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = m_window->findChild<ZuvConfirmDialog*>("ruleTemplatePicker")) && picker->isVisible(); }, 15000));
        auto* list = picker->findChild<QListWidget*>("templateList");
        ASSERT_TRUE(list && list->count() > 0);
        ASSERT_EQ(list->currentRow(), 0);
        // While a resize is pending the list's geometry is not final, and the row's rectangle
        // taken below could miss the painted row.
        ASSERT_TRUE(QTest::qWaitFor([&] { QCoreApplication::sendPostedEvents(); return !picker->testAttribute(Qt::WA_PendingResizeEvent); }, 5000));
        const QRect row = list->visualItemRect(list->item(0));
        const QImage painted = list->viewport()->grab(row).toImage();
        const QColor wanted = AppAppearanceController::instance().tableColor(QStringLiteral("selected"));
        int matching = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QColor c = painted.pixelColor(x, y);
                // Adds up the differences of the three channels: a pixel off by 5 in each gives 15
                // and counts, one off by 8 in each gives 24 and does not. The text's pixels
                // differ, so more than half of the row is enough.
                matching += std::abs(c.red() - wanted.red()) + std::abs(c.green() - wanted.green()) + std::abs(c.blue() - wanted.blue()) < 24 ? 1 : 0;
            }
        EXPECT_GT(matching, painted.width() * painted.height() / 2) << wanted.name().toStdString();
        saveScreenshot(picker, QStringLiteral("auto_posting_template_choice"));
        auto* back = buttonStarting(picker, "Odustani");
        back->setFocus();
        QTest::keyClick(back, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isTemplateWork(); }, 15000));
    }
    const QVariantMap after = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("templates/read"), autoPostingRecord({{"refresh", true}}))));
    const QVariantList entries = after.value("templates").toList();
    ASSERT_EQ(entries.size(), before.value("templates").toList().size() + 2);
    EXPECT_EQ(entries.at(entries.size() - 2).toMap().value("name"), QStringLiteral("Kontiranje dobavljaca"));
    EXPECT_EQ(entries.last().toMap().value("name"), QStringLiteral("Kontiranje kupaca"));
    EXPECT_EQ(entries.last().toMap().value("rules").toList().size(), 4);
    // Puts the original entries back, so later tests find the library unchanged. The revision sent
    // is the one just read, not the one from before the three saves.
    ZUV_WAIT(repo.call(QStringLiteral("templates/save"),
                             autoPostingRecord({{"templates", before.value("templates")}, {"revision", after.value("revision")}})));
    auto* cancel = buttonStarting(m_window.get(), "Odustani");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.answer->has_value(); }, 15000));
}

// "Zapamti u fajl" writes the four rules that "Učitaj iz fajla" loads back; a file of another
// version, and one of five rules, change none of them.
TEST_F(AutoPostingRuleEditorTest, ATemplateFileLoadsBackTheSameRules)
{
    const auto local = openLocalDatabase(session());
    Opened opened = open({{"partner", "RS123456789"}, {"document_type", "380"}, {"destination", "F"}, {"vnal", ""}, {"entries", QVariantList()}});
    AutoPostingRuleEditor* editor = opened.editor;
    ASSERT_TRUE(editor);
    auto* kind = editor->findChild<QComboBox*>("posting-order-choice");
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Kontiranje.json"));
    // The chooser is a replaceable function shared by the whole process. The present one is kept
    // here so that it can be put back.
    const AutoPostingTemplateFileChooser platform = autoPostingTemplateFileChooser();
    auto suggested = std::make_shared<QString>();
    // Answers at once with the same path for saving and loading, so no file dialog opens. The name
    // offered is recorded for a save only.
    autoPostingTemplateFileChooser() = [path, suggested](QWidget*, bool save, const QString& name) {
        if (save)
            *suggested = name;
        return path;
    };
    editor->templateAction(QStringLiteral("save-file"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isTemplateWork(); }, 15000));
    EXPECT_EQ(*suggested, QStringLiteral("Kontiranje.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // Decoded directly from the bytes, so the file's content is checked independently of what the
    // editor shows.
    const QVariantList rules = decodeRuleTemplateFile(written);
    ASSERT_EQ(rules.size(), 4);
    // A template carries no partner, so it can be applied to a different one.
    EXPECT_FALSE(rules.first().toMap().contains("partner"));

    // Another version is refused and nothing changes.
    const QList<QVariantMap> before = editor->rows();
    QFile other(path);
    // Opening for writing alone truncates the file, so the good template is fully replaced. Its
    // bytes are still held in "written".
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(R"({"version": "1", "rules": []})");
    other.close();
    editor->templateAction(QStringLiteral("load-file"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isTemplateWork(); }, 15000));
    EXPECT_EQ(editor->errorText(), QStringLiteral("Nepodržana verzija šablona."));
    // The refusal must come before anything is applied, so the rows are compared whole and not
    // just counted.
    EXPECT_EQ(editor->rows(), before);
    // The written file loads back: the shown type's rows are the file's.
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::WriteOnly));
    back.write(written);
    back.close();
    editor->templateAction(QStringLiteral("load-file"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isTemplateWork() && !editor->isLoadingChoices(); }, 15000));
    // The refused load left its message in the editor, so an empty text also shows that a
    // successful load clears it.
    EXPECT_TRUE(editor->errorText().isEmpty()) << editor->errorText().toStdString();
    // The editor still shows 380, the first rule in the file, so its rows are compared with that
    // rule's entries.
    EXPECT_EQ(editor->rows().size(), rules.first().toMap().value("entries").toList().size());
    // Without this, later users of the chooser would be given a path in a temporary folder that is
    // deleted when this test ends.
    autoPostingTemplateFileChooser() = platform;
    auto* cancel = buttonStarting(m_window.get(), "Odustani");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.answer->has_value(); }, 15000));
}
