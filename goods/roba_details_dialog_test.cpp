// The article editor against the real zuv_server: what it loads, what it sends and what the
// server refuses.

#include "goods/roba_details_dialog.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "platform/sql/sqlite_db.h"
#include "code_lists/common/goods_tariff_dropdown.h"
#include "code_lists/common/sef_unit_picker.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::waitUntil;
using zuv::test::ZuvServerProcess;

namespace {

class RobaDetailsDialogTest : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        m_folders = std::make_unique<test::TempFolders>();
        // The editor's look-ups (groups, tariffs, components) read the firm's local code lists,
        // which a firm opening prepares.
        ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session(), {"s_roba", "s_tbr"}));
        m_window = test::shownWindow(QSize(900, 700));
        new QVBoxLayout(m_window.get());
    }
    void TearDown() override
    {
        m_window.reset();
        test::closeFirmLocalLists();
    }

    static AppSession session() { return demoSession(); }
    static QVariantMap allRights()
    {
        return {{"direct_zuv", true}, {"can_edit", true}, {"can_add", true}, {"can_delete", true}};
    }

    RobaDetailsDialog* open(const QString& code, const QVariantMap& rights)
    {
        auto* dialog = new RobaDetailsDialog(session(), {{"sifra", code}, {"naziv", "Artikal"}}, rights);
        m_window->layout()->addWidget(dialog);
        dialog->show();
        EXPECT_TRUE(waitUntil([dialog] { return !dialog->loading(); })) << dialog->message().toStdString();
        return dialog;
    }

    std::unique_ptr<test::TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
};

TEST_F(RobaDetailsDialogTest, OnlyChangedFieldsAreSentAndAStaleRevisionIsRefused)
{
    RobaDetailsDialog* first = open(QStringLiteral("1007"), allRights());
    RobaDetailsDialog* second = open(QStringLiteral("1007"), allRights());
    ASSERT_FALSE(first->revision().isEmpty()) << first->message().toStdString();
    EXPECT_EQ(first->title(), QStringLiteral("Roba 1007 - Artikal"));
    EXPECT_FALSE(first->field("naziv")->text().isEmpty());
    EXPECT_EQ(first->tabs()->count(), 3); // not a finished product: no bill of materials

    // A date that is no day is refused before anything is sent.
    first->field("datum")->setText(QStringLiteral("31.02.2024"));
    first->saveButton()->click();
    ASSERT_TRUE(waitUntil([first] { return !first->saving() && !first->message().isEmpty(); }));
    EXPECT_EQ(first->message(), QStringLiteral("Neispravan datum: Datum nabavke OS."));

    // A field changed and changed back is not sent; the changed one is.
    first->field("datum")->clear();
    first->field("matbr")->setText(QStringLiteral("8600000000077"));
    const QString name = first->field("naziv")->text();
    first->field("naziv")->setText(QStringLiteral("x"));
    first->field("naziv")->setText(name);
    bool saved = false;
    QObject::connect(first, &RobaDetailsDialog::saved, [&saved] { saved = true; });
    first->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return saved; })) << first->message().toStdString();
    const QJsonObject row = first->lastRequest().value("row").toObject();
    EXPECT_EQ(row.keys(), (QStringList{"matbr"}));
    EXPECT_FALSE(first->lastRequest().contains("normativ"));

    // The second editor still holds the old revision: its save is refused and its entries stay.
    second->field("matbr")->setText(QStringLiteral("8600000000084"));
    second->saveButton()->click();
    ASSERT_TRUE(waitUntil([second] { return !second->saving() && !second->message().isEmpty(); }));
    EXPECT_EQ(second->message(), QStringLiteral("Artikal je u međuvremenu izmenjen. Učitajte ga ponovo."));
    EXPECT_EQ(second->field("matbr")->text(), QStringLiteral("8600000000084"));
    test::saveScreenshot(m_window.get(), QStringLiteral("roba_details_dialog"));
}

