/*
 * Rearranges the import options as their width changes. The constructor sets the spacing, watches
 * three widgets and arranges once; afterwards eventFilter sends each resize or show to the method
 * for the widget concerned. Widgets are held by QPointer, so one that has been destroyed is
 * skipped.
 */
#include "fiscal/sales_import/fiscal_options_arrangement.h"

#include <QBoxLayout>
#include <QEvent>
#include <QWidget>

namespace zuv {

FiscalOptionsArrangement::FiscalOptionsArrangement(const Parts& parts, QObject* parent)
    : QObject(parent)
    , m_section(parts.section)
    , m_sectionLayout(parts.sectionLayout)
    , m_codes(parts.codes)
    , m_codesLayout(parts.codesLayout)
    , m_adding(parts.adding)
    , m_fieldRow(parts.fieldRow)
{
    for (QWidget* field : parts.fields)
        m_fields.append(field);
    m_sectionLayout->setSpacing(kFrameGap);
    m_codesLayout->setSpacing(kFrameGap);
    for (QWidget* watched : {parts.section, parts.codes, parts.fieldRow})
        watched->installEventFilter(this);
    arrangeSection();
    arrangeCodes();
    arrangeFields();
}

bool FiscalOptionsArrangement::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        if (watched == m_section)
            arrangeSection();
        else if (watched == m_codes)
            arrangeCodes();
        else if (watched == m_fieldRow)
            arrangeFields();
    }
    // Passes the event on, so the watched widgets still handle their own resizing.
    return QObject::eventFilter(watched, event);
}

void FiscalOptionsArrangement::arrangeSection()
{
    if (!m_section || !m_adding)
        return;
    const bool side = m_section->width() >= kSideBySide;
    const QBoxLayout::Direction direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Set only on a real change, so that a resize within the same arrangement does not trigger
    // another layout pass.
    if (m_sectionLayout->direction() != direction)
        m_sectionLayout->setDirection(direction);
    if (side)
        m_adding->setFixedWidth(kSecondFrame);
    else {
        // Undoes both limits that setFixedWidth put on the frame; otherwise it would stay 340 px
        // wide when stacked.
        m_adding->setMinimumWidth(0);
        m_adding->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void FiscalOptionsArrangement::arrangeCodes()
{
    if (!m_codes)
        return;
    const QBoxLayout::Direction direction = m_codes->width() >= kRadiosSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_codesLayout->direction() != direction)
        m_codesLayout->setDirection(direction);
}

void FiscalOptionsArrangement::arrangeFields()
{
    if (!m_fieldRow || m_fields.isEmpty())
        return;
    const int gaps = kFieldGap * int(m_fields.size() - 1);
    // Three fields in a row of 640 px get (640 - 40) / 3 = 200 each. The lower bound of 1 covers a
    // row narrower than its gaps, where the result would be negative.
    const int width = std::max(1, (m_fieldRow->width() - gaps) / int(m_fields.size()));
    for (const QPointer<QWidget>& field : std::as_const(m_fields))
        if (field && field->width() != width)
            field->setFixedWidth(width);
}

} // namespace zuv
