// The e-dispatch detail's title and actions bars as an operator meets them: their buttons with
// their marks, whole, clear of the dialog's help button, and its reload.

#include "zeva/zeva_detail_dialog_test_fixture.h"

#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/desktop/zuv_confirm_dialog.h"

using namespace zuv;
using namespace zuv::zeva_detail_test;

// In its dialog the help button over the top-right corner covers none of the header's buttons.
TEST_F(ZevaDetailDialogTest, TheHelpButtonCoversNoneOfTheHeader)
{
    const test::ScopedDialogHelp help(m_window.get());
    auto* host = new QPushButton(QStringLiteral("eOtpremnice"), m_window.get());
    m_window->layout()->addWidget(host);
    host->show();
    QCoro::Task<void> shown = showZevaXmlDetailDialog(host, m_session, params(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO")));
    ZevaXmlDetailDialog* detail = nullptr;
    QWidget* button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = m_window->findChild<ZevaXmlDetailDialog*>();
        button = test::shownDialogHelpButton(m_window.get());
        return detail && detail->fresh() && button;
    }));
    EXPECT_EQ(test::coveredByHelpButton(button, detail->findChildren<QAbstractButton*>()), QStringList());
    detail->requestClose();
    EXPECT_TRUE(waitUntil([&] { return shown.isReady(); }));
}

// The title bar as drawn: "Otvori XML" with the code mark, the PDF and the printer on theirs, each
// 36 high with its text whole, and the reload a mark alone named by its tooltip, which loads anew.
TEST_F(ZevaDetailDialogTest, TheTitleBarsButtonsCarryTheirMarksAndTheReloadIsAMarkAlone)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    ASSERT_TRUE(d->fresh());
    const auto drawn = [](QAbstractButton* b, ZuvIcon icon) {
        return !b->icon().isNull() && b->icon().pixmap(b->iconSize()).toImage() == zuvIcon(icon).pixmap(b->iconSize()).toImage();
    };
    const struct
    {
        const char* label;
        ZuvIcon icon;
    } marks[] = {{"Otvori XML", ZuvIcon::Code}, {"Prikaži PDF otpremnicu", ZuvIcon::Pdf}, {"Print", ZuvIcon::Print}};
    QList<QWidget*> bar;
    for (const auto& m : marks) {
        QPushButton* b = d->topButton(QString::fromUtf8(m.label));
        ASSERT_TRUE(b) << m.label;
        EXPECT_TRUE(drawn(b, m.icon)) << m.label;
        EXPECT_EQ(b->iconSize(), QSize(18, 18)) << m.label;
        EXPECT_EQ(b->height(), 36) << m.label;
        bar.append(b);
    }
    QToolButton* reload = d->refreshButton();
    ASSERT_TRUE(reload && reload->isVisible());
    EXPECT_TRUE(drawn(reload, ZuvIcon::Refresh));
    EXPECT_TRUE(reload->text().isEmpty() || reload->toolButtonStyle() == Qt::ToolButtonIconOnly);
    EXPECT_EQ(reload->toolTip(), QStringLiteral("Osveži"));
    EXPECT_EQ(reload->height(), 36);
    bar.append(reload);
    EXPECT_TRUE(waitUntil([&] { return test::readabilityFaults(d, bar).isEmpty(); })) << test::readabilityFaults(d, bar).join(u'\n').toStdString();
    test::saveScreenshot(d, QStringLiteral("zeva_detail_title_bar"));
    // A press asks the server for the detail anew (the offline copy shows meanwhile), and the
    // server's detail comes back.
    QTest::mouseClick(reload, Qt::LeftButton);
    EXPECT_FALSE(d->fresh());
    ASSERT_TRUE(waitUntil([&] { return !d->loading() && d->fresh(); }));
    EXPECT_TRUE(reload->isEnabled());
}

