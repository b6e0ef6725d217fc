// "Zajednička dokumenta" against the real zuv_server: the rules of the list (sizes, search, order,
// the rename's extension, local names, which kinds open without a question), and the page as a
// user meets it: the firm and its files, uploads with a failure in the middle, keys, search,
// rename, delete, opening a text, a document and a program, the private local copies.

#include "ui/widgets/zuv_elided_label.h"
#include "tools/kontejner_page.h"

#include "app/server/server_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QStyleOptionComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QApplication>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zuv;

namespace {

// Milliseconds, and a ceiling rather than a delay: each qWaitFor returns as soon as its condition
// holds, so a generous value costs time only in a run that is about to fail.
constexpr int kWait = 30000;

TEST(KontejnerRules, SizesReadAsBytesKilobytesAndMegabytes)
{
    // The unit steps by 1024 and is chosen before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB and rounds up to "1024.0 KB", while 1048576 turns into "1.0 MB".
    // 5767168 / 1048576 gives 5.5. A size that is no number, or an empty one, reads as zero bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0 B"}, {"1023", "1023 B"}, {"1024", "1.0 KB"}, {"1536", "1.5 KB"}, {"1048575", "1024.0 KB"},
        {"1048576", "1.0 MB"}, {"5767168", "5.5 MB"}, {"abc", "0 B"}, {"", "0 B"}};
    for (const auto& [size, text] : cases)
        EXPECT_EQ(kontejnerSizeText(QString::fromLatin1(size)), QString::fromLatin1(text)) << size;
}

TEST(KontejnerRules, SearchAndOrderOfTheShownFiles)
{
    // Names begin with both capital and small letters and two rows share a date, so that a plain
    // comparison would show. By character code "Ponuda.xlsx" would come before "b.txt"; the
    // expected order puts it after.
    const QList<KontejnerFile> rows{{"b.txt", "1", "2026-05-01 10:00:00"},
                                    {"A.pdf", "1", "2026-05-01 10:00:00"},
                                    {"ugovor.pdf", "1", "2026-06-01 09:00:00"},
                                    {"Ponuda.xlsx", "1", "2025-12-31 23:59:59"}};
    auto names = [](const QList<KontejnerFile>& shown) {
        QStringList out;
        for (const KontejnerFile& f : shown)
            out << f.name;
        return out;
    };
    EXPECT_EQ(names(kontejnerVisibleRows(rows, QString(), QStringLiteral("name"))),
              (QStringList{"A.pdf", "b.txt", "Ponuda.xlsx", "ugovor.pdf"}));
    // Newest first; equal dates in name order, any letter case.
    EXPECT_EQ(names(kontejnerVisibleRows(rows, QString(), QStringLiteral("date"))),
              (QStringList{"ugovor.pdf", "A.pdf", "b.txt", "Ponuda.xlsx"}));
    // The search text is trimmed and compared without regard to case: "  PDF " finds "A.pdf" and
    // "ugovor.pdf".
    EXPECT_EQ(names(kontejnerVisibleRows(rows, QStringLiteral("  PDF "), QStringLiteral("name"))), (QStringList{"A.pdf", "ugovor.pdf"}));
    // Spaces alone count as no search, so all four rows stay.
    EXPECT_EQ(kontejnerVisibleRows(rows, QStringLiteral("   "), QStringLiteral("name")).size(), 4);
    EXPECT_TRUE(kontejnerVisibleRows(rows, QStringLiteral("faktura"), QStringLiteral("name")).isEmpty());
}

TEST(KontejnerRules, RenameKeepsTheExtensionAndLocalNamesAreCleaned)
{
    // The split is at the last dot, so "ponuda.2024.pdf" keeps ".2024" in the editable part. A dot
    // at the very start begins no extension: ".env" is all name, with an empty second part.
    EXPECT_EQ(kontejnerNameParts(QStringLiteral("ponuda.2024.pdf")), std::make_pair(QStringLiteral("ponuda.2024"), QStringLiteral(".pdf")));
    EXPECT_EQ(kontejnerNameParts(QStringLiteral(".env")), std::make_pair(QStringLiteral(".env"), QString()));
    EXPECT_EQ(kontejnerNameParts(QStringLiteral("README")), std::make_pair(QStringLiteral("README"), QString()));
    // The "č" and both brackets become "_", one for one, while the space, the digit and the dot
    // stay.
    EXPECT_EQ(kontejnerLocalName(QStringLiteral("Račun (1).pdf")), QStringLiteral("Ra_un _1_.pdf"));
    // Dots are kept and each slash becomes "_", so the result is one file name and no longer a
    // path that climbs out of its folder.
    EXPECT_EQ(kontejnerLocalName(QStringLiteral("../../x.sh")), QStringLiteral(".._.._x.sh"));
    EXPECT_TRUE(kontejnerIsTextFile(QStringLiteral("Izveštaj.TXT")));
    EXPECT_TRUE(kontejnerIsImageFile(QStringLiteral("slika.JPEG")));
    EXPECT_TRUE(kontejnerIsDocumentType(QStringLiteral("ugovor.pdf")));
    // The answer is no for scripts and programs, but also for an archive and for a name without
    // any extension: what isn't a known document kind counts as not a document.
    for (const char* program : {"alat.exe", "skripta.sh", "makro.js", "start.bat", "prečica.desktop", "arhiva.zip", "bez_tacke"})
        EXPECT_FALSE(kontejnerIsDocumentType(QString::fromUtf8(program))) << program;
}

