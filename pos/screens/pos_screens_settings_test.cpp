// The point-of-sale settings as operator "00" meets them: the registers, the entry parameters and
// barcodes, the shortcut groups and the fiscal communication, over the real zuv_server.

#include "pos/screens/pos_screens_test_fixture.h"
#include "pos/screens/pos_card_drag_look.h"
#include "pos/screens/pos_shortcut_editor.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QFrame>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QGraphicsOpacityEffect>

namespace zuv::pos::screens_test {
namespace {

// Works through the settings dialog tab by tab against a running server and reads the stored
// record back to see what was saved. A dialog is opened from its button or list, changed by
// simulated keys and clicks, and looked up again by object name when it is reopened. A save is
// followed by a new read of the record, so the tests poll for the stored value itself before
// comparing it. Two tests undo changes they made on the server through a scope guard, while the
// one that takes register code 9999 leaves it taken and so has to stay last on the fixture. The
// picture confirmation tests need only a window of their own.
TEST_F(PosScreens, TheMainOperatorAddsARegisterInTheSettingsAndADuplicateCodeIsRefused)
{
    PosWorkspacePage* page = openPage();
    ASSERT_TRUE(page->settingsButton());
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    ZuvTable* cashes = settings->cashes();
    // The two registers 0001 and 0002 are the starting point for what follows: the code proposed
    // for a new one is the next, 0003.
    ASSERT_EQ(cashes->displayedCount(), 2);
    EXPECT_EQ(cashes->cellText(1, 0), QStringLiteral("0002"));
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_registers"));
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(1);
    ASSERT_GE(settings->operators()->displayedCount(), 2);
    EXPECT_EQ(settings->operators()->cellText(0, 2), QStringLiteral("0001, 0002"));
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_sellers"));
    // The registers tab is brought back before adding; a hidden grid could not take the focus that
    // its cell editor needs.
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(0);

    // A new register under a code that is taken: the server's refusal stays in the grid.
    QTest::mouseClick(settings->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([cashes] { return cashes->isRowEditing(); }));
    EXPECT_EQ(cashes->editorText(), QStringLiteral("0003"));
    // With the proposed code selected, the typed "1" replaces it instead of being added to it. The
    // refusal below speaks of 0001, so the short entry has been filled up with zeros to four
    // places.
    cashes->cellEditor()->selectAll();
    type(QStringLiteral("1"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([cashes] { return cashes->editColumn() == 1; })) << cashes->errorText().toStdString();
    type(QStringLiteral("Kasa 3"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([cashes] { return cashes->editColumn() == 2; }));
    key(Qt::Key_Return);
    // The second Enter is given only while the row is still open and has no refusal yet, so that
    // it cannot act on a row that has been answered already.
    if (cashes->isRowEditing() && cashes->errorText().isEmpty())
        key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([cashes] { return !cashes->errorText().isEmpty(); })) << cashes->transientMessage().toStdString();
    EXPECT_EQ(cashes->errorText(), QStringLiteral("Šifra kase 0001 već postoji."));
    // The refused row stays open, so the user can correct the code without typing the name again.
    EXPECT_TRUE(cashes->isRowEditing());
    // The open row is given up first, so that the Escape sent to the dialog afterwards closes the
    // dialog instead of being used up by the grid.
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// The tabs go from the first to the fourth and one back, which tries both directions. They are
// compared by title, so a changed order of tabs would show as well. The grid is given the focus
// first, because only there do its own use of the key and the dialog's compete.
TEST_F(PosScreens, CtrlPageDownAndPageUpTurnTheSettingsTabsFromTheRegisterGrid)
{
    PosWorkspacePage* page = openPage();
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    auto* tabs = settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"));
    ASSERT_TRUE(tabs);
    settings->cashes()->setFocus();
    ASSERT_TRUE(waitUntil([settings] { return settings->cashes()->hasFocus(); }));
    // The grid would take Ctrl+PgDn for its last row; in the settings it turns the tab.
    const auto shownTab = [tabs] { return tabs->tabText(tabs->currentIndex()); };
    key(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return shownTab() == QStringLiteral("Prodavci i prodajna mesta"); })) << shownTab().toStdString();
    key(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return shownTab() == QStringLiteral("Parametri KASE i ZUV.INI"); })) << shownTab().toStdString();
    key(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return shownTab() == QStringLiteral("Prodajna mesta / SIFOJ"); })) << shownTab().toStdString();
    key(Qt::Key_PageUp, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return shownTab() == QStringLiteral("Parametri KASE i ZUV.INI"); })) << shownTab().toStdString();
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// The entry of register 0001 is opened twice: left by Escape to show that the typed 7 is dropped,
// then saved with 0 and price list M. Training mode comes after that and has to wait, since the
// save is followed by a new read of the settings.
TEST_F(PosScreens, TheEntryParametersAndTrainingModeAreSavedFromTheSettings)
{
    PosWorkspacePage* page = openPage();
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(2);
    // The button of register 0001 serves as the sign that the rows of the tab have been made;
    // before that, findChild gives null and the wait goes on.
    ASSERT_TRUE(waitUntil([settings] { return settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posEntry0001")); }));
    zuv::test::runQueuedWork(); // laid out before the picture
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_parameters"));
    QPushButton* other = settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posEntry0001"));
    EXPECT_TRUE(other->isVisible());
    ASSERT_TRUE(other->isEnabled());
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posEntrySettings")) != nullptr; }));
    QDialog* entry = shown<QDialog>(QStringLiteral("posEntrySettings"));
    // "Odustani" before "Sačuvaj", which Enter presses.
    QPushButton* cancelEntry = buttonTitled(entry, u"Odustani");
    QPushButton* saveEntry = buttonTitled(entry, u"Sačuvaj");
    ASSERT_TRUE(cancelEntry && saveEntry);
    ASSERT_TRUE(waitUntil([&] { return cancelEntry->isVisible() && saveEntry->isVisible(); }));
    EXPECT_LT(cancelEntry->mapTo(entry, QPoint(0, 0)).x(), saveEntry->mapTo(entry, QPoint(0, 0)).x());
    EXPECT_TRUE(saveEntry->isDefault());
    // Esc leaves the register's entry as it was.
    QLineEdit* wait = entry->findChild<QLineEdit*>(QStringLiteral("quantity_wait"));
    wait->setText(QStringLiteral("7"));
    QTest::keyClick(wait, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posEntrySettings")) == nullptr; }));
    // A missing key gives an undefined value and toObject() then an empty object, so this chain
    // cannot fail halfway. The "2" shown by the reopened dialog below completes the check.
    EXPECT_NE(settings->state().record()->value(QStringLiteral("entries")).toObject().value(QStringLiteral("0001")).toObject().value(
                  QStringLiteral("quantity_wait")),
              QStringLiteral("7"));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posEntrySettings")) != nullptr; }));
    entry = shown<QDialog>(QStringLiteral("posEntrySettings"));
    // Both pointers are taken from the reopened dialog; those from the closed one may not be used
    // again.
    wait = entry->findChild<QLineEdit*>(QStringLiteral("quantity_wait"));
    EXPECT_EQ(wait->text(), QStringLiteral("2"));
    wait->setText(QStringLiteral("0"));
    entry->findChild<QLineEdit*>(QStringLiteral("price_list"))->setText(QStringLiteral("M"));
    QTest::keyClick(wait, Qt::Key_Return);
    // The end of saving alone would not do, because saving() is also false before the save has
    // begun. The stored value is the string "0", not a number, and is compared as such.
    ASSERT_TRUE(waitUntil([settings] {
        return !settings->state().saving()
            && settings->state().record()->value(QStringLiteral("entries")).toObject().value(QStringLiteral("0001")).toObject().value(
                   QStringLiteral("quantity_wait")) == QStringLiteral("0");
    })) << settings->errorLine()->text().toStdString();
    // What was typed into the field "price_list" is read back here under another key,
    // "effective_price_list".
    EXPECT_EQ(settings->state().record()->value(QStringLiteral("entries")).toObject().value(QStringLiteral("0001")).toObject().value(
                  QStringLiteral("effective_price_list")),
              QStringLiteral("M"));

    auto* training = settings->parametersTab()->findChild<QCheckBox*>(QStringLiteral("posAllowTraining"));
    // A press of Space only toggles the box, so it has to start unticked for training mode to be
    // on afterwards.
    EXPECT_FALSE(training->isChecked());
    // The box stays disabled while the settings are read again after the entry's save.
    ASSERT_TRUE(waitUntil([training] { return training->isEnabled(); }));
    training->setFocus();
    QTest::keyClick(training, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([settings] { return !settings->state().saving() && settings->state().allowTraining(); }))
        << settings->errorLine()->text().toStdString();
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// A firm open for reading only says why nothing can be changed, rather than only disabling it.
// The fiscal settings answer false after "Otkaži" and nothing when their frame is closed otherwise.
TEST_F(PosScreens, TheFiscalSettingsTellCancelFromAFrameClosedOtherwise)
{
    PosWorkspacePage* page = openPage();
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        // The task starts at once and stays suspended while the dialog is open. It is kept in a
        // variable, so that its answer can be collected after the dialog has been closed.
        QCoro::Task<std::optional<bool>> showing =
            showPosFiscalSettings(page, session(), page->repository(), QJsonObject{{QStringLiteral("cash_auto"), 2}});
        PosFiscalSettingsDialog* fiscal = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (fiscal = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"))) && !fiscal->loading(); }));
        // The first way goes through the dialog's own button; the second ends the topmost surface
        // from outside, without the dialog having been asked.
        if (cancel)
            QTest::mouseClick(fiscal->button("Otkaži"), Qt::LeftButton);
        else
            ZuvDialogSurface::topmost(m_window.get())->finish();
        // A task can be moved but not copied. It is handed over here for good, and the next pass
        // of the loop makes another.
        const std::optional<bool> answer = zuv::test::runTask(std::move(showing));
        // An optional holding false and an empty optional are different values, and that
        // difference is the point of the test. Reading the answer with a default of false would
        // make the two ways look the same.
        EXPECT_EQ(answer, cancel ? std::optional<bool>(false) : std::nullopt);
    }
}

// The fiscal settings move by their own title, as by the frame's handle: a drag on "Fiskalna
// komunikacija — kasa" moves the dialog by the drag.
TEST_F(PosScreens, TheFiscalSettingsMoveByTheirTitle)
{
    PosWorkspacePage* page = openPage();
    QCoro::Task<std::optional<bool>> showing =
        showPosFiscalSettings(page, session(), page->repository(), QJsonObject{{QStringLiteral("cash_auto"), 2}});
    PosFiscalSettingsDialog* fiscal = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (fiscal = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"))) && !fiscal->loading(); }));
    auto* title = fiscal->findChild<QLabel*>(QStringLiteral("posDialogTitle"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("Fiskalna komunikacija — kasa")));
    ZuvResizableDialog* frame = nullptr;
    // Climbs from the body to the nearest frame and stops at the first match, because the position
    // that a drag changes is that of the frame's box.
    for (QWidget* w = fiscal; w && !frame; w = w->parentWidget())
        frame = qobject_cast<ZuvResizableDialog*>(w);
    ASSERT_TRUE(frame);
    const QPoint before = frame->box()->pos();
    zuv::test::drag(title, QPoint(60, 40));
    EXPECT_EQ(frame->box()->pos(), before + QPoint(60, 40));
    // Both results are measured from the first position: after (60, 40), a drag by (-100, -20)
    // leaves 60 - 100 = -40 and 40 - 20 = 20.
    zuv::test::drag(title, QPoint(-100, -20));
    EXPECT_EQ(frame->box()->pos(), before + QPoint(-40, 20));
    // keyClick needs a receiver, so the dialog itself takes Escape when no widget has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : fiscal, Qt::Key_Escape);
    const std::optional<bool> answer = zuv::test::runTask(std::move(showing));
    // Escape gives the same answer as "Otkaži": false, not an empty optional.
    EXPECT_EQ(answer, std::optional<bool>(false));
}

TEST_F(PosScreens, TheSettingsOfAReadOnlyFirmSayWhyNothingCanBeChanged)
{
    AppSession readOnly = session();
    // Only this copy of the session is marked as read-only, and the page has to be opened with it
    // for the settings to see the mark.
    readOnly.firmReadOnly = true;
    PosWorkspacePage* page = openPage(readOnly);
    ASSERT_TRUE(page->settingsButton());
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->readOnlyNote()->isVisible());
    EXPECT_EQ(settings->readOnlyNote()->text(), QStringLiteral("Firma je otvorena samo za pregled. Unos prodajnih mesta nije dozvoljen."));
    // The two notes stand for different reasons why adding is off, and only the one that applies
    // is shown. With all register codes used it is the other way round.
    EXPECT_FALSE(settings->codesUsedNote()->isVisible());
    EXPECT_FALSE(settings->addButton()->isEnabled());
    EXPECT_FALSE(settings->retryButton()->isVisible());
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_read_only"));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// The settings as "00" opens them from the page, on the parameters tab.
PosSettingsDialog* openParameters(PosWorkspacePage* page)
{
    PosSettingsDialog* settings = openSettings(page);
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(2);
    // EXPECT is used because this function returns a value, where ASSERT would not compile. A
    // failure is reported and the caller still gets the dialog.
    EXPECT_TRUE(waitUntil([settings] { return settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posBarcode0002")); }));
    zuv::test::runQueuedWork(); // the tab's rows are laid out before a button of theirs is pressed
    return settings;
}

TEST_F(PosScreens, TheBarcodeDialogShowsEachFieldsRefusalAndSavesTheRegistersSettings)
{
    PosWorkspacePage* page = openPage();
    PosSettingsDialog* settings = openParameters(page);
    QPushButton* barcode = settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posBarcode0002"));
    ASSERT_TRUE(barcode->isEnabled());
    barcode->setFocus();
    QTest::keyClick(barcode, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")) != nullptr; }));
    PosBarcodeDialog* dialog = shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Barkod — kasa 0002"));
    EXPECT_EQ(dialog->field(QStringLiteral("prefixes"))->text(), QStringLiteral("27"));
    EXPECT_EQ(dialog->field(QStringLiteral("suggested_quantity"))->text(), QStringLiteral("1.000"));

    // Enter on "Odustani" leaves without saving what was typed.
    const QString threshold = dialog->field(QStringLiteral("threshold"))->text();
    // The text found in the field was kept before this overwrites it, so the reopened dialog can
    // be compared with what was stored without a number written into the test.
    dialog->field(QStringLiteral("threshold"))->setText(QStringLiteral("15"));
    QPushButton* cancel = buttonTitled(dialog, u"Odustani");
    ASSERT_NE(cancel, nullptr);
    // With the focus on this button Enter presses it, and not the one that saves.
    cancel->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")) == nullptr; }));
    barcode->setFocus();
    QTest::keyClick(barcode, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")) != nullptr; }));
    dialog = shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings"));
    EXPECT_EQ(dialog->field(QStringLiteral("threshold"))->text(), threshold);

    // Every field is checked at once; nothing is sent while one fails.
    dialog->field(QStringLiteral("threshold"))->setText(QStringLiteral("81"));
    // The two entries lie just past their limits: 81 where 80 is allowed, and 4 decimals where the
    // message allows 3, the same number as the quantity digits set here.
    dialog->field(QStringLiteral("quantity_digits"))->setText(QStringLiteral("3"));
    dialog->field(QStringLiteral("decimals"))->setText(QStringLiteral("4"));
    QTest::keyClick(dialog->field(QStringLiteral("decimals")), Qt::Key_Return);
    EXPECT_EQ(dialog->fieldError(QStringLiteral("threshold"))->text(), QStringLiteral("Dozvoljeno: 0–80."));
    EXPECT_EQ(dialog->fieldError(QStringLiteral("decimals"))->text(), QStringLiteral("Dozvoljeno: 0–3."));
    // isHidden() asks whether the label itself has been hidden, whatever its parents do. The field
    // that is in order must show no message beside the two refused ones.
    EXPECT_TRUE(dialog->fieldError(QStringLiteral("prefixes"))->isHidden());
    zuv::test::runQueuedWork(); // laid out before the picture
    zuv::test::saveScreenshot(dialog, QStringLiteral("pos_barcode_settings"));
    // The refusal leaves the dialog open with its entries, which can then be corrected and sent by
    // the same dialog.
    ASSERT_NE(shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")), nullptr);

    dialog->field(QStringLiteral("threshold"))->setText(QStringLiteral("14"));
    dialog->field(QStringLiteral("decimals"))->setText(QStringLiteral("2"));
    dialog->field(QStringLiteral("suggested_quantity"))->setText(QStringLiteral("1.5"));
    // The blank after the comma and the comma at the end are dropped, leaving two prefixes, while
    // the # of the second is kept. The quantity 1.5 likewise comes back in a fixed form, as 1.500.
    dialog->field(QStringLiteral("prefixes"))->setText(QStringLiteral("27, #29,"));
    QTest::keyClick(dialog->field(QStringLiteral("prefixes")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")) == nullptr; }));
    // The settings read the saved record again after the dialog closed: wait for it, not only for
    // the end of a load that may not have begun yet.
    const auto storedBarcode = [settings] {
        // Without a record an empty object is returned. Its threshold reads as 0, which is not the
        // 14 waited for, so the wait simply goes on.
        const auto& r = settings->state().record();
        return r ? r->value(QStringLiteral("barcodes")).toObject().value(QStringLiteral("0002")).toObject() : QJsonObject();
    };
    ASSERT_TRUE(waitUntil([settings, &storedBarcode] {
        return !settings->state().loading() && storedBarcode().value(QStringLiteral("threshold")).toInt() == 14;
    })) << settings->errorLine()->text().toStdString();
    const QJsonObject stored = storedBarcode();
    EXPECT_EQ(stored.value(QStringLiteral("threshold")).toInt(), 14);
    EXPECT_EQ(stored.value(QStringLiteral("suggested_quantity")).toString(), QStringLiteral("1.500"));
    EXPECT_EQ(stored.value(QStringLiteral("prefixes")).toArray(), (QJsonArray{"27", "#29"}));
    EXPECT_EQ(stored.value(QStringLiteral("decimals")).toInt(), 2);
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

QByteArray pngFile(QColor colour, int width, int height)
{
    // Makes a PNG of one colour in memory; the buffer writes straight into the returned bytes. The
    // callers choose the sides: a square for the stored picture, 900 x 450 where the scaling to a
    // preview is measured.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Goes down from the settings to the groups and from there to the articles of one group, and saves
// on the way back. Saving the articles changes the list held by the groups dialog; saving the
// groups sends it to the server, and the settings then read it back. Between these the order of
// the cards is changed by dragging, by the menu's move and by keys, so the codes expected at one
// step are the start of the next.
TEST_F(PosScreens, TheGroupEditorMovesCardsByDraggingAcrossPagesAndByKeysAndSavesTheGroup)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The picture folder lies beside the legacy program folder of this test's own settings place.
    zuv::test::ScopedEnv programData("PROGRAMDATA", data.path());
    const QString pictureFile = data.filePath(QStringLiteral("nova.png"));
    {
        // The block ends the life of the file object, which closes the file and writes out what is
        // still buffered before the editor reads it.
        QFile file(pictureFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The picture is larger than the 512 x 512 expected of the stored one, so it has to be
        // scaled down on its way.
        file.write(pngFile(QColor(0x2e, 0x7d, 0x32), 900, 900));
    }
    PosWorkspacePage* page = openPage();
    const QJsonObject before = served(page->repository().call(QStringLiteral("settings/read"), QJsonObject()));
    // The warehouse code is used with its three leading blanks throughout. A trimmed "2" would be
    // another key and give an empty array.
    const QJsonArray originalGroups = before.value(QStringLiteral("shortcuts")).toObject().value(QStringLiteral("   2")).toArray();
    // The demo's groups as they were, for the other tests.
    const auto restore = qScopeGuard([&] {
        // The guard also runs when an ASSERT ends the test early. The revision is read at that
        // moment, because the save made by the test follows the first read, and a revision kept
        // from then could be out of date.
        const QJsonObject now = served(page->repository().call(QStringLiteral("settings/read"), QJsonObject()));
        const QJsonObject arguments{{"warehouse", "   2"}, {"revision", now.value("revision")}, {"groups", originalGroups},
                                    {"view", QJsonObject{{"shortcut_layout", "4x2"}, {"shortcut_image", "auto"}}}};
        served(page->repository().call(QStringLiteral("shortcuts/save"), arguments));
    });

    PosSettingsDialog* settings = openParameters(page);
    // Null until the callback below has been called for an opened editor. The callbacks write to
    // this variable by reference, so it has to outlive them.
    PosGroupArticlesDialog* articles = nullptr;
    // The hooks are set before the groups are opened and are nested, because the editor comes into
    // being only from the groups dialog. They answer in place of the file chooser, the
    // confirmation and the article picker, so no further window has to be operated.
    settings->setGroupsOpened([&articles, pictureFile](PosGroupsDialog* groups) {
        groups->setArticlesOpened([&articles, pictureFile](PosGroupArticlesDialog* editor) {
            articles = editor;
            editor->setFileChooser([pictureFile] { return std::optional<QString>(pictureFile); });
            // Agrees only if the bytes can be read as a picture, which also checks what the editor
            // hands over for confirmation.
            editor->setConfirm([](QByteArray picture) -> QCoro::Task<bool> { co_return !QImage::fromData(picture).isNull(); });
            // The picker offers 1002, which the group already holds; the refusal of a duplicate
            // further down relies on that.
            editor->setPicker([](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1002"); });
        });
    });
    auto* warehouses = settings->parametersTab()->findChild<QListWidget*>(QStringLiteral("posWarehouseShortcuts"));
    ASSERT_TRUE(warehouses);
    // The row is found by the code kept in its user data, so the order of the warehouses does not
    // matter. -1 stays when there is no match and is caught before it is used as an index.
    int row = -1;
    for (int i = 0; i < warehouses->count(); ++i)
        if (warehouses->item(i)->data(Qt::UserRole).toString() == u"   2")
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_TRUE(warehouses->itemWidget(warehouses->item(row))->findChild<QLabel*>(QStringLiteral("posWarehouseConfigured")));
    // Up to five warehouses stand whole in the list, without a scrollbar.
    ASSERT_LE(warehouses->count(), 5);
    EXPECT_TRUE(waitUntil([warehouses] {
        for (int i = 0; i < warehouses->count(); ++i)
            if (!warehouses->viewport()->rect().contains(warehouses->visualItemRect(warehouses->item(i))))
                return false;
        return !warehouses->verticalScrollBar()->isVisible();
    })) << warehouses->count() << " rows in " << warehouses->viewport()->height();
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_shortcut_warehouses"));
    warehouses->setFocus();
    warehouses->setCurrentRow(row);
    QTest::keyClick(warehouses, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosGroupsDialog>(QStringLiteral("posShortcutGroups")) != nullptr; }));
    PosGroupsDialog* groups = shown<PosGroupsDialog>(QStringLiteral("posShortcutGroups"));
    ASSERT_EQ(groups->table()->displayedCount(), 10);
    EXPECT_EQ(groups->table()->cellText(0, 1), QStringLiteral("Najprodavanije"));
    EXPECT_EQ(groups->table()->cellText(0, 2), QStringLiteral("4"));
    // Ten rows are listed whether or not a group has been made for them; the sixth is such an
    // empty place.
    EXPECT_EQ(groups->table()->cellText(5, 1), QString());
    zuv::test::runQueuedWork(); // laid out before the picture
    zuv::test::saveScreenshot(groups, QStringLiteral("pos_shortcut_groups"));

    // A third group named in the table: Enter edits the name, a name over 40 characters stays in its cell.
    ZuvTable* table = groups->table();
    table->setFocus();
    // From the first row, two steps down lead to the third, the one read back below as
    // groups()[2].
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([table] { return table->isRowEditing(); }));
    // 41 characters, one more than the limit named in the message.
    type(QString(41, u'x'));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([table] { return !table->errorText().isEmpty(); }));
    EXPECT_EQ(table->errorText(), QStringLiteral("Najviše 40 znakova."));
    // The refused name is replaced whole. The blanks around the new one are cut off, since the
    // group's title is expected to be just "Pice".
    table->cellEditor()->selectAll();
    type(QStringLiteral("  Pice  "));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([groups] { return groups->groups()[2].title == u"Pice"; })) << table->errorText().toStdString();

    // The articles of the first group, three cards to a page in a small dialog.
    groups->openArticles(0);
    // The null test comes first, because the editor is known only after its callback has run.
    ASSERT_TRUE(waitUntil([&articles] { return articles && articles->isVisible() && !articles->busy() && !articles->loadingPictures(); }));
    // The picture may arrive after its card has been shown, so the first card is polled until it
    // has one.
    ASSERT_TRUE(waitUntil([&articles] { return !articles->cards().isEmpty() && articles->cards()[0]->hasPicture(); }));
    zuv::test::runQueuedWork(); // laid out before the picture
    zuv::test::saveScreenshot(articles, QStringLiteral("pos_group_articles"));
    // The maximum is set together with the size, so that the dialog cannot grow past it again. The
    // three cards to a page, on which the indexes below depend, would otherwise change.
    articles->setMaximumSize(500, 400);
    articles->resize(500, 400);
    ASSERT_TRUE(waitUntil([&articles] { return articles->perPage() == 3 && !articles->loadingPictures(); }));
    // Four articles at three to a page make two pages, with 9099 alone on the second.
    EXPECT_EQ(articles->codes(), (QStringList{"1001", "1002", "1003", "9099"}));
    EXPECT_EQ(articles->pageLabel()->text(), QStringLiteral("Strana 1/2"));
    for (QToolButton* arrow : {articles->previousButton(), articles->nextButton()}) {
        EXPECT_FALSE(arrow->icon().isNull()); // the icon set's arrows
        EXPECT_EQ(arrow->arrowType(), Qt::NoArrow);
    }
    // cards() holds the cards of the current page only, while codes() gives the whole group. An
    // index into one is therefore an index into the other only on the first page.
    ASSERT_EQ(articles->cards().size(), 3);
    ASSERT_TRUE(waitUntil([&articles] { return articles->cards()[0]->hasPicture(); }));
    EXPECT_FALSE(articles->cards()[1]->hasPicture());
    zuv::test::runQueuedWork(); // laid out before the picture
    zuv::test::saveScreenshot(articles, QStringLiteral("pos_group_articles_pages"));

    // 1001 held at the grid's right edge turns to the second page and is dropped on 9099's place.
    QWidget* grid = articles->gridArea();
    // The press alone starts nothing. The move from (20, 20) to (40, 40) is 40 in Manhattan
    // length, well past Qt's usual start distance of 10, and turns it into a drag.
    QTest::mousePress(articles->cards()[0], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(articles->cards()[0], QPoint(40, 40));
    ASSERT_TRUE(articles->dragging());
    // The card follows the pointer, held where it was grabbed, at 0.85; its own cell shows it at
    // 0.25; the card under the pointer is framed in the highlight colour.
    PosArticleCard* source = articles->cards()[0];
    PosArticleCard* target = articles->cards()[1];
    // The cards' geometry is in the coordinates of the grid, the same in which the moves below are
    // sent to it.
    const QPoint overTarget = target->geometry().center();
    QTest::mouseMove(grid, overTarget);
    QLabel* follower = articles->dragLook()->follower();
    ASSERT_TRUE(waitUntil([follower] { return follower->isVisible(); }));
    EXPECT_EQ(follower->size(), source->size());
    // Compared on the screen, since the follower and the grid may have different parents. The
    // point (20, 20) is where the card was pressed.
    EXPECT_EQ(follower->mapToGlobal(QPoint(20, 20)), grid->mapToGlobal(overTarget));
    const QImage lifted = follower->pixmap().toImage();
    // The pixel is taken in the middle, close to the lower edge. The tolerance leaves room for the
    // rounding of alpha to 8 bits: 0.85 x 255 = 216.75 is stored as a whole number.
    EXPECT_NEAR(lifted.pixelColor(lifted.width() / 2, lifted.height() - 4).alphaF(), 0.85, 0.03);
    auto* faded = qobject_cast<QGraphicsOpacityEffect*>(source->graphicsEffect());
    ASSERT_TRUE(faded);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.25);
    QFrame* frame = articles->dragLook()->targetFrame();
    ASSERT_TRUE(waitUntil([frame, target] { return frame->isVisible() && frame->geometry() == target->geometry(); }));
    const QImage framed = grid->grab().toImage();
    // The pixel lies one step inside the target's left edge at half its height, on the frame's
    // line. The grabbed image is in device pixels, so the point is scaled: at a ratio of 2, (11,
    // 50) is read at (22, 100).
    const QColor line = framed.pixelColor(QPoint(target->geometry().left() + 1, overTarget.y()) * framed.devicePixelRatio());
    const QColor highlight = grid->palette().color(QPalette::Highlight);
    // The differences of the three channels are added up, and the sum may reach 24, which allows
    // for a slight blending of the line with what is under it.
    EXPECT_LE(std::abs(line.red() - highlight.red()) + std::abs(line.green() - highlight.green()) + std::abs(line.blue() - highlight.blue()), 24)
        << line.name().toStdString();
    zuv::test::saveScreenshot(articles, QStringLiteral("pos_group_articles_dragging"));
    QTest::mouseMove(grid, QPoint(grid->width() - 10, grid->height() / 2));
    EXPECT_EQ(articles->edgeDirection(), 1);
    // No mouse event is sent during this wait: the page turns while the pointer rests near the
    // edge.
    ASSERT_TRUE(waitUntil([&articles] { return articles->page() == 1; }));
    // cards() now gives the second page, whose first card is 9099. Moving onto it takes the
    // pointer away from the edge, so the direction returns to 0 and no further turn is under way
    // at the release.
    QTest::mouseMove(grid, QPoint(articles->cards()[0]->geometry().center()));
    EXPECT_EQ(articles->edgeDirection(), 0);
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, articles->cards()[0]->geometry().center());
    EXPECT_FALSE(articles->dragging());
    EXPECT_FALSE(follower->isVisible());
    EXPECT_FALSE(frame->isVisible());
    // 1001 is taken out of the first place and put in at the fourth, where 9099 stood; the other
    // three move one place forward.
    EXPECT_EQ(articles->codes(), (QStringList{"1002", "1003", "9099", "1001"}));

    // "Pomeri" from the card menu: arrows exchange places, Esc gives the order back, Enter keeps it.
    articles->setFocus();
    key(Qt::Key_PageUp);
    ASSERT_EQ(articles->page(), 0);
    QTest::mouseClick(articles->cards()[0], Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(waitUntil([] { return shown<QMenu>(QStringLiteral("posGroupArticleMenu")) != nullptr; }));
    QMenu* menu = shown<QMenu>(QStringLiteral("posGroupArticleMenu"));
    QStringList entries;
    for (QAction* a : menu->actions())
        entries.append(a->text());
    EXPECT_EQ(entries, (QStringList{"Ukloni iz grupe", "Izmeni sliku", "Zameni artikal", "Pomeri"}));
    // The entry is triggered by its index, which the comparison of the menu's texts just above has
    // pinned down as "Pomeri".
    menu->actions()[3]->trigger();
    // Triggering an action from code does not close the menu that shows it, so that is done here
    // before the keys go to the editor.
    menu->close();
    ASSERT_EQ(articles->movingIndex(), 0);
    EXPECT_TRUE(articles->moveHint()->isVisible());
    // Saving is off while a card is being moved, so that an order which Escape may still take back
    // cannot be stored.
    EXPECT_FALSE(articles->saveButton()->isEnabled());
    articles->setFocus();
    key(Qt::Key_Right);
    EXPECT_EQ(articles->codes(), (QStringList{"1003", "1002", "9099", "1001"}));
    key(Qt::Key_Escape);
    EXPECT_EQ(articles->codes(), (QStringList{"1002", "1003", "9099", "1001"}));
    // Escape has ended the move only; the editor itself stays open and would need another one.
    EXPECT_NE(shown<PosGroupArticlesDialog>(QStringLiteral("posGroupArticles")), nullptr);
    // The text gives the frame's name and its size. For the editor, which this test has resized,
    // only the name is compared.
    EXPECT_TRUE(posFrameOf(articles).startsWith(u"pos-shortcut-items-settings ")) << posFrameOf(articles).toStdString();
    EXPECT_EQ(posFrameOf(shown<PosGroupsDialog>(QStringLiteral("posShortcutGroups"))), QStringLiteral("pos-shortcut-settings 750x650"));
    articles->beginMove(1);
    key(Qt::Key_PageDown);
    EXPECT_EQ(articles->page(), 1);
    // 1003 went from index 1 on the first page to index 3, the only place on the second, and 1001
    // came back in exchange. The two cards between them in the order, 1002 and 9099, stay where
    // they are.
    EXPECT_EQ(articles->codes(), (QStringList{"1002", "1001", "9099", "1003"}));
    key(Qt::Key_Return);
    EXPECT_FALSE(articles->movingIndex());

    // An article the group holds is not added twice.
    QTest::mouseClick(articles->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&articles] { return !articles->busy(); }));
    EXPECT_EQ(articles->errorLine()->text(), QStringLiteral("Artikal je već u ovoj grupi."));

    // A new picture for 1002: prepared and stored by the server, shown and kept on this workstation.
    articles->changePage(0);
    // The file and the agreement come from the hooks set at the beginning, so this one call runs
    // through to the stored picture.
    articles->changePicture(0);
    ASSERT_TRUE(waitUntil([&articles] { return !articles->busy() && !articles->loadingPictures(); }));
    EXPECT_TRUE(articles->errorLine()->isHidden()) << articles->errorLine()->text().toStdString();
    const QString name = articles->articles()[0].value(QStringLiteral("slika1")).toString();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(articles->cards()[0]->hasPicture());
    // value_or keeps a missing folder from ending the test with an exception; the check that the
    // file exists then reports the path that was tried.
    const QString cached = QDir(posSessionPictureFolder(session()).value_or(QString())).filePath(name);
    ASSERT_TRUE(QFile::exists(cached)) << cached.toStdString();
    // An outside program reads the file, so its format and size are not judged by Qt alone. The
    // program has to be installed: if it cannot start, waitForFinished gives false and the test
    // stops here.
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), cached});
    ASSERT_TRUE(identify.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), QStringLiteral("PNG 512x512"));

    QTest::mouseClick(articles->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosGroupArticlesDialog>(QStringLiteral("posGroupArticles")) == nullptr; }));
    // The new order has so far reached only the groups dialog. It goes to the server with that
    // dialog's own save below.
    ASSERT_TRUE(waitUntil([groups] { return groups->groups()[0].articles == QStringList{"1002", "1001", "9099", "1003"}; }));
    EXPECT_EQ(groups->table()->cellText(0, 2), QStringLiteral("4"));

    // The layout is chosen below the table and saved with the groups.
    groups->layoutChoice()->setCurrentIndex(int(PosShortcutLayout::layoutCodes().indexOf(QStringLiteral("6x3"))));
    // Setting the index from code does not emit activated(), which QComboBox keeps for a choice
    // made by the user, so the signal is emitted by hand.
    emit groups->layoutChoice()->activated(groups->layoutChoice()->currentIndex());
    EXPECT_EQ(groups->layout().layoutCode(), QStringLiteral("6x3"));
    QTest::mouseClick(groups->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosGroupsDialog>(QStringLiteral("posShortcutGroups")) == nullptr; }))
        << groups->errorLine()->text().toStdString();
    // The settings read the saved record again after the dialog closed: wait for it, not only for
    // the end of a load that may not have begun yet.
    const auto savedLayout = [settings] {
        // An absent record gives an empty string, which differs from the layout waited for and
        // lets the wait go on.
        const auto& r = settings->state().record();
        return r ? r->value(QStringLiteral("shortcut_views")).toObject().value(QStringLiteral("   2")).toObject().value(
                       QStringLiteral("shortcut_layout")).toString()
                 : QString();
    };
    ASSERT_TRUE(waitUntil([settings, &savedLayout] { return !settings->state().loading() && savedLayout() == u"6x3"; }))
        << savedLayout().toStdString();
    // The optional may be dereferenced here, because the wait above has ended only with a record
    // present. The copy keeps the values below from one and the same reading.
    const QJsonObject record = *settings->state().record();
    const QJsonArray saved = record.value(QStringLiteral("shortcuts")).toObject().value(QStringLiteral("   2")).toArray();
    EXPECT_EQ(saved[0].toObject().value(QStringLiteral("articles")).toArray(), (QJsonArray{"1002", "1001", "9099", "1003"}));
    EXPECT_EQ(saved[2].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Pice"));
    EXPECT_EQ(record.value(QStringLiteral("shortcut_views")).toObject().value(QStringLiteral("   2")).toObject().value(
                  QStringLiteral("shortcut_layout")),
              QStringLiteral("6x3"));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// A dragged card takes the place of the card it is dropped on; a drop on itself, a drag by the
// secondary button and a drag given up by Esc leave the order as it was, and the next drag works.
TEST_F(PosScreens, ADroppedCardTakesTheTargetsPlaceAndEscOrTheWrongButtonMovesNothing)
{
    PosWorkspacePage* page = openPage();
    // The editor is built directly, without the dialogs that lead to it, and nothing is saved. The
    // order therefore changes only inside it, and no demo data have to be put back.
    auto editor = std::make_unique<PosGroupArticlesDialog>(page->repository(), QStringLiteral("Najprodavanije"),
                                                           QStringList{"1001", "1002", "1003", "9099"},
                                                           PosShortcutLayout::from(QJsonObject{{"shortcut_layout", "4x2"}}), std::nullopt);
    PosGroupArticlesDialog* articles = editor.get();
    articles->resize(900, 600);
    articles->show();
    ASSERT_TRUE(waitUntil([articles] { return articles->loaded() && !articles->busy() && !articles->loadingPictures(); }));
    ASSERT_TRUE(waitUntil([articles] { return articles->cards().size() == 4; }));
    QWidget* grid = articles->gridArea();
    // The card is looked up at each call, because the same cell can hold another card after a
    // drop.
    const auto centre = [articles](int cell) { return articles->cards()[cell]->geometry().center(); };
    const auto lift = [articles](int cell) {
        QTest::mousePress(articles->cards()[cell], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::mouseMove(articles->cards()[cell], QPoint(40, 40));
    };
    // The move and the release go to the grid, while the press went to the card, just as the
    // pointer leaves the card it has lifted.
    const auto drag = [&](int from, int to) {
        lift(from);
        EXPECT_TRUE(articles->dragging());
        QTest::mouseMove(grid, centre(to));
        QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, centre(to));
        EXPECT_FALSE(articles->dragging());
    };

    // The cases run in order on the same editor, so each expected order is also the start of the
    // next case.
    struct Case
    {
        int from;
        int to;
        QStringList after;
    };
    // From 1001, 1002, 1003, 9099 the first drag takes out 1001 and puts it in at index 2. From
    // that order the second takes 9099 from index 3 and puts it in at index 1, which moves 1003
    // and 1001 one place on.
    const Case cases[] = {
        {0, 2, {"1002", "1003", "1001", "9099"}}, // onto a later card: after it
        {3, 1, {"1002", "9099", "1003", "1001"}}, // onto an earlier card: before it
        {1, 1, {"1002", "9099", "1003", "1001"}}, // onto itself: refused
    };
    for (const Case& c : cases) {
        drag(c.from, c.to);
        EXPECT_EQ(articles->codes(), c.after) << c.from << " onto " << c.to;
    }

    // The secondary button starts no drag.
    QTest::mousePress(articles->cards()[0], Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(articles->cards()[0], QPoint(60, 60));
    EXPECT_FALSE(articles->dragging());

    // Esc while dragging: the drop does nothing and the editor stays open.
    lift(0);
    ASSERT_TRUE(articles->dragging());
    // The pointer is over another card when Escape comes, so the release there would count as a
    // drop if the drag were still on.
    QTest::mouseMove(grid, centre(3));
    QTest::keyClick(articles, Qt::Key_Escape);
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, centre(3));
    EXPECT_FALSE(articles->dragging());
    EXPECT_TRUE(articles->isVisible());
    EXPECT_EQ(articles->codes(), (QStringList{"1002", "9099", "1003", "1001"}));
    // Shows that the abandoned drag has left nothing behind: 1002 moves from the first place to
    // the last and the other three close up.
    drag(0, 3);
    EXPECT_EQ(articles->codes(), (QStringList{"9099", "1003", "1001", "1002"}));
}

// A group that holds a code twice: a card moves the first place of its code onto the first place of
// the target's code, and a card of the same code takes no drop.
TEST_F(PosScreens, AGroupHoldingACodeTwiceMovesItsFirstPlaceAndRefusesTheSameCode)
{
    PosWorkspacePage* page = openPage();
    auto editor = std::make_unique<PosGroupArticlesDialog>(page->repository(), QStringLiteral("Najprodavanije"),
                                                           QStringList{"1001", "1002", "1003", "1001"},
                                                           PosShortcutLayout::from(QJsonObject{{"shortcut_layout", "4x2"}}), std::nullopt);
    PosGroupArticlesDialog* articles = editor.get();
    articles->resize(900, 600);
    articles->show();
    ASSERT_TRUE(waitUntil([articles] { return articles->loaded() && !articles->busy() && !articles->loadingPictures(); }));
    ASSERT_TRUE(waitUntil([articles] { return articles->cards().size() == 4; }));
    QWidget* grid = articles->gridArea();
    const auto drag = [&](int from, int to) {
        QTest::mousePress(articles->cards()[from], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::mouseMove(articles->cards()[from], QPoint(40, 40));
        // A failed ASSERT leaves only this lambda. The test itself goes on to the comparison of
        // the codes, which then reports what the order was.
        ASSERT_TRUE(articles->dragging());
        const QPoint at = articles->cards()[to]->geometry().center();
        QTest::mouseMove(grid, at);
        QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, at);
    };
    // The first and the last card both stand for 1001, so this drop has the same code on both
    // sides and is refused.
    drag(3, 0);
    EXPECT_EQ(articles->codes(), (QStringList{"1001", "1002", "1003", "1001"}));
    // The dragged card is the last one, but its code is found first at index 0. That place is
    // moved to index 1, the place of 1002, and the second 1001 stays at the end.
    drag(3, 1);
    EXPECT_EQ(articles->codes(), (QStringList{"1002", "1001", "1003", "1001"}));
}

// The steps build on one another: the device gets a PIN and a blocked channel, the dialog tests
// the PIN, reads the device's parameters, lifts the block and saves. It is then opened a second
// time, because only there can it be seen that the PIN was kept.
TEST_F(PosScreens, TheFiscalSettingsTestThePinShowTheDeviceUnblockTheChannelAndKeepThePinSealed)
{
    // Posts to one of the server's fault paths for the register numbered 2 and gives back the HTTP
    // status. The body is taken by value, so the common keys can be added to it.
    const auto fault = [](const char* path, QJsonObject body) {
        body.insert("firm_id", ZuvServerProcess::demoFirmId());
        body.insert("pos_god", "2026");
        body.insert("cash_auto", 2);
        return zuv::test::call("POST", QUrl(s_server->url() + QString::fromLatin1(path)), body, server::test::login(*s_server)).status;
    };
    // PIN and block are set up before the dialog opens, so that both are in place when it first
    // reads the register's state.
    ASSERT_EQ(fault("/__faults/pos-device-pin", {{"pin", "4321"}}), 200);
    ASSERT_EQ(fault("/__faults/pos-channel-block", {}), 200);
    PosWorkspacePage* page = openPage();
    // Runs even if an ASSERT ends the test early. It uses the page, which must still exist then,
    // and the order inside is free: one call is about the device, the other about the stored
    // settings.
    const auto restore = qScopeGuard([&] {
        fault("/__faults/pos-device-pin", {{"pin", ""}});
        const QJsonObject read = served(page->repository().call(QStringLiteral("fiscal/cash/read"), QJsonObject{{"cash_auto", 2}}));
        // The configuration is sent back as it was read, together with its current revision, and
        // only the PIN is asked to be removed. A save built from nothing would lack the other
        // settings.
        QJsonObject clear = read.value("config").toObject();
        clear.insert("cash_auto", 2);
        clear.insert("revision", read.value("revision"));
        clear.insert("clear_pin", true);
        clear.insert("pin", "");
        served(page->repository().call(QStringLiteral("fiscal/cash/save"), clear));
    });
    PosSettingsDialog* settings = openParameters(page);
    QPushButton* open = settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posFiscal0002"));
    ASSERT_TRUE(open && open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* d = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"));
        return d && !d->loading();
    }));
    PosFiscalSettingsDialog* fiscal = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"));
    EXPECT_EQ(posFrameOf(fiscal), QStringLiteral("pos-fiscal-settings 780x680"));
    EXPECT_EQ(fiscal->titleLabel()->text(), QStringLiteral("Fiskalna komunikacija — kasa 0002"));
    EXPECT_EQ(fiscal->field("timeout")->text(), QStringLiteral("20"));
    EXPECT_EQ(fiscal->field("expected_uid")->text(), QStringLiteral("EF56GH78"));
    EXPECT_EQ(fiscal->pinNote()->text(), QStringLiteral("Unesite PIN od četiri cifre."));
    ASSERT_TRUE(fiscal->blockSection()->isVisible());
    zuv::test::runQueuedWork(); // laid out before the picture
    zuv::test::saveScreenshot(fiscal, QStringLiteral("pos_fiscal_settings"));

    // The PIN test: a wrong PIN is told, the right one confirmed. Only digits go in, four at most.
    QLineEdit* pin = fiscal->field("pin");
    pin->setFocus();
    // The letter is not accepted, and the fifth digit, 5, no longer fits: of "11a115" the field
    // keeps 1111, which differs from the device's 4321.
    QTest::keyClicks(pin, QStringLiteral("11a115"));
    EXPECT_EQ(pin->text(), QStringLiteral("1111"));
    QTest::mouseClick(fiscal->button("Test"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->infoLine()->isVisible(); }));
    EXPECT_EQ(fiscal->infoLine()->text(), QStringLiteral("PIN bezbednosnog elementa nije ispravan."));
    pin->setText(QStringLiteral("4321"));
    QTest::mouseClick(fiscal->button("Test"), Qt::LeftButton);
    // The line is already visible from the first test, so visibility would end this wait too
    // early. The new text is what tells that the second answer has come.
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->infoLine()->text() == QStringLiteral("PIN je ispravan."); }));

    // The device's parameters fill an empty UID field.
    fiscal->field("expected_uid")->clear();
    QTest::mouseClick(fiscal->button("Parametri kase"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return fiscal->parametersDialog() && fiscal->parametersDialog()->isVisible(); }));
    // The field showed the same UID on opening and was cleared just before, so the value can only
    // have come from the device's parameters.
    EXPECT_EQ(fiscal->field("expected_uid")->text(), QStringLiteral("EF56GH78"));
    QDialog* parameters = fiscal->parametersDialog();
    EXPECT_EQ(posFrameOf(parameters), QStringLiteral("pos-fiscal-device-parameters 820x650"));
    EXPECT_EQ(parameters->findChild<QLabel*>(QStringLiteral("posParameter_isPinRequired"))->text(), QStringLiteral("Da"));
    zuv::test::runQueuedWork(); // laid out before the picture
    zuv::test::saveScreenshot(parameters, QStringLiteral("pos_fiscal_parameters"));
    // The device's tax rates in the program's grid: label, rate at the right, category.
    auto* tabs = parameters->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // The rates stand on the second tab; the table is waited for until it is visible and has rows.
    tabs->setCurrentIndex(1);
    auto* rates = parameters->findChild<ZuvTable*>(QStringLiteral("posTaxRates"));
    ASSERT_NE(rates, nullptr);
    ASSERT_TRUE(waitUntil([rates] { return rates->isVisible() && rates->displayedCount() > 0; }));
    QStringList titles;
    for (const ZuvTableColumn& column : rates->config().columns)
        titles << column.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Oznaka"), QStringLiteral("Stopa %"), QStringLiteral("Kategorija")}));
    EXPECT_FALSE(rates->cellText(0, 1).isEmpty());
    zuv::test::saveScreenshot(parameters, QStringLiteral("pos_fiscal_tax_rates"));
    QTest::keyClick(parameters, Qt::Key_Escape);
    // The accessor gives null again after closing, so the pointer taken from it earlier may not be
    // used beyond this line.
    ASSERT_TRUE(waitUntil([fiscal] { return fiscal->parametersDialog() == nullptr; }));

    // Unblocking waits for the confirmation that the cause was removed.
    EXPECT_FALSE(fiscal->button("Odblokiraj fiskalni kanal")->isEnabled());
    // The tick is what enables the button; the two checks around this line show it off before and
    // on after.
    fiscal->check("verified")->click();
    ASSERT_TRUE(fiscal->button("Odblokiraj fiskalni kanal")->isEnabled());
    QTest::mouseClick(fiscal->button("Odblokiraj fiskalni kanal"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->infoLine()->text() == QStringLiteral("Fiskalni kanal je odblokiran."); }))
        << fiscal->errorLine()->text().toStdString();
    EXPECT_FALSE(fiscal->blockSection()->isVisible());

    // The server refuses a time-out outside 15 to 120; the dialog keeps what was typed.
    fiscal->field("timeout")->setText(QStringLiteral("200"));
    QTest::mouseClick(fiscal->button("Sačuvaj"), Qt::LeftButton);
    // The dialog is still open here with its entry, so only the wrong number has to be replaced
    // before the next save.
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->errorLine()->isVisible(); }));
    EXPECT_EQ(fiscal->errorLine()->text(), QStringLiteral("Timeout uređaja: Dozvoljeno: 15–120."));
    fiscal->field("timeout")->setText(QStringLiteral("30"));
    fiscal->field("input_folder")->setText(QStringLiteral("fisk/IN"));
    QTest::mouseClick(fiscal->button("Sačuvaj"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings")) == nullptr; }))
        << fiscal->errorLine()->text().toStdString();

    // Opened again: the PIN is kept (sealed on the server) and the eye shows it to "00".
    ASSERT_TRUE(waitUntil([open] { return open->isEnabled(); }));
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* d = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"));
        return d && !d->loading();
    }));
    fiscal = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"));
    EXPECT_EQ(fiscal->field("timeout")->text(), QStringLiteral("30"));
    EXPECT_EQ(fiscal->pinNote()->text(), QStringLiteral("PIN je sačuvan. Oko prikazuje PIN; novi unos ga menja."));
    // The field's text stays empty although a PIN is kept. The PIN appears only as the
    // placeholder, as dots or as digits, so text in the field can stand for a new entry.
    EXPECT_EQ(fiscal->field("pin")->text(), QString());
    EXPECT_EQ(fiscal->field("pin")->placeholderText(), QStringLiteral("••••"));
    QTest::mouseClick(fiscal->eyeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->field("pin")->placeholderText() == QStringLiteral("4321"); }));
    // Hiding is expected at once, without a wait. Showing is waited for above, because the dialog
    // may be busy until the PIN has come.
    QTest::mouseClick(fiscal->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(fiscal->field("pin")->placeholderText(), QStringLiteral("••••"));
    QTest::mouseClick(fiscal->button("Otkaži"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings")) == nullptr; }));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// The warehouse list of the parameters tab: the shown one of its parent row (a rebuilt one replaces it).
QListWidget* shownWarehouseList(PosSettingsDialog* settings)
{
    QListWidget* shown = nullptr;
    int count = 0;
    // Hidden lists are counted too, while only a visible one is remembered.
    for (QListWidget* list : settings->parametersTab()->findChildren<QListWidget*>(QStringLiteral("posWarehouseShortcuts"))) {
        ++count;
        if (list->isVisible())
            shown = list;
    }
    // Null unless exactly one list exists. While a replaced list has not been deleted yet there
    // are two, and callers that poll go on waiting instead of measuring the wrong one.
    return count == 1 ? shown : nullptr;
}

// The list stands at the left in 30 % of its row however often the record is read again.
TEST_F(PosScreens, TheWarehouseListKeepsTheLeftThirtyPercentAcrossReloads)
{
    PosWorkspacePage* page = openPage();
    PosSettingsDialog* settings = openParameters(page);
    ASSERT_TRUE(waitUntil([settings] { return shownWarehouseList(settings) != nullptr; }));
    const auto placed = [settings] {
        QListWidget* list = shownWarehouseList(settings);
        if (!list)
            return false;
        // The share is reckoned from the width of the list's parent row. Multiplying before
        // dividing matters with whole numbers, as 3 / 10 alone would be 0; a row of 1000 gives
        // 300, with 298 to 302 allowed.
        const int row = list->parentWidget()->width();
        return list->x() == 0 && std::abs(list->width() - row * 3 / 10) <= 2;
    };
    // Describes the place for the failure message. It copes with a missing list, since that is one
    // of the reasons why the wait can run out.
    const auto where = [settings] {
        QListWidget* list = shownWarehouseList(settings);
        return list ? QStringLiteral("%1 + %2 of %3").arg(list->x()).arg(list->width()).arg(list->parentWidget()->width()).toStdString()
                    : std::string("no single list");
    };
    ASSERT_TRUE(waitUntil(placed)) << where();
    auto* training = settings->parametersTab()->findChild<QCheckBox*>(QStringLiteral("posAllowTraining"));
    // Each change of the box writes and reads the record again: the list is made anew twice a time.
    const bool before = settings->state().allowTraining();
    // The box is switched over and back again, so the training mode ends as it was found.
    for (const bool on : {!before, before}) {
        ASSERT_TRUE(waitUntil([training] { return training->isEnabled(); }));
        training->setFocus();
        QTest::keyClick(training, Qt::Key_Space);
        // The wait covers the write and the read after it, and the value as well, because both
        // flags are also false before the save has begun.
        ASSERT_TRUE(waitUntil([settings, on] { return !settings->state().saving() && !settings->state().loading() && settings->state().allowTraining() == on; }))
            << settings->errorLine()->text().toStdString();
    }
    ASSERT_TRUE(waitUntil(placed)) << where();
    QListWidget* list = shownWarehouseList(settings);
    for (int i = 0; i < list->count(); ++i) {
        auto* name = list->itemWidget(list->item(i))->findChild<ZuvElidedLabel*>(QStringLiteral("posWarehouseName"));
        ASSERT_TRUE(name);
        // The tooltip carries the whole text, so equality with the shown text means that nothing
        // was cut.
        EXPECT_EQ(name->shownText(), list->item(i)->toolTip()) << "a short name is shown whole";
    }
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_warehouses_after_reloads"));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// A name longer than its row is cut with an ellipsis and given whole in the row's tooltip; a
// warehouse with shortcuts carries the check mark.
TEST_F(PosScreens, ALongWarehouseNameIsCutWithAnEllipsis)
{
    const QString longName = QStringLiteral("Veleprodajni magacin robe široke potrošnje u industrijskoj zoni");
    QWidget* host = m_window.get();
    // The list is built directly with a single warehouse. Its code, " 7", is given again in the
    // second list, that of the warehouses with shortcuts, and has to match with its blank.
    QListWidget* list = posWarehouseShortcutList(host, {QJsonObject{{"sifra", " 7"}, {"naziv", longName}}}, {QStringLiteral(" 7")}, {});
    host->layout()->addWidget(list);
    // The width is fixed well below what the long name needs, so that it is cut whatever the size
    // of the window.
    list->setFixedWidth(260);
    list->show();
    auto* name = list->itemWidget(list->item(0))->findChild<ZuvElidedLabel*>(QStringLiteral("posWarehouseName"));
    ASSERT_TRUE(name);
    ASSERT_TRUE(waitUntil([name] { return name->isVisible() && name->isCut(); }));
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
    // The tooltip shows the code without its leading blank, before the uncut name.
    EXPECT_EQ(list->item(0)->toolTip(), QStringLiteral("7 — ") + longName);
    QLabel* mark = list->itemWidget(list->item(0))->findChild<QLabel*>(QStringLiteral("posWarehouseConfigured"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->toolTip(), QStringLiteral("Ima definisane skraćenice"));
    // The mark is drawn in green at the row's end, inside the list.
    EXPECT_LE(mark->mapTo(list, QPoint(mark->width(), 0)).x(), list->width());
    const QImage picture = mark->grab().toImage();
    bool green = false;
    // The search stops at the first pixel that is clearly green: over 100, and more than 40 above
    // both red and blue. A pixel of (46, 125, 50) passes, since 125 is above 86 and 90; a grey one
    // has equal channels and does not.
    for (int y = 0; y < picture.height() && !green; ++y)
        for (int x = 0; x < picture.width() && !green; ++x) {
            const QColor c = picture.pixelColor(x, y);
            green = c.green() > 100 && c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    EXPECT_TRUE(green);
    zuv::test::saveScreenshot(list, QStringLiteral("pos_warehouse_long_name"));
}

// The settings take the window's width less 100 and its height less 200, within their bounds.
TEST_F(PosScreens, TheSettingsDialogFollowsTheWindowItOpensOver)
{
    // 1400 x 950 would give 1300 x 750 and is held to 1250 x 650, while 900 x 700 gives 800 x 500
    // unchanged. 640 x 480 gives a width of 540 and a height of 280, which is raised to 320.
    const struct
    {
        QSize window;
        QSize dialog;
    } cases[] = {{QSize(1400, 950), QSize(1250, 650)}, {QSize(900, 700), QSize(800, 500)}, {QSize(640, 480), QSize(540, 320)}};
    for (const auto& c : cases) {
        m_window->resize(c.window);
        ASSERT_TRUE(waitUntil([this, &c] { return m_window->size() == c.window; }));
        // The page and its settings are opened anew for each size, after the window has taken it,
        // because the size is checked for the dialog as it opens.
        PosWorkspacePage* page = openPage();
        PosSettingsDialog* settings = openSettings(page);
        ASSERT_TRUE(settings);
        ASSERT_TRUE(waitUntil([settings, &c] { return settings->size() == c.dialog; }))
            << c.window.width() << ": " << settings->width() << " x " << settings->height();
        zuv::test::runQueuedWork();
        zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_over_%1").arg(c.window.width()));
        // The warehouse list keeps its 30 % in the narrow dialog too, its names cut where they must be.
        settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(2);
        ASSERT_TRUE(waitUntil([settings] {
            QListWidget* list = shownWarehouseList(settings);
            // The list is looked up at each poll and not kept, as it may be replaced while the tab
            // is loading.
            return list && list->isVisible() && std::abs(list->width() - list->parentWidget()->width() * 3 / 10) <= 2;
        }));
        zuv::test::runQueuedWork();
        zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_parameters_over_%1").arg(c.window.width()));
        QTest::keyClick(settings, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
        // The page is deleted at the end of the pass, so that the next one opens into a window
        // without the old page.
        delete page;
    }
}

// Last in this program: it takes the register code 9999, after which no code is free.
TEST_F(PosScreens, WithEveryRegisterCodeTakenTheSettingsSaySoAndAddNone)
{
    PosWorkspacePage* page = openPage();
    const QJsonObject warehouses = served(page->repository().call(QStringLiteral("settings/read")));
    // A register needs a warehouse that exists, so the code of the first one in the settings is
    // taken and used for both warehouse fields below.
    const QString sifoj = warehouses.value(QStringLiteral("warehouses")).toArray().first().toObject().value(QStringLiteral("sifra")).toString();
    // The revision comes from the same read as the warehouse, so the request fits the state it was
    // built on.
    const QJsonObject row{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"source", "SEF"},
                          {"kasa_id", "9999"}, {"naziv", "Poslednja kasa"}, {"sifoj", sifoj}, {"rob_sifoj", sifoj},
                          {"revision", warehouses.value(QStringLiteral("revision"))}};
    // The register is saved by a direct request and not through the grid, before the settings are
    // opened, so that the dialog finds the last code taken on its first read.
    const auto saved = zuv::test::call("POST", QUrl(s_server->url() + QStringLiteral("/auto-posting/pos/cash/save")), row,
                                       server::test::login(*s_server));
    ASSERT_EQ(saved.status, 200);
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->codesUsedNote()->isVisible());
    EXPECT_EQ(settings->codesUsedNote()->text(), QStringLiteral("Iskorišćene su šifre kasa od 0001 do 9999."));
    // The firm is open for writing here, so the read-only note has to stay away and the used codes
    // are the only reason given.
    EXPECT_FALSE(settings->readOnlyNote()->isVisible());
    EXPECT_FALSE(settings->addButton()->isEnabled());
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_codes_used"));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// "SLIKA1 artikla": the prepared picture fitted into 320 x 320, "Sačuvaj sliku u šifarniku" keeps
// it, and a press beside the dialog closes it without an answer.
// A group holds at most 500 articles: "+ Dodaj" is offered up to the 499th and not with the 500th.
TEST_F(PosScreens, AGroupOfFiveHundredArticlesOffersNoMoreAdding)
{
    PosWorkspacePage* page = openPage();
    // The two counts lie on either side of the limit, so the same steps show the button on at 499
    // and off at 500.
    for (const int count : {499, 500}) {
        QStringList codes;
        // Makes distinct codes filled with zeros to four digits, from X0001 to X0499 or X0500, so
        // that no code is in the group twice.
        for (int i = 0; i < count; ++i)
            codes.append(QStringLiteral("X%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        auto* articles = new PosGroupArticlesDialog(page->repository(), QStringLiteral("Puna grupa"), codes, PosShortcutLayout(), std::nullopt,
                                                    m_window.get());
        // The dialog deletes itself on closing, so the pointer may not be used after close(). The
        // wait that follows goes by the object name for that reason.
        articles->setAttribute(Qt::WA_DeleteOnClose);
        articles->show();
        ASSERT_TRUE(waitUntil([articles] { return articles->loaded() && !articles->busy() && !articles->loadingPictures(); })) << count;
        EXPECT_EQ(articles->codes().size(), count);
        EXPECT_EQ(articles->addButton()->isEnabled(), count < 500) << count;
        // A full group can still be saved; the limit only stops further adding.
        EXPECT_TRUE(articles->saveButton()->isEnabled()) << count;
        articles->close();
        ASSERT_TRUE(waitUntil([] { return shown<PosGroupArticlesDialog>(QStringLiteral("posGroupArticles")) == nullptr; })) << count;
    }
}

TEST(PosPictureConfirm, APressBesideTheDialogClosesItUnanswered)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto dialogShown = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == u"posPictureConfirm" && w->isVisible())
                return true;
        return false;
    };
    for (const bool keep : {true, false}) {
        // The optional holds the task while the dialog is open. Its content is moved out when the
        // answer is read, and the next pass starts with a new one.
        std::optional<QCoro::Task<bool>> asking;
        asking.emplace(posConfirmPicture(&window, pngFile(QColor(0x2e, 0x7d, 0x32), 900, 450)));
        ASSERT_TRUE(QTest::qWaitFor(dialogShown, 10000));
        auto* preview = window.findChild<QLabel*>(QStringLiteral("posPicturePreview"));
        ASSERT_NE(preview, nullptr);
        // The longer side is brought to 320 and the other keeps the proportion: 450 x 320 / 900 =
        // 160.
        EXPECT_EQ(preview->pixmap().size(), QSize(320, 160));
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(&window);
        ASSERT_NE(surface, nullptr);
        if (keep) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return buttonTitled(surface, u"Sačuvaj sliku u šifarniku")->isVisible(); }, 10000));
            zuv::test::saveScreenshot(&window, QStringLiteral("pos_picture_confirm"));
            QPushButton* save = buttonTitled(surface, u"Sačuvaj sliku u šifarniku");
            ASSERT_NE(save, nullptr);
            save->click();
        } else {
            // The press goes to the surface itself, near its corner and so beside the dialog.
            QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogShown(); }, 10000)) << keep;
        // The loop variable is both the way taken and the answer expected: keeping gives true, a
        // press beside the dialog gives false.
        EXPECT_EQ(ZUV_WAIT(std::move(*asking)), keep);
    }
}

