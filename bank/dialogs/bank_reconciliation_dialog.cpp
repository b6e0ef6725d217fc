/*
 * Lets the user settle the partner and document of bank statement items before posting, and hands
 * the result back as JSON objects. The reconciliation dialog keeps one choice per question key in
 * m_choices, and its rows are computed afresh from questions, groups and choices at each redraw,
 * so a change is made by updating m_choices and redrawing. The partner picker, the item rules
 * dialog and the matching dialog each work on a single question. The matching dialog keeps its own
 * state in members and copies it into the widgets in its redraw. On confirming, both larger
 * dialogs fill a shared answer holder first and then call leave, which finishes the surface, and
 * the awaiting show functions read that holder because the form may be gone by then.
 */
#include "bank/dialogs/bank_reconciliation_dialog.h"

#include "bank/dialogs/bank_dialog_support.h"
#include "bank/dialogs/bank_item_rules_dialog.h"
#include "bank/bank_question_rules.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_closing_row.h"
#include "ui/help/zuv_help.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace zuv {

namespace {

const QColor kBlocked(0xFF, 0xDA, 0xD6);
const QSize kPickerSize(1000, 420);
constexpr int kMatchingWidth = 1200;
// Replaces kBlocked on a blocked row that is also selected, so the row still reads as blocked
// under the selection.
const QColor kBlockedSelected(0xB7, 0x1C, 0x1C);

// An absent key, a null and an empty string all come back as an empty string, so callers that must
// tell "not given" from "given but empty" test contains() as well. A number goes through QVariant:
// a sequence of 3 reads as "3".
QString textOf(const QJsonObject& map, const char* key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isString() ? value.toString() : value.isUndefined() || value.isNull() ? QString() : value.toVariant().toString();
}

// A missing list gives an empty result, which bankMatchingDisplayRows takes as the mark of the
// bank account's total row.
QList<int> sequencesOf(const QJsonObject& row)
{
    QList<int> out;
    for (const QJsonValue& v : row.value(QStringLiteral("source_sequences")).toArray())
        out.append(v.toInt());
    return out;
}

// Minor units as major ones with two decimals, no grouping: 123450 is 1234.50.
QString minorText(const QJsonValue& value)
{
    const qint64 minor = value.toInteger(0);
    // The sign is taken off before dividing, because -5 / 100 is 0 and would lose the minus. With
    // it split off, -5 gives whole 5 and the text -0.05.
    const qint64 whole = minor < 0 ? -minor : minor;
    return (minor < 0 ? QStringLiteral("-") : QString()) + QString::number(whole / 100) + u'.'
        + QStringLiteral("%1").arg(whole % 100, 2, 10, QLatin1Char('0'));
}

// The ledger's longest BRDOK, when the question gives one.
std::optional<int> documentLimit(const QJsonObject& row)
{
    const QJsonValue value = row.value(QStringLiteral("document_limit"));
    // Only a whole number that fits an int counts. For 12.5 toInt() gives 0, the comparison fails
    // and there is no limit, while a real 0 passes and is a limit of zero characters.
    if (value.isDouble() && value.toDouble() == double(value.toInt()))
        return value.toInt();
    return std::nullopt;
}

// Returns no value when the key has no entry or the entry is not an object, so a question without
// a choice is told apart from one with an empty choice object.
std::optional<QJsonObject> choiceOf(const QJsonObject& choices, const QString& key)
{
    const QJsonValue choice = choices.value(key);
    return choice.isObject() ? std::optional<QJsonObject>(choice.toObject()) : std::nullopt;
}

// The row's remaining fields from its questions and their choices.
void complete(QJsonObject& row, const QJsonArray& questions, const QJsonObject& choices)
{
    // A grouped row lists the questions behind it in _question_keys, while an ungrouped row is a
    // question itself and has its own _key. keysOf follows the same rule, and the two must stay in
    // step, or a click would open other questions than those that block the row.
    QStringList keys;
    for (const QJsonValue& k : row.value(QStringLiteral("_question_keys")).toArray())
        keys.append(k.toString());
    if (keys.isEmpty() && row.contains(QStringLiteral("_key")))
        keys.append(textOf(row, "_key"));
    // Every question behind the row is tested, so a row made of two items stays blocked until both
    // are resolved.
    QList<QJsonObject> open;
    for (const QJsonValue& q : questions) {
        const QJsonObject question = q.toObject();
        if (keys.contains(textOf(question, "_key")) && !bankQuestionResolved(question, choiceOf(choices, textOf(question, "_key"))))
            open.append(question);
    }
    // The partner and BRDOK shown come from the first question's choice, even when the row stands
    // for several questions.
    const std::optional<QJsonObject> choice = keys.isEmpty() ? std::nullopt : choiceOf(choices, keys[0]);
    // A partner chosen without a document leaves the BRDOK empty instead of falling back to the
    // suggestions below, which need not belong to that partner. It also selects its own reason
    // text further down.
    const bool partnerWithoutDocument = choice && choice->contains(QStringLiteral("partner_code"))
        && !choice->contains(QStringLiteral("posting_document"));
    QString brdok;
    if (!partnerWithoutDocument) {
        if (choice && choice->contains(QStringLiteral("posting_document")))
            brdok = textOf(*choice, "posting_document");
        else
            for (const char* key : {"suggested_document", "posting_document", "original_document"}) {
                // Presence decides here, not content: a suggested_document that is there but empty
                // ends the search, and original_document is not reached.
                if (row.contains(QLatin1String(key))) {
                    brdok = textOf(row, key);
                    break;
                }
            }
    }
    // No limit is -1.
    const int limit = documentLimit(row).value_or(-1);
    // The shortening note is taken out of the incoming warning because it is worked out again
    // below for the document chosen now. Left in, it could appear twice or give the lengths of
    // another document.
    static const QRegularExpression cut(QStringLiteral("BRDOK skraćen sa \\d+ na \\d+ znakova\\."));
    QStringList notes;
    const QString server = textOf(row, "control_warning").remove(cut).trimmed();
    if (!server.isEmpty())
        notes.append(server);
    // With a limit of 10 and a BRDOK of 14 characters the note says 14 to 10 and _brdok holds the
    // first 10. The -1 that stands for no limit fails the first test, so nothing is cut.
    const bool tooLong = limit >= 0 && brdok.size() > limit;
    if (tooLong)
        notes.append(QStringLiteral("BRDOK skraćen sa ") + QString::number(brdok.size()) + QStringLiteral(" na ") + QString::number(limit)
                     + QStringLiteral(" znakova."));
    // An empty account blocks the row even when all its questions are resolved, and its reason
    // goes before the others.
    const bool blankAccount = textOf(row, "account").trimmed().isEmpty();
    const bool blocked = !open.isEmpty() || blankAccount;
    row.insert(QStringLiteral("_blocked"), blocked);
    // The partner is looked for in the choice, then in the suggestion, then in the row's own code.
    // Unlike the BRDOK search, an empty value here passes on to the next source.
    QString partner = choice ? textOf(*choice, "partner_code") : QString();
    if (partner.isEmpty())
        partner = textOf(row, "suggested_partner");
    if (partner.isEmpty())
        partner = textOf(row, "partner_code");
    row.insert(QStringLiteral("_partner"), partner);
    row.insert(QStringLiteral("_brdok"), tooLong ? brdok.left(limit) : brdok);
    QString reason;
    // A blocked row tells what is still needed, one line per open question. The warning and
    // shortening notes are shown only once nothing blocks it.
    if (blocked) {
        if (blankAccount) {
            reason = QStringLiteral("Konto nije određen.");
        } else if (partnerWithoutDocument) {
            reason = QStringLiteral("Izaberite vezni dokument za izabranog partnera.");
        } else {
            QStringList reasons;
            for (const QJsonObject& question : open)
                reasons.append(textOf(question, "reason").isEmpty() ? QStringLiteral("Potrebna je potvrda stavke.") : textOf(question, "reason"));
            reason = reasons.join(u'\n');
        }
    } else {
        reason = notes.join(u' ');
    }
    // This overwrites the reason that an ungrouped row brought from its question. The questions
    // themselves are untouched, since the row is a copy, so the next redraw again finds the
    // original texts.
    row.insert(QStringLiteral("reason"), reason);
}

} // namespace

