/*
 * Lets the operator edit the advance invoices of one goods document in a table and hands the
 * confirmed rows back to the caller; the API serves here just to load the reason list. The widget
 * works on its own rows, and every edit ends in saveRow or the delete handler, which renumber the
 * rows and build the table again from the members. The reasons arrive after the first build, so
 * the table is built once more when they come or fail to. On "Potvrdi" the open edit is finished
 * first, then all rows are checked, and only then does the surrounding dialog close with them.
 */
#include "goods/rob_advances_dialog.h"

#include "goods/rob_panel.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/zuv_help.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QCoro/QCoroFuture>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The order matters: rebuild pairs these keys by position with its column titles, so a new key
// needs a title at the same index and a longer loop there. The last one, bezpor, is the amount
// that requires a reason.
const char* const kAmounts[] = {"osn_o", "pdv_o", "osn_p", "pdv_p", "bezpor"};
// The fields saveRow takes over from an edited row; anything else the table row carries is
// dropped, and rbr is put back by renumber. A new row starts with the same fields, all empty.
const char* const kEdited[] = {"brav", "datum", "osn_o", "pdv_o", "osn_p", "pdv_p", "bezpor", "rezon"};
// The reason list, opened from its cell or at once after an amount without VAT.
constexpr int kReasonListWidth = 624;
QString reasonListTitle()
{
    return QStringLiteral("Rezon poreskog oslobođenja");
}

} // namespace

// Called from table callbacks that hold no dialog, so it must not depend on an instance.
ZuvNumber RobAdvancesDialog::number(const QVariant& value)
{
    return robAmount(value);
}

// The topic is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const ZuvHelpTopic& robAdvancesHelpTopic()
{
    static const ZuvHelpTopic topic{QStringLiteral("rob.advances"), QStringLiteral("Robno — avansi dokumenta")};
    return topic;
}

RobAdvancesDialog::RobAdvancesDialog(AppSession session, RobApi api, QList<QVariantMap> rows, bool readOnly, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(std::move(api))
    , m_rows(std::move(rows))
    , m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("RobAdvancesDialog"));
    setMinimumSize(480, 240);
    setMaximumSize(sizeHint());
    ZuvHelpScope::set(this, robAdvancesHelpTopic(), 7);
    m_controller = new ZuvTableController(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_progress = robBusyBar(this);
    column->addWidget(m_progress);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setWordWrap(true);
    QPalette p = m_messageLabel->palette();
    p.setColor(QPalette::WindowText, QColor(0xb3, 0x26, 0x1e));
    m_messageLabel->setPalette(p);
    m_messageLabel->hide();
    column->addWidget(m_messageLabel);
    m_table = new ZuvTable(this);
    column->addWidget(m_table, 1);
    m_totals = new QLabel(this);
    column->addWidget(m_totals);
    if (!m_readOnly)
        column->addWidget(new QLabel(QStringLiteral("Potvrđeni redovi se čuvaju tek potvrdom dokumenta."), this));
    // The widgets above must exist by now because rebuild writes to them, and the rows need their
    // numbers before the table shows them. Loading comes last, since its end calls rebuild again.
    renumber();
    rebuild();
    loadReasons();
}

// Keeps rbr equal to the row's place, counted from 1. saveRow and the delete handler find a row by
// rbr - 1, so this must run after each insertion or removal and before the table is rebuilt.
void RobAdvancesDialog::renumber()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].insert(QStringLiteral("rbr"), i + 1);
}

// An exact comparison of codes. With an empty list no code is a reason, so until the list is
// loaded validateRows refuses any row whose bezpor is not zero.
bool RobAdvancesDialog::isReason(const QString& code) const
{
    return std::any_of(m_reasons.begin(), m_reasons.end(), [&](const auto& r) { return r.first == code; });
}

// Adds the given fields over all rows and rounds once, at the end, so rounding differences do not
// pile up.
QString RobAdvancesDialog::total(std::initializer_list<const char*> keys) const
{
    ZuvNumber sum;
    for (const QVariantMap& row : m_rows) {
        for (const char* key : keys)
            sum = sum + number(row.value(QLatin1StringView(key)));
    }
    return sum.round(2).fixed(2);
}

