/*
 * Turns a list of JSON field descriptions into line edits sorted into collapsible groups by
 * heading. The constructor builds everything in one pass: m_headings and m_groups run in parallel,
 * while m_edits keeps the order of the fields, so texts() can be matched with them by index. The
 * open or closed state of the groups lives in a shared object that may outlast the form.
 */
#include "vat/pdv_sef_form_fields.h"

#include "ui/widgets/zuv_button_style.h"

#include "vat/pdv_sef_form_group.h"
#include "vat/pdv_sef_headings.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zuv {

// Keys that are not text are written as compact JSON, so ["Items", 0, "Name"] gives Items, 0,
// Name. A missing path, or one that is not a list, gives an empty result.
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
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ZuvJsonMap& f = fields[i];
        const QString heading = pdvFieldHeading(kind, pathOf(f));
        // A field joins an existing group even when other headings came between: headings A, B, A
        // make group A with fields 0 and 2, and group B with field 1.
        qsizetype group = m_headings.indexOf(heading);
        if (group < 0) {
            m_headings.append(heading);
            const QString key = groupKey(kind, heading);
            auto* added = new PdvFormGroup(heading, m_states->open.value(key, true), body);
            // The lambda holds its own shared pointer, so the states exist as long as the
            // connection does. A key not yet stored counts as open.
            connect(added, &PdvFormGroup::openChanged, this, [states = m_states, key](bool open) { states->open.insert(key, open); });
            m_groups.append(added);
            group = m_headings.size() - 1;
        }
        PdvFormGroup* box = m_groups[group];
        auto* cell = new QWidget(box->body());
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        const ZuvJsonValue* label = f.find(QStringLiteral("label"));
        stack->addWidget(new QLabel(label && label->isText() ? label->text() : pathOf(f).join(u'.'), cell));
        // value(i) gives an empty text when texts is shorter than fields.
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
        box->addCell(cell);
        m_edits.append(edit);
    }
    for (PdvFormGroup* group : std::as_const(m_groups))
        column->addWidget(group);
    column->addStretch(1);
    setWidget(body);
}

QStringList PdvFormFields::texts() const
{
    QStringList out;
    for (const QLineEdit* e : m_edits)
        out.append(e->text());
    return out;
}

// Independent of the read-only flag: a read-only field remains so after being enabled again.
void PdvFormFields::setEnabledFields(bool enabled)
{
    for (QLineEdit* e : m_edits)
        e->setEnabled(enabled);
}

} // namespace zuv