// Without groups there is one row per question; with groups, one per proposal row and a separator
// between groups. Choices change what the rows contain but not their number or order, so an index
// taken from the table still fits a list computed later from the same questions and groups.
QList<QJsonObject> bankMatchingDisplayRows(const QJsonArray& questions, const QJsonArray& groups, const QJsonObject& choices)
{
    QList<QJsonObject> rows;
    if (groups.isEmpty()) {
        for (const QJsonValue& q : questions)
            rows.append(q.toObject());
    } else {
        for (const QJsonValue& g : groups) {
            const QJsonObject group = g.toObject();
            // The test is on rows already added, so no separator stands at the top of the list.
            if (!rows.isEmpty())
                rows.append(QJsonObject{{"_separator", true}});
            int n = 0;
            for (const QJsonValue& r : group.value(QStringLiteral("rows")).toArray()) {
                const QJsonObject proposalRow = r.toObject();
                const QList<int> sequences = sequencesOf(proposalRow);
                QList<QJsonObject> matching;
                for (const QJsonValue& q : questions) {
                    const QJsonObject question = q.toObject();
                    // A question belongs to a proposal row when its _row_key is the group's key
                    // and its sequence is among the row's source sequences. Sources 2 and 5 thus
                    // gather up to both items into one row.
                    if (textOf(question, "_row_key") == textOf(group, "key") && sequences.contains(question.value(QStringLiteral("sequence")).toInt()))
                        matching.append(question);
                }
                // The first matching question is the base and the proposal's fields are laid over
                // it, so on a shared name the proposal wins, while fields found only in the
                // question, such as its partner account, remain.
                QJsonObject row = matching.isEmpty() ? QJsonObject() : matching[0];
                for (auto it = proposalRow.begin(); it != proposalRow.end(); ++it)
                    row.insert(it.key(), it.value());
                QJsonArray keys;
                for (const QJsonObject& question : matching)
                    keys.append(textOf(question, "_key"));
                // These keys tie the row back to its questions for complete and keysOf. The list
                // is empty when no question matches.
                row.insert(QStringLiteral("_question_keys"), keys);
                // The label goes on the group's first row only. It tests n before the next line
                // raises it, so the two must keep their order.
                row.insert(QStringLiteral("_document"), n == 0 ? QStringLiteral("Nalog: ") + textOf(group, "label") : QString());
                // The question's statement sequence is replaced by the row's place in its group,
                // counted from 1. Matching above reads the sequence from the question, not from
                // this row, so it is not affected.
                row.insert(QStringLiteral("sequence"), ++n);
                if (sequences.isEmpty()) {
                    row.insert(QStringLiteral("partner_name"), QStringLiteral("Ukupno — konto banke"));
                    row.insert(QStringLiteral("reference"), QStringLiteral("Total:"));
                } else {
                    row.insert(QStringLiteral("partner_name"), matching.isEmpty() ? QString() : textOf(matching[0], "partner_name"));
                    row.insert(QStringLiteral("reference"), textOf(proposalRow, "reference"));
                }
                // Marks the total row, for which pickPartner returns at once and the partner
                // column stays blank.
                row.insert(QStringLiteral("_bank"), sequences.isEmpty());
                rows.append(row);
            }
        }
    }
    // Runs after all rows are built because complete needs _question_keys. Separators are skipped
    // and so have no _blocked field, which reads as false.
    for (QJsonObject& row : rows) {
        if (!row.value(QStringLiteral("_separator")).toBool())
            complete(row, questions, choices);
    }
    return rows;
}

