/*
 * Builds the input widgets for a section's schema fields and sends what the user enters to the
 * shared AutoPostingSetupState. Text edits are also kept by key in m_edits, so the code list
 * picker, the Enter check and the replacement goods check can find them later. The picker and the
 * checks are coroutines: after a wait, lookup and validateCode test that the object still lives
 * and fetch the edit again by key. m_edits holds plain pointers, so forgetEdits must run when the
 * page widgets go.
 */
#include "auto_posting/auto_posting_setup_fields.h"

#include "app/local_db/sifarnik_repository.h"
#include "auto_posting/auto_posting_setup_state.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "platform/zuv_awaited.h"

#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zuv {

AutoPostingSetupFields::AutoPostingSetupFields(AutoPostingSetupState& state, QWidget* owner)
    : QObject(owner)
    , m_state(state)
    , m_owner(owner)
{
}

void AutoPostingSetupFields::forgetEdits()
{
    m_edits.clear();
}

QWidget* AutoPostingSetupFields::withLabel(const AutoPostingSetupField& field, QWidget* parent, const QString& label)
{
    // Works on a copy, so the replacement label reaches both the caption here and the text of a
    // check box made in control().
    AutoPostingSetupField shown = field;
    if (!label.isEmpty())
        shown.label = label;
    QWidget* made = control(shown, parent);
    if (shown.isBoolean())
        return made;
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(shown.label, row);
    line->addWidget(caption);
    made->setParent(row);
    line->addWidget(made, 1);
    // control() may return a row around the real input. Its focus proxy is that input, so the
    // caption's buddy and this row's own proxy point at the edit, not at the wrapper.
    caption->setBuddy(made->focusProxy() ? made->focusProxy() : made);
    row->setFocusProxy(made->focusProxy() ? made->focusProxy() : made);
    return row;
}

QWidget* AutoPostingSetupFields::control(const AutoPostingSetupField& field, QWidget* page)
{
    const bool editable = m_state.canSave() && field.isActive();
    const QVariant value = m_state.values().value(field.key);
    const QString key = field.key;
    if (field.isBoolean()) {
        auto* box = new QCheckBox(field.label, page);
        box->setObjectName(QStringLiteral("field_") + key);
        box->setChecked(value.toBool());
        box->setEnabled(editable);
        // Connected after setChecked, because toggled also fires for changes made by code; the
        // initial fill would otherwise count as an edit.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_state.change(key, on); });
        // The outgoing link to the SEF document is kept whatever the box says: the hint tells why.
        if (m_state.section != u"OUT" || key != u"copy_sef_id")
            return box;
        auto* column = new QWidget(page);
        auto* lines = new QVBoxLayout(column);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        box->setParent(column);
        lines->addWidget(box);
        auto* hint = new QLabel(QStringLiteral("Veza sa SEF dokumentom čuva se obavezno radi zaštite od dvostrukog knjiženja."), column);
        hint->setObjectName(QStringLiteral("hint_") + key);
        hint->setWordWrap(true);
        lines->addWidget(hint);
        column->setFocusProxy(box);
        return column;
    }
    if (!field.choices.isEmpty()) {
        auto* combo = new QComboBox(page);
        combo->setObjectName(QStringLiteral("field_") + key);
        for (const AutoPostingSetupChoice& choice : field.choices)
            combo->addItem(choice.second, choice.first);
        const int at = combo->findData(value.toString());
        // With choices A and B and a stored X, findData gives -1, X is added as the third entry,
        // and count() - 1 selects index 2.
        if (at < 0)
            combo->addItem(value.toString(), value.toString()); // a stored code the schema no longer offers stays visible
        combo->setCurrentIndex(at < 0 ? combo->count() - 1 : at);
        combo->setEnabled(editable);
        connect(combo, &QComboBox::activated, this, [this, key, combo](int index) { m_state.change(key, combo->itemData(index).toString()); });
        return combo;
    }
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("field_") + key);
    // A limit of zero or less means no limit from the schema; 32767 is QLineEdit's own default.
    edit->setMaxLength(field.limit > 0 ? field.limit : 32767);
    edit->setText(value.toString());
    edit->setEnabled(editable);
    m_edits.insert(key, edit);
    // textEdited fires for typing but not for setText, so code that fills the edit must report the
    // change itself, as lookup() does.
    connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& text) { m_state.change(key, text); });
    if (field.entity.isEmpty())
        return edit;
    auto* row = new QWidget(page);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    edit->setParent(row);
    line->addWidget(edit, 1);
    auto* button = new QPushButton(zuvIcon(ZuvIcon::List), QStringLiteral("Šifarnik (F2)"), row);
    button->setObjectName(QStringLiteral("lookup_") + key);
    // Keeps Enter in a dialog from pressing this button; Enter in the edit belongs to
    // validateCode.
    button->setAutoDefault(false);
    button->setEnabled(editable);
    line->addWidget(button);
    row->setFocusProxy(edit);
    connect(button, &QPushButton::clicked, this, [this, key] { lookup(key); });
    // The widget context limits F2 to the edit that has the focus, so the shortcuts of several
    // fields don't clash.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), edit, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f2, &QShortcut::activated, this, [this, key] { lookup(key); });
    connect(edit, &QLineEdit::returnPressed, this, [this, key] { validateCode(key); });
    return row;
}

