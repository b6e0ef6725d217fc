#include "vat/pdv_sef_form_fields.h"

#include "ui/widgets/zuv_button_style.h"

#include "vat/pdv_sef_headings.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace zuv {

QStringList PdvFormFields::pathOf(const ZuvJsonMap& field)
{
    QStringList path;
    if (const ZuvJsonValue* p = field.find(QStringLiteral("path")); p && p->isList())
        for (const ZuvJsonValue& k : p->list())
            path.append(k.isText() ? k.text() : QString::fromUtf8(zuvCompactJson(k)));
    return path;
}

PdvFormFields::PdvFormFields(const QString& kind, const QList<ZuvJsonMap>& fields, const QStringList& texts, bool readOnly, QWidget* parent,
                             std::shared_ptr<PdvFormGroupStates> states)
    : QScrollArea(parent)
    , m_states(states ? std::move(states) : std::make_shared<PdvFormGroupStates>())
{
    setObjectName(QStringLiteral("pdv-form-fields"));
    setWidgetResizable(true);
    auto* body = new QWidget(this);
    // Every field an outlined box with corners of 4 pixels; the keys' field shows in the primary colour.
    body->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #b0b3b8; border-radius: 4px; padding: 3px 6px; background: palette(base); }"
                                       "QLineEdit:focus { border-color: %1; }"
                                       "QLineEdit:disabled { color: #9aa0a6; background: palette(window); }")
                            .arg(zuvButtonPrimaryColor().name()));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    QList<QGroupBox*> boxes;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ZuvJsonMap& f = fields[i];
        const QString heading = pdvFieldHeading(kind, pathOf(f));
        qsizetype group = m_headings.indexOf(heading);
        if (group < 0) {
            m_headings.append(heading);
            auto* box = new QGroupBox(heading, body);
            box->setCheckable(true); // the caption's box collapses the group
            const QString key = groupKey(kind, heading);
            box->setChecked(m_states->open.value(key, true));
            connect(box, &QGroupBox::toggled, this, [states = m_states, key](bool open) { states->open.insert(key, open); });
            QFont bold = box->font();
            bold.setBold(true);
            box->setFont(bold);
            // A long heading never widens the form past its window: the group takes the width it
            // is given and its caption is cut with an ellipsis there (the whole one in the tooltip).
            box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            box->setToolTip(heading);
            auto* grid = new QGridLayout(box);
            grid->setContentsMargins(8, 8, 8, 8);
            grid->setHorizontalSpacing(16);
            grid->setVerticalSpacing(12);
            boxes.append(box);
            m_boxes.append(box);
            m_grids.append(grid);
            m_groupCells.append(QList<QWidget*>());
            group = m_headings.size() - 1;
        }
        QGroupBox* box = boxes[group];
        auto* cell = new QWidget(box);
        cell->setFont(QFont());
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        const ZuvJsonValue* label = f.find(QStringLiteral("label"));
        stack->addWidget(new QLabel(label && label->isText() ? label->text() : pathOf(f).join(u'.'), cell));
        auto* edit = new QLineEdit(texts.value(i), cell);
        edit->setObjectName(QStringLiteral("pdv-field-") + pathOf(f).join(u'.'));
        const ZuvJsonValue* type = f.find(QStringLiteral("type"));
        const QString t = type && type->isText() ? type->text() : QString();
        const ZuvJsonValue* own = f.find(QStringLiteral("readonly"));
        edit->setReadOnly(readOnly || (own && own->toBool()));
        if (t == u"N") {
            edit->setAlignment(Qt::AlignRight);
            // A signed decimal number: an on-screen keyboard offers its digits, sign and point.
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        }
        stack->addWidget(edit);
        if (t == u"D")
            stack->addWidget(new QLabel(QStringLiteral("GGGG-MM-DD"), cell));
        if (!box->isChecked())
            cell->hide();
        connect(box, &QGroupBox::toggled, cell, &QWidget::setVisible);
        m_edits.append(edit);
        m_groupCells[group].append(cell);
    }
    for (QGroupBox* box : boxes)
        column->addWidget(box);
    column->addStretch(1);
    setWidget(body);
    layoutFields();
}

QStringList PdvFormFields::texts() const
{
    QStringList out;
    for (const QLineEdit* e : m_edits)
        out.append(e->text());
    return out;
}

void PdvFormFields::setEnabledFields(bool enabled)
{
    for (QLineEdit* e : m_edits)
        e->setEnabled(enabled);
}

void PdvFormFields::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    const bool two = viewport()->width() >= 750;
    if (two != m_twoColumns) {
        m_twoColumns = two;
        layoutFields();
    }
    fitHeadings();
}

void PdvFormFields::fitHeadings()
{
    // The caption's room: the group's width (the viewport less the column's margins) less the
    // fold box before the text and the frame's margins.
    const int width = viewport()->width() - 24;
    for (qsizetype g = 0; g < m_boxes.size(); ++g) {
        QGroupBox* box = m_boxes[g];
        const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
                              + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        const int room = std::max(0, width - indicator - 16);
        box->setTitle(box->fontMetrics().elidedText(m_headings[g], Qt::ElideRight, room));
    }
}

void PdvFormFields::layoutFields()
{
    const int across = m_twoColumns ? 2 : 1;
    for (qsizetype g = 0; g < m_grids.size(); ++g) {
        QGridLayout* grid = m_grids[g];
        for (QWidget* cell : m_groupCells[g])
            grid->removeWidget(cell);
        for (qsizetype i = 0; i < m_groupCells[g].size(); ++i)
            // A row's fields share its top, also beside a date whose hint makes it taller.
            grid->addWidget(m_groupCells[g][i], int(i / across), int(i % across), Qt::AlignTop);
        for (int c = 0; c < 2; ++c)
            grid->setColumnStretch(c, c < across ? 1 : 0);
    }
}

} // namespace zuv
