// "Obračun PDV-a" as the user meets it, by keys against the real zuv_server: the firm's period kind
// and the quarter chooser, a month downloaded, calculated and shown in its books, the approval
// refused without a recapitulation and sealed with one (fin_glk changed in the four VAT fields
// only), the sealed period reopened read-only, a stop in "1/3", a stream without its end, a lost
// answer settled by the status of its id, an approval left "committing" finished by "recover",
// a started calculation offered again from its draft, approved with the options it was calculated
// with, and a print that cannot be made named before the approval is asked.

#include "vat/pdv_page_test_fixture.h"

#include "ui/table/zuv_table.h"
#include "ui/table/zuv_parameter_scroll_pane.h"

#include <QScrollBar>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QTabBar>
#include "app/desktop/app_appearance_controller.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "vat/pdv_page_prints.h"
#include "testing/zuv_wait.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace zuv;
using namespace zuv::pdv_page_test;

namespace {

// The demo's signed help files as a workstation holds them after the asset sync.
class DemoHelpFiles : public ZuvHelpAssets
{
public:
    explicit DemoHelpFiles(QString root)
        : m_root(std::move(root))
    {}
    void load() override {}
    QByteArray readLocal(const QString& path) override
    {
        QFile file(localPath(path));
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Lokalni fajl ne postoji: ") + path);
        return file.readAll();
    }
    QString localPath(const QString& path) const override { return m_root + QLatin1Char('/') + path; }
    QCoro::Task<> refreshFiles(QStringList) override { co_return; }

private:
    QString m_root;
};

} // namespace

TEST_F(PdvPageTest, AQuarterlyFirmChoosesItsQuarterAndACodeTwoFirmIsRefused)
{
    setParticipation("3");
    PdvPage* page = open();
    // No calculation yet: the recapitulation asks for one.
    press(page->recapButton());
    answer("U redu");
    EXPECT_EQ(page->periodMonths(), 3);
    QComboBox* selector = page->periodSelector();
    ASSERT_TRUE(selector->isVisible());
    ASSERT_EQ(selector->count(), 4);
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Home);
    QTest::keyClick(selector, Qt::Key_Down);
    QTest::keyClick(selector, Qt::Key_Down);
    EXPECT_EQ(selector->currentText(), s("3. kvartal"));
    EXPECT_EQ(page->fromText(), s("01.07.2026"));
    EXPECT_EQ(page->toText(), s("30.09.2026"));
    ASSERT_TRUE(waitUntil([&] { return !page->checking(); }));
    EXPECT_EQ(page->mainButton()->text(), s("Obračun PDV-a"));
    zuv::test::saveScreenshot(page, s("vat_page_quarter"));

    setParticipation("2");
    PdvPage* refused = new PdvPage(demoSession(), environment(), m_window.get());
    m_pages.emplace_back(refused);
    refused->show();
    ASSERT_TRUE(waitUntil([&] { return !refused->settingsLoading(); }));
    EXPECT_EQ(refused->settingsError(), s("PDV status firme nije učitan: U podešavanjima firme izaberite Učesnik PDV-a: 0, 1 ili 3."));
    EXPECT_FALSE(refused->mainButton()->isEnabled());
}

// The stand-in SEF's records of the first quarter agree with the demo firm's books of that quarter
// but for one difference a kind: the summary record also holds a supplier's tax debt the books do
// not, the input-VAT record lacks the received fiscal receipt (no e-invoice), the return holds an
// exempt turnover the books do not, and the recorded individual records are the books' invoices of
// their numbers (the one without its invoice is May's).
TEST_F(PdvPageTest, TheFirstQuartersSefRecordsAgreeWithItsBooksButForOneDifferenceAKind)
{
    setParticipation("3");
    PdvPage* page = open();
    QComboBox* selector = page->periodSelector();
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return !page->checking() && page->archivesLoaded(); }));
    ASSERT_EQ(page->toText(), s("31.03.2026"));
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ASSERT_NE(page->books(), nullptr);
    const auto bookRows = [&](const char* code) {
        for (const auto& [book, rows] : page->books()->rowsByBook)
            if (book == QLatin1String(code))
                return rows;
        return std::vector<ZuvRecord>{};
    };
    const auto sum = [](const std::vector<ZuvRecord>& rows, const char* field) {
        ZuvNumber total = ZuvNumber::fromInt(0);
        for (const ZuvRecord& r : rows)
            total = total + r->find(QString::fromLatin1(field))->number();
        return total.round(2).fixed(2);
    };
    // The demo's own VAT order of January (80/1) has no e-invoices, so SEF does not know it.
    const auto withoutOwnOrder = [](std::vector<ZuvRecord> rows) {
        std::erase_if(rows, [](const ZuvRecord& r) { return zuvDisplayText(*r->find(u"NALOG")).trimmed() == u"80-1"; });
        return rows;
    };
    const std::vector<ZuvRecord> ir = withoutOwnOrder(bookRows("IR"));
    const std::vector<ZuvRecord> ur = withoutOwnOrder(bookRows("UR"));
    ASSERT_FALSE(ir.empty());
    ASSERT_FALSE(ur.empty());
    ASSERT_LT(ir.size(), bookRows("IR").size());

    const AppSession session = demoSession();
    PdvApi api([session] { return PdvApi::Scope::of(session); });
    const auto records = [&](const char* kind) {
        ZuvJsonMap body;
        body.set(s("date_from"), s("2026-01-01"));
        body.set(s("date_to"), s("2026-03-31"));
        body.set(s("kind"), s(kind));
        body.set(s("refresh"), false);
        QList<ZuvJsonMap> out;
        const ZuvJsonMap reply = api.request(s("sef-list"), body);
        const ZuvJsonValue* rows = reply.find(s("rows"));
        EXPECT_TRUE(rows && rows->isList()) << kind;
        if (rows && rows->isList())
            for (const ZuvJsonValue& r : rows->list())
                out.append(r.map());
        return out;
    };
    const auto text = [](const ZuvJsonMap& record, const QStringList& path) {
        const std::optional<ZuvJsonValue> v = pdvSavedValue(record, path);
        return v ? pdvValueText(&*v) : QString();
    };
    const auto byStatus = [&](const QList<ZuvJsonMap>& list, const QString& key, const char* status) {
        for (const ZuvJsonMap& r : list)
            if (text(r, {key}) == QLatin1String(status))
                return r;
        return ZuvJsonMap();
    };

    // The summary record: the output book's tax and the tax of order 70/2, which is not official
    // yet, so the calculation leaves it out; the base as the calculation derives it, 910,98 below
    // SEF's (order 70/2 and the invoice PO-2 at both rates on one tax account); the supplier's tax
    // debt beside them.
    const ZuvJsonMap ze = byStatus(records("ZE"), s("vatRecordingStatus"), "Recorded");
    EXPECT_EQ(text(ze, {s("calculatedVat20")}), (ZuvNumber::parse(sum(ir, "PDV18")) + ZuvNumber::parse(s("900.00"))).round(2).fixed(2));
    EXPECT_EQ(text(ze, {s("baseAmount20")}), s("3932126.05"));
    EXPECT_EQ(sum(ir, "OSN18"), s("3931215.07"));
    EXPECT_EQ(text(ze, {s("supplierTaxDebtorTurnover"), s("increaseVat20")}), s("240.00")) << "the one difference";

    // The input-VAT record has the input book's tax: the one received fiscal receipt (2210PP) is booked
    // in order 70/4, which is not official yet, so the calculation leaves it out as SEF does.
    const ZuvJsonMap epp = byStatus(records("EPP"), s("Status"), "Recorded");
    const QList<QString> rate{s("TurnoverAsSupplier"), s("TurnoverExceptForTransferOfTheRight"), s("TurnoverAtRateOf20Percent")};
    const auto eppAmount = [&](const char* key) { return ZuvNumber::parse(text(epp, {rate[0], rate[1], rate[2], s(key)})); };
    EXPECT_EQ((ZuvNumber::parse(sum(ur, "PDV18")) - eppAmount("Deduction_Vat")).round(2).fixed(2), s("0.00"));
    // Its base, as the calculation derives the documents' bases, stands 5.597,63 above SEF's.
    EXPECT_EQ((ZuvNumber::parse(sum(ur, "OSN18")) - eppAmount("Total_Base")).round(2).fixed(2), s("5597.63"));
    for (const ZuvRecord& r : bookRows("UR"))
        EXPECT_FALSE(zuvDisplayText(*r->find(u"BRDOK")).contains(s("2210PP"))) << zuvDisplayText(*r->find(u"BRDOK")).toStdString();

    // The recorded return: the summary record's turnover at the general rate, the obligation
    // after the input book's tax and the receipt's 2.100,00, and an exempt turnover (4.1) the
    // books do not have.
    const ZuvJsonMap ppp = byStatus(records("PPP"), s("Status"), "Recorded");
    EXPECT_EQ(text(ppp, {s("_1_2_TaxableAmount20")}), text(ze, {s("baseAmount20")}));
    EXPECT_EQ(text(ppp, {s("_1_2_Vat20")}), text(ze, {s("calculatedVat20")}));
    EXPECT_EQ(text(ppp, {s("_9_1_Amount")}), text(ze, {s("baseAmount20")}));
    EXPECT_EQ(text(ppp, {s("_11_1_Amount")}),
              (ZuvNumber::parse(text(ze, {s("calculatedVat20")})) - ZuvNumber::parse(sum(ur, "PDV18")) - ZuvNumber::parse(s("2100.00")))
                  .round(2)
                  .fixed(2));
    EXPECT_EQ(text(ppp, {s("_4_1_Amount")}), s("1500.00")) << "the one difference";

    // Every recorded individual record is the output book's invoice of its number, to the para.
    int recorded = 0;
    for (const ZuvJsonMap& pe : records("PE")) {
        if (text(pe, {s("VatRecordingStatus")}) != u"Recorded")
            continue;
        ++recorded;
        const QString number = text(pe, {s("DocumentNumber")});
        const auto row = std::find_if(ir.begin(), ir.end(), [&](const ZuvRecord& r) { return zuvDisplayText(*r->find(u"BRDOK")).trimmed() == number; });
        ASSERT_NE(row, ir.end()) << number.toStdString();
        EXPECT_EQ((*row)->find(u"OSN18")->number().round(2).fixed(2), text(pe, {s("BaseAmount20")})) << number.toStdString();
        EXPECT_EQ((*row)->find(u"PDV18")->number().round(2).fixed(2), text(pe, {s("Vat20")})) << number.toStdString();
    }
    EXPECT_EQ(recorded, 2);
}

