#include "auto_posting/auto_posting_setup_dialog.h"

#include "app/local_db/sifarnik_repository.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/zuv_help.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

const QString kOrderTypes[] = {QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"), QStringLiteral("386")};

// A copy that shares nothing with the original.
QVariantMap deepCopy(const QVariantMap& map)
{
    return QJsonDocument::fromVariant(map).toVariant().toMap();
}

QVariantMap overlaid(QVariantMap base, const QVariantMap& over)
{
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The setup's own reads and saves go to the bank store for BANK and to the firm's store otherwise.
QString sourceOf(const QString& section)
{
    return section == u"BANK" ? QStringLiteral("BANK") : QStringLiteral("SEF");
}

QString failureText(const std::exception& e)
{
    return zuvErrorText(e);
}

} // namespace

QVariantMap autoPostingSetupOverrides(const QVariantMap& settings, const QString& scope, const QString& section)
{
    const QVariantMap level = settings.value(scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm")).toMap();
    for (const QVariant& rule : level.value(QStringLiteral("rules")).toList()) {
        const QVariantMap entry = rule.toMap();
        if (entry.value(QStringLiteral("section")).toString() == section)
            return deepCopy(entry.value(QStringLiteral("values")).toMap());
    }
    return {};
}

QVariantMap autoPostingSetupStartDraft(const QString& section, const QVariantMap& settings, const QVariantMap& localValues)
{
    const QVariantMap firm = autoPostingSetupOverrides(settings, QStringLiteral("FIRM"), section);
    const QVariantMap user = autoPostingSetupOverrides(settings, QStringLiteral("USER"), section);
    const QVariant effective = settings.value(QStringLiteral("effective")).toMap().value(section);
    QVariantMap draft = effective.isValid() ? deepCopy(effective.toMap())
                                            : deepCopy(overlaid(overlaid(autoPostingSetupDefaults(section), user), firm));
    for (auto it = localValues.cbegin(); it != localValues.cend(); ++it)
        if (!firm.contains(it.key()) && !user.contains(it.key()))
            draft.insert(it.key(), it.value());
    if (section == u"OUT") {
        if (draft.value(QStringLiteral("warehouse")).toString() == u"****")
            draft.insert(QStringLiteral("warehouse"), QString());
        for (const QString& type : kOrderTypes) {
            const QString key = type + QStringLiteral("_vnal");
            const QVariant kind = draft.value(key);
            if (kind.typeId() != QMetaType::QString || kind.toString().isEmpty())
                continue;
            const bool stock = draft.value(type + QStringLiteral("_destination")).toString() == u"R";
            const QString target = type + (stock ? QStringLiteral("_stock_vnal") : QStringLiteral("_financial_vnal"));
            if (draft.value(target).toString().isEmpty())
                draft.insert(target, kind);
            draft.insert(key, QString());
        }
    }
    return draft;
}

AutoPostingSetupDialog::AutoPostingSetupDialog(AppSession session, QString section, QVariantMap localValues, QWidget* parent,
                                               QString bankAccount)
    : QFrame(parent)
    , m_session(std::move(session))
    , m_section(std::move(section))
    , m_localValues(std::move(localValues))
    , m_api(m_session, sourceOf(m_section))
    , m_bankAccount(std::move(bankAccount))
{
    setObjectName(QStringLiteral("autoPostingSetupContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_section != u"OUT") {
        auto* firm = new QLabel(QStringLiteral("Postavke firme: ") + m_session.displayFirmName(), this);
        firm->setObjectName(QStringLiteral("setupFirm"));
        layout->addWidget(firm);
    }
    if (m_section == u"BANK") {
        auto* hint = new QLabel(QStringLiteral("Račun određuje konto banke i vrstu naloga. Pravila stavki primenjuju se redom; poslednje "
                                               "podudarno pravilo ima prednost. Prijem pošte podesite u Email očitavanju."),
                                this);
        hint->setWordWrap(true);
        layout->addWidget(hint);
    }
    auto* progress = new QProgressBar(this);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(6);
    m_progress = progress;
    layout->addWidget(progress);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("setupError"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    layout->addWidget(m_error);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("setupInfo"));
    m_info->setWordWrap(true);
    m_info->hide();
    layout->addWidget(m_info);
    m_bodyHolder = new QVBoxLayout;
    layout->addLayout(m_bodyHolder, 1);
    // BANK fills its resizable frame.
    if (m_section != u"BANK")
        setMinimumSize(m_section == u"OUT" ? 874 : 920, 580);

    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setObjectName(QStringLiteral("setupClose"));
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setObjectName(QStringLiteral("setupSave"));
    m_infoIcon = new QPushButton(QStringLiteral("ⓘ"), this);
    m_infoIcon->setObjectName(QStringLiteral("setupInfoIcon"));
    m_infoIcon->setFlat(true);
    m_infoIcon->setFocusPolicy(Qt::NoFocus);
    m_infoIcon->hide();
    m_menuButton = new QPushButton(QStringLiteral("Postavke ▾"), this);
    m_menuButton->setObjectName(QStringLiteral("setupMenu"));
    m_menuButton->setToolTip(QStringLiteral("Postavke"));
    auto* menu = new QMenu(m_menuButton);
    if (m_section == u"OUT") {
        const QPair<QString, QString> entries[] = {{QStringLiteral("Učitaj iz fajla"), QStringLiteral("file-load")},
                                                   {QStringLiteral("Sačuvaj u fajl"), QStringLiteral("file-save")},
                                                   {QStringLiteral("Učitaj šablon"), QStringLiteral("web-load")},
                                                   {QStringLiteral("Sačuvaj kao šablon"), QStringLiteral("web-save")}};
        for (const auto& [text, action] : entries) {
            QAction* entry = menu->addAction(text);
            entry->setData(action);
            m_templateActions.append(entry);
            const QString value = action;
            connect(entry, &QAction::triggered, this, [this, value] { outTemplateAction(value); });
        }
        menu->addSeparator();
    }
    m_saveStandard = menu->addAction(QStringLiteral("Sačuvaj u standardne"));
    m_loadStandard = menu->addAction(QStringLiteral("Učitaj iz standardnih"));
    m_menuButton->setMenu(menu);
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_saveStandard, &QAction::triggered, this, [this] { standardAction(QStringLiteral("save")); });
    connect(m_loadStandard, &QAction::triggered, this, [this] { standardAction(QStringLiteral("load")); });
    updateActions();
    QTimer::singleShot(0, this, [this] { load(); });
}

QVariantMap AutoPostingSetupDialog::values() const
{
    return overlaid(autoPostingSetupDefaults(m_section), m_draft);
}

QString AutoPostingSetupDialog::errorText() const
{
    return m_error->text();
}

QString AutoPostingSetupDialog::infoText() const
{
    return m_infoText;
}

bool AutoPostingSetupDialog::canSave() const
{
    return !m_loading && m_settings.value(QStringLiteral("can_save_firm")).toBool();
}

bool AutoPostingSetupDialog::canSaveUser() const
{
    return !m_loading && m_settings.value(QStringLiteral("can_save_user")).toBool();
}

bool AutoPostingSetupDialog::canSaveAny() const
{
    return canSave() || canSaveUser();
}

void AutoPostingSetupDialog::setLoading(bool loading)
{
    m_loading = loading;
    m_progress->setVisible(loading);
    updateActions();
    // The balance checks wait for a load too, and take a press again when it ends.
    for (const QString& type : m_balanceButtons.keys())
        showBalance(type);
}

void AutoPostingSetupDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void AutoPostingSetupDialog::setInfo(const QString& text)
{
    ++m_infoGeneration;
    m_infoText = text;
    // OUT shows it behind an icon beside the menu; the others as a line of at most four lines.
    if (m_section == u"OUT") {
        m_infoIcon->setToolTip(text);
        m_infoIcon->setVisible(!text.isEmpty());
        return;
    }
    const QStringList lines = text.split(u'\n');
    m_info->setText(lines.mid(0, 4).join(u'\n'));
    m_info->setToolTip(text);
    m_info->setVisible(!text.isEmpty());
}

void AutoPostingSetupDialog::showInfo(const QString& text)
{
    setInfo(text);
    const int generation = m_infoGeneration;
    QTimer::singleShot(4000, this, [this, generation] {
        if (generation == m_infoGeneration)
            setInfo({});
    });
}

void AutoPostingSetupDialog::updateActions()
{
    m_close->setEnabled(!m_loading);
    m_save->setEnabled(canSaveAny());
    m_saveStandard->setEnabled(canSaveUser());
    m_loadStandard->setEnabled(canSave());
    for (QAction* entry : m_templateActions) {
        const QString action = entry->data().toString();
        entry->setEnabled(action == u"file-save" ? !m_loading : action == u"web-save" ? canSaveUser() : canSave());
    }
}

QCoro::Task<void> AutoPostingSetupDialog::load()
{
    const QPointer<AutoPostingSetupDialog> self(this);
    try {
        // The call's operation and repository outlive the dialog: both live in this frame.
        const AutoPostingRepository api = m_api;
        const QString operation = QStringLiteral("settings/read");
        auto reading = api.call(operation);
        const ZuvRecord reply = co_await reading;
        if (!self)
            co_return;
        m_settings = autoPostingMap(reply);
        setLoading(false);
        resetDraft();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setLoading(false);
        setError(failureText(e));
    }
}

void AutoPostingSetupDialog::resetDraft()
{
    ++m_draftRevision;
    m_balanceMessages.clear();
    m_draft = autoPostingSetupStartDraft(m_section, m_settings, m_localValues);
    m_dirty = false;
    m_userRulesDirty = false;
    if (m_section == u"BANK") {
        // The firm's own rules are edited, never a list merged with the user's.
        const QVariant firmRules = m_settings.value(QStringLiteral("bank_recognition")).toMap().value(QStringLiteral("FIRM"));
        const QVariantMap firm = autoPostingSetupOverrides(m_settings, QStringLiteral("FIRM"), m_section);
        if (firmRules.isValid())
            m_draft.insert(QStringLiteral("recognition"), firmRules.toList());
        else if (firm.contains(QStringLiteral("recognition")))
            m_draft.insert(QStringLiteral("recognition"), firm.value(QStringLiteral("recognition")).toList());
        else if (!m_draft.contains(QStringLiteral("recognition")))
            m_draft.insert(QStringLiteral("recognition"), QVariantList());
    }
    syncTables();
    if (m_section == u"BANK" && !m_bankAccount.isEmpty())
        addBankAccountRow();
    rebuildBody();
}

void AutoPostingSetupDialog::change(const QString& key, const QVariant& value)
{
    ++m_draftRevision;
    m_draft.insert(key, value);
    m_dirty = true;
    clearBalanceMessages();
    if (m_section == u"OUT" && key == u"warehouse") {
        if (QPushButton* cmd = m_outCmdButtons.value(QStringLiteral("general")))
            cmd->setVisible(outgoingUsesCmd(ZuvValue(value.toString())));
    }
}

void AutoPostingSetupDialog::rebuildBody()
{
    // At once, not later: a grid unbinds its controller as it goes, and the controllers are shared
    // with the grids of the new body.
    delete m_body.data();
    m_edits.clear();
    m_grids.clear();
    m_tableTitles.clear();
    m_outCombos.clear();
    m_outProblems.clear();
    m_outCmdButtons.clear();
    m_balanceButtons.clear();
    m_balanceLabels.clear();
    QWidget* body = m_section == u"BANK"                          ? bankBody()
                    : m_section == u"OUT"                         ? outBody()
                    : m_section == u"SEF" || m_section == u"FISK" ? incomingBody()
                                                                  : plainBody();
    m_body = body;
    m_bodyHolder->addWidget(body);
    body->show();
    updateActions();
    // The first control that takes a change has the focus, else "Sačuvaj".
    for (QWidget* w : body->findChildren<QWidget*>()) {
        if (w->isEnabled() && w->isVisibleTo(body) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
            && !qobject_cast<QScrollArea*>(w) && !qobject_cast<QTabBar*>(w)) {
            w->setFocus();
            return;
        }
    }
    m_save->setFocus();
}

QWidget* AutoPostingSetupDialog::plainBody()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("setupBody"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const AutoPostingSetupField& field : autoPostingSetupSection(m_section).fields) {
        // Made inside the page, so that Tab follows the schema's order.
        QWidget* control = fieldControl(field, page);
        if (field.isBoolean()) {
            form->addRow(control);
        } else {
            auto* label = new QLabel(field.label, page);
            form->addRow(label, control);
        }
    }
    for (const AutoPostingSetupTable& table : autoPostingSetupSection(m_section).tables) {
        if (table.key != u"separate_partners")
            form->addRow(tableControl(table.key, false, false, page));
    }
    scroll->setWidget(page);
    return scroll;
}

QWidget* AutoPostingSetupDialog::fieldControl(const AutoPostingSetupField& field, QWidget* page)
{
    const bool editable = canSave() && field.isActive();
    const QVariant value = values().value(field.key);
    const QString key = field.key;
    if (field.isBoolean()) {
        auto* box = new QCheckBox(field.label, page);
        box->setObjectName(QStringLiteral("field_") + key);
        box->setChecked(value.toBool());
        box->setEnabled(editable);
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { change(key, on); });
        return box;
    }
    if (!field.choices.isEmpty()) {
        auto* combo = new QComboBox(page);
        combo->setObjectName(QStringLiteral("field_") + key);
        for (const AutoPostingSetupChoice& choice : field.choices)
            combo->addItem(choice.second, choice.first);
        const int at = combo->findData(value.toString());
        if (at < 0)
            combo->addItem(value.toString(), value.toString()); // a stored code the schema no longer offers stays visible
        combo->setCurrentIndex(at < 0 ? combo->count() - 1 : at);
        combo->setEnabled(editable);
        connect(combo, &QComboBox::activated, this, [this, key, combo](int index) { change(key, combo->itemData(index).toString()); });
        return combo;
    }
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("field_") + key);
    edit->setMaxLength(field.limit > 0 ? field.limit : 32767);
    edit->setText(value.toString());
    edit->setEnabled(editable);
    m_edits.insert(key, edit);
    connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& text) { change(key, text); });
    if (field.entity.isEmpty())
        return edit;
    auto* row = new QWidget(page);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    edit->setParent(row);
    line->addWidget(edit, 1);
    auto* button = new QPushButton(QStringLiteral("Šifarnik (F2)"), row);
    button->setObjectName(QStringLiteral("lookup_") + key);
    button->setAutoDefault(false);
    button->setEnabled(editable);
    line->addWidget(button);
    row->setFocusProxy(edit);
    connect(button, &QPushButton::clicked, this, [this, key] { lookup(key); });
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), edit, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f2, &QShortcut::activated, this, [this, key] { lookup(key); });
    connect(edit, &QLineEdit::returnPressed, this, [this, key] { validateCode(key); });
    return row;
}

