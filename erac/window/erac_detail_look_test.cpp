// The e-invoice detail as the operator sees it work: the circle while the detail loads, the busy
// circle in the buttons of the downloads, the action bar that wraps, the lines' fixed scrollbar.

#include "erac/window/erac_home_page_test_fixture.h"
#include "ui/desktop/zuv_help_button.h"

#include "testing/zuv_reply_gate.h"
#include "testing/zuv_wait.h"
#include "ui/table/zuv_fixed_scroll_bar.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QHeaderView>
#include <QPropertyAnimation>
#include <QScrollArea>

using namespace zuv;
using namespace zuv::erac_window_test;

namespace {

std::optional<EracRow> shownRow(EracHomePage* page, const QString& id)
{
    for (const EracRow& r : page->shownRows())
        if (r.invoiceId == id)
            return r;
    return std::nullopt;
}

// A draft of `count` lines priced in RSD, shown as it was read (nothing asked of the server) in a
// detail dialog at `geometry` inside the window, on its articles tab.
std::unique_ptr<EracDetailDialog> draftDetail(EracHomePage* page, QWidget* window, const EracRow& row, int count, QRect geometry)
{
    EracPreparedView draft;
    draft.detail.row = row;
    for (int i = 1; i <= count; ++i)
        draft.detail.lines.append(EracLine{i, {{QStringLiteral("rbr"), QString::number(i)}, {QStringLiteral("naziv"), QStringLiteral("Stavka %1").arg(i)},
                                               {QStringLiteral("valuta_cene"), QStringLiteral("RSD")}, {QStringLiteral("ukupno_sa_pdv"), QStringLiteral("10.00")}}});
    draft.xml = QByteArrayLiteral("<Invoice/>");
    auto dialog = std::make_unique<EracDetailDialog>(page->repository(), row, draft, window);
    dialog->setGeometry(geometry);
    dialog->show();
    ZUV_WAIT(dialog->load(false));
    dialog->tabs()->setCurrentIndex(1);
    return dialog;
}

// F1 in the dialog finds its own help topic by the dialog's class, as the help's table names it.
TEST(EracDetailHelp, TheHelpKnowsTheDialogByItsClass)
{
    QString name = QString::fromLatin1(EracDetailDialog::staticMetaObject.className());
    name = name.mid(name.lastIndexOf(u':') + 1);
    const auto topic = ZuvHelpAutoSurface::typeTopic(name);
    ASSERT_TRUE(topic.has_value()) << name.toStdString();
    EXPECT_EQ(topic->first, QStringLiteral("table.erac_detail"));
}

} // namespace

TEST_F(EracWindowTest, TheDetailTurnsACircleWhileItLoadsAndItsDownloadButtonsTurnTheirsWhileTheyFetch)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    const std::optional<EracRow> row = shownRow(m_page, QStringLiteral("80020003"));
    ASSERT_TRUE(row);
    // The detail asks the server through a gate, whose answers the PDF's fetch holds back below.
    test::ZuvReplyGate gate(m_server->port());
    AppSession gated = m_page->session();
    gated.workServerUrl = gate.url();
    gated.masterServerUrl = gate.url();
    // Inside the window, so that it finds the window's PDF viewer.
    auto* dialog = new EracDetailDialog(EracRepository(gated), *row, std::nullopt, m_window.get());
    const std::unique_ptr<EracDetailDialog> owner(dialog);
    dialog->setGeometry(20, 20, 890, 600);
    dialog->show();
    auto* loadingMark = dialog->findChild<ZuvBusyIndicator*>(QStringLiteral("eracDetailLoading"));
    ASSERT_TRUE(loadingMark);
    EXPECT_TRUE(loadingMark->isVisible());
    EXPECT_TRUE(loadingMark->isRunning());
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("eracDetailActions"))->isVisible()) << "no actions before the detail";
    QPushButton* close = dialog->button(QStringLiteral("Zatvori"));
    EXPECT_LT(close->width(), dialog->width() / 2) << "Zatvori keeps its size at the right end";
    test::saveScreenshot(dialog, QStringLiteral("erac_detail_loading"));
    ZUV_WAIT(dialog->load(false));
    EXPECT_FALSE(loadingMark->isRunning());
    EXPECT_FALSE(loadingMark->isVisible());
    EXPECT_TRUE(dialog->tabs()->isVisible());

    // SEF's PDF: the button says what SEF does and turns its circle until the PDF is there.
    QPushButton* pdf = dialog->button(QStringLiteral("PDF sa SEF-a"));
    ASSERT_TRUE(pdf && pdf->isEnabled());
    const QString buttonText = pdf->text();
    // Held back, so that the fetch is surely under way while the button is read: a loaded machine
    // could otherwise bring the PDF before the click returns.
    gate.hold();
    QTest::mouseClick(pdf, Qt::LeftButton);
    EXPECT_EQ(pdf->text(), QStringLiteral("SEF priprema / preuzima PDF..."));
    EXPECT_TRUE(ZuvButtonBusy::of(pdf)->isBusy());
    EXPECT_FALSE(pdf->isEnabled());
    // The longer text is shown whole: the bar makes room for it.
    EXPECT_TRUE(waitUntil([&] { return pdf->width() >= pdf->sizeHint().width(); }));
    test::saveScreenshot(dialog, QStringLiteral("erac_detail_pdf_busy"));
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    ASSERT_TRUE(waitUntil([this] { return m_shownPdfs.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return pdf->isEnabled(); }));
    EXPECT_EQ(pdf->text(), buttonText);
    EXPECT_FALSE(ZuvButtonBusy::of(pdf)->isBusy());
}

