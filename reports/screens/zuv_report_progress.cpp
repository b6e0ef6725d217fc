/*
 * Builds the panel that follows a running job and the header that floats a file name over its
 * content. Each progress map goes through setProgress, which picks the placeholder or the box,
 * replaces the whole text and then sets the scroll bars. The column count outlives the call that
 * brought it, because applyWidth works out the line width again on every resize. In the header the
 * show flag, the hover flag and the file name arrive separately and in any order, and refresh
 * derives the bubble from all three.
 */
#include "reports/screens/zuv_report_progress.h"

#include "reports/screens/zuv_report_questions.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace rq = report_question;

namespace {

constexpr int kTextPixels = 14;
// How far the text area stands inside the box's edge: its square corners then lie within the
// rounded outline (radius 6), not over it.
constexpr int kCornerInset = 3;

QFont progressFont()
{
    // Where neither family is installed, the Monospace hint steers Qt's font matching to a
    // fixed-pitch face. The size is in pixels because setProgress derives the line height from the
    // same constant.
    const QStringList families = QFontDatabase::families();
    QFont font(families.contains(QStringLiteral("Consolas")) ? QStringLiteral("Consolas") : QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(kTextPixels);
    return font;
}

} // namespace

ZuvReportProgress::ZuvReportProgress(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    auto* busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, this);
    busy->setObjectName(QStringLiteral("reportProgressBusy"));
    busy->setIndicatorSize(18);
    busy->start();
    m_status = new QLabel(QStringLiteral("Obrada je u toku…"), this);
    statusRow->addWidget(busy);
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);

    m_stack = new QStackedWidget(this);
    m_placeholder = new QLabel(QStringLiteral("Priprema izveštaja…"), m_stack);
    m_placeholder->setAlignment(Qt::AlignCenter);
    // The box paints the rounded outline and its ground; the text area inside paints no ground of
    // its own and stands clear of the corners, so that neither it nor its scroll bars cover them.
    m_box = new QFrame(m_stack);
    m_box->setObjectName(QStringLiteral("zuvReportProgressBox"));
    m_box->setStyleSheet(QStringLiteral("#zuvReportProgressBox { border: 1px solid #C4C6CF; border-radius: 6px; background: palette(base); }"));
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(kCornerInset, kCornerInset, kCornerInset, kCornerInset);
    // A rich text area: a plain one neither keeps the line height nor scrolls to a set width.
    m_text = new QTextEdit(m_box);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    // The fixed width comes from applyWidth, so the document can be wider than the box even when
    // its lines are short. NoWrap then keeps a line beyond that width in one piece.
    m_text->setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_text->setWordWrapMode(QTextOption::NoWrap);
    m_text->setFont(progressFont());
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setFrameShape(QFrame::NoFrame);
    // This margin of 12 on the left and right is the 24 that applyWidth adds to the columns.
    m_text->document()->setDocumentMargin(12);
    m_text->setObjectName(QStringLiteral("zuvReportProgressText"));
    QPalette clear = m_text->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_text->setPalette(clear);
    m_text->viewport()->setAutoFillBackground(false);
    boxLayout->addWidget(m_text);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_box);
    layout->addWidget(m_stack, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_break = new QPushButton(zuvIcon(ZuvIcon::Stop), QStringLiteral("Prekini (Esc)"), this);
    zuvStyleButton(m_break, ZuvActionLook::Outlined);
    m_break->setEnabled(false);
    // The reports menu takes Esc itself; the button is for the pointer.
    m_break->setFocusPolicy(Qt::NoFocus);
    // The action is looked up at the click, so setBreakAction can replace it without a new
    // connection. Calling an empty std::function would throw, hence the check.
    connect(m_break, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    buttons->addWidget(m_break);
    layout->addLayout(buttons);
    // Needs m_box and m_text to exist. It gives the area room for the default 60 columns before
    // any progress arrives.
    applyWidth();
}

// Progress that is absent or not visible changes just the page: the handle, columns and text stay
// as they were. A window that is hidden and returns under the same handle therefore still counts
// as the same one and keeps its scrolling.
void ZuvReportProgress::setProgress(const std::optional<QVariantMap>& progress)
{
    // The value must really be a bool. A number 1 or the text "true", which toBool would accept,
    // leaves the placeholder up, and so does a missing key.
    const bool visible = progress && progress->value(rq::kVisible).typeId() == QMetaType::Bool
                         && progress->value(rq::kVisible).toBool();
    m_stack->setCurrentWidget(visible ? static_cast<QWidget*>(m_box) : m_placeholder);
    if (!visible)
        return;
    const QVariant handle = progress->value(rq::kHandle);
    // m_hasHandle tells "no window yet" from a window without a handle, whose invalid QVariant
    // would equal the initial m_handle.
    const bool sameWindow = m_hasHandle && handle == m_handle;
    m_handle = handle;
    m_hasHandle = true;
    const double columns = progress->contains(rq::kColumns) ? progress->value(rq::kColumns).toDouble() : 60.0;
    // Fractions are cut off, so 80.7 gives 80, where QVariant's own toInt would round a double to
    // 81.
    m_columns = int(std::trunc(columns));
    QStringList lines;
    for (const QVariant& line : progress->value(rq::kLines).toList())
        lines.append(line.toString());
    // Both positions are read before setPlainText, which replaces the content and with it the
    // scroll position.
    const int v = m_text->verticalScrollBar()->value();
    const int h = m_text->horizontalScrollBar()->value();
    m_text->setPlainText(lines.join(QLatin1Char('\n')));
    // The replaced text has fresh blocks without the line height, so it is merged into the whole
    // document each time: 14 * 1.35 = 18.9 pixels a line.
    QTextCursor all(m_text->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kTextPixels * 1.35, QTextBlockFormat::FixedHeight);
    all.mergeBlockFormat(spacing);
    applyWidth();
    // Scroll bars clamp a value to their current range, so this comes after the text, the spacing
    // and the width are set. If the new text is shorter, the old position ends at the new maximum.
    m_text->verticalScrollBar()->setValue(sameWindow ? v : 0);
    m_text->horizontalScrollBar()->setValue(sameWindow ? h : 0);
}

void ZuvReportProgress::setBreaking(bool breaking)
{
    // Changes the status line alone. The button follows setBreakAction, so a caller that wants it
    // disabled while breaking must also pass an empty action.
    m_status->setText(breaking ? QStringLiteral("Prekidam obradu…") : QStringLiteral("Obrada je u toku…"));
}

void ZuvReportProgress::setBreakAction(std::function<void()> action)
{
    m_action = std::move(action);
    m_break->setEnabled(bool(m_action));
}

QString ZuvReportProgress::statusText() const { return m_status->text(); }
QString ZuvReportProgress::placeholderText() const { return m_placeholder->text(); }
bool ZuvReportProgress::boxShown() const { return m_stack->currentWidget() == m_box; }
QString ZuvReportProgress::progressText() const { return m_text->toPlainText(); }

void ZuvReportProgress::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// Takes the larger of the box's width and 9 pixels a column plus the margins. With 60 columns the
// need is 60 * 9 + 24 = 564: a box 700 wide gives 700, one 500 wide gives 564 and scrolls.
void ZuvReportProgress::applyWidth()
{
    // A line of the window's columns fits without wrapping; the box scrolls sideways beyond it.
    m_textWidth = qMax(m_box->width(), m_columns * 9 + 24);
    m_text->setLineWrapColumnOrWidth(m_textWidth);
}

// The content, which may be null, fills the layout and becomes a child of this widget. The bubble
// is a child outside the layout, so it takes no room and refresh must place it by hand.
ZuvReportFileHint::ZuvReportFileHint(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    m_bubble = new QLabel(this);
    m_bubble->setAlignment(Qt::AlignCenter);
    m_bubble->setWordWrap(true);
    m_bubble->setMaximumWidth(600);
    m_bubble->setContentsMargins(12, 6, 12, 6);
    // The bubble lies over the content, and clicks on it go through to what is below.
    m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The theme has no container colour of the primary: the bubble stands on the primary itself.
    const QColor primary = zuvButtonPrimaryColor();
    m_bubble->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %1; border-radius: 8px; }")
                                .arg(primary.name(), ZuvConfirmDialog::readableForeground(primary).name()));
    auto* shadow = new QGraphicsDropShadowEffect(m_bubble);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    m_bubble->setGraphicsEffect(shadow);
    m_bubble->hide();
}

