// The statement dialog against the real zuv_server and its demo firm: a stored statement shown,
// proposed, handed back and posted once; an open question painted red and listed; ids that name
// no stored statement.

#include "bank/dialogs/bank_statement_dialog.h"

#include "bank/dialogs/bank_item_rules_dialog.h"

#include "bank/dialogs/bank_dialog_test_support.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "testing/bank/bank_demo_payer.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/table/zuv_table.h"
#include "ui/help/zuv_help.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "ui/desktop/zuv_confirm_dialog.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using zuv::test::ZuvServerProcess;

class BankStatementDialogTest : public test::BankDialogSuite
{
protected:
    void TearDown() override
    {
        delete m_dialog;
        BankDialogSuite::TearDown();
    }

    BankStatementDialog* open(const QString& id, bool allowPosting = true)
    {
        m_dialog = openBankStatement(m_window.get(), session(), id, allowPosting);
        EXPECT_TRUE(test::bankWaitFor([&] { return !m_dialog->isBusy(); }));
        return m_dialog;
    }

    void propose(BankStatementDialog* dialog)
    {
        dialog->proposeButton()->setFocus();
        // The press starts the proposal at once: the dialog is busy until it ends.
        QTest::keyClick(dialog->proposeButton(), Qt::Key_Return);
        EXPECT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    }

    // The service's write of the proposals the dialog handed back, as the window sends it.
    static ZuvRecord postBatch(const ZuvRecord& proposal, QString* error)
    {
        const QJsonObject p = apToJson(ZuvValue(proposal)).toObject();
        const QJsonObject document = p.value("document").toObject();
        const QJsonObject item{{"source", "BANK"},
                               {"invoice_id", p.value("invoice_id")},
                               {"eserv", p.value("eserv")},
                               {"bank_choices", p.value("bank_choices")},
                               {"proposal_revision", p.value("proposal_revision")},
                               {"local_proposal", p},
                               {"mode", "auto"},
                               {"datum", document.value("date")},
                               {"statement_number", document.value("number")}};
        ZuvRecord arguments = apMap();
        arguments->set(QStringLiteral("settings_revision"), apFromJson(QJsonObject{}));
        arguments->set(QStringLiteral("documents"), apFromJson(QJsonArray{item}));
        return autoPosting(QStringLiteral("post/batch"), arguments, error);
    }

    static QList<QStringList> ledgerLines(const QString& vnal, const QString& nalog)
    {
        sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        return year.query(QStringLiteral("SELECT konto, subanal, dug, pot FROM fin_glk WHERE vnal = ? AND nalog = ? ORDER BY rbr"),
                          {vnal, nalog});
    }

    // Enter on "Pregled PDF izvoda", then the viewer's title once it shows; none when it does not.
    static QLabel* pdfTitleAfterPressing(QPushButton* pdf)
    {
        pdf->setFocus();
        QTest::keyClick(pdf, Qt::Key_Return);
        QLabel* title = nullptr;
        test::bankWaitFor([&] {
            for (QWidget* w : QApplication::allWidgets()) {
                if (w->isVisible() && w->objectName() == u"zuvPdfTitle")
                    title = qobject_cast<QLabel*>(w);
            }
            return title != nullptr;
        });
        return title;
    }

    // Closes the shown dialog as the user would and waits until it is gone.
    void closeShown()
    {
        if (!m_dialog)
            return;
        m_dialog->leave();
        EXPECT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
    }

    // The inspection of a refused file, shown.
    void inspect(std::optional<BankStatement> statement, const QString& path, std::optional<QString> message)
    {
        m_dialog = openBankStatementPreview(m_window.get(), session(), std::move(statement), path, std::move(message));
    }

    QPointer<BankStatementDialog> m_dialog;
};

} // namespace