TEST_F(PdvPageTest, AMonthIsCalculatedShownApprovedOnceAndReopensSealed)
{
    PdvPage* page = open();
    ASSERT_EQ(page->periodMonths(), 1);
    chooseMonth(page, 1);
    EXPECT_EQ(page->fromText(), s("01.01.2026"));
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ASSERT_TRUE(page->status().startsWith(s("Obračun je pripremljen lokalno. Redova: "))) << page->status().toStdString();
    ASSERT_NE(page->books(), nullptr);
    // The output book with its rows and exact totals.
    ZuvTable* books = page->bookSelector();
    const int ir = page->bookRow(s("IR"));
    ASSERT_GE(ir, 0);
    books->setFocus();
    books->selectShownRow(ir);
    EXPECT_GT(page->bookTable()->displayedCount(), 0);
    EXPECT_TRUE(page->bookTable()->footerText(0).startsWith(s("Ukupno"))) << page->bookTable()->footerText(0).toStdString();
    EXPECT_TRUE(page->approveButton()->isEnabled());
    zuv::test::saveScreenshot(page, s("vat_page_books"));

    // Without the recapitulation nothing is sent.
    const QStringList before = ledgerOutsideVat();
    const QStringList vatBefore = ledgerVat();
    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->status().startsWith(s("Obračun nije zaključen")); })) << page->status().toStdString();
    EXPECT_EQ(page->status(),
              s("Obračun nije zaključen: Pre zaključavanja pripremite REKAPITULACIJU ovog obračuna. Arhiviranje je ne obračunava ponovo."));
    EXPECT_TRUE(ledgerVat() == vatBefore);

    fileRecapitulation(page);
    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->approved(); }, kApprovalMs)) << page->status().toStdString();
    EXPECT_TRUE(page->status().startsWith(s("Server je potvrdio snimanje "))) << page->status().toStdString();
    EXPECT_TRUE(ledgerOutsideVat() == before);
    EXPECT_FALSE(ledgerVat() == vatBefore);
    EXPECT_FALSE(page->approveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return page->archivesLoaded() && !page->sealDescription().isEmpty(); }));
    EXPECT_TRUE(page->sealDescription().startsWith(s("Zapečaćen obračun — samo pregled. Verzija 1. Poslat: ")))
        << page->sealDescription().toStdString();
    zuv::test::saveScreenshot(page, s("vat_page_sealed"));

    // The sealed month corrected by a new calculation that supersedes it.
    EXPECT_EQ(page->mainButton()->text(), s("Novi obračun PDV-a"));
    // On a loaded machine the page may still be reading its archives back: pressed once it is idle.
    ASSERT_TRUE(waitUntil([&] { return page->mainButton()->isEnabled() && !page->busy() && !page->checking(); }));
    press(page->mainButton());
    ZuvConfirmDialog* correction = question();
    ASSERT_NE(correction, nullptr);
    // Settled, the question stands whole: no line of it runs under a scroll bar.
    ASSERT_TRUE(waitUntil([&] {
        auto* text = correction->findChild<QLabel*>(s("zuvDialogText"));
        auto* scroll = correction->findChild<QScrollArea*>();
        return text && scroll && !scroll->verticalScrollBar()->isVisible()
               && text->mapTo(scroll->viewport(), QPoint(text->width(), 0)).x() <= scroll->viewport()->width();
    }));
    // The keyboard waits on "Ne": Enter alone would change nothing.
    ASSERT_TRUE(waitUntil([&] {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return focused && correction->isAncestorOf(focused) && focused->text() == s("Ne");
    }));
    zuv::test::saveScreenshot(m_window.get(), s("vat_page_correction_question"));
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->checking() && page->result() && !page->approved(); }, 120000))
        << page->status().toStdString();
    EXPECT_TRUE(page->sealDescription().startsWith(s("Ispravka u pripremi; prethodni obračun ostaje zapečaćen. Verzija 1.")))
        << page->sealDescription().toStdString();
    {
        // A second page over the sealed month: its correction offers the draft the first one left.
        PdvPage* other = open();
        chooseMonth(other, 1);
        press(other->mainButton());
        ASSERT_TRUE(waitUntil([&] { return !other->busy() && other->approved(); }, kApprovalMs)) << other->status().toStdString();
        ASSERT_TRUE(waitUntil([&] { return other->mainButton()->isEnabled() && !other->busy() && !other->checking(); }));
        press(other->mainButton());
        answer("Da");
        answer("Učitaj započeti");
        ASSERT_TRUE(waitUntil([&] { return other->result() && !other->approved() && !other->checking(); })) << other->status().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !other->busy(); }));
        EXPECT_EQ(other->status(), s("Otvoren je prethodno pripremljeni lokalni obračun.\nSEF podaci su osveženi."));
        EXPECT_EQ(pdvSha256(other->result()->dbf()), pdvSha256(page->result()->dbf()));
        EXPECT_TRUE(other->sealDescription().startsWith(s("Ispravka u pripremi; prethodni obračun ostaje zapečaćen. Verzija 1.")))
            << other->sealDescription().toStdString();
    }
    fileRecapitulation(page);
    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->approved(); }, kApprovalMs)) << page->status().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->sealDescription().contains(s(". Verzija 2.")); })) << page->sealDescription().toStdString();

    // A new page over the sealed month opens it from the server, read-only.
    PdvPage* again = open();
    chooseMonth(again, 1);
    EXPECT_EQ(again->mainButton()->text(), s("Otvori obračun"));
    press(again->mainButton());
    ASSERT_TRUE(waitUntil([&] { return !again->busy() && again->approved(); }, kApprovalMs)) << again->status().toStdString();
    EXPECT_EQ(again->status(), s("Preuzet odobreni obračun. Prikaz ne pokreće novi obračun.\nSEF podaci su osveženi."));
    EXPECT_EQ(pdvSha256(again->result()->dbf()), pdvSha256(page->result()->dbf()));
    EXPECT_FALSE(again->approveButton()->isEnabled());
    EXPECT_EQ(again->fromText(), s("01.01.2026"));
    // Its recapitulation comes from the archive it was sealed with.
    press(again->recapButton());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !again->isAncestorOf(QApplication::focusWidget()); }))
        << again->status().toStdString();
    EXPECT_TRUE(m_window->findChildren<PdvWorkflowDialog*>().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && again->isAncestorOf(QApplication::focusWidget()); }));

    // "Preuzmi" on a listed calculation takes its dates as a free period.
    PdvPage* third = open();
    chooseMonth(third, 3);
    QComboBox* list = third->findChild<QComboBox*>();
    for (QComboBox* box : third->findChildren<QComboBox*>())
        if (box->placeholderText() == s("Sačuvani odobreni obračuni"))
            list = box;
    ASSERT_EQ(list->count(), 2);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCoreApplication::processEvents();
    QPushButton* take = nullptr;
    for (QPushButton* b : third->findChildren<QPushButton*>())
        if (b->text() == s("Preuzmi"))
            take = b;
    ASSERT_NE(take, nullptr);
    ASSERT_TRUE(take->isEnabled());
    press(take);
    ASSERT_TRUE(waitUntil([&] { return !third->busy() && third->approved(); })) << third->status().toStdString();
    EXPECT_TRUE(third->customPeriodBox()->isChecked());
    EXPECT_EQ(third->fromText(), s("01.01.2026"));
    EXPECT_EQ(third->toText(), s("31.01.2026"));
}

