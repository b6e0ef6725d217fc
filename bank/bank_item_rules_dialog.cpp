/*
 * Loads the bank recognition rules of both scopes, lets the grid edit the ones that belong to one
 * account, and writes changed scopes back to the server. Grid saves and deletes alter just the
 * lists in memory, which save() compares with the text stored at the last load or write to find
 * what to send. Loading, saving and the NBS query each hold m_busy while they wait, which blocks
 * the buttons and the grid. redraw() derives the whole view from the members, so state is changed
 * first and redrawn afterwards.
 */
#include "bank/bank_item_rules_dialog.h"

#include "app/server/admin_requests.h"
#include "app/server/api_client.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_repository.h"
#include "bank/bank_dialog_support.h"
#include "bank/readers/bank_statement.h"
#include "ui/desktop/zuv_awaited.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <QCloseEvent>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The order counts for writing: a save that changes both scopes sends USER first, then FIRM.
const QStringList kScopes{QStringLiteral("USER"), QStringLiteral("FIRM")};

// One limit serves two checks that word their message differently: the cell check speaks with
// title, validated() with name.
struct Limit
{
    const char* key;
    const char* title;
    const char* name;
    // Compared with QString::size() of the untrimmed text, so blanks count; a text of exactly this
    // length passes.
    int maximum;
};

// Grid titles for the cell checks; names of the whole-rule check.
const Limit kLimits[] = {{"ledger", "Konto", "ledger", 8},
                         {"partner", "Partner", "partner", 5},
                         {"payment_code", "Šif. pl.", "payment_code", 3},
                         {"reference", "Br. dok.", "Uslov za broj dokumenta", 20},
                         {"description", "Opis", "description", 30}};

// A missing or null value becomes empty text and a number its digits, so 2020 and "2020" read
// alike to the checks that go through here.
QString valueText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : value.isUndefined() || value.isNull() ? QString() : value.toVariant().toString();
}

// Gives the text by which two rule lists are compared. QJsonObject keeps its keys sorted, so the
// order in which keys were inserted makes no difference, while the order of the rules does.
QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QJsonObject objectOf(const ZuvTableRow& row)
{
    return QJsonObject::fromVariantMap(row.toMap());
}

} // namespace

// Keys such as __bank_rule_id exist just for this dialog. Both the stored text and the text
// compared with it pass through here, so numbering the rules does not count as a change.
QJsonObject bankCleanRule(const QJsonObject& rule)
{
    QJsonObject clean;
    for (auto it = rule.begin(); it != rule.end(); ++it) {
        if (!it.key().startsWith(QStringLiteral("__")))
            clean.insert(it.key(), it.value());
    }
    return clean;
}

// Keys outside kLimits, such as "collective", pass unchecked. A ledger of 9 characters is refused
// with "Konto: najviše 8 znakova.", one of 8 passes, and one of blanks is caught by the second
// test.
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

// Identical text is accepted before normalising, so an account that cannot be normalised still
// matches itself. When normalising either side throws BankFormatError, the two count as different
// accounts.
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

