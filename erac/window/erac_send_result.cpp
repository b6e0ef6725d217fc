/*
 * Opens a dialog over the page with the report as selectable text, and completes once that dialog
 * has closed, so a caller can await it. ReportScroll takes its height from the label's wrapped
 * text, and a cap worked out from the window's height limits it both as a hint and as a maximum.
 */
#include "erac/window/erac_send_result.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace zuv {

namespace {

// The report's text in a box as high as the text, up to its cap, with a scroll bar beyond it.
class ReportScroll : public QScrollArea
{
public:
    ReportScroll(QLabel* text, int cap)
        : m_text(text)
        , m_cap(cap)
    {
        setObjectName(QStringLiteral("eracSendReportScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(text);
    }
    QSize sizeHint() const override
    {
        const int width = m_text->minimumWidth() + verticalScrollBar()->sizeHint().width();
        // Measured at the label's minimum width, its narrowest wrap, so a wider box needs no more
        // height. The floor of 1 below covers a label that reports no usable height.
        const int height = m_text->heightForWidth(m_text->minimumWidth());
        return {width, std::min(std::max(height, 1), m_cap)};
    }
    QSize minimumSizeHint() const override { return {sizeHint().width(), std::min(sizeHint().height(), m_cap)}; }

private:
    QLabel* m_text;
    int m_cap;
};

} // namespace

QCoro::Task<void> showEracSendResult(QWidget* page, QString report)
{
    // A window 700 high gives a cap of 455; one 150 high would give 97 and is raised to 120.
    // Without a page, 760 stands in for the height and gives 494.
    const int cap = std::max(120, int((page ? page->window()->height() : 760) * 0.65));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(page, [report, cap](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSendReport"));
        dialog->setTitle(QStringLiteral("Rezultat slanja na SEF"));
        auto* text = new QLabel(report);
        text->setObjectName(QStringLiteral("eracSendReportText"));
        text->setWordWrap(true);
        text->setMinimumWidth(520);
        text->setMaximumWidth(600);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* scroll = new ReportScroll(text, cap);
        scroll->setMaximumHeight(cap);
        dialog->setContent(scroll);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await closing;
}

} // namespace zuv
