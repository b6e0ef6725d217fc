/*
 * Shows and edits the recognition rules that fit one statement item's partner account, in the
 * scopes USER and FIRM, and sends changed scopes to the automatic posting service. load() gives
 * each rule a local __bank_rule_id; the grid and the side panel both change m_rules by that id,
 * and it is stripped before rules are compared or sent. begin() and finish() enclose the slow
 * work: m_busy disables the controls and turns further actions away. The long coroutines hold a
 * QPointer to the dialog and test it after a wait, as it may be gone. The result is left in the
 * shared m_answer, read once the surface has closed.
 */
#include "bank/dialogs/bank_item_rules_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/server/admin_requests.h"
#include "app/server/api_client.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "bank/dialogs/bank_dialog_support.h"
#include "bank/dialogs/bank_reconciliation_dialog.h"
#include "bank/readers/bank_statement.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_closing_row.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

const QStringList kScopes{QStringLiteral("USER"), QStringLiteral("FIRM")};

// One length limit of a rule field, found by its JSON key. The maximum is inclusive: a ledger of 8
// characters passes and one of 9 does not.
struct Limit
{
    const char* key;
    const char* title;
    const char* name;
    int maximum;
};

// Grid titles for the cell checks; names of the whole-rule check.
const Limit kLimits[] = {{"ledger", "Konto", "ledger", 8},
                         {"partner", "Partner", "partner", 5},
                         {"payment_code", "Šif. pl.", "payment_code", 3},
                         {"reference", "Br. dok.", "Uslov za broj dokumenta", 20},
                         {"description", "Opis", "description", 30}};

// Reads a JSON value as text whatever its type: a string as it is, a number through QVariant, null
// or missing as empty. An account stored as the number 4350 therefore compares equal to "4350".
QString valueText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : value.isUndefined() || value.isNull() ? QString() : value.toVariant().toString();
}

// The text serves for comparison. QJsonObject keeps its keys sorted, so rules with equal content
// give equal text in whatever order their fields were inserted.
QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QJsonObject objectOf(const ZuvTableRow& row)
{
    return QJsonObject::fromVariantMap(row.toMap());
}

// "Sva tri računa su popunjena — izaberite zamenu": the partner's account field to replace, or
// nothing after "Odustani".
QCoro::Task<QString> bankChooseAccountField(QWidget* parent, QJsonObject partner)
{
    auto* ask = new QDialog(parent);
    ask->setObjectName(QStringLiteral("bankAccountFieldChoice"));
    ask->setWindowTitle(QStringLiteral("Sva tri računa su popunjena — izaberite zamenu"));
    auto* layout = new QVBoxLayout(ask);
    // Stays empty when the dialog is cancelled, and linkNow() takes an empty field name as giving
    // up.
    auto chosen = std::make_shared<QString>();
    for (const char* field : {"zirorac", "zirorac2", "zirorac3"}) {
        auto* option = new QPushButton(QLatin1String(field) + QStringLiteral(": ") + valueText(partner.value(QLatin1String(field))), ask);
        option->setObjectName(QStringLiteral("bankAccountField_") + QLatin1String(field));
        layout->addWidget(option);
        // field points to a string literal, so the captured pointer is still good when the button
        // is clicked later.
        QObject::connect(option, &QPushButton::clicked, ask, [ask, chosen, field] {
            *chosen = QLatin1String(field);
            ask->accept();
        });
    }
    auto* cancel = new QPushButton(QStringLiteral("Odustani"), ask);
    layout->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, ask, &QDialog::reject);
    const auto read = [chosen](QDialog&) { return *chosen; };
    co_return co_await bankShowModal<QString>(ask, read);
}

} // namespace

// Drops the keys that begin with two underscores, which are bookkeeping of the dialog and the
// grid: {ledger: "4350", __bank_rule_id: 3} becomes {ledger: "4350"}. Whatever goes to the service
// or into a comparison passes through here first.
QJsonObject bankCleanRule(const QJsonObject& rule)
{
    QJsonObject clean;
    for (auto it = rule.begin(); it != rule.end(); ++it) {
        if (!it.key().startsWith(QStringLiteral("__")))
            clean.insert(it.key(), it.value());
    }
    return clean;
}

// Returns the message for a bad cell, or nothing when the value is accepted; a key without a limit
// is accepted too. A description of 31 characters gives "Opis: najviše 30 znakova.". A ledger of
// blanks is refused, while an empty partner is allowed.
std::optional<QString> bankRuleCellProblem(const QString& key, const QString& value)
{
    for (const Limit& limit : kLimits) {
        if (key != QLatin1String(limit.key))
            continue;
        if (value.size() > limit.maximum)
            return QString::fromUtf8(limit.title) + QStringLiteral(": najviše ") + QString::number(limit.maximum) + QStringLiteral(" znakova.");
        if (key == u"ledger" && value.trimmed().isEmpty())
            return QStringLiteral("Izaberite konto.");
    }
    return std::nullopt;
}

// Equal text is accepted before any parsing, so an account that cannot be normalised still matches
// itself. Otherwise both are compared in normalised form, and one that the reader rejects counts
// as different instead of throwing into the callers' loops.
bool bankSameAccount(const QString& dialogAccount, const QString& value)
{
    if (value == dialogAccount)
        return true;
    try {
        return BankStatement::normalizeAccount(value) == BankStatement::normalizeAccount(dialogAccount);
    } catch (const BankFormatError&) {
        return false;
    }
}