// m_account reads m_item after the parameter was moved into it, which relies on m_item being
// declared before m_account in the class.
BankItemRulesDialog::BankItemRulesDialog(AppSession session, QJsonObject item, std::optional<QJsonObject> question, QWidget* parent)
    : BankDialog(parent)
    , m_session(std::move(session))
    , m_item(std::move(item))
    , m_question(std::move(question))
    , m_account(valueText(m_item.value(QStringLiteral("partner_account"))))
{
    setObjectName(QStringLiteral("bankItemRulesDialog"));
    setWindowTitle(QStringLiteral("Poveži sa tabelom za prepoznavanje računa"));
    resize(1100, 620);
    auto* layout = new QVBoxLayout(this);
    m_header = new QLabel(this);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_header);
    m_progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a running indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(6);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("bankItemRulesError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel);

    auto* actions = new QHBoxLayout;
    m_nbs = new QPushButton(QStringLiteral("Proveri kod NBS"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // this one when it has the focus.
    m_nbs->setAutoDefault(false);
    actions->addWidget(m_nbs);
    actions->addStretch(1);
    layout->addLayout(actions);
    connect(m_nbs, &QPushButton::clicked, this, [this] { checkAtNbs(); });

    auto* scopes = new QHBoxLayout;
    m_userScope = new QPushButton(QStringLiteral("Opšta pravila"), this);
    m_firmScope = new QPushButton(QStringLiteral("Firmina pravila"), this);
    for (QPushButton* b : {m_userScope, m_firmScope}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        scopes->addWidget(b);
    }
    scopes->addStretch(1);
    layout->addLayout(scopes);
    connect(m_userScope, &QPushButton::clicked, this, [this] { showScope(QStringLiteral("USER")); });
    connect(m_firmScope, &QPushButton::clicked, this, [this] { showScope(QStringLiteral("FIRM")); });

    m_controller = new ZuvTableController(this);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("bankItemRulesTable"));
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_saveClose = new QPushButton(QStringLiteral("Zapamti i izađi"), this);
    m_saveClose->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_saveClose);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_saveClose, &QPushButton::clicked, this, [this] { save(true); });

    // The item's reference is shown when it has one, otherwise its posting document.
    const QString reference = valueText(m_item.value(QStringLiteral("reference"))).isEmpty()
        ? valueText(m_item.value(QStringLiteral("posting_document")))
        : valueText(m_item.value(QStringLiteral("reference")));
    m_header->setText(QStringLiteral("Broj računa: ") + m_account + QStringLiteral("\nBroj dokumenta: ") + reference
                      + QStringLiteral("\nOpis: ") + valueText(m_item.value(QStringLiteral("description"))));
    // m_busy starts out true, so this first drawing shows the running bar over a disabled, empty
    // grid. load() comes last because its end redraws through the widgets created above.
    redraw();
    load();
}

BankItemRulesDialog::~BankItemRulesDialog() = default;

QString BankItemRulesDialog::headerText() const
{
    return m_header->text();
}