// Takes the key by value, because the coroutine goes on after its caller has returned.
QCoro::Task<void> AutoPostingSetupFields::lookup(QString key)
{
    const AutoPostingSetupField* field = autoPostingSetupSection(m_state.section).field(key);
    QLineEdit* edit = m_edits.value(key);
    if (!field || !edit || !edit->isEnabled())
        co_return;
    const QPointer<AutoPostingSetupFields> self(this);
    ZuvSifarnikPickerOptions options;
    options.initialCode = edit->text();
    auto picking = openSifarnikPicker(m_owner, field->entity, m_state.session, field->label, options);
    const std::optional<QVariantMap> row = co_await picking;
    if (!self || !row)
        co_return;
    // Map keys are case sensitive, so both spellings of the column are tried; a code that isn't a
    // string is then dropped.
    const QVariant code = row->contains(QStringLiteral("sifra")) ? row->value(QStringLiteral("sifra")) : row->value(QStringLiteral("SIFRA"));
    if (code.typeId() != QMetaType::QString)
        co_return;
    // Looked up again, since the page may have been rebuilt while the picker was open and the
    // earlier pointer may be gone.
    if (QLineEdit* current = m_edits.value(key)) {
        current->setText(code.toString());
        current->setFocus();
    }
    m_state.change(key, code.toString());
}

// Checks the typed code on Enter: a known code moves the focus on, an unknown one opens the
// picker. An empty text, or **** as the warehouse, is accepted without a query.
QCoro::Task<void> AutoPostingSetupFields::validateCode(QString key)
{
    static const QHash<QString, QString> tables{
        {QStringLiteral("roba"), QStringLiteral("s_roba")}, {QStringLiteral("konta"), QStringLiteral("s_kp")},
        {QStringLiteral("magacini"), QStringLiteral("s_mag")}};
    const AutoPostingSetupField* field = autoPostingSetupSection(m_state.section).field(key);
    QLineEdit* edit = m_edits.value(key);
    if (!field || !edit)
        co_return;
    const QString text = edit->text();
    if (text.trimmed().isEmpty() || (key == u"warehouse" && text == u"****"))
        co_return;
    const QPointer<AutoPostingSetupFields> self(this);
    try {
        const SifarnikRepository codeLists(m_state.session);
        auto reading = zuvAwaited(codeLists.loadRows(tables.value(field->entity), QStringLiteral("sifra = ?"), {text}, {}, 1));
        const QList<QVariantMap> rows = co_await reading;
        if (!self)
            co_return;
        if (rows.isEmpty()) {
            co_await lookup(key);
            co_return;
        }
        // The Tab reason makes a line edit that receives the focus select its text, as if the user
        // had pressed Tab.
        if (QLineEdit* current = m_edits.value(key); current && current->nextInFocusChain())
            current->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    } catch (const std::exception& e) {
        if (self)
            m_state.reportError(zuvErrorText(e));
    }
}

// Checks the codes for the 20, 10 and 0 percent rates in turn and returns the message for the
// first that fails. Other sections return an empty text at once.
QCoro::Task<QString> AutoPostingSetupFields::replacementGoodsProblem()
{
    if (m_state.section != u"OUT" && m_state.section != u"SEF" && m_state.section != u"FISK")
        co_return QString();
    const bool always = m_state.values().value(QStringLiteral("always_replace_goods")).toBool();
    const SifarnikRepository codeLists(m_state.session);
    for (const char* rate : {"20", "10", "0"}) {
        const QString key = QStringLiteral("goods_") + QLatin1String(rate);
        const QLineEdit* edit = m_edits.value(key);
        // What stands in the edit wins; without an edit for the key, the state's value is checked.
        const QString text = edit ? edit->text() : m_state.values().value(key).toString();
        if (text.trimmed().isEmpty() && !always)
            continue;
        // Stays empty for a blank code when always_replace_goods is on, so the count below is 0
        // and the blank is reported. With the option off, a blank was skipped above.
        QList<QVariantMap> rows;
        if (!text.trimmed().isEmpty()) {
            auto reading = zuvAwaited(codeLists.loadRows(QStringLiteral("s_roba"), QStringLiteral("sifra = ?"), {text}, {}, 2));
            rows = co_await reading;
        }
        if (rows.size() != 1)
            co_return QStringLiteral("Izaberite postojeću zamensku šifru robe za ") + QLatin1String(rate) + QStringLiteral("%.");
    }
    co_return QString();
}

} // namespace zuv