TEST_F(PdvPageTest, AStopInTheDownloadWritesNothingAndAStreamWithoutItsEndFails)
{
    PdvPage* page = open();
    chooseMonth(page, 2);
    // A temporary folder of the test's own, so that a calculation of a test running beside it is not counted.
    QTemporaryDir ownTemp;
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", ownTemp.path().toUtf8());
    const auto restoreTmp = qScopeGuard([&] {
        if (tmpBefore.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpBefore);
    });
    const QStringList tempBefore = QDir::temp().entryList({s("zuv-pdv-*")}, QDir::Dirs);
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/snapshot-stream"}, {"status", 200}, {"delay_ms", 8000},
                          {"body", "{\"event\":\"progress\",\"stage\":\"connecting\"}\n"}, {"content_type", "application/x-ndjson"}})
                  .status,
              200);
    press(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return page->busy() && page->mainButton()->text() == s("Prekini obračun"); }));
    EXPECT_TRUE(page->phaseText().startsWith(s("1/3 · "))) << page->phaseText().toStdString();
    // The phase turns beside its small busy circle; the status, while the run works, is one line.
    auto* spinner = page->findChild<ZuvBusyIndicator*>(s("pdv-phase-busy"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(waitUntil([&] { return spinner->isVisible() && spinner->isAnimating(); }));
    auto* busyStatus = page->findChild<ZuvElidedLabel*>(s("pdv-busy-status"));
    ASSERT_NE(busyStatus, nullptr);
    ASSERT_FALSE(page->status().isEmpty());
    EXPECT_TRUE(busyStatus->isVisible());
    EXPECT_EQ(busyStatus->text(), page->statusShown());
    EXPECT_FALSE(busyStatus->shownText().contains(u'\n'));
    EXPECT_FALSE(page->findChild<QWidget*>(s("pdv-status-area"))->isVisible());
    // Once the layout has settled the status line stands right under the phase: the hidden
    // status area leaves no room behind.
    ASSERT_TRUE(waitUntil([&] {
        return busyStatus->geometry().top() - page->findChild<QLabel*>(s("pdv-phase"))->geometry().bottom() < 20;
    }, 5000));
    zuv::test::saveScreenshot(page, s("vat_page_downloading"));
    press(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 20000));
    EXPECT_EQ(page->status(), s("Obračun je prekinut. Na server ništa nije upisano."));
    EXPECT_EQ(QDir::temp().entryList({s("zuv-pdv-*")}, QDir::Dirs), tempBefore);

    // The same stream, now waited for: it ends without "complete". It answers every request: on a
    // loaded machine the server may read the stopped request only now, after the client has gone,
    // and a fault for one request would be spent on it.
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/snapshot-stream"}, {"status", 200}, {"times", -1},
                          {"body", "{\"event\":\"progress\",\"stage\":\"connecting\"}\n"}, {"content_type", "application/x-ndjson"}})
                  .status,
              200);
    ASSERT_TRUE(calculated(page));
    EXPECT_EQ(page->status(), s("Obračun nije završen: PDV prenos nije završen ili pripada drugoj firmi."));
    EXPECT_EQ(page->result(), nullptr);
    // The processing report is marked red and opens in the viewer; Esc closes it.
    EXPECT_TRUE(page->reportHasErrors());
    ASSERT_TRUE(page->processingReportButton()->isEnabled());
    // The button's label is painted in the error red, not only flagged.
    QPushButton* reportButton = page->processingReportButton();
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = reportButton->grab().toImage();
        return test::paintedSomewhere(shown, shown.rect(), QColor(0xB3, 0x26, 0x1E));
    }));
    press(page->processingReportButton());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !page->isAncestorOf(QApplication::focusWidget()); }));
    zuv::test::saveScreenshot(m_window.get(), s("vat_page_processing_report"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()); }));
}

TEST_F(PdvPageTest, ALostAnswerSettlesByStatusAndACommittingApprovalEndsByRecover)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ASSERT_NE(page->result(), nullptr) << page->status().toStdString();
    fileRecapitulation(page);
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/approve#reply"}, {"status", 502}, {"body", "<html>"}, {"content_type", "text/html"}})
                  .status,
              200);
    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->pendingApprovalId().isEmpty(); }));
    EXPECT_TRUE(page->approved()) << page->status().toStdString();
    EXPECT_TRUE(page->status().contains(s("proverom statusa. ID: ") + page->pendingApprovalId())) << page->status().toStdString();

    // February: the approval stays in its last step until the operator finishes it.
    PdvPage* second = open();
    chooseMonth(second, 2);
    ASSERT_TRUE(calculated(second)) << second->status().toStdString();
    ASSERT_NE(second->result(), nullptr) << second->status().toStdString();
    fileRecapitulation(second, QDate(2026, 2, 1), QDate(2026, 2, 28));
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/approve#committing"}, {"status", 502}, {"body", "<html>"},
                          {"content_type", "text/html"}})
                  .status,
              200);
    press(second->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !second->busy() && !second->pendingApprovalId().isEmpty(); }));
    EXPECT_FALSE(second->approved());
    EXPECT_TRUE(second->status().startsWith(s("Snimanje nije potvrđeno. Status: committing. ID: "))) << second->status().toStdString();
    ASSERT_TRUE(second->pendingButton()->isVisible());
    EXPECT_EQ(second->pendingButton()->text(), s("Proveri snimanje ") + second->pendingApprovalId());
    EXPECT_FALSE(second->periodSelector()->isEnabled());
    EXPECT_FALSE(second->parametersButton()->isEnabled());
    zuv::test::saveScreenshot(second, s("vat_page_pending"));
    press(second->pendingButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !second->busy() && second->approved(); })) << second->status().toStdString();
    EXPECT_EQ(second->status(), s("Završno stanje je potvrđeno; obračun je dostupan. ID: ") + second->pendingApprovalId());
}

TEST_F(PdvPageTest, TheRecapitulationOpensFromThePageAndLetsTheMonthBeApproved)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page));
    ASSERT_NE(page->result(), nullptr) << page->status().toStdString();
    ASSERT_TRUE(page->recapButton()->isEnabled());
    press(page->recapButton());
    PdvWorkflowDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (PdvWorkflowDialog* d : m_window->findChildren<PdvWorkflowDialog*>())
            if (d->isVisible())
                dialog = d;
        return dialog && !dialog->busy() && dialog->job();
    })) << (dialog ? dialog->statusText().toStdString() : std::string());
    press(dialog->recapButton());
    answer("Nastavi");
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Obrada je završena. Predlozi su spremni za proveru."); }, 60000))
        << dialog->statusText().toStdString();
    ASSERT_TRUE(QFile::exists(m_home.filePath(s("export/PDF_BOOK/00123/2026/M01/pripremljeni/Rekapitulacija.pdf"))));
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));

    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->approved(); })) << page->status().toStdString();
}

// A print the approval would send that cannot be made is named before the approval is asked: a
// listing that opens a page for every row past the page's end reaches the page limit, the page says
// which print and why, asks nothing and sends nothing; with the listing mended the month is sealed.
TEST_F(PdvPageTest, APrintThatCannotBeMadeIsNamedBeforeTheApprovalIsAsked)
{
    QFile program(s_server->dataDir() + s("/assets/APL/PDV_POPZ.CMD"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray mended = program.readAll();
    program.close();
    const auto write = [&](const QByteArray& text) {
        ASSERT_TRUE(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
        program.write(text);
        program.close();
    };
    ASSERT_NO_FATAL_FAILURE(write("LOCAL i\nFOR i := 1 TO 600\n  PRBUF('red', 80 + i, 1)\nNEXT\nRETURN NIL\n"));

    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    fileRecapitulation(page);
    const QStringList vatBefore = ledgerVat();
    press(page->approveButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->status().startsWith(s("Obračun se ne može odobriti")); }, kApprovalMs))
        << page->status().toStdString();
    EXPECT_EQ(page->status(), s("Obračun se ne može odobriti: Štampa \"Detaljna analitika POPDV stavova iz knjiga\" (POPZ.pdf) "
                                "nije napravljena: PDV_POPZ.CMD:3: Previše stranica"));
    for (ZuvConfirmDialog* dialog : m_window->findChildren<ZuvConfirmDialog*>())
        EXPECT_FALSE(dialog->isVisible()) << "asked nothing";
    EXPECT_FALSE(page->approved());
    EXPECT_TRUE(page->approveButton()->isEnabled());
    EXPECT_TRUE(ledgerVat() == vatBefore);
    zuv::test::saveScreenshot(page, s("vat_page_print_not_made"));

    ASSERT_NO_FATAL_FAILURE(write(mended));
    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->approved(); }, kApprovalMs)) << page->status().toStdString();
    EXPECT_FALSE(ledgerVat() == vatBefore);
}

TEST_F(PdvPageTest, AStartedCalculationReopensFromItsDraft)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page));
    ASSERT_NE(page->result(), nullptr) << page->status().toStdString();
    const QString digest = pdvSha256(page->result()->dbf());
    // The first page leaves the window, as the menu's next opening replaces it.
    page->hide();

    PdvPage* again = open();
    chooseMonth(again, 1);
    press(again->mainButton());
    ASSERT_NE(question(), nullptr);
    zuv::test::saveScreenshot(m_window.get(), s("vat_page_draft_choice"));
    // The keyboard waits on "Učitaj započeti": Enter alone reopens the draft.
    ZuvConfirmDialog* choice = question();
    ASSERT_TRUE(waitUntil([&] {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return focused && choice->isAncestorOf(focused) && focused->text() == s("Učitaj započeti");
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return again->result() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !again->busy(); }));
    EXPECT_EQ(again->status(), s("Otvoren je prethodno pripremljeni lokalni obračun.\nSEF podaci su osveženi."));
    EXPECT_EQ(pdvSha256(again->result()->dbf()), digest);
    EXPECT_TRUE(again->approveButton()->isEnabled());
}

