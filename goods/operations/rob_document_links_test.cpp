// The document-link rules dialog over the real zuv_server: the rules read, changed and saved, and
// a failed read that leaves nothing to save.

#include "goods/operations/rob_document_links.h"

#include "app/desktop/zuv_native_preview.h"
#include "goods/operations/operations_test_support.h"
#include "app/desktop/zuv_module_settings.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

using namespace zuv;

namespace {

// Checks the default sign and the numbering on plain JSON, without a server or a window.
TEST(RobLinkRows, AMissingSignFollowsRefundsAndCreditNotesAndAStoredOneStays)
{
    // In order: a refund receipt, a credit note, an ordinary invoice, a credit note whose stored
    // "+" must win, and a null sign with a receipt type that does not end in ":1".
    const QJsonArray rules{QJsonObject{{"vrsta", "MP"}, {"fiscal", "P:1"}}, QJsonObject{{"vrsta", "FAK"}, {"erac", "381"}},
                           QJsonObject{{"vrsta", "FAK"}, {"erac", "380"}}, QJsonObject{{"vrsta", "FAK"}, {"erac", "381"}, {"sign", "+"}},
                           QJsonObject{{"vrsta", "OTP"}, {"sign", QJsonValue::Null}, {"fiscal", "P:0"}}};
    int next = 5;
    const QList<QVariantMap> rows = robLinkRows(rules, next);
    QStringList signs;
    for (const QVariantMap& r : rows)
        signs.append(r.value(QStringLiteral("sign")).toString());
    EXPECT_EQ(signs, (QStringList{"-", "-", "+", "+", "+"}));
    EXPECT_EQ(rows[0].value(QStringLiteral("_id")).toInt(), 5);
    // Five rules numbered from 5 take 5 to 9, so the counter is left at 10 for the next row.
    EXPECT_EQ(next, 10);
}

// Adds the lookup of the rules dialog and of its buttons to the shared fixture. The dialog's class
// is local to its source file, so the tests reach it through object names and button texts.
class DocumentLinksDialog : public test::OperationsTest
{
protected:
    // Waits until the dialog exists, not until its rules are read, and returns null when the wait
    // runs out.
    QWidget* dialog() const
    {
        QWidget* d = nullptr;
        waitFor([&] { return (d = window->findChild<QWidget*>(QStringLiteral("robDocumentLinks"))) != nullptr; });
        return d;
    }
    // Finds a button below d by its exact text, or returns null. The name hides the fixture's own
    // `button` member within this class.
    static QPushButton* button(QWidget* d, const QString& text)
    {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

// Follows one dialog through read, preset, added row, two saves and close, and compares with what
// the server then returns.
TEST_F(DocumentLinksDialog, RulesAreReadChangedAndSaved)
{
    auto task = showRobDocumentLinks(window.get(), session());
    QWidget* d = dialog();
    ASSERT_NE(d, nullptr);
    QPushButton* save = button(d, QStringLiteral("Sačuvaj pravila"));
    // The save button needs both a complete read and an idle dialog, so once it is enabled the
    // rows are in the grid.
    ASSERT_TRUE(waitFor([&] { return save->isEnabled(); }));
    auto* table = d->findChild<ZuvTable*>(QStringLiteral("robLinksTable"));
    ASSERT_EQ(table->displayedCount(), 3);
    // The columns count from 0 in the order redraw() lists them: 0 is the document kind, 1 the
    // sign, 2 the retail flag and 3 the e-invoice type.
    EXPECT_EQ(table->cellText(0, 0), QStringLiteral("FAK — Faktura veleprodaje"));
    EXPECT_EQ(table->cellText(0, 3), QStringLiteral("380 — Faktura"));
    EXPECT_EQ(table->cellText(2, 2), QStringLiteral("Da"));
    test::saveScreenshot(d, QStringLiteral("goods_document_links"));

    // The second proposal, one rule more of our own, saved.
    test::click(button(d, QStringLiteral("Predlog 2")));
    ASSERT_TRUE(waitFor([&] { return table->displayedCount() == 5; }));
    // The cell shows the label of the sign, the longer "−", and not the stored "-".
    EXPECT_EQ(table->cellText(3, 1), QStringLiteral("−"));
    test::click(button(d, QStringLiteral("Dodaj")));
    ASSERT_TRUE(waitFor([&] { return table->displayedCount() == 6; }));
    // The save first ends the grid's open line, so the button may still be enabled right after the
    // click: wait for the stored rules, not only for the button.
    const auto storedCount = [] {
        // Asks the server anew on every call, so the count tells what is stored and not what the
        // dialog holds.
        return ZUV_WAIT(robLinksCall(session(), QStringLiteral("read"))).value(QStringLiteral("rules")).toArray().size();
    };
    test::click(save);
    // The button is tested first, so the server is not asked while the dialog is still busy.
    ASSERT_TRUE(waitFor([&] { return save->isEnabled() && storedCount() == 6; }))
        << d->findChild<QLabel*>(QStringLiteral("robLinksError"))->text().toStdString();
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("robLinksError"))->isVisible());
    const QJsonObject stored = ZUV_WAIT(robLinksCall(session(), QStringLiteral("read")));
    EXPECT_EQ(stored.value(QStringLiteral("rules")).toArray().size(), 6);
    // The row number belongs to the dialog; save() leaves it out of the rules it sends.
    EXPECT_FALSE(stored.value(QStringLiteral("rules")).toArray()[0].toObject().contains(QStringLiteral("_id")));

