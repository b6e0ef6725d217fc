/*
 * Drives the picker through its widgets in a shown window: a double-click with Ctrl on the desktop
 * opens it, and clicks, keys and slider moves do the editing. The fixture registers a file chooser
 * that answers with chosenFile and counts its calls, so no native dialog appears. The tests
 * compare the controls, the preview's settings and the record in the store. Picks and the end of
 * the dialog need the event loop, so the tests wait for them with a time limit before they look.
 */
#include "ui/desktop/zuv_desktop_background_picker.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_background.h"
#include "ui/desktop/zuv_desktop_images.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

class BackgroundPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = shownWindow();
        // The window is its parent and destroys it, so the fixture keeps a plain pointer.
        background = new ZuvDesktopBackground(demoSession(), window.get());
        background->setGeometry(window->rect());
        background->show();
        settle();
        (new ZuvServices(window.get()))->provide(ZuvDesktopBackgroundFiles{[this](QWidget*) {
            // Answers with whatever chosenFile holds at that moment; as long as it is empty, the
            // call looks like a cancelled dialog.
            ++chooserCalls;
            return chosenFile;
        }});
    }
    void TearDown() override
    {
        // A picker left open would keep the process-wide flag set, and the next test could not
        // open its own.
        if (picker())
            closePicker();
        // This cache is not part of the fixture's window, so it is emptied to keep one test's
        // pictures out of the next.
        clearCustomerImageCache();
    }

    // Sends the event straight to the desktop widget, without a real mouse. Ctrl is the default; a
    // test passes other modifiers to see that they do not open the picker.
    void ctrlDoubleClick(Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        const QPoint at(30, 30);
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), QPointF(background->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(background, &event);
        settle();
    }
    // Looked up by object name because the class is private to the picker's own source. Null means
    // that no picker is there.
    QWidget* picker() const { return window->findChild<QWidget*>(QStringLiteral("zuvDesktopBackgroundPicker")); }
    template<typename T>
    T* find(const QString& name) const
    {
        // Searches the picker's whole top-level window, as the buttons of the action row are not
        // children of the picker. A miss is recorded as a failure but does not stop the test, so
        // callers can still get null.
        T* found = picker() ? picker()->window()->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    template<typename T>
    T* byText(const QString& text) const
    {
        // Returns the first widget in the window whose text is exactly the same, the "…" included.
        for (T* widget : window->findChildren<T*>()) {
            if (widget->text() == text)
                return widget;
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    // An empty key finds the tile without a picture.
    QWidget* choice(const QString& key) const { return find<QWidget>(QStringLiteral("background-choice:") + key); }
    // Reads the dynamic property, since the tile's class cannot be named here.
    bool selected(const QString& key) const { return choice(key)->property("zuvSelected").toBool(); }
    void tap(QWidget* widget) { click(widget); }
    QString errorText() const { return find<QLabel>(QStringLiteral("desktop-background-error"))->text(); }
    void closePicker()
    {
        if (QPushButton* cancel = find<QPushButton>(QStringLiteral("desktop-background-cancel")))
            tap(cancel);
        // The flag falls when the dialog's coroutine ends, which can be later than the click, so
        // this waits for up to 15 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desktopBackgroundPickerOpen(); }, 15000));
    }
    QString writePicture(const QString& name, const QImage& image)
    {
        const QString path = folders.path() + u'/' + name;
        // No format is given, so QImage takes it from the suffix: "holiday.jpg" is written as
        // JPEG.
        image.save(path);
        return path;
    }
    // Waits until a pick or a save has finished.
    void waitIdle()
    {
        // The save button serves as the sign, because refresh disables it while the picker is
        // busy. A failed ASSERT in a helper leaves only the helper; the test itself goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return find<QPushButton>(QStringLiteral("desktop-background-save"))->isEnabled(); },15000));
        settle();
    }

    // Declared before the window, so it is destroyed after it. The pictures and the app data
    // folder used here lie below its path.
    TempFolders folders;
    std::unique_ptr<QWidget> window;
    ZuvDesktopBackground* background = nullptr;
    QString chosenFile;
    int chooserCalls = 0;
};

TEST_F(BackgroundPickerTest, CtrlDoubleClickOpensOnePickerAndAPlainDoubleClickNone)
{
    ctrlDoubleClick(Qt::NoModifier);
    EXPECT_EQ(picker(), nullptr);
    ctrlDoubleClick();
    // The second double-click meets the open flag and returns without building anything, so
    // exactly one picker is counted below.
    ctrlDoubleClick();
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("zuvDesktopBackgroundPicker")).size(), 1);
    EXPECT_TRUE(desktopBackgroundPickerOpen());
    // The choices in their order: none, the twenty textures, the user's own.
    QStringList keys;
    for (QWidget* w : picker()->findChildren<QWidget*>()) {
        // The prefix "background-choice:" has 18 characters, so mid(18) leaves the bare key, which
        // is empty for the first tile.
        if (w->objectName().startsWith(QStringLiteral("background-choice:")))
            keys.append(w->objectName().mid(18));
    }
    // One tile without a picture, twenty textures and one custom tile.
    ASSERT_EQ(keys.size(), 22);
    EXPECT_EQ(keys.first(), QString());
    EXPECT_EQ(keys.at(1), QStringLiteral("paper001"));
    EXPECT_EQ(keys.last(), QStringLiteral("custom"));
    EXPECT_TRUE(selected(QStringLiteral("paper001")));
    // "Podrazumevano" stands at the left, apart from "Sačuvaj" and "Odustani" at the right.
    auto* defaults = find<QPushButton>(QStringLiteral("desktop-background-defaults"));
    auto* save = find<QPushButton>(QStringLiteral("desktop-background-save"));
    auto* cancel = find<QPushButton>(QStringLiteral("desktop-background-cancel"));
    // The 200 pixels show a real gap between the two groups and not just the spacing of one row.
    EXPECT_LT(defaults->geometry().right() + 200, save->geometry().left());
    EXPECT_LT(save->geometry().right(), cancel->geometry().left());
    EXPECT_TRUE(cancel->hasFocus()) << "Odustani has the first focus";
    saveScreenshot(window.get(), QStringLiteral("desktop_background_picker"));
    // The frame gives way down to 420 × 420 and no further.
    auto* frame = window->findChild<ZuvResizableDialog*>();
    ASSERT_NE(frame, nullptr);
    // Pulls much further than the frame can shrink, so the size that results is the minimum and
    // not the length of the drag.
    drag(frame->findChild<QWidget*>(QStringLiteral("zuv-dialog-resize")), QPoint(-2000, -2000));
    EXPECT_EQ(frame->box()->size(), QSize(420, 420));
    // Escape reaches the picker's close through the onEscape callback, a different way out from
    // the cancel button in closePicker.
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktopBackgroundPickerOpen(); }, 15000));
    EXPECT_EQ(picker(), nullptr);
}

