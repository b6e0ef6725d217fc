// The special-accounts editor as the user reads it: each field keeps its label in view while it
// holds text, and the condition's help stands under it.

#include "finance/reports/fin_report_screens_test_support.h"

#include "ui/widgets/zuv_elided_label.h"

#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>

namespace {

class FinSpecialAccountsDialog : public FinReportScreens
{
protected:
    // The editor opened from the trial balance's button, once it is shown; null when it is not.
    QDialog* openEditor()
    {
        FinBrutoBilansPage* page = bilans();
        QTest::mouseClick(page->listButton(), Qt::LeftButton);
        QDialog* dialog = nullptr;
        EXPECT_TRUE(waitFor([&dialog] { return (dialog = test::visibleTopLevel<QDialog>(QStringLiteral("finPosebnaKontaDialog"))) != nullptr; }));
        return dialog;
    }
    // The list focused, as the user leaves it after a click; false when it never took the focus.
    static bool focusList(QListWidget* list)
    {
        list->setFocus();
        return waitFor([list] { return list->hasFocus(); });
    }
};

TEST_F(FinSpecialAccountsDialog, TheSpecialAccountFieldsKeepTheirLabelsAndTheConditionItsHelpWhileTyped)
{
    QDialog* dialog = openEditor();
    ASSERT_NE(dialog, nullptr);
    auto* konto = dialog->findChild<QLineEdit*>(QStringLiteral("finPkKonto"));
    auto* opis = dialog->findChild<QLineEdit*>(QStringLiteral("finPkOpis"));
    auto* uslov = dialog->findChild<QLineEdit*>(QStringLiteral("finPkUslov"));
    ASSERT_TRUE(konto && opis && uslov);
    QTest::keyClicks(konto, QStringLiteral("6$+7$"));
    QTest::keyClicks(opis, QStringLiteral("DOBIT"));
    QTest::keyClicks(uslov, QStringLiteral("6$+7$<0"));
    const struct
    {
        QString text;
        QLineEdit* field;
        bool above;
    } cases[] = {{QStringLiteral("Konto ili formula"), konto, true},
                 {QStringLiteral("Opis (nije obavezan)"), opis, true},
                 {QStringLiteral("Uslov prikaza (npr. 6$-7$ >= 0)"), uslov, true},
                 {QStringLiteral("Prazno = red se uvek prikazuje"), uslov, false}};
    for (const auto& c : cases) {
        QLabel* shown = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == c.text)
                shown = label;
        ASSERT_NE(shown, nullptr) << c.text.toStdString();
        // Whole, and on its own side of its field.
        ASSERT_TRUE(waitFor([shown] { return shown->isVisible() && shown->width() >= shown->sizeHint().width(); }))
            << c.text.toStdString() << " " << shown->width() << " < " << shown->sizeHint().width();
        const QRect at(shown->mapTo(dialog, QPoint(0, 0)), shown->size());
        const QRect field(c.field->mapTo(dialog, QPoint(0, 0)), c.field->size());
        if (c.above)
            EXPECT_LE(at.bottom(), field.top()) << c.text.toStdString();
        else
            EXPECT_GE(at.top(), field.bottom()) << c.text.toStdString();
        EXPECT_EQ(at.left(), field.left()) << c.text.toStdString();
    }
    test::saveScreenshot(dialog, QStringLiteral("fin_posebna_konta_labels"));
    dialog->reject();
}

// "Odustani" stands before "U redu" at the end of the row, and Esc closes the editor without a list.
TEST_F(FinSpecialAccountsDialog, CancelComesBeforeOkAndEscCloses)
{
    QDialog* dialog = openEditor();
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("finPkCancel"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("finPkOk"));
    ASSERT_TRUE(cancel && ok);
    ASSERT_TRUE(waitFor([&] { return cancel->isVisible() && ok->isVisible(); }));
    EXPECT_EQ(cancel->text(), QStringLiteral("Odustani"));
    EXPECT_EQ(ok->text(), QStringLiteral("U redu"));
    EXPECT_LT(cancel->mapTo(dialog, QPoint(0, 0)).x(), ok->mapTo(dialog, QPoint(0, 0)).x());
    auto* konto = dialog->findChild<QLineEdit*>(QStringLiteral("finPkKonto"));
    ASSERT_TRUE(waitFor([konto] { return konto->hasFocus(); }));
    QTest::keyClick(konto, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return test::visibleTopLevel<QDialog>(QStringLiteral("finPosebnaKontaDialog")) == nullptr; }));
}