BankReconciliationDialog::BankReconciliationDialog(QJsonArray questions, QJsonArray groups, AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_questions(std::move(questions))
    , m_groups(std::move(groups))
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("bankReconciliationDialog"));
    for (const QJsonValue& q : std::as_const(m_questions)) {
        // A question with a suggestion starts with it as its choice, so it may count as resolved
        // before the user has done anything. The others get no entry in m_choices.
        if (const std::optional<QJsonObject> suggested = bankSuggestedChoice(q.toObject()))
            m_choices.insert(textOf(q.toObject(), "_key"), *suggested);
    }
    auto* layout = new QVBoxLayout(this);
    // The frame pads the content.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(QStringLiteral("Crveni redovi zahtevaju razrešenje. Klik na ćeliju partnera otvara izbor kandidata. Duplim klikom ili "
                                           "Enterom menjate izbor ili pravila za račun. Ako račun nije uparen, predložen je izvorni poziv na "
                                           "broj. Potvrda ne knjiži dokumente."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("bankReconciliationTable"));
    layout->addWidget(m_table, 1);
    // The confirming button's text, with the count, comes with redraw.
    const ZuvClosingRow closing = zuvClosingRow(this, QStringLiteral("Odustani"), QString());
    m_cancel = closing.cancel;
    m_confirm = closing.confirm;
    layout->addLayout(closing.row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { leave(); });
    // The answer must be set before leave, which decides from it whether the dialog closes as
    // confirmed. All choices go out together, keyed by question, including suggestions the user
    // did not touch.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        *m_answer = m_choices;
        leave();
    });
    redraw();
}

// The surface is given only a mark that there is an answer; the answer itself stays in m_answer
// for whoever holds it. Cancelling arrives here with m_answer empty and finishes with a null
// value.
void BankReconciliationDialog::leave()
{
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(m_answer->has_value() ? QVariant(true) : QVariant());
}

QList<QJsonObject> BankReconciliationDialog::displayRows() const
{
    return bankMatchingDisplayRows(m_questions, m_groups, m_choices);
}

// An unknown key gives an empty object, which callers test with isEmpty() and skip.
QJsonObject BankReconciliationDialog::question(const QString& key) const
{
    for (const QJsonValue& q : m_questions) {
        if (textOf(q.toObject(), "_key") == key)
            return q.toObject();
    }
    return {};
}

// A separator has neither field and gives an empty list, so the loops over it do nothing.
QStringList BankReconciliationDialog::keysOf(const QJsonObject& row) const
{
    QStringList keys;
    for (const QJsonValue& k : row.value(QStringLiteral("_question_keys")).toArray())
        keys.append(k.toString());
    if (keys.isEmpty() && row.contains(QStringLiteral("_key")))
        keys.append(textOf(row, "_key"));
    return keys;
}

// Goes through the row's questions one after another: those with candidate partners open the
// picker, those without open the rules dialog. Cancelling the picker ends the walk, but choices
// already made for earlier questions stay.
QCoro::Task<void> BankReconciliationDialog::pickPartner(int index)
{
    // The dialog can be destroyed while the coroutine is suspended. After each co_await this
    // pointer is tested before any member is touched.
    QPointer<BankReconciliationDialog> self(this);
    const QList<QJsonObject> rows = displayRows();
    // m_picking ignores a second click on a partner cell while a walk is still waiting for its
    // dialog. It is set only after these checks, so an early return cannot leave it on.
    if (m_picking || index < 0 || index >= rows.size() || rows[index].value(QStringLiteral("_bank")).toBool()
        || rows[index].value(QStringLiteral("_separator")).toBool())
        co_return;
    m_picking = true;
    for (const QString& key : keysOf(rows[index])) {
        const QJsonObject q = question(key);
        if (q.isEmpty())
            continue;
        if (q.value(QStringLiteral("partners")).toArray().isEmpty()) {
            const bool closed = co_await choose(q);
            if (!self)
                co_return;
            // choose has already closed this dialog because the rules changed, so no further
            // question is asked.
            if (closed)
                break;
            continue;
        }
        QCoro::Task<QString> picking = pickBankPartner(this, q);
        const QString code = co_await std::move(picking);
        if (!self)
            co_return;
        if (code.isEmpty())
            break;
        m_choices.insert(key, bankChoiceForPartner(q, code));
        // Redrawn after each pick, so the table behind already shows it when the picker for the
        // row's next question opens.
        redraw();
    }
    if (self)
        m_picking = false;
}

// Opens the rules dialog for each question of the row in turn, whether or not it has candidates.
// Cancelling one moves on to the next, since choose then returns false; only a change of rules or
// the loss of the dialog ends the walk early.
QCoro::Task<void> BankReconciliationDialog::chooseRow(int index)
{
    QPointer<BankReconciliationDialog> self(this);
    const QList<QJsonObject> rows = displayRows();
    if (index < 0 || index >= rows.size())
        co_return;
    for (const QString& key : keysOf(rows[index])) {
        const QJsonObject q = question(key);
        if (q.isEmpty())
            continue;
        const bool closed = co_await choose(q);
        if (!self || closed)
            co_return;
    }
}