// Fills revision, right to save, rules and stored text for one scope after the other. The task is
// not awaited by the constructor, so a failure is caught here and ends up in the error label.
QCoro::Task<void> BankItemRulesDialog::load()
{
    QPointer<BankItemRulesDialog> self(this);
    QString failure;
    try {
        const QJsonObject reply = co_await bankFreshSettings(m_session);
        // The dialog may have been destroyed during the wait; touching a member without this check
        // would then use freed memory.
        if (!self)
            co_return;
        for (const QString& scope : kScopes) {
            const QJsonObject document = reply.value(scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm")).toObject();
            m_revision[scope] = document.value(QStringLiteral("revision")).toInteger();
            m_canSave[scope] = reply.value(scope == u"USER" ? QStringLiteral("can_save_user") : QStringLiteral("can_save_firm")).toBool();
            QList<QJsonObject> rules;
            for (const QJsonValue& value : reply.value(QStringLiteral("bank_recognition")).toObject().value(scope).toArray()) {
                if (!value.isObject())
                    throw AppError(QStringLiteral("Pravilo za prepoznavanje računa nije ispravno."));
                QJsonObject rule = value.toObject();
                // The number comes from one counter for both scopes, starting at 0, and lets a
                // grid row find its rule again after an edit, even when two rules have the same
                // content.
                rule.insert(QStringLiteral("__bank_rule_id"), m_nextId++);
                rules.append(rule);
            }
            m_rules[scope] = rules;
            // Taken from the list just stored and through the same cleaning as scopeChanged(), so
            // a freshly loaded scope compares as unchanged.
            m_storedText[scope] = compact(cleanRules(scope));
        }
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (self)
        finish(failure);
}

// List order is kept because newRowDefaults uses the grid's selected index as an index into this
// list.
QList<QJsonObject> BankItemRulesDialog::visibleRules() const
{
    QList<QJsonObject> shown;
    for (const QJsonObject& rule : m_rules.value(m_scope)) {
        if (bankSameAccount(m_account, valueText(rule.value(QStringLiteral("account")))))
            shown.append(rule);
    }
    return shown;
}

// Compares content and keeps no flag, so an edit taken back by hand makes the scope unchanged
// again. Saving a row without altering it can still count as a change, since validated() adds a
// missing "comment" or "collective" as empty text.
bool BankItemRulesDialog::scopeChanged(const QString& scope) const
{
    return compact(cleanRules(scope)) != m_storedText.value(scope);
}

// Answers for the shown scope. save() may write the other scope as well and therefore checks
// m_canSave for each changed scope itself.
bool BankItemRulesDialog::canSave() const
{
    return !m_busy && !m_session.firmReadOnly && m_canSave.value(m_scope);
}

// Includes the rules of other accounts, which the grid does not show: the list goes to the server
// as the scope's whole "recognition" value, so leaving them out would send a list without them.
QJsonArray BankItemRulesDialog::cleanRules(const QString& scope) const
{
    QJsonArray clean;
    for (const QJsonObject& rule : m_rules.value(scope))
        clean.append(bankCleanRule(rule));
    return clean;
}

// Nothing needs to be flagged, as scopeChanged() works out the difference from the lists; the grid
// just has to show the new state.
void BankItemRulesDialog::markDirty(const QString&)
{
    redraw();
}

// Works on a copy and throws at the first problem, so the caller's rule stays as it was. Lengths
// are measured before trimming: a ledger "2020" with five blanks around it has 9 characters and is
// refused, although 4 would remain.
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
    // The ledger is stored trimmed. A partner with text keeps its blanks, so a padded code such as
    // "    5" stays five characters long.
    checked.insert(QStringLiteral("ledger"), valueText(rule.value(QStringLiteral("ledger"))).trimmed());
    // A partner of blanks is no partner.
    if (valueText(rule.value(QStringLiteral("partner"))).trimmed().isEmpty())
        checked.insert(QStringLiteral("partner"), QString());
    // A rule found through normalising may spell the account differently; from here on it carries
    // the dialog's spelling.
    checked.insert(QStringLiteral("account"), m_account);
    for (const char* key : {"comment", "collective"}) {
        if (rule.value(QLatin1String(key)).isUndefined() || rule.value(QLatin1String(key)).isNull())
            checked.insert(QLatin1String(key), QString());
    }
    return checked;
}

// Replaces the rule with the same number, or inserts a new one when either version of the row
// carries a create mode. The right to save, the limits and the rule's existence are checked before
// the list is touched.
void BankItemRulesDialog::saveRow(const QJsonObject& stored, const QJsonObject& edited)
{
    if (!canSave())
        throw AppError(QStringLiteral("Nemate pravo izmene pravila."));
    QJsonObject result = validated(edited);
    QString mode = valueText(stored.value(QStringLiteral("__ZUV_CREATE_MODE")));
    if (mode.isEmpty())
        mode = valueText(edited.value(QStringLiteral("__ZUV_CREATE_MODE")));
    // Read before the loop below removes the key. The loop runs over keys(), a separate list, so
    // removing from result does not disturb it.
    const QJsonValue before = result.value(QStringLiteral("__bank_before_id"));
    for (const QString& key : result.keys()) {
        if (key.startsWith(QStringLiteral("__ZUV_")) || key == u"__bank_before_id")
            result.remove(key);
    }
    QList<QJsonObject>& rules = m_rules[m_scope];
    // The differing fallbacks, -1 here and -2 in the search, keep a row without a number from
    // matching a rule without one.
    const int id = result.value(QStringLiteral("__bank_rule_id")).toInt(-1);
    if (mode.isEmpty()) {
        const auto found = std::find_if(rules.begin(), rules.end(), [&](const QJsonObject& r) {
            return r.value(QStringLiteral("__bank_rule_id")).toInt(-2) == id;
        });
        if (found == rules.end())
            throw AppError(QStringLiteral("Pravilo više nije dostupno."));
        *found = result;
    } else {
        // Finds the rule the new one goes in front of. With rules 0, 1, 2, a new rule 3 and before
        // = 1 the order becomes 0, 3, 1, 2. For a mode other than "insert", or when no such rule
        // is found, the search ends at end() and the rule is appended.
        const auto at = std::find_if(rules.begin(), rules.end(), [&](const QJsonObject& r) {
            return mode == u"insert" && !before.isUndefined() && r.value(QStringLiteral("__bank_rule_id")) == before;
        });
        rules.insert(at, result);
    }
    m_error.clear();
    markDirty(m_scope);
}

// Removes by number and not by content, so a second rule with equal fields stays. The server
// learns of it at the next save().
void BankItemRulesDialog::deleteRow(const QJsonObject& row)
{
    if (!canSave())
        throw AppError(QStringLiteral("Nemate pravo brisanja pravila."));
    const QJsonValue id = row.value(QStringLiteral("__bank_rule_id"));
    m_rules[m_scope].removeIf([&](const QJsonObject& r) { return r.value(QStringLiteral("__bank_rule_id")) == id; });
    markDirty(m_scope);
}

// Refused while a row is being edited, because saveRow() writes into the list of m_scope: a row
// begun in one scope would end up in the other.
void BankItemRulesDialog::showScope(const QString& scope)
{
    if (m_busy || m_table->isRowEditing())
        return;
    m_scope = scope;
    redraw();
}

// Runs in three stages: the grid's open edit is finished, the changed scopes are checked, then
// they are written one by one. A failure in the later stages keeps the dialog open with its
// message.
QCoro::Task<void> BankItemRulesDialog::save(bool close)
{
    QPointer<BankItemRulesDialog> self(this);
    if (m_busy)
        co_return;
    // m_busy goes up only after this wait. canSave() is false while busy, so saveRow() would
    // refuse a row that the grid hands over at this point.
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished)
        co_return;
    m_busy = true;
    m_error.clear();
    redraw();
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
                // Rules of other accounts are passed on as they are; validated() would overwrite
                // their account with the dialog's and could refuse the save over a row the user
                // cannot see here.
                const bool own = bankSameAccount(m_account, valueText(rule.value(QStringLiteral("account"))));
                rules.append(own ? validated(rule) : rule);
            }
            checked.insert(scope, rules);
            changed.append(scope);
        }
        // Taken over only once the loop above has gone through without a throw, so a refused FIRM
        // rule leaves the USER list unreplaced too.
        for (const QString& scope : changed)
            m_rules[scope] = checked.value(scope);
        const AutoPostingRepository repository(m_session, QStringLiteral("BANK"));
        for (const QString& scope : changed) {
            ZuvRecord arguments = apMap();
            arguments->set(QStringLiteral("scope"), scope);
            arguments->set(QStringLiteral("section"), QStringLiteral("BANK"));
            arguments->set(QStringLiteral("values"), apFromJson(QJsonObject{{"recognition", cleanRules(scope)}}));
            // The revision is the one last known for this scope, from loading or from the previous
            // write.
            arguments->set(QStringLiteral("revision"), ZuvValue(static_cast<long long>(m_revision.value(scope))));
            const ZuvRecord reply = co_await repository.call(QStringLiteral("settings/save"), arguments);
            if (!self)
                co_return;
            const QJsonObject document = apToJson(apGet(reply, u"document")).toObject();
            // When the reply carries no whole number as revision, the next one is assumed: after 7
            // comes 8.
            m_revision[scope] = document.value(QStringLiteral("revision")).toInteger(m_revision.value(scope) + 1);
            // Recorded right after each write. If USER succeeds and FIRM then fails, the next
            // attempt finds USER unchanged and sends just FIRM, and cancelling still reports that
            // rules changed.
            m_storedText[scope] = compact(cleanRules(scope));
            m_rulesChanged = true;
        }
        // Closing answers even when nothing had to be written, then with rules_changed false.
        // working() returns m_busy, so the flag is lowered before accept(), and finish() is
        // skipped because no further drawing is needed.
        if (close) {
            QJsonObject answer{{"rules_changed", m_rulesChanged}};
            m_answer = answer;
            m_busy = false;
            accept();
            co_return;
        }
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (self)
        finish(failure);
}