// A reopened draft is approved with the options it was calculated with, whatever the page shows
// now; a draft kept before drafts kept them is approved with the page's options, as it was. (Deleting
// and proposing again the POPDV marks gives January other changes, which the server's run sees.)
TEST_F(PdvPageTest, AReopenedDraftIsApprovedWithTheOptionsItWasCalculatedWith)
{
    const auto setOption = [](PdvPage* page, bool on) {
        QCheckBox* box = page->findChild<QCheckBox*>(s("pdv-option-lBrisiPOPDV"));
        ASSERT_NE(box, nullptr);
        // The options open by their caption's box.
        auto* group = page->findChild<QGroupBox*>(s("pdv-options-panel"));
        ASSERT_NE(group, nullptr);
        if (!group->isChecked()) {
            group->setFocus();
            QTest::keyClick(group, Qt::Key_Space);
        }
        ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }, 5000));
        box->setFocus();
        if (box->isChecked() != on)
            QTest::keyClick(box, Qt::Key_Space);
        ASSERT_EQ(box->isChecked(), on);
    };
    // The newest draft as drafts were written before they kept their options.
    const auto asAnOlderDraft = [&] {
        QDir folder(m_home.filePath(s("drafts")));
        const QStringList names = folder.entryList({s("*.json")}, QDir::Files, QDir::Time);
        ASSERT_FALSE(names.isEmpty());
        QFile file(folder.filePath(names.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject draft = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QByteArray payload = draft.value(s("payload")).toString().toUtf8();
        const qsizetype at = payload.lastIndexOf(",\"options\":");
        ASSERT_GT(at, 0);
        payload = payload.left(at) + '}';
        draft.insert(s("payload"), QString::fromUtf8(payload));
        draft.insert(s("sha256"), pdvSha256(payload));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(draft).toJson(QJsonDocument::Compact));
    };
    const struct
    {
        const char* what;
        int month;
        bool olderDraft;
        bool reopenedWith; // the option on the page that reopens the draft
        bool approved;
    } cases[] = {
        {"a draft kept before drafts kept options, on a page whose options differ", 1, true, false, false},
        {"a draft that keeps its options, on a page whose options differ", 1, false, false, true},
        {"a draft kept before drafts kept options, on a page with its options", 2, true, true, true},
    };
    bool januaryHasDraft = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QDate from(2026, c.month, 1);
        PdvPage* page = open();
        chooseMonth(page, c.month);
        ASSERT_NO_FATAL_FAILURE(setOption(page, true));
        press(page->mainButton());
        if (c.month == 1 && januaryHasDraft)
            answer("Pokreni novi");
        ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->checking() && page->result(); }, 120000)) << page->status().toStdString();
        januaryHasDraft = januaryHasDraft || c.month == 1;
        if (c.olderDraft)
            ASSERT_NO_FATAL_FAILURE(asAnOlderDraft());

        PdvPage* again = open();
        chooseMonth(again, c.month);
        ASSERT_NO_FATAL_FAILURE(setOption(again, c.reopenedWith));
        press(again->mainButton());
        answer("Učitaj započeti");
        ASSERT_TRUE(waitUntil([&] { return again->result() && !again->busy() && !again->checking(); })) << again->status().toStdString();
        ASSERT_TRUE(again->status().startsWith(s("Otvoren je prethodno pripremljeni lokalni obračun."))) << again->status().toStdString();
        fileRecapitulation(again, from, from.addMonths(1).addDays(-1));
        press(again->approveButton());
        answer("Da");
        ASSERT_TRUE(waitUntil([&] { return !again->busy() && (again->approved() || again->status().startsWith(s("Snimanje nije potvrđeno."))); },
                              kApprovalMs))
            << again->status().toStdString();
        EXPECT_EQ(again->approved(), c.approved) << again->status().toStdString();
    }
}

// After a calculation the period's SEF lists are refreshed: one that fails keeps the result,
// adds its line to the status and shows the SEF line with "Detalji", whose dialog lists it.
TEST_F(PdvPageTest, AFailedSefRefreshAfterTheCalculationKeepsTheResultAndShowsItsDetails)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/sef-list#ZE"}, {"status", 502}, {"body", R"({"ok": false, "detail": "SEF trenutno ne odgovara."})"}})
                  .status,
              200);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    ASSERT_NE(page->result(), nullptr) << page->status().toStdString();
    EXPECT_TRUE(page->status().startsWith(s("Obračun je pripremljen lokalno. Redova: "))) << page->status().toStdString();
    EXPECT_TRUE(page->status().endsWith(s("Obračun ostaje dostupan. Osvežavanje SEF-a nije potpuno:\nzbirne evidencije: SEF trenutno ne odgovara.")))
        << page->status().toStdString();
    auto* line = page->findChild<QLabel*>(s("pdv-sef-error"));
    auto* details = page->findChild<QPushButton*>(s("pdv-sef-error-details"));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), s("Obračun PDV-a je dostupan. Nisu preuzeti svi podaci sa SEF-a."));
    press(details);
    QPlainTextEdit* text = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (text = m_window->findChild<QPlainTextEdit*>(s("pdv-sef-error-text"))) && text->isVisible(); }));
    EXPECT_EQ(text->toPlainText(),
              s("Osvežavanje SEF-a nije potpuno. Sačuvani podaci i obračun ostaju dostupni.\nzbirne evidencije: SEF trenutno ne odgovara."));
    // The details stand 640 wide under their title, with "Zatvori" to close them.
    EXPECT_GE(text->width(), 640);
    QWidget* detailsDialog = text->window();
    const auto shownLabels = detailsDialog->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(shownLabels.begin(), shownLabels.end(),
                            [](QLabel* l) { return l->isVisible() && l->text() == s("Detalji preuzimanja sa SEF-a"); }));
    const auto shownButtons = detailsDialog->findChildren<QAbstractButton*>();
    EXPECT_TRUE(std::any_of(shownButtons.begin(), shownButtons.end(),
                            [](QAbstractButton* b) { return b->isVisible() && b->text() == s("Zatvori"); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(m_window.get(), s("vat_page_sef_error_details"));
    QPointer<QPlainTextEdit> held(text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
    // Another month clears it.
    chooseMonth(page, 2);
    EXPECT_FALSE(line->isVisible());
}

// Another month drops the calculation on screen: the book selector no longer offers its books and
// their row counts, nor does it while the next calculation runs.
TEST_F(PdvPageTest, AnotherMonthEmptiesTheBookSelectorOfTheCalculationLeft)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ZuvTable* books = page->bookSelector();
    ASSERT_GT(books->displayedCount(), 0);
    // Only the books that have rows, each with its count.
    ASSERT_EQ(books->config().columns.size(), 2);
    EXPECT_EQ(books->config().columns[0].title, s("Knjige"));
    EXPECT_EQ(books->config().columns[1].title, s("Redova"));
    EXPECT_EQ(books->config().columns[1].align.value_or(Qt::AlignLeft) & Qt::AlignRight, Qt::AlignRight) << "the counts at the right";
    for (int r = 0; r < books->displayedCount(); ++r) {
        const QString code = books->displayedRow(r).value(s("CODE")).toString();
        // The title with its code, so that the book IR reads "Knjiga izlaznih računa (IR)".
        EXPECT_EQ(books->cellText(r, 0), PdvBooks::title(code) + s(" (") + code + u')');
        EXPECT_EQ(books->cellText(r, 1), QString::number(page->books()->rows(code).size()));
        EXPECT_GT(page->books()->rows(code).size(), 0u) << code.toStdString();
    }

    chooseMonth(page, 2);
    EXPECT_EQ(page->result(), nullptr);
    EXPECT_EQ(page->status(), s("Period je promenjen. Pokrenite novi obračun ili preuzmite odobrenu verziju."));
    EXPECT_EQ(books->displayedCount(), 0);
    EXPECT_EQ(page->bookTable()->displayedCount(), 0);
    EXPECT_FALSE(page->pdfButton()->isEnabled());

    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ASSERT_GT(books->displayedCount(), 0);
    press(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return page->busy(); }, 30000));
    EXPECT_EQ(books->displayedCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->checking(); }, 120000));
}

// At the default size the book list shows its counts whole: "Redova" and the numbers under it lie
// inside the list, the titles taking what is left.
TEST_F(PdvPageTest, TheBookCountsStandWholeAtTheDefaultSize)
{
    m_window->resize(1366, 768);
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ZuvTable* books = page->bookSelector();
    ASSERT_GT(books->displayedCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return books->isVisible() && books->viewport()->width() > 0; }));
    ASSERT_TRUE(waitUntil([&] { return books->cellRect(0, 1).right() < books->viewport()->width(); }))
        << "the counts end at " << books->cellRect(0, 1).right() << " in a list " << books->viewport()->width() << " wide";
    EXPECT_GE(books->cellRect(0, 1).width(), books->fontMetrics().horizontalAdvance(s("Redova")));
    EXPECT_GE(books->cellRect(0, 1).left(), 0);
    EXPECT_EQ(books->cellText(0, 1), QString::number(page->books()->rows(books->displayedRow(0).value(s("CODE")).toString()).size()));
    test::saveScreenshot(m_window.get(), s("pdv_books_default_size"));

    // Another book starts at its first row and its first column.
    ZuvTable* rows = page->bookTable();
    ASSERT_GE(books->displayedCount(), 2);
    const int other = page->bookRow(page->currentBook()) == 0 ? 1 : 0;
    ASSERT_TRUE(waitUntil([&] { return rows->horizontalScrollBar()->maximum() > 0; })) << "the book is wider than the page";
    rows->horizontalScrollBar()->setValue(rows->horizontalScrollBar()->maximum());
    if (rows->displayedCount() > 1)
        rows->selectShownRow(1);
    books->setFocus();
    books->selectShownRow(other);
    EXPECT_EQ(page->currentBook(), books->displayedRow(other).value(s("CODE")).toString());
    EXPECT_EQ(rows->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(rows->selectedIndex(), 0);

    // In a window 640 wide the titles narrow and the counts still end inside their half.
    m_window->resize(640, 768);
    page->resize(m_window->size());
    ASSERT_TRUE(waitUntil([&] { return books->width() < 400 && books->cellRect(0, 1).right() < books->viewport()->width(); }, 5000))
        << "the counts end at " << books->cellRect(0, 1).right() << " in a list " << books->viewport()->width() << " wide, the window " << m_window->width() << ", the list " << books->width();
    EXPECT_EQ(books->cellText(0, 1), QString::number(page->books()->rows(books->displayedRow(0).value(s("CODE")).toString()).size()));
    test::saveScreenshot(m_window.get(), s("pdv_books_640"));
}