// Opened as the goods list opens it, the card puts the keyboard in the name once the article is
// read, so what is typed goes into the card; without the right to change it the keyboard stays
// on "Zatvori".
TEST_F(RobaDetailsDialogTest, OpenedFromTheListTheKeyboardIsInTheName)
{
    for (const bool mayEdit : {true, false}) {
        auto editing = showRobaDetailsDialog(m_window.get(), session(), {{"sifra", "1009"}, {"naziv", "Artikal"}},
                                             mayEdit ? allRights() : QVariantMap{{"can_edit", true}});
        RobaDetailsDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = m_window->findChild<RobaDetailsDialog*>()) && !dialog->loading(); }));
        ASSERT_TRUE(dialog->message().isEmpty()) << dialog->message().toStdString();
        // The keyboard moves there after the frame that shows the article: wait for it as the user would.
        if (mayEdit) {
            EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->field("naziv"); }));
        } else {
            EXPECT_TRUE(waitUntil([&] {
                auto* close = qobject_cast<QPushButton*>(QApplication::focusWidget());
                return close && close->text() == QStringLiteral("Zatvori");
            }));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return editing.isReady(); }));
        ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<RobaDetailsDialog*>(); }));
    }
}

// Wherever the keyboard was while the article was read (nowhere, or behind the card on a busy
// machine), the read card places it itself: in the name, or on "Zatvori" when it cannot be changed.
TEST_F(RobaDetailsDialogTest, TheReadCardPlacesTheKeyboardWhereverItWasLeft)
{
    struct Case
    {
        bool mayEdit;
        bool behindTheCard;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "may edit " << c.mayEdit << ", behind the card " << c.behindTheCard);
        auto editing = showRobaDetailsDialog(m_window.get(), session(), {{"sifra", "1009"}, {"naziv", "Artikal"}},
                                             c.mayEdit ? allRights() : QVariantMap{{"can_edit", true}});
        auto* dialog = m_window->findChild<RobaDetailsDialog*>();
        ASSERT_TRUE(dialog);
        // A reading whose worker was done before it was awaited has ended already (a busy machine):
        // the card is then checked as it was shown.
        if (dialog->loading() && c.behindTheCard)
            m_window->setFocus(Qt::OtherFocusReason);
        else if (QWidget* focused = QApplication::focusWidget(); dialog->loading() && focused)
            focused->clearFocus();
        ASSERT_TRUE(waitUntil([&] { return !dialog->loading(); }));
        ASSERT_TRUE(dialog->message().isEmpty()) << dialog->message().toStdString();
        if (c.mayEdit) {
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->field("naziv"); }));
        } else {
            ASSERT_TRUE(waitUntil([&] {
                auto* close = qobject_cast<QPushButton*>(QApplication::focusWidget());
                return close && close->text() == QStringLiteral("Zatvori") && dialog->isAncestorOf(close);
            }));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return editing.isReady(); }));
        ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<RobaDetailsDialog*>(); }));
    }
}

TEST_F(RobaDetailsDialogTest, WithoutTheDirectRightNothingCanBeChanged)
{
    RobaDetailsDialog* dialog = open(QStringLiteral("1008"), {{"can_edit", true}, {"can_add", true}, {"gsw_barkod", true}});
    EXPECT_FALSE(dialog->field("naziv")->isEnabled());
    EXPECT_FALSE(dialog->saveButton()->isVisible());
    EXPECT_FALSE(dialog->field("matbr")->isVisible());
    // The pickers go with their fields.
    EXPECT_FALSE(dialog->unitField()->pickButton()->isEnabled());
    EXPECT_FALSE(dialog->tariff()->choice()->isEnabled());
    EXPECT_FALSE(dialog->findChild<QToolButton*>(QStringLiteral("roba_calendar_datum"))->isEnabled());
}