// In a narrow window the display controls wrap: each stays whole inside the dialog.
TEST_F(BackgroundPickerTest, TheDisplayControlsWrapInANarrowDialog)
{
    // Far below the 1500 pixels the dialog asks for, yet still above its minimum of 420.
    window->resize(444, 760);
    // No layout holds the desktop widget, so it has to be fitted to the new window by hand.
    background->setGeometry(window->rect());
    settle();
    ctrlDoubleClick();
    auto* row = find<QWidget>(QStringLiteral("desktop-background-display"));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible() && row->width() > 0; }, 5000));
    auto* mode = find<QComboBox>(QStringLiteral("desktop-background-mode"));
    QPushButton* pick = byText<QPushButton>(QStringLiteral("Izaberi sliku za pozadinu…"));
    QCheckBox* logo = byText<QCheckBox>(QStringLiteral("Prikaži ARVEN logo"));
    ASSERT_TRUE(mode && pick && logo);
    EXPECT_EQ(mode->parentWidget()->width(), 210);
    for (QWidget* control : {static_cast<QWidget*>(pick), static_cast<QWidget*>(logo)}) {
        // A width of at least the size hint means the control was not squeezed; the next check
        // keeps its right edge inside the row.
        EXPECT_GE(control->width(), control->sizeHint().width());
        EXPECT_LE(control->mapTo(row, QPoint(control->width(), 0)).x(), row->width());
    }
    // The combo box sits in a box of its own under a label, so both positions are mapped to the
    // row before they are compared.
    EXPECT_GT(logo->mapTo(row, QPoint()).y(), mode->mapTo(row, QPoint()).y()) << "the row wraps";
    auto* customer = find<QWidget>(QStringLiteral("desktop-background-customer"));
    ASSERT_NE(customer, nullptr);
    for (const char* text : {"Izaberi centralnu sliku…", "Ukloni centralnu sliku"}) {
        QPushButton* button = byText<QPushButton>(QString::fromUtf8(text));
        ASSERT_NE(button, nullptr) << text;
        EXPECT_GE(button->width(), button->sizeHint().width()) << text;
        EXPECT_LE(button->mapTo(customer, QPoint(button->width(), 0)).x(), customer->width()) << text;
    }
    saveScreenshot(window.get(), QStringLiteral("desktop_background_picker_narrow"));
}