// VAT counts in the first total and is shown again on its own: a single row with osn_o 100, pdv_o
// 20 and bezpor 50 gives 170.00 and 20.00.
QString RobAdvancesDialog::totalsText() const
{
    return QStringLiteral("Ukupan avans: ") + total({"osn_o", "pdv_o", "osn_p", "pdv_p", "bezpor"}) + QStringLiteral("    PDV po avansu: ")
           + total({"pdv_o", "pdv_p"});
}

// Started by the constructor and not awaited, so a failure is turned into the message line here
// instead of being thrown to a caller.
QCoro::Task<void> RobAdvancesDialog::loadReasons()
{
    QPointer<RobAdvancesDialog> self(this);
    try {
        auto advanceReasonsReply = robAwait(m_api.advanceReasons(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
        const QList<QJsonObject> rows = co_await advanceReasonsReply;
        // The dialog may have been closed while the request waited; no member may be touched after
        // the wait without this test.
        if (!self)
            co_return;
        m_reasons.clear();
        for (const QJsonObject& r : rows) {
            const QString code = robText(r.value(u"code"));
            QStringList rest;
            // Blank parts are left out so that no double space appears: code "5" with key "A" and
            // label "Izvoz" becomes "5 — A Izvoz".
            for (const char* key : {"key", "label"}) {
                const QString part = robText(r.value(QLatin1StringView(key))).trimmed();
                if (!part.isEmpty())
                    rest.append(part);
            }
            m_reasons.append({code, code + QStringLiteral(" — ") + rest.join(u' ')});
        }
    } catch (const std::exception&) {
        if (self)
            m_message = QStringLiteral("Šifarnik rezona nije dostupan. Za iznose bez PDV-a potreban je važeći rezon.");
    }
    // Reached after success and after failure alike, so the busy bar follows the end of the
    // request either way and the reason column gets whatever list there is.
    if (self) {
        m_loading = false;
        rebuild();
    }
}

// Returns the text of the first problem found, or nothing when all rows pass; an empty list
// passes. saveRow calls it with one row for the field checks and then with the whole list, which
// is where duplicates show up.
std::optional<QString> RobAdvancesDialog::validateRows(const QList<QVariantMap>& rows) const
{
    QSet<QString> seen;
    for (const QVariantMap& row : rows) {
        const QString brav = robVariantText(row.value(QStringLiteral("brav")));
        // Counted in code points, so a character that takes two UTF-16 units still counts as one
        // of the 25.
        if (brav.trimmed().isEmpty() || brav.toUcs4().size() > 25)
            return QStringLiteral("Unesite broj avansnog računa (najviše 25 znakova).");
        const std::optional<QDate> date = zuvParseDateOnly(zuvDateOnly(row.value(QStringLiteral("datum"))));
        if (!date)
            return QStringLiteral("Unesite ispravan datum avansa.");
        // The number and the date together must be unique: the same number on two different days
        // is accepted. The line break keeps the two parts from running into each other.
        const QString pair = brav + u'\n' + date->toString(Qt::ISODate);
        if (seen.contains(pair))
            return QStringLiteral("Broj i datum avansnog računa su već uneti.");
        seen.insert(pair);
        bool any = false;
        // The limit itself is refused, in either sign: 9999999999.99 passes, 10000000000 and
        // -10000000000 do not.
        static const ZuvNumber kLimit = ZuvNumber::fromInt(10000000000LL);
        for (const char* key : kAmounts) {
            const QVariant v = row.value(QLatin1StringView(key));
            // A missing, null or blank amount keeps this default and counts as zero; the optional
            // becomes empty only when a present value cannot be read as a number.
            std::optional<ZuvNumber> n = ZuvNumber();
            if (v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
                n = v.typeId() == QMetaType::QString ? zuvTryParseNumber(v.toString().trimmed().replace(u',', u'.')) : zuvNumberFromVariant(v);
            if (!n || n->abs() >= kLimit)
                return QStringLiteral("Neispravan iznos: ") + QLatin1StringView(key) + u'.';
            any = any || !n->isZero();
        }
        // Amounts of zero alone do not make an advance; at least one of the five must differ from
        // zero.
        if (!any)
            return QStringLiteral("Unesite iznos avansa.");
        if (!number(row.value(QStringLiteral("bezpor"))).isZero() && !isReason(robVariantText(row.value(QStringLiteral("rezon")))))
            return QStringLiteral("Za iznos bez PDV-a izaberite rezon oslobođenja.");
    }
    return std::nullopt;
}

// Checks and normalizes one edited row and puts it among the dialog's rows. A refusal is thrown as
// AppError, and m_rows is assigned only after both checks, so a refused row leaves the list as it
// was.
QCoro::Task<void> RobAdvancesDialog::saveRow(ZuvTableRow stored, ZuvTableRow edited)
{
    QVariantMap row;
    for (const char* key : kEdited)
        row.insert(QLatin1StringView(key), edited.value(QLatin1StringView(key)));
    // A reason belongs only to an amount without VAT, so it is dropped once that amount is zero;
    // otherwise an old code would stay in the row.
    if (number(row.value(QStringLiteral("bezpor"))).isZero())
        row.insert(QStringLiteral("rezon"), QString());
    if (const auto failure = validateRows({row}))
        throw AppError(*failure);
    // Amounts are kept as text with two decimals, 12.5 as "12.50". This follows the first check,
    // which has already refused text that is no number.
    for (const char* key : kAmounts)
        row.insert(QLatin1StringView(key), number(row.value(QLatin1StringView(key))).round(2).fixed(2));
    row.insert(QStringLiteral("datum"), zuvDateOnly(row.value(QStringLiteral("datum"))));
    QList<QVariantMap> copy = m_rows;
    bool ok = false;
    // A row without a usable rbr goes to the end: with 4 rows the position is 5 and the index 4. A
    // row with rbr 3 has index 2.
    int position = robVariantText(stored.value(QStringLiteral("rbr"))).toInt(&ok);
    if (!ok)
        position = int(copy.size()) + 1;
    const int index = qBound(0, position - 1, int(copy.size()));
    // A new row is inserted at its index and pushes the later ones down; an existing row is
    // replaced in place. An index past the last row can only be an insertion.
    if (stored.contains(kZuvCreateMode) || index >= copy.size())
        copy.insert(index, row);
    else
        copy[index] = row;
    // The second check sees the rounded amounts and the other rows. An amount of 0.004 passes the
    // first one as not zero, becomes 0.00 and, if it is the row's only amount, is refused here.
    if (const auto failure = validateRows(copy))
        throw AppError(*failure);
    m_rows = copy;
    renumber();
    m_selected = index;
    rebuild();
    co_return;
}

// Returns the rows to confirm, or nothing when the dialog must stay open. Finishing the edit comes
// first because it can still change m_rows through saveRow.
QCoro::Task<std::optional<QList<QVariantMap>>> RobAdvancesDialog::accept()
{
    QPointer<RobAdvancesDialog> self(this);
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished)
        co_return std::nullopt;
    // Rows given by the caller and never edited have not been through saveRow, so the whole list
    // is checked here as well.
    if (const auto failure = validateRows(m_rows)) {
        m_message = *failure;
        rebuild();
        co_return std::nullopt;
    }
    // A copy: the task's promise moves whatever lvalue it is given, and the rows stay the dialog's.
    QList<QVariantMap> rows = m_rows;
    co_return rows;
}

// Brings the widgets and the table in line with the members. Nothing updates by itself, so it must
// be called after a change to m_rows, m_reasons, m_message or m_loading.
void RobAdvancesDialog::rebuild()
{
    m_progress->setRunning(m_loading);
    m_messageLabel->setText(m_message);
    m_messageLabel->setVisible(!m_message.isEmpty());
    m_totals->setText(totalsText());
    const bool editable = !m_readOnly;
    // The callbacks below are handed to the table and hold the dialog weakly, so each one that
    // uses it tests the pointer first.
    QPointer<RobAdvancesDialog> self(this);
    const auto column = [editable](const char* key, const char* title, double width) {
        ZuvTableColumn c;
        c.key = QString::fromLatin1(key);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.editable = editable;
        c.canEdit = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
        return c;
    };
    ZuvTableConfig config;
    config.columns.append(column("brav", "Broj avansa", 195));
    ZuvTableColumn date = column("datum", "Datum", 110);
    date.date = true;
    config.columns.append(date);
    const char* const titles[] = {"Osnovica 20%", "PDV 20%", "Osnovica 10%", "PDV 10%", "Bez PDV-a"};
    for (int i = 0; i < 5; ++i) {
        ZuvTableColumn c = column(kAmounts[i], titles[i], 120);
        c.numeric = true;
        c.align = Qt::AlignRight | Qt::AlignVCenter;
        // An emptied cell becomes "0" and a decimal comma a point, "12,5" to "12.5". The value
        // stays text; whether it is a number is decided in validateRows.
        c.parse = [](const QString& t) -> QVariant {
            const QString typed = t.trimmed().isEmpty() ? QStringLiteral("0") : t.trimmed().replace(u',', u'.');
            return typed;
        };
        c.format = [](const QVariant& v) { return std::optional<QString>(number(v).round(2).fixed(2)); };
        if (QLatin1StringView(kAmounts[i]) == u"bezpor") {
            // Runs when the amount without VAT is committed and sets the reason in the same row,
            // so the operator is asked for it at once.
            c.onCommit = [self](ZuvTableRow& row, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
                if (!self)
                    co_return std::nullopt;
                if (number(value).isZero()) {
                    row[QStringLiteral("rezon")] = QString();
                    co_return std::nullopt;
                }
                // A valid reason already in the row is kept without asking. With no list loaded
                // there is nothing to offer, and the row is refused later, in saveRow.
                if (!self->isReason(robVariantText(row.value(QStringLiteral("rezon")))) && !self->m_reasons.isEmpty()) {
                    const ZuvOrderedTexts choices = self->m_reasons;
                    const std::optional<int> width = kReasonListWidth;
                    const QString current = robVariantText(row.value(QStringLiteral("rezon")));
                    const QList<QPair<QString, QString>> noAliases;
                    const std::optional<QString> chosen = co_await ZuvTableChoiceField::pick(
                        self->m_table, choices, width, current, true, noAliases, false, {}, reasonListTitle());
                    // Leaving the list without a choice changes nothing; the row then still lacks
                    // a valid reason and cannot be saved.
                    if (self && chosen)
                        row[QStringLiteral("rezon")] = *chosen;
                }
                co_return std::nullopt;
            };
        }
        config.columns.append(c);
    }
    ZuvTableColumn reason = column("rezon", "Rezon", m_readOnly ? 350 : 90);
    reason.choices = m_reasons;
    reason.choiceWidth = kReasonListWidth;
    reason.choiceTitle = reasonListTitle();
    // The reason cell opens only while the row's amount without VAT is not zero, matching saveRow,
    // which clears the reason otherwise.
    reason.canEdit = [editable](const ZuvTableRow& row) {
        return std::optional<bool>(editable && !number(row.value(QStringLiteral("bezpor"))).isZero());
    };
    // Shows the full text of a known code and the bare code when the list does not hold it, for
    // example before the list is loaded.
    reason.display = [self](const ZuvTableRow& row) -> std::optional<QString> {
        const QString code = robVariantText(row.value(QStringLiteral("rezon")));
        if (self) {
            for (const auto& r : self->m_reasons) {
                if (r.first == code)
                    return r.second;
            }
        }
        return code;
    };
    // A reason cut to its one line in the read-only dialog shows whole under the pointer.
    if (m_readOnly)
        reason.tooltip = reason.display;
    reason.onCommit = [self](ZuvTableRow& row, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (self && !number(row.value(QStringLiteral("bezpor"))).isZero() && !self->isReason(robVariantText(value)))
            co_return QStringLiteral("Za iznos bez PDV-a izaberite rezon oslobođenja.");
        co_return std::nullopt;
    };
    config.columns.append(reason);
    config.numberKey = QStringLiteral("rbr");
    config.allowInsert = editable;
    config.allowDelete = editable;
    config.enterEditsRow = editable;
    config.rowEditable = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
    config.rowDeletable = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
    // Blank texts count as zero amounts in validateRows, so a new row left untouched is refused,
    // first of all for its missing number.
    config.newRowDefaults = [] {
        ZuvTableRow row;
        for (const char* key : kEdited)
            row[QLatin1StringView(key)] = QString();
        return row;
    };
    QList<ZuvTableRow> rows;
    for (const QVariantMap& r : m_rows)
        rows.append(ZuvTableRow(r));
    ZuvTableParams params;
    params.controller = m_controller;
    params.selectedIndex = m_selected;
    params.editable = editable;
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveRow(stored, edited);
    };
    params.onDeleteRow = [self](ZuvTableRow row) -> QCoro::Task<void> {
        if (!self)
            co_return;
        // An rbr that is missing or no number reads as 0 and gives -1, which the range test below
        // turns away, so no row is removed.
        const int at = robVariantText(row.value(QStringLiteral("rbr"))).toInt() - 1;
        if (at >= 0 && at < self->m_rows.size())
            self->m_rows.removeAt(at);
        // The order counts: the rows get their new numbers, the selection is worked out from the
        // reduced count, and the table is built last with both.
        self->renumber();
        self->m_selected = self->m_controller->selectionAfterReload(int(self->m_rows.size()));
        self->rebuild();
    };
    // Adding needs no work of its own here; the new row enters m_rows when it is saved, through
    // saveRow.
    if (editable)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selected = index;
    };
    // Escape ends the dialog with an invalid value, which showRobAdvancesDialog reads as left
    // without confirming. Other keys are not claimed.
    params.onKey = [self](QKeyEvent* e) -> std::optional<bool> {
        if (self && e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape) {
            emit self->finished(QVariant());
            return true;
        }
        return std::nullopt;
    };
    m_table->build(rows, config, params);
}