// True when the dialog closed because rules were changed.
QCoro::Task<bool> BankReconciliationDialog::choose(QJsonObject q)
{
    QPointer<BankReconciliationDialog> self(this);
    const QString key = textOf(q, "_key");
    // The request is the question with the present choice laid over it, so the rules dialog can
    // start from what is chosen now. The question in m_questions stays as it was.
    QJsonObject request = q;
    if (const std::optional<QJsonObject> choice = choiceOf(m_choices, key)) {
        request.insert(QStringLiteral("partner_code"), choice->value(QStringLiteral("partner_code")));
        // When the choice has no document, value() is undefined, and inserting an undefined value
        // into a QJsonObject removes the key. The question's own posting_document then does not
        // reach the rules dialog as if it had been chosen.
        request.insert(QStringLiteral("posting_document"), choice->value(QStringLiteral("posting_document")));
        request.insert(QStringLiteral("initial_choice"), *choice);
    }
    const std::optional<QJsonObject> result = co_await showBankItemRules(this, m_session, request, request);
    // False also covers a dialog that is already gone, so callers must test their own pointer
    // before reading the result.
    if (!self || !result)
        co_return false;
    // Changed rules can make the present questions out of date, so the answer is this single
    // marker key instead of the choices, and those gathered so far are not handed back.
    if (result->value(QStringLiteral("rules_changed")).toBool()) {
        *m_answer = QJsonObject{{"__rules_changed", QJsonObject()}};
        leave();
        co_return true;
    }
    if (result->value(QStringLiteral("choice")).isObject()) {
        m_choices.insert(key, result->value(QStringLiteral("choice")));
        redraw();
    }
    co_return false;
}

// Rebuilds the button and the whole table from m_choices. It has to run after each change of a
// choice, since nothing else refreshes them.
void BankReconciliationDialog::redraw()
{
    QPointer<BankReconciliationDialog> self(this);
    const QList<QJsonObject> shown = displayRows();
    // Counted over the questions rather than the rows, so a question that matches no row still
    // holds back the confirmation.
    int resolved = 0;
    for (const QJsonValue& q : std::as_const(m_questions))
        resolved += bankQuestionResolved(q.toObject(), choiceOf(m_choices, textOf(q.toObject(), "_key"))) ? 1 : 0;
    bool blocked = false;
    for (const QJsonObject& row : shown)
        blocked = blocked || row.value(QStringLiteral("_blocked")).toBool();
    m_confirm->setText(QStringLiteral("Potvrdi (") + QString::number(resolved) + u'/' + QString::number(m_questions.size()) + u')');
    // Both tests are needed: a row with an empty account is blocked without any question being
    // open, so the button can read 5/5 and still be disabled.
    m_confirm->setEnabled(resolved == m_questions.size() && !blocked);

    ZuvTableConfig config;
    config.rowActions = {};
    ZuvTableColumn partner = bankColumn("_partner", "Izabrani partner", 135);
    // Changes the shown text only. The row keeps its empty _partner, while the user sees a prompt
    // to choose one.
    partner.display = [](const ZuvTableRow& row) -> std::optional<QString> {
        if (row.value(QStringLiteral("_bank")).toBool() || row.value(QStringLiteral("_separator")).toBool())
            return QString();
        const QString code = row.value(QStringLiteral("_partner")).toString();
        return code.isEmpty() ? QStringLiteral("Izaberite…") : code;
    };
    partner.onTap = [self](const ZuvTableRow& row) {
        // The tap passes the row and not its index, so the index travels in the __row field added
        // below. The returned task is dropped: a QCoro task starts at once and runs on without its
        // handle.
        if (self)
            self->pickPartner(row.value(QStringLiteral("__row")).toInt());
    };
    config.columns = {bankColumn("_document", "Nalog", 145),
                      bankColumn("sequence", "Stavka", 65),
                      bankColumn("account", "Konto", 100),
                      bankColumn("partner_name", "Partner iz izvoda", 230),
                      bankColumn("partner_account", "Račun partnera", 195),
                      bankColumn("reference", "Poziv na broj", 200),
                      partner,
                      bankColumn("_brdok", "Izabrani BRDOK", 200),
                      bankColumn("debit", "Duguje", 120, true),
                      bankColumn("credit", "Potražuje", 120, true),
                      bankColumn("reason", "Razlog kontrole", 260)};
    config.rowColor = [](const ZuvTableRow& row, bool selected) -> std::optional<QColor> {
        if (!row.value(QStringLiteral("_blocked")).toBool())
            return std::nullopt;
        return selected ? kBlockedSelected : kBlocked;
    };
    config.rowTextStyle = [](const ZuvTableRow& row) -> std::optional<ZuvTableTextStyle> {
        if (!row.value(QStringLiteral("_blocked")).toBool())
            return std::nullopt;
        ZuvTableTextStyle style;
        style.weight = int(QFont::Bold);
        return style;
    };
    ZuvTableParams params;
    params.editable = false;
    // Read before build replaces the rows, so the user's place survives a redraw. A negative
    // index, when nothing is selected, becomes the first row.
    params.selectedIndex = std::max(0, m_table->selectedIndex());
    params.onActivate = [self](int index) {
        if (self)
            self->chooseRow(index);
    };
    QList<ZuvTableRow> rows;
    for (int i = 0; i < shown.size(); ++i) {
        QVariantMap row = shown[i].toVariantMap();
        // Must be the position in the displayRows list, separators included, because pickPartner
        // looks the row up there.
        row.insert(QStringLiteral("__row"), i);
        rows.append(ZuvTableRow(row));
    }
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

// The table rows are added in the order of m_partners, so the activated index leads straight to
// the partner. Its code is the dialog's result; the form keeps no answer of its own.
BankPartnerPicker::BankPartnerPicker(const QJsonObject& question, QWidget* parent)
    : QWidget(parent)
    , m_partners(question.value(QStringLiteral("partners")).toArray())
{
    setObjectName(QStringLiteral("bankPartnerPicker"));
    auto* layout = new QVBoxLayout(this);
    // The frame pads the content.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(QStringLiteral("Račun partnera: ") + textOf(question, "partner_account") + u'\n' + textOf(question, "partner_name"), this);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("bankPartnerPickerTable"));
    layout->addWidget(m_table, 1);

    QPointer<BankPartnerPicker> self(this);
    ZuvTableConfig config;
    config.rowActions = {};
    config.columns = {bankColumn("code", "Šifra", 110), bankColumn("name", "Naziv", 440), bankColumn("pib", "PIB", 150), bankColumn("jbkjs", "JBKJS", 140)};
    ZuvTableParams params;
    params.editable = false;
    params.onActivate = [self](int index) {
        if (!self || index < 0 || index >= self->m_partners.size())
            return;
        if (ZuvDialogSurface* surface = ZuvDialogSurface::of(self))
            surface->finish(textOf(self->m_partners[index].toObject(), "code"));
    };
    QList<ZuvTableRow> rows;
    for (const QJsonValue& p : std::as_const(m_partners))
        rows.append(ZuvTableRow(p.toObject().toVariantMap()));
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

QSize BankPartnerPicker::sizeHint() const
{
    // The dialog it stands in is capped at its drawn size; the picker asks for all of it.
    return kPickerSize;
}

// Returns the chosen partner's code, or an empty string when closed without one, since a null
// QVariant turns into an empty string. The question is taken by value and so lives in the
// coroutine while the dialog is open.
QCoro::Task<QString> pickBankPartner(QWidget* context, QJsonObject question)
{
    // A press beside the picker, like "Odustani" and Esc, closes it without a partner.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&question](ZuvDialogSurface*) -> QWidget* {
        auto* picker = new BankPartnerPicker(question);
        // The program's alert rather than the resizable frame: a press on the shade beside an
        // alert reaches the barrier, which closes it.
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("bankPartnerPickerDialog"));
        dialog->setTitle(QStringLiteral("Izaberite partnera"));
        dialog->setContent(picker);
        // 1000 by 420 where the window has room, less in a smaller one.
        dialog->setMaximumSize(kPickerSize);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant(), ZuvConfirmDialog::ActionStyle::Outlined);
        dialog->setInitialFocus(picker->table());
        return dialog;
    });
    QCoro::Task<QVariant> picking = zuvDialogResult(surface);
    const QVariant picked = co_await std::move(picking);
    co_return picked.toString();
}