QCoro::Task<void> AutoPostingSetupDialog::lookup(QString key)
{
    const AutoPostingSetupField* field = autoPostingSetupSection(m_section).field(key);
    QLineEdit* edit = m_edits.value(key);
    if (!field || !edit || !edit->isEnabled())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    ZuvSifarnikPickerOptions options;
    options.initialCode = edit->text();
    auto picking = openSifarnikPicker(this, field->entity, m_session, field->label, options);
    const std::optional<QVariantMap> row = co_await picking;
    if (!self || !row)
        co_return;
    const QVariant code = row->contains(QStringLiteral("sifra")) ? row->value(QStringLiteral("sifra")) : row->value(QStringLiteral("SIFRA"));
    if (code.typeId() != QMetaType::QString)
        co_return;
    if (QLineEdit* current = m_edits.value(key)) {
        current->setText(code.toString());
        current->setFocus();
    }
    change(key, code.toString());
}

QCoro::Task<void> AutoPostingSetupDialog::validateCode(QString key)
{
    static const QHash<QString, QString> tables{
        {QStringLiteral("roba"), QStringLiteral("s_roba")}, {QStringLiteral("konta"), QStringLiteral("s_kp")},
        {QStringLiteral("magacini"), QStringLiteral("s_mag")}};
    const AutoPostingSetupField* field = autoPostingSetupSection(m_section).field(key);
    QLineEdit* edit = m_edits.value(key);
    if (!field || !edit)
        co_return;
    const QString text = edit->text();
    if (text.trimmed().isEmpty() || (key == u"warehouse" && text == u"****"))
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    try {
        const SifarnikRepository codeLists(m_session);
        auto reading = zuvAwaited(codeLists.loadRows(tables.value(field->entity), QStringLiteral("sifra = ?"), {text}, {}, 1));
        const QList<QVariantMap> rows = co_await reading;
        if (!self)
            co_return;
        if (rows.isEmpty()) {
            co_await lookup(key);
            co_return;
        }
        if (QLineEdit* current = m_edits.value(key); current && current->nextInFocusChain())
            current->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    } catch (const std::exception& e) {
        if (self)
            setError(failureText(e));
    }
}