TEST_F(RobaDetailsDialogTest, AnArticleThatDoesNotExistOffersToLoadAgain)
{
    RobaDetailsDialog* dialog = open(QStringLiteral("NEMA"), allRights());
    EXPECT_TRUE(dialog->message().startsWith(u"Učitavanje artikla: ")) << dialog->message().toStdString();
    EXPECT_TRUE(dialog->retryButton()->isVisible());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // The tab bar stays on top, the red text under it, and no page below it.
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("robaMessage"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(waitUntil([&] { return message->isVisible() && dialog->tabs()->isVisible(); }));
    EXPECT_EQ(message->text(), dialog->message());
    QStringList titles;
    for (int i = 0; i < dialog->tabs()->count(); ++i)
        titles << dialog->tabs()->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Dodatni podaci", "Ostalo", "Osnovna sredstva"}));
    const QRect bar(dialog->tabs()->mapTo(dialog, QPoint(0, 0)), dialog->tabs()->size());
    const QRect text(message->mapTo(dialog, QPoint(0, 0)), message->size());
    EXPECT_GE(text.top(), bar.bottom());
    EXPECT_FALSE(dialog->field("naziv")->isVisible());
    test::saveScreenshot(m_window.get(), QStringLiteral("roba_details_dialog_not_found"));
}

// At 640 by 300 the card keeps to that room with its buttons whole, and the form scrolls to its
// last field.
TEST_F(RobaDetailsDialogTest, ANarrowCardKeepsItsButtonsAndScrollsItsForm)
{
    m_window->resize(640, 300);
    RobaDetailsDialog* dialog = open(QStringLiteral("1298"), allRights());
    ASSERT_FALSE(dialog->revision().isEmpty()) << dialog->message().toStdString();
    QApplication::processEvents();
    EXPECT_LE(m_window->height(), 300);
    const QRect card = dialog->rect();
    for (QPushButton* button : {dialog->saveButton(), dialog->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)}) {
        if (!button)
            continue;
        const QRect shown(button->mapTo(dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(card.contains(shown)) << button->text().toStdString();
    }
    dialog->tabs()->setCurrentIndex(2);
    QLineEdit* last = dialog->field("os_rezi");
    dialog->field("datum2")->setFocus();
    ASSERT_TRUE(waitUntil([&] { return dialog->field("datum2")->hasFocus(); }));
    QTest::keyClick(dialog->field("datum2"), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return last->isVisible() && last->hasFocus(); }));
    QApplication::processEvents();
    const QRect lastShown(last->mapTo(dialog, QPoint(0, 0)), last->size());
    EXPECT_TRUE(card.contains(lastShown));
    test::saveScreenshot(m_window.get(), QStringLiteral("roba_details_dialog_640"));
}

// The editor as the goods list opens it: Esc and "Zatvori" ask before unsaved changes are dropped.
TEST_F(RobaDetailsDialogTest, EscapeWithUnsavedChangesAsksBeforeItCloses)
{
    const auto openEditor = [this](std::optional<QCoro::Task<bool>>& editing) {
        editing.emplace(showRobaDetailsDialog(m_window.get(), session(), {{"sifra", "1009"}, {"naziv", "Artikal"}}, allRights()));
        RobaDetailsDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = m_window->findChild<RobaDetailsDialog*>();
            return dialog && !dialog->loading() && dialog->field("adresa")->isEnabled();
        }));
        return dialog;
    };
    // The question on screen, its whole text read from its labels.
    const auto question = [this] {
        ZuvConfirmDialog* found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = m_window->findChild<ZuvConfirmDialog*>()) && found->isVisible(); }));
        QStringList texts;
        if (found)
            for (QLabel* label : found->findChildren<QLabel*>())
                texts.append(label->text());
        EXPECT_TRUE(texts.contains(QStringLiteral("Odbaciti nezapamćene izmene?"))) << texts.join(u'|').toStdString();
        return found;
    };

    // Unchanged: Esc closes at once, without a question.
    std::optional<QCoro::Task<bool>> first;
    RobaDetailsDialog* dialog = openEditor(first);
    ASSERT_NE(dialog, nullptr);
    dialog->field("naziv")->setFocus();
    QTest::keyClick(dialog->field("naziv"), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return first->isReady() && !m_window->findChild<RobaDetailsDialog*>(); }));
    EXPECT_EQ(m_window->findChild<ZuvConfirmDialog*>(), nullptr);

    // Changed: the question comes; "Ne" keeps the dialog, its entry and the keyboard where it was.
    std::optional<QCoro::Task<bool>> second;
    dialog = openEditor(second);
    ASSERT_NE(dialog, nullptr);
    QLineEdit* adresa = dialog->field("adresa");
    adresa->setFocus();
    adresa->setText(QStringLiteral("drugi red"));
    QTest::keyClick(adresa, Qt::Key_Escape);
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    QTest::keyClick(asked, Qt::Key_N);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZuvConfirmDialog*>() && adresa->hasFocus(); }));
    EXPECT_FALSE(second->isReady());
    EXPECT_EQ(adresa->text(), QStringLiteral("drugi red"));

    // "Zatvori" asks the same; "Da" closes without saving.
    QPushButton* close = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Zatvori"))
            close = b;
    ASSERT_NE(close, nullptr);
    close->click();
    asked = question();
    ASSERT_NE(asked, nullptr);
    QTest::keyClick(asked, Qt::Key_D);
    ASSERT_TRUE(waitUntil([&] { return second->isReady() && !m_window->findChild<RobaDetailsDialog*>(); }));
}