// The period and its buttons wrap in a narrow window, whole; the options and the sealed
// calculations take 30 % of the width each from 1000 up and 48 % below, where the report's button
// goes under them; the options open by their caption (Space) and scroll within 18 % of the
// window's height, at most 200; the selected tab is bold on the light primary tone.
TEST_F(PdvPageTest, TheControlsWrapAndThePanelsFollowTheWidth)
{
    m_window->resize(1366, 768);
    PdvPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->settingsLoading() && !page->checking() && page->archivesLoaded(); }));
    EXPECT_TRUE(test::showsIcon(page->parametersButton(), ZuvIcon::Settings));
    auto* options = page->findChild<QGroupBox*>(s("pdv-options-panel"));
    auto* archives = page->findChild<QWidget*>(s("pdv-archives-panel"));
    auto* scroll = page->findChild<QScrollArea*>(s("pdv-options-scroll"));
    ASSERT_TRUE(options && archives && scroll);
    const auto share = [&](QWidget* w) { return double(w->width()) / page->contentsRect().width(); };
    ASSERT_TRUE(waitUntil([&] { return std::abs(share(options) - 0.30) < 0.01; }));
    EXPECT_NEAR(share(archives), 0.30, 0.01);
    EXPECT_EQ(archives->y(), options->y() + (options->height() - archives->height()) / 2) << "side by side";
    // Folded at first; open, the options scroll within 18 % of the window's height, at most 200.
    EXPECT_FALSE(options->isChecked());
    EXPECT_FALSE(scroll->isVisible());
    options->setFocus();
    QTest::keyClick(options, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return scroll->isVisible(); }, 5000));
    EXPECT_LE(scroll->height(), std::min(200, int(m_window->height() * 0.18)));
    EXPECT_EQ(scroll->height(), std::min(scroll->widget()->sizeHint().height(), std::min(200, int(m_window->height() * 0.18))));
    EXPECT_LT(page->processingReportButton()->mapTo(page, QPoint()).y(), options->mapTo(page, QPoint(0, options->height())).y());
    EXPECT_GT(page->processingReportButton()->mapTo(page, QPoint()).x(), archives->mapTo(page, QPoint(archives->width(), 0)).x());
    // The selected tab as painted: the light primary tone under a bold caption.
    QTabBar* bar = page->tabs()->tabBar();
    const QImage tabs = bar->grab().toImage();
    const QColor fill = AppAppearanceController::instance().tableColor(s("inactive"));
    const QRect first = bar->tabRect(0);
    EXPECT_EQ(QColor(tabs.pixel(first.left() + 3, first.top() + 3)).rgb(), fill.rgb());
    EXPECT_NE(QColor(tabs.pixel(bar->tabRect(1).left() + 3, bar->tabRect(1).top() + 3)).rgb(), fill.rgb());
    test::saveScreenshot(m_window.get(), s("pdv_page_wide"));

    m_window->resize(760, 700);
    page->resize(m_window->size());
    ASSERT_TRUE(waitUntil([&] { return std::abs(share(options) - 0.48) < 0.01; }, 5000)) << page->width() << " min " << page->minimumSizeHint().width() << " share " << share(options);
    EXPECT_NEAR(share(archives), 0.48, 0.01);
    ASSERT_TRUE(waitUntil([&] {
        return page->processingReportButton()->mapTo(page, QPoint()).y() >= options->mapTo(page, QPoint(0, options->height())).y();
    })) << "the report's button wraps under the panels";
    // Every button of the period's row stands whole inside the page.
    for (QPushButton* b : {page->mainButton(), page->approveButton(), page->recapButton(), page->parametersButton()}) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        EXPECT_LE(b->mapTo(page, QPoint(b->width(), 0)).x(), page->width()) << b->text().toStdString();
    }
    EXPECT_GT(page->parametersButton()->mapTo(page, QPoint()).y(), page->periodSelector()->mapTo(page, QPoint()).y())
        << "the row wraps to a second line";
    test::saveScreenshot(m_window.get(), s("pdv_page_narrow"));

    // At 640 pixels too every button of the rows stands whole inside the page.
    m_window->resize(640, 700);
    page->resize(m_window->size());
    ASSERT_TRUE(waitUntil([&] { return page->width() == 640 && std::abs(share(options) - 0.48) < 0.01; }, 5000)) << share(options);
    for (QPushButton* b : {page->mainButton(), page->approveButton(), page->recapButton(), page->parametersButton(),
                           page->processingReportButton()}) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        EXPECT_LE(b->mapTo(page, QPoint(b->width(), 0)).x(), page->width()) << b->text().toStdString();
    }
    // The options stay inside their panel: a text that does not fit is cut with an ellipsis, the
    // whole one in its tooltip; the list never scrolls sideways.
    ASSERT_TRUE(waitUntil([&] { return scroll->isVisible() && scroll->viewport()->width() < 320; }, 5000)) << scroll->viewport()->width();
    bool cut = false;
    for (QCheckBox* box : scroll->widget()->findChildren<QCheckBox*>()) {
        EXPECT_LE(box->mapTo(scroll->viewport(), QPoint(box->sizeHint().width(), 0)).x(), scroll->viewport()->width())
            << box->toolTip().toStdString();
        EXPECT_TRUE(box->text() == box->toolTip() || (box->text().endsWith(QChar(0x2026)) && box->toolTip().startsWith(box->text().chopped(1))))
            << box->text().toStdString() << " / " << box->toolTip().toStdString();
        cut = cut || box->text() != box->toolTip();
    }
    EXPECT_TRUE(cut) << "the longest option is cut at 640";
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    test::saveScreenshot(m_window.get(), s("pdv_page_640"));

    // The caption's box folds the options away again.
    options->setFocus();
    QTest::keyClick(options, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !scroll->isVisible(); }));
}

// Opened as the finance menu opens it, the page is left by Esc from any of its fields.
TEST_F(PdvPageTest, EscLeavesThePageTheFinanceMenuOpened)
{
    QPointer<PdvPage> page;
    showZuvModulePage(
        m_window.get(),
        [this, &page](QWidget* parent) {
            page = new PdvPage(demoSession(), environment(), parent);
            return page.data();
        },
        s("fin.pdv.list"), zuv::test::demoSession(), {});
    ASSERT_TRUE(waitUntil([&] { return page && !page->settingsLoading() && !page->checking() && page->archivesLoaded(); }));
    ASSERT_TRUE(page->isVisible());
    page->bookSelector()->setFocus();
    QTest::keyClick(page->bookSelector(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !page || !page->isVisible(); }, 5000));
}

// The page opened in its dialog, as the finance menu opens it: once the month can be calculated
// the keyboard is on "Obračun PDV-a", and Enter starts it.
TEST_F(PdvPageTest, TheKeyboardWaitsOnTheMainButtonOnceThePageIsReady)
{
    QDialog dialog(m_window.get());
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new PdvPage(demoSession(), environment(), &dialog);
    layout->addWidget(page);
    dialog.resize(1300, 860);
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(waitUntil([&] { return !page->settingsLoading() && !page->checking() && page->archivesLoaded(); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), page->mainButton())
        << QApplication::focusWidget()->metaObject()->className() << " "
        << (qobject_cast<QAbstractButton*>(QApplication::focusWidget()) ? qobject_cast<QAbstractButton*>(QApplication::focusWidget())->text().toStdString()
                                                                       : std::string());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(page->checking() || page->busy());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->checking(); }, 120000));
    EXPECT_NE(page->result(), nullptr) << page->status().toStdString();
}

