/*
 * Checks the rights box, which edits three mode values, and the default map behind it. The fixture
 * puts one box into a shown window and records in `changes` and `copies` what its two callbacks
 * deliver. The box tests pass a complete Input to build(), work the widgets as a user would and
 * compare the records. Building the same box again replaces the earlier input.
 */
#include "reports/screens/zuv_document_rights_box.h"

#include "ui/desktop/desktop_test_support.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

TEST(DocumentRightsTest, DefaultsDependOnTheMainOperator)
{
    const DocumentRightsMap all{{QStringLiteral("fin_unpost_mode"), QStringLiteral("A")},
                                {QStringLiteral("rob_unpost_mode"), QStringLiteral("A")},
                                {QStringLiteral("rob_post_gl_mode"), QStringLiteral("A")}};
    EXPECT_EQ(DocumentRights::defaults(QStringLiteral("00")), all);
    // The id is compared exactly, with no trimming or padding: "00 " and " 00" get the "O"
    // defaults just like "01", "0" and an empty id.
    for (const char* id : {"01", "00 ", " 00", "", "0"}) {
        const DocumentRightsMap rights = DocumentRights::defaults(QString::fromLatin1(id));
        EXPECT_EQ(rights.size(), 3) << id;
        for (const QString& mode : rights)
            EXPECT_EQ(mode, QStringLiteral("O")) << id;
    }
}

class DocumentRightsBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = shownWindow(QSize(700, 400));
        box = new DocumentRightsBox(window.get());
        box->show();
        settle();
    }
    DocumentRightsBox::Input input(bool finance, bool goods, bool busy = false)
    {
        DocumentRightsBox::Input in;
        // Each key gets a different value: "A" reads "Sme", "O" reads a text starting with "Sme
        // samo", and "X" has no entry of its own and falls back to "Ne".
        in.rights = {{QStringLiteral("fin_unpost_mode"), QStringLiteral("A")},
                     {QStringLiteral("rob_unpost_mode"), QStringLiteral("X")},
                     {QStringLiteral("rob_post_gl_mode"), QStringLiteral("O")}};
        in.financeEditable = finance;
        in.goodsEditable = goods;
        in.busy = busy;
        in.onChange = [this](const DocumentRightsMap& m) { changes.append(m); };
        in.onCopy = [this] { ++copies; };
        return in;
    }
    std::unique_ptr<QWidget> window;
    DocumentRightsBox* box = nullptr;
    QList<DocumentRightsMap> changes;
    int copies = 0;
};

TEST_F(DocumentRightsBoxTest, UnknownModeShowsNoAndChoosingStoresIt)
{
    box->build(input(true, true));
    EXPECT_EQ(box->choice(QStringLiteral("fin_unpost_mode"))->currentText(), QStringLiteral("Sme"));
    EXPECT_EQ(box->choice(QStringLiteral("rob_unpost_mode"))->currentText(), QStringLiteral("Ne"));
    EXPECT_TRUE(box->choice(QStringLiteral("rob_post_gl_mode"))->currentText().startsWith(QStringLiteral("Sme samo")));
    QComboBox* goods = box->choice(QStringLiteral("rob_unpost_mode"));
    goods->setFocus();
    // The choices run A, O, Ne from index 0, so one step up from "Ne" at index 2 lands on "O" at
    // index 1.
    QTest::keyClick(goods, Qt::Key_Up);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].value(QStringLiteral("rob_unpost_mode")), QStringLiteral("O"));
    // The callback delivers the whole map, so the modes the user did not touch must come through
    // unchanged.
    EXPECT_EQ(changes[0].value(QStringLiteral("fin_unpost_mode")), QStringLiteral("A"));
    // The box keeps no state: the host rebuilds it with the new map.
    auto rebuilt = input(true, true);
    rebuilt.rights = changes[0];
    box->build(rebuilt);
    // `goods` was taken before the second build(), so this also relies on build() keeping its
    // combo boxes.
    EXPECT_EQ(goods->currentIndex(), 1);
    saveScreenshot(box, QStringLiteral("document_rights_box"));
}

TEST_F(DocumentRightsBoxTest, EditableFlagsAndBusy)
{
    // The finance flag governs only fin_unpost_mode; the goods flag governs both rob_ keys.
    // Copying depends on neither of them.
    box->build(input(false, true));
    EXPECT_FALSE(box->choice(QStringLiteral("fin_unpost_mode"))->isEnabled());
    EXPECT_TRUE(box->choice(QStringLiteral("rob_unpost_mode"))->isEnabled());
    EXPECT_TRUE(box->choice(QStringLiteral("rob_post_gl_mode"))->isEnabled());
    EXPECT_TRUE(box->copyButton()->isEnabled());
    QTest::mouseClick(box->copyButton(), Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    // Busy overrides both editable flags and locks copying too.
    box->build(input(true, true, true));
    for (const QString& key : DocumentRights::keys())
        EXPECT_FALSE(box->choice(key)->isEnabled()) << key.toStdString();
    EXPECT_FALSE(box->copyButton()->isEnabled());
    // A disabled button ignores the click, so the count stays at the 1 left by the earlier click.
    QTest::mouseClick(box->copyButton(), Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    auto noCopy = input(true, false);
    // Without a copy callback the button is disabled even though the box is not busy.
    noCopy.onCopy = nullptr;
    box->build(noCopy);
    EXPECT_FALSE(box->copyButton()->isEnabled());
    EXPECT_TRUE(box->choice(QStringLiteral("fin_unpost_mode"))->isEnabled());
    EXPECT_FALSE(box->choice(QStringLiteral("rob_post_gl_mode"))->isEnabled());
}

} // namespace
} // namespace zuv
