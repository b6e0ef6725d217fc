/*
 * Edits how a receipt is paid, with its buyer and reference data, and has the server issue it.
 * load() fills the fields and m_data, edits pass through redraw(), and send() checks the balance,
 * saves, asks for a PIN if the server wants one and then sends. Writes carry the revisions kept in
 * m_data, which save() refreshes, so a first send has to follow a save. While the fiscal state is
 * neither NONE nor CONFIRMED the fields are locked, and the send button asks for the outcome of
 * the earlier attempt instead of issuing again.
 */
#include "pos/screens/pos_payment_dialog.h"

#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "pos/pos_payment.h"
#include "pos/screens/pos_screen_support.h"
#include "platform/zuv_date_display.h"
#include "app/desktop/zuv_native_preview.h"
#include "fiscal/receipts_ui/fisk_receipt_print.h"
#include "platform/app_error.h"
#include "platform/server_reason.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv::pos {

namespace {

QString fieldText(const QJsonValue& value)
{
    return posValueText(value);
}

// Return or Enter in the date picker's month confirms the selected day.
class PickerEnter : public QObject
{
public:
    // Being a child of the picker, the filter is destroyed with it, so the raw m_picker pointer
    // does not outlive its target.
    explicit PickerEnter(ZuvDatePickerDialog* picker)
        : QObject(picker)
        , m_picker(picker)
    {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once the picker is on screen the arrows move the day.
        if (watched == m_picker && event->type() == QEvent::Show) {
            // The zero delay moves the focus change to the next pass of the event loop, after the
            // show event has been handled. The QPointer covers a calendar destroyed in between.
            QTimer::singleShot(0, m_picker->calendar(), [calendar = QPointer<QWidget>(m_picker->calendar())] {
                if (calendar)
                    calendar->setFocus(Qt::OtherFocusReason);
            });
        }
        // Keys sent to the picker itself pass through untouched; those reaching the calendar's
        // parts are handled here. Returning true stops the key, so the calendar does not process
        // the same Enter as well.
        if (watched != m_picker && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_picker->confirm();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ZuvDatePickerDialog* m_picker;
};

} // namespace

// Entry 0 is the empty choice, to which posIdTypeIndex() falls back. The combo box is filled in
// this order, so a row in the list is also an index into this table, and chooseType() relies on
// that.
const QList<QPair<QString, QString>>& posBuyerIdTypes()
{
    static const QList<QPair<QString, QString>> types{
        {"", "Bez identifikacije"},
        {"10", "10 — PIB"},
        {"11", "11 — JMBG preduzetnika"},
        {"12", "12 — PIB:JBKJS"},
        {"13", "13 — Penziona kartica"},
        {"14", "14 — PIB poljoprivrednog gazdinstva"},
        {"15", "15 — JMBG preduzetnika"},
        {"16", "16 — BPG"},
        {"20", "20 — Lična karta"},
        {"21", "21 — Izbeglička legitimacija"},
        {"22", "22 — EBS"},
        {"23", "23 — Pasoš domaćeg lica"},
        {"30", "30 — Pasoš stranog lica"},
        {"31", "31 — Diplomatski dokument"},
        {"32", "32 — Dokument Severne Makedonije"},
        {"33", "33 — Dokument Crne Gore"},
        {"34", "34 — Dokument Albanije"},
        {"35", "35 — Dokument BiH"},
        {"36", "36 — Strana lična karta po odluci"},
        {"40", "40 — Strani TIN"}};
    return types;
}

// Built like the buyer table, with the empty choice first. The two share codes such as "10" and
// "20" with different meanings, so a code must be looked up in the table of its own field.
const QList<QPair<QString, QString>>& posBuyerOptionalTypes()
{
    static const QList<QPair<QString, QString>> types{{"", "Bez opcionog podatka"},
                                                      {"10", "10 — ZPPPDV"},
                                                      {"11", "11 — Obrazac operatora refaktora"},
                                                      {"20", "20 — SNPDV"},
                                                      {"21", "21 — LNPDV"},
                                                      {"30", "30 — PPO-PDV"},
                                                      {"31", "31 — ZPPO-PDV"},
                                                      {"32", "32 — MPPO-PDV"},
                                                      {"33", "33 — IPPO-PDV"},
                                                      {"40", "40 — Namenski vaučer"},
                                                      {"50", "50 — Korporacijska kartica"},
                                                      {"60", "60 — Namenski vaučer"}};
    return types;
}

// Finds the table row for a typed "code:value". With the buyer table, "12:123:456" is cut at the
// first colon and gives row 3. Text without a colon, or with an unknown code such as "99:1", gives
// row 0.
int posIdTypeIndex(const QList<QPair<QString, QString>>& table, const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return 0;
    const QString code = text.left(colon);
    for (int i = 1; i < table.size(); ++i) {
        if (table[i].first == code)
            return i;
    }
    return 0;
}

// Puts the chosen code before the value and keeps what was typed: choosing "20" turns both "123"
// and "10:123" into "20:123". Only the part up to the first colon is replaced, so "12:123:456"
// becomes "20:123:456". The empty choice clears the whole field, value included.
QString posIdTypeChosen(const QString& code, const QString& text)
{
    if (code.isEmpty())
        return {};
    const qsizetype colon = text.indexOf(u':');
    return code + u':' + (colon < 0 ? text : text.mid(colon + 1));
}

// Builds both columns and fills the maps of fields, errors, combo boxes and buttons. redraw(),
// load() and validate() look widgets up there by key without null checks, so the maps must be
// complete before the first redraw() at the end.
PosPaymentDialog::PosPaymentDialog(const PosRepository& repository, QString documentType, QString posId, QWidget* parent)
    : QDialog(parent)
    , m_repository(repository)
    , m_posId(std::move(posId))
{
    setObjectName(QStringLiteral("posPaymentDialog"));
    setWindowTitle(QStringLiteral("Plaćanje i fiskalni podaci"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    auto* kind = new QLabel(documentType, this);
    kind->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* heading = new QLabel(QStringLiteral("Plaćanje i fiskalni podaci"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(heading, 20);
    // The title moves the dialog, as a window's title bar does.
    zuvMoveDialogByTitle(kind);
    zuvMoveDialogByTitle(heading);
    names->addWidget(kind);
    names->addWidget(heading);
    title->addLayout(names, 1);
    m_total = new QLabel(this);
    m_total->setStyleSheet(QStringLiteral("color: #c62828; font-weight: 700;"));
    zuvSetDesignFont(m_total, 22);
    title->addWidget(m_total);
    layout->addLayout(title);
    m_progress = posProgressBar(this);
    layout->addWidget(m_progress);
    m_message = posErrorLine(this);
    m_message->setObjectName(QStringLiteral("posPaymentMessage"));
    layout->addWidget(m_message);

    // Creates a field with its hidden error label under one shared key; validate() walks the
    // labels and looks up the field for each, so neither may exist without the other. The right
    // alignment of numeric fields also matters there, as it marks the amounts to be checked.
    // textEdited() reports the user's typing but not setText(), so code that fills a field must
    // redraw by itself.
    const auto makeField = [this](const QString& key, int limit, bool numeric, QWidget* owner) {
        auto* edit = new QLineEdit(owner);
        edit->setObjectName(key);
        edit->setMaxLength(limit);
        if (numeric)
            edit->setAlignment(Qt::AlignRight);
        connect(edit, &QLineEdit::textEdited, this, [this] { redraw(); });
        m_fields.insert(key, edit);
        auto* error = new QLabel(owner);
        error->setStyleSheet(QStringLiteral("color: #c62828;"));
        error->hide();
        m_fieldErrors.insert(key, error);
        return edit;
    };

    // The two columns scroll together inside a body of a set size (see `sizeBody`).
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("posPaymentBody"));
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    // Each amount has its label above it, as the fields of the right column do.
    auto* left = new QVBoxLayout;
    // The button that fills in the remaining amount is optional: payment types get one, while the
    // two advance fields pass null.
    const auto amountField = [this, left, &makeField](const QString& key, const QString& label, QToolButton* rest) {
        left->addWidget(new QLabel(label, this));
        auto* line = new QHBoxLayout;
        line->addWidget(makeField(key, 16, true, this), 1);
        if (rest)
            line->addWidget(rest);
        left->addLayout(line);
        left->addWidget(m_fieldErrors.value(key));
    };
    for (const PosPaymentType& type : posPaymentTypes()) {
        const QString key = QLatin1String(type.code);
        auto* rest = new QToolButton(this);
        rest->setIcon(zuvIcon(ZuvIcon::Back));
        rest->setToolTip(QStringLiteral("Preostali iznos"));
        // Without focus of its own, the button leaves the cursor in the field where the cashier
        // was typing.
        rest->setFocusPolicy(Qt::NoFocus);
        connect(rest, &QToolButton::clicked, this, [this, key] { fillRemaining(key); });
        m_remaining.insert(key, rest);
        amountField(key, QString::fromUtf8(type.label), rest);
    }
    m_balance = new QLabel(this);
    m_balance->setObjectName(QStringLiteral("posBalance"));
    m_balance->setStyleSheet(QStringLiteral("color: #c62828; font-weight: 700;"));
    zuvSetDesignFont(m_balance, 21);
    left->addWidget(m_balance);
    amountField(QStringLiteral("advance"), QStringLiteral("Uplaćen avans (konačni račun)"), nullptr);
    amountField(QStringLiteral("advance_vat"), QStringLiteral("Uplaćen PDV po avansu"), nullptr);
    left->addStretch(1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    // Fills a combo box from a code table and files it under the key of the text field it belongs
    // to. That shared key lets redraw() and chooseType() go from one to the other.
    const auto chooser = [this, right](const QString& key, const QList<QPair<QString, QString>>& table, const QString& label) {
        right->addWidget(new QLabel(label, this));
        auto* box = new QComboBox(this);
        box->setObjectName(key + QStringLiteral("_type"));
        for (const auto& entry : table)
            box->addItem(entry.second, entry.first);
        // activated() comes from the user's choice alone. redraw() sets the index to follow the
        // text, and with currentIndexChanged() that would run chooseType() and rewrite the field
        // during typing.
        connect(box, &QComboBox::activated, this, [this, key](int index) { chooseType(key, index); });
        m_types.insert(key, box);
        right->addWidget(box);
    };
    const auto textField = [this, right, &makeField](const QString& key, const QString& label, int limit) {
        right->addWidget(new QLabel(label, this));
        right->addWidget(makeField(key, limit, false, this));
        right->addWidget(m_fieldErrors.value(key));
    };
    chooser(QStringLiteral("buyer_id"), posBuyerIdTypes(), QStringLiteral("Šifarnik identifikacije kupca"));
    textField(QStringLiteral("buyer_id"), QStringLiteral("ID kupca (npr. 10:PIB ili 12:PIB:JBKJS)"), 100);
    chooser(QStringLiteral("buyer_opt"), posBuyerOptionalTypes(), QStringLiteral("Opcioni podatak kupca"));
    textField(QStringLiteral("buyer_opt"), QStringLiteral("Opcioni ID kupca"), 100);
    auto* reference = new QLabel(QStringLiteral("Referentni račun"), this);
    reference->setStyleSheet(QStringLiteral("font-weight: 600;"));
    right->addWidget(reference);
    textField(QStringLiteral("reference_number"), QStringLiteral("Broj računa"), 50);
    // The reference date is typed over the date mask and the time over its own; each has its
    // picker beside it (the button, or F2 in the field).
    const auto referenceField = [this, right](bool isDate) {
        // The same key names the field, its picker button and its error label, which is what lets
        // validate() and pickReference() reach the right one.
        const QString key = isDate ? QStringLiteral("reference_date") : QStringLiteral("reference_time");
        right->addWidget(new QLabel(isDate ? QStringLiteral("Datum reference") : QStringLiteral("Vreme reference"), this));
        auto* line = new QHBoxLayout;
        QLineEdit* edit = nullptr;
        if (isDate) {
            auto* date = new ZuvEditInput(this);
            date->setDateField(true);
            date->setReplaceOnTyping(false);
            connect(date, &ZuvEditInput::edited, this, [this] { redraw(); });
            edit = date;
        } else {
            edit = new QLineEdit(this);
        }
        edit->setObjectName(key);
        // The date mask keeps its own ten places; a length limit would refuse its edits.
        if (!isDate)
            edit->setMaxLength(8);
        edit->setPlaceholderText(isDate ? QStringLiteral("DD.MM.GGGG") : QStringLiteral("HH:MM:SS"));
        edit->setMaximumWidth(isDate ? 280 : 240);
        m_fields.insert(key, edit);
        auto* pick = new QToolButton(this);
        pick->setObjectName(key + QStringLiteral("_pick"));
        pick->setIcon(zuvIcon(isDate ? ZuvIcon::Calendar : ZuvIcon::Schedule));
        pick->setToolTip(isDate ? QStringLiteral("Izaberi datum") : QStringLiteral("Izaberi vreme"));
        connect(pick, &QToolButton::clicked, this, [this, isDate] { pickReference(isDate); });
        // The widget context limits F2 to the field that has the focus, so the date and the time
        // can each own the same key without ambiguity.
        auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), edit, nullptr, nullptr, Qt::WidgetShortcut);
        connect(f2, &QShortcut::activated, this, [this, isDate] { pickReference(isDate); });
        m_pickers.insert(key, pick);
        line->addWidget(edit);
        line->addWidget(pick);
        line->addStretch(1);
        right->addLayout(line);
        auto* error = new QLabel(this);
        error->setStyleSheet(QStringLiteral("color: #c62828;"));
        error->hide();
        m_fieldErrors.insert(key, error);
        right->addWidget(error);
    };
    referenceField(true);
    referenceField(false);
    QLineEdit* time = m_fields.value(QStringLiteral("reference_time"));
    // The mask writes the colons itself; a refused edit keeps the text it had.
    connect(time, &QLineEdit::textEdited, this, [this, time](const QString& typed) {
        // The property holds the text before this edit, which the mask needs to judge the new one.
        // load() and pickReference() set it along with the text; otherwise the next keystroke
        // would be compared with an outdated time. setText() does not emit textEdited(), so this
        // handler does not call itself.
        const QString masked = posReferenceTimeMask(time->property("posLastTime").toString(), typed);
        time->setText(masked);
        time->setCursorPosition(int(masked.size()));
        time->setProperty("posLastTime", masked);
        redraw();
    });
    textField(QStringLiteral("last_advance"), QStringLiteral("Poslednji avansni račun"), 50);
    m_advance = new QCheckBox(QStringLiteral("Avansni račun"), this);
    // Display only: the flag comes from the server in load() and goes back unchanged in
    // paymentObject().
    m_advance->setEnabled(false);
    right->addWidget(m_advance);
    m_fiscalMessage = new QLabel(this);
    m_fiscalMessage->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_fiscalMessage->setWordWrap(true);
    right->addWidget(m_fiscalMessage);
    right->addStretch(1);
    columns->addLayout(right, 1);
    m_body = zuvScrollingContent(body, this);
    layout->addWidget(m_body, 1);

    auto* actions = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Otkaži"), this);
    connect(m_cancel, &QPushButton::clicked, this, &PosPaymentDialog::reject);
    m_save = new QPushButton(QStringLiteral("Sačuvaj podatke plaćanja"), this);
    // True closes the dialog after a successful save; send() passes false, because it still has
    // work to do.
    connect(m_save, &QPushButton::clicked, this, [this] { save(true); });
    m_reload = new QPushButton(QStringLiteral("Ponovo učitaj"), this);
    connect(m_reload, &QPushButton::clicked, this, [this] { load(); });
    m_send = new QPushButton(this);
    m_send->setDefault(true);
    m_send->setMinimumHeight(36);
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    // Alt+P sends from whichever field of this dialog the cursor stands in, and from nowhere else:
    // the PIN prompt and the device's warning of a send stand beside it and must not start another.
    auto* sendKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_P), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(sendKey, &QShortcut::activated, this, [this] {
        // The shortcut does not go through the button, so its disabled state gives no protection.
        // send() checks only the busy flag and the loaded data, hence the test of canSend() here.
        if (canSend())
            send();
    });
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    actions->addStretch(1);
    actions->addWidget(m_reload);
    actions->addWidget(m_send);
    layout->addLayout(actions);

    // Shows the locked, loading form at once; load() then unlocks it or puts up an error, without
    // the constructor waiting.
    redraw();
    load();
}

// Sizing is repeated at each show, so it follows the screen the dialog is on at that moment.
void PosPaymentDialog::showEvent(QShowEvent* event)
{
    sizeBody();
    QDialog::showEvent(event);
}

void PosPaymentDialog::sizeBody()
{
    // The body is as wide as the two columns need and as high as the screen allows, within
    // bounds; beyond that it scrolls. The open choice lists stay within 45 % of the screen's height.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any known screen, 600 is assumed, which gives a body 350 high.
    const int screenHeight = shown ? shown->size().height() : 600;
    m_body->setFixedSize(kPaymentBodyWidth, posPaymentBodyHeight(screenHeight));
    for (QComboBox* box : std::as_const(m_types)) {
        box->view()->setTextElideMode(Qt::ElideRight);
        // The list opens as a list under the box, so that its number of rows holds in every style.
        box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        // An empty list reports a row height of -1, so the lower bound of 1 keeps the division
        // below valid.
        const int row = std::max(1, box->view()->sizeHintForRow(0));
        // On a screen 1080 high with rows of 24, 45 % is 486, which holds 20 rows; one is taken
        // off, leaving 19. At least one row always stays visible.
        box->setMaxVisibleItems(std::max(1, int(screenHeight * 0.45) / row - 1));
    }
}

// Leaves 250 for what surrounds the body, within 300 and 560: a height of 768 gives 518, 1080 is
// capped at 560 and 500 is raised to 300.
int posPaymentBodyHeight(int screenHeight)
{
    return std::clamp(screenHeight - 250, 300, 560);
}

// The receipt's total as the server sent it. Before loading, or when it is missing or null, "0"
// stands in, so the balance functions receive a number.
QString PosPaymentDialog::total() const
{
    const QJsonValue value = m_data ? m_data->value(QStringLiteral("total")) : QJsonValue();
    return value.isUndefined() || value.isNull() ? QStringLiteral("0") : fieldText(value);
}

// Tells whether an earlier send has an outcome still to be settled. A missing state counts as
// NONE; anything besides NONE and CONFIRMED, including the UNKNOWN that send() sets after a failed
// call, counts as uncertain.
bool PosPaymentDialog::uncertain() const
{
    const QJsonValue state = m_data ? m_data->value(QStringLiteral("fiscal_state")) : QJsonValue();
    const QString text = state.isUndefined() || state.isNull() ? QStringLiteral("NONE") : fieldText(state);
    return text != u"NONE" && text != u"CONFIRMED";
}

// An uncertain receipt may go ahead without fiscal_ready, because the button then asks for the
// outcome of the earlier send and issues nothing new.
bool PosPaymentDialog::canSend() const
{
    if (m_busy || m_loading || !m_data)
        return false;
    return uncertain() || m_data->value(QStringLiteral("fiscal_ready")) == QJsonValue(true);
}

// Brings the widgets in line with the members and the typed text. It runs after each edit, so it
// must stay free of server calls and must not write into the fields.
void PosPaymentDialog::redraw()
{
    // An uncertain send locks the data as well as a running call does: what may already have been
    // issued must not be altered before its outcome is known.
    const bool locked = m_loading || m_busy || uncertain();
    for (QLineEdit* edit : std::as_const(m_fields))
        edit->setReadOnly(locked);
    for (QComboBox* box : std::as_const(m_types))
        box->setEnabled(!locked);
    for (QToolButton* rest : std::as_const(m_remaining))
        rest->setEnabled(!m_loading && !m_busy);
    for (QToolButton* pick : std::as_const(m_pickers))
        pick->setEnabled(!locked);
    // The lists follow the text and not the reverse: typing "20:5" as the buyer's ID selects the
    // entry for 20, and removing the colon returns the list to its empty choice.
    for (auto it = m_types.cbegin(); it != m_types.cend(); ++it) {
        const auto& table = it.key() == u"buyer_id" ? posBuyerIdTypes() : posBuyerOptionalTypes();
        it.value()->setCurrentIndex(posIdTypeIndex(table, m_fields.value(it.key())->text()));
    }
    m_total->setText(QStringLiteral("Iznos računa: ") + posMoneyText(total()));
    m_progress->setRunning(m_loading || m_busy);
    posShowError(m_message, m_messageText);
    QMap<QString, QString> amounts;
    for (const PosPaymentType& type : posPaymentTypes())
        amounts.insert(QLatin1String(type.code), m_fields.value(QLatin1String(type.code))->text());
    m_balance->setText(posPaymentBalance(total(), amounts, m_fields.value(QStringLiteral("advance"))->text()).text);
    m_advance->setChecked(m_advanceInvoice);
    m_fiscalMessage->setText(m_data ? fieldText(m_data->value(QStringLiteral("fiscal_message"))) : QString());
    m_cancel->setEnabled(!m_busy);
    m_save->setEnabled(!m_loading && !m_busy && m_data && !uncertain());
    // Reloading is offered only while a message stands, for instance after a failed load or save.
    m_reload->setVisible(m_messageText.has_value());
    m_reload->setEnabled(!m_busy);
    m_send->setText(uncertain() ? QStringLiteral("Proveri ishod slanja") : QStringLiteral("Pošalji fiskalni račun"));
    m_send->setEnabled(canSend());
}

// Gives one payment type what the other amounts and the advance leave open. If
// posRemainingAmount() has no answer, the field keeps its text. The redraw is explicit because
// setText() does not trigger the handler for typed edits.
void PosPaymentDialog::fillRemaining(const QString& type)
{
    QMap<QString, QString> amounts;
    for (const PosPaymentType& each : posPaymentTypes())
        amounts.insert(QLatin1String(each.code), m_fields.value(QLatin1String(each.code))->text());
    if (const auto rest = posRemainingAmount(total(), amounts, m_fields.value(QStringLiteral("advance"))->text(), type)) {
        m_fields.value(type)->setText(*rest);
        redraw();
    }
}

// Writes the chosen code into the text field, which is what gets saved; the list itself holds no
// data of its own. The redraw then selects the entry again from the new text.
void PosPaymentDialog::chooseType(const QString& key, int index)
{
    const auto& table = key == u"buyer_id" ? posBuyerIdTypes() : posBuyerOptionalTypes();
    if (index < 0 || index >= table.size())
        return;
    QLineEdit* edit = m_fields.value(key);
    edit->setText(posIdTypeChosen(table[index].first, edit->text()));
    redraw();
}

// Lets the user pick the reference date or time and writes it in the form the field's mask uses.
// Cancelling leaves the field as it was. Both the dialog and the field are guarded, since either
// may be gone when the picker closes.
QCoro::Task<void> PosPaymentDialog::pickReference(bool isDate)
{
    // F2 reaches this method even while the picker button is disabled, so the conditions that lock
    // the button are tested again.
    if (m_loading || m_busy || uncertain())
        co_return;
    QPointer<PosPaymentDialog> self(this);
    const QString key = isDate ? QStringLiteral("reference_date") : QStringLiteral("reference_time");
    QPointer<QLineEdit> field = m_fields.value(key);
    if (isDate) {
        ZuvDatePickerDialog::Options options;
        options.firstDate = QDate(1900, 1, 1);
        options.lastDate = QDate(2199, 1, 1);
        // A typed date outside the picker's years starts it on today.
        const std::optional<QDate> typed = zuvParseDateOnly(field->text().trimmed());
        options.initialDate = typed && *typed >= options.firstDate && *typed <= options.lastDate ? *typed : QDate::currentDate();
        options.initialEntryMode = ZuvDatePickerDialog::EntryMode::Calendar;
        auto* picker = new ZuvDatePickerDialog(options, this);
        picker->setObjectName(QStringLiteral("posReferenceDatePicker"));
        // Enter on the month takes the day the arrows chose.
        auto* enter = new PickerEnter(picker);
        picker->installEventFilter(enter);
        // The calendar is made of several widgets, and a key press goes to the one with the focus,
        // so the filter is installed on each of them.
        for (QWidget* part : picker->calendar()->findChildren<QWidget*>())
            part->installEventFilter(enter);
        QCoro::Task<std::optional<QDate>> choosing = zuvChooseInDialog<QDate>(picker, this, [picker] { return picker->result(); });
        const std::optional<QDate> chosen = co_await choosing;
        if (!self || !field || !chosen)
            co_return;
        field->setText(chosen->toString(QStringLiteral("dd.MM.yyyy")));
    } else {
        // Unfinished or wrong text still gives a valid start: "14:5" opens at 14:05, "27:80" at
        // 23:59 and an empty field at 00:00, because missing parts read as 0.
        const QStringList parts = field->text().split(u':');
        const int hour = std::clamp(parts.value(0).toInt(), 0, 23);
        const int minute = std::clamp(parts.value(1).toInt(), 0, 59);
        const std::optional<QTime> chosen = co_await showZuvTimePicker(this, QTime(hour, minute));
        if (!self || !field || !chosen)
            co_return;
        // The seconds are set to 00, whatever was typed before: 14:35:20 changed to 14:40 in the
        // picker becomes 14:40:00. The property is updated with it, so the mask continues from
        // this text.
        const QString text = chosen->toString(QStringLiteral("HH:mm")) + QStringLiteral(":00");
        field->setText(text);
        field->setProperty("posLastTime", text);
    }
    field->setFocus();
    redraw();
}

// Fills the form from the server, at opening and again on "Ponovo učitaj", when it overwrites what
// was typed. If the call fails, the fields and m_data keep what they had and the message brings up
// the reload button.
QCoro::Task<void> PosPaymentDialog::load()
{
    QPointer<PosPaymentDialog> self(this);
    try {
        const QJsonObject arguments{{QStringLiteral("pos_id"), m_posId}};
        const QJsonObject reply = co_await m_repository.call(QStringLiteral("payment/read"), arguments);
        if (!self)
            co_return;
        const QJsonObject payment = reply.value(QStringLiteral("payment")).toObject();
        const QJsonObject payments = payment.value(QStringLiteral("payments")).toObject();
        for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
            // Amounts by payment type sit in the nested "payments" object and the remaining values
            // directly in "payment", so the nested one is tried first for each field.
            const QJsonValue value = payments.contains(it.key()) ? payments.value(it.key()) : payment.value(it.key());
            it.value()->setText(fieldText(value));
        }
        QLineEdit* date = m_fields.value(QStringLiteral("reference_date"));
        // The loop has just put the server's form of the date into the field; it is converted here
        // for display, and paymentObject() converts it back when saving.
        date->setText(zuvD2c(date->text()));
        m_fields.value(QStringLiteral("reference_time"))->setProperty("posLastTime", m_fields.value(QStringLiteral("reference_time"))->text());
        m_data = reply;
        m_advanceInvoice = payment.value(QStringLiteral("advance_invoice")) == QJsonValue(true);
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        m_messageText = posFailureText(failure);
    }
    m_loading = false;
    redraw();
}

// Checks each field that has an error label and shows the messages beside the fields, without
// stopping at the first. The returned string is empty and merely signals failure; nullopt means
// the form may be saved. The method is const for the members, yet it does change the labels.
std::optional<QString> PosPaymentDialog::validate() const
{
    bool failed = false;
    for (auto it = m_fieldErrors.cbegin(); it != m_fieldErrors.cend(); ++it) {
        const QString key = it.key();
        const QString typed = m_fields.value(key)->text();
        std::optional<QString> error;
        // An empty date or time passes here; only text that cannot be read is an error. For a
        // refund send() is stricter and requires the date.
        if (key == u"reference_date") {
            if (!typed.trimmed().isEmpty() && !zuvParseDateOnly(typed.trimmed()))
                error = QStringLiteral("Unesite ispravan datum.");
        } else if (key == u"reference_time") {
            if (!typed.trimmed().isEmpty() && !posValidReferenceTime(typed.trimmed()))
                error = QStringLiteral("Unesite ispravno vreme.");
        } else if (m_fields.value(key)->alignment() & Qt::AlignRight) {
            // Amount fields are recognised by the right alignment makeField() gave them. A text
            // field such as buyer_id matches no branch, so its label is just cleared.
            error = posPaymentAmountError(typed);
        }
        it.value()->setText(error.value_or(QString()));
        it.value()->setVisible(error.has_value());
        failed = failed || error;
    }
    return failed ? std::optional<QString>(QString()) : std::nullopt;
}

// The counterpart of load(): amounts by type go into the nested object, the rest beside it, and
// the date and time return to the server's form. Texts are read as they stand, so validate() has
// to come first.
QJsonObject PosPaymentDialog::paymentObject() const
{
    QJsonObject payments;
    for (const PosPaymentType& type : posPaymentTypes())
        payments.insert(QLatin1String(type.code), paymentNumber(m_fields.value(QLatin1String(type.code))->text()));
    const auto typed = [this](const char* key) { return m_fields.value(QLatin1String(key))->text(); };
    return {{QStringLiteral("payments"), payments},
            {QStringLiteral("advance"), paymentNumber(typed("advance"))},
            {QStringLiteral("advance_vat"), paymentNumber(typed("advance_vat"))},
            {QStringLiteral("advance_invoice"), m_advanceInvoice},
            {QStringLiteral("buyer_id"), typed("buyer_id")},
            {QStringLiteral("buyer_opt"), typed("buyer_opt")},
            {QStringLiteral("reference_number"), typed("reference_number")},
            {QStringLiteral("reference_date"), posReferenceDateToServer(typed("reference_date"))},
            {QStringLiteral("reference_time"), posReferenceTimeToServer(typed("reference_time"))},
            {QStringLiteral("last_advance"), typed("last_advance")}};
}

// Saves the payment and returns true only if the server accepted it. Field errors stop it before
// any call, and a failed call leaves its message with the dialog open. send() awaits this result
// before going on.
QCoro::Task<bool> PosPaymentDialog::save(bool close)
{
    if (!m_data || m_busy)
        co_return false;
    if (validate())
        co_return false;
    QPointer<PosPaymentDialog> self(this);
    m_busy = true;
    m_messageText.reset();
    redraw();
    bool saved = false;
    try {
        // The revisions and the snapshot tell the server which state of the receipt and payment
        // this edit started from; they must be those of the last reply.
        const QJsonObject arguments{{QStringLiteral("pos_id"), m_posId},
                                    {QStringLiteral("revision"), m_data->value(QStringLiteral("receipt_revision"))},
                                    {QStringLiteral("snapshot"), m_data->value(QStringLiteral("snapshot"))},
                                    {QStringLiteral("payment_revision"), m_data->value(QStringLiteral("payment_revision"))},
                                    {QStringLiteral("payment"), paymentObject()}};
        const QJsonObject reply = co_await m_repository.call(QStringLiteral("payment/save"), arguments);
        if (!self)
            co_return false;
        // The save may change these three, so the values in its reply replace the old ones for the
        // following send or save. A key absent from the reply keeps its former value.
        static const QStringList kept{QStringLiteral("payment_revision"), QStringLiteral("receipt_revision"),
                                      QStringLiteral("snapshot")};
        for (const QString& key : kept) {
            if (reply.contains(key))
                m_data->insert(key, reply.value(key));
        }
        saved = true;
    } catch (const std::exception& failure) {
        if (!self)
            co_return false;
        m_messageText = posFailureText(failure);
    }
    // Cleared before returning, also when send() is the caller; send() sets it again for its own
    // call after the PIN prompt.
    m_busy = false;
    redraw();
    if (saved && close)
        accept();
    co_return saved;
}

// Issues the receipt, or asks for the outcome of an uncertain attempt. A first send passes the
// balance check, the refund check, a save and perhaps the PIN prompt, and each of them can end it
// before anything is issued. Recovery skips them all, since the data was fixed by the earlier
// attempt.
QCoro::Task<void> PosPaymentDialog::send()
{
    if (m_busy || !m_data)
        co_return;
    QPointer<PosPaymentDialog> self(this);
    // Decided once at the start, so that the checks, the prompt and the operation called all
    // follow the same choice.
    const bool recover = uncertain();
    if (!recover) {
        QMap<QString, QString> amounts;
        for (const PosPaymentType& type : posPaymentTypes())
            amounts.insert(QLatin1String(type.code), m_fields.value(QLatin1String(type.code))->text());
        // The balance is checked before saving, so an unbalanced payment reaches the server
        // through neither the save nor the send.
        const PosPaymentBalance balance = posPaymentBalance(total(), amounts, m_fields.value(QStringLiteral("advance"))->text());
        if (balance.error) {
            m_messageText = balance.error;
            redraw();
            co_return;
        }
        // A refund names the sale it gives back: the cashier is taken to its number first.
        if (m_data->value(QStringLiteral("refund")) == QJsonValue(true)) {
            QLineEdit* number = m_fields.value(QStringLiteral("reference_number"));
            QLineEdit* date = m_fields.value(QStringLiteral("reference_date"));
            // The number comes before the date: with both missing, the cursor goes to the number,
            // and the date gets its turn at the next attempt.
            QLineEdit* missing = number->text().trimmed().isEmpty()       ? number
                : !zuvParseDateOnly(date->text().trimmed()).has_value() ? date
                                                                         : nullptr;
            if (QLineEdit* field = missing) {
                m_messageText = QStringLiteral("Unesite broj i datum računa koji se refundira.");
                redraw();
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
                co_return;
            }
        }
        // The await comes first and the pointer test second, because the dialog can disappear
        // during the save.
        if (!co_await save(false) || !self)
            co_return;
    }
    std::optional<QString> pin;
    if (!recover && m_data->value(QStringLiteral("pin_prompt")) == QJsonValue(true)) {
        // A cancelled prompt sends nothing; the payment saved above stays saved.
        pin = co_await posAskFiscalPin(this);
        if (!self || !pin)
            co_return;
    }
    m_busy = true;
    m_messageText.reset();
    redraw();
    // Built after the save, so it carries the revisions that save() has just put into m_data.
    QJsonObject arguments{{QStringLiteral("pos_id"), m_posId},
                          {QStringLiteral("revision"), m_data->value(QStringLiteral("receipt_revision"))},
                          {QStringLiteral("snapshot"), m_data->value(QStringLiteral("snapshot"))},
                          {QStringLiteral("payment_revision"), m_data->value(QStringLiteral("payment_revision"))}};
    if (pin)
        arguments.insert(QStringLiteral("pin"), *pin);
    pin.reset();
    // The result leaves the try block in these variables because C++ does not allow co_await
    // inside a catch handler, and the failure path below needs another server call.
    std::optional<QJsonObject> reply;
    std::optional<QString> failure;
    bool toReference = false;
    try {
        const QString operation = recover ? QStringLiteral("fiscal/recover") : QStringLiteral("fiscal/send");
        reply = co_await m_repository.call(operation, arguments);
    } catch (const std::exception& error) {
        failure = posFailureText(error);
        // Only an AppError carries a reason. The answer is kept in a flag, since the exception is
        // gone by the time the form is unlocked and the cursor can be placed.
        const auto* refusal = dynamic_cast<const AppError*>(&error);
        toReference = refusal && refusal->hasReason(kReasonRefundReference);
    }
    if (!self)
        co_return;
    if (reply) {
        const QString state = fieldText(reply->value(QStringLiteral("fiscal_state")));
        // Stored at once, so that uncertain() and the redraws below already work with the new
        // state, even while the warning is still open.
        m_data->insert(QStringLiteral("fiscal_state"), state);
        const QString warning = fieldText(reply->value(QStringLiteral("warning")));
        if (!warning.isEmpty()) {
            m_busy = false;
            redraw();
            co_await posFiscalWarning(this, warning);
            if (!self)
                co_return;
        }
        if (state == u"CONFIRMED") {
            m_busy = false;
            // Emitted before accept(), so the listener has the reply by the time the awaiting
            // caller continues and looks for it.
            emit issued(*reply);
            accept();
            co_return;
        }
        // The dialog stays open. With a state such as UNKNOWN now in m_data, the redraw below
        // locks the fields and turns the button into the query for the outcome.
        m_messageText = QStringLiteral("Ishod slanja nije potvrđen. Ne ponavljajte izdavanje. ")
            + fieldText(reply->value(QStringLiteral("message")));
    } else {
        // A failed call does not prove that nothing was issued, so the state is assumed UNKNOWN
        // until the server says otherwise. If the read below answers NONE, the form opens for
        // correction; if it fails or gives no state, UNKNOWN remains and the next attempt is a
        // recovery.
        QString state = QStringLiteral("UNKNOWN");
        try {
            const QJsonObject which{{QStringLiteral("pos_id"), m_posId}};
            const QJsonObject read = co_await m_repository.call(QStringLiteral("payment/read"), which);
            if (!self)
                co_return;
            const QJsonValue known = read.value(QStringLiteral("fiscal_state"));
            if (!known.isUndefined() && !known.isNull())
                state = fieldText(known);
            // What the server now says stands in the receipt's note, not what it said at opening.
            m_data->insert(QStringLiteral("fiscal_message"), read.value(QStringLiteral("fiscal_message")));
        } catch (const std::exception&) {
            if (!self)
                co_return;
        }
        m_data->insert(QStringLiteral("fiscal_state"), state);
        m_messageText = failure;
    }
    m_busy = false;
    redraw();
    // The server found no sale the refund could name: the cashier corrects its number.
    if (toReference) {
        // Placed after redraw(), which has released the read-only fields if the server reported
        // NONE, so the selected number can be typed over directly.
        QLineEdit* number = m_fields.value(QStringLiteral("reference_number"));
        number->setFocus(Qt::OtherFocusReason);
        number->selectAll();
    }
}

// Escape and the window's close button come through here as well, so the dialog stays until a
// running save or send has its answer.
void PosPaymentDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// Runs the dialog to its end and, if a receipt was issued, opens its view over the caller's
// window. Closing after a plain save or a cancellation shows nothing.
QCoro::Task<void> showPosPaymentDialog(QWidget* context, AppSession session, QString documentType, QString posId,
                                       PosRepository repository)
{
    QPointer<QWidget> caller(context);
    auto* dialog = new PosPaymentDialog(repository, std::move(documentType), std::move(posId));
    // Shared between this coroutine and the signal handler, so the reply can still be read after
    // the dialog has closed and regardless of how long the dialog itself lives.
    auto issued = std::make_shared<std::optional<QJsonObject>>();
    QObject::connect(dialog, &PosPaymentDialog::issued, dialog, [issued](const QJsonObject& reply) { *issued = reply; });
    co_await zuvExecDialog(dialog, context);
    if (*issued && caller)
        showPosIssuedReceipt(caller->window(), session, **issued);
}

// Shows an issued receipt from the reply the issued() signal carried, taking its number, link and
// journal from there. It needs nothing from the payment dialog, which has already closed when
// showPosPaymentDialog() calls it.
void showPosIssuedReceipt(QWidget* context, const AppSession& session, const QJsonObject& reply)
{
    // The cashier sees what the device signed, as the buyer gets it: the journal with its QR code,
    // ready to print. It opens over the window and nobody waits for it to close.
    const QString pfr = fieldText(reply.value(QStringLiteral("pfr")));
    const QString title = QStringLiteral("Fiskalni račun ") + pfr;
    QByteArray pdf;
    try {
        pdf = fiskReceiptPdf(QString(), fieldText(reply.value(QStringLiteral("link"))),
                             fieldText(reply.value(QStringLiteral("journal"))), title);
    } catch (const AppError& error) {
        // The device did sign it: only the view failed, so no warning about the device.
        auto told = posNotice(context, title,
                              QStringLiteral("Račun je izdat (PFR ") + pfr + QStringLiteral("), ali nije prikazan: ")
                                  + error.message());
        // Without a PDF there is nothing to open, so the notice takes the place of the view; it
        // carries the receipt's number, which the cashier would otherwise have seen in the title.
        return;
    }
    ZuvPdfOpenOptions options;
    options.session = zuvDesktopSession(session);
    options.forceInline = true;
    auto shown = ZuvPdfDialog::open(pdf, context, title + QStringLiteral(".pdf"), title, options);
}

} // namespace zuv::pos