// Builds the widgets and reads nothing: start() does that once the dialog is shown. m_account is
// taken from m_item because the parameter item has already been moved from, so m_item must stay
// declared before m_account in the class.
BankItemRulesDialog::BankItemRulesDialog(AppSession session, QJsonObject item, std::optional<QJsonObject> question, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_item(std::move(item))
    , m_question(std::move(question))
    , m_account(valueText(m_item.value(QStringLiteral("partner_account"))))
{
    setObjectName(QStringLiteral("bankItemRulesDialog"));
    auto* layout = new QVBoxLayout(this);
    // The frame pads the content.
    layout->setContentsMargins(0, 0, 0, 0);
    m_header = new QLabel(this);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_header);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setIndicatorSize(6);
    layout->addWidget(m_progress);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("bankItemRulesError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel);

    auto* actions = new QHBoxLayout;
    m_nbs = new QPushButton(QStringLiteral("Proveri kod NBS"), this);
    m_link = new QPushButton(QStringLiteral("Dodaj račun partneru"), this);
    m_match = new QPushButton(QStringLiteral("Upari vezni dokument"), this);
    // Enter presses the focused one of these; elsewhere it stays "Zapamti i izađi".
    for (QPushButton* b : {m_nbs, m_link, m_match})
        actions->addWidget(b);
    m_match->setVisible(m_question.has_value());
    actions->addStretch(1);
    layout->addLayout(actions);
    connect(m_nbs, &QPushButton::clicked, this, [this] { checkAtNbs(); });
    connect(m_link, &QPushButton::clicked, this, [this] { linkAccount(); });
    connect(m_match, &QPushButton::clicked, this, [this] { matchDocument(); });

    auto* body = new QHBoxLayout;
    auto* rulesColumn = new QVBoxLayout;
    body->addLayout(rulesColumn, 3);
    auto* scopes = new QHBoxLayout;
    m_userScope = new QPushButton(QStringLiteral("Opšta pravila"), this);
    m_firmScope = new QPushButton(QStringLiteral("Firmina pravila"), this);
    for (QPushButton* b : {m_userScope, m_firmScope}) {
        // No button group ties the two together; redraw() sets both checks from m_scope.
        b->setCheckable(true);
        scopes->addWidget(b);
    }
    scopes->addStretch(1);
    rulesColumn->addLayout(scopes);
    connect(m_userScope, &QPushButton::clicked, this, [this] { showScope(QStringLiteral("USER")); });
    connect(m_firmScope, &QPushButton::clicked, this, [this] { showScope(QStringLiteral("FIRM")); });

    m_controller = new ZuvTableController(this);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("bankItemRulesTable"));
    rulesColumn->addWidget(m_table, 1);

    // The side panel edits the selected rule.
    auto* side = new QGridLayout;
    struct SideField
    {
        const char* key;
        const char* label;
        bool code;
    };
    const SideField fields[] = {{"ledger", "Konto", true},
                                {"partner", "Partner", true},
                                {"payment_code", "Šifra plaćanja", false},
                                {"reference", "Broj dokumenta", false},
                                {"description", "Opis", false}};
    // Counts grid rows. A code field takes two, the input and the name under it, and the reference
    // takes two with its hint. That puts ledger at 0, partner at 2, payment_code at 4, reference
    // at 5, its hint at 6, description at 7 and the check box at 8.
    int line = 0;
    for (const SideField& f : fields) {
        const QString key = QLatin1String(f.key);
        side->addWidget(new QLabel(QString::fromUtf8(f.label), this), line, 0);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("bankRuleSide_") + key);
        edit->installEventFilter(this);
        side->addWidget(edit, line, 1);
        m_inputs.insert(key, edit);
        auto* button = new QToolButton(this);
        button->setIcon(zuvIcon(f.code ? ZuvIcon::Search : ZuvIcon::Undo));
        button->setToolTip(f.code ? QStringLiteral("Šifarnik (F2)") : QStringLiteral("Preuzmi izvorni podatak"));
        // Keeps Tab going from input to input; for the code fields F2 does the same as the button.
        button->setFocusPolicy(Qt::NoFocus);
        side->addWidget(button, line, 2);
        m_sideButtons.append(button);
        if (f.code) {
            auto* name = new QLabel(this);
            name->setObjectName(QStringLiteral("bankRuleName_") + key);
            side->addWidget(name, line + 1, 1, 1, 2);
            m_names.insert(key, name);
            connect(button, &QToolButton::clicked, this, [this, key] { pick(key); });
            line += 2;
        } else {
            connect(button, &QToolButton::clicked, this, [this, key] { takeSource(key); });
            ++line;
        }
        if (key == u"reference") {
            // The hint under its field, whole: as a placeholder it is cut at the field's width.
            auto* hint = new QLabel(QStringLiteral("Uslov do 20 znakova; * je obrazac. Puni broj je prikazan iznad."), this);
            hint->setObjectName(QStringLiteral("bankRuleReferenceHint"));
            hint->setWordWrap(true);
            hint->setForegroundRole(QPalette::PlaceholderText);
            side->addWidget(hint, line++, 1, 1, 2);
        }
        // textEdited is emitted for typing and not for setText(), so filling the inputs from a
        // rule does not come back as an edit. The check box's toggled makes no such difference,
        // which is why its handler tests m_filling.
        connect(edit, &QLineEdit::textEdited, this, [this] { sideChanged(); });
    }
    m_inputs.value(QStringLiteral("reference"))->setToolTip(QStringLiteral("Uslov do 20 znakova; * je obrazac. Puni broj je prikazan iznad."));
    m_collective = new QCheckBox(QStringLiteral("Zbirno knjiženje"), this);
    side->addWidget(m_collective, line++, 1, 1, 2);
    connect(m_collective, &QCheckBox::toggled, this, [this] {
        if (!m_filling)
            sideChanged();
    });
    m_saveSide = new QPushButton(QStringLiteral("Sačuvaj izmene"), this);
    side->addWidget(m_saveSide, line++, 1, 1, 2);
    side->setRowStretch(line, 1);
    side->setColumnStretch(1, 1);
    connect(m_saveSide, &QPushButton::clicked, this, [this] { save(false); });
    body->addLayout(side, 2);
    layout->addLayout(body, 1);

    const ZuvClosingRow closing = zuvClosingRow(this, QStringLiteral("Odustani"), QStringLiteral("Zapamti i izađi"));
    m_cancel = closing.cancel;
    m_saveClose = closing.confirm;
    layout->addLayout(closing.row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_saveClose, &QPushButton::clicked, this, [this] { save(true); });

    // The statement's own reference comes first and posting_document stands in when it is empty;
    // takeSource() follows the same order.
    const QString reference = valueText(m_item.value(QStringLiteral("reference"))).isEmpty()
        ? valueText(m_item.value(QStringLiteral("posting_document")))
        : valueText(m_item.value(QStringLiteral("reference")));
    m_header->setText(QStringLiteral("Broj računa: ") + m_account + QStringLiteral("\nBroj dokumenta: ") + reference
                      + QStringLiteral("\nOpis: ") + valueText(m_item.value(QStringLiteral("description"))));
    redraw();
}

BankItemRulesDialog::~BankItemRulesDialog() = default;

void BankItemRulesDialog::start()
{
    load();
}

QString BankItemRulesDialog::headerText() const
{
    return m_header->text();
}