// Fixed-asset groups are checked in their code lists before the save; the server keeps the codes.
TEST_F(RobaDetailsDialogTest, GroupsMustExistAndAreSavedAsTheirCodes)
{
    RobaDetailsDialog* dialog = open(QStringLiteral("1020"), allRights());
    ASSERT_FALSE(dialog->revision().isEmpty()) << dialog->message().toStdString();
    dialog->field("amg")->setText(QStringLiteral("99"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->saving() && !dialog->message().isEmpty(); }));
    EXPECT_EQ(dialog->message(), QStringLiteral("Izaberite postojeću grupu: Amortizaciona grupa."));

    dialog->field("amg")->setText(QStringLiteral("2"));
    dialog->field("rvg")->setText(QStringLiteral("II"));
    dialog->field("datum")->setText(QStringLiteral("15.03.2025"));
    dialog->field("proizv")->setText(QStringLiteral("00001"));
    bool saved = false;
    QObject::connect(dialog, &RobaDetailsDialog::saved, [&saved] { saved = true; });
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return saved; })) << dialog->message().toStdString();
    RobaDetailsDialog* again = open(QStringLiteral("1020"), allRights());
    EXPECT_EQ(again->field("amg")->text(), QStringLiteral("2"));
    EXPECT_EQ(again->field("rvg")->text(), QStringLiteral("II"));
    EXPECT_EQ(again->field("datum")->text(), QStringLiteral("15.03.2025"));
    EXPECT_EQ(again->field("proizv")->text(), QStringLiteral("00001"));
    EXPECT_FALSE(again->field("tel")->text().isEmpty()); // the unit of measure is the article's own
}