// The workbench as the user meets it: the row menu's filters with their totals, "Ukloni filter",
// the book saved as a workbook and a PDF, and the ePorezi XML from the report list.
TEST_F(PdvPageTest, TheWorkbenchFiltersExportsTheBookAndWritesTheTaxXml)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ZuvTable* books = page->bookSelector();
    const int ir = page->bookRow(s("IR"));
    ASSERT_GE(ir, 0);
    books->selectShownRow(ir);
    const size_t all = page->shownRows().size();
    ASSERT_GT(all, 0u);
    EXPECT_EQ(page->bookHeading()->text(), PdvBooks::title(s("IR")) + QStringLiteral(" · %1 redova").arg(all));
    EXPECT_FALSE(page->filterLine()->isVisible());
    {
        // The top strip: the books and the reports side by side, equal halves 12 apart, 190 high;
        // a divider, then the heading across the page, then the rows.
        ZuvTable* reports = page->reportList();
        const auto at = [&](const QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
        const QWidget* strip = books->parentWidget();
        EXPECT_EQ(strip->height(), 190);
        EXPECT_EQ(books->height(), 190);
        EXPECT_EQ(reports->height(), 190);
        EXPECT_EQ(at(books).top(), at(reports).top());
        EXPECT_LE(std::abs(books->width() - reports->width()), 1) << "equal halves";
        EXPECT_EQ(at(reports).left() - at(books).right() - 1, 12);
        ASSERT_EQ(reports->config().columns.size(), 1);
        EXPECT_EQ(reports->config().columns[0].title, s("Pregledi obračuna"));
        EXPECT_LE(reports->config().columns[0].width, 675);
        EXPECT_EQ(reports->displayedCount(), page->reportActions().size());
        EXPECT_EQ(reports->cellText(0, 0), PdvPagePrints::reportTitle(page->reportActions().first()));
        const auto* divider = page->findChild<QFrame*>(s("pdv-bench-divider"));
        ASSERT_NE(divider, nullptr);
        EXPECT_GT(at(divider).top(), at(strip).bottom()) << "the divider under the strip";
        EXPECT_GT(at(page->bookHeading()).top(), at(divider).bottom()) << "the heading under the divider";
        EXPECT_LE(at(page->bookHeading()).left(), at(books).left() + 1) << "the heading starts at the page's left";
        EXPECT_GT(at(page->bookTable()).top(), at(page->bookHeading()).bottom());
        zuv::test::saveScreenshot(page, s("vat_workbench_strip"));
    }
    {
        // Enter on the book list: the whole book in the viewer, in the firm's layout as its PDF
        // export prints it (filed among the prepared reports); Esc comes back to the list.
        const QString printed = pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31)) + s("/pripremljeni/IR.pdf");
        ASSERT_FALSE(QFile::exists(printed));
        books->setFocus();
        QTest::keyClick(books, Qt::Key_Return);
        ZuvPdfPage* viewer = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (ZuvPdfPage* p : m_window->findChildren<ZuvPdfPage*>())
                if (p->isVisible())
                    viewer = p;
            return viewer != nullptr || (!page->busy() && !page->status().isEmpty());
        }));
        ASSERT_NE(viewer, nullptr) << page->status().toStdString();
        EXPECT_EQ(viewer->fileName(), s("PDV_pregled.pdf"));
        EXPECT_TRUE(QFile::exists(printed));
        EXPECT_EQ(viewer->title(), demoSession().firmName() + s(" · 01.01.2026 — 31.01.2026 — ") + PdvBooks::title(s("IR")));
        EXPECT_TRUE(page->busy());
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !page->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !page->busy() && books->hasFocus(); })) << page->status().toStdString();
        EXPECT_TRUE(page->status().isEmpty()) << page->status().toStdString();
    }
    // A whole month: the SEF tab shows no hint; the preliminary return waits for 2027 here.
    EXPECT_EQ(page->tabs()->tabText(0), s("PDV obračun"));
    EXPECT_EQ(page->tabs()->tabText(1), s("SEF"));
    EXPECT_TRUE(page->sefTab()->text().isEmpty());
    EXPECT_FALSE(page->tabs()->isTabVisible(2));

    // The row menu by its key, on the first row: the rows of the same POPDV position.
    ZuvTable* table = page->bookTable();
    table->setFocus();
    table->selectShownRow(0);
    const ZuvValue* firstPosition = page->shownRows()[0]->find(u"POPDV_STAV");
    const QString position = firstPosition && firstPosition->isText() ? firstPosition->text() : QString();
    const auto choose = [&](const QString& prefix) {
        ZuvTableMenu* menu = openRowMenu(table, 0);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(takeEntry(menu, prefix)) << prefix.toStdString();
    };
    {
        // The workbench's eight entries, none of the grid's own; the row's position in the second.
        ZuvTableMenu* menu = openRowMenu(table, 0);
        ASSERT_NE(menu, nullptr);
        QStringList entries;
        for (const ZuvTableMenuItem* item : menu->items())
            entries.append(item->options().text);
        EXPECT_EQ(entries, (QStringList{s("Prikaži sve redove"), s("Prikaži samo redove sa POPDV stavom: ") + position,
                                        s("Prikaži sve redove bez POPDV stava"), s("Prikaži sve redove bez dodeljene veze na SEF-u"),
                                        s("Raspodela POPDV stavova i iznosa"), s("Podaci dokumenta i partnera"),
                                        s("Otvori povezanu SEF evidenciju"), s("Pripremi pojedinačnu evidenciju na SEF-u")}));
        ASSERT_TRUE(closeMenu(menu));
    }
    ASSERT_FALSE(position.trimmed().isEmpty());
    choose(s("Prikaži samo redove sa POPDV stavom: ") + position);
    ASSERT_TRUE(waitUntil([&] { return page->bookFilter() == s("position"); }, 5000)) << page->bookFilter().toStdString();
    EXPECT_EQ(page->filterLine()->text(), s("Prikaz: isti POPDV stav"));
    EXPECT_TRUE(page->filterLine()->isVisible());
    for (const ZuvRecord& r : page->shownRows())
        EXPECT_EQ(r->find(u"POPDV_STAV")->text(), position);
    // The footer sums only the rows shown.
    const std::vector<PdvBooks::Column>& columns = page->books()->columns(s("IR"));
    EXPECT_EQ(page->shownFooter(), pdvBookFooter(columns, page->shownRows()));
    EXPECT_EQ(page->shownFooter().value(0), s("Ukupno"));
    const size_t same = page->shownRows().size();
    EXPECT_TRUE(page->bookTable()->footerText(0).startsWith(s("Ukupno")));
    zuv::test::saveScreenshot(page, s("vat_page_filtered"));

    choose(s("Prikaži sve redove bez dodeljene veze na SEF-u"));
    ASSERT_TRUE(waitUntil([&] { return page->bookFilter() == s("without-sef"); }, 5000)) << page->bookFilter().toStdString();
    EXPECT_EQ(page->filterLine()->text(), s("Prikaz: bez dodeljene SEF veze"));
    for (const ZuvRecord& r : page->shownRows())
        EXPECT_FALSE(pdvBookHasSef(r));

    press(page->clearFilterButton());
    EXPECT_TRUE(page->bookFilter().isEmpty());
    EXPECT_EQ(page->shownRows().size(), all);
    EXPECT_EQ(page->shownFooter(), page->books()->totals(s("IR")));
    EXPECT_LE(same, all);

    // An output row without a SEF record prepares its individual record, filled from the row; the
    // menu offers it for a row with a PIB, which the demo's book rows carry from their partners.
    int unlinked = -1;
    for (size_t r = 0; r < page->shownRows().size() && unlinked < 0; ++r)
        if (!pdvBookHasSef(page->shownRows()[r]))
            unlinked = int(r);
    ASSERT_GE(unlinked, 0);
    table->setFocus();
    table->selectShownRow(unlinked);
    {
        ZuvTableMenu* menu = openRowMenu(table, unlinked);
        ASSERT_NE(menu, nullptr);
        ZuvTableMenuItem* prepare = menuEntry(menu, s("Pripremi pojedinačnu evidenciju na SEF-u"));
        ASSERT_NE(prepare, nullptr);
        EXPECT_TRUE(prepare->isEntryEnabled()) << "the partner's PIB";
        ASSERT_TRUE(closeMenu(menu));
    }
    QCoro::Task<void> preparing = page->bookRowAction(s("SEND_PE"), unlinked);
    QWidget* record = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        record = m_window->findChild<QWidget*>(s("pdv-new-record"));
        return record && record->isVisible();
    })) << page->status().toStdString();
    // The screen waits meanwhile, with its phase line.
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(page->phaseText(), s("Priprema pojedinačne evidencije…"));
    const ZuvRecord& chosen = page->shownRows()[size_t(unlinked)];
    EXPECT_EQ(record->findChild<QLineEdit*>(s("pdv-field-CalculationNumber"))->text(), zuvDisplayText(*chosen->find(u"BRDOK")).trimmed());
    EXPECT_EQ(record->findChild<QLineEdit*>(s("pdv-field-DocumentNumber"))->text(), zuvDisplayText(*chosen->find(u"BRDOK")).trimmed());
    EXPECT_EQ(record->findChild<QLineEdit*>(s("pdv-field-DocumentDirection"))->text(), s("Outbound"));
    QPointer<QWidget> recordShown(record);
    for (QPushButton* b : record->findChildren<QPushButton*>())
        if (b->text() == s("Zatvori"))
            press(b);
    ASSERT_TRUE(waitUntil([&] { return !recordShown || !recordShown->isVisible(); }));
    ZUV_WAIT(std::move(preparing));
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(page->phaseText().isEmpty());

    // Enter on a row: its document data; Esc closes it.
    table->setFocus();
    table->selectShownRow(0);
    QTest::keyClick(table, Qt::Key_Return);
    ZuvTable* details = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        details = m_window->findChild<ZuvTable*>(s("pdv-book-details"));
        return details && details->isVisible();
    }));
    EXPECT_EQ(details->displayedCount(), 12);
    const ZuvValue* number = page->shownRows()[0]->find(u"BRDOK");
    EXPECT_EQ(details->cellText(3, 1), number ? zuvDisplayText(*number) : QString());
    zuv::test::saveScreenshot(details->window(), s("vat_book_row_details"));
    // The rows take the keys as the dialog opens; they move the chosen row and change nothing.
    ASSERT_TRUE(waitUntil([&] { return details->window()->focusWidget() == details; }));
    EXPECT_EQ(details->selectedIndex(), 0);
    for (const auto& [key, chosen] : {std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_End, 11}, std::pair{Qt::Key_Home, 0}}) {
        QTest::keyClick(details, key);
        ASSERT_TRUE(waitUntil([&] { return details->selectedIndex() == chosen; })) << int(key);
    }
    for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2}) {
        QTest::keyClick(details, key);
        zuv::test::settle();
        ASSERT_TRUE(details->isVisible()) << int(key);
        EXPECT_FALSE(details->isRowEditing()) << int(key);
        EXPECT_EQ(details->displayedCount(), 12) << int(key);
    }
    QPointer<ZuvTable> open(details);
    details->setFocus();
    QTest::keyClick(details, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));

    // The book as a workbook and a PDF, where the user chose to save them.
    QStringList suggested;
    QString target;
    page->setSaveLocation([&](QWidget*, const QString& name, const QString& filter) {
        suggested.append(name + u'|' + filter);
        return target;
    });
    target = m_home.filePath(s("knjiga.xlsx"));
    press(page->excelButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && QFile::exists(target); })) << page->status().toStdString();
    EXPECT_EQ(suggested.value(0), s("PDV_IR.xlsx|Excel (*.xlsx)"));
    int code = -1;
    QString errors;
    const QString rows = test::runTool(test::systemPython(),
                                       {s("-c"), s("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1])['PDV']\nprint(ws.max_row)"),
                                        target},
                                       &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(rows.trimmed().toLongLong(), qint64(all) + 3); // title, header, rows and the totals
    target = m_home.filePath(s("knjiga.pdf"));
    press(page->pdfButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && QFile::exists(target); })) << page->status().toStdString();
    test::runTool(s("qpdf"), {s("--check"), target}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(page->status().isEmpty()) << page->status().toStdString();
    // The whole book came in the firm's layout, filed as a prepared report; a filtered one is a table.
    const QString prepared = pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31)) + s("/pripremljeni/IR.pdf");
    EXPECT_TRUE(QFile::exists(prepared));
    QFile legacy(prepared), exported(target);
    ASSERT_TRUE(legacy.open(QIODevice::ReadOnly) && exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(legacy.readAll(), exported.readAll());
    choose(s("Prikaži sve redove bez dodeljene veze na SEF-u"));
    ASSERT_TRUE(waitUntil([&] { return page->bookFilter() == s("without-sef"); }, 5000)) << page->bookFilter().toStdString();
    ASSERT_FALSE(page->shownRows().empty());
    target = m_home.filePath(s("filtrirana.pdf"));
    press(page->pdfButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && QFile::exists(target); })) << page->status().toStdString();
    const QString tableText = test::runTool(s("pdftotext"), {target, s("-")});
    EXPECT_TRUE(tableText.contains(s("· 01.01.2026 — 31.01.2026"))) << tableText.toStdString();
    press(page->clearFilterButton());

    // The ePorezi XML: chosen in the report list by keys, the form completed, the file saved.
    const int xml = int(page->reportActions().indexOf(s("XML")));
    ASSERT_GE(xml, 0);
    ZuvTable* reports = page->reportList();
    reports->setFocus();
    reports->selectShownRow(xml);
    target = m_home.filePath(s("POPDV_2026.xml"));
    QTest::keyClick(reports, Qt::Key_Return);
    PdvXmlForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<PdvXmlForm*>()) && form->isVisible(); }));
    EXPECT_FALSE(form->field(s("pib"))->text().isEmpty());
    for (const QString& key : PdvXmlForm::keys())
        if (form->field(key)->text().trimmed().isEmpty())
            QTest::keyClicks(form->field(key), s("Demo ") + key);
    form->makeButton()->setFocus();
    QTest::keyClick(form->makeButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target) || page->reportHasErrors(); })) << page->status().toStdString();
    EXPECT_EQ(suggested.last(), s("POPDV_2026.xml|XML ePorezi (*.xml)"));
    test::runTool(s("xmllint"), {s("--noout"), target}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains(s("<Od_Datum>2026-01-01</Od_Datum>\n<Do_Datum>2026-01-31</Do_Datum>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(s("<PeriodPOB>1</PeriodPOB>")));
    EXPECT_TRUE(text.contains(s("<Iznos_110>")));
}

// The demo's invoice 27 of February is recorded on SEF individually (PE 3002); its customer's line
// names that record and the firm's hook carries the link into the output book. The row's menu,
// by keys, and a double click in its SEF column both open that record from the server.
TEST_F(PdvPageTest, ABookRowLinkedToItsIndividualRecordOpensItByKeysAndByDoubleClick)
{
    PdvPage* page = open();
    chooseMonth(page, 2);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ZuvTable* books = page->bookSelector();
    books->selectShownRow(page->bookRow(s("IR")));
    const auto text = [](const ZuvRecord& r, const char16_t* field) {
        const ZuvValue* v = r->find(field);
        return v ? zuvDisplayText(*v).trimmed() : QString();
    };
    int linked = -1;
    int linkedRows = 0;
    for (size_t r = 0; r < page->shownRows().size(); ++r) {
        const ZuvRecord& row = page->shownRows()[r];
        if (text(row, u"BRDOK") == u"27-2026")
            linked = int(r);
        if (pdvBookHasSef(row))
            ++linkedRows;
    }
    ASSERT_GE(linked, 0);
    EXPECT_EQ(text(page->shownRows()[size_t(linked)], u"SEF_BOX"), s("PE"));
    EXPECT_EQ(text(page->shownRows()[size_t(linked)], u"SEF_ID"), s("3002"));
    EXPECT_EQ(linkedRows, 1) << "only the invoice whose ledger line names a SEF record";

    ZuvTable* table = page->bookTable();
    const auto closeForm = [&](QWidget* form) {
        QPointer<QWidget> shown(form);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << page->status().toStdString();
        EXPECT_TRUE(page->phaseText().isEmpty());
        EXPECT_TRUE(page->status().isEmpty()) << page->status().toStdString();
    };
    const auto shownForm = [&] {
        QWidget* form = nullptr;
        waitUntil([&] {
            for (QWidget* w : m_window->findChildren<QWidget*>(s("pdv-saved-form")))
                if (w->isVisible())
                    form = w;
            return form != nullptr;
        }, 20000);
        return form;
    };
    const auto expectRecord = [&](QWidget* form) {
        ASSERT_NE(form, nullptr) << page->status().toStdString();
        EXPECT_EQ(form->findChild<QLabel*>(s("pdv-saved-title"))->text(), s("Pojedinačna evidencija · ID 3002"));
        auto* number = form->findChild<QLineEdit*>(s("pdv-field-CalculationNumber"));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->text(), s("27-2026"));
        auto* base = form->findChild<QLineEdit*>(s("pdv-field-BaseAmount20"));
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->text(), s("5000.00"));
        // The screen waits meanwhile, with its phase line.
        EXPECT_TRUE(page->busy());
        EXPECT_EQ(page->phaseText(), s("Otvaranje povezane evidencije…"));
    };

    // A double click in the row's SEF column opens the same record; in another column, its
    // document data, which name the link.
    int sefColumn = -1;
    const std::vector<PdvBooks::Column>& columns = page->books()->columns(s("IR"));
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == u"SEF_VEZE")
            sefColumn = int(c);
    ASSERT_GE(sefColumn, 0);
    // A double click as the pointer gives it: a click, then the second press.
    const auto doubleClick = [&](int column) {
        table->selectShownRow(linked);
        // A column beyond the rows' width is brought into view first, as the sideways bar would.
        QRect cell = table->cellRect(linked, column);
        if (cell.left() < 0 || cell.right() >= table->viewport()->width()) {
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->value() + cell.left());
            cell = table->cellRect(linked, column);
        }
        ASSERT_TRUE(table->viewport()->rect().contains(cell.center()));
        const QPoint at = cell.center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(sefColumn);
    QWidget* form = shownForm();
    expectRecord(form);
    closeForm(form);

    // The row menu by its key: "Otvori povezanu SEF evidenciju" offered on the linked row only.
    const auto menuOn = [&](int row, const std::function<void(ZuvTableMenu*)>& use) {
        ZuvTableMenu* menu = openRowMenu(table, row);
        ASSERT_NE(menu, nullptr);
        use(menu);
    };
    menuOn(linked == 0 ? 1 : 0, [](ZuvTableMenu* menu) {
        ZuvTableMenuItem* open = menuEntry(menu, s("Otvori povezanu SEF evidenciju"));
        ASSERT_NE(open, nullptr);
        EXPECT_FALSE(open->isEntryEnabled()) << "a row without a SEF mark";
        ASSERT_TRUE(closeMenu(menu));
    });
    menuOn(linked, [](ZuvTableMenu* menu) {
        ZuvTableMenuItem* open = menuEntry(menu, s("Otvori povezanu SEF evidenciju"));
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(open->isEntryEnabled());
        EXPECT_FALSE(menuEntry(menu, s("Pripremi pojedinačnu evidenciju na SEF-u"))->isEntryEnabled()) << "the row is linked already";
        ASSERT_TRUE(takeEntry(menu, s("Otvori povezanu SEF evidenciju")));
    });
    form = shownForm();
    expectRecord(form);
    // The picture once the record's group has laid its fields out.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QLineEdit*> edits = form->findChildren<QLineEdit*>();
        return !edits.isEmpty() && edits.first()->isVisible() && edits.first()->height() >= edits.first()->minimumSizeHint().height();
    }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(form->window(), s("vat_book_row_sef_record"));
    closeForm(form);

    const int brdok = int(std::find_if(columns.begin(), columns.end(), [](const PdvBooks::Column& c) { return c.field == u"BRDOK"; })
                          - columns.begin());
    ASSERT_LT(brdok, int(columns.size()));
    doubleClick(brdok);
    ZuvTable* details = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        details = m_window->findChild<ZuvTable*>(s("pdv-book-details"));
        return details && details->isVisible();
    }));
    EXPECT_EQ(details->cellText(10, 1).trimmed(), s("PE"));
    EXPECT_EQ(details->cellText(11, 1).trimmed(), s("3002"));
    QPointer<ZuvTable> open(details);
    details->setFocus();
    QTest::keyClick(details, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
}