// "Odustani" stands before "Sačuvaj sliku u šifarniku"; Enter keeps the picture, Esc does not.
TEST(PosPictureConfirm, CancelComesFirstEnterKeepsAndEscDeclines)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The return type is written out because the two returns, a widget and nullptr, would
    // otherwise be deduced as different types.
    const auto shownDialog = []() -> QWidget* {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == u"posPictureConfirm" && w->isVisible())
                return w;
        return nullptr;
    };
    for (const bool keep : {true, false}) {
        std::optional<QCoro::Task<bool>> asking;
        asking.emplace(posConfirmPicture(&window, pngFile(QColor(0x2e, 0x7d, 0x32), 900, 450)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownDialog() != nullptr; }, 10000));
        QWidget* dialog = shownDialog();
        QPushButton* cancel = buttonTitled(dialog, u"Odustani");
        QPushButton* save = buttonTitled(dialog, u"Sačuvaj sliku u šifarniku");
        ASSERT_TRUE(cancel && save);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->isVisible() && save->isVisible(); }, 10000));
        // Both places are mapped to the dialog, since x() alone is relative to each button's
        // parent.
        EXPECT_LT(cancel->mapTo(dialog, QPoint(0, 0)).x(), save->mapTo(dialog, QPoint(0, 0)).x());
        EXPECT_TRUE(save->isDefault());
        EXPECT_TRUE(QTest::qWaitFor([&] { return save->hasFocus(); }, 10000)) << "the keyboard starts on the emphasised button";
        // A widget's focusWidget() names the child that last had its focus, even if the window is
        // not active. The dialog itself takes the key when there is no such child.
        QWidget* focused = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(focused, keep ? Qt::Key_Return : Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownDialog() == nullptr; }, 10000)) << keep;
        // Read only after the dialog is gone, when the key has already decided the answer: true
        // for Enter, false for Escape.
        EXPECT_EQ(ZUV_WAIT(std::move(*asking)), keep);
    }
}

} // namespace
} // namespace zuv::pos::screens_test