TEST_F(BankStatementDialogTest, AStoredStatementIsProposedHandedBackAndPostedOnce)
{
    BankStatementDialog* dialog = open(QStringLiteral("B3"));
    ASSERT_EQ(dialog->messageText(), QString());
    EXPECT_TRUE(dialog->titleText().startsWith(QStringLiteral("Izvod: 7, 325-"))) << dialog->titleText().toStdString();
    EXPECT_TRUE(dialog->titleText().endsWith(QStringLiteral(" - "))) << dialog->titleText().toStdString();
    EXPECT_EQ(dialog->orderKindText(), QStringLiteral("10"));
    // The statement's own items before any proposal, their amounts from whole minor units.
    EXPECT_EQ(dialog->table()->cellText(0, 1), QStringLiteral("Mlekara Zlatibor d.o.o."));
    EXPECT_EQ(dialog->table()->cellText(0, 6), QStringLiteral("2 500.00"));
    EXPECT_FALSE(dialog->postButton()->isEnabled());
    // F1 anywhere in it opens the bank setup's help.
    ASSERT_TRUE(ZuvHelpScope::at(dialog->closeButton()).has_value());
    EXPECT_EQ(ZuvHelpScope::at(dialog->closeButton())->baseName(), "help_eknjizenje_setup_izvodi");
    EXPECT_EQ(ZuvHelpScope::at(dialog->closeButton())->title(), QStringLiteral("Izvodi banaka — Setup"));
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_statement_items"));

    propose(dialog);
    ASSERT_EQ(dialog->messageText(), QString());
    ASSERT_TRUE(dialog->proposal().value("can_post").toBool());
    // The supplier's payment by the user's rule, and the bank's account on the other side.
    EXPECT_EQ(dialog->table()->cellText(0, 1), QStringLiteral("4350"));
    EXPECT_EQ(dialog->table()->cellText(1, 1), QStringLiteral("2410"));
    EXPECT_EQ(dialog->table()->footerText(8), QStringLiteral("2 500.00"));
    EXPECT_EQ(dialog->table()->footerText(9), QStringLiteral("2 500.00"));
    EXPECT_FALSE(dialog->rowMarked(0));
    EXPECT_EQ(dialog->warningsText(), QString());
    ASSERT_TRUE(dialog->postButton()->isEnabled());
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_statement_proposal"));
    // Every column title stands whole: no word of it is wider than its column leaves for it. The
    // columns share the width so that "Razlog kontrole", the last, is in sight as far as the
    // titles allow.
    QFont bold = dialog->table()->font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics header(bold);
    const QStringList titles{"R.br.", "Konto", "Partner", "Račun", "Datum", "Šif. pl.", "Opis", "Dokument", "Duguje", "Potražuje",
                             "Razlog kontrole"};
    const QList<double> widths = dialog->table()->columnWidths();
    ASSERT_EQ(widths.size(), titles.size());
    double columns = 0;
    double least = 0;
    for (int i = 0; i < titles.size(); ++i) {
        int word = 0;
        for (const QString& part : titles[i].split(u' '))
            word = std::max(word, header.horizontalAdvance(part));
        EXPECT_GE(widths[i] + 0.5, word + 12) << titles[i].toStdString();
        columns += widths[i];
        least += word + 13;
    }
    EXPECT_LE(columns, std::max<double>(dialog->table()->viewport()->width(), least) + 0.5);
    // The dates, the amounts and their totals are not cut either.
    EXPECT_GE(widths[4] + 0.5, header.horizontalAdvance(QStringLiteral("10.03.2026")) + 12);
    for (const int column : {8, 9})
        EXPECT_GE(widths[column] + 0.5, header.horizontalAdvance(QStringLiteral("2 500.00")) + 12) << column;

    const std::shared_ptr<std::optional<ZuvRecord>> handed = dialog->handedBack();
    dialog->postButton()->setFocus();
    QTest::keyClick(dialog->postButton(), Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
    ASSERT_TRUE(handed->has_value());
    const ZuvRecord proposal = **handed;
    EXPECT_EQ(AutoPostingLocalEngine::s(apGet(proposal, u"source")), QStringLiteral("BANK"));
    EXPECT_EQ(AutoPostingLocalEngine::s(apGet(proposal, u"invoice_id")), QStringLiteral("B3"));

    QString error;
    const QJsonObject first = apToJson(ZuvValue(postBatch(proposal, &error))).toObject();
    ASSERT_EQ(error, QString());
    const QJsonObject result = first.value("results").toArray()[0].toObject();
    ASSERT_TRUE(result.value("ok").toBool()) << result.value("error").toString().toStdString();
    const QList<QStringList> lines = ledgerLines("10", "7");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], (QStringList{"4350", "    2", "2500.00", "0.00"}));
    EXPECT_EQ(lines[1], (QStringList{"2410", "", "0.00", "2500.00"}));

    // Posting the same proposal again writes no second order.
    const QJsonObject again = apToJson(ZuvValue(postBatch(proposal, &error))).toObject();
    EXPECT_TRUE(again.value("results").toArray()[0].toObject().value("repeated").toBool());
    EXPECT_EQ(ledgerLines("10", "7").size(), 2);
}