TEST_F(EracWindowTest, TheDetailsActionsWrapOntoASecondLineWhereTheDialogIsNarrow)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    QWidget* bar = dialog->findChild<QWidget*>(QStringLiteral("eracDetailActions"));
    ASSERT_TRUE(bar && bar->isVisible());
    auto* flow = dynamic_cast<ZuvFlowLayout*>(bar->layout());
    ASSERT_TRUE(flow);
    QPushButton* first = dialog->button(QStringLiteral("PDF sa SEF-a"));
    QPushButton* last = dialog->button(QStringLiteral("Prilozi"));
    EXPECT_EQ(flow->lineCount(), 1);
    EXPECT_EQ(first->geometry().top(), last->geometry().top());
    // Narrower than its buttons, the bar takes a second line and every button stays whole.
    EXPECT_GT(flow->heightForWidth(first->sizeHint().width() + 10), flow->heightForWidth(800));
    bar->setFixedWidth(first->sizeHint().width() + 10);
    ASSERT_TRUE(waitUntil([&] { return flow->lineCount() > 1; }));
    EXPECT_GT(last->geometry().top(), first->geometry().top());
    EXPECT_GE(last->width(), last->sizeHint().width());
    closeDetail(dialog);
}

TEST_F(EracWindowTest, TheLinesFixedScrollbarKeepsA36PixelThumbOverManyLinesAndAPressInItsGutterScrolls)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    const std::optional<EracRow> row = shownRow(m_page, QStringLiteral("80020003"));
    ASSERT_TRUE(row);
    // A draft of 300 lines: shown as it was read, nothing asked of the server.
    const std::unique_ptr<EracDetailDialog> dialog = draftDetail(m_page, m_window.get(), *row, 300, QRect(20, 20, 890, 600));
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->isVisible(); }));
    QTableWidget* lines = dialog->articles();
    auto* bar = lines->findChild<ZuvFixedScrollBar*>(QStringLiteral("eracArticlesFixedScrollBar"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->thumbNow().shown; }));
    // It covers the grid's own bar in the 14-pixel gutter at the right edge.
    QScrollBar* own = lines->verticalScrollBar();
    EXPECT_EQ(bar->width(), 14);
    EXPECT_EQ(bar->mapTo(lines, QPoint(0, 0)), own->mapTo(lines, QPoint(0, 0)));
    EXPECT_EQ(bar->height(), own->height());
    EXPECT_EQ(bar->thumbNow().length, 36.0);
    test::saveScreenshot(dialog.get(), QStringLiteral("erac_detail_lines_fixed_bar"));
    // A press near the gutter's end jumps there at once, one near its top back to the first line.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(7, bar->height() - 2));
    EXPECT_EQ(own->value(), own->maximum());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(7, 2));
    EXPECT_EQ(own->value(), 0);
    // A key that leaves the view glides the grid there (120 ms, easing out) rather than jumping.
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_End);
    auto* motion = own->findChild<QPropertyAnimation*>(QStringLiteral("zuvEasedScroll"));
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->duration(), 120);
    EXPECT_EQ(motion->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(own->value(), 0) << "the grid jumped";
    EXPECT_EQ(motion->state(), QAbstractAnimation::Running);
    const int lastTop = 299 * 40;
    ASSERT_TRUE(waitUntil([&] { return motion->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(own->value(), std::min(own->maximum(), lastTop + 40 - lines->viewport()->height()));
    QTest::keyClick(lines, Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return motion->state() == QAbstractAnimation::Stopped && own->value() == 0; })) << own->value();
}

TEST_F(EracWindowTest, TheArticlesHeaderStandsOutOnGreyAndTheRoomPastTheLastColumnStaysEmpty)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    const std::optional<EracRow> row = shownRow(m_page, QStringLiteral("80020003"));
    ASSERT_TRUE(row);
    m_window->resize(1700, 760);
    const std::unique_ptr<EracDetailDialog> dialog = draftDetail(m_page, m_window.get(), *row, 3, QRect(10, 10, 1660, 600));
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->isVisible(); }));
    QTableWidget* lines = dialog->articles();
    QHeaderView* header = lines->horizontalHeader();
    ASSERT_TRUE(waitUntil([&] { return header->isVisible() && header->height() == 36; })) << header->height();
    // Bold and a little larger than the lines, every heading whole in its column.
    EXPECT_TRUE(header->font().bold());
    EXPECT_GT(header->font().pointSizeF(), lines->font().pointSizeF());
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < lines->columnCount(); ++c) {
        const QString heading = lines->horizontalHeaderItem(c)->text();
        EXPECT_LE(metrics.horizontalAdvance(heading) + 8, header->sectionSize(c)) << heading.toStdString();
    }
    // On grey, as painted.
    const QImage look = header->grab().toImage();
    const QColor ground = look.pixelColor(header->sectionViewportPosition(0) + 3, 5);
    EXPECT_LT(ground.lightness(), 240) << ground.name().toStdString();
    EXPECT_GT(ground.lightness(), 180) << ground.name().toStdString();
    EXPECT_EQ(ground.red(), ground.blue()) << ground.name().toStdString();
    // The headings as painted: in the header's bold type, set to the side of their column's values.
    for (int c : {3, lines->columnCount() - 1}) {
        const QString heading = lines->horizontalHeaderItem(c)->text();
        const int left = header->sectionViewportPosition(c);
        const int right = left + header->sectionSize(c) - 1;
        int inkLeft = right;
        int inkRight = left;
        for (int x = left + 1; x < right - 1; ++x)
            for (int y = 2; y < look.height() - 2; ++y)
                if (look.pixelColor(x, y).lightness() < 110) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
        ASSERT_LT(inkLeft, inkRight) << heading.toStdString();
        const int expected = metrics.tightBoundingRect(heading).width();
        EXPECT_NEAR(inkRight - inkLeft + 1, expected, 3) << heading.toStdString() << " is not painted in the header's type";
        if (lines->item(0, c)->textAlignment() & Qt::AlignRight)
            EXPECT_GT(inkLeft - left, right - inkRight) << heading.toStdString() << " is not at its column's right";
        else
            EXPECT_LT(inkLeft - left, right - inkRight) << heading.toStdString() << " is not at its column's left";
    }
    // The last column keeps its own width; the room after it stays empty.
    const int last = lines->columnCount() - 1;
    EXPECT_EQ(lines->horizontalHeaderItem(last)->text(), QStringLiteral("Ukupno sa PDV"));
    EXPECT_EQ(header->sectionSize(last), 120);
    EXPECT_LT(header->sectionViewportPosition(last) + header->sectionSize(last), lines->viewport()->width());
    test::saveScreenshot(dialog.get(), QStringLiteral("erac_detail_articles_header"));
}

