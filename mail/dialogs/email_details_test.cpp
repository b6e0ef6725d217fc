// The items of one message and the preview of their files: what is shown how, what is refused, and
// the details dialog by keys.
#include "mail/dialogs/email_details.h"

#include "ui/table/zuv_table.h"
#include "mail/email_fiscal_links.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "testing/zuv_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// Passed to emailPreviewOf by hand, so these tests do not depend on the host the program itself
// would use.
const QString kHost = QStringLiteral("suf.purs.gov.rs");

// Creates the folders in the name first, since QFile does not, and "fiscal-cache/ab.html" needs
// one. The file is closed when f goes out of scope, so the bytes are on disk by the time the
// caller has the path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes = "x")
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Returns the text of the refusal, or an empty string when the item was accepted, so an accepted
// file fails the comparison with an expected text. An exception of another type is not caught and
// fails the test by itself.
QString refusal(const QVariantMap& item)
{
    try {
        emailPreviewOf(item, kHost);
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

TEST(EmailPreview, OnlyDocumentsAreShownAndEachTheirWay)
{
    QTemporaryDir dir;
    // The upper-case extension is deliberate: it must be treated like ".pdf".
    const QString pdf = write(dir, "Izvod 1.PDF");
    const EmailPreview shown = emailPreviewOf({{"local_path", pdf}}, kHost);
    EXPECT_EQ(shown.way, EmailPreview::Way::Pdf);
    // The converted copy comes first when there is one.
    const QString txt = write(dir, "izvod.txt");
    // The two files have different types, so the returned path shows which of them was chosen.
    EXPECT_EQ(emailPreviewOf({{"local_path", pdf}, {"preview_path", txt}}, kHost).path, txt);
    EXPECT_EQ(emailPreviewOf({{"local_path", txt}}, kHost).way, EmailPreview::Way::External);
    EXPECT_EQ(emailPreviewOf({{"local_path", write(dir, "slika.JPG")}}, kHost).way, EmailPreview::Way::External);
    // The same type is refused further down as "strana.html"; the folder alone makes the
    // difference.
    EXPECT_EQ(emailPreviewOf({{"local_path", write(dir, "fiscal-cache/ab.html")}}, kHost).way, EmailPreview::Way::External);
    // The line end after the address must be gone from the link that comes back, as the comparison
    // below shows.
    const EmailPreview link = emailPreviewOf({{"local_path", write(dir, "fiscal-1.url", "https://suf.purs.gov.rs/v/?vl=abc\n")}}, kHost);
    EXPECT_EQ(link.way, EmailPreview::Way::Link);
    EXPECT_EQ(link.link, QStringLiteral("https://suf.purs.gov.rs/v/?vl=abc"));

    const QString notADocument = QStringLiteral("Ovaj prilog nije dokument za pregled.");
    // One refused file: the name that decides its type, its content, and the exact text the user
    // gets.
    struct Case
    {
        QString name;
        QByteArray bytes;
        QString text;
    };
    // The first seven fail on their type, among them an upper-case script, a page outside the
    // cache folder and a name with no extension. The last two have the accepted type .url and fail
    // on what is inside: one has the right host but plain http, the other https but a foreign
    // host.
    const Case cases[] = {
        {"skripta.js", "x", notADocument},
        {"SKRIPTA.JS", "x", notADocument},
        {"precica.lnk", "x", notADocument},
        {"program.exe", "MZ", notADocument},
        {"prijava.desktop", "[Desktop Entry]", notADocument},
        {"strana.html", "<html>", notADocument},
        {"bez-tipa", "x", notADocument},
        {"fiscal-2.url", "http://suf.purs.gov.rs/v/?vl=abc", QStringLiteral("Neispravan fiskalni link.")},
        {"fiscal-3.url", "https://drugi.example/v/?vl=abc", QStringLiteral("Neispravan fiskalni link.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal({{"local_path", write(dir, c.name, c.bytes)}}), c.text) << c.name.toStdString();
    // This path was never written, so the check for the file answers before its type matters. The
    // next line gives no path at all and must get the same text.
    EXPECT_EQ(refusal({{"local_path", dir.filePath("nema.pdf")}}), QStringLiteral("Lokalni dokument nije dostupan."));
    EXPECT_EQ(refusal({}), QStringLiteral("Lokalni dokument nije dostupan."));
}

// Runs through the branches of the label: the fiscal kind with its own text, two kinds named by
// emailKind, the companion with and without the document flag, and an item with no fields at all.
TEST(EmailPreview, KindLabelsOfItems)
{
    EXPECT_EQ(emailItemKindLabel({{"recognized", 1}, {"kind", "FISK"}}), QStringLiteral("UR-FIS"));
    EXPECT_EQ(emailItemKindLabel({{"recognized", 1}, {"kind", "BANK"}}), QStringLiteral("Izvod"));
    EXPECT_EQ(emailItemKindLabel({{"recognized", 1}, {"kind", "RIZUZ"}}), QStringLiteral("RI-ZUZ"));
    EXPECT_EQ(emailItemKindLabel({{"recognized", 0}, {"candidate_kind", "COMPANION"}, {"is_document", 1}}), QStringLiteral("Prateći fajl"));
    EXPECT_EQ(emailItemKindLabel({{"recognized", 0}, {"candidate_kind", "COMPANION"}, {"is_document", 0}}), QStringLiteral("?"));
    EXPECT_EQ(emailItemKindLabel({}), QStringLiteral("?"));
}

// The details form once its dialog is up, or none.
EmailDetailsForm* openedDetails(QWidget* window)
{
    // The form is looked up on each turn because the dialog comes up later, from the event loop.
    // Finding it says nothing about its layout; tests that measure wait separately until it is
    // visible and has a width.
    EmailDetailsForm* form = nullptr;
    const bool opened = QTest::qWaitFor([&] {
        auto* dialog = dialogContent<ZuvConfirmDialog>(window);
        form = dialog ? dialog->findChild<EmailDetailsForm*>() : nullptr;
        return form != nullptr;
    }, 5000);
    return opened ? form : nullptr;
}

// The details dialog for the message; closed turns true once it has gone.
QCoro::Task<void> detailsUntilClosed(QWidget* window, QVariantMap message, bool& closed)
{
    // closed is a reference to a variable of the test, which must therefore live until the dialog
    // has gone; the tests that use it wait for exactly that before they end.
    QCoro::Task<void> showing = showEmailDetails(window, demoSession(), std::move(message));
    co_await std::move(showing);
    closed = true;
}

// The label with this text that is shown now, if any.
QLabel* shownLabel(const QString& text)
{
    // All widgets of the application are searched, because a failure opens in a dialog of its own
    // outside the form. Visibility is part of the match, since a label of a closed dialog may
    // exist for a while longer.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(w); label && label->text() == text && label->isVisible())
            return label;
    return nullptr;
}

// Walks one open dialog through its ways to a preview: Enter, double click and the eye, each on an
// item that ends in a known text. The steps build on each other, since the selected row and the
// focus carry over from one to the next.
TEST(EmailDetails, TheItemsOfAMessageByKeys)
{
    QTemporaryDir dir;
    // Three items for three outcomes: a statement with a file and a bank, a script whose file
    // exists but whose type is refused, and a link with no saved file. None of the previews
    // started below gets as far as opening another program.
    const QVariantList items{
        QVariantMap{{"filename", "Izvod 1.pdf"}, {"kind", "BANK"}, {"recognized", 1}, {"status", "CONTAINER"}, {"detail", "Izvod 1 je dodat."},
                    {"bank_name", "BANCA INTESA"}, {"document_number", "1"}, {"firm_id", "3"}, {"local_path", write(dir, "Izvod 1.pdf", "%PDF")}},
        QVariantMap{{"filename", "skripta.js"}, {"status", "UNRECOGNIZED"}, {"detail", "Neprepoznat prilog."},
                    {"local_path", write(dir, "skripta.js")}},
        QVariantMap{{"filename", "Fiskalni link"}, {"status", "DOWNLOADED"}, {"detail", "https://suf.purs.gov.rs/v/?vl=1"}, {"local_path", ""}},
    };
    const QVariantMap message{{"subject", "Izvodi"}, {"sender", "banka@example.rs"}, {"received_at", "2025-03-07T08:05:00.000"},
                              {"detail", "Prepoznato: 1"}, {"children", items}};
    auto window = shownWindow();
    bool closed = false;
    auto running = detailsUntilClosed(window.get(), message, closed);
    EmailDetailsForm* form = openedDetails(window.get());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->header()->text(), QStringLiteral("Naslov: Izvodi\nbanka@example.rs · 07.03.2025 08:05\nPrepoznato: 1"));
    ZuvTable* table = form->table();
    // The cell and tooltip checks that follow address rows by number, so the count is asserted
    // first.
    ASSERT_EQ(table->displayedCount(), 3);
    EXPECT_EQ(table->cellText(0, 1), QStringLiteral("Izvod"));
    // The tooltip function is called straight from the table's configuration, which spares the
    // test a hover and its delay.
    EXPECT_EQ(table->config().columns[1].tooltip(table->displayedRow(0)).value_or(QString()), QStringLiteral("Izvod · BANCA INTESA"));
    EXPECT_EQ(table->cellText(0, 5), QStringLiteral("U kontejneru"));
    EXPECT_EQ(table->cellText(1, 1), QStringLiteral("?"));
    // No key has been pressed yet: the pane is filled for the first row as soon as the form opens.
    EXPECT_EQ(form->reasonPane()->text(), QStringLiteral("Banka: BANCA INTESA\nIzvod 1 je dodat."));
    QApplication::processEvents();
    saveScreenshot(window.get(), QStringLiteral("email_details"));
    // The eye stays grey where the item has no file of its own: its darkest pixel is lighter.
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    const QImage shown = table->viewport()->grab().toImage();
    // The picture is in device pixels while cell rectangles are in logical ones. On a display with
    // a ratio of 2, a viewport 800 wide gives a picture of 1600, so x = 100 is read at pixel 200.
    const double scale = double(shown.width()) / table->viewport()->width();
    // Finds the lowest grey value, 0 for black and 255 for white, in the same 16 by 16 box the
    // painter uses, so neither the cell's edges nor its neighbours count.
    const auto darkest = [&](int row) {
        int least = 255;
        const QRect eye(table->cellRect(row, 6).center() - QPoint(8, 8), QSize(16, 16));
        for (int y = eye.top(); y <= eye.bottom(); ++y)
            for (int x = eye.left(); x <= eye.right(); ++x)
                least = std::min(least, qGray(shown.pixel(int(x * scale), int(y * scale))));
        return least;
    };
    // The lit eye must be darker by more than 40 levels: if its darkest pixel is 60, the grey one
    // must lie above 100. The next check sets the upper limit, since an eye that was not painted
    // at all would also pass this one.
    EXPECT_LT(darkest(0) + 40, darkest(2));
    EXPECT_LT(darkest(2), 230) << "the grey eye still shows";

    // The dialog gives its action the first focus; the table takes it from there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr; }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // The focus is moved only after the dialog has placed it on its button; done earlier, the
    // dialog could take it back and the arrow key would miss the table.
    table->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(form->reasonPane()->text(), QStringLiteral("Neprepoznat prilog."));
    // Enter on a script refuses it in "Pregled priloga".
    press(Qt::Key_Return);
    // A guarded pointer, because closing the dialog may delete the label. The wait after Return
    // therefore accepts either a deleted label or a hidden one.
    QPointer<QLabel> refused;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* label = qobject_cast<QLabel*>(w))
            if (label->text() == QStringLiteral("Ovaj prilog nije dokument za pregled.") && label->isVisible())
                refused = label;
        return refused != nullptr;
    }, 5000));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused || !refused->isVisible(); }, 5000));
    // The link item without a saved file: nothing to show.
    table->setFocus();
    // Moves from the script to the third item. Its eye is grey, yet Enter still starts a preview,
    // which then reports the missing file.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QPointer<QLabel> missing;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* label = qobject_cast<QLabel*>(w))
            if (label->text() == QStringLiteral("Lokalni dokument nije dostupan.") && label->isVisible())
                missing = label;
        return missing != nullptr;
    }, 5000));
    // Closes the failure dialog alone: the details dialog under it must stay open, as the steps
    // below go on using its table.
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing || !missing->isVisible(); }, 5000));

    // No row is added or taken away by keys: the items are the message's.
    table->setFocus();
    // The third row is selected at this point, so a working Delete would have something to remove
    // and Insert something to add to.
    press(Qt::Key_Insert);
    press(Qt::Key_Delete);
    EXPECT_EQ(table->displayedCount(), 3);
    EXPECT_FALSE(shownLabel(QStringLiteral("Lokalni dokument nije dostupan.")));

    // The grey eye does nothing; a double click on its row still previews it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(2, 6).center());
    // Lets a dialog that the click might have started appear first; without this the check below
    // could pass just because it looked too early.
    QApplication::processEvents();
    EXPECT_FALSE(shownLabel(QStringLiteral("Lokalni dokument nije dostupan.")));
    // The double click lands on the first column, away from the eye, so it is the row's activation
    // and not the eye that starts the preview.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(2, 0).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownLabel(QStringLiteral("Lokalni dokument nije dostupan.")) != nullptr; }, 5000));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownLabel(QStringLiteral("Lokalni dokument nije dostupan.")); }, 5000));
    // A lit eye previews its own row, not the selected one.
    EXPECT_EQ(table->selectedIndex(), 2);
    // The two rows fail with different texts, which tells them apart: the selected third row would
    // report a missing file, the clicked second one a type that is no document.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(1, 6).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownLabel(QStringLiteral("Ovaj prilog nije dokument za pregled.")) != nullptr; }, 5000));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownLabel(QStringLiteral("Ovaj prilog nije dokument za pregled.")); }, 5000));
    // With the focus back in the table and no other dialog open, Esc now reaches the details
    // dialog, and closed shows that its coroutine ran to the end.
    table->setFocus();
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// The dialog takes its drawn 1250 where the window has room and stays inside a narrower window:
// the table scrolls to its last column instead of running past the dialog's edge.
TEST(EmailDetails, TheTableStaysInsideTheDialogOnANarrowWindow)
{
    // Twelve lines are more than a pane 64 pixels high is meant to hold at once, so the pane has
    // to scroll. Each line ends in a line break, hence the trimming of the last one where the text
    // is used.
    QString reason;
    for (int i = 0; i < 12; ++i)
        reason += QStringLiteral("Red %1 razloga.\n").arg(i + 1);
    const QVariantList items{QVariantMap{{"filename", "Izvod 1.pdf"}, {"kind", "BANK"}, {"recognized", 1}, {"status", "CONTAINER"},
                                         {"detail", reason.trimmed()}, {"local_path", ""}}};
    const QVariantMap message{{"subject", "Izvodi"}, {"sender", "banka@example.rs"}, {"received_at", "2025-03-07T08:05:00.000"},
                              {"detail", "Prepoznato: 1"}, {"children", items}};
    // One width below the form's preferred 1250 and one above it, so both the squeezed and the
    // full layout are measured.
    for (const int windowWidth : {1100, 1500}) {
        auto window = shownWindow(QSize(windowWidth, 760));
        auto running = showEmailDetails(window.get(), demoSession(), message);
        EmailDetailsForm* form = openedDetails(window.get());
        ASSERT_TRUE(form);
        auto* dialog = dialogContent<ZuvConfirmDialog>(window.get());
        // A visible form may not have its final layout yet. Waiting for a viewport wider than 100
        // keeps the measurements below from reading sizes of a table not laid out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible() && form->table()->viewport()->width() > 100; }, 5000));
        QApplication::processEvents();
        // The right edge of the table is translated into the dialog's coordinates, since its own x
        // says nothing about the form and margins around it.
        const int right = form->table()->mapTo(dialog, QPoint(form->table()->width(), 0)).x();
        EXPECT_LE(right, dialog->width()) << windowWidth;
        if (windowWidth == 1500) {
            EXPECT_GE(form->width(), 1250);
        } else {
            saveScreenshot(window.get(), QStringLiteral("email_details_narrow"));
            // "Pregled", the last column, is reached by scrolling the table.
            form->table()->horizontalScrollBar()->setValue(form->table()->horizontalScrollBar()->maximum());
            QApplication::processEvents();
            // Cell rectangles move with the scrolling and are relative to the viewport, so after
            // scrolling to the end the last column must finish inside the viewport's width.
            const int last = form->table()->cellRect(0, 6).right();
            EXPECT_LE(last, form->table()->viewport()->width()) << windowWidth;
        }
        // A long reason scrolls in its 64-pixel pane; the table keeps its seven rows.
        EXPECT_EQ(form->reasonPane()->text(), reason.trimmed());
        // A scroll area puts its content into a viewport, so the label's parent is the viewport
        // and the pane is one step further up.
        auto* pane = qobject_cast<QScrollArea*>(form->reasonPane()->parentWidget()->parentWidget());
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->height(), 64);
        // Once the button has the focus, the dialog is ready to take keys; an Esc sent before that
        // could be lost.
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr; }, 5000));
        press(Qt::Key_Escape);
        // There is no closed flag here, so the dialog's disappearance from the window is what ends
        // the round, before the window itself is destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogContent<ZuvConfirmDialog>(window.get()) == nullptr; }, 5000));
    }
}

