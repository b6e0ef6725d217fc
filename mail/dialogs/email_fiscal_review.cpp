/*
 * Shows a modal dialog with a grid of held receipts, where each row gets a target firm and an
 * accept tick. The constructor turns every item into a Row in m_rows, and that list is the state
 * from which fillTable rebuilds the whole grid. Clicks and keys in the grid are queued to the
 * event loop, then change a row through toggle or chooseFirm, which end in refresh. result()
 * filters the ticked rows for the button's count and for the answer. showEmailFiscalReview wraps
 * the form in a dialog and hands that answer to the awaiting caller.
 */
#include "mail/dialogs/email_fiscal_review.h"

#include "fiscal/buyer_identity/fiscal_buyer_identity.h"
#include "mail/dialogs/mail_form_parts.h"
#include "mail/email_fiscal_links.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv::mail {

namespace {

// Where the firm stands among the grid's columns.
constexpr int kTargetColumn = 6;

// Missing or malformed JSON gives an empty object rather than an error, so such a receipt still
// gets its row, with no buyer and an unreadable date.
QJsonObject receiptOf(const QVariantMap& item)
{
    return QJsonDocument::fromJson(item.value(QStringLiteral("document_json")).toString().toUtf8()).object();
}

// The same text serves the grid cell and the firm list, for example "00123 — Demo Trgovina d.o.o.
// (101234569)". The PIB is printed as the session stores it, with a prefix if it has one.
QString firmEntry(const AppFirmAccess& f)
{
    return f.firmId + QStringLiteral(" — ") + f.naziv + QStringLiteral(" (") + f.pib + u')';
}

// Titles are read as UTF-8 because they carry letters such as "č" and "š"; keys are plain Latin-1.
// The key must equal one that fillTable puts into the row, or the cell and its tooltip stay empty.
ZuvTableColumn reviewColumn(const char* key, const char* title, double width)
{
    ZuvTableColumn column;
    column.key = QString::fromLatin1(key);
    column.title = QString::fromUtf8(title);
    column.width = width;
    // A text longer than its column is cut with an ellipsis; the tooltip has it whole.
    column.tooltip = [key = column.key](const ZuvTableRow& row) -> std::optional<QString> {
        const QString text = row.value(key).toString();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    return column;
}

} // namespace

QString emailReviewDate(const QJsonObject& receipt)
{
    const std::optional<QDateTime> moment = emailReceiptMoment(receipt);
    if (!moment)
        return QStringLiteral("Neispravan datum");
    // A moment with an offset is moved to UTC before its date is taken, which can change the day:
    // 00:30 at +02:00 on 5 March is 22:30 UTC on 4 March and shows as 04.03. A time without a zone
    // keeps the date it was written with.
    const QDateTime shown = moment->timeSpec() == Qt::OffsetFromUTC || moment->timeSpec() == Qt::UTC ? moment->toUTC() : *moment;
    return shown.date().toString(QStringLiteral("dd.MM.yyyy."));
}

EmailFiscalReviewForm::EmailFiscalReviewForm(AppSession session, QList<QVariantMap> items)
    : m_session(std::move(session))
{
    auto* layout = new QVBoxLayout(this);
    m_intro = new QLabel(QStringLiteral("Proverite izvorni ID kupca i datum. Označite „Prihvati“ za upis u poslovnu godinu %1. "
                                        "Izvorni datum i identifikacija ostaju sačuvani.")
                             .arg(m_session.posGod));
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);
    m_table = new ZuvTable;
    m_table->setObjectName(QStringLiteral("emailFiscalReviewTable"));
    layout->addWidget(m_table, 1);