// Asks about the dialog's account and leaves rules and grid data alone. Failures go to the error
// label, an answer into a window of its own.
QCoro::Task<void> BankItemRulesDialog::checkAtNbs()
{
    QPointer<BankItemRulesDialog> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    m_error.clear();
    redraw();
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
    // Makes the dialog idle before the answer opens, so the progress bar does not run on while the
    // user reads.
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
        // Drops half of the leading blanks: a line indented by 8 loses 4 and keeps 4, one indented
        // by 4 keeps 2.
        line = line.mid(blanks - blanks / 2);
    }
    text->setObjectName(QStringLiteral("bankNbsText"));
    // Trimming removes the line break that the JSON writer puts at the end.
    text->setPlainText(lines.join(u'\n').trimmed());
    layout->addWidget(text, 1);
    auto* close = new QPushButton(QStringLiteral("Zatvori"), shown);
    close->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, shown, &QDialog::accept);
    // The window is a child of this dialog and may vanish along with it; no member is used after
    // the wait, so no further check is needed.
    co_await bankShowModal<bool>(shown, [](QDialog&) { return true; });
}

// Both members are set before redraw(), because canSave() and with it the grid's editability
// depend on m_busy.
void BankItemRulesDialog::finish(const QString& failure)
{
    m_error = failure;
    m_busy = false;
    redraw();
}