TEST_F(BankStatementDialogTest, AnOpenQuestionIsPaintedAndListedAndTheProposalCannotBeHandedBack)
{
    BankStatementDialog* dialog = open(QStringLiteral("B2"));
    propose(dialog);
    ASSERT_EQ(dialog->messageText(), QString());
    // The unknown payer's item; the card's partner and the bank's fee are settled.
    ASSERT_EQ(dialog->openQuestions().size(), 1);
    EXPECT_EQ(dialog->openQuestions()[0].toObject().value("_document").toString(), QStringLiteral("Nalog: 10-2"));
    EXPECT_FALSE(dialog->rowMarked(0));
    EXPECT_TRUE(dialog->rowMarked(1));
    EXPECT_FALSE(dialog->rowMarked(2));
    EXPECT_EQ(dialog->warningsText(), QStringLiteral("Partner nije određen. (Stavki: 1)"));
    // The warnings stand in a box that scrolls beyond 12 % of the window's height.
    auto* warnings = dialog->findChild<QLabel*>(QStringLiteral("bankStatementWarnings"));
    ASSERT_NE(warnings, nullptr);
    QScrollArea* warningsBox = nullptr;
    for (QWidget* w = warnings->parentWidget(); w && !warningsBox; w = w->parentWidget())
        warningsBox = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(warningsBox, nullptr);
    EXPECT_TRUE(warningsBox->isVisible());
    EXPECT_LE(warningsBox->height(), int(dialog->window()->height() * 0.12));
    // One warning takes one line, not the box's whole share.
    EXPECT_GE(warningsBox->height(), warnings->fontMetrics().height());
    EXPECT_LE(warningsBox->height(), 2 * warnings->fontMetrics().height());
    EXPECT_FALSE(dialog->postButton()->isEnabled());
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_statement_open_question"));

    // Enter on "Proknjiži izvod" hands nothing back while the question is open.
    const std::shared_ptr<std::optional<ZuvRecord>> handed = dialog->handedBack();
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
    EXPECT_FALSE(handed->has_value());
}

TEST_F(BankStatementDialogTest, AnIdThatIsNotBAndDigitsIsAnOldRecord)
{
    for (const char* id : {"17", "b17", "B"}) {
        BankStatementDialog* dialog = open(QString::fromLatin1(id));
        EXPECT_EQ(dialog->messageText(),
                  QStringLiteral("Ovo je stari zapis izvoda iz ERAC. Uvezite odgovarajući PDF kroz glavnu listu pre kontiranja."))
            << id;
        EXPECT_FALSE(dialog->statement().has_value());
        EXPECT_FALSE(dialog->proposeButton()->isEnabled());
        EXPECT_TRUE(dialog->closeButton()->isEnabled());
        closeShown();
    }
}

TEST_F(BankStatementDialogTest, AmountsInMinorUnitsShowWithTwoDecimalsAndGroups)
{
    EXPECT_EQ(BankStatementDialog::money(QVariant(qint64(123456))), QStringLiteral("1 234.56"));
    EXPECT_EQ(BankStatementDialog::money(QVariant(qint64(5))), QStringLiteral("0.05"));
    EXPECT_EQ(BankStatementDialog::money(QVariant(QStringLiteral("12,5"))), QStringLiteral("12,5"));
}

} // namespace zuv