    for (const QVariantMap& item : items) {
        const QJsonObject receipt = receiptOf(item);
        const FiscalBuyerIdentity identity = FiscalBuyerIdentity::read(receipt);
        const bool isPib = emailBuyerIsPib(identity);
        Row row;
        row.id = item.value(QStringLiteral("id")).toLongLong();
        // The buyer's PIB narrows the offered firms; without a valid one nullopt is passed and the
        // operator chooses from the wider list.
        row.firms = emailTargetFirms(m_session, QStringLiteral("x"), isPib ? std::optional<QString>(identity.pib) : std::nullopt);
        row.decision.year = m_session.posGod;
        const QString own = item.value(QStringLiteral("firm_id")).toString();
        // A lone firm is preset just when the buyer's PIB led to it. If the list has one firm but
        // the receipt names no buyer, the firm is left open unless the item's own firm_id matches
        // it.
        if (isPib && row.firms.size() == 1) {
            row.decision.firmId = row.firms.front().firmId;
        } else {
            // The item's own firm counts only if it is among the offered ones; otherwise the row
            // starts without a firm and cannot be ticked.
            for (const AppFirmAccess& f : row.firms)
                if (!own.isEmpty() && f.firmId == own)
                    row.decision.firmId = own;
        }
        // These texts stay fixed for the life of the form. The changing values (tick, firm, row
        // index) are added in fillTable at each rebuild.
        row.cells = {{QStringLiteral("document_number"), item.value(QStringLiteral("document_number")).toString()},
                     {QStringLiteral("receipt_date"), emailReviewDate(receipt)},
                     {QStringLiteral("buyer_raw"), identity.raw.isEmpty() ? QStringLiteral("Nema identifikacije kupca") : identity.raw},
                     {QStringLiteral("buyer_pib"), isPib ? identity.pib : QString()},
                     {QStringLiteral("jbkjs"), identity.jbkjs},
                     {QStringLiteral("year"), m_session.posGod},
                     {QStringLiteral("detail"), item.value(QStringLiteral("detail")).toString()}};
        m_rows.append(row);
    }

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Odustani"));
    m_accept = new QPushButton;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &EmailFiscalReviewForm::cancelled);
    connect(m_accept, &QPushButton::clicked, this, [this] {
        // Tests the rows themselves and not just the button's enabled state, so this click never
        // emits accepted() with an empty result.
        if (!result().isEmpty())
            emit accepted();
    });
    // Needs m_table and m_accept to exist already, and gives the accept button its first text and
    // state.
    refresh();
    setFocusProxy(m_table);
}