// Reads both scopes, selects the first rule of the account and then fetches the code lists for the
// names. A rule that is not an object ends the whole read with an error. Success and failure both
// end in finish(), unless the dialog is gone.
QCoro::Task<void> BankItemRulesDialog::load()
{
    QPointer<BankItemRulesDialog> self(this);
    QString failure;
    try {
        const QJsonObject reply = co_await bankFreshSettings(m_session);
        if (!self)
            co_return;
        for (const QString& scope : kScopes) {
            const QJsonObject document = reply.value(scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm")).toObject();
            // The revision goes back to the service with settings/save and is replaced by the one
            // in its reply, so it must stay paired with the rules read here.
            m_revision[scope] = document.value(QStringLiteral("revision")).toInteger();
            m_canSave[scope] = reply.value(scope == u"USER" ? QStringLiteral("can_save_user") : QStringLiteral("can_save_firm")).toBool();
            QList<QJsonObject> rules;
            for (const QJsonValue& value : reply.value(QStringLiteral("bank_recognition")).toObject().value(scope).toArray()) {
                if (!value.isObject())
                    throw AppError(QStringLiteral("Pravilo za prepoznavanje računa nije ispravno."));
                QJsonObject rule = value.toObject();
                // One counter numbers the rules of both scopes and the new rows of the grid, so no
                // id is given out twice within a dialog.
                rule.insert(QStringLiteral("__bank_rule_id"), m_nextId++);
                rules.append(rule);
            }
            m_rules[scope] = rules;
            // The base that scopeChanged() compares with. It is taken from cleaned rules, so the
            // ids just added do not count as a change.
            m_storedText[scope] = compact(cleanRules(scope));
        }
        sourceDefaults();
        // Without a rule for this account nothing gets selected and the inputs show the item's own
        // account and partner.
        select(0);
        co_await loadCodeLists();
        if (!self)
            co_return;
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (self)
        finish(failure);
}

// The chart of accounts, the partners and the subanalytics, for the names beside the codes; a
// list that cannot be read is left out.
QCoro::Task<void> BankItemRulesDialog::loadCodeLists()
{
    QPointer<BankItemRulesDialog> self(this);
    const SifarnikRepository repository(m_session);
    for (const QString& table : {QStringLiteral("s_kp"), QStringLiteral("s_pp"), QStringLiteral("s_sub")}) {
        // The try stands inside the loop, so a failure with one table does not keep the next ones
        // from loading.
        try {
            auto loadRowsReply = zuvAwaited(repository.loadRows(table));
            QList<QVariantMap> rows = co_await loadRowsReply;
            // An empty local table is synchronised and read a second time. If it is still empty,
            // the empty list is kept.
            if (rows.isEmpty()) {
                auto syncTableReply = zuvAwaited(repository.syncTable(table, false));
                co_await syncTableReply;
                auto loadRowsReply = zuvAwaited(repository.loadRows(table));
                rows = co_await loadRowsReply;
            }
            if (!self)
                co_return;
            // An entry here means that the table was read. validated() checks codes against the
            // lists when it finds s_kp among the keys.
            m_codeLists.insert(table, rows);
        } catch (const std::exception&) {
            if (!self)
                co_return;
        }
    }
    if (self)
        redrawSide();
}

// A position in this list is not a position in m_rules: of stored rules for accounts A, B, A, a
// dialog for A shows two, and the second is stored at index 2. Rules are therefore looked up by
// id, and the index is used for the grid and the selection.
QList<QJsonObject> BankItemRulesDialog::visibleRules() const
{
    QList<QJsonObject> shown;
    for (const QJsonObject& rule : m_rules.value(m_scope)) {
        if (bankSameAccount(m_account, valueText(rule.value(QStringLiteral("account")))))
            shown.append(rule);
    }
    return shown;
}

// Compares the content with the text kept at loading or at the last save instead of keeping a
// flag. The order of the rules and added keys count as changes too.
bool BankItemRulesDialog::scopeChanged(const QString& scope) const
{
    return compact(cleanRules(scope)) != m_storedText.value(scope);
}

// Concerns the scope on display. save() tests the right again for each changed scope, as the
// hidden one may hold changes as well.
bool BankItemRulesDialog::canSave() const
{
    return !m_busy && !m_session.firmReadOnly && m_canSave.value(m_scope);
}

QJsonArray BankItemRulesDialog::cleanRules(const QString& scope) const
{
    QJsonArray clean;
    for (const QJsonObject& rule : m_rules.value(scope))
        clean.append(bankCleanRule(rule));
    return clean;
}

// Sets no flag: redraw() leads to hasChanges(), which compares the rules anew.
void BankItemRulesDialog::markDirty(const QString&)
{
    redraw();
}

// Returns a checked copy and throws an AppError with the text for the user at the first failed
// check. Lengths are measured before trimming. Without code lists a ledger " 4350 " becomes
// "4350"; with them it becomes the code as the list stores it, and the partner is resolved after
// it because its list depends on the account.
QJsonObject BankItemRulesDialog::validated(const QJsonObject& rule) const
{
    QJsonObject checked = rule;
    for (const Limit& limit : kLimits) {
        const QString value = valueText(rule.value(QLatin1String(limit.key)));
        if (value.size() > limit.maximum)
            throw AppError(QString::fromUtf8(limit.name) + QStringLiteral(": najviše ") + QString::number(limit.maximum) + QStringLiteral(" znakova."));
    }
    if (valueText(rule.value(QStringLiteral("ledger"))).trimmed().isEmpty())
        throw AppError(QStringLiteral("Izaberite postojeći konto."));
    checked.insert(QStringLiteral("ledger"), valueText(rule.value(QStringLiteral("ledger"))).trimmed());
    // A partner of blanks is no partner.
    if (valueText(rule.value(QStringLiteral("partner"))).trimmed().isEmpty())
        checked.insert(QStringLiteral("partner"), QString());
    // With the local code lists at hand the codes are written in their stored form.
    if (m_codeLists.contains(QStringLiteral("s_kp"))) {
        const std::optional<QString> ledger = storedCode(QStringLiteral("ledger"), valueText(rule.value(QStringLiteral("ledger"))), {});
        if (!ledger || ledger->isEmpty())
            throw AppError(QStringLiteral("Izaberite postojeći konto."));
        checked.insert(QStringLiteral("ledger"), *ledger);
        const std::optional<QString> partner = storedCode(QStringLiteral("partner"), valueText(rule.value(QStringLiteral("partner"))), *ledger);
        if (!partner)
            throw AppError(QStringLiteral("Subanalitika ne postoji u grupi konta. Izbor: F2."));
        checked.insert(QStringLiteral("partner"), *partner);
    }
    // A rule may have matched through the normalised form; from here on it carries the account as
    // this item writes it.
    checked.insert(QStringLiteral("account"), m_account);
    // The service gets both keys as text even when the rule came without them.
    for (const char* key : {"comment", "collective"}) {
        if (rule.value(QLatin1String(key)).isUndefined() || rule.value(QLatin1String(key)).isNull())
            checked.insert(QLatin1String(key), QString());
    }
    return checked;
}

// Takes a row over from the grid. Without __ZUV_CREATE_MODE in either version it is an existing
// rule, replaced in place by its id; with it the rule is new and gets inserted. The change stays
// in memory until save().
void BankItemRulesDialog::saveRow(const QJsonObject& stored, const QJsonObject& edited)
{
    if (!canSave())
        throw AppError(QStringLiteral("Nemate pravo izmene pravila."));
    QJsonObject result = validated(edited);
    QString mode = valueText(stored.value(QStringLiteral("__ZUV_CREATE_MODE")));
    if (mode.isEmpty())
        mode = valueText(edited.value(QStringLiteral("__ZUV_CREATE_MODE")));
    // Has to be read before the loop below removes the key.
    const QJsonValue before = result.value(QStringLiteral("__bank_before_id"));
    for (const QString& key : result.keys()) {
        if (key.startsWith(QStringLiteral("__ZUV_")) || key == u"__bank_before_id")
            result.remove(key);
    }
    QList<QJsonObject>& rules = m_rules[m_scope];
    // A missing id gives -1 here and -2 on the side of the stored rules, so two rows without an id
    // never count as the same.
    const int id = result.value(QStringLiteral("__bank_rule_id")).toInt(-1);
    if (mode.isEmpty()) {
        const auto found = std::find_if(rules.begin(), rules.end(), [&](const QJsonObject& r) {
            return r.value(QStringLiteral("__bank_rule_id")).toInt(-2) == id;
        });
        if (found == rules.end())
            throw AppError(QStringLiteral("Pravilo više nije dostupno."));
        *found = result;
    } else {
        // An inserted rule goes before the one that was selected: with A and B and the selection
        // on B the result is A, new, B. In any other mode, or when that neighbour is gone, the
        // search returns end() and the rule is appended.
        const auto at = std::find_if(rules.begin(), rules.end(), [&](const QJsonObject& r) {
            return mode == u"insert" && !before.isUndefined() && r.value(QStringLiteral("__bank_rule_id")) == before;
        });
        rules.insert(at, result);
    }
    m_error.clear();
    markDirty(m_scope);
    // The position in the filtered list may have moved, so the saved rule is found again by id and
    // the selection and side panel are put on it.
    const QList<QJsonObject> shown = visibleRules();
    for (int i = 0; i < shown.size(); ++i) {
        if (shown[i].value(QStringLiteral("__bank_rule_id")).toInt(-2) == id)
            select(i);
    }
}

void BankItemRulesDialog::deleteRow(const QJsonObject& row)
{
    if (!canSave())
        throw AppError(QStringLiteral("Nemate pravo brisanja pravila."));
    const QJsonValue id = row.value(QStringLiteral("__bank_rule_id"));
    // Removes the rule from memory; the service learns of it when save() sends the scope's whole
    // list.
    m_rules[m_scope].removeIf([&](const QJsonObject& r) { return r.value(QStringLiteral("__bank_rule_id")) == id; });
    // The id may belong to the rule just removed. Until select() sets another one, the side panel
    // has no rule and stays disabled.
    m_selectedId = -1;
    markDirty(m_scope);
}

void BankItemRulesDialog::showScope(const QString& scope)
{
    // A row still open in the grid belongs to the scope on display, so no switch happens under it.
    // Changes already taken into m_rules stay there when the scope is left, and the next save()
    // sends them too.
    if (m_busy || m_table->isRowEditing())
        return;
    m_scope = scope;
    m_selectedId = -1;
    m_selectedIndex = 0;
    m_gridWorking = false;
    sourceDefaults();
    redraw();
    select(0);
}

// Saves the changed scopes and, with close set, leaves with an answer. The grid's open edit is
// finished first, then every changed rule set is checked, then the scopes are sent one after the
// other.
QCoro::Task<void> BankItemRulesDialog::save(bool close)
{
    QPointer<BankItemRulesDialog> self(this);
    if (m_busy)
        co_return;
    // An edit still open in the grid has to reach m_rules before the scopes are compared. When the
    // grid cannot finish it, nothing is saved and the dialog stays as it is.
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished)
        co_return;
    begin();
    QString failure;
    try {
        if (m_session.firmReadOnly)
            throw AppError(QStringLiteral("Firma je otvorena samo za pregled."));
        // Every changed scope passes its checks before anything is written.
        QHash<QString, QList<QJsonObject>> checked;
        QStringList changed;
        for (const QString& scope : kScopes) {
            if (!scopeChanged(scope))
                continue;
            if (!m_canSave.value(scope))
                throw AppError(QStringLiteral("Nemate pravo izmene pravila."));
            QList<QJsonObject> rules;
            for (const QJsonObject& rule : m_rules.value(scope)) {
                // The service gets the scope's complete list, including rules of other accounts.
                // Those go back as they were read, so a fault in one of them does not stop the
                // saving of this account's rules.
                const bool own = bankSameAccount(m_account, valueText(rule.value(QStringLiteral("account"))));
                rules.append(own ? validated(rule) : rule);
            }
            checked.insert(scope, rules);
            changed.append(scope);
        }
        // The checked forms replace the edited ones after all scopes have passed; a failed check
        // leaves both scopes as the user typed them.
        for (const QString& scope : changed)
            m_rules[scope] = checked.value(scope);
        const AutoPostingRepository repository(m_session, QStringLiteral("BANK"));
        for (const QString& scope : changed) {
            ZuvRecord arguments = apMap();
            arguments->set(QStringLiteral("scope"), scope);
            arguments->set(QStringLiteral("section"), QStringLiteral("BANK"));
            arguments->set(QStringLiteral("values"), apFromJson(QJsonObject{{"recognition", cleanRules(scope)}}));
            arguments->set(QStringLiteral("revision"), ZuvValue(static_cast<long long>(m_revision.value(scope))));
            const ZuvRecord reply = co_await repository.call(QStringLiteral("settings/save"), arguments);
            if (!self)
                co_return;
            // Revision and stored text are brought up to date after each reply, not at the end. If
            // USER is saved and FIRM then fails, the next attempt finds USER unchanged and sends
            // FIRM alone.
            const QJsonObject document = apToJson(apGet(reply, u"document")).toObject();
            // A reply without a revision is taken as one step on: 4 becomes 5.
            m_revision[scope] = document.value(QStringLiteral("revision")).toInteger(m_revision.value(scope) + 1);
            m_storedText[scope] = compact(cleanRules(scope));
            m_rulesChanged = true;
        }
        if (close) {
            QJsonObject answer{{"rules_changed", m_rulesChanged}};
            // A matched document leaves the dialog by this way alone: the answers of cancel() and
            // mayClose() do not contain it.
            if (m_choice)
                answer.insert(QStringLiteral("choice"), *m_choice);
            *m_answer = answer;
            // mayClose() refuses while m_busy is set, so the flag is lowered before leaving. The
            // return passes over finish(), which would redraw a dialog that is closing.
            m_busy = false;
            leave();
            co_return;
        }
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (!self)
        co_return;
    finish(failure);
    // finish() has rebuilt the table; the selection is restored by position and held within the
    // list, so index 3 with two rules left becomes 1.
    if (failure.isEmpty() && !visibleRules().isEmpty())
        select(std::clamp(m_selectedIndex, 0, int(visibleRules().size()) - 1));
}

// Asks for the data NBS has on the item's account and shows the reply as text, without touching
// the rules. The busy state ends before the answer opens, so the buttons are ready again when it
// closes.
QCoro::Task<void> BankItemRulesDialog::checkAtNbs()
{
    QPointer<BankItemRulesDialog> self(this);
    if (m_busy)
        co_return;
    begin();
    QString failure;
    QJsonObject answer;
    try {
        server::NbsCompanyQuery query;
        query.racun = m_account;
        query.preserveSourceValues = true;
        const server::ApiClient api(m_session.workServerUrl);
        QFuture<QJsonObject> reading = api.nbsCompany(m_session.token, query);
        answer = co_await zuvAwaited(reading);
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (!self)
        co_return;
    finish(failure);
    if (!failure.isEmpty())
        co_return;
    auto* shown = new QDialog(this);
    shown->setObjectName(QStringLiteral("bankNbsAnswer"));
    shown->setWindowTitle(QStringLiteral("Provera kod NBS"));
    shown->resize(640, 480);
    auto* layout = new QVBoxLayout(shown);
    auto* text = new QPlainTextEdit(shown);
    text->setReadOnly(true);
    // Indented by two spaces a level (the JSON writer indents by four).
    QStringList lines = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Indented)).split(u'\n');
    for (QString& line : lines) {
        qsizetype blanks = 0;
        while (blanks < line.size() && line.at(blanks) == u' ')
            ++blanks;
        // Cuts half of the leading blanks: with 8 of them mid(4) drops four and leaves four.
        line = line.mid(blanks - blanks / 2);
    }
    text->setObjectName(QStringLiteral("bankNbsText"));
    text->setPlainText(lines.join(u'\n').trimmed());
    layout->addWidget(text, 1);
    auto* close = new QPushButton(QStringLiteral("Zatvori"), shown);
    close->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, shown, &QDialog::accept);
    const auto read = [](QDialog&) { return true; };
    co_await bankShowModal<bool>(shown, read);
}

