#include "ui/table/zuv_table_dialogs.h"

#include "ui/desktop/desktop_test_support.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// A dialog that keeps what was chosen in it, as the grid's and the modules' dialogs do.
class ChoosingDialog : public QDialog
{
public:
    QString chosen;
};

// Waits for the dialog, then reads what it chose, as a caller of zuvExecDialog does.
QCoro::Task<void> chooseIn(QPointer<ChoosingDialog> dialog, QWidget* parent, int* code, QString* read, bool* there)
{
    QCoro::Task<int> executing = zuvExecDialog(dialog, parent);
    *code = co_await executing;
    *there = !dialog.isNull();
    if (dialog)
        *read = dialog->chosen;
}

TEST(ExecDialog, TheCallerReadsTheChoiceEvenWhenDeletionsComeFirstAndTheDialogGoesAfter)
{
    const auto window = shownWindow();
    auto* opener = new QPushButton(QStringLiteral("Otvori"), window.get());
    opener->show();
    QPointer<ChoosingDialog> dialog = new ChoosingDialog;
    int code = -1;
    QString read;
    bool there = false;
    QCoro::Task<void> choosing = chooseIn(dialog, opener, &code, &read, &there);
    settle();
    ASSERT_TRUE(dialog && dialog->isVisible());
    dialog->chosen = QStringLiteral("1002");
    dialog->accept();
    // A loaded machine may deliver the queued deletions, the surface's among them, before the
    // caller is resumed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(code, int(QDialog::Accepted));
    EXPECT_TRUE(there) << "the dialog went before its caller could read it";
    EXPECT_EQ(read, QStringLiteral("1002"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "the dialog is deleted once its caller has read it";
}

TEST(ExecDialog, ADialogWhoseWindowClosesIsDeletedWithItAndAnswersRejected)
{
    auto window = shownWindow();
    auto* opener = new QPushButton(QStringLiteral("Otvori"), window.get());
    opener->show();
    QPointer<ChoosingDialog> dialog = new ChoosingDialog;
    int code = -1;
    QString read;
    bool there = true;
    QCoro::Task<void> choosing = chooseIn(dialog, opener, &code, &read, &there);
    settle();
    ASSERT_TRUE(dialog && dialog->isVisible());
    window.reset();
    settle();
    EXPECT_EQ(code, int(QDialog::Rejected));
    EXPECT_FALSE(there);
}

} // namespace