// An operator who may only add rows still completes a finished product's bill of materials:
// the component and quantity are checked at the cell, and the save carries no field.
TEST_F(RobaDetailsDialogTest, AComponentIsAddedToTheBillOfMaterialsWithTheAddRightAlone)
{
    RobaDetailsDialog* dialog = open(QStringLiteral("1298"), {{"direct_zuv", true}, {"can_add", true}});
    ASSERT_FALSE(dialog->revision().isEmpty()) << dialog->message().toStdString();
    ASSERT_EQ(dialog->tabs()->count(), 4);
    EXPECT_EQ(dialog->batch()->text(), QStringLiteral("10"));
    ASSERT_EQ(dialog->normativ().size(), 3);
    EXPECT_FALSE(dialog->field("naziv")->isEnabled());
    ASSERT_TRUE(dialog->saveButton()->isVisible());
    dialog->tabs()->setCurrentIndex(3);
    ZuvTable* grid = dialog->bom();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([&] { return grid->hasNewRow() && grid->cellEditor(); }));
    EXPECT_EQ(grid->workingRow()->value("rbr").toInt(), 4);
    const auto enter = [&](const QString& text) {
        QWidget* editor = grid->cellEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !grid->isBusy(); }));
    };
    enter(QStringLiteral("NEMA"));
    EXPECT_EQ(grid->errorText(), QStringLiteral("Šifra robe ne postoji."));
    // A code that is not there offers the goods list; Esc leaves it for typing the code again.
    ZuvDialogSurface* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = ZuvDialogSurface::topmost(m_window.get())) != nullptr && picker->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return picker->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; }));
    EXPECT_EQ(grid->errorText(), QStringLiteral("Šifra robe ne postoji."));
    enter(QStringLiteral("1010"));
    ASSERT_EQ(grid->errorText(), QString());
    EXPECT_FALSE(grid->workingRow()->value("naziv_artikla").toString().isEmpty());
    EXPECT_FALSE(grid->workingRow()->value("jm").toString().isEmpty());
    enter(QStringLiteral("-1"));
    EXPECT_EQ(grid->errorText(), QStringLiteral("Unesite nenegativnu količinu."));
    enter(QStringLiteral("2,5"));
    for (int i = 0; i < 4 && grid->hasNewRow(); ++i)
        enter(QString());
    ASSERT_TRUE(waitUntil([&] { return !grid->hasNewRow() && dialog->normativ().size() == 4; })) << grid->errorText().toStdString();

    bool saved = false;
    QObject::connect(dialog, &RobaDetailsDialog::saved, [&saved] { saved = true; });
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return saved; })) << dialog->message().toStdString();
    EXPECT_TRUE(dialog->lastRequest().value("row").toObject().isEmpty());
    EXPECT_EQ(dialog->lastRequest().value("normativ").toArray().size(), 4);
    RobaDetailsDialog* again = open(QStringLiteral("1298"), allRights());
    ASSERT_EQ(again->normativ().size(), 4);
    EXPECT_EQ(again->normativ().last().value("naziv").toString().trimmed(), QStringLiteral("1010"));
    test::saveScreenshot(m_window.get(), QStringLiteral("roba_details_dialog_bom"));
}

// The quantity is typed into its picture: eight digits, then four after the point; a comma is
// taken for the point, and the largest quantity the picture holds is accepted. The mark takes one
// character.
TEST_F(RobaDetailsDialogTest, AComponentsQuantityAndMarkAreTypedIntoTheirLimits)
{
    RobaDetailsDialog* dialog = open(QStringLiteral("1298"), allRights());
    ASSERT_EQ(dialog->tabs()->count(), 4) << dialog->message().toStdString();
    dialog->tabs()->setCurrentIndex(3);
    ZuvTable* grid = dialog->bom();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([&] { return grid->hasNewRow() && grid->cellEditor(); }));
    QTest::keyClicks(grid->cellEditor(), QStringLiteral("1010"));
    QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && grid->errorText().isEmpty() && grid->cellEditor(); }))
        << grid->errorText().toStdString();
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    for (const Case& k : {Case{"234567891", "23456789"}, Case{"1,23456", "1.2345"}, Case{"12a", "12"}, Case{"99999999.99999", "99999999.9999"}}) {
        QLineEdit* editor = qobject_cast<QLineEdit*>(grid->cellEditor());
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::fromLatin1(k.typed));
        EXPECT_EQ(editor->text(), QString::fromLatin1(k.shown)) << k.typed;
    }
    QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy(); }));
    EXPECT_EQ(grid->errorText(), QString());
    EXPECT_EQ(grid->workingRow()->value("kolicina").toString(), QStringLiteral("99999999.9999"));
    const int markColumn = int(grid->config().columns.size()) - 1;
    for (int i = 0; i < 3 && grid->editColumn() != markColumn; ++i) {
        QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && grid->cellEditor(); }));
    }
    ASSERT_EQ(grid->editColumn(), markColumn);
    auto* markEditor = qobject_cast<QLineEdit*>(grid->cellEditor());
    ASSERT_NE(markEditor, nullptr);
    QTest::keyClicks(markEditor, QStringLiteral("xy"));
    EXPECT_EQ(markEditor->text(), QStringLiteral("x"));
}