// The action bar's weights as painted: "Prihvati" filled, "Odbij" tonal, the views outlined on the
// dialog's ground; every one whole.
TEST_F(EracWindowTest, TheDetailsAcceptIsFilledItsRejectTonalAndItsViewsOutlined)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    QPushButton* accept = dialog->button(QStringLiteral("Prihvati"));
    QPushButton* reject = dialog->button(QStringLiteral("Odbij"));
    QPushButton* xml = dialog->button(QStringLiteral("UBL / XML"));
    ASSERT_TRUE(accept && reject && xml);
    ASSERT_TRUE(waitUntil([&] { return accept->isVisible() && accept->isEnabled() && xml->isEnabled(); }));
    // The ground inside each button, beside its text.
    const QImage shown = dialog->grab().toImage();
    const auto ground = [&](QPushButton* b) { return shown.pixelColor(b->mapTo(dialog, QPoint(6, b->height() / 2))); };
    const QColor filled = ground(accept);
    const QColor tonal = ground(reject);
    const QColor outlined = ground(xml);
    EXPECT_LT(filled.lightness(), 120) << filled.name().toStdString();
    EXPECT_GT(filled.blue(), filled.red() + 40) << filled.name().toStdString();
    EXPECT_GT(tonal.lightness(), 180) << tonal.name().toStdString();
    EXPECT_GT(tonal.blue(), tonal.red() + 8) << tonal.name().toStdString();
    EXPECT_GT(outlined.lightness(), tonal.lightness()) << outlined.name().toStdString();
    EXPECT_TRUE(test::readabilityFaults(dialog, {accept, reject, xml}).isEmpty())
        << test::readabilityFaults(dialog, {accept, reject, xml}).join(u'\n').toStdString();
    // "Osnovno" scrolls under a bar that stands even while everything fits.
    auto* column = dialog->tabs()->widget(0)->findChild<QScrollArea*>();
    if (!column)
        column = qobject_cast<QScrollArea*>(dialog->tabs()->widget(0));
    ASSERT_TRUE(column);
    EXPECT_TRUE(column->verticalScrollBar()->isVisible());
    test::saveScreenshot(dialog, QStringLiteral("erac_detail_action_weights"));
    closeDetail(dialog);
}