void EmailFiscalReviewForm::fillTable()
{
    // The grid and the event queue keep the callbacks below, so they hold a guarded pointer that
    // turns null when the form is destroyed.
    const QPointer<EmailFiscalReviewForm> self(this);
    const auto rowOf = [](const ZuvTableRow& row) { return row.value(QStringLiteral("index")).toInt(); };
    // After the grid has finished with the click or key: the change rebuilds it.
    const auto later = [self](std::function<void(EmailFiscalReviewForm&)> step) {
        // A zero timer runs the step on a later turn of the event loop. With the form as its
        // context, Qt drops the call if the form is destroyed first.
        QTimer::singleShot(0, self, [self, step] {
            if (self)
                step(*self);
        });
    };
    ZuvTableColumn accept = reviewColumn("accept", "Prihvati", 75);
    // Removes the tooltip set by reviewColumn, which would show the tick's raw value as text.
    accept.tooltip = {};
    accept.align = Qt::AlignCenter;
    // Ticked where accepted; greyed while the row has no firm.
    accept.cellPainter = zuvCheckBoxCell(
        m_table, [](const ZuvTableRow& row) { return row.value(QStringLiteral("accept")).toBool(); },
        [](const ZuvTableRow& row) { return row.value(QStringLiteral("has_firm")).toBool(); });
    accept.onTap = [later, rowOf](const ZuvTableRow& row) {
        // The index is taken now and the row is not kept, because the reference need not outlive
        // this call while the step runs later.
        const int index = rowOf(row);
        later([index](EmailFiscalReviewForm& form) { form.toggle(index); });
    };
    ZuvTableColumn target = reviewColumn("target", "Odredišna firma", 300);
    // Without a firm the cell shows the list's hint, greyed.
    target.richText = [](const ZuvTableRow& row) -> std::optional<ZuvTextSpans> {
        // Only the drawing gets the hint. The row's "target" value stays empty, so the column's
        // tooltip stays away too.
        if (!row.value(QStringLiteral("target")).toString().isEmpty())
            return std::nullopt;
        ZuvTextSpan hint{QStringLiteral("Izaberite firmu"), {}};
        hint.style.color = QColor(0x75, 0x75, 0x75);
        return ZuvTextSpans{hint};
    };
    target.cellMark = [](const ZuvTableRow&) { return std::optional<ZuvIcon>(ZuvIcon::ArrowDropDown); };
    target.cellMarkAtEnd = true;
    target.onTap = [later, rowOf](const ZuvTableRow& row) {
        const int index = rowOf(row);
        later([index](EmailFiscalReviewForm& form) { form.openFirmList(index); });
    };
    ZuvTableConfig config;
    // The target must stay at position 6, counted from 0, because openFirmList finds its cell by
    // kTargetColumn. The widths add up to 1710, more than the 1350 the form asks for.
    config.columns = {accept,
                      reviewColumn("document_number", "Broj računa", 225),
                      reviewColumn("receipt_date", "Izvorni datum", 155),
                      reviewColumn("buyer_raw", "Izvorna identifikacija kupca", 215),
                      reviewColumn("buyer_pib", "PIB", 110),
                      reviewColumn("jbkjs", "JBKJS", 85),
                      target,
                      reviewColumn("year", "Godina prijema", 115),
                      reviewColumn("detail", "Razlog / kontrola", 430)};
    // Read-only in itself: the choices are made by the box, the list and the row's tap.
    config.rowActions = {};
    config.allowInsert = false;
    config.allowDelete = false;
    config.wholeRows = true;

    QList<ZuvTableRow> rows;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        // Stays empty when no firm is chosen, and the hint in the target column depends on that.
        QString shownFirm;
        for (const AppFirmAccess& f : r.firms)
            if (f.firmId == r.decision.firmId)
                shownFirm = firmEntry(f);
        ZuvTableRow row;
        for (auto it = r.cells.begin(); it != r.cells.end(); ++it)
            row.insert(it.key(), it.value());
        // No column shows the index; it lets a tap callback, which receives just the row, find its
        // entry in m_rows.
        row.insert(QStringLiteral("index"), i);
        row.insert(QStringLiteral("accept"), r.decision.accepted);
        row.insert(QStringLiteral("has_firm"), r.hasFirm());
        row.insert(QStringLiteral("target"), shownFirm);
        rows.append(row);
    }
    ZuvTableParams params;
    params.editable = false;
    // Carries the current row over to the rebuilt grid, so a tick does not move the operator to
    // another row.
    params.selectedIndex = m_current;
    // A negative index, meaning no selection, is ignored and m_current keeps the last real row for
    // F4 and Alt+Down.
    params.onSelectionChanged = [self](int index) {
        if (self && index >= 0)
            self->m_current = index;
    };
    // Space ticks or unticks the current row; a tap on any other cell of a row does the same.
    params.onMark = [later](int index) { later([index](EmailFiscalReviewForm& form) { form.toggle(index); }); };
    params.onRowTap = [later, rowOf](const ZuvTableRow& row) {
        const int index = rowOf(row);
        later([index](EmailFiscalReviewForm& form) { form.toggle(index); });
    };
    // Enter (or a double click) and Alt+Down open the current row's firm list; F4 reaches the form.
    params.onActivate = [later](int index) { later([index](EmailFiscalReviewForm& form) { form.openFirmList(index); }); };
    params.onKey = [self, later](QKeyEvent* event) -> std::optional<bool> {
        // The modifiers must be exactly Alt. For any other key nullopt leaves the handling to the
        // grid, so plain Down still moves the selection.
        if (!self || event->key() != Qt::Key_Down || event->modifiers() != Qt::AltModifier)
            return std::nullopt;
        const int index = self->m_current;
        later([index](EmailFiscalReviewForm& form) { form.openFirmList(index); });
        return true;
    };
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

QCoro::Task<void> EmailFiscalReviewForm::openFirmList(int row)
{
    // The range check also covers an empty review, where m_current is 0 and there are no rows.
    // m_listOpen turns away a second request while the first list still waits for its answer.
    if (row < 0 || row >= m_rows.size() || m_listOpen)
        co_return;
    const QPointer<EmailFiscalReviewForm> self(this);
    ZuvOrderedTexts choices;
    for (const AppFirmAccess& f : m_rows[row].firms)
        choices.append({f.firmId, firmEntry(f)});
    if (choices.isEmpty())
        co_return;
    // The list opens under the row's cell, as wide as the column at least; it shows every entry whole.
    const QRect cell = m_table->cellRect(row, kTargetColumn);
    auto* anchor = new QWidget(m_table->viewport());
    anchor->setGeometry(cell);
    // Set before the picker starts and cleared after the wait, so it spans the whole time the list
    // is open.
    m_listOpen = true;
    QCoro::Task<std::optional<QString>> choosing =
        ZuvTableChoiceField::pick(anchor, choices, std::max(cell.width(), 420), m_rows[row].decision.firmId, false);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The form can be destroyed while the list is open, so no member may be touched before this
    // check. The anchor needs no cleanup here, as it is a child of the grid's viewport and goes
    // with it.
    if (!self)
        co_return;
    anchor->deleteLater();
    m_listOpen = false;
    // No choice leaves firm and tick as they were. A returned firm clears the tick even when it
    // equals the present one.
    if (chosen)
        chooseFirm(row, *chosen);
    m_table->setFocus();
}