class Kontejner : public server::test::ServerSuite
{
protected:
    void SetUp() override
    {
        // Local copies go under the temporary folder; tests of this suite run as parallel
        // processes, and one removing its copies at exit must not take another's.
        m_oldTemp = qgetenv("TMPDIR");
        // A failed ASSERT in SetUp keeps the test body from running, but TearDown still runs, so
        // TearDown has to cope with a window and a page that were never made.
        ASSERT_TRUE(m_temp.isValid());
        // Set before a page exists, because the folder of the local copies is worked out from
        // TMPDIR.
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        m_window = test::shownWindow(QSize(1100, 760));
        m_opened.clear();
        (new ZuvServices(m_window.get()))
            ->provide(KontejnerDocumentsDesktop{[this](QWidget*) { return m_pick; },
                                                [this](QWidget*, const QString& suggested) { return m_dir.filePath(QStringLiteral("kopija_") + suggested); },
                                                [this](const QString& path, QString*) {
                                                    m_opened << path;
                                                    return true;
                                                }});
    }
    void TearDown() override
    {
        // The page goes before the window that is its parent. A test may have deleted it already;
        // the QPointer is then null and the delete does nothing.
        delete m_page.data();
        m_window.reset();
        test::settle();
        // A null array means the variable was not set at all, and an empty one that it was set to
        // nothing. Testing isNull() keeps the two apart, so the environment is put back as it was
        // found.
        if (m_oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTemp);
    }
    KontejnerPage* open()
    {
        // The page is a child of the window and takes the window's size on the next line, so a
        // test that wants another size must resize the window before it calls open().
        m_page = new KontejnerPage(s_server->url(), s_token, m_window.get());
        m_page->setGeometry(m_window->rect());
        m_page->show();
        // Ready as the user sees it: the firm's documents listed, nothing loading.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_page->loading() && m_page->panel()->isVisible() && !m_page->panel()->loading(); }, kWait));
        test::settle();
        return m_page;
    }
    void idle()
    {
        // Settling comes before the wait as well as after it. The wait ends at once if the panel
        // is not loading, so work started by a click must have had its chance to begin, or the
        // test would go on too early.
        test::settle();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_page->panel()->loading(); }, kWait));
        test::settle();
    }
    template<typename T>
    T* find(const QString& name) const
    {
        // Looks through everything below the window, dialogs included, and finds hidden widgets as
        // well. It gives null when no widget has both the type and the object name.
        return m_window->findChild<T*>(name);
    }
    ZuvConfirmDialog* dialog(const QString& name)
    {
        // The open one: a dialog closed a moment ago may still wait for its deletion.
        ZuvConfirmDialog* d = nullptr;
        // On a timeout the failure is recorded and null is returned, since a fatal assertion can't
        // be used in a function that returns a value. Callers check the pointer themselves or hand
        // it to press(), which does.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (ZuvConfirmDialog* c : m_window->findChildren<ZuvConfirmDialog*>(name)) {
                ZuvDialogSurface* surface = ZuvDialogSurface::of(c);
                if (surface && !surface->isFinished() && c->isVisible())
                    d = c;
            }
            return d != nullptr;
        }, kWait)) << name.toStdString();
        return d;
    }
    void press(ZuvConfirmDialog* d, const QString& action)
    {
        // A fatal failure here, or the FAIL below, leaves only press(), not the test that called
        // it.
        ASSERT_NE(d, nullptr);
        for (QAbstractButton* b : d->actions()) {
            if (b->text() == action) {
                // Returns straight after the click and does not look at further buttons, because
                // the click may have ended the dialog they belong to.
                b->click();
                test::settle();
                return;
            }
        }
        FAIL() << "no action " << action.toStdString();
    }
    QString local(const char* name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        // The file is closed when the function returns, which also flushes it, so the bytes are on
        // disk before the caller hands the path to an upload. A second call with the same name
        // replaces the content.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QStringList shownNames() const
    {
        QStringList out;
        // These are the rows after search and sorting, in the order on screen, so first() and
        // last() are the top and bottom of the list.
        for (const KontejnerFile& f : m_page->panel()->visibleRows())
            out << f.name;
        return out;
    }
    // The lease's text file chosen in the list and opened by Enter: its window inside the program.
    void openLeaseText(ZuvConfirmDialog*& text)
    {
        // The position is taken from the shown names because selectVisibleIndex() counts the same
        // rows; it is -1 when the file is not there. The dialog comes back through the reference,
        // as fatal assertions need a function returning void. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop with it.
        const int at = int(shownNames().indexOf(QStringLiteral("Ugovor o zakupu magacina.txt")));
        ASSERT_GE(at, 0);
        m_page->panel()->selectVisibleIndex(at);
        key(Qt::Key_Return);
        text = dialog(QStringLiteral("kontejnerTekst"));
        ASSERT_NE(text, nullptr);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The key is sent to the list itself, whichever widget has the focus at the moment.
        QTest::keyClick(m_page->panel()->list(), k, m);
        test::settle();
    }

    // Holds the files the tests upload and the copies they save. It is apart from m_temp, which
    // serves as TMPDIR, so a check of one never meets files of the other.
    QTemporaryDir m_dir;
    QTemporaryDir m_temp;
    QByteArray m_oldTemp;
    std::unique_ptr<QWidget> m_window;
    // A QPointer, because the page can be deleted by a test, by TearDown or along with the window;
    // it turns null in each case.
    QPointer<KontejnerPage> m_page;
    QStringList m_pick;
    QStringList m_opened;
};

} // namespace