// Works out the starting state first, then builds the widgets, then connects them, and lets redraw
// bring the widgets into line. m_partner has three states: no value while nothing is chosen, an
// empty string for deliberately no partner, and otherwise a code.
BankItemMatchingDialog::BankItemMatchingDialog(QJsonObject question, QWidget* parent)
    : QWidget(parent)
    , m_question(std::move(question))
    , m_limit(documentLimit(m_question))
{
    setObjectName(QStringLiteral("bankItemMatching"));

    const QJsonArray partners = m_question.value(QStringLiteral("partners")).toArray();
    const QJsonValue requiresPartner = m_question.value(QStringLiteral("requires_partner"));
    // Only an explicit false makes the partner optional. A missing or non-boolean value leaves it
    // required.
    const bool partnerOptional = requiresPartner.isBool() && !requiresPartner.toBool();
    if (partners.size() == 1)
        m_partner = textOf(partners[0].toObject(), "code");
    // Goes after the single-candidate case and overrides it: where a partner is optional, the form
    // starts with none, even if there is exactly one candidate.
    if (partnerOptional)
        m_partner = QString();
    bool anySuggested = false;
    for (const QJsonValue& d : m_question.value(QStringLiteral("documents")).toArray())
        anySuggested = anySuggested || d.toObject().value(QStringLiteral("suggested")).toBool();
    // With no suggested document among the candidates, the form starts by keeping the item's
    // original number.
    m_keepReference = !anySuggested;
    const QJsonValue initial = m_question.value(QStringLiteral("initial_choice"));
    if (initial.isObject()) {
        const QJsonObject choice = initial.toObject();
        const QString code = textOf(choice, "partner_code");
        bool candidate = false;
        for (const QJsonValue& p : partners)
            candidate = candidate || textOf(p.toObject(), "code") == code;
        // An earlier choice is restored only if its partner is still among the candidates, or if
        // it is an explicit empty string and a partner is optional. Otherwise all of it is ignored
        // and the defaults above stand.
        if (candidate || (partnerOptional && choice.value(QStringLiteral("partner_code")).isString() && code.isEmpty())) {
            m_partner = code;
            // An absent document stays without a value, while one that is present but empty
            // becomes an empty string. selection passes this difference on.
            m_document = choice.contains(QStringLiteral("posting_document")) ? std::optional<QString>(textOf(choice, "posting_document"))
                                                                             : std::nullopt;
            m_keepReference = choice.value(QStringLiteral("keep_reference")).toBool();
            m_manualDocument = choice.value(QStringLiteral("manual_document")).toBool();
        }
    }

    auto* layout = new QVBoxLayout(this);
    // The frame pads the content.
    layout->setContentsMargins(0, 0, 0, 0);
    m_item = new QLabel(this);
    m_item->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_item->setText(itemText());
    layout->addWidget(m_item);

    layout->addWidget(new QLabel(QStringLiteral("Partner — šifra / naziv / PIB / JBKJS"), this));
    m_partners = new QComboBox(this);
    m_partners->setObjectName(QStringLiteral("bankItemMatchingPartners"));
    // The empty item data matches an empty m_partner, so redraw can find this entry by the same
    // search as the others.
    if (partnerOptional)
        m_partners->addItem(QStringLiteral("Bez partnera — neanalitički konto"), QString());
    for (const QJsonValue& p : partners) {
        const QJsonObject partner = p.toObject();
        m_partners->addItem(textOf(partner, "code") + QStringLiteral(" — ") + textOf(partner, "name") + QStringLiteral(" • ") + textOf(partner, "pib")
                                + QStringLiteral(" • JBKJS: ") + textOf(partner, "jbkjs"),
                            textOf(partner, "code"));
    }
    layout->addWidget(m_partners);

    m_keep = new QCheckBox(QStringLiteral("Zadrži izvorni broj: ") + textOf(m_question, "original_document")
                               + QStringLiteral(" (npr. avans / uplata bez računa)"),
                           this);
    layout->addWidget(m_keep);
    m_manual = new QCheckBox(QStringLiteral("Ručni unos BRDOK"), this);
    // A hidden checkbox also keeps the BRDOK field hidden, since redraw asks whether it is
    // visible.
    m_manual->setVisible(m_question.value(QStringLiteral("allow_manual_document")).toBool());
    layout->addWidget(m_manual);
    m_brdokRow = new QWidget(this);
    auto* brdokLayout = new QGridLayout(m_brdokRow);
    brdokLayout->setContentsMargins(0, 0, 0, 0);
    brdokLayout->addWidget(new QLabel(QStringLiteral("Broj dokumenta — BRDOK"), m_brdokRow), 0, 0);
    m_brdok = new QLineEdit(m_brdokRow);
    m_brdok->setObjectName(QStringLiteral("bankItemMatchingBrdok"));
    brdokLayout->addWidget(m_brdok, 0, 1);
    m_brdokCut = new QLabel(m_brdokRow);
    brdokLayout->addWidget(m_brdokCut, 0, 2);
    m_brdokHelp = new QLabel(m_brdokRow);
    brdokLayout->addWidget(m_brdokHelp, 1, 1, 1, 2);
    brdokLayout->setColumnStretch(1, 1);
    layout->addWidget(m_brdokRow);
    // The restored text goes in before textChanged is connected. Otherwise it would start a redraw
    // while the card table and the choosing button do not exist yet.
    if (m_manualDocument)
        m_brdok->setText(m_document.value_or(QString()));

    m_longReference = new QLabel(this);
    m_longReference->setText(longReferenceText());
    // Set once, because the text depends only on the question and its limit, and neither changes
    // while the form is open.
    m_longReference->setVisible(!m_longReference->text().isEmpty());
    layout->addWidget(m_longReference);

    layout->addWidget(new QLabel(QStringLiteral("Analitička kartica — klik na red bira partnera i merodavan BRDOK:"), this));
    m_card = new ZuvTable(this);
    m_card->setObjectName(QStringLiteral("bankItemMatchingCard"));
    layout->addWidget(m_card, 1);
    m_selection = new QLabel(this);
    m_selection->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_selection);

    const ZuvClosingRow closing = zuvClosingRow(this, QStringLiteral("Odustani"), QStringLiteral("Izaberi"));
    m_choose = closing.confirm;
    layout->addLayout(closing.row);

    connect(closing.cancel, &QPushButton::clicked, this, [this] { leave(); });
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
    // Enter in the typed BRDOK chooses it, as in the rest of the dialog.
    connect(m_brdok, &QLineEdit::returnPressed, this, [this] { choose(); });
    // Handles the user's own changes. Those made by redraw are held off by m_redrawing, and an
    // index of -1, an emptied selection, is no partner to set.
    connect(m_partners, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_redrawing || index < 0)
            return;
        setPartner(m_partners->itemData(index).toString());
    });
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) {
        if (m_redrawing)
            return;
        m_keepReference = on;
        // Keeping the original number and typing one exclude each other, so switching one on
        // clears the other, and redraw then updates the other checkbox.
        if (on)
            m_manualDocument = false;
        redraw();
    });
    connect(m_manual, &QCheckBox::toggled, this, [this](bool on) {
        if (m_redrawing)
            return;
        m_manualDocument = on;
        if (on)
            m_keepReference = false;
        redraw();
        // Comes after redraw, which is what makes the field visible and able to take the focus.
        if (on)
            m_brdok->setFocus();
    });
    // Typing can change whether the question counts as resolved, so the button, the counter and
    // the selection line are refreshed with each edit.
    connect(m_brdok, &QLineEdit::textChanged, this, [this] {
        if (!m_redrawing)
            redraw();
    });
    redraw();
}