// The actions bar as drawn: its buttons 8 apart from the right, "Zatvori" a plain text button with
// no frame of its own painted, the others with theirs.
TEST_F(ZevaDetailDialogTest, TheActionsBarStandsItsButtons8ApartAndZatvoriIsPlainText)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    ASSERT_TRUE(d->fresh());
    const QStringList labels = d->actionLabels();
    ASSERT_GE(labels.size(), 3);
    test::settle();
    for (int i = 0; i + 1 < labels.size(); ++i) {
        QPushButton* a = d->actionButton(labels[i]);
        QPushButton* b = d->actionButton(labels[i + 1]);
        EXPECT_EQ(b->mapTo(d, QPoint()).x() - a->mapTo(d, QPoint(a->width(), 0)).x(), 8)
            << labels[i].toStdString() << " to " << labels[i + 1].toStdString();
    }
    // The ground beside a button, and what the button paints at its own left edge, half-way down.
    const auto edge = [](QPushButton* b) {
        const QImage look = b->grab().toImage();
        return look.pixelColor(1, look.height() / 2);
    };
    QPushButton* close = d->actionButton(QStringLiteral("Zatvori"));
    QPushButton* statuses = d->actionButton(QStringLiteral("Prikaži statuse"));
    ASSERT_TRUE(close && statuses);
    QWidget* bar = close->parentWidget();
    const QImage around = bar->grab().toImage();
    const QColor ground = around.pixelColor(close->x() - 4, close->y() + close->height() / 2);
    EXPECT_EQ(edge(close), ground) << edge(close).name().toStdString() << " on " << ground.name().toStdString();
    EXPECT_NE(edge(statuses), ground) << "an outlined button keeps its frame";
    EXPECT_TRUE(test::readabilityFaults(d, {close}).isEmpty());
    test::saveScreenshot(d, QStringLiteral("zeva_detail_actions_bar"));
}

// In a window 640 wide the dialog keeps within it: the title gives up its room to the buttons,
// cut with an ellipsis and whole in its tooltip, and the buttons stay whole.
TEST_F(ZevaDetailDialogTest, InANarrowWindowTheTitleIsCutAndTheButtonsStayWhole)
{
    m_window->resize(640, 600);
    auto* host = new QPushButton(QStringLiteral("eOtpremnice"), m_window.get());
    m_window->layout()->addWidget(host);
    host->show();
    test::settle();
    QCoro::Task<void> shown = showZevaXmlDetailDialog(host, m_session, params(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO")));
    ZevaXmlDetailDialog* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = m_window->findChild<ZevaXmlDetailDialog*>()) && detail->fresh() && detail->isVisible(); }));
    test::settle();
    auto* title = detail->findChild<ZuvElidedLabel*>(QStringLiteral("zevaDetailTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), detail->title());
    ASSERT_TRUE(waitUntil([&] { return title->isCut(); })) << title->width();
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    EXPECT_EQ(title->toolTip(), detail->title());
    EXPECT_LE(detail->mapTo(m_window.get(), QPoint(detail->width(), 0)).x(), 640);
    // The detail and its reload stand inside the dialog's frame, not cut at its edge.
    auto* frame = detail->parentWidget();
    while (frame && !qobject_cast<ZuvConfirmDialog*>(frame))
        frame = frame->parentWidget();
    ASSERT_NE(frame, nullptr);
    const int frameRight = frame->mapTo(m_window.get(), QPoint(frame->width(), 0)).x();
    EXPECT_LE(detail->mapTo(m_window.get(), QPoint(detail->width(), 0)).x(), frameRight);
    QToolButton* reload = detail->refreshButton();
    EXPECT_LE(reload->mapTo(m_window.get(), QPoint(reload->width(), 0)).x(), frameRight);
    QList<QWidget*> bar;
    for (const char* label : {"Otvori XML", "Prikaži PDF otpremnicu", "Print"})
        bar.append(detail->topButton(QString::fromUtf8(label)));
    EXPECT_TRUE(test::readabilityFaults(detail, bar).isEmpty()) << test::readabilityFaults(detail, bar).join(u'\n').toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_narrow_window"));
    detail->requestClose();
    EXPECT_TRUE(waitUntil([&] { return shown.isReady(); }));
}
