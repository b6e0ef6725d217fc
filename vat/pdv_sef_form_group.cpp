/*
 * Builds a foldable box of form fields: a check box with a wrapped bold caption above a framed
 * grid. The check box alone holds the open state, and its toggled signal shows or hides the body
 * and emits openChanged, so a key on the box, a click on the caption and setOpen take the same
 * path. Cells are added one at a time, and the event filter watches the body's width; a new cell
 * or a crossing of the width limit lays the whole grid out again through arrange.
 */
#include "vat/pdv_sef_form_group.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zuv {

namespace {
constexpr int kInnerMargin = 8;
constexpr int kFieldGap = 16;
constexpr int kRowGap = 12;
constexpr int kTwoAcrossFrom = 750;
} // namespace

PdvFormGroup::PdvFormGroup(const QString& heading, bool open, QWidget* parent)
    : QWidget(parent)
    , m_heading(heading)
{
    setObjectName(QStringLiteral("pdv-form-group"));
    // The group takes the width the form gives it: a long heading wraps instead of widening it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    m_fold = new QCheckBox(this);
    m_fold->setObjectName(QStringLiteral("pdv-group-fold"));
    m_fold->setAccessibleName(heading);
    // Set before toggled is connected below, so the starting state emits no openChanged; the
    // body's visibility is therefore set by hand as well.
    m_fold->setChecked(open);
    header->addWidget(m_fold, 0, Qt::AlignTop);
    m_caption = new QLabel(heading, this);
    m_caption->setObjectName(QStringLiteral("pdv-group-caption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    // A click on the caption folds the group as one on its box does.
    m_caption->installEventFilter(this);
    header->addWidget(m_caption, 1);
    column->addLayout(header);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("pdvGroupBody"));
    frame->setStyleSheet(QStringLiteral("QFrame#pdvGroupBody { border: 1px solid #c9ccd1; border-radius: 4px; }"));
    m_body = frame;
    m_grid = new QGridLayout(m_body);
    m_grid->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);
    m_grid->setHorizontalSpacing(kFieldGap);
    m_grid->setVerticalSpacing(kRowGap);
    m_secondPlace = new QWidget(m_body);
    m_secondPlace->hide();
    m_body->installEventFilter(this);
    m_body->setVisible(open);
    column->addWidget(m_body);

    connect(m_fold, &QCheckBox::toggled, this, [this](bool on) {
        m_body->setVisible(on);
        emit openChanged(on);
    });
}

bool PdvFormGroup::isOpen() const
{
    return m_fold->isChecked();
}

void PdvFormGroup::setOpen(bool open)
{
    m_fold->setChecked(open);
}

void PdvFormGroup::addCell(QWidget* cell)
{
    m_cells.append(cell);
    arrange();
}

int PdvFormGroup::fieldRoom() const
{
    // A contents width of 766 gives 766 - 8 - 8 = 750, just enough for two fields of (750 - 16) /
    // 2 = 367 each.
    const QMargins margins = m_grid->contentsMargins();
    return m_body->contentsRect().width() - margins.left() - margins.right();
}

bool PdvFormGroup::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left button let go inside the caption counts: a press dragged off it falls through
    // and folds nothing.
    if (watched == m_caption && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_caption->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        m_fold->setFocus(Qt::MouseFocusReason);
        m_fold->toggle();
        return true;
    }
    if (watched == m_body && event->type() == QEvent::Resize) {
        const bool two = fieldRoom() >= kTwoAcrossFrom;
        if (two != m_twoAcross) {
            m_twoAcross = two;
            arrange();
            // The layout has placed the fields for the old width already: placed anew at once,
            // no picture shows them in the other arrangement.
            m_grid->activate();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PdvFormGroup::arrange()
{
    const int across = m_twoAcross ? 2 : 1;
    for (QWidget* cell : m_cells)
        m_grid->removeWidget(cell);
    m_grid->removeWidget(m_secondPlace);
    // Cell 3 stands at row 1, column 1 when two go across, and at row 3, column 0 when one does.
    for (qsizetype i = 0; i < m_cells.size(); ++i)
        // A row's fields share its top, also beside a date whose hint makes it taller.
        m_grid->addWidget(m_cells[i], int(i / across), int(i % across), Qt::AlignTop);
    const bool alone = across == 2 && m_cells.size() == 1;
    if (alone)
        m_grid->addWidget(m_secondPlace, 0, 1);
    m_secondPlace->setVisible(alone);
    // The second column's stretch goes back to 0 for one field a row, as an empty column with a
    // stretch would still take half the width.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < across ? 1 : 0);
}

} // namespace zuv