// The id is stored as given, so callers pass one from the row's own list. The grid is rebuilt
// before this returns, which is why grid callbacks reach it by way of the queue.
void EmailFiscalReviewForm::chooseFirm(int row, const QString& firmId)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].decision.firmId = firmId;
    // Another firm is a new decision: it waits for its own acceptance.
    m_rows[row].decision.accepted = false;
    m_current = row;
    refresh();
}

void EmailFiscalReviewForm::toggle(int row)
{
    // A row without a firm cannot be ticked, and chooseFirm clears the tick on each change, so a
    // tick belongs to the firm shown beside it.
    if (row < 0 || row >= m_rows.size() || !m_rows[row].hasFirm())
        return;
    m_rows[row].decision.accepted = !m_rows[row].decision.accepted;
    m_current = row;
    refresh();
}

EmailFiscalDecisions EmailFiscalReviewForm::result() const
{
    EmailFiscalDecisions out;
    for (const Row& row : m_rows)
        if (row.decision.accepted && row.hasFirm())
            out.append({row.id, row.decision});
    return out;
}

// Each change to a row's decision has to end here, since the grid and the button hold copies that
// do not follow m_rows by themselves.
void EmailFiscalReviewForm::refresh()
{
    fillTable();
    const qsizetype n = result().size();
    m_accept->setText(QStringLiteral("Prihvati označene (%1)").arg(n));
    m_accept->setEnabled(n > 0);
}

void EmailFiscalReviewForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier && m_table->hasFocus()) {
        // The returned task may be dropped: a QCoro task starts at the call and goes on without an
        // owner.
        openFirmList(m_current);
        event->accept();
        return;
    }
    if (!pressFocusedButton(this, event))
        QWidget::keyPressEvent(event);
}

QSize EmailFiscalReviewForm::sizeHint() const
{
    // The minimum height comes from showEmailFiscalReview, so the hint never falls below the share
    // of the window given there.
    return {1350, std::max(minimumHeight(), QWidget::sizeHint().height())};
}

QCoro::Task<std::optional<EmailFiscalDecisions>> showEmailFiscalReview(QWidget* context, AppSession session, QList<QVariantMap> items)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.useRootNavigator = true;
    // Shared by the waiting coroutine and the dialog's handlers. It stays empty unless the form is
    // accepted, and empty is what the caller gets on giving up.
    auto decisions = std::make_shared<std::optional<EmailFiscalDecisions>>();
    // Takes 65 percent of the window in whole pixels: 900 gives 585 and 720 gives 468. Without a
    // context the height is 600.
    const int height = context && context->window() ? context->window()->height() * 65 / 100 : 600;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [session, items, decisions, height](ZuvDialogSurface* surface) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(QStringLiteral("Fiskalni računi — izbor firme i poslovne godine"));
            auto* form = new EmailFiscalReviewForm(session, items);
            form->setMinimumHeight(height);
            dialog->setContent(form);
            dialog->setMaximumDialogWidth(1400);
            QObject::connect(form, &EmailFiscalReviewForm::cancelled, surface, [surface] { surface->finish(); });
            QObject::connect(form, &EmailFiscalReviewForm::accepted, surface, [surface, form, decisions] {
                *decisions = form->result();
                // Comes after the decisions are stored, because finishing lets the waiting
                // coroutine go on and read them.
                surface->finish(true);
            });
            // Escape takes the same path as "Odustani", so ticked rows are dropped in both cases.
            dialog->setOnEscape([form] { emit form->cancelled(); });
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
    co_return *decisions;
}

} // namespace zuv::mail