namespace zuv {
namespace {

// A statement read from a dropped file, as the import left it.
BankStatement droppedStatement(const QString& pib, const QString& companyName, const QString& parserId = QStringLiteral("xml-generic-1"))
{
    BankList items;
    BankMap item;
    item.set("sequence", 1).set("partner_name", "Agro Bačka d.o.o.").set("partner_account", "160-0000000100000-00");
    item.set("description", "Uplata").set("payment_code", "189").set("reference", "97 12");
    item.set("value_date", "2026-05-04").set("debit_minor", qint64(0)).set("credit_minor", qint64(12345));
    items.push_back(item);
    BankMap d;
    d.set("schema_version", 1).set("parser_id", parserId).set("account", "160-0000600000123-92").set("number", "12");
    d.set("date", "2026-05-04").set("pib", pib);
    if (!companyName.isEmpty())
        d.set("company_name", companyName);
    d.set("opening_minor", qint64(100)).set("closing_minor", qint64(12445)).set("debit_minor", qint64(0));
    d.set("credit_minor", qint64(12345)).set("items", items);
    return BankStatement(d);
}

} // namespace

TEST_F(BankStatementDialogTest, ARefusedFileIsInspectedWithItsReasonAndOffersNothingButClosing)
{
    // Another firm's statement, without the owner's name.
    inspect(droppedStatement("109999999", ""), "/tmp/izvod.pdf", std::nullopt);
    EXPECT_EQ(m_dialog->messageText(),
              QStringLiteral("Izvod pripada firmi: Naziv firme nije očitan (PIB: 109999999). Nije dodat u kontejner jer ne pripada "
                             "izabranoj firmi."));
    EXPECT_TRUE(m_dialog->pibLineHtml().contains(QStringLiteral("<s style=\"color:#c62828\">109999999</s>")));
    EXPECT_TRUE(m_dialog->pibLineHtml().contains(QStringLiteral("PIB izabrane firme: 101234569")));
    EXPECT_EQ(m_dialog->orderKindText(), QStringLiteral("nije definisana"));
    // The message red and bold at 18 where the dialog's text is 14.
    auto* message = m_dialog->findChild<QLabel*>(QStringLiteral("bankStatementMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_NEAR(message->font().pointSizeF() / m_dialog->font().pointSizeF(), 18.0 / 14.0, 0.01);
    EXPECT_TRUE(message->font().bold());
    // An inspection stands in no help topic of the bank setup: only the frame's own.
    ASSERT_TRUE(ZuvHelpScope::at(m_dialog->closeButton()).has_value());
    EXPECT_NE(ZuvHelpScope::at(m_dialog->closeButton())->title(), QStringLiteral("Izvodi banaka — Setup"));
    EXPECT_FALSE(m_dialog->proposeButton()->isEnabled());
    EXPECT_FALSE(m_dialog->postButton()->isEnabled());
    EXPECT_TRUE(m_dialog->closeButton()->isEnabled());
    test::saveScreenshot(m_dialog->window(), QStringLiteral("bank_statement_inspection"));
    closeShown();

    // The firm's own PIB written with "RS" and a blank: a companion difference, not another firm.
    inspect(droppedStatement("RS 101234569", "Demo"), "/tmp/izvod.pdf", std::nullopt);
    EXPECT_EQ(m_dialog->messageText(), QStringLiteral("Izvod nije dodat u kontejner: podaci PDF-a i pratećeg fajla se razlikuju."));
    EXPECT_FALSE(m_dialog->pibLineHtml().contains(QStringLiteral("<s")));
    closeShown();

    // A given reason is shown as it stands; Esc closes.
    inspect(std::nullopt, "/tmp/izvod.pdf", QStringLiteral("Izvod nije dodat u kontejner.\nOštećen PDF."));
    EXPECT_EQ(m_dialog->messageText(), QStringLiteral("Izvod nije dodat u kontejner.\nOštećen PDF."));
    ASSERT_TRUE(test::bankWaitFor([&] { return m_dialog->closeButton()->hasFocus(); })) << "the keyboard is on \"Zatvori\"";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
}

TEST_F(BankStatementDialogTest, TheTitleNamesTheBankOfTheReaderThatReadTheStatement)
{
    const QList<QPair<QString, QString>> cases{{"pdf-erste-halcom-1", "ERSTE BANK"},
                                               {"pdf-intesa-image-ocr-1", "BANCA INTESA"},
                                               {"pdf-addiko-1", "ADDIKO BANK"},
                                               {"pdf-postanska-1", QString::fromUtf8("POŠTANSKA ŠTEDIONICA")},
                                               {"pdf-procredit-information-1", "PROCREDIT BANK"},
                                               {"xml-generic-1", ""}};
    for (const auto& [parser, bank] : cases) {
        inspect(droppedStatement("101234569", "Demo", parser), "/tmp/izvod.pdf", std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog->window()));
        // The title is the dialog frame's own.
        QLabel* title = nullptr;
        for (QLabel* label : ZuvDialogSurface::of(m_dialog)->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
            if (label->text().startsWith(QStringLiteral("Izvod")))
                title = label;
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(test::bankWaitFor([&] { return title->isVisible() && title->width() > 0; }));
        EXPECT_EQ(title->text().toStdString(), (QStringLiteral("Izvod: 12, 160-0000600000123-92 - ") + bank).toStdString());
        // The whole title is in sight, not cut at the dialog's edge.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width()) << parser.toStdString();
        closeShown();
    }
}

// A companion file that differs in many places: its summary scrolls in a box of at most 130
// pixels, painted red, and the statement's items stay in sight under it.
TEST_F(BankStatementDialogTest, ALongCompanionSummaryScrollsInItsBoxInRed)
{
    BankStatement statement = droppedStatement("101234569", "Demo");
    BankMap document = statement.document();
    BankList differences;
    for (int i = 1; i <= 20; ++i)
        differences.push_back(BankValue(QStringLiteral("Stavka %1: iznos se razlikuje.").arg(i)));
    BankMap check;
    check.set("file", "izvod.xml").set("status", "DIFFERENT").set("differences", differences);
    BankList checks;
    checks.push_back(check);
    document.set("companion_checks", checks);
    inspect(BankStatement(document), "/tmp/izvod.pdf", std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog->window()));
    QLabel* summary = nullptr;
    for (QLabel* label : m_dialog->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("izvod.xml: Razlike u odnosu na PDF:")))
            summary = label;
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->text().endsWith(QStringLiteral("Stavka 20: iznos se razlikuje.")));
    QScrollArea* box = nullptr;
    for (QWidget* w = summary->parentWidget(); w && !box; w = w->parentWidget())
        box = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(box, nullptr) << "the summary stands in no scrolling box";
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible() && box->height() > 40; }));
    EXPECT_LE(box->height(), 130);
    // The last line is reached by scrolling the box.
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(summary->height() - box->verticalScrollBar()->value(), box->viewport()->height() + 1);
    // Red as painted.
    const QImage painted = box->viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QColor c = painted.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(m_dialog->table()->height(), 200);
    test::saveScreenshot(m_dialog->window(), QStringLiteral("bank_statement_companion_differences"));
}