    // A second save goes over the revision the first one gave.
    test::click(button(d, QStringLiteral("Obriši")));
    test::click(save);
    // Five stored rules prove that the deletion and the second save both took effect; without the
    // revision merged from the first reply, the request would carry the one from the opening read.
    ASSERT_TRUE(waitFor([&] { return save->isEnabled() && storedCount() == 5; }))
        << d->findChild<QLabel*>(QStringLiteral("robLinksError"))->text().toStdString();
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("robLinksError"))->isVisible());

    test::click(button(d, QStringLiteral("Zatvori")));
    // The task becomes ready only when the dialog has given its result, so this also checks that
    // closing ends the waiting coroutine.
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
}

// The dialog is 1120 x 600 where the window has room for it; in a narrow window it keeps within
// the window, its buttons whole and in reach.
TEST_F(DocumentLinksDialog, TheDialogTakesItsSizeWhereThereIsRoomAndStaysWithinANarrowWindow)
{
    for (const test::DialogRoomCase& c : test::dialogRoomCases(QSize(1120, 600), QStringLiteral("goods_document_links"))) {
        SCOPED_TRACE(c.shot.toStdString());
        // The window gets its size before the dialog opens, and the wait lets the change arrive
        // first, so the dialog is laid out for this case's room.
        window->resize(c.window);
        ASSERT_TRUE(waitFor([&] { return window->size() == c.window; }));
        auto task = showRobDocumentLinks(window.get(), session());
        QWidget* d = dialog();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(waitFor([&] { return button(d, QStringLiteral("Sačuvaj pravila"))->isEnabled(); }));
        // The exact size is compared just for the cases that name one; the others must merely stay
        // inside the window.
        if (c.drawn)
            EXPECT_EQ(d->size(), *c.drawn);
        EXPECT_TRUE(test::shownInside(d, window.get()));
        for (const QString& text : {QStringLiteral("Dodaj"), QStringLiteral("Zatvori"), QStringLiteral("Sačuvaj pravila")}) {
            QPushButton* b = button(d, text);
            EXPECT_TRUE(test::shownInside(b, window.get())) << text.toStdString();
            // A button narrower than its size hint would cut its text even though it lies within
            // the window.
            EXPECT_GE(b->width(), b->sizeHint().width()) << text.toStdString();
        }
        test::saveScreenshot(window.get(), c.shot);
        test::click(button(d, QStringLiteral("Zatvori")));
        // Each case closes its dialog before the next one opens, because dialog() looks by name
        // and could otherwise find the earlier one.
        ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    }
}