// Seven rows stand whole in view above the table's own scroll bar, also where the window is too
// narrow for the columns and the bar is shown.
TEST(EmailDetails, SevenRowsStandInViewAboveTheScrollBar)
{
    // Nine items are two more than the seven that must fit, so the table is really filled and the
    // rest has to scroll.
    QVariantList items;
    for (int i = 0; i < 9; ++i)
        items << QVariantMap{{"filename", QStringLiteral("Izvod %1.pdf").arg(i + 1)}, {"kind", "BANK"}, {"recognized", 1},
                             {"status", "CONTAINER"}, {"detail", "Izvod je dodat."}, {"local_path", ""}};
    const QVariantMap message{{"subject", "Izvodi"}, {"sender", "banka@example.rs"}, {"received_at", "2025-03-07T08:05:00.000"},
                              {"detail", "Prepoznato: 9"}, {"children", items}};
    // The columns need 1140 pixels together. At 640 and 1100 they cannot fit and the scroll bar
    // must show; at 1500 the test makes no demand on the bar.
    for (const int windowWidth : {640, 1100, 1500}) {
        auto window = shownWindow(QSize(windowWidth, 760));
        auto running = showEmailDetails(window.get(), demoSession(), message);
        EmailDetailsForm* form = openedDetails(window.get());
        ASSERT_TRUE(form);
        ZuvTable* table = form->table();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible() && table->viewport()->width() > 100; }, 5000));
        QApplication::processEvents();
        if (windowWidth < 1500)
            ASSERT_TRUE(table->horizontalScrollBar()->isVisible()) << windowWidth;
        // Row 6 is the seventh, counted from 0. The viewport ends above the horizontal scroll bar,
        // so a bottom edge within its height means the row is not covered by the bar.
        EXPECT_LE(table->cellRect(6, 0).bottom(), table->viewport()->height()) << windowWidth;
        if (windowWidth == 640)
            saveScreenshot(window.get(), QStringLiteral("email_details_640"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr; }, 5000));
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogContent<ZuvConfirmDialog>(window.get()) == nullptr; }, 5000));
    }
}