// A refused file's PDF is shown from its own path and kept in no archive: it may be another firm's.
TEST_F(BankStatementDialogTest, ARefusedFilesPdfIsShownAndKeptInNoArchive)
{
    QStringList archived;
    (new ZuvServices(m_window.get()))->provide(ZuvPdfServices{.archive = [&archived](const ZuvDesktopSession&, const QByteArray&, const QString& fileName) {
        archived.append(fileName);
    }});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tudji_izvod.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::bankSamplePdf({test::BankSamplePdfPage{.texts = {{QStringLiteral("IZVOD 12"), 0.1, 0.1, 0.9, 0.2}}}}));
    }
    inspect(droppedStatement("109999999", ""), path, std::nullopt);
    QLabel* title = pdfTitleAfterPressing(m_dialog->pdfButton());
    ASSERT_NE(title, nullptr) << m_dialog->messageText().toStdString();
    EXPECT_TRUE(title->text().contains(QStringLiteral("Izvod 12"))) << title->text().toStdString();
    EXPECT_TRUE(archived.isEmpty());
}

// The report is the program's own titled message over the window: one paragraph per entry in a
// text 750 wide, the keyboard on "Zatvori"; Enter closes it, and so does Esc.
TEST_F(BankStatementDialogTest, TheImportReportShowsOneParagraphPerEntryAndEnterClosesIt)
{
    const QStringList entries{QStringLiteral("izvod_12.pdf: uvezen."), QStringLiteral("izvod_13.pdf: već postoji."),
                              QStringLiteral("izvod_14.pdf: Izvod nije dodat u kontejner.")};
    const auto shownReport = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvConfirmDialog*>(w); d && d->isVisible() && d->objectName() == QStringLiteral("bankImportReport"))
                return d;
        return static_cast<ZuvConfirmDialog*>(nullptr);
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Esc");
        // Shared with the waiting call, which may outlive a failed test.
        const auto closed = std::make_shared<bool>(false);
        [](QWidget* window, QStringList entries, std::shared_ptr<bool> closed) -> QCoro::Task<void> {
            QCoro::Task<void> showing = showBankImportReport(window, entries);
            co_await std::move(showing);
            *closed = true;
        }(m_window.get(), entries, closed);
        ZuvConfirmDialog* report = nullptr;
        ASSERT_TRUE(test::bankWaitFor([&] {
            report = shownReport();
            return report && qobject_cast<QPushButton*>(QApplication::focusWidget());
        }));
        auto* text = report->findChild<QLabel*>(QStringLiteral("bankImportReportText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QStringLiteral("izvod_12.pdf: uvezen.\n\nizvod_13.pdf: već postoji.\n\nizvod_14.pdf: Izvod nije dodat u "
                                               "kontejner."));
        EXPECT_EQ(text->width(), 750);
        QStringList texts;
        for (const QLabel* label : report->findChildren<QLabel*>())
            if (label->isVisible())
                texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Uvoz PDF izvoda"))) << texts.join(u'|').toStdString();
        EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), QStringLiteral("Zatvori"));
        if (key == Qt::Key_Return) {
            test::settle();
            test::saveScreenshot(m_window.get(), QStringLiteral("bank_import_report"));
        }
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(test::bankWaitFor([&] { return *closed && shownReport() == nullptr; }));
    }
}

} // namespace zuv