QString BankItemMatchingDialog::title() const
{
    return textOf(m_question, "_document") + QStringLiteral(" — stavka ") + textOf(m_question, "sequence");
}

// The button gets the focus when the starting selection already resolves the question; otherwise
// the user begins at the partner list.
QWidget* BankItemMatchingDialog::firstFocus() const
{
    if (m_choose->isEnabled())
        return m_choose;
    return m_partners;
}

QSize BankItemMatchingDialog::sizeHint() const
{
    // The dialog it stands in is capped at its drawn size; the matching asks for all of it.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // An available height of 1000 gives 650. The fixed 640 is for the case where no screen is
    // known.
    return {kMatchingWidth, screen ? int(screen->availableGeometry().height() * 0.65) : 640};
}

void BankItemMatchingDialog::choose()
{
    // The disabled button does not cover every way in: Enter in the BRDOK field and keyPressEvent
    // also call this, so the test is repeated here.
    if (!bankQuestionResolved(m_question, selection()))
        return;
    *m_answer = selection();
    leave();
}

void BankItemMatchingDialog::leave()
{
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(m_answer->has_value() ? QVariant(true) : QVariant());
}

void BankItemMatchingDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        choose();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString BankItemMatchingDialog::itemText() const
{
    return QStringLiteral("Izvor: ") + textOf(m_question, "partner_name") + QStringLiteral("\nRačun: ") + textOf(m_question, "partner_account")
        + QStringLiteral(" • Konto: ") + textOf(m_question, "account") + QStringLiteral("\nZaduženje: ")
        + minorText(m_question.value(QStringLiteral("debit_minor"))) + QStringLiteral(" • Odobrenje: ")
        + minorText(m_question.value(QStringLiteral("credit_minor"))) + QStringLiteral("\nPoziv na broj: ") + textOf(m_question, "reference")
        + QStringLiteral("\nSvrha: ") + textOf(m_question, "description");
}