TEST_F(Kontejner, TheFirstFirmIsShownWithItsFilesAndUploadsStopAtAFailure)
{
    open();
    EXPECT_EQ(m_page->selectedFirmId(), test::ZuvServerProcess::demoFirmId());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("kontejnerDokumentiFirme"))->text().startsWith(QStringLiteral("Dokumenti firme: 00123 - ")));
    EXPECT_TRUE(find<QComboBox>(QStringLiteral("kontejnerFirma"))->currentText().startsWith(QStringLiteral("00123 - ")));
    // The server keeps the documents itself: the chooser names that storage after the firm.
    EXPECT_TRUE(find<QComboBox>(QStringLiteral("kontejnerFirma"))->currentText().endsWith(QStringLiteral("  (WEB)")))
        << find<QComboBox>(QStringLiteral("kontejnerFirma"))->currentText().toStdString();
    EXPECT_TRUE(shownNames().contains(QStringLiteral("Ugovor o zakupu magacina.txt")));
    // The later counts are relative to this one, so the test does not depend on how many files the
    // server starts with.
    const int before = int(m_page->panel()->rows().size());

    // Three files, the second gone before it is sent: the first stays, the third is not sent.
    m_pick = {local("prvi.txt", "1"), m_dir.filePath(QStringLiteral("nema.pdf")), local("treci.txt", "3")};
    find<QPushButton>(QStringLiteral("kontejnerDodajFajl"))->click();
    idle();
    EXPECT_TRUE(m_page->panel()->errorText().startsWith(QStringLiteral("Slanje fajla nije uspelo: "))) << m_page->panel()->errorText().toStdString();
    EXPECT_TRUE(find<QLabel>(QStringLiteral("kontejnerPoruka"))->isVisible());
    // Reading the list again clears the error, and the names checked next come from a fresh
    // listing rather than from what the panel remembered of the upload.
    find<QToolButton>(QStringLiteral("kontejnerOsvezi"))->click();
    idle();
    EXPECT_TRUE(m_page->panel()->errorText().isEmpty());
    EXPECT_TRUE(shownNames().contains(QStringLiteral("prvi.txt")));
    EXPECT_FALSE(shownNames().contains(QStringLiteral("treci.txt")));

    m_pick = {local("treci.txt", "3"), local("ponuda.2026.pdf", "%PDF-1.4\n"), QStringLiteral("  ")};
    find<QPushButton>(QStringLiteral("kontejnerDodajFajl"))->click();
    idle();
    // The count was taken before the first upload, so the three are "prvi.txt" from the broken
    // round and the two of this one. The blank path is skipped without an error and isn't counted
    // in the message, which says 2.
    EXPECT_EQ(m_page->panel()->rows().size(), before + 3);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zuvTransientMessage"))->text(), QStringLiteral("Dodato je 2 fajlova u Zajednička dokumenta."));
    // The firm chooser's label carries a building icon before "Firma".
    auto* firmIcon = find<QLabel>(QStringLiteral("kontejnerFirmaIkona"));
    ASSERT_TRUE(firmIcon);
    EXPECT_TRUE(firmIcon->isVisible());
    EXPECT_FALSE(firmIcon->pixmap().isNull());
    EXPECT_LT(firmIcon->x(), find<QComboBox>(QStringLiteral("kontejnerFirma"))->x());
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_zajednicka_dokumenta"));

    // The search narrows the list without reading it again; "Odustani" keeps it, "Očisti" drops it.
    find<QToolButton>(QStringLiteral("kontejnerPretraga"))->click();
    ZuvConfirmDialog* search = dialog(QStringLiteral("kontejnerPretragaDijalog"));
    ASSERT_NE(search, nullptr);
    auto* input = search->findChild<QLineEdit*>(QStringLiteral("kontejnerPretragaTekst"));
    ASSERT_NE(input, nullptr);
    input->setText(QStringLiteral("  TXT "));
    QTest::keyClick(input, Qt::Key_Return);
    test::settle();
    // The stored search has lost its surrounding spaces but keeps its letter case, and the tooltip
    // repeats it in that form.
    EXPECT_EQ(m_page->search(), QStringLiteral("TXT"));
    EXPECT_EQ(find<QToolButton>(QStringLiteral("kontejnerPretraga"))->toolTip(), QStringLiteral("Pretraga: TXT"));
    // While a search holds, the button's magnifier is painted blue; without one it is dark.
    const auto blueInk = [&] {
        auto* button = find<QToolButton>(QStringLiteral("kontejnerPretraga"));
        const QImage shot = button->grab().toImage();
        int blue = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Strong blue with little red counts as ink. A white pixel has as much blue but
                // full red, so the background is left out, and a dark one has too little blue. The
                // button is grabbed anew at each call, so the same count serves with a search and
                // without one.
                blue += c.blue() > 150 && c.red() < 120 ? 1 : 0;
            }
        }
        return blue;
    };
    EXPECT_GT(blueInk(), 10);
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_zajednicka_dokumenta_pretraga"));
    for (const QString& name : shownNames())
        EXPECT_TRUE(name.endsWith(QStringLiteral(".txt"))) << name.toStdString();
    find<QToolButton>(QStringLiteral("kontejnerPretraga"))->click();
    // Opened again, the input holds the search and its label still stands over it.
    search = dialog(QStringLiteral("kontejnerPretragaDijalog"));
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->findChild<QLineEdit*>(QStringLiteral("kontejnerPretragaTekst"))->isVisible(); }, 5000));
    EXPECT_EQ(search->findChild<QLineEdit*>(QStringLiteral("kontejnerPretragaTekst"))->text(), QStringLiteral("TXT"));
    auto* label = search->findChild<QLabel*>(QStringLiteral("kontejnerPretragaOznaka"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Naziv ili deo naziva"));
    EXPECT_GE(label->width(), label->sizeHint().width());
    test::saveScreenshot(search, QStringLiteral("tools_zajednicka_dokumenta_pretraga_dijalog"));
    // The input has the keys; Esc there leaves the search as it was.
    auto* typed = search->findChild<QLineEdit*>(QStringLiteral("kontejnerPretragaTekst"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed->hasFocus(); }, 5000));
    QTest::keyClick(typed, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::of(search);
        return !surface || surface->isFinished();
    }, 5000));
    EXPECT_EQ(m_page->search(), QStringLiteral("TXT"));
    find<QToolButton>(QStringLiteral("kontejnerPretraga"))->click();
    press(dialog(QStringLiteral("kontejnerPretragaDijalog")), QStringLiteral("Očisti"));
    EXPECT_TRUE(m_page->search().isEmpty());
    // None at all, where the same button had more than ten such pixels while the search held.
    EXPECT_EQ(blueInk(), 0);
    EXPECT_EQ(find<QToolButton>(QStringLiteral("kontejnerPretraga"))->toolTip(), QStringLiteral("Pretraga po nazivu"));
    EXPECT_EQ(shownNames().size(), before + 3);
}