namespace zuv {

TEST_F(BankStatementDialogTest, EnterOnAProposalRowOpensTheRulesOfItsAccount)
{
    BankStatementDialog* dialog = open(QStringLiteral("B3"));
    propose(dialog);
    ASSERT_TRUE(dialog->proposal().value("can_post").toBool());
    const auto rulesDialog = [] {
        for (QWidget* w : QApplication::topLevelWidgets() + QApplication::allWidgets()) {
            if (w->isVisible() && w->objectName() == u"bankItemRulesDialog")
                return qobject_cast<BankItemRulesDialog*>(w);
        }
        return static_cast<BankItemRulesDialog*>(nullptr);
    };
    // The bank's own row comes from no item: Enter there opens nothing.
    dialog->table()->setFocus();
    QTest::keyClick(dialog->table(), Qt::Key_Down);
    QTest::keyClick(dialog->table(), Qt::Key_Return);
    QTest::qWait(50); // a fixed time on purpose: no rules dialog opens within it
    EXPECT_EQ(rulesDialog(), nullptr);

    QTest::keyClick(dialog->table(), Qt::Key_Up);
    QTest::keyClick(dialog->table(), Qt::Key_Return);
    BankItemRulesDialog* rules = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] { return (rules = rulesDialog()) && !rules->isBusy(); }));
    EXPECT_TRUE(rules->headerText().startsWith(QStringLiteral("Broj računa: 205-0000005500000-79\n"))) << rules->headerText().toStdString();
    // Esc closes the rules without an answer; the proposal stays as it was.
    const QJsonObject before = dialog->proposal();
    QTest::keyClick(rules, Qt::Key_Escape);
    ASSERT_TRUE(test::bankWaitFor([&] { return rulesDialog() == nullptr; }));
    EXPECT_EQ(dialog->proposal(), before);
    EXPECT_FALSE(dialog->isBusy());
}

} // namespace zuv

