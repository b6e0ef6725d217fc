// The partner card's link to the e-invoice a posting was booked from, when the invoice carries
// attachments: the choice is offered by keys, Esc leaves it with the card free again, an
// attachment opens under its own name and one that is no PDF gives the short notice.

#include "finance/reports/fin_report_screens_test_support.h"

#include "erac/register/erac_document_store.h"

namespace {

class FinPartnerCardErac : public FinReportScreens
{
protected:
    // The invoice's full XML in the workstation's cache replaced by one with two attachments
    // ("specifikacija.pdf", a PDF, and "otpremnica.png", a picture), as SEF would hand it over.
    void attachTwoDocuments(const QString& invoiceId)
    {
        QFile fixture(test::sourceDir() + QStringLiteral("/appserver/resources/sef/with_attachment.xml"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        const QByteArray xml = fixture.readAll();
        AppSession session = m_session;
        session.workServerUrl = session.workServerUrl.trimmed();
        const std::shared_ptr<EracDocumentStore> store = EracDocumentStore::forSession(session);
        const QString environment = store->environment();
        ASSERT_FALSE(environment.isEmpty()) << "the first opening records the environment";
        const QString name = EracDocumentStore::documentName(QStringLiteral("IN"), environment, invoiceId, QStringLiteral("xml"));
        const QString file = store->directory() + QStringLiteral("/documents/") + name;
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".json"));
        QByteArray stored;
        bool done = false;
        [](std::shared_ptr<EracDocumentStore> s, QString env, QString id, QByteArray bytes, QByteArray* out, bool* finished) -> QCoro::Task<void> {
            QCoro::Task<QByteArray> loading = s->load(QStringLiteral("IN"), env, id, QStringLiteral("xml"),
                                                      [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; });
            *out = co_await std::move(loading);
            *finished = true;
        }(store, environment, invoiceId, xml, &stored, &done);
        ASSERT_TRUE(waitFor([&done] { return done; }));
        ASSERT_EQ(stored, xml);
    }
    // The choice dialog on screen, or none.
    static ZuvConfirmDialog* choice()
    {
        return test::visibleTopLevel<ZuvConfirmDialog>(QStringLiteral("finEracChoice"));
    }
};

TEST_F(FinPartnerCardErac, AnInvoiceWithAttachmentsOffersThemByKeys)
{
    QStringList opened;
    giveArchive([&](const ZuvDesktopSession&, const QByteArray& pdf, const QString& fileName) {
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        opened << fileName;
    });
    auto* card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("2"), {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); })) << card->message().toStdString();
    const int row = lastRowWithErac(card);
    ASSERT_GE(row, 0);
    const QString number = card->rows()[row].brdok;
    const auto closeViewers = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* viewer = qobject_cast<ZuvPdfPage*>(w); viewer && viewer->isVisible())
                viewer->close();
    };
    const auto pressEnterOnRow = [&] {
        card->table()->setFocus();
        card->selectRow(row);
        QTest::keyClick(card->table(), Qt::Key_Return);
    };

    // Without attachments SEF's PDF opens at once; that also fills the workstation's cache.
    pressEnterOnRow();
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); })) << card->message().toStdString();
    EXPECT_EQ(opened.takeFirst(), number + QStringLiteral(".pdf"));
    closeViewers();
    ASSERT_TRUE(waitFor([card] { return !card->loading(); }));
    attachTwoDocuments(card->rows()[row].eracInvoiceId);

    // Two attachments: three entries under the title, whole on screen, SEF's PDF first.
    pressEnterOnRow();
    ZuvConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = choice()) != nullptr; })) << card->message().toStdString();
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("finEracChoiceList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([list] { return list->isVisible() && list->hasFocus(); }));
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Račun sa SEF-a"), QStringLiteral("Prilog 1 — specifikacija.pdf"),
                                    QStringLiteral("Prilog 2 — otpremnica.png")}));
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible())
            labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Otvori eRačun"))) << labels.join(u'|').toStdString();
    for (int i = 0; i < list->count(); ++i) {
        const QRect shown = list->visualItemRect(list->item(i));
        EXPECT_TRUE(list->viewport()->rect().contains(shown)) << i;
        EXPECT_GE(shown.width(), list->fontMetrics().horizontalAdvance(entries[i])) << i;
    }
    EXPECT_TRUE(card->loading());
    test::settle();
    test::saveScreenshot(dialog->window(), QStringLiteral("fin_kartica_partnera_erac_choice"));

    // Esc: nothing opens and the card is free again.
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([card] { return choice() == nullptr && !card->loading(); }));
    EXPECT_TRUE(opened.isEmpty());

    // Enter on the row again, and the list of the choice with the keyboard's focus.
    const auto reopen = [&] {
        pressEnterOnRow();
        list = nullptr;
        return waitFor([&] {
            dialog = choice();
            list = dialog ? dialog->findChild<QListWidget*>(QStringLiteral("finEracChoiceList")) : nullptr;
            return list && list->hasFocus();
        });
    };

    // Down and Enter: the first attachment under its own name.
    ASSERT_TRUE(reopen());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); })) << card->message().toStdString();
    EXPECT_EQ(opened.takeFirst(), QStringLiteral("specifikacija.pdf"));
    QString title;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* viewer = qobject_cast<ZuvPdfPage*>(w); viewer && viewer->isVisible())
            title = viewer->title();
    EXPECT_EQ(title, QStringLiteral("Prilog 1 — ") + number);
    closeViewers();
    ASSERT_TRUE(waitFor([card] { return !card->loading(); }));

    // The picture is no PDF: the short notice names it and nothing opens.
    ASSERT_TRUE(reopen());
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Return);
    QLabel* notice = nullptr;
    ASSERT_TRUE(waitFor([&] {
        notice = card->window()->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"));
        return notice && notice->isVisible() && !card->loading();
    }));
    EXPECT_EQ(notice->text(), QStringLiteral("eRačun nije dostupan: dokument nije PDF (otpremnica.png)"));
    EXPECT_TRUE(opened.isEmpty());
    giveArchive({});
}

} // namespace