// A window narrower than the page's texts (600 px here; the 820 px window with a display's larger
// type) shows the page whole: the firm chooser, the header with its sort and search, and every
// row's three buttons stand inside the window, whole and apart; a long name is cut with an
// ellipsis instead.
TEST_F(Kontejner, ThePageFitsANarrowWindow)
{
    // Before open(), which gives the page the window's size of that moment.
    m_window->resize(600, 640);
    open();
    ASSERT_FALSE(shownNames().isEmpty());
    const QRect window = m_window->rect();
    // Widgets sit in different parents, so their rectangles are brought into the window's
    // coordinates before they are compared with it or with each other.
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size()); };
    EXPECT_LE(m_page->width(), window.width());
    for (const char* name : {"kontejnerFirma", "kontejnerDokumentiFirme", "kontejnerSort", "kontejnerPretraga", "kontejnerDodajFajl",
                             "kontejnerOsvezi"}) {
        // Looked up as plain QWidget, so one loop covers the chooser, the label and the buttons by
        // object name alone.
        QWidget* w = m_page->findChild<QWidget*>(QLatin1StringView(name));
        ASSERT_TRUE(w) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_TRUE(window.contains(inWindow(w))) << name << " is cut at " << inWindow(w).right() << " of " << window.width();
    }
    // A firm's text too long for the field is cut with an ellipsis, as painted: the field looks
    // like one that holds the text already cut.
    auto* firm = m_page->findChild<QComboBox*>(QStringLiteral("kontejnerFirma"));
    // Only the text of the current item in the chooser changes; the selected firm and the server's
    // data stay as they are. Four repeats make it far wider than the field can hold.
    firm->setItemText(firm->currentIndex(), firm->currentText() + QStringLiteral(" preduzeće za promet i usluge").repeated(4));
    // Changing the text may post a layout request. It is carried out here, so the next check sees
    // the chooser at the size it really gets.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window.contains(inWindow(firm)));
    QStyleOptionComboBox option;
    option.initFrom(firm);
    // Asks the style for the part of the chooser where the text stands, without the arrow and the
    // frame. The text is then cut to a little less than that width, to build the picture the real
    // field is compared with.
    const QRect textArea = firm->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, firm);
    const QString shortened = firm->fontMetrics().elidedText(firm->currentText(), Qt::ElideRight, textArea.width() - 2);
    // Without a real cut the comparison of pictures below would pass and prove nothing.
    ASSERT_TRUE(shortened.endsWith(QChar(0x2026))) << shortened.toStdString();
    QComboBox expected;
    expected.setFont(firm->font());
    expected.addItem(shortened);
    expected.resize(firm->size());
    // The chooser made for comparison was never focused, so a focus mark on the real one would
    // make the pictures differ.
    firm->clearFocus();
    EXPECT_EQ(firm->grab().toImage().convertToFormat(QImage::Format_ARGB32), expected.grab().toImage().convertToFormat(QImage::Format_ARGB32));
    QWidget* viewport = m_page->panel()->list()->viewport();
    const QRect view(viewport->mapTo(m_window.get(), QPoint(0, 0)), viewport->size());
    int cut = 0;
    for (QWidget* row : m_page->findChildren<QWidget*>(QStringLiteral("kontejnerRed"))) {
        auto* name = row->findChild<ZuvElidedLabel*>(QStringLiteral("kontejnerNaziv"));
        ASSERT_TRUE(name);
        // Rows scrolled out of the list's view are passed over: their place in the window says
        // nothing about what the user sees.
        if (!row->isVisible() || !view.contains(inWindow(name).topLeft()))
            continue;
        cut += name->isCut() ? 1 : 0;
        QList<QWidget*> parts{name};
        for (const char* button : {"kontejnerSacuvaj", "kontejnerPromeniNaziv", "kontejnerObrisi"})
            parts << row->findChild<QPushButton*>(QLatin1StringView(button));
        // The name and the three buttons make four parts. The inner loop starts after the outer
        // one, so each pair is compared once, six in all for a row.
        for (int i = 0; i < parts.size(); ++i) {
            ASSERT_TRUE(parts[i]);
            const QRect a = inWindow(parts[i]);
            EXPECT_LE(a.right(), view.right()) << parts[i]->objectName().toStdString() << " is cut at " << a.right() << " of " << view.right();
            // Buttons must have their full preferred width. The name is left out of this check, as
            // it is the part meant to give way.
            if (auto* b = qobject_cast<QPushButton*>(parts[i]))
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            for (int j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(a.intersects(inWindow(parts[j]))) << parts[i]->objectName().toStdString() << " over " << parts[j]->objectName().toStdString();
        }
    }
    // Shows that at least one name really had to give way; otherwise the width would have been no
    // test of it.
    EXPECT_GT(cut, 0) << "a long name is cut at this width";
    // The row chosen by keys shows its name in bold white on its blue band, cut or not.
    m_page->panel()->list()->setFocus();
    key(Qt::Key_Down);
    ASSERT_TRUE(m_page->panel()->selectedName().has_value());
    // Finds the label by the selected name and checks the bold font and the white text together.
    // It is polled, so the row has time to take on its new look after the key.
    const auto chosenLooksChosen = [&] {
        for (ZuvElidedLabel* name : m_page->findChildren<ZuvElidedLabel*>(QStringLiteral("kontejnerNaziv")))
            if (name->text() == *m_page->panel()->selectedName())
                return name->font().bold() && name->palette().color(name->foregroundRole()) == QColor(Qt::white);
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(chosenLooksChosen, kWait));
    // Its file icon is painted white on the band too, not dark.
    bool chosenIconSeen = false;
    for (QWidget* row : m_page->findChildren<QWidget*>(QStringLiteral("kontejnerRed"))) {
        auto* name = row->findChild<ZuvElidedLabel*>(QStringLiteral("kontejnerNaziv"));
        auto* icon = row->findChild<QLabel*>(QStringLiteral("kontejnerIkona"));
        ASSERT_TRUE(name && icon);
        if (name->text() != *m_page->panel()->selectedName())
            continue;
        chosenIconSeen = true;
        // The row is grabbed, cropped to the icon, and not the icon alone, so the band behind it
        // is in the picture.
        const QImage shot = row->grab(icon->geometry()).toImage();
        int light = 0, dark = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // Lightness runs from 0 to 255. White ink lies above 200, and a medium blue such
                // as (30, 100, 220) comes to (220 + 30) / 2 = 125, so the band falls in neither
                // count and any dark pixel would belong to the icon.
                const int l = shot.pixelColor(x, y).lightness();
                light += l > 200 ? 1 : 0;
                dark += l < 60 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 20);
        EXPECT_EQ(dark, 0);
    }
    // The checks above run only for a row whose name matches, so a loop that met none would pass
    // in silence without this.
    EXPECT_TRUE(chosenIconSeen);
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_zajednicka_dokumenta_narrow"));

    // A text file's window, 900 x 560 where there is room, stands whole in this window with its
    // "Zatvori".
    ZuvConfirmDialog* text = nullptr;
    ASSERT_NO_FATAL_FAILURE(openLeaseText(text));
    test::settle();
    EXPECT_TRUE(window.contains(inWindow(text))) << inWindow(text).width() << "x" << inWindow(text).height();
    EXPECT_TRUE(window.contains(inWindow(find<QPlainTextEdit>(QStringLiteral("kontejnerTekstSadrzaj")))));
    for (QAbstractButton* b : text->actions())
        EXPECT_TRUE(window.contains(inWindow(b))) << b->text().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("tools_zajednicka_dokumenta_tekst_uzan"));
    // The panel counts as loading until this dialog is closed, so idle() could not succeed before
    // the press.
    press(text, QStringLiteral("Zatvori"));
    idle();
}