void ZuvReportFileHint::setShow(bool show)
{
    m_show = show;
    refresh();
}

void ZuvReportFileHint::setFileName(const QString& file)
{
    m_file = file;
    refresh();
}

// Asks for the bubble's own hidden flag, so the answer does not depend on whether the window
// around it is on screen.
bool ZuvReportFileHint::bubbleShown() const { return !m_bubble->isHidden(); }

// The hover flag is kept even while the bubble may not show, so a later setShow(true) opens it
// without the pointer having to enter again.
void ZuvReportFileHint::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hover = true;
    refresh();
}

void ZuvReportFileHint::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    refresh();
}

void ZuvReportFileHint::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void ZuvReportFileHint::refresh()
{
    const bool on = m_show && m_hover && !m_file.isEmpty();
    // The text is set before measuring, because heightForWidth below works on the label's current
    // text.
    m_bubble->setText(m_file);
    if (on) {
        // A wrapping label hints a narrow width: the name takes one line as far as 600 pixels
        // (and the header) allow, and wraps only beyond.
        const QMargins pad = m_bubble->contentsMargins();
        const int natural = m_bubble->fontMetrics().horizontalAdvance(m_file) + pad.left() + pad.right() + 2 * m_bubble->frameWidth() + 4;
        // The smallest of the three widths wins, but at least 1 for a header that has no width
        // yet. A name needing 900 pixels gets 500 in a header 500 wide and 600 in one 1000 wide.
        const int w = std::max(1, std::min({natural, 600, width()}));
        const QSize size(w, m_bubble->heightForWidth(w));
        m_bubble->resize(size);
        m_bubble->move((width() - size.width()) / 2, (height() - size.height()) / 2);
        m_bubble->raise();
    }
    m_bubble->setVisible(on);
}

} // namespace zuv