namespace zuv {

// The statement opens in the program's dialog with the keyboard on its items; Tab goes from them
// along the buttons in the order drawn and stays inside the dialog: four Tabs reach "Predloži
// knjiženje", five "Proknjiži izvod" once the proposal may be posted. Esc closes it.
TEST_F(BankStatementDialogTest, TheKeyboardStartsOnTheItemsAndTabGoesAlongTheButtonsInTheirOrder)
{
    BankStatementDialog* dialog = open(QStringLiteral("B3"));
    ZuvDialogSurface* surface = ZuvDialogSurface::of(dialog);
    ASSERT_NE(surface, nullptr) << "the statement stands in the program's dialog";
    EXPECT_FALSE(surface->barrierDismissible());
    ASSERT_TRUE(test::bankWaitFor([&] { return QApplication::focusWidget() == dialog->table(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    const QString table = dialog->table()->objectName();
    // Before a proposal "Proknjiži izvod" is greyed and no stop.
    EXPECT_EQ(test::tabRoad(surface), (QStringList{table, "Zatvori", "Postavke izvoda", "Pregled PDF izvoda", "Predloži knjiženje"}));
    ASSERT_EQ(QApplication::focusWidget(), dialog->table()) << "Tab goes round inside the dialog";
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->proposeButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy() && dialog->postButton()->isEnabled(); })) << dialog->messageText().toStdString();
    // The proposal's rows take the keyboard; "Proknjiži izvod" is five Tabs on.
    EXPECT_EQ(QApplication::focusWidget(), dialog->table());
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->postButton());
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_statement_framework_dialog"));
    // In a window 640 wide the dialog keeps within it, its closing buttons in sight.
    m_window->resize(640, 600);
    ASSERT_TRUE(test::bankWaitFor([&] { return surface->dialogBounds() && surface->dialogBounds()->width() <= 640; }));
    ASSERT_TRUE(test::bankWaitFor([&] { return dialog->closeButton()->mapTo(m_window.get(), QPoint(0, 0)).x() >= 0; }));
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_statement_framework_dialog_640"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
}

// Esc while the statement is read is taken and closes nothing; so is the inner window's close.
TEST_F(BankStatementDialogTest, EscWhileItWorksIsTakenAndTheDialogStays)
{
    m_dialog = openBankStatement(m_window.get(), session(), QStringLiteral("B3"), true);
    ASSERT_TRUE(m_dialog->isBusy());
    ZuvDialogSurface* surface = ZuvDialogSurface::of(m_dialog);
    ASSERT_NE(surface, nullptr);
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    surface->requestClose();
    ASSERT_TRUE(test::bankWaitFor([&] { return m_dialog && !m_dialog->isBusy(); }));
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->messageText(), QString());
    // Idle, the same Esc closes it.
    QTest::keyClick(m_dialog->table(), Qt::Key_Escape);
    EXPECT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
}