// A fiscal receipt's row: its buyer and acceptance in the lower pane and in the result's tooltip.
TEST(EmailDetails, AReceiptShowsItsFiscalContext)
{
    // The buyer and the acceptance are not fields of the item but sit in its "document_json" text,
    // from which the fiscal context is drawn.
    const QVariantList items{QVariantMap{{"filename", "Fiskalni link"}, {"kind", "FISK"}, {"recognized", 1}, {"status", "REVIEW"},
                                         {"detail", "Čeka potvrdu."}, {"local_path", ""},
                                         {"document_json", R"({"id_kupca":"10:101234569","email_acceptance":{"firm_id":"3","posting_year":"2026"}})"}}};
    const QVariantMap message{{"subject", "Račun"}, {"sender", "prodavac@example.rs"}, {"received_at", "2026-03-07T08:05:00.000"},
                              {"detail", ""}, {"children", items}};
    auto window = shownWindow();
    auto running = showEmailDetails(window.get(), demoSession(), message);
    EmailDetailsForm* form = openedDetails(window.get());
    ASSERT_TRUE(form);
    // The form calls the same function, so comparing with it alone could pass on two equally wrong
    // texts. The checks on its beginning and end tie it to the data of this receipt first.
    const QString context = emailFiscalContext(items[0].toMap());
    ASSERT_TRUE(context.startsWith(QStringLiteral("ID kupca: 10:101234569"))) << context.toStdString();
    EXPECT_TRUE(context.endsWith(QStringLiteral(" • Prihvaćeno za firmu 3, godinu 2026"))) << context.toStdString();
    // The item has neither a bank nor a fiscal type, so the context comes first and the detail
    // follows as the second and last line.
    EXPECT_EQ(form->reasonPane()->text(), context + QStringLiteral("\nČeka potvrdu."));
    EXPECT_EQ(form->table()->config().columns[5].tooltip(form->table()->displayedRow(0)).value_or(QString()).section(u'\n', 1, 1), context);
}