// Starts work that finish() must end; in between the controls are disabled and an earlier error is
// gone from view.
void BankItemRulesDialog::begin()
{
    m_busy = true;
    m_error.clear();
    redraw();
}

// An empty text clears the error line. The order matters: redraw() enables the buttons once m_busy
// is down, and bankKeepKeyboard() passes over disabled widgets, so it would find none if it came
// first.
void BankItemRulesDialog::finish(const QString& failure)
{
    m_error = failure;
    m_busy = false;
    redraw();
    // An open question is answered first; else the rules are kept and the dialog left.
    bankKeepKeyboard(this, {m_question ? m_match : nullptr, m_saveClose, m_cancel});
}

// Edits not yet saved are dropped. What was already written, by an earlier save or by adding an
// account to a partner, is still reported through the answer.
void BankItemRulesDialog::cancel()
{
    if (m_busy)
        return;
    if (m_rulesChanged)
        *m_answer = QJsonObject{{"rules_changed", true}};
    leave();
}

void BankItemRulesDialog::leave()
{
    // The surface's result says just whether there is an answer; the answer itself is read from
    // m_answer.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(m_answer->has_value() ? QVariant(true) : QVariant());
}

// Asked when the frame's own close is used, which does not pass through cancel(). It refuses
// during work and otherwise reports written changes the same way. An answer that save() has
// already set is left alone, as it may carry the matched document.
bool BankItemRulesDialog::mayClose()
{
    if (m_busy)
        return false;
    if (m_rulesChanged && !m_answer->has_value())
        *m_answer = QJsonObject{{"rules_changed", true}};
    return true;
}

void BankItemRulesDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Accepted even when the button cannot be pressed, so that Enter during work does not
        // travel on to a parent.
        event->accept();
        if (!m_busy && m_saveClose->isEnabled())
            m_saveClose->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sets the widgets from the members, so code that changes the state calls this instead of touching
// single widgets. The table is built anew each time, with the present rights and rules.
void BankItemRulesDialog::redraw()
{
    m_progress->setRunning(m_busy);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_userScope->setChecked(m_scope == u"USER");
    m_firmScope->setChecked(m_scope == u"FIRM");
    for (QPushButton* b : {m_nbs, m_userScope, m_firmScope, m_cancel, m_saveClose, m_match})
        b->setEnabled(!m_busy);
    // Adding an account writes to the partner's card and not to the rules, so it depends on the
    // firm being writable and not on the right to save a scope.
    m_link->setEnabled(!m_busy && !m_session.firmReadOnly);
    m_table->setEnabled(!m_busy);
    rebuildTable();
    redrawSide();
}

QLineEdit* BankItemRulesDialog::input(const QString& key) const
{
    return m_inputs.value(key);
}

// Points into m_rules of the present scope, so it holds until that list changes; sideChanged()
// uses it at once and does not keep it. Null when nothing is selected or the rule is gone.
QJsonObject* BankItemRulesDialog::selectedRulePointer()
{
    if (m_selectedId < 0)
        return nullptr;
    for (QJsonObject& rule : m_rules[m_scope]) {
        if (rule.value(QStringLiteral("__bank_rule_id")).toInt(-2) == m_selectedId)
            return &rule;
    }
    return nullptr;
}

std::optional<QJsonObject> BankItemRulesDialog::selectedRule() const
{
    for (const QJsonObject& rule : m_rules.value(m_scope)) {
        if (m_selectedId >= 0 && rule.value(QStringLiteral("__bank_rule_id")).toInt(-2) == m_selectedId)
            return rule;
    }
    return std::nullopt;
}

// While a grid row is being edited the side panel mirrors it and is locked, so that a rule is not
// changed from two places at once.
bool BankItemRulesDialog::canEditSide() const
{
    return canSave() && selectedRule().has_value() && !m_gridWorking;
}

// A row under edit is not in m_rules until saveRow() takes it, so it is compared field by field
// with the selected rule. A new row counts as a change from the start, even with nothing typed.
bool BankItemRulesDialog::hasChanges() const
{
    if (scopeChanged(QStringLiteral("USER")) || scopeChanged(QStringLiteral("FIRM")))
        return true;
    const std::optional<ZuvTableRow>& working = m_table->workingRow();
    if (!working)
        return false;
    if (working->contains(QStringLiteral("__ZUV_CREATE_MODE")))
        return true;
    const std::optional<QJsonObject> rule = selectedRule();
    for (const char* key : {"ledger", "partner", "payment_code", "reference", "description", "collective"}) {
        if (working->value(QLatin1String(key)).toString() != (rule ? valueText(rule->value(QLatin1String(key))) : QString()))
            return true;
    }
    return false;
}

// The index is one of visibleRules(). A negative one becomes 0, and one past the end clears the
// selection and shows the item's own data.
void BankItemRulesDialog::select(int index)
{
    const QList<QJsonObject> shown = visibleRules();
    m_selectedIndex = std::max(0, index);
    if (m_selectedIndex >= shown.size()) {
        m_selectedId = -1;
        sourceDefaults();
        return;
    }
    m_selectedId = shown[m_selectedIndex].value(QStringLiteral("__bank_rule_id")).toInt(-1);
    fillInputs(shown[m_selectedIndex]);
}

// Shows the item's account and partner where no rule is selected; the item's partner_code comes
// before its suggested_partner. The other inputs come out empty, since fillInputs() reads a
// missing key as empty text.
void BankItemRulesDialog::sourceDefaults()
{
    const QString partner = valueText(m_item.value(QStringLiteral("partner_code")));
    fillInputs(QJsonObject{{"ledger", m_item.value(QStringLiteral("account"))},
                           {"partner", partner.isEmpty() ? m_item.value(QStringLiteral("suggested_partner")) : QJsonValue(partner)}});
}

// Filling the inputs is no edit.
void BankItemRulesDialog::fillInputs(const QJsonObject& values)
{
    // setChecked() emits toggled when the state changes. Without the flag that would run
    // sideChanged() in the middle of the filling.
    m_filling = true;
    for (auto it = m_inputs.begin(); it != m_inputs.end(); ++it)
        it.value()->setText(valueText(values.value(it.key())));
    m_collective->setChecked(valueText(values.value(QStringLiteral("collective"))) == u"*");
    m_filling = false;
    redrawSide();
}

// Writes all inputs into the selected rule with every keystroke, without checking them;
// validated() does that on saving. The check box is stored as "*" or as empty text.
void BankItemRulesDialog::sideChanged()
{
    QJsonObject* rule = selectedRulePointer();
    if (m_filling || !canEditSide() || !rule)
        return;
    for (auto it = m_inputs.begin(); it != m_inputs.end(); ++it)
        rule->insert(it.key(), it.value()->text());
    rule->insert(QStringLiteral("collective"), m_collective->isChecked() ? QStringLiteral("*") : QString());
    rebuildTable();
    redrawSide();
}

void BankItemRulesDialog::redrawSide()
{
    const bool editable = canEditSide();
    for (QLineEdit* edit : std::as_const(m_inputs))
        edit->setEnabled(editable);
    for (QWidget* button : std::as_const(m_sideButtons))
        button->setEnabled(editable);
    m_collective->setEnabled(editable);
    // Tied to changes and not to an editable side panel: changes in a grid row or in the other
    // scope can be saved with no rule selected here.
    m_saveSide->setEnabled(canSave() && hasChanges());
    for (auto it = m_names.begin(); it != m_names.end(); ++it)
        it.value()->setText(nameBeside(it.key()));
}