// "PDV parametri" against the server: the firm's version edited and saved, deleted so that the
// shared file shows, saved as the user's version, a stale revision refused with the edits kept,
// and closing with unsaved edits asked; the calculation on screen is dropped after a change.
TEST_F(PdvPageTest, TheVatParametersAreSavedByScopeAndAStaleRevisionIsRefused)
{
    const QString assets = s_server->dataDir() + s("/assets/SYS/");
    const QString firmFile = assets + s("FIRMA_00123/PDV.INI");
    const QString userFile = assets + s("USER_") + test::ZuvServerProcess::demoUserId().rightJustified(5, u'0') + s("/PDV.INI");
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString firmBefore = read(firmFile);
    ASSERT_FALSE(firmBefore.isEmpty());
    writeFile(assets + s("PDV.INI"), "; osnovni\r\nKONTO_IZLAZNI=47\r\n");
    const auto restore = qScopeGuard([&] {
        writeFile(firmFile, firmBefore.toUtf8());
        QFile::remove(assets + s("PDV.INI"));
        QFile::remove(userFile);
    });

    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    press(page->parametersButton());
    PdvConfigForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<PdvConfigForm*>()) && form->loaded() && !form->busy(); }))
        << (form ? form->message().toStdString() : std::string());
    EXPECT_EQ(form->sourceLine()->text(), s("Izvor: FIRMA · SYS/FIRMA_00123/PDV.INI\nPrioritet: FIRMA → USER → APL"));
    EXPECT_TRUE(form->deleteButton(s("firm"))->isVisible());
    EXPECT_FALSE(form->deleteButton(s("user"))->isVisible());
    EXPECT_EQ(form->saveButton()->text(), s("Sačuvaj izmene"));
    EXPECT_FALSE(form->saveButton()->isEnabled());
    zuv::test::saveScreenshot(form->window(), s("vat_parameters"));

    // The second line (the special rate's tariff) edited by keys: the file view follows, the
    // firm's version is saved with only that line changed.
    auto* edit = qobject_cast<QLineEdit*>(form->parameter(1));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, s("'   2'"));
    EXPECT_TRUE(form->dirty());
    EXPECT_TRUE(form->fileView()->toPlainText().contains(s("'   2'")));
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !form->busy() && !form->dirty(); })) << form->message().toStdString();
    EXPECT_TRUE(form->changed());
    QStringList edited = firmBefore.split(s("\r\n"));
    ASSERT_GT(edited.size(), 35);
    edited[1] = s("'   2'");
    EXPECT_EQ(read(firmFile), edited.join(s("\r\n")));

    // The firm's version deleted: the shared file shows, and a save asks where to go.
    press(form->deleteButton(s("firm")));
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    answer("Potvrdi");
    ASSERT_TRUE(waitUntil([&] { return !form->busy() && form->sourceLine()->text().startsWith(s("Izvor: APL — osnovni fajl")); }))
        << form->message().toStdString();
    EXPECT_FALSE(QFile::exists(firmFile));
    EXPECT_EQ(form->saveButton()->text(), s("Sačuvaj kao USER ili FIRMA"));
    edit = qobject_cast<QLineEdit*>(form->parameter(1));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, s("KONTO_IZLAZNI=4700"));
    press(form->saveButton());
    answer("Odustani");
    EXPECT_TRUE(form->dirty());
    EXPECT_FALSE(QFile::exists(userFile));
    press(form->saveButton());
    answer("USER");
    ASSERT_TRUE(waitUntil([&] { return !form->busy() && !form->dirty(); })) << form->message().toStdString();
    EXPECT_EQ(read(userFile), s("; osnovni\r\nKONTO_IZLAZNI=4700\r\n"));
    EXPECT_TRUE(form->sourceLine()->text().startsWith(s("Izvor: USER · SYS/USER_")));
    EXPECT_TRUE(form->deleteButton(s("user"))->isVisible());
    EXPECT_EQ(read(assets + s("PDV.INI")), s("; osnovni\r\nKONTO_IZLAZNI=47\r\n"));

    // Changed on the server meanwhile: the save is refused and the edits stay.
    writeFile(userFile, "; drugi\r\nKONTO_IZLAZNI=1\r\n");
    edit = qobject_cast<QLineEdit*>(form->parameter(1));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, s("KONTO_IZLAZNI=2"));
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !form->busy() && !form->message().isEmpty(); }));
    EXPECT_EQ(form->message(), s("PDV.INI je u međuvremenu promenjen. Ponovo učitajte parametre."));
    EXPECT_TRUE(form->dirty());
    EXPECT_EQ(edit->text(), s("KONTO_IZLAZNI=2"));
    EXPECT_EQ(read(userFile), s("; drugi\r\nKONTO_IZLAZNI=1\r\n"));

    // Closing with unsaved edits asks; "Odustani" keeps the dialog, "Potvrdi" closes it.
    press(form->closeButton());
    answer("Odustani");
    EXPECT_TRUE(form->isVisible());
    QPointer<PdvConfigForm> held(form);
    form->setFocus();
    QTest::keyClick(form, Qt::Key_Escape);
    answer("Potvrdi");
    ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return page->result() == nullptr; }));
    EXPECT_EQ(page->status(), s("PDV parametri su promenjeni. Pokrenite novi obračun."));
    EXPECT_EQ(page->shownRows().size(), 0u);
}