// Drops edits that were not written. An answer is given just when an earlier save(false), or one
// scope of a failed save, had already reached the server, so that the caller learns of it.
void BankItemRulesDialog::cancel()
{
    if (m_busy)
        return;
    if (m_rulesChanged)
        m_answer = QJsonObject{{"rules_changed", true}};
    reject();
}

// Covers a way out that set no answer; one already set by save() or cancel() is kept.
void BankItemRulesDialog::closing()
{
    if (m_rulesChanged && !m_answer)
        m_answer = QJsonObject{{"rules_changed", true}};
}

void BankItemRulesDialog::redraw()
{
    m_progress->setVisible(m_busy);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // A click toggles a checkable button by itself, so both are set from m_scope. setChecked()
    // does not emit clicked, hence showScope() is not called again.
    m_userScope->setChecked(m_scope == u"USER");
    m_firmScope->setChecked(m_scope == u"FIRM");
    for (QPushButton* b : {m_nbs, m_userScope, m_firmScope, m_cancel, m_saveClose})
        b->setEnabled(!m_busy);
    m_table->setEnabled(!m_busy);
    rebuildTable();
}

// Builds columns, rights and rows anew from the current state. The callbacks hold a QPointer
// because the table may call them later, when the dialog could be gone.
void BankItemRulesDialog::rebuildTable()
{
    QPointer<BankItemRulesDialog> self(this);
    ZuvTableConfig config;
    const auto column = [](const char* key, const char* title, double width) {
        ZuvTableColumn c = bankColumn(key, title, width);
        c.editable = true;
        c.onCommit = [](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
            Q_UNUSED(row);
            co_return bankRuleCellProblem(key, value.toString());
        };
        return c;
    };
    // "*" is shown as Da, any other value as Ne. The column gets no onCommit and is not marked
    // editable here, unlike the five text columns.
    ZuvTableColumn collective;
    collective.key = QStringLiteral("collective");
    collective.title = QStringLiteral("Zbirni");
    collective.width = 80;
    collective.format = [](const QVariant& v) { return std::optional<QString>(v.toString() == u"*" ? QStringLiteral("Da") : QStringLiteral("Ne")); };
    config.columns = {column("ledger", "Konto", 110),   column("partner", "Partner", 100), column("payment_code", "Šif. pl.", 80),
                      column("reference", "Br. dok.", 200), column("description", "Opis", 260), collective};
    // These two are fixed at the moment of building, whereas rowEditable asks again at each call;
    // a change of scope or m_busy therefore has to come through redraw().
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
        // A number is used up even if the new row is abandoned. Gaps do not matter, since numbers
        // are compared only for equality.
        row.insert(QStringLiteral("__bank_rule_id"), self->m_nextId++);
        const QList<QJsonObject> shown = self->visibleRules();
        // Remembers the rule in the selected row as the one to insert before. Without a valid
        // selection, as in an empty grid, the key is left out and saveRow() appends.
        const int at = self->m_table->selectedIndex();
        if (at >= 0 && at < shown.size())
            row.insert(QStringLiteral("__bank_before_id"), shown[at].value(QStringLiteral("__bank_rule_id")).toInt());
        return row;
    };
    ZuvTableParams params;
    params.controller = m_controller;
    params.editable = canSave();
    // Carries the selection over the rebuild; -1 for no selection becomes the first row.
    params.selectedIndex = std::max(0, m_table->selectedIndex());
    // An AppError thrown by saveRow() leaves through the returned task, which is how the grid gets
    // its message.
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
    // The rows keep their "__" keys, so __bank_rule_id comes back with the edited or deleted row.
    QList<ZuvTableRow> rows;
    for (const QJsonObject& rule : visibleRules())
        rows.append(ZuvTableRow(rule.toVariantMap()));
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

QCoro::Task<std::optional<QJsonObject>> showBankItemRules(QWidget* parent, AppSession session, QJsonObject item,
                                                          std::optional<QJsonObject> question)
{
    auto* dialog = new BankItemRulesDialog(std::move(session), std::move(item), std::move(question), parent);
    // The lambda returns the answer by value, so it outlives the dialog, which bankShowModal then
    // schedules for deletion.
    co_return co_await bankShowModal<std::optional<QJsonObject>>(dialog, [](BankItemRulesDialog& d) { return d.answer(); });
}

} // namespace zuv