// Finds the name for the code now typed, or empty text when it is unknown. For a partner the
// account decides the list: with an empty amg it is s_pp, otherwise the rows of s_sub whose tip
// equals that amg.
QString BankItemRulesDialog::nameBeside(const QString& key) const
{
    const auto field = [](const QVariantMap& row, const char* lower) {
        // Rows may carry their column names in lower or in upper case; the lower one is tried
        // first.
        const QVariant v = row.contains(QLatin1String(lower)) ? row.value(QLatin1String(lower)) : row.value(QString::fromLatin1(lower).toUpper());
        return v.toString();
    };
    const auto rowOf = [&](const QString& table, const QString& code, const QString& tip = QString()) -> std::optional<QVariantMap> {
        for (const QVariantMap& row : m_codeLists.value(table)) {
            // The default argument is a null string, which switches the group test off.
            if (ZuvSifarnik::rowCode(row) == code && (tip.isNull() || field(row, "tip").trimmed() == tip))
                return row;
        }
        return std::nullopt;
    };
    const QString ledger = m_inputs.value(QStringLiteral("ledger"))->text();
    if (key == u"ledger") {
        const std::optional<QVariantMap> account = rowOf(QStringLiteral("s_kp"), ledger);
        return account ? field(*account, "naziv").trimmed() : QString();
    }
    const QString code = m_inputs.value(QStringLiteral("partner"))->text();
    if (code.isEmpty())
        return {};
    const std::optional<QVariantMap> account = rowOf(QStringLiteral("s_kp"), ledger);
    const QString amg = account ? field(*account, "amg").trimmed() : QString();
    const std::optional<QVariantMap> row = amg.isEmpty() ? rowOf(QStringLiteral("s_pp"), code) : rowOf(QStringLiteral("s_sub"), code, amg);
    return row ? field(*row, "naziv").trimmed() : QString();
}

QCoro::Task<std::optional<QString>> BankItemRulesDialog::codeFor(QString key, QString text, QString ledger)
{
    // The lists may be missing if their first loading failed, so they are tried once more here. An
    // empty text needs no list.
    if (!text.isEmpty() && m_codeLists.isEmpty())
        co_await loadCodeLists();
    co_return storedCode(key, text, ledger);
}

// Three outcomes: the code as the list stores it, an empty text when none was given, or nothing
// when the code is unknown or fits several. A partner whose account is not in the chart throws
// instead, since its list cannot be determined.
std::optional<QString> BankItemRulesDialog::storedCode(const QString& key, const QString& text, const QString& ledger) const
{
    if (text.isEmpty())
        return text;
    const auto field = [](const QVariantMap& row, const char* lower) {
        return (row.contains(QLatin1String(lower)) ? row.value(QLatin1String(lower)) : row.value(QString::fromLatin1(lower).toUpper())).toString();
    };
    // The exact code, else the one code that reads the same without its padding.
    const auto resolve = [](const QList<QVariantMap>& rows, const QString& typed) -> std::optional<QString> {
        // Typed "5" finds the stored "    5" through its trimmed form. Were "5    " stored as
        // well, two codes would fit and neither would be taken. An exact match ends the search at
        // once.
        QStringList loose;
        for (const QVariantMap& row : rows) {
            const QString code = ZuvSifarnik::rowCode(row);
            if (code == typed)
                return code;
            if (code.trimmed() == typed.trimmed() && !loose.contains(code))
                loose.append(code);
        }
        return loose.size() == 1 ? std::optional<QString>(loose[0]) : std::nullopt;
    };
    const QList<QVariantMap> accounts = m_codeLists.value(QStringLiteral("s_kp"));
    if (key == u"ledger")
        return resolve(accounts, text);
    // Blanks alone mean no partner, which is settled before the account is looked up.
    if (text.trimmed().isEmpty())
        return QString();
    std::optional<QVariantMap> account;
    for (const QVariantMap& row : accounts) {
        if (ZuvSifarnik::rowCode(row) == ledger.trimmed() || ZuvSifarnik::rowCode(row).trimmed() == ledger.trimmed())
            account = row;
    }
    if (!account)
        throw AppError(QStringLiteral("Konto ne postoji u kontnom planu."));
    const QString amg = field(*account, "amg").trimmed();
    if (amg.isEmpty())
        return resolve(m_codeLists.value(QStringLiteral("s_pp")), text);
    // Narrowed to the account's own group first, so that the same code in another group is neither
    // found nor makes the match ambiguous.
    QList<QVariantMap> group;
    for (const QVariantMap& row : m_codeLists.value(QStringLiteral("s_sub"))) {
        if (field(row, "tip").trimmed() == amg)
            group.append(row);
    }
    return resolve(group, text);
}