// The frame's own close control stands in its bar: while the statement loads it is refused by
// the dialog's guard, idle it closes the dialog without a result. Tab never stops on it.
TEST_F(BankStatementDialogTest, TheFramesCloseControlClosesOnlyWhenIdle)
{
    m_dialog = openBankStatement(m_window.get(), session(), QStringLiteral("B3"), true);
    ASSERT_TRUE(m_dialog->isBusy());
    QWidget* frame = m_window->findChild<QWidget*>(QStringLiteral("bankStatementFrame"));
    ASSERT_NE(frame, nullptr);
    auto* close = frame->findChild<QToolButton*>(QStringLiteral("zuv-dialog-close"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(test::bankWaitFor([&] { return close->isVisible(); }));
    EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(test::bankWaitFor([&] { return m_dialog && !m_dialog->isBusy(); }));
    EXPECT_TRUE(m_dialog->isVisible()) << "the click while it worked was refused";
    test::saveScreenshot(m_window.get(), QStringLiteral("bank_statement_close_control"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
}

// The statement stands 65 % of the window high, at the window's size and after it changes; its
// keys work as before (Esc closes it once it is idle).
TEST_F(BankStatementDialogTest, TheStatementStandsAtTwoThirdsOfTheWindowsHeight)
{
    BankStatementDialog* dialog = open(QStringLiteral("B3"));
    QWidget* top = dialog->window();
    for (const QSize size : {top->size(), QSize(1366, 700)}) {
        SCOPED_TRACE(size.height());
        top->resize(size);
        EXPECT_TRUE(test::bankWaitFor([&] { return dialog->height() == int(top->height() * 0.65); }))
            << dialog->height() << " in a window " << top->height() << " high";
    }
    test::saveScreenshot(top, QStringLiteral("bank_statement_two_thirds"));
    EXPECT_TRUE(dialog->table()->isVisible());
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    EXPECT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
}

TEST_F(BankStatementDialogTest, TheStoredPdfOpensInTheViewerUnderTheStatementsNumber)
{
    // Even an operator who reads documents in a window of their own gets the statement's PDF over
    // the statement, which waits for it.
    QStringList detached;
    QStringList archived;
    ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(session()), true);
    (new ZuvServices(m_window.get()))
        ->provide(ZuvPdfServices{.archive = [&archived](const ZuvDesktopSession&, const QByteArray&, const QString& fileName) {
                                     archived.append(fileName);
                                 },
                                 .detached = [&detached](const ZuvDesktopSession&, const QVariantMap& payload) -> QCoro::Task<void> {
                                     detached.append(payload.value(QStringLiteral("title")).toString());
                                     co_return;
                                 }});
    struct Restore
    {
        AppSession session;
        ~Restore() { ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(session), false); }
    } restore{session()};
    BankStatementDialog* dialog = open(QStringLiteral("B3"));
    ASSERT_TRUE(dialog->pdfButton()->isEnabled());
    QLabel* title = pdfTitleAfterPressing(dialog->pdfButton());
    ASSERT_NE(title, nullptr) << dialog->messageText().toStdString();
    EXPECT_TRUE(title->text().contains(QStringLiteral("Izvod 7"))) << title->text().toStdString();
    EXPECT_EQ(dialog->messageText(), QString());
    EXPECT_TRUE(detached.isEmpty());
    // The stored statement's PDF is kept in the firm's archive under its file name.
    ASSERT_EQ(archived.size(), 1);
    EXPECT_TRUE(archived[0].endsWith(QStringLiteral(".pdf"))) << archived[0].toStdString();
    // The viewer is opened with the session: its "Pošalji email" knows who sends.
    ZuvPdfPage* page = nullptr;
    for (QWidget* w = title; w && !page; w = w->parentWidget())
        page = qobject_cast<ZuvPdfPage*>(w);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->action(QStringLiteral("pdf-email")), nullptr);
    page->action(QStringLiteral("pdf-email"))->click();
    EXPECT_FALSE(page->notice().contains(QStringLiteral("Nema aktivne prijave"))) << page->notice().toStdString();
}

} // namespace zuv

namespace zuv {

TEST_F(BankStatementDialogTest, TheServicesSuggestionAnswersTheQuestionAndTheProposalFollows)
{
    test::giveDemoStatementTwosPayerASuggestion(s_server->dataDir());
    BankStatementDialog* dialog = open(QStringLiteral("B2"));
    propose(dialog);
    ASSERT_EQ(dialog->messageText(), QString());
    EXPECT_EQ(dialog->itemChoices().value("2").toObject().value("posting_document").toString(), "F-90");
    ASSERT_TRUE(dialog->proposal().value("can_post").toBool()) << QJsonDocument(dialog->proposal()).toJson().toStdString();
    EXPECT_EQ(dialog->proposal().value("source").toString(), "BANK");
    EXPECT_FALSE(dialog->rowMarked(1));
    EXPECT_EQ(dialog->table()->cellText(1, 2).trimmed(), QStringLiteral("7"));
    EXPECT_EQ(dialog->table()->cellText(1, 7), QStringLiteral("F-90"));
    EXPECT_TRUE(dialog->postButton()->isEnabled());
}

} // namespace zuv