// Builds the choice from the present state. The document comes from the typed text first, then
// from the kept original number, then from the document picked on the card; with none of these the
// key is left out, so the choice does not claim a document.
QJsonObject BankItemMatchingDialog::selection() const
{
    QJsonObject choice;
    if (m_partner)
        choice.insert(QStringLiteral("partner_code"), *m_partner);
    if (m_manualDocument)
        choice.insert(QStringLiteral("posting_document"), m_brdok->text());
    else if (m_keepReference)
        choice.insert(QStringLiteral("posting_document"), textOf(m_question, "original_document"));
    else if (m_document)
        choice.insert(QStringLiteral("posting_document"), *m_document);
    // Manual entry wins if a restored choice has both flags set, so keep_reference cannot be true
    // beside manual_document.
    choice.insert(QStringLiteral("keep_reference"), m_keepReference && !m_manualDocument);
    if (m_manualDocument)
        choice.insert(QStringLiteral("manual_document"), true);
    return choice;
}

QString BankItemMatchingDialog::selectionText() const
{
    const QJsonObject choice = selection();
    const QString partner = textOf(choice, "partner_code");
    const QString document = textOf(choice, "posting_document");
    // A missing part is shown as a dash: partner 120 without a document reads "Izbor: 120 / —".
    return QStringLiteral("Izbor: ") + (partner.isEmpty() ? QStringLiteral("—") : partner) + QStringLiteral(" / ")
        + (choice.contains(QStringLiteral("posting_document")) && !document.isEmpty() ? document : QStringLiteral("—"));
}

QString BankItemMatchingDialog::brdokHelpText() const
{
    // Twelve characters typed under a limit of 10 show as 12/10, and without a limit as 12/—.
    // Going over is allowed, and the label beside the field then says how much will be used.
    return QString::number(m_brdok->text().size()) + u'/' + (m_limit ? QString::number(*m_limit) : QStringLiteral("—"))
        + QStringLiteral(" znakova. Puni izvorni poziv ostaje sačuvan u izvodu i PDF-u.");
}

QString BankItemMatchingDialog::longReferenceText() const
{
    const QString original = textOf(m_question, "original_document");
    // A number exactly as long as the limit is not shortened and needs no notice. The empty result
    // hides the label.
    if (!m_limit || *m_limit >= original.size())
        return {};
    return QStringLiteral("Izvorni poziv ima ") + QString::number(original.size()) + QStringLiteral(" znakova; Za GLK će BRDOK biti skraćen na ")
        + QString::number(*m_limit) + QStringLiteral(" znakova.");
}

// The picked document is dropped because it came from the former partner's card. Keeping the
// original number or typing one does not depend on the partner, so those settings stay.
void BankItemMatchingDialog::setPartner(const std::optional<QString>& partner)
{
    m_partner = partner;
    m_document.reset();
    redraw();
}

void BankItemMatchingDialog::activateCardRow(int index)
{
    // The rows must be computed before m_partner changes. With the old partner they match the
    // table the index came from; with the new one the list may be shorter and the index would
    // point elsewhere.
    const QList<QJsonObject> rows = cardRows();
    if (index < 0 || index >= rows.size())
        return;
    m_partner = textOf(rows[index], "partner_code");
    m_document = textOf(rows[index], "posting_document");
    // Both flags have to be cleared, because selection would otherwise prefer the typed or the
    // original number over the document just picked.
    m_keepReference = false;
    m_manualDocument = false;
    redraw();
}

QList<QJsonObject> BankItemMatchingDialog::cardRows() const
{
    const QJsonArray partners = m_question.value(QStringLiteral("partners")).toArray();
    QList<QJsonObject> rows;
    for (const QJsonValue& d : m_question.value(QStringLiteral("documents")).toArray()) {
        QJsonObject row = d.toObject();
        const QString code = textOf(row, "partner_code");
        // With no partner chosen, the documents of all partners are listed. With a deliberately
        // empty partner, only those whose own code is empty remain.
        if (m_partner && code != *m_partner)
            continue;
        // Several candidates can share one code, so all their names are gathered and joined with
        // commas.
        QStringList names;
        for (const QJsonValue& p : partners) {
            const QJsonObject partner = p.toObject();
            if (textOf(partner, "code") == code)
                names.append(textOf(partner, "name") + QStringLiteral(" / ") + textOf(partner, "jbkjs"));
        }
        row.insert(QStringLiteral("_name"), names.join(QStringLiteral(", ")));
        rows.append(row);
    }
    return rows;
}