QCoro::Task<QString> AutoPostingSetupDialog::replacementGoodsProblem()
{
    if (m_section != u"OUT" && m_section != u"SEF" && m_section != u"FISK")
        co_return QString();
    const bool always = values().value(QStringLiteral("always_replace_goods")).toBool();
    const SifarnikRepository codeLists(m_session);
    for (const char* rate : {"20", "10", "0"}) {
        const QString key = QStringLiteral("goods_") + QLatin1String(rate);
        const QLineEdit* edit = m_edits.value(key);
        const QString text = edit ? edit->text() : values().value(key).toString();
        if (text.trimmed().isEmpty() && !always)
            continue;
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

QCoro::Task<void> AutoPostingSetupDialog::save()
{
    if (!canSaveAny())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    auto finishing = finishEdits();
    if (!co_await finishing || !self || !canSaveAny())
        co_return;
    setLoading(true);
    setError({});
    try {
        auto checking = replacementGoodsProblem();
        const QString problem = co_await checking;
        if (!self)
            co_return;
        if (!problem.isEmpty()) {
            setError(problem);
            setLoading(false);
            m_save->setFocus();
            co_return;
        }
        QVariant result;
        if (m_userRulesDirty) {
            auto saving = saveScope(QStringLiteral("USER"), QVariantMap{{QStringLiteral("recognition"), userRules()}});
            co_await saving;
            if (!self)
                co_return;
            m_userRulesDirty = false;
            result = QStringLiteral("USER");
        }
        if (m_section == u"BANK" && !m_dirty) {
            setLoading(false);
            finishWith(result.isValid() ? result : QVariant(QStringLiteral("FIRM")));
            co_return;
        }
        if (!m_settings.value(QStringLiteral("can_save_firm")).toBool()) {
            // Without the firm right the fields cannot change: nothing of the firm's is written.
            setLoading(false);
            finishWith(result);
            co_return;
        }
        auto saving = saveScope(QStringLiteral("FIRM"), m_draft);
        co_await saving;
        if (!self)
            co_return;
        m_dirty = false;
        setLoading(false);
        finishWith(QStringLiteral("FIRM"));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(failureText(e));
        setLoading(false);
        m_save->setFocus(); // the disabled button had lost it
    }
}

QCoro::Task<void> AutoPostingSetupDialog::standardAction(QString action)
{
    const QPointer<AutoPostingSetupDialog> self(this);
    auto finishing = finishEdits();
    if (!co_await finishing || !self)
        co_return;
    if (action == u"load") {
        if (!canSave())
            co_return;
        auto asking = confirmDiscard();
        if (!co_await asking || !self)
            co_return;
        setLoading(true);
        setError({});
        try {
            const AutoPostingRepository api = m_api;
            const QString operation = QStringLiteral("settings/read");
            auto reading = api.call(operation, autoPostingRecord({{QStringLiteral("refresh"), true}}));
            const QVariantMap reply = autoPostingMap(co_await reading);
            if (!self)
                co_return;
            m_settings.insert(QStringLiteral("user"), reply.value(QStringLiteral("user")));
            if (reply.contains(QStringLiteral("bank_recognition")))
                m_settings.insert(QStringLiteral("bank_recognition"), reply.value(QStringLiteral("bank_recognition")));
            m_draft = deepCopy(overlaid(autoPostingSetupDefaults(m_section),
                                        autoPostingSetupOverrides(m_settings, QStringLiteral("USER"), m_section)));
            if (m_section == u"BANK") {
                // The firm's rules stay; only the values come from the user's standard.
                const QVariant firmRules = m_settings.value(QStringLiteral("bank_recognition")).toMap().value(QStringLiteral("FIRM"));
                const QVariantMap firm = autoPostingSetupOverrides(m_settings, QStringLiteral("FIRM"), m_section);
                m_draft.insert(QStringLiteral("recognition"), firmRules.isValid() ? firmRules.toList()
                                                                                  : firm.value(QStringLiteral("recognition")).toList());
            }
            m_dirty = true;
            m_userRulesDirty = false;
            syncTables();
            setLoading(false);
            rebuildBody();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            setError(failureText(e));
            setLoading(false);
        }
        co_return;
    }
    if (!canSaveUser())
        co_return;
    setLoading(true);
    setError({});
    try {
        QVariantMap standard = values();
        if (m_section == u"BANK")
            standard.insert(QStringLiteral("recognition"), userRules());
        auto saving = saveScope(QStringLiteral("USER"), standard);
        co_await saving;
        if (!self)
            co_return;
        m_userRulesDirty = false;
        setLoading(false);
        showInfo(QStringLiteral("Standardne postavke su sačuvane. Postavke firme nisu snimljene."));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(failureText(e));
        setLoading(false);
    }
}

QVariantList AutoPostingSetupDialog::userRules() const
{
    QVariantList rules;
    for (const QVariantMap& row : m_rows.value(QStringLiteral("recognition_user")))
        rules.append(row);
    return rules;
}

QCoro::Task<void> AutoPostingSetupDialog::saveScope(QString scope, QVariantMap values)
{
    const QPointer<AutoPostingSetupDialog> self(this);
    const QString level = scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm");
    const QVariantMap arguments{{QStringLiteral("scope"), scope},
                                {QStringLiteral("section"), m_section},
                                {QStringLiteral("values"), deepCopy(values)},
                                {QStringLiteral("revision"), m_settings.value(level).toMap().value(QStringLiteral("revision"))}};
    // The call's operation and repository outlive the dialog: both live in this frame.
    const AutoPostingRepository api = m_api;
    const QString operation = QStringLiteral("settings/save");
    auto saving = api.call(operation, autoPostingRecord(arguments));
    const ZuvRecord reply = co_await saving;
    if (self)
        m_settings.insert(level, autoPostingMap(reply).value(QStringLiteral("document")));
}

QCoro::Task<bool> AutoPostingSetupDialog::confirmDiscard()
{
    if (!m_dirty && !m_userRulesDirty)
        co_return true;
    const ZuvDialogBuilder build = [](ZuvDialogSurface* surface) {
        auto* dialog = new ZuvConfirmDialog(surface);
        dialog->setObjectName(QStringLiteral("setupDiscard"));
        dialog->setKeyboardActions(true);
        dialog->setTitle(QStringLiteral("Postavke nisu sačuvane"));
        dialog->setText(QStringLiteral("Odbaciti nesnimljene izmene?"));
        dialog->addCloseAction(QStringLiteral("Ne"), false);
        dialog->addCloseAction(QStringLiteral("Da — odbaci"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    };
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(this, build));
    auto answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<void> AutoPostingSetupDialog::close()
{
    if (m_loading && !m_settings.isEmpty())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    auto finishing = finishEdits();
    if (!co_await finishing || !self)
        co_return;
    auto asking = confirmDiscard();
    const bool discard = co_await asking;
    if (!self || !discard)
        co_return;
    m_dirty = false;
    m_userRulesDirty = false;
    finishWith({});
}

void AutoPostingSetupDialog::finishWith(const QVariant& result)
{
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(result);
}

QCoro::Task<std::optional<QString>> showAutoPostingSetupDialog(QWidget* context, AppSession session, QString section,
                                                               QVariantMap localValues, QString bankAccount)
{
    const AutoPostingSetupSection& schema = autoPostingSetupSection(section);
    const QString title = section == u"OUT" ? QStringLiteral("Knjiženje izlaznih faktura: (") + session.firmPib() + QStringLiteral(") ")
                                                  + session.displayFirmName()
                                            : schema.title;
    const ZuvHelpTopic topic{QStringLiteral("eknjizenje.setup.") + section.toLower(), schema.title};
    const ZuvDialogBuilder build = [session, section, localValues, title, topic, bankAccount](ZuvDialogSurface* surface) -> QWidget* {
        const auto makeFrame = [=](QWidget* parent) -> QWidget* {
            auto* frame = new ZuvConfirmDialog(parent);
            frame->setObjectName(QStringLiteral("autoPostingSetupDialog"));
            frame->setTitle(title);
            auto* content = new AutoPostingSetupDialog(session, section, localValues, frame, bankAccount);
            frame->setContent(content);
            // The arrows and letters belong to the fields here; Enter presses the focused action.
            for (QPushButton* button : content->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
                frame->addActionButton(button);
                button->setAutoDefault(true);
                button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton:focus { border: 2px solid #1f5fa8; }"));
            }
            frame->setActionsAlignment(Qt::AlignJustify);
            frame->setOnEscape([content] { content->close(); });
            ZuvHelpScope::set(frame, topic, 8);
            surface->setCloseGuard([content]() -> QCoro::Task<bool> {
                co_return !content->isLoading() && !content->isDirty() && !content->isUserRulesDirty();
            });
            return frame;
        };
        if (section != u"BANK")
            return makeFrame(surface);
        // BANK's tables want room: a movable, resizable frame that remembers its size.
        ZuvResizableDialogConfig config;
        config.session = zuvDesktopSession(session);
        config.geometryId = QStringLiteral("eknjizenje.setup.bank");
        config.initialSize = QSizeF(1400, 780);
        config.minimumSize = QSizeF(320, 240);
        return new ZuvResizableDialog(surface, config, makeFrame);
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false; // a stray click must not drop a changed draft
    options.helpId = topic.id();
    if (section != u"OTHER") {
        options.useRootNavigator = true;
        options.constrainToParent = false;
    }
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(context, build, options));
    auto answering = zuvDialogResult(surface);
    const QVariant result = co_await answering;
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

AutoPostingServices::SetupDialog autoPostingSetupDialogOpener()
{
    return [](QWidget* context, QVariantMap initial, QString section, AppSession session) -> QCoro::Task<std::optional<QString>> {
        auto showing = showAutoPostingSetupDialog(context, session, section, initial);
        co_return co_await showing;
    };
}

AutoPostingServices::BankAccountSetup autoPostingBankAccountSetupOpener()
{
    return [](QWidget* context, AppSession session, QString account) -> QCoro::Task<std::optional<QString>> {
        auto showing = showAutoPostingSetupDialog(context, session, QStringLiteral("BANK"), {}, account);
        co_return co_await showing;
    };
}

} // namespace zuv