TEST_F(Kontejner, KeysMoveTheSelectionAndEnterOpensATextInsideTheProgram)
{
    open();
    ASSERT_FALSE(shownNames().isEmpty());
    m_page->panel()->list()->setFocus();
    key(Qt::Key_Return); // nothing selected: nothing opens
    EXPECT_FALSE(find<ZuvConfirmDialog>(QStringLiteral("kontejnerTekst")));
    // With nothing selected, Up goes to the first row; it neither wraps to the last nor does
    // nothing.
    key(Qt::Key_Up);
    EXPECT_EQ(m_page->panel()->selectedName(), shownNames().first());
    key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(m_page->panel()->selectedName(), shownNames().last());
    key(Qt::Key_Home);
    ZuvConfirmDialog* text = nullptr;
    ASSERT_NO_FATAL_FAILURE(openLeaseText(text));
    auto* content = find<QPlainTextEdit>(QStringLiteral("kontejnerTekstSadrzaj"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size(), QSize(900, 560)); // the whole size where the window has room
    // Monospaced, 13 where the program's text is 14.
    EXPECT_TRUE(QFontInfo(content->font()).fixedPitch());
    // Checked as a proportion, so it holds for whatever size the page's font has here: a page at
    // 10.5 points would need 9.75 in the text window.
    EXPECT_NEAR(content->font().pointSizeF(), m_page->font().pointSizeF() * 13 / 14, 0.01);
    EXPECT_TRUE(content->toPlainText().startsWith(QStringLiteral("Ugovor o zakupu magacina\nZakupodavac: Demo Trgovina d.o.o.")));
    EXPECT_TRUE(m_page->panel()->loading()); // until the dialog is closed
    press(text, QStringLiteral("Zatvori"));
    idle();
    // The text was shown by the program itself, so the system's opener was never called.
    EXPECT_TRUE(m_opened.isEmpty());

    // The local copy is the user's alone, in the firm's own folder.
    const QString folder = kontejnerLocalFolder(test::ZuvServerProcess::demoFirmId());
    // The mask picks out the rights of the group and of others, and comparing with an empty set
    // demands that none of them is given. The owner's rights are not looked at.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther), QFileDevice::Permissions());
    const QFileInfo copy(QDir(folder).filePath(QStringLiteral("Ugovor o zakupu magacina.txt")));
    ASSERT_TRUE(copy.exists());
    EXPECT_EQ(copy.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST_F(Kontejner, ADocumentOpensWithTheSystemAndAProgramOnlyAfterAQuestion)
{
    open();
    m_pick = {local("uputstvo.pdf", "%PDF-1.4\n"), local("instaliraj.sh", "#!/bin/sh\necho hi\n")};
    find<QPushButton>(QStringLiteral("kontejnerDodajFajl"))->click();
    idle();
    ASSERT_TRUE(shownNames().contains(QStringLiteral("instaliraj.sh")));

    // The panel's operations are tasks that may still be running when the call returns; runTask()
    // brings this one to its end, so the checks after it see the final state.
    test::runTask(m_page->panel()->openDocument(QStringLiteral("uputstvo.pdf")));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_opened[0].endsWith(QStringLiteral("/uputstvo.pdf")));

    // The task is kept and not run to its end yet, because it waits for an answer. The order is
    // start, find the dialog, press, and only then runTask(); running it first would wait for a
    // button nobody presses.
    auto asking = m_page->panel()->openDocument(QStringLiteral("instaliraj.sh"));
    ZuvConfirmDialog* question = dialog(QStringLiteral("kontejnerOtvaranje"));
    ASSERT_NE(question, nullptr);
    press(question, QStringLiteral("Ne"));
    test::runTask(std::move(asking));
    EXPECT_EQ(m_opened.size(), 1);
    auto again = m_page->panel()->openDocument(QStringLiteral("instaliraj.sh"));
    press(dialog(QStringLiteral("kontejnerOtvaranje")), QStringLiteral("Da"));
    test::runTask(std::move(again));
    EXPECT_EQ(m_opened.size(), 2);

    // Saving a copy where the user chooses.
    test::runTask(m_page->panel()->download(QStringLiteral("uputstvo.pdf")));
    QFile saved(m_dir.filePath(QStringLiteral("kopija_uputstvo.pdf")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.4\n"));
    // The message gives the full path of the copy, since fileName() of a QFile returns the name it
    // was built with, folder included.
    EXPECT_EQ(find<QLabel>(QStringLiteral("zuvTransientMessage"))->text(), QStringLiteral("Fajl je sačuvan: ") + saved.fileName());

    // A document that went away in the meantime: the refusal is told and no file is made.
    test::runTask(m_page->panel()->download(QStringLiteral("nestao.pdf")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("zuvTransientMessage"))->text(),
              QStringLiteral("Preuzimanje nije uspelo: /container/file HTTP 404: Dokument nestao.pdf ne postoji."));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("kopija_nestao.pdf"))));
}

TEST_F(Kontejner, ClosingThePageStopsADownloadWithoutLeavingAPiece)
{
    // The file is written straight into the server's own folder for the firm, which spares the
    // test an upload of this size.
    const QString folder = QDir(s_server->dataDir()).filePath(QStringLiteral("container/") + test::ZuvServerProcess::demoFirmId());
    const QString name = QStringLiteral("velika arhiva.pdf");
    constexpr qint64 kSize = 64LL * 1024 * 1024;
    {
        // The inner block closes the file, and so flushes it, before the page is opened and the
        // download asks for it.
        QFile big(QDir(folder).filePath(name));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        const QByteArray block(1024 * 1024, 'z');
        for (qint64 written = 0; written < kSize; written += block.size())
            ASSERT_EQ(big.write(block), block.size());
    }
    // Runs however the test is left, a failed assertion included, so the big file does not stay in
    // the server's data folder.
    const auto removeBig = qScopeGuard([&] { QFile::remove(QDir(folder).filePath(name)); });
    open();
    auto saving = m_page->panel()->download(name);
    // The page, and the panel that started the download, go while the task is still held here. The
    // task must nevertheless come to an end, or the next line would not return.
    delete m_page.data();
    test::runTask(std::move(saving));
    // Whatever the moment of the close: either the whole copy or nothing, and no hidden piece beside it.
    const QStringList left = QDir(m_dir.path()).entryList({QStringLiteral("kopija_velika*")}, QDir::Files | QDir::Hidden);
    // Both outcomes are accepted because the download may have finished before the page was
    // closed. If a copy is there, it must be the only match and have all 64 x 1024 x 1024 =
    // 67108864 bytes.
    if (!left.isEmpty()) {
        EXPECT_EQ(left, QStringList{QStringLiteral("kopija_velika arhiva.pdf")});
        EXPECT_EQ(QFileInfo(m_dir.filePath(left[0])).size(), kSize);
    }
}

TEST_F(Kontejner, RenameKeepsTheExtensionRefusesBadNamesAndDeleteAsks)
{
    open();
    m_pick = {local("ponuda.2024.pdf", "%PDF-1.4\n")};
    find<QPushButton>(QStringLiteral("kontejnerDodajFajl"))->click();
    idle();
    ASSERT_TRUE(shownNames().contains(QStringLiteral("ponuda.2024.pdf")));

    struct Case { const char* typed; const char* notice; };
    // Both names are refused after "Sačuvaj" and not while typing. The file keeps its name, so the
    // second round can start from the same one.
    for (const Case& c : {Case{"  ", "Naziv fajla ne sme biti prazan."}, Case{"a/b", "Naziv fajla ne sme sadržati: \\ / : * ? \" < > |"}}) {
        auto renaming = m_page->panel()->rename(QStringLiteral("ponuda.2024.pdf"));
        ZuvConfirmDialog* d = dialog(QStringLiteral("kontejnerPromenaNaziva"));
        ASSERT_NE(d, nullptr);
        auto* input = d->findChild<QLineEdit*>(QStringLiteral("kontejnerNoviNaziv"));
        ASSERT_NE(input, nullptr);
        // The field offers only the part before the last dot; the extension is kept outside it and
        // cannot be typed over.
        EXPECT_EQ(input->text(), QStringLiteral("ponuda.2024"));
        input->setText(QString::fromUtf8(c.typed));
        press(d, QStringLiteral("Sačuvaj"));
        test::runTask(std::move(renaming));
        EXPECT_EQ(find<QLabel>(QStringLiteral("zuvTransientMessage"))->text(), QString::fromUtf8(c.notice));
    }
    // By keys: Esc in the name leaves the dialog and renames nothing; Enter there saves.
    auto leaving = m_page->panel()->rename(QStringLiteral("ponuda.2024.pdf"));
    ZuvConfirmDialog* d = dialog(QStringLiteral("kontejnerPromenaNaziva"));
    ASSERT_NE(d, nullptr);
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("kontejnerNoviNaziv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 5000));
    QTest::keyClick(name, Qt::Key_Escape);
    test::runTask(std::move(leaving));
    idle();
    EXPECT_TRUE(shownNames().contains(QStringLiteral("ponuda.2024.pdf")));
    auto renaming = m_page->panel()->rename(QStringLiteral("ponuda.2024.pdf"));
    d = dialog(QStringLiteral("kontejnerPromenaNaziva"));
    ASSERT_NE(d, nullptr);
    name = d->findChild<QLineEdit*>(QStringLiteral("kontejnerNoviNaziv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 5000));
    // The old name is selected first, so the typed one replaces it whole instead of being added to
    // it.
    name->selectAll();
    // The spaces around the name are trimmed and the kept extension is put back: " ponuda "
    // becomes "ponuda.pdf". The ".2024" belonged to the editable part, so it goes.
    QTest::keyClicks(name, QStringLiteral(" ponuda "));
    QTest::keyClick(name, Qt::Key_Return);
    test::runTask(std::move(renaming));
    idle();
    EXPECT_TRUE(shownNames().contains(QStringLiteral("ponuda.pdf")));
    EXPECT_FALSE(shownNames().contains(QStringLiteral("ponuda.2024.pdf")));
    // The selection follows the file to its new name, though the list was read again in between.
    EXPECT_EQ(m_page->panel()->selectedName(), QStringLiteral("ponuda.pdf"));

    auto removing = m_page->panel()->remove(QStringLiteral("ponuda.pdf"));
    ZuvConfirmDialog* question = dialog(QStringLiteral("kontejnerBrisanje"));
    ASSERT_NE(question, nullptr);
    // The refusing answer comes first among the buttons.
    EXPECT_EQ(question->actions().first()->text(), QStringLiteral("Ne"));
    press(question, QStringLiteral("Da"));
    test::runTask(std::move(removing));
    idle();
    EXPECT_FALSE(shownNames().contains(QStringLiteral("ponuda.pdf")));
    EXPECT_FALSE(m_page->panel()->selectedName()); // its file is gone
}

TEST_F(Kontejner, FilesDroppedOnThePanelAreAddedAndNotWhileItLoads)
{
    open();
    KontejnerDocumentsPanel* panel = m_page->panel();
    // The events only point to this data, so it has to outlive both the drag and the drop sent
    // with it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(local("prevuceno.txt", "x")), QUrl::fromLocalFile(local("prevuceno2.txt", "y"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(panel->dragging());
    EXPECT_EQ(find<QLabel>(QStringLiteral("kontejnerListaNaslov"))->text(), QStringLiteral("<b>Pustite fajlove ovde za dodavanje.</b>"));
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
    EXPECT_FALSE(panel->dragging());
    idle();
    EXPECT_TRUE(shownNames().contains(QStringLiteral("prevuceno.txt")));
    EXPECT_TRUE(shownNames().contains(QStringLiteral("prevuceno2.txt")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("kontejnerListaNaslov"))->text(), QStringLiteral("Lista dokumenata:"));

    // While a load runs a drop adds nothing and the panel is not highlighted. The server holds
    // the listing back, so the load is still running when the files are dropped however fast the
    // machine is; the real listing read afterwards shows whether anything was sent.
    QMimeData later;
    later.setUrls({QUrl::fromLocalFile(local("kasnije.txt", "z"))});
    server::test::setFault(s_server->url(), "GET", QStringLiteral("/container/list"), 200,
                           R"({"firm_id":"","rows":[]})", "application/json", 1500);
    auto loading = panel->load();
    // Checked at once, because the drop that follows tests something only if the load is still
    // running.
    ASSERT_TRUE(panel->loading());
    // The list gives way to the framework's busy circle in its middle while it loads.
    auto* circle = find<ZuvBusyIndicator>(QStringLiteral("kontejnerUcitavanje"));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->shape(), ZuvBusyIndicator::Shape::Circle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return circle->isVisible() && circle->isAnimating(); }));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("kontejnerLista"))->isVisible());
    const QWidget* area = circle->parentWidget();
    // Allows an eighth of the height either way: in an area 400 pixels high the circle's centre
    // may lie between 150 and 250.
    EXPECT_NEAR(circle->geometry().center().y(), area->height() / 2, area->height() / 8) << "in the area's middle";
    test::saveScreenshot(m_page, QStringLiteral("kontejner_loading"));
    QDragEnterEvent again(QPoint(20, 20), Qt::CopyAction, &later, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &again);
    EXPECT_FALSE(panel->dragging());
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &later, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &dropped);
    test::runTask(std::move(loading));
    idle();
    // The held-back answer carried an empty list, so the rows are read once more. Finding
    // "prevuceno.txt" again shows that this is the real listing, and only then does the absence of
    // "kasnije.txt" mean that the drop sent nothing.
    find<QToolButton>(QStringLiteral("kontejnerOsvezi"))->click();
    idle();
    EXPECT_TRUE(shownNames().contains(QStringLiteral("prevuceno.txt")));
    EXPECT_FALSE(shownNames().contains(QStringLiteral("kasnije.txt")));
}

