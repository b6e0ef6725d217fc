#include "ui/widgets/zuv_closing_row.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The row stands at the dialog's end, cancelling before confirming; Enter belongs to the
// confirming button only where the dialog wants it so.
TEST(ClosingRow, CancelStandsBeforeConfirmAtTheRowsEnd)
{
    for (const bool confirmIsDefault : {true, false}) {
        QWidget dialog;
        dialog.resize(500, 120);
        auto* column = new QVBoxLayout(&dialog);
        const ZuvClosingRow closing = zuvClosingRow(&dialog, QStringLiteral("Odustani"), QStringLiteral("Sačuvaj"), confirmIsDefault);
        column->addLayout(closing.row);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(closing.cancel->text(), QStringLiteral("Odustani"));
        EXPECT_EQ(closing.confirm->text(), QStringLiteral("Sačuvaj"));
        EXPECT_LT(closing.cancel->geometry().right(), closing.confirm->geometry().left());
        EXPECT_GT(closing.cancel->geometry().left(), dialog.width() / 2) << "both stand at the row's end";
        EXPECT_FALSE(closing.cancel->autoDefault());
        EXPECT_FALSE(closing.cancel->isDefault());
        EXPECT_EQ(closing.confirm->isDefault(), confirmIsDefault);
    }
}

} // namespace
} // namespace zuv