void BankItemMatchingDialog::redraw()
{
    // Setting the combo box and checkboxes emits the same signals as a user's change. Without this
    // flag the handlers would write back into the state and call redraw again; setPartner, for
    // one, would drop the document just picked.
    m_redrawing = true;
    int index = -1;
    // Without a partner the loop does not run, and the index of -1 leaves the combo box with
    // nothing selected.
    for (int i = 0; m_partner && i < m_partners->count(); ++i) {
        if (m_partners->itemData(i).toString() == *m_partner) {
            index = i;
            break;
        }
    }
    m_partners->setCurrentIndex(index);
    m_keep->setChecked(m_keepReference);
    m_manual->setChecked(m_manualDocument);
    // isVisibleTo asks whether the checkbox would show once the form does. The first redraw runs
    // in the constructor, before anything is on screen, where isVisible would still be false.
    m_brdokRow->setVisible(m_manualDocument && m_manual->isVisibleTo(this));
    m_brdokHelp->setText(brdokHelpText());
    m_brdokCut->setText(m_limit && *m_limit < m_brdok->text().size()
                            ? QStringLiteral("Za GLK: prvih ") + QString::number(*m_limit) + QStringLiteral(" znakova")
                            : QString());
    m_selection->setText(selectionText());
    m_choose->setEnabled(bankQuestionResolved(m_question, selection()));
    m_redrawing = false;

    QPointer<BankItemMatchingDialog> self(this);
    ZuvTableConfig config;
    config.rowActions = {};
    config.columns = {bankColumn("partner_code", "Partner", 90),     bankColumn("_name", "Naziv / JBKJS", 260),
                      bankColumn("posting_document", "BRDOK", 180), bankColumn("date", "Datum", 125),
                      bankColumn("debit", "Duguje", 120, true),      bankColumn("credit", "Potražuje", 120, true),
                      bankColumn("balance", "Saldo", 120, true),     bankColumn("description", "VK / poziv na broj", 250)};
    ZuvTableParams params;
    params.editable = false;
    // Taken before build puts in the new rows, as the table is filled again on every redraw, even
    // for a single typed character.
    params.selectedIndex = std::max(0, m_card->selectedIndex());
    params.onActivate = [self](int index) {
        if (self)
            self->activateCardRow(index);
    };
    QList<ZuvTableRow> rows;
    for (const QJsonObject& row : cardRows())
        rows.append(ZuvTableRow(row.toVariantMap()));
    m_card->build(std::move(rows), std::move(config), std::move(params));
}

BankItemMatchingDialog* openBankItemMatching(QWidget* parent, QJsonObject question)
{
    // Filled in by the builder through a reference, so the return value relies on showZuvDialog
    // having run the builder before it returns.
    BankItemMatchingDialog* made = nullptr;
    // A press beside it, like "Odustani" and Esc, closes it without a selection.
    showZuvDialog(parent, [&](ZuvDialogSurface*) -> QWidget* {
        made = new BankItemMatchingDialog(std::move(question));
        QPointer<BankItemMatchingDialog> form(made);
        // The program's alert rather than the resizable frame: a press on the shade beside an
        // alert reaches the barrier, which closes it.
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("bankItemMatchingDialog"));
        dialog->setTitle(made->title());
        dialog->setContent(made);
        // Esc goes through leave like the cancel button. The handler holds a guarded pointer
        // because the frame may outlast the form.
        dialog->setOnEscape([form] {
            if (form)
                form->leave();
        });
        // 1200 wide and 65 % of the screen's height high where the window has room, less in a smaller one.
        dialog->setMaximumSize(made->sizeHint());
        dialog->setInitialFocus(made->firstFocus());
        // F1 anywhere in it reads the bank part of the auto-posting setup.
        ZuvHelpScope::set(dialog, bankHelpTopic(), 10);
        ZuvHelp::installKey(dialog);
        return dialog;
    });
    return made;
}

// Gives the choice built by selection, or no value when the dialog was closed without choosing.
QCoro::Task<std::optional<QJsonObject>> showBankItemMatching(QWidget* parent, QJsonObject question)
{
    BankItemMatchingDialog* form = openBankItemMatching(parent, std::move(question));
    // The holder is fetched before waiting, because the form may already be deleted when the
    // dialog ends. Sharing ownership keeps the answer readable after that.
    const std::shared_ptr<std::optional<QJsonObject>> answer = form->answerHolder();
    QCoro::Task<QVariant> closing = zuvDialogResult(ZuvDialogSurface::of(form));
    co_await std::move(closing);
    co_return *answer;
}

BankReconciliationDialog* openBankReconciliation(QWidget* parent, QJsonArray questions, QJsonArray groups, AppSession session)
{
    BankReconciliationDialog* made = nullptr;
    ZuvDialogOptions options;
    // A press beside this dialog does not close it, so the choices gathered for many items are not
    // lost by a stray click.
    options.barrierDismissible = false;
    showZuvDialog(
        parent,
        [&](ZuvDialogSurface* surface) -> QWidget* {
            made = new BankReconciliationDialog(std::move(questions), std::move(groups), std::move(session));
            QPointer<BankReconciliationDialog> form(made);
            // 1250 wide and 65 % of the screen's height high.
            const QScreen* screen = surface->screen() ? surface->screen() : QGuiApplication::primaryScreen();
            const double height = screen ? screen->availableGeometry().height() * 0.65 : 640;
            // The session is read back from the form because the parameter was moved into it above
            // and no longer holds its value.
            auto* frame = bankFrame(
                surface, made->session(), made,
                {QStringLiteral("bankReconciliationFrame"), QStringLiteral("bank.reconciliation"),
                 QStringLiteral("Predlog naloga — partneri i dokumenti"), QSizeF(1250, height)},
                [form] {
                    if (form)
                        form->leave();
                },
                [] { return true; });
            // F1 anywhere in it reads the bank part of the auto-posting setup, over the window's own help.
            ZuvHelpScope::set(frame, bankHelpTopic(), 10);
            ZuvHelp::installKey(frame);
            return frame;
        },
        options);
    return made;
}

// No value means the dialog was cancelled. Otherwise the object holds the choices by question key,
// or the single key __rules_changed, which the caller must check for before reading it as choices.
QCoro::Task<std::optional<QJsonObject>> showBankReconciliation(QWidget* parent, QJsonArray questions, QJsonArray groups,
                                                               AppSession session)
{
    BankReconciliationDialog* form = openBankReconciliation(parent, std::move(questions), std::move(groups), std::move(session));
    // Fetched before the wait, as in showBankItemMatching, so that the answer outlives the form.
    const std::shared_ptr<std::optional<QJsonObject>> answer = form->answerHolder();
    QCoro::Task<QVariant> closing = zuvDialogResult(ZuvDialogSurface::of(form));
    co_await std::move(closing);
    co_return *answer;
}

} // namespace zuv