// "PDV parametri" by keys: once the file is read the keyboard is on its first field, not on the
// close mark, and that mark stands clear of the dialog's help button; Esc from the field closes.
TEST_F(PdvPageTest, TheVatParametersOpenOnTheirFirstFieldWithTheCloseMarkClearOfHelp)
{
    const auto unhook = helpButtons();
    PdvPage* page = open();
    press(page->parametersButton());
    PdvConfigForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<PdvConfigForm*>()) && form->loaded() && !form->busy(); }))
        << (form ? form->message().toStdString() : std::string());
    ASSERT_NE(form->parameter(0), nullptr);
    EXPECT_TRUE(clearOfHelp(form->closeButton()));
    zuv::test::saveScreenshot(form->window(), s("vat_parameters_help"));
    {
        // The parameters scroll by a bar in a gutter of its own, 14 wide, shown always, its thumb
        // dragged by the pointer; the pane's own bar stays hidden.
        auto* pane = form->findChild<ZuvParameterScrollPane*>(s("pdv-config-parameter-scroll"));
        ASSERT_NE(pane, nullptr);
        ZuvScrollGutter* gutter = pane->gutter();
        ASSERT_TRUE(waitUntil([&] { return gutter->isVisible() && gutter->geometryNow().scrollable; }, 5000));
        EXPECT_EQ(gutter->width(), 14);
        EXPECT_FALSE(pane->scrollArea()->verticalScrollBar()->isVisible());
        const ZuvGutterGeometry thumb = gutter->geometryNow();
        const QPoint grip(gutter->width() / 2, int(thumb.thumbTop + thumb.thumbLength / 2));
        QTest::mousePress(gutter, Qt::LeftButton, {}, grip);
        QMouseEvent drag(QEvent::MouseMove, QPointF(grip + QPoint(0, 60)), gutter->mapToGlobal(QPointF(grip + QPoint(0, 60))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gutter, &drag);
        QTest::mouseRelease(gutter, Qt::LeftButton, {}, grip + QPoint(0, 60));
        EXPECT_GT(pane->scrollArea()->verticalScrollBar()->value(), 0) << "the drag scrolled the parameters";
        // The file's text likewise, beside its own gutter.
        auto* file = form->findChild<QWidget*>(s("pdv-config-file-scroll"));
        ASSERT_NE(file, nullptr);
        auto* fileGutter = file->findChild<ZuvScrollGutter*>();
        ASSERT_NE(fileGutter, nullptr);
        EXPECT_EQ(form->fileView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(fileGutter->maximumWidth(), 14);
    }

    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), form->parameter(0)) << QApplication::focusWidget()->metaObject()->className();
    QPointer<PdvConfigForm> held(form);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }, 5000));
}

// The SEF tab's link comparison opens REKAPITULACIJA with it first; the dialog lists the month's
// saved return and offers its comparison.
// The programs write Serbian letters in their old 7-bit form ("isklju~eni"): the status under the
// page shows them as letters, while the text kept for the processing report stays as written.
TEST_F(PdvPageTest, TheCalculationsTextsAreShownWithTheirLetters)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ASSERT_TRUE(page->status().contains(u'~')) << page->status().toStdString();
    EXPECT_FALSE(page->statusShown().contains(u'~')) << page->statusShown().toStdString();
    EXPECT_TRUE(page->statusShown().contains(s("isključeni"))) << page->statusShown().toStdString();
    EXPECT_TRUE(page->statusShown().startsWith(s("Obračun je pripremljen lokalno. Redova: "))) << page->statusShown().toStdString();
}

TEST_F(PdvPageTest, F1OnThePageOpensTheDemosHelpPageOfTheVatCalculation)
{
    const QString root = s_server->dataDir() + s("/assets");
    ASSERT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + ZuvHelpRepository::kIndex));
    ZuvHelp::give(*new ZuvServices(m_window.get()), {[] { return true; }, [root] { return std::make_shared<DemoHelpFiles>(root); }, {}});
    PdvPage* page = open();
    // The dialog the module menu opens the page in carries the action's list id.
    m_window->setProperty("zuvHelpTopic", s("fin.pdv.list"));
    ZuvHelp::installKey(m_window.get());
    page->periodSelector()->setFocus();
    QTest::keyClick(page->periodSelector(), Qt::Key_F1);
    ZuvHelpReader* reader = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (reader = m_window->findChild<ZuvHelpReader*>()) && !reader->loading(); }, 15000));
    EXPECT_EQ(reader->heading(), s("Pomoć — Obračun PDV-a"));
    EXPECT_TRUE(reader->errorText().isEmpty()) << reader->errorText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return reader->viewer() && reader->viewer()->pageSizes().has_value(); }, 15000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] {
        ZuvHelpReader* shown = m_window->findChild<ZuvHelpReader*>();
        return !shown || !shown->isVisible();
    }, 15000));
}


// "Obračun PDV-a" opened in a window given no asset synchronisation shows, in the page's place,
// what is missing: the page would otherwise read programs it cannot verify.
TEST(PdvPageOpener, AWindowWithoutTheAssetSynchronisationShowsWhatIsMissing)
{
    QWidget window;
    QWidget* page = pdvPageOpener()(AppSession(), &window);
    auto* missing = qobject_cast<QLabel*>(page);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->objectName(), QStringLiteral("zuvMissingService"));
    EXPECT_EQ(missing->text(), QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: sinhronizacija potpisanih fajlova)."));
    EXPECT_EQ(missing->parentWidget(), &window);
}