// The arrows step from the selected row, or from the first row when none is selected, and stop at
// the list's ends; Enter then edits the row the user sees selected. On the empty list the arrows
// select nothing, not even its note.
TEST_F(FinSpecialAccountsDialog, ArrowsStepFromTheSelectedRowAndNeverSelectTheEmptyListsNote)
{
    QDialog* dialog = openEditor();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("finPkList"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("finPkSave"));
    auto* suggest = dialog->findChild<QPushButton*>(QStringLiteral("finPkSuggest"));
    auto* konto = dialog->findChild<QLineEdit*>(QStringLiteral("finPkKonto"));
    ASSERT_TRUE(list && save && suggest && konto);
    EXPECT_TRUE(konto->inputMethodHints().testFlag(Qt::ImhPreferUppercase));
    ASSERT_TRUE(waitFor([suggest] { return suggest->isVisible(); }));
    ASSERT_TRUE(focusList(list));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(save->text(), QStringLiteral("Dodaj red 1"));

    QTest::mouseClick(suggest, Qt::LeftButton);
    ASSERT_TRUE(waitFor([list] { return list->count() == 14; }));
    ASSERT_TRUE(focusList(list));
    // Enter with nothing selected edits nothing, though the list holds a current row.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(save->text(), QStringLiteral("Dodaj red 15"));
    const struct
    {
        std::vector<Qt::Key> keys;
        QString save;
        QString konto;
    } cases[] = {{{Qt::Key_Down}, QStringLiteral("Izmeni red 2"), QString()},
                 {{Qt::Key_Down, Qt::Key_Down}, QStringLiteral("Izmeni red 4"), QStringLiteral("4350")},
                 {{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, QStringLiteral("Izmeni red 1"), QStringLiteral("2410%")},
                 {std::vector<Qt::Key>(20, Qt::Key_Down), QStringLiteral("Izmeni red 14"), QStringLiteral("11$+12$")}};
    for (const auto& c : cases) {
        ASSERT_TRUE(focusList(list));
        for (Qt::Key key : c.keys)
            QTest::keyClick(list, key);
        QTest::keyClick(list, Qt::Key_Enter);
        EXPECT_EQ(save->text(), c.save);
        EXPECT_EQ(konto->text(), c.konto) << c.save.toStdString();
    }
    test::saveScreenshot(dialog, QStringLiteral("fin_posebna_konta_rows"));
    dialog->reject();
}

// The selected row turns light blue over a moment, not at once, and the row left turns back.
TEST_F(FinSpecialAccountsDialog, TheSelectedRowsBlueComesInOverAMoment)
{
    QDialog* dialog = openEditor();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("finPkList"));
    auto* suggest = dialog->findChild<QPushButton*>(QStringLiteral("finPkSuggest"));
    ASSERT_TRUE(list && suggest);
    ASSERT_TRUE(waitFor([suggest] { return suggest->isVisible(); }));
    QTest::mouseClick(suggest, Qt::LeftButton);
    ASSERT_TRUE(waitFor([list] { return list->count() == 14 && list->itemWidget(list->item(1)) && list->itemWidget(list->item(1))->isVisible(); }));
    ASSERT_TRUE(focusList(list));
    const QColor blue(0x90, 0xCA, 0xF9);
    // Beside the row's texts, at its left edge.
    const auto shade = [dialog, list](int row) {
        const QWidget* shown = list->itemWidget(list->item(row));
        const QImage drawn = dialog->grab().toImage();
        const QPoint at = shown->mapTo(dialog, QPoint(2, shown->height() / 2));
        return drawn.pixelColor(at * drawn.devicePixelRatio());
    };
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(list->item(1)->isSelected());
    // Still nearly white right after the key: the blue comes in over a moment.
    EXPECT_GT(shade(1).red(), 0xC0) << shade(1).name().toStdString();
    ASSERT_TRUE(waitFor([&] { return shade(1) == blue; })) << shade(1).name().toStdString();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return shade(2) == blue && shade(1) == QColor(Qt::white); })) << shade(1).name().toStdString();
    // A click on a row's text selects it as well, and the list keeps the keys.
    QWidget* fourth = list->itemWidget(list->item(3));
    QTest::mouseClick(fourth, Qt::LeftButton, {}, QPoint(fourth->width() / 3, fourth->height() / 2));
    ASSERT_TRUE(waitFor([&] { return list->item(3)->isSelected() && list->hasFocus() && shade(3) == blue && shade(2) == QColor(Qt::white); }));
    test::saveScreenshot(dialog, QStringLiteral("fin_posebna_konta_selected"));
    dialog->reject();
}