// A component counted in its unit of measure, stored blank or as one blank, reads "J.m." in its
// "Tip" cell; one counted as a share reads "%".
TEST_F(RobaDetailsDialogTest, TheKindOfAComponentsQuantityIsShownByItsName)
{
    RobaDetailsDialog* dialog = open(QStringLiteral("1298"), allRights());
    ASSERT_EQ(dialog->tabs()->count(), 4) << dialog->message().toStdString();
    dialog->tabs()->setCurrentIndex(3);
    ZuvTable* grid = dialog->bom();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && !grid->rows().isEmpty(); }));
    int kind = -1;
    for (int i = 0; i < grid->config().columns.size(); ++i)
        if (grid->config().columns[i].key == u"tip_kol")
            kind = i;
    ASSERT_GE(kind, 0);
    int blank = 0;
    for (int row = 0; row < grid->rows().size(); ++row) {
        const QString stored = dialog->normativ().at(row).value(QStringLiteral("tip_kol")).toString();
        blank += stored.trimmed().isEmpty();
        EXPECT_EQ(grid->cellText(row, kind), stored.trimmed().isEmpty() ? QStringLiteral("J.m.") : stored) << "row " << row;
    }
    EXPECT_GE(blank, 3);
    test::saveScreenshot(m_window.get(), QStringLiteral("roba_details_dialog_bom_kind"));
}

// "Jedinica mere" picks from the SEF units, "Tarifni broj" from the firm's tariffs, and the
// minimum quantity is saved without touching the article's tax rate.
TEST_F(RobaDetailsDialogTest, TheUnitAndTariffArePickedAndTheMinimumQuantityLeavesTheRateAlone)
{
    sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    const auto rate = [&] { return year.scalar(QStringLiteral("SELECT porez FROM s_roba WHERE sifra = '1016'")); };
    const QString rateBefore = rate();
    RobaDetailsDialog* dialog = open(QStringLiteral("1016"), allRights());
    ASSERT_FALSE(dialog->revision().isEmpty()) << dialog->message().toStdString();
    EXPECT_EQ(dialog->field("porez")->text(), QString()); // not the 20.00 of the tax rate

    // The tariff list shows the stored tariff and writes the chosen one back.
    ZuvGoodsTariffDropdown* tariff = dialog->tariff();
    ASSERT_TRUE(waitUntil([tariff] { return tariff->isLoaded(); })) << tariff->hint().toStdString();
    QComboBox* choice = tariff->choice();
    EXPECT_EQ(choice->itemText(0), QStringLiteral("— Bez tarifnog broja —"));
    const QString stored = dialog->field("fax")->text();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(choice->currentData().toString(), stored);
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Home);
    EXPECT_EQ(dialog->field("fax")->text(), QString());
    QTest::keyClick(choice, Qt::Key_End);
    const QString chosen = dialog->field("fax")->text();
    ASSERT_FALSE(chosen.isEmpty());
    ASSERT_NE(chosen, stored);
    EXPECT_EQ(choice->currentData().toString(), chosen);

    // F2 in the unit field opens the SEF units; the goods keep the unit's short label.
    QLineEdit* unit = dialog->field("tel");
    unit->setFocus();
    QTest::keyClick(unit, Qt::Key_F2);
    SefUnitPickerDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        return surface && (picker = surface->findChild<SefUnitPickerDialog*>()) && picker->visibleCount() > 0;
    }));
    QTest::keyClicks(picker->searchField(), QStringLiteral("Kubni"));
    ASSERT_TRUE(waitUntil([&] { return picker->visibleCount() >= 1 && picker->visibleRow(0).code == u"MTQ"; }));
    picker->grid()->setFocus();
    QTest::keyClick(picker->grid(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return unit->text() == u"m3"; })) << unit->text().toStdString();

    dialog->field("porez")->setFocus();
    QTest::keyClicks(dialog->field("porez"), QStringLiteral("x2,5"));
    EXPECT_EQ(dialog->field("porez")->text(), QStringLiteral("2,5")); // a quantity takes no letters
    test::saveScreenshot(m_window.get(), QStringLiteral("roba_details_dialog_unit_tariff"));
    bool saved = false;
    QObject::connect(dialog, &RobaDetailsDialog::saved, [&saved] { saved = true; });
    QTest::keyClick(dialog->field("porez"), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return saved; })) << dialog->message().toStdString();
    const QJsonObject row = dialog->lastRequest().value("row").toObject();
    EXPECT_EQ(row.value("fax").toString(), chosen);
    EXPECT_EQ(row.value("tel").toString(), QStringLiteral("m3"));
    EXPECT_EQ(row.value("porez").toString(), QStringLiteral("2,5"));
    EXPECT_EQ(rate(), rateBefore);

    RobaDetailsDialog* again = open(QStringLiteral("1016"), allRights());
    EXPECT_EQ(again->field("porez")->text(), QStringLiteral("2,5"));
    EXPECT_EQ(again->field("tel")->text(), QStringLiteral("m3"));
    EXPECT_EQ(again->field("fax")->text(), chosen);
    ASSERT_TRUE(waitUntil([again] { return again->tariff()->isLoaded(); }));
    EXPECT_EQ(again->tariff()->choice()->currentData().toString(), chosen);
}