// Sees the keys of the side inputs before the inputs do. F2 opens the picker for the two code
// fields, and Enter is consumed here to move on to the next field; passed on, it would reach
// keyPressEvent() and press "Zapamti i izađi".
bool BankItemRulesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        for (auto it = m_inputs.begin(); it != m_inputs.end(); ++it) {
            if (it.value() != watched)
                continue;
            const bool code = it.key() == u"ledger" || it.key() == u"partner";
            if (key->key() == Qt::Key_F2 && code) {
                pick(it.key());
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                enterIn(it.key());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Completes the field on Enter: a code is brought to its stored form, then the focus moves on. The
// key is a copy because the coroutine can still be waiting when eventFilter() has returned.
QCoro::Task<void> BankItemRulesDialog::enterIn(QString key)
{
    QPointer<BankItemRulesDialog> self(this);
    QLineEdit* edit = m_inputs.value(key);
    if (!edit || !canEditSide())
        co_return;
    if (key == u"ledger" || key == u"partner") {
        std::optional<QString> code;
        try {
            auto codeForTask = codeFor(key, edit->text(), m_inputs.value(QStringLiteral("ledger"))->text());
            code = co_await codeForTask;
        } catch (const std::exception& e) {
            if (self) {
                m_error = zuvErrorText(e);
                redraw();
            }
            co_return;
        }
        if (!self)
            co_return;
        // An unknown or ambiguous code opens the picker, which writes its own choice, so the focus
        // stays where it is.
        if (!code) {
            co_await pick(key);
            co_return;
        }
        edit->setText(*code);
    }
    // setText() does not emit textEdited, so the new code has to be written to the rule by hand.
    sideChanged();
    focusNextChild();
}

QCoro::Task<void> BankItemRulesDialog::pick(QString key)
{
    QPointer<BankItemRulesDialog> self(this);
    QLineEdit* edit = m_inputs.value(key);
    if (!edit || !canEditSide())
        co_return;
    ZuvSifarnikOpenOptions options;
    options.initialCode = edit->text();
    // Which partner codes are valid depends on the account, so the picker is given the ledger as
    // well.
    if (key == u"partner")
        options.accountCode = m_inputs.value(QStringLiteral("ledger"))->text();
    std::optional<QVariantMap> row;
    try {
        const SifarnikRepository repository(m_session);
        const QString table = key == u"ledger" ? QStringLiteral("s_kp") : QStringLiteral("s_pp");
        row = co_await ZuvSifarnik::open(this, repository, table, options);
    } catch (const std::exception&) {
        // A picker that cannot open changes nothing.
        co_return;
    }
    if (!self || !row)
        co_return;
    edit->setText(ZuvSifarnik::rowCode(*row));
    sideChanged();
    // Ends in redrawSide(), which puts the name of the picked code beside the input.
    co_await loadCodeLists();
}

// Copies the item's value in full. A reference of 24 characters lands in the input as it is, and
// its length is checked in validated() against the limit of 20.
void BankItemRulesDialog::takeSource(const QString& key)
{
    if (!canEditSide())
        return;
    QString value = valueText(m_item.value(key));
    if (key == u"reference" && value.isEmpty())
        value = valueText(m_item.value(QStringLiteral("posting_document")));
    m_inputs.value(key)->setText(value);
    sideChanged();
}

void BankItemRulesDialog::matchDocument()
{
    if (m_busy || !m_question)
        return;
    BankItemMatchingDialog* matching = openBankItemMatching(this, *m_question);
    // Taken as the matching closes, before the keyboard is back on these buttons: "Zapamti i
    // izađi" pressed at once carries it.
    const std::shared_ptr<std::optional<QJsonObject>> answer = matching->answerHolder();
    connect(ZuvDialogSurface::of(matching), &ZuvDialogSurface::finished, this, [this, answer] {
        // Closing the matching without a selection keeps the choice made earlier, if there was
        // one.
        if (answer->has_value())
            m_choice = *answer;
    });
}

QCoro::Task<void> BankItemRulesDialog::linkAccount()
{
    QPointer<BankItemRulesDialog> self(this);
    if (m_busy || m_session.firmReadOnly)
        co_return;
    begin();
    QString failure;
    try {
        co_await linkNow();
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    // linkNow() may have left a message in m_error without throwing, for a partner that already
    // has the account. It is handed back to finish(), which would otherwise clear it.
    if (self && m_busy)
        finish(failure.isEmpty() ? m_error : failure);
}

// The steps of "Dodaj račun partneru"; "Partner već ima ovaj račun." is said, not failed.
QCoro::Task<void> BankItemRulesDialog::linkNow()
{
    // Checks come before questions: the account must use partners and the user must have the right
    // before the picker opens. A plain return means that the user gave up or the dialog is gone; a
    // throw is shown by linkAccount().
    QPointer<BankItemRulesDialog> self(this);
    const SifarnikRepository repository(m_session);
    auto subanalyticTargetTask = ZuvSifarnik::subanalyticTarget(repository, m_inputs.value(QStringLiteral("ledger"))->text());
    const ZuvAccountSubanalytic target = co_await subanalyticTargetTask;
    if (!target.usesPartners())
        throw AppError(QStringLiteral("Konto koristi grupu subanalitike ") + target.amgCode.trimmed() + QStringLiteral(". Račun se ovde ne dodaje u S_PP."));
    if (m_session.firmReadOnly)
        throw AppError(QStringLiteral("Firma je otvorena samo za pregled."));
    const server::SifarniciApiClient api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
    auto sifarniciPermissionsReply = zuvAwaited(api.sifarniciPermissions(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
    const QJsonObject rights = co_await sifarniciPermissionsReply;
    if (!self)
        co_return;
    // Compared with true and not merely converted, so a missing right or a value of another type
    // counts as refused.
    if (rights.value(QStringLiteral("can_edit")) != QJsonValue(true) || rights.value(QStringLiteral("direct_zuv")) != QJsonValue(true))
        throw AppError(QStringLiteral("Nemate pravo izmene partnera."));
    ZuvSifarnikPickerOptions options;
    options.initialCode = m_inputs.value(QStringLiteral("partner"))->text();
    const std::optional<QVariantMap> chosen =
        co_await openSifarnikPicker(this, QStringLiteral("partneri"), m_session, QStringLiteral("Dodaj račun partneru"), options);
    if (!self || !chosen)
        co_return;
    const QString code = ZuvSifarnik::rowCode(*chosen);
    // The card is sent back whole, so it is built from the full row in the local list and not from
    // the picker's row. Exactly one row must carry the code; none or two stop the change.
    QList<QVariantMap> rows;
    auto loadRowsReply = zuvAwaited(repository.loadRows(QStringLiteral("s_pp")));
    const QList<QVariantMap> partners = co_await loadRowsReply;
    for (const QVariantMap& row : partners) {
        if (row.value(QStringLiteral("sifra")).toString() == code)
            rows.append(row);
    }
    if (!self)
        co_return;
    if (rows.size() != 1)
        throw AppError(QStringLiteral("Ponovo učitajte izabranog partnera pre izmene računa."));
    // The card's fields as the list holds them; the local copy's own bookkeeping stays here.
    QJsonObject partner = QJsonObject::fromVariantMap(rows[0]);
    partner.remove(QStringLiteral("raw_json"));
    const QStringList fields{QStringLiteral("zirorac"), QStringLiteral("zirorac2"), QStringLiteral("zirorac3")};
    for (const QString& f : fields) {
        // Looked for in all three fields before a free one is sought, and also in another spelling
        // of the same account, so that it is not entered twice.
        if (bankSameAccount(m_account, valueText(partner.value(f)))) {
            m_error = QStringLiteral("Partner već ima ovaj račun.");
            co_return;
        }
    }
    QString field;
    // The first blank field in order is used: with zirorac filled and zirorac2 blank it is
    // zirorac2. When all three are filled, the user chooses which one to overwrite.
    for (const QString& f : fields) {
        if (field.isEmpty() && valueText(partner.value(f)).trimmed().isEmpty())
            field = f;
    }
    if (field.isEmpty()) {
        field = co_await bankChooseAccountField(this, partner);
        if (!self || field.isEmpty())
            co_return;
    }
    partner.insert(field, m_account);
    server::SifarnikSaveOptions save;
    save.key = QJsonObject{{"sifra", code}};
    save.preserveSourceCode = true;
    auto sifarniciSaveReply = zuvAwaited(api.sifarniciSave(QStringLiteral("partneri"), m_session.firmId(), m_session.displayPosGod(), partner,
                                          m_session.bearerToken(), save));
    co_await sifarniciSaveReply;
    if (!self)
        co_return;
    // Set as soon as the card is saved and before the synchronisation, so the change is reported
    // on closing even if the lines below fail.
    m_rulesChanged = true;
    AutoPostingRepository(m_session, QStringLiteral("BANK")).refreshDictionaries();
    auto syncTableReply = zuvAwaited(repository.syncTable(QStringLiteral("s_pp"), true));
    co_await syncTableReply;
    if (!self)
        co_return;
    m_filling = true;
    m_inputs.value(QStringLiteral("partner"))->setText(code);
    m_filling = false;
}

// Gives the grid its columns, rights, callbacks and rows from the present state. The callbacks
// hold a QPointer and not the dialog itself, since the grid may call one after the dialog is gone.
void BankItemRulesDialog::rebuildTable()
{
    QPointer<BankItemRulesDialog> self(this);
    ZuvTableConfig config;
    const auto column = [self](const char* key, const char* title, double width) {
        ZuvTableColumn c = bankColumn(key, title, width);
        c.editable = true;
        // Returns the text of the problem, or nothing to accept the cell. Length and presence are
        // checked without waiting; only a ledger or partner goes on to the code lists, where a
        // typed "5" may become "    5".
        c.onCommit = [self](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (const std::optional<QString> problem = bankRuleCellProblem(key, value.toString()))
                co_return problem;
            if (key != u"ledger" && key != u"partner")
                co_return std::nullopt;
            // The grid keeps the stored form of a code.
            std::optional<QString> code;
            try {
                if (self) {
                    const QString typed = value.toString();
                    const QString ledger = row.value(QStringLiteral("ledger")).toString();
                    QCoro::Task<std::optional<QString>> finding = self->codeFor(key, typed, ledger);
                    code = co_await finding;
                }
            } catch (const std::exception& e) {
                co_return zuvErrorText(e);
            }
            if (!code)
                co_return QStringLiteral("Šifra ne postoji u odgovarajućem šifarniku. Izbor: F2.");
            row.insert(key, *code);
            co_return std::nullopt;
        };
        if (QLatin1String(key) == u"ledger" || QLatin1String(key) == u"partner") {
            c.lookup = [self](QWidget* anchor, ZuvTableRow& row, QString key, QString text) -> QCoro::Task<ZuvLookupAnswer> {
                ZuvSifarnikOpenOptions options;
                options.initialCode = text;
                if (key == u"partner")
                    options.accountCode = row.value(QStringLiteral("ledger")).toString();
                if (!self)
                    co_return std::nullopt;
                const SifarnikRepository repository(self->m_session);
                const QString table = key == u"ledger" ? QStringLiteral("s_kp") : QStringLiteral("s_pp");
                const std::optional<QVariantMap> chosen = co_await ZuvSifarnik::open(anchor, repository, table, options);
                if (!chosen)
                    co_return std::nullopt;
                co_return ZuvLookupResult::plain(ZuvSifarnik::rowCode(*chosen));
            };
        }
        return c;
    };
    // Built apart from the other columns, without a commit handler: the value is changed through
    // the side panel's check box. "*" reads "Da" and anything else "Ne".
    ZuvTableColumn collective;
    collective.key = QStringLiteral("collective");
    collective.title = QStringLiteral("Zbirni");
    collective.width = 70;
    collective.format = [](const QVariant& v) { return std::optional<QString>(v.toString() == u"*" ? QStringLiteral("Da") : QStringLiteral("Ne")); };
    // Within the rules' three fifths of the dialog, "Zbirni" in sight.
    config.columns = {column("ledger", "Konto", 100),   column("partner", "Partner", 90), column("payment_code", "Šif. pl.", 70),
                      column("reference", "Br. dok.", 140), column("description", "Opis", 180), collective};
    config.allowInsert = canSave();
    config.allowDelete = canSave();
    config.rowEditable = [self](const ZuvTableRow&) { return std::optional<bool>(self && self->canSave()); };
    config.readOnlyMessage = QStringLiteral("Nemate pravo izmene pravila.");
    config.newRowDefaults = [self]() {
        ZuvTableRow row;
        if (!self)
            return row;
        row.insert(QStringLiteral("account"), self->m_account);
        row.insert(QStringLiteral("comment"), QString());
        row.insert(QStringLiteral("collective"), QString());
        // A new row has its id before it is saved, so saveRow() can find it again afterwards and
        // select it.
        row.insert(QStringLiteral("__bank_rule_id"), self->m_nextId++);
        const QList<QJsonObject> shown = self->visibleRules();
        const int at = self->m_table->selectedIndex();
        if (at >= 0 && at < shown.size())
            row.insert(QStringLiteral("__bank_before_id"), shown[at].value(QStringLiteral("__bank_rule_id")).toInt());
        return row;
    };
    ZuvTableParams params;
    params.controller = m_controller;
    params.editable = canSave();
    params.selectedIndex = m_selectedIndex;
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            self->saveRow(objectOf(stored), objectOf(edited));
        co_return;
    };
    params.onDeleteRow = [self](ZuvTableRow row) -> QCoro::Task<void> {
        if (self)
            self->deleteRow(objectOf(row));
        co_return;
    };
    params.onSelectionChanged = [self](int index) {
        if (self && !self->m_filling)
            self->select(index);
    };
    params.onWorkingRowChanged = [self](const std::optional<ZuvTableRow>& row) {
        const std::optional<QJsonObject> working = row ? std::optional<QJsonObject>(objectOf(*row)) : std::nullopt;
        // After the current frame: the grid is still inside its own change.
        QTimer::singleShot(0, self, [self, working] {
            if (!self)
                return;
            // Once the grid has no row under edit, the panel returns to the selected rule as it is
            // stored, and the values of an abandoned edit disappear.
            self->m_gridWorking = working.has_value();
            if (working)
                self->fillInputs(*working);
            else if (const std::optional<QJsonObject> rule = self->selectedRule())
                self->fillInputs(*rule);
            self->redrawSide();
        });
    };
    QList<ZuvTableRow> rows;
    // In the order of visibleRules(), so that an index reported by the grid can go straight to
    // select().
    for (const QJsonObject& rule : visibleRules())
        rows.append(ZuvTableRow(rule.toVariantMap()));
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

// Shows the dialog and starts reading its rules. It relies on showZuvDialog() having run the
// builder by the time it returns, since made is used right after.
BankItemRulesDialog* openBankItemRules(QWidget* parent, AppSession session, QJsonObject item, std::optional<QJsonObject> question)
{
    BankItemRulesDialog* made = nullptr;
    ZuvDialogOptions options;
    // A press beside the dialog does not close it, so edits are not lost by a stray click.
    options.barrierDismissible = false;
    showZuvDialog(
        parent,
        [&](ZuvDialogSurface* surface) -> QWidget* {
            // The arguments are moved out, so the builder can run just once. The frame below takes
            // the session from the new dialog for the same reason.
            made = new BankItemRulesDialog(std::move(session), std::move(item), std::move(question));
            QPointer<BankItemRulesDialog> form(made);
            // Esc that no control inside took: as "Odustani", swallowed while it works. Shift+Tab
            // from the first button goes round to "Zapamti i izađi".
            auto* frame = bankFrame(
                surface, made->session(), made,
                {QStringLiteral("bankItemRulesFrame"), QStringLiteral("bank.item_rules"),
                 QStringLiteral("Poveži sa tabelom za prepoznavanje računa"), QSizeF(1200, 660)},
                [form] {
                    if (form)
                        form->escape();
                },
                [form] { return !form || form->mayClose(); });
            return frame;
        },
        options);
    made->start();
    return made;
}

QCoro::Task<std::optional<QJsonObject>> showBankItemRules(QWidget* parent, AppSession session, QJsonObject item,
                                                          std::optional<QJsonObject> question)
{
    BankItemRulesDialog* form = openBankItemRules(parent, std::move(session), std::move(item), std::move(question));
    // Fetched before the wait, as the dialog may be deleted by the time the coroutine goes on. An
    // empty answer means that it was left with nothing written; after "Zapamti i izađi" there is a
    // value even when no rule changed.
    const std::shared_ptr<std::optional<QJsonObject>> answer = form->answerHolder();
    QCoro::Task<QVariant> closing = zuvDialogResult(ZuvDialogSurface::of(form));
    co_await std::move(closing);
    co_return *answer;
}

} // namespace zuv