// In a narrow window each row keeps its four buttons in view and the description gives way, cut
// with an ellipsis; nothing scrolls sideways. In a wide one the texts stand whole.
TEST_F(FinSpecialAccountsDialog, ARowsButtonsStayInViewAndItsTextsGiveWayInANarrowWindow)
{
    for (const int width : {640, 1100}) {
        m_window->resize(width, 900);
        ASSERT_TRUE(waitFor([&] { return m_window->width() == width; }));
        QDialog* dialog = openEditor();
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("finPkList"));
        auto* suggest = dialog->findChild<QPushButton*>(QStringLiteral("finPkSuggest"));
        ASSERT_TRUE(list && suggest);
        ASSERT_TRUE(waitFor([suggest] { return suggest->isVisible(); }));
        QTest::mouseClick(suggest, Qt::LeftButton);
        ASSERT_TRUE(waitFor([list] { return list->count() == 14 && list->itemWidget(list->item(7)) && list->itemWidget(list->item(7))->isVisible(); }));
        EXPECT_LE(dialog->width(), width) << width;
        const QRect view = list->viewport()->rect();
        // Every row's buttons lie whole inside the list's view.
        const auto inView = [&] {
            for (int i = 0; i < 8; ++i)
                for (const char* name : {"finPkInsert", "finPkUp", "finPkDown", "finPkDelete"}) {
                    auto* b = list->findChild<QToolButton*>(QString::fromLatin1(name) + QString::number(i));
                    if (!b || !b->isVisible() || !view.contains(QRect(b->mapTo(list->viewport(), QPoint(0, 0)), b->size())))
                        return false;
                }
            return list->horizontalScrollBar()->maximum() == 0;
        };
        ASSERT_TRUE(waitFor(inView)) << width << ": sideways " << list->horizontalScrollBar()->maximum();
        // Row 8's texts stand left of its buttons, and at 1100 whole.
        QWidget* row = list->itemWidget(list->item(7));
        auto* insert = list->findChild<QToolButton*>(QStringLiteral("finPkInsert7"));
        bool cut = false;
        for (auto* label : row->findChildren<ZuvElidedLabel*>()) {
            EXPECT_LE(label->mapTo(row, QPoint(label->width(), 0)).x(), insert->mapTo(row, QPoint(0, 0)).x()) << width;
            cut = cut || label->isCut();
        }
        if (width == 1100)
            EXPECT_FALSE(cut);
        test::settle();
        test::saveScreenshot(dialog, QStringLiteral("fin_posebna_konta_rows_%1").arg(width));
        dialog->reject();
        ASSERT_TRUE(waitFor([] { return test::visibleTopLevel<QDialog>(QStringLiteral("finPosebnaKontaDialog")) == nullptr; }));
    }
}

} // namespace