// Run only as the child process of the test below: makes a firm's local folder with a copy in it
// and ends, as the program would.
TEST(KontejnerLocalCopies, DISABLED_MadeByTheChild)
{
    // An id that tries to climb out of the folder. Its two dots and each slash become "_", which
    // gives "___00123_x". Dots are replaced here, unlike in the names of the local files.
    const QString folder = kontejnerLocalFolder(QStringLiteral("../00123/x"));
    QFile copy(QDir(folder).filePath(QStringLiteral("racun.pdf")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("%PDF-1.4\n");
    // The parent process reads the folder from this line, as it has no other way to learn where
    // the child put its copy.
    std::printf("folder=%s\n", folder.toUtf8().constData());
}

TEST(KontejnerLocalCopies, LiveInAUserOnlyFolderOfTheCleanedFirmIdAndGoWhenTheProgramEnds)
{
    QTemporaryDir temp;
    // The copies are removed when a program ends, which a test cannot watch in its own process, so
    // a second one is run to its end.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is passed on unchanged; only the temporary folder differs, so
    // the child's files land where this test can look for them.
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    child.setProcessEnvironment(env);
    // Starts this same test program again. The filter picks the one helper test, and the first
    // option is needed because a name that begins with DISABLED_ is otherwise skipped.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=KontejnerLocalCopies.DISABLED_MadeByTheChild")});
    ASSERT_TRUE(child.waitForFinished(kWait));
    // The exit code is nonzero if the child's own assertion failed, so zero also means that the
    // folder existed and a copy could be written into it.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("folder="));
    ASSERT_GE(at, 0) << out.toStdString();
    // The test framework prints its own lines around the child's, so the path is taken from after
    // the seven characters of "folder=" up to the end of that line.
    const QString folder = out.mid(at + 7).section(u'\n', 0, 0);
    // Named by the firm id with everything but letters, digits, "_" and "-" made "_".
    EXPECT_EQ(folder, QDir(temp.path()).filePath(QStringLiteral("ARVEN/Kontejner/___00123_x")));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the copies go with the program";
    // Only the firm's folder is expected to go; the one above it stays, and it too is closed to
    // the group and to others.
    const QFileInfo kontejner(QDir(temp.path()).filePath(QStringLiteral("ARVEN/Kontejner")));
    ASSERT_TRUE(kontejner.isDir());
    EXPECT_EQ(kontejner.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), QFileDevice::Permissions());
}