// Nothing means the dialog was left without confirming; an empty list means the operator confirmed
// a document with no advances. The caller must keep the two apart.
QCoro::Task<std::optional<QList<QVariantMap>>> showRobAdvancesDialog(QWidget* context, AppSession session, RobApi api,
                                                                     QList<QVariantMap> rows, bool readOnly)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [=](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setObjectName(QStringLiteral("robAdvances"));
            dialog->setTitle(QStringLiteral("Avansi"));
            auto* content = new RobAdvancesDialog(session, api, rows, readOnly);
            dialog->setContent(content);
            QObject::connect(content, &RobAdvancesDialog::finished, dialog, [dialog](const QVariant& result) { dialog->closeWith(result); });
            if (readOnly) {
                dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled);
            } else {
                dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
                QPushButton* confirm = dialog->addAction(QStringLiteral("Potvrdi"), ZuvConfirmDialog::ActionStyle::Filled);
                QPointer<RobAdvancesDialog> guard(content);
                QObject::connect(confirm, &QPushButton::clicked, dialog, [guard, dialog] {
                    if (!guard)
                        return;
                    // The pointers are passed as parameters, not captured: a coroutine keeps its
                    // parameters in its own frame, while the captures of this temporary lambda
                    // would be gone once the call returns at its first wait.
                    [](QPointer<RobAdvancesDialog> guard, QPointer<ZuvConfirmDialog> dialog) -> QCoro::Task<void> {
                        const std::optional<QList<QVariantMap>> accepted = co_await guard->accept();
                        // Either widget may have disappeared during the wait. When the rows were
                        // refused the dialog stays open with the message accept has set.
                        if (!guard || !dialog || !accepted)
                            co_return;
                        QVariantList list;
                        for (const QVariantMap& r : *accepted)
                            list.append(r);
                        dialog->closeWith(QVariant(list));
                    }(guard, dialog);
                });
            }
            return dialog;
        },
        ZuvDialogOptions{false});
    const QVariant result = co_await zuvDialogResult(surface);
    // Only the confirm button closes with a list; "Odustani", "Zatvori" and Escape give an invalid
    // value.
    if (!result.isValid() || result.typeId() != QMetaType::QVariantList)
        co_return std::nullopt;
    QList<QVariantMap> confirmed;
    const QVariantList list = result.toList();
    for (const QVariant& v : list)
        confirmed.append(v.toMap());
    co_return confirmed;
}

} // namespace zuv