// A message without items: an empty grid, an empty lower pane, and keys that find nothing to open.
TEST(EmailDetails, AMessageWithoutItems)
{
    const QVariantMap message{{"subject", "Prazno"}, {"sender", "neko@example.rs"}, {"received_at", "2026-03-07T08:05:00.000"},
                              {"detail", ""}, {"children", QVariantList()}};
    auto window = shownWindow();
    bool closed = false;
    auto running = detailsUntilClosed(window.get(), message, closed);
    EmailDetailsForm* form = openedDetails(window.get());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->table()->displayedCount(), 0);
    EXPECT_TRUE(form->reasonPane()->text().isEmpty());
    // The keys are sent with the focus in the empty table, where each could go wrong in its own
    // way: Down by selecting a row that is not there, Insert by adding one, Return by previewing
    // an empty item, which would bring up the text for a missing file.
    form->table()->setFocus();
    press(Qt::Key_Down);
    press(Qt::Key_Insert);
    press(Qt::Key_Return);
    EXPECT_EQ(form->table()->displayedCount(), 0);
    EXPECT_TRUE(form->reasonPane()->text().isEmpty());
    EXPECT_FALSE(shownLabel(QStringLiteral("Lokalni dokument nije dostupan.")));
    // The focus is set once more, so that Esc starts from the table whatever the keys before it
    // did.
    form->table()->setFocus();
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

} // namespace