// Fixed-asset dates take the date mask as they are typed, and the calendar writes its day back.
TEST_F(RobaDetailsDialogTest, DatesAreTypedInTheirMaskOrPickedFromTheCalendar)
{
    RobaDetailsDialog* dialog = open(QStringLiteral("1017"), allRights());
    ASSERT_FALSE(dialog->revision().isEmpty()) << dialog->message().toStdString();
    dialog->tabs()->setCurrentIndex(2);
    QLineEdit* bought = dialog->field("datum");
    bought->setFocus();
    QTest::keyClicks(bought, QStringLiteral("0704a2025"));
    EXPECT_EQ(bought->text(), QStringLiteral("07.04.2025"));

    // The calendar opens at the field's day; Enter takes the day the keys moved to.
    QLineEdit* activated = dialog->field("datum2");
    activated->setText(QStringLiteral("10.05.2025"));
    activated->setFocus();
    QTest::keyClick(activated, Qt::Key_F2);
    ZuvDatePickerDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        return surface && (picker = surface->findChild<ZuvDatePickerDialog*>()) && picker->isVisible();
    }));
    EXPECT_EQ(picker->selectedDate(), QDate(2025, 5, 10));
    picker->dayChanged(QDate(2025, 5, 11));
    picker->confirm();
    ASSERT_TRUE(waitUntil([&] { return activated->text() == u"11.05.2025"; })) << activated->text().toStdString();

    // A field emptied in its mask is no date: it is sent empty, not refused.
    bought->selectAll();
    QTest::keyClick(bought, Qt::Key_Delete);
    EXPECT_FALSE(bought->text().contains(QRegularExpression(QStringLiteral("\\d"))));
    test::saveScreenshot(m_window.get(), QStringLiteral("roba_details_dialog_dates"));
    bool saved = false;
    QObject::connect(dialog, &RobaDetailsDialog::saved, [&saved] { saved = true; });
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return saved; })) << dialog->message().toStdString();
    const QJsonObject row = dialog->lastRequest().value("row").toObject();
    EXPECT_EQ(row.value("datum2").toString(), QStringLiteral("11.05.2025"));
    EXPECT_FALSE(row.contains("datum")); // it was empty when loaded and is empty again
    RobaDetailsDialog* again = open(QStringLiteral("1017"), allRights());
    EXPECT_EQ(again->field("datum2")->text(), QStringLiteral("11.05.2025"));
}

TEST(RobaDetailsRules, TheBatchIsTheLeadingNumberAndAtLeastOne)
{
    const QList<QPair<QVariant, QString>> cases{{QVariant(12), "12"},  {QVariant("2.50 kom"), "2.5"}, {QVariant("12.0"), "12"},
                                                {QVariant(0), "1"},    {QVariant("-3"), "1"},         {QVariant(""), "1"},
                                                {QVariant("abc"), "1"}, {QVariant(), "1"}};
    for (const auto& [value, batch] : cases)
        EXPECT_EQ(RobaDetailsDialog::goodsBatchText(value), batch) << value.toString().toStdString();
}

} // namespace