// Opens the dialog for another firm id and checks that after the failed read it can show the
// reason and be closed, but not change or store anything.
TEST_F(DocumentLinksDialog, AFailedReadShowsWhyAndCanNeverSaveAnEmptySet)
{
    const QJsonArray before = ZUV_WAIT(robLinksCall(session(), QStringLiteral("read"))).value(QStringLiteral("rules")).toArray();
    AppSession other = session();
    // Only the copy is changed, so the reads through session() before and after still concern the
    // demo firm.
    other.storedFirmId = QStringLiteral("99999");
    auto task = showRobDocumentLinks(window.get(), other);
    QWidget* d = dialog();
    ASSERT_NE(d, nullptr);
    auto* error = d->findChild<QLabel*>(QStringLiteral("robLinksError"));
    ASSERT_TRUE(waitFor([&] { return error->isVisible(); }));
    EXPECT_FALSE(error->text().isEmpty());
    // Each disabled button has its own cause: no complete read for saving, no catalog for adding,
    // and no presets in the reply. The close button works because the failure has also ended the
    // busy state.
    EXPECT_FALSE(button(d, QStringLiteral("Sačuvaj pravila"))->isEnabled());
    EXPECT_FALSE(button(d, QStringLiteral("Dodaj"))->isEnabled());
    EXPECT_FALSE(button(d, QStringLiteral("Predlog 1"))->isEnabled());
    EXPECT_TRUE(button(d, QStringLiteral("Zatvori"))->isEnabled());
    test::click(button(d, QStringLiteral("Zatvori")));
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    // The demo firm's stored rules stay as they were.
    EXPECT_EQ(ZUV_WAIT(robLinksCall(session(), QStringLiteral("read"))).value(QStringLiteral("rules")).toArray(), before);
}

// The firm settings dialog offers the rules: Enter on "Veze dokumenata" opens them over it, with the
// rules read; another settings group has no such button.
TEST_F(DocumentLinksDialog, TheFirmSettingsDialogOpensTheRules)
{
    // The dialog around the settings pane shown now (the one with the save action).
    const auto settingsDialog = [this]() -> QWidget* {
        // Climbs from the settings pane to the nearest ancestor that contains the save button. A
        // missing pane or button leaves null, and the next poll starts again from the pane.
        QWidget* surface = nullptr;
        waitFor([&] {
            auto* pane = window->findChild<ZuvModuleSettings*>();
            for (surface = pane ? pane->parentWidget() : nullptr;
                 surface && !surface->findChild<QPushButton*>(QStringLiteral("zuvModuleSettingsSave"));)
                surface = surface->parentWidget();
            return surface != nullptr;
        });
        return surface;
    };
    const ZuvDesktopSession desktop = zuvDesktopSession(session());
    auto settings = showZuvModuleSettings(window.get(), desktop, QStringLiteral("global"), QStringLiteral("Osnovni podaci"));
    QWidget* surface = settingsDialog();
    ASSERT_NE(surface, nullptr);
    QPushButton* links = button(surface, QStringLiteral("Veze dokumenata"));
    ASSERT_NE(links, nullptr);
    ASSERT_TRUE(waitFor([&] { return links->isVisible(); }));
    links->setFocus();
    // The key goes to the button itself, so this covers opening the rules by keyboard and not by
    // mouse.
    QTest::keyClick(links, Qt::Key_Return);
    QWidget* d = dialog();
    ASSERT_NE(d, nullptr);
    QPushButton* save = button(d, QStringLiteral("Sačuvaj pravila"));
    ASSERT_TRUE(waitFor([&] { return save->isEnabled(); })) << "the rules were read";
    EXPECT_GE(d->findChild<ZuvTable*>(QStringLiteral("robLinksTable"))->displayedCount(), 1);
    test::saveScreenshot(window.get(), QStringLiteral("goods_document_links_from_settings"));
    test::click(button(d, QStringLiteral("Zatvori")));
    // The settings action keeps no task that could be awaited here, so the end of the dialog is
    // seen by its widget disappearing.
    ASSERT_TRUE(waitFor([&] { return window->findChild<QWidget*>(QStringLiteral("robDocumentLinks")) == nullptr; }));
    QPushButton* closeFirst = button(surface, QStringLiteral("Zatvori"));
    ASSERT_TRUE(waitFor([&] { return closeFirst->isEnabled(); }));
    test::click(closeFirst);
    // The pane must be gone as well: settingsDialog() takes the first pane it finds and could
    // return this one for the next group.
    ASSERT_TRUE(waitFor([&] { return settings.isReady() && window->findChild<ZuvModuleSettings*>() == nullptr; }));

    auto switches = showZuvModuleSettings(window.get(), desktop, QStringLiteral("switches"), QStringLiteral("Prekidači"));
    QWidget* other = settingsDialog();
    ASSERT_NE(other, nullptr);
    // The action is registered for the "global" group, so the "switches" group must not offer it.
    EXPECT_EQ(button(other, QStringLiteral("Veze dokumenata")), nullptr);
    QPushButton* close = button(other, QStringLiteral("Zatvori"));
    ASSERT_TRUE(waitFor([&] { return close->isEnabled(); })) << "the group has loaded";
    test::click(close);
    ASSERT_TRUE(waitFor([&] { return switches.isReady(); }));
}

} // namespace