TEST_F(BackgroundPickerTest, ATextureIsStoredOnlyOnSaveAndEveryDesktopRedraws)
{
    ctrlDoubleClick();
    tap(choice(QStringLiteral("mint_paper")));
    EXPECT_TRUE(selected(QStringLiteral("mint_paper")));
    EXPECT_FALSE(selected(QStringLiteral("paper001")));
    auto* preview = find<DesktopBackgroundPreview>(QStringLiteral("desktop-background-preview"));
    EXPECT_EQ(preview->settings().texture, QStringLiteral("mint_paper"));
    // The draft has reached the preview but not the desktop behind the dialog.
    EXPECT_EQ(background->settings().texture, QStringLiteral("paper001")) << "the desktop waits for Sačuvaj";
    // The logo is shown by default, so this click takes the tick away.
    tap(byText<QCheckBox>(QStringLiteral("Prikaži ARVEN logo")));
    tap(find<QPushButton>(QStringLiteral("desktop-background-save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktopBackgroundPickerOpen(); }, 15000));
    // This is the same desktop widget as before; it took over the saved settings without being
    // built anew.
    EXPECT_EQ(background->settings().texture, QStringLiteral("mint_paper"));
    EXPECT_FALSE(background->settings().showLogo);
    EXPECT_EQ(DesktopBackgroundStore::load(demoSession()).texture, QStringLiteral("mint_paper"));

    // Odustani forgets the draft.
    ctrlDoubleClick();
    tap(choice(QString()));
    closePicker();
    EXPECT_EQ(DesktopBackgroundStore::load(demoSession()).texture, QStringLiteral("mint_paper"));
}

TEST_F(BackgroundPickerTest, OwnPictureSwitchesToMyBackgroundAndCoverAndIsSavedAsAFile)
{
    ctrlDoubleClick();
    // No own picture yet: the choice asks for a file; nothing chosen changes nothing.
    tap(choice(QStringLiteral("custom")));
    EXPECT_EQ(chooserCalls, 1);
    waitIdle();
    EXPECT_TRUE(selected(QStringLiteral("paper001")));

    // The odd one out among the sizes, so the stored file can be recognised by 640 × 400 further
    // down.
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    chosenFile = writePicture(QStringLiteral("holiday.jpg"), image);
    tap(byText<QPushButton>(QStringLiteral("Izaberi sliku za pozadinu…")));
    waitIdle();
    EXPECT_TRUE(selected(QStringLiteral("custom")));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("desktop-background-mode"))->currentText(), QStringLiteral("Popuni"));
    EXPECT_TRUE(errorText().isEmpty()) << errorText().toStdString();
    tap(find<QPushButton>(QStringLiteral("desktop-background-save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktopBackgroundPickerOpen(); }, 15000));
    const DesktopBackgroundSettings stored = DesktopBackgroundStore::load(demoSession());
    EXPECT_EQ(stored.texture, QStringLiteral("custom"));
    EXPECT_EQ(stored.mode, DesktopImageMode::cover);
    ASSERT_TRUE(stored.customPath.has_value());
    // The record points to a copy in the program's own folder, not to the file that was picked.
    EXPECT_TRUE(stored.customPath->contains(QStringLiteral("/desktop_backgrounds/")));
    EXPECT_EQ(QImage(*stored.customPath).size(), QSize(640, 400));

    // Another texture keeps the stored path, so "Moja pozadina" finds it again without a file dialog.
    ctrlDoubleClick();
    tap(choice(QStringLiteral("marble003")));
    tap(choice(QStringLiteral("custom")));
    // Still two calls, the cancelled one and the one for holiday.jpg: the reopened picker has a
    // stored path and need not ask.
    EXPECT_EQ(chooserCalls, 2);
    EXPECT_TRUE(selected(QStringLiteral("custom")));
}

TEST_F(BackgroundPickerTest, CustomerPictureWithTransparentColourAndTolerance)
{
    ctrlDoubleClick();
    auto* show = byText<QCheckBox>(QStringLiteral("Prikaži sliku"));
    auto* remove = byText<QPushButton>(QStringLiteral("Ukloni centralnu sliku"));
    auto* transparent = byText<QCheckBox>(QStringLiteral("Transparentna pozadina slike"));
    auto* keyColor = find<QPushButton>(QStringLiteral("desktop-background-key-color"));
    // Without a customer picture there is nothing to show or remove, so both controls are
    // disabled.
    EXPECT_FALSE(show->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(keyColor->isEnabled()) << "the colour waits for the transparency";
    EXPECT_FALSE(find<QLabel>(QStringLiteral("desktop-background-tolerance"))->isVisible());

    QImage logo(80, 40, QImage::Format_RGB32);
    logo.fill(Qt::white);
    chosenFile = writePicture(QStringLiteral("logo.png"), logo);
    tap(byText<QPushButton>(QStringLiteral("Izaberi centralnu sliku…")));
    waitIdle();
    EXPECT_TRUE(show->isChecked());
    EXPECT_TRUE(show->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    tap(transparent);
    EXPECT_TRUE(keyColor->isEnabled());
    auto* tolerance = find<QLabel>(QStringLiteral("desktop-background-tolerance"));
    EXPECT_TRUE(tolerance->isVisible());
    EXPECT_EQ(tolerance->text(), QStringLiteral("Tolerancija: 20"));
    // Dragging shows the number at once; the draft changes when the drag ends.
    auto* slider = tolerance->parentWidget()->findChild<QSlider*>();
    auto* preview = find<DesktopBackgroundPreview>(QStringLiteral("desktop-background-preview"));
    // Stands in for a drag with the mouse: while the slider is down, a new value reaches the text
    // but not the draft.
    slider->setSliderDown(true);
    slider->setValue(35);
    EXPECT_EQ(tolerance->text(), QStringLiteral("Tolerancija: 35"));
    EXPECT_EQ(preview->settings().customerKeyTolerance, 20);
    // Lifting the slider emits sliderReleased, and its handler puts 35 into the draft.
    slider->setSliderDown(false);
    EXPECT_EQ(preview->settings().customerKeyTolerance, 35);
    EXPECT_EQ(tolerance->text(), QStringLiteral("Tolerancija: 35"));
    // The white logo on its own key colour becomes fully transparent in the preview.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->customerImage().isNull(); }, 15000));
    EXPECT_EQ(preview->customerImage().pixelColor(10, 10).alpha(), 0);

    // The colour picker answers with red: the swatch's colour is the new key.
    tap(keyColor);
    QSlider* green = window->findChild<QSlider*>(QStringLiteral("Zelena"));
    QSlider* blue = window->findChild<QSlider*>(QStringLiteral("Plava"));
    ASSERT_TRUE(green && blue);
    // The colour picker starts from the draft's key colour. With green and blue at 0 only its full
    // red is left, which gives 0xFFFF0000.
    green->setValue(0);
    blue->setValue(0);
    tap(byText<QPushButton>(QStringLiteral("Izaberi")));
    settle();
    EXPECT_EQ(preview->settings().customerKeyColor, qint64(0xFFFF0000));

    tap(find<QPushButton>(QStringLiteral("desktop-background-save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktopBackgroundPickerOpen(); }, 15000));
    DesktopBackgroundSettings stored = DesktopBackgroundStore::load(demoSession());
    ASSERT_TRUE(stored.customerLogoPath.has_value());
    EXPECT_TRUE(stored.showCustomerLogo);
    EXPECT_TRUE(stored.customerTransparent);
    EXPECT_EQ(stored.customerKeyTolerance, 35);
    EXPECT_EQ(stored.customerKeyColor, qint64(0xFFFF0000));

    // Removing it unticks and disables "Prikaži sliku"; the stored settings then have none.
    ctrlDoubleClick();
    // Works on the stored picture this time, as the reopened picker has no fresh pick.
    tap(byText<QPushButton>(QStringLiteral("Ukloni centralnu sliku")));
    auto* showAgain = byText<QCheckBox>(QStringLiteral("Prikaži sliku"));
    EXPECT_FALSE(showAgain->isChecked());
    EXPECT_FALSE(showAgain->isEnabled());
    tap(find<QPushButton>(QStringLiteral("desktop-background-save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktopBackgroundPickerOpen(); }, 15000));
    stored = DesktopBackgroundStore::load(demoSession());
    EXPECT_EQ(stored.customerLogoPath, std::nullopt);
    EXPECT_FALSE(stored.showCustomerLogo);
}

TEST_F(BackgroundPickerTest, FailedPicksAndSavesKeepTheDraftAndSayWhy)
{
    ctrlDoubleClick();
    // Not the default texture, so a failed pick that reset the draft would be noticed.
    tap(choice(QStringLiteral("sky_plaster")));
    struct Case
    {
        QString file;
        QString message;
    };
    const QString big = folders.path() + QStringLiteral("/big.png");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit. Resizing is enough, since the size is tested before the content
        // is read.
        ASSERT_TRUE(file.resize(kDesktopImageByteLimit + 1));
    }
    const QString text = folders.path() + QStringLiteral("/notes.png");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The name ends in .png but the content is text, so the size check passes and decoding
        // refuses it.
        file.write("just some notes");
    }
    const Case cases[] = {
        {big, QStringLiteral("Slika nije učitana: Slika može imati najviše 20 MB.")},
        {text, QStringLiteral("Slika nije učitana: Nepodržana ili prevelika slika (najviše 32 megapiksela).")},
    };
    for (const Case& c : cases) {
        chosenFile = c.file;
        tap(byText<QPushButton>(QStringLiteral("Izaberi sliku za pozadinu…")));
        waitIdle();
        // Each pick clears the last message when it starts, so the second case cannot pass on the
        // text of the first.
        EXPECT_EQ(errorText(), c.message);
        EXPECT_TRUE(selected(QStringLiteral("sky_plaster")));
    }

    // "Podrazumevano" gives the default record; a store that refuses keeps the dialog and the draft.
    tap(find<QPushButton>(QStringLiteral("desktop-background-defaults")));
    EXPECT_TRUE(selected(QStringLiteral("paper001")));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("desktop-background-mode"))->currentText(), QStringLiteral("Pločice"));
    EXPECT_TRUE(byText<QCheckBox>(QStringLiteral("Prikaži ARVEN logo"))->isChecked());
    tap(choice(QStringLiteral("green_fabric")));
    // A plain file takes the place of the app data folder, so nothing can be created below that
    // path and the store has to refuse.
    QDir(folders.path() + QStringLiteral("/appdata")).removeRecursively();
    QFile blocker(folders.path() + QStringLiteral("/appdata"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    tap(find<QPushButton>(QStringLiteral("desktop-background-save")));
    // After a refused save the button is enabled again, so the same wait works here.
    waitIdle();
    EXPECT_TRUE(desktopBackgroundPickerOpen());
    EXPECT_EQ(errorText(), QStringLiteral("Pozadina nije sačuvana: Podešavanje pozadine nije sačuvano."));
    EXPECT_TRUE(selected(QStringLiteral("green_fabric")));
    // Takes the blocking file away again before TearDown closes the picker.
    QFile::remove(folders.path() + QStringLiteral("/appdata"));
}

} // namespace
} // namespace zuv
