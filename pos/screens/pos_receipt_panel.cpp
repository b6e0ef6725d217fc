/*
 * Shows a receipt's lines in an editable grid and turns typing, scanned codes, shortcut buttons
 * and the article picker into lines saved on the server. setData() stores the receipt's JSON, and
 * rebuild() makes the grid's configuration and the shortcut buttons anew from it. Scans and
 * shortcuts meet in scan(), which gives the controller a draft row; a typed code goes through
 * checkCode(). saveLine() and deleteLine() send the change with the receipt's version and then ask
 * the owner to reload. m_scanning keeps a second scan out, and m_quantityTimer accepts a scanned
 * line's quantity unless something interrupts it.
 */
#include "pos/screens/pos_receipt_panel.h"

#include "app/local_db/sifarnik_repository.h"
#include "legacy/interpreter/zuv_error.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/server_reason.h"
#include "pos/pos_numbers.h"
#include "pos/pos_shortcuts.h"
#include "pos/screens/pos_screen_support.h"
#include "pos/screens/pos_shortcut_editor.h"
#include "pos/screens/pos_shortcut_grid.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "platform/zuv_awaited.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <QHBoxLayout>
#include <QSizePolicy>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QDebug>

#include <vector>

#include <qcoro/qcorotimer.h>

namespace zuv::pos {

namespace {

// Invalid and null both become the empty string, so callers can test for a missing value with
// isEmpty().
QString text(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// A typed quantity or price as an exact number; "Neispravan broj." when it is none.
QVariant parsedNumber(const QString& typed)
{
    // The cell keeps the number as text and not as a double, so a price such as 0.10 picks up no
    // binary rounding error.
    try {
        return posParseNumber(typed).toString();
    } catch (const ZuvNumberError&) {
        throw AppError(QStringLiteral("Neispravan broj."));
    }
}

// The exact decimal the server takes, without trailing zeros.
QString exact(const QVariant& value)
{
    return posParseNumber(text(value)).toString();
}

// The most articles whose shop price the picker asks for when it opens.
constexpr qsizetype kPricedArticles = 500;

// Tells an unknown code from a real failure. With orBarcode a missing barcode counts as well as a
// missing article; checkCode() throws other refusals on.
bool isNotFound(const PosServiceError& failure, bool orBarcode)
{
    return failure.hasReason(kReasonArticleNotFound) || (orBarcode && failure.hasReason(kReasonBarcodeNotFound));
}

} // namespace

PosReceiptPanel::PosReceiptPanel(const PosRepository& repository, Inputs inputs, PosClock clock, QWidget* parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_inputs(std::move(inputs))
    , m_scanner(std::move(clock))
{
    setObjectName(QStringLiteral("posReceiptPanel"));
    m_quantityTimer = new QTimer(this);
    m_quantityTimer->setSingleShot(true);
    // Accepts the quantity as if it had been entered, but only if kolicina is still the cell in
    // edit and the grid still has the keyboard, since either may have changed while the timer ran.
    connect(m_quantityTimer, &QTimer::timeout, this, [this] {
        if (editable() && m_inputs.controller->editingKey() == u"kolicina" && m_inputs.focusNode && m_inputs.focusNode->hasFocus())
            m_inputs.controller->acceptCell();
    });
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("posLines"));
    layout->addWidget(m_grid, 1);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("posScanMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #c62828; font-weight: 600;"));
    m_message->hide();
    connect(m_messageTimer, &QTimer::timeout, m_message, &QLabel::hide);
    layout->addWidget(m_message);
    auto* bottom = new QHBoxLayout;
    auto* buttons = new QVBoxLayout;
    m_add = new QPushButton(QStringLiteral("+ Dodaj artikal"), this);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (editable())
            m_inputs.controller->addRow();
    });
    m_otherData = new QPushButton(QStringLiteral("Ostali podaci"), this);
    connect(m_otherData, &QPushButton::clicked, this, [this] {
        if (m_inputs.onOtherData)
            m_inputs.onOtherData();
    });
    buttons->addWidget(m_add);
    buttons->addWidget(m_otherData);
    bottom->addLayout(buttons);
    // The group buttons stand at the right and wrap onto further lines where the row runs out.
    m_groups = new QWidget(this);
    m_groups->setObjectName(QStringLiteral("posShortcutGroupRow"));
    auto* groups = new ZuvFlowLayout(m_groups, 8);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setLineAlignment(Qt::AlignRight);
    // The row's height depends on how many lines the buttons wrap onto, so the size policy must
    // announce height-for-width to the outer layout.
    QSizePolicy wrapping(QSizePolicy::Preferred, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    m_groups->setSizePolicy(wrapping);
    bottom->addWidget(m_groups, 1);
    layout->addLayout(bottom);
}

// Stops the wait first, so that no timeout runs while the panel is being taken down.
PosReceiptPanel::~PosReceiptPanel()
{
    m_quantityTimer->stop();
}

// A missing or malformed entry reads as an empty object; lookups in it give undefined, and the
// callers' defaults apply.
const QJsonObject PosReceiptPanel::entry() const
{
    const QJsonValue value = m_data.value(QStringLiteral("entry"));
    return value.isObject() ? value.toObject() : QJsonObject();
}

// Needs the owner's permission, no fiscal_pending and the status OPEN or RESERVED. The coroutines
// ask it again after a wait, because setData() may have brought other data in the meantime.
bool PosReceiptPanel::editable() const
{
    const QString status = m_data.value(QStringLiteral("document")).toObject().value(QStringLiteral("status")).toString();
    return m_editable && m_data.value(QStringLiteral("fiscal_pending")) != QJsonValue(true)
        && (status == u"OPEN" || status == u"RESERVED");
}

bool PosReceiptPanel::quantityWaiting() const
{
    return m_quantityTimer->isActive();
}

// Empty once the timer has hidden the label, and also while the panel itself is hidden, since
// isVisible() takes the parents into account.
QString PosReceiptPanel::scanMessage() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

// Names the state a change is based on: the receipt, its revision and the snapshot, read from
// m_data at the call. saveLine() and deleteLine() add their own fields to it.
QJsonObject PosReceiptPanel::version() const
{
    const QJsonObject document = m_data.value(QStringLiteral("document")).toObject();
    return {{QStringLiteral("pos_id"), document.value(QStringLiteral("pos_id"))},
            {QStringLiteral("revision"), document.value(QStringLiteral("revizija"))},
            {QStringLiteral("snapshot"), m_data.value(QStringLiteral("snapshot"))}};
}

// A reload of the same receipt keeps the selected index, which saveLine() may just have set;
// another pos_id starts at the first line.
void PosReceiptPanel::setData(QJsonObject data, bool editable)
{
    const QString posId = data.value(QStringLiteral("document")).toObject().value(QStringLiteral("pos_id")).toString();
    if (posId != m_posId)
        m_selectedIndex = 0;
    m_posId = posId;
    m_data = std::move(data);
    m_editable = editable;
    rebuild();
}

void PosReceiptPanel::cancelQuantityTimer()
{
    m_quantityTimer->stop();
}

void PosReceiptPanel::showScanMessage(const QString& message)
{
    m_message->setText(message);
    m_message->show();
    // Starting a running timer begins its 4000 ms anew, so a newer message gets its full time.
    m_messageTimer->start(4000);
}

// canEdit is fixed when the configuration is made, so a change of the receipt's status or of the
// permission reaches the grid only through a rebuild. Callbacks that need the panel hold a guarded
// pointer, because the grid keeps them.
ZuvTableConfig PosReceiptPanel::config()
{
    QPointer<PosReceiptPanel> self(this);
    const bool canEdit = editable();
    const auto always = [canEdit](const ZuvTableRow&) { return std::optional<bool>(canEdit); };

    ZuvTableColumn number = posColumn("rbr", "R.br.", 55);
    ZuvTableColumn code = posColumn("sifra", "Šifra artikla", 150);
    code.editable = true;
    code.canEdit = always;
    // A code the list does not know opens the picker instead of a message.
    code.showCommitError = false;
    // checkCode() returns a text when it refuses the code and nothing when it accepts it; on
    // acceptance it also fills in the name and the price, and sometimes the quantity.
    code.onCommit = [self](ZuvTableRow& row, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->checkCode(row, std::move(value));
    };
    code.lookup = [self](QWidget*, ZuvTableRow&, QString, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->pickArticle(std::move(typed));
    };
    ZuvTableColumn quantity = posColumn("kolicina", "Količina", 120);
    quantity.editable = true;
    quantity.canEdit = always;
    quantity.numeric = true;
    quantity.align = Qt::AlignRight | Qt::AlignVCenter;
    quantity.parse = [](const QString& typed) { return parsedNumber(typed); };
    quantity.format = [](const QVariant& value) { return std::optional<QString>(zuvQuantity(value)); };
    ZuvTableColumn price = posColumn("cena", "Cena", 120);
    price.editable = true;
    price.canEdit = always;
    price.numeric = true;
    price.doubleClickEdits = true;
    price.align = Qt::AlignRight | Qt::AlignVCenter;
    price.parse = [](const QString& typed) { return parsedNumber(typed); };
    price.format = [](const QVariant& value) { return std::optional<QString>(posMoneyText(value)); };
    // A line whose article brought a price needs no stop at it.
    price.bypass = [](const ZuvTableRow& row) {
        // A price of 12.50 is passed over, while 0 or a value that is no number gets a stop where
        // a price can be typed.
        try {
            return !salesNumber(posNumberText(text(row.value(QStringLiteral("cena"))))).isZero();
        } catch (const ZuvNumberError&) {
            return false;
        }
    };
    ZuvTableColumn amount = posColumn("iznos", "Iznos", 130);
    amount.align = Qt::AlignRight | Qt::AlignVCenter;
    // The amount is worked out from the row when it is shown; the column is not editable, and
    // saveLine() does not send it.
    amount.display = [](const ZuvTableRow& row) { return std::optional<QString>(posLineAmount(row)); };

    ZuvTableConfig config;
    config.columns = {number, code, quantity, price, amount};
    config.numberKey = QStringLiteral("rbr");
    config.rowActions = {ZuvTableRowAction::Add, ZuvTableRowAction::Edit, ZuvTableRowAction::Insert, ZuvTableRowAction::Delete};
    config.enterEditsRow = true;
    config.allowInsert = canEdit;
    config.allowDelete = canEdit;
    config.rowEditable = always;
    config.rowDeletable = always;
    config.readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    config.memoryKey = m_posId;
    const QJsonObject settings = entry();
    // Captures a copy of the settings, since m_data may be replaced while the grid still holds
    // this callback. With a suggested_quantity of 2 a new line starts at 2, without the setting at
    // 1.
    config.newRowDefaults = [settings] {
        QString suggested = QStringLiteral("1");
        if (settings.contains(QStringLiteral("suggested_quantity"))) {
            try {
                suggested = posParseNumber(settings.value(QStringLiteral("suggested_quantity"))).toString();
            } catch (const ZuvNumberError&) {
                // a setting that is no number leaves the suggested quantity at 1
            }
        }
        // The price starts at 0, which the bypass above does not skip, so a line whose article
        // brings no price stops there.
        return ZuvTableRow{{QStringLiteral("sifra"), QString()},
                           {QStringLiteral("naziv"), QString()},
                           {QStringLiteral("kolicina"), suggested},
                           {QStringLiteral("cena"), QStringLiteral("0")}};
    };
    config.scanKeyHandler = [self](QKeyEvent* event) { return self && self->scanKey(event); };
    config.onCellEntered = [self](const ZuvTableRow& row, const QString& key) {
        if (self)
            self->entered(row, key);
    };
    // Typing in the cell means the user has taken over, so the pending automatic acceptance is
    // called off.
    config.onCellTextChanged = [self](const QString&) {
        if (self)
            self->cancelQuantityTimer();
    };
    config.onEnterInCell = [self](const QString& key, const QString& typed) { return self && self->submitted(key, typed); };
    return config;
}

// The controller and the focus node belong to the owner and stay the same through every rebuild;
// the rows, the permissions and the callbacks are new each time.
void PosReceiptPanel::rebuild()
{
    QPointer<PosReceiptPanel> self(this);
    const bool canEdit = editable();
    ZuvTableParams params;
    params.controller = m_inputs.controller;
    params.focusNode = m_inputs.focusNode;
    params.selectedIndex = m_selectedIndex;
    params.editable = canEdit;
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveLine(std::move(stored), std::move(edited));
    };
    if (canEdit) {
        params.onAdd = []() -> QCoro::Task<void> { co_return; }; // the new line is typed in the grid itself
        params.onDeleteRow = [self](ZuvTableRow row) -> QCoro::Task<void> {
            if (self)
                co_await self->deleteLine(std::move(row));
        };
    }
    // The selection is remembered outside the grid, so the next rebuild can put it back through
    // selectedIndex.
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selectedIndex = index;
    };
    m_grid->build(posGridRows(m_data.value(QStringLiteral("lines"))), config(), std::move(params));
    m_add->setEnabled(canEdit);
    // The old buttons are hidden at once but deleted later, because a rebuild can begin from a
    // click on one of them: shortcut() ends the edit, which can save a line and reload the
    // receipt.
    for (QPushButton* old : std::as_const(m_shortcuts)) {
        old->hide();
        old->deleteLater();
    }
    m_shortcuts.clear();
    const QList<PosShortcutGroup> groups = posShortcutGroups(entry().value(QStringLiteral("shortcuts")));
    for (int group = 0; group < groups.size(); ++group) {
        // An untitled group gets no button but keeps its number, so the others still open their
        // own group: with the titles "A", "" and "B" the buttons carry 0 and 2.
        if (groups[group].title.trimmed().isEmpty())
            continue;
        auto* button = new QPushButton(groups[group].title, m_groups);
        button->setObjectName(QStringLiteral("posShortcutGroup%1").arg(group));
        button->setMinimumSize(104, 48);
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #1565c0; border-radius: 24px; padding: 0 18px; font-weight: 600; }"));
        // This is the state at the time of the rebuild; shortcut() checks both conditions again at
        // the click.
        button->setEnabled(canEdit && !m_scanning);
        connect(button, &QPushButton::clicked, this, [this, group] { shortcut(group); });
        m_groups->layout()->addWidget(button);
        m_shortcuts.append(button);
    }
}

// Passes key presses to m_scanner and returns true when it took the key or completed a code. Other
// events and a receipt that cannot be edited do not reach the filter.
bool PosReceiptPanel::scanKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    if (!editable())
        return false;
    PosScannerFilter::Context context;
    context.editable = true;
    context.barcodeEnabled = entry().value(QStringLiteral("barcode_enabled")) == QJsonValue(true);
    context.scanning = m_scanning;
    // editColumn() is negative while no cell is in edit.
    context.cellInEdit = m_grid->editColumn() >= 0;
    const PosScannerFilter::Result result = m_scanner.key(*event, context, [this] { cancelQuantityTimer(); });
    if (result.outcome == PosScannerFilter::Outcome::Scan) {
        // The coroutine is started and not awaited; scan() shows its own failures in the message
        // line.
        scan(result.code, false, false);
        return true;
    }
    return result.outcome == PosScannerFilter::Outcome::Handled;
}

// Entering another cell ends the wait for a quantity and clears what the scanner has collected, so
// half a code does not carry over.
void PosReceiptPanel::entered(const ZuvTableRow& row, const QString& key)
{
    cancelQuantityTimer();
    m_scanner.clear();
    if (key != u"kolicina")
        return;
    // Remembers the quantity as it was before any typing. If a barcode then lands in this cell,
    // scan() puts this value back.
    m_quantity = row.value(QStringLiteral("kolicina"));
    // Only rows marked __POS_SCAN get the automatic acceptance, and only when the settings give a
    // waiting time; a line typed by hand waits for the user.
    if (row.value(QStringLiteral("__POS_SCAN")).toBool()) {
        if (const auto wait = posQuantityWait(entry()))
            m_quantityTimer->start(int(wait->count()));
    }
}

// Handles Enter in a cell. A text in kolicina that posQuantityIsBarcode() takes for a barcode
// starts a scan instead of becoming the quantity. While a scan runs the answer is true for any
// cell, which marks the Enter as already handled.
bool PosReceiptPanel::submitted(const QString& key, const QString& typed)
{
    cancelQuantityTimer();
    if (editable() && !m_scanning && key == u"kolicina" && posQuantityIsBarcode(typed, entry())) {
        scan(typed, true, false);
        return true;
    }
    return m_scanning;
}

// Ends the line in edit, asks the server for the article and opens a draft row with it.
// restoreQuantity is set when the code was typed over a quantity, byCode when a shortcut supplied
// an article code. A code that arrives while another is being handled is dropped.
QCoro::Task<void> PosReceiptPanel::scan(QString code, bool restoreQuantity, bool byCode)
{
    if (m_scanning)
        co_return;
    QPointer<PosReceiptPanel> self(this);
    m_scanning = true;
    try {
        // The barcode stands in the quantity cell, so the remembered quantity must be back before
        // finishEditing(); otherwise the barcode would be taken for the line's quantity.
        if (restoreQuantity && m_quantity) {
            const ZuvTableRow restored{{QStringLiteral("kolicina"), *m_quantity}};
            co_await m_inputs.controller->editDraft(restored);
        }
        // When the current line is refused, the scan is given up and the new article is not asked
        // for. The flag is cleared here because this return skips the reset at the end, and a flag
        // left set would block later scans.
        if (!self || !co_await m_inputs.controller->finishEditing()) {
            if (self)
                m_scanning = false;
            co_return;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return;
        const QJsonObject arguments{{QStringLiteral("sifra"), code}, {QStringLiteral("pos_id"), m_posId},
                                    {QStringLiteral("by_code"), byCode}};
        const QJsonObject reply = co_await m_repository.call(QStringLiteral("article"), arguments);
        // The receipt may have been paid or replaced during the request; if it can no longer be
        // edited, the reply is dropped.
        if (self && editable()) {
            const QJsonObject article = reply.value(QStringLiteral("article")).toObject();
            // The reply's quantity comes first, then suggested_quantity, then 1. A reply with 0.5
            // gives 0.5 even if the setting is 2; a reply without a quantity gives 2.
            QJsonValue quantity = reply.value(QStringLiteral("quantity"));
            if (quantity.isUndefined() || quantity.isNull())
                quantity = entry().value(QStringLiteral("suggested_quantity"));
            QString quantityText = QStringLiteral("1");
            if (!quantity.isUndefined() && !quantity.isNull())
                quantityText = posParseNumber(quantity).toString();
            const QJsonValue price = article.value(QStringLiteral("cena"));
            // The __POS_SCAN mark makes entered() start the quantity timer for this row. A
            // shortcut's article gets it too, although its code is no barcode.
            const ZuvTableRow line{{QStringLiteral("sifra"), article.value(QStringLiteral("sifra")).toString()},
                                   {QStringLiteral("naziv"), article.value(QStringLiteral("naziv")).toString()},
                                   {QStringLiteral("kolicina"), quantityText},
                                   {QStringLiteral("cena"), price.isUndefined() || price.isNull() ? QStringLiteral("0")
                                                                                                  : posParseNumber(price).toString()},
                                   {QStringLiteral("__POS_SCAN"), byCode || reply.value(QStringLiteral("barcode")) == QJsonValue(true)}};
            co_await m_inputs.controller->editDraft(line, true);
        }
    } catch (const std::exception& failure) {
        if (self)
            showScanMessage(posFailureText(failure));
    }
    if (self)
        m_scanning = false;
}

// The line in edit is ended before the article window opens, and a refused line keeps the window
// closed. The chosen code goes through scan() as an article code; leaving without a choice adds no
// line.
QCoro::Task<void> PosReceiptPanel::shortcut(int group)
{
    if (!editable() || m_scanning)
        co_return;
    QPointer<PosReceiptPanel> self(this);
    if (!co_await m_inputs.controller->finishEditing() || !self)
        co_return;
    // The layout, the id and the folder are read into locals before the wait, so a reload
    // meanwhile does not change them for the open window.
    const PosShortcutLayout layout = PosShortcutLayout::from(entry());
    const QString posId = m_posId;
    const std::optional<QString> folder = posSessionPictureFolder(m_inputs.session);
    const std::optional<QString> code = co_await showPosShortcutArticles(this, m_inputs.session, m_repository, posId, group, layout, folder);
    if (self && code && editable())
        co_await scan(*code, false, true);
}

// Tries the code in up to three ways: as an article code just as typed, then in the form the local
// list resolves it to or, when the list does not know it, without by_code, so that a barcode can
// match too. The first reply fills the row. Nothing returned means accepted, a text means refused,
// and other service failures are thrown on.
QCoro::Task<std::optional<QString>> PosReceiptPanel::checkCode(ZuvTableRow& row, QVariant value)
{
    QPointer<PosReceiptPanel> self(this);
    const QString code = text(value);
    if (code.isEmpty())
        co_return QStringLiteral("Šifra robe je obavezna. Izbor: F2.");
    const auto ask = [this](const QString& sifra, bool byCode) {
        QJsonObject arguments{{QStringLiteral("sifra"), sifra}, {QStringLiteral("pos_id"), m_posId}};
        if (byCode)
            arguments.insert(QStringLiteral("by_code"), true);
        return m_repository.call(QStringLiteral("article"), arguments);
    };
    QJsonObject reply;
    bool unknown = false;
    try {
        reply = co_await ask(code, true);
    } catch (const PosServiceError& failure) {
        if (!isNotFound(failure, false))
            throw;
        // The flag carries the outcome out of the handler, because C++ does not allow co_await
        // inside a catch block.
        unknown = true;
    }
    if (!self)
        co_return std::nullopt;
    if (unknown) {
        std::optional<QString> resolved;
        try {
            const SifarnikRepository codeLists(m_inputs.session);
            const QString table = QStringLiteral("s_roba");
            resolved = co_await ZuvSifarnik::resolve(codeLists, table, code);
        } catch (const std::exception&) {
            // A code the list cannot even format is no code of it.
        }
        if (!self)
            co_return std::nullopt;
        if (resolved) {
            reply = co_await ask(*resolved, true);
        } else {
            try {
                reply = co_await ask(code, false);
            } catch (const PosServiceError& failure) {
                // By now the code has failed as an article code and as a barcode, so not found is
                // the final answer and becomes a message; anything else is a real failure and goes
                // on to the caller.
                if (isNotFound(failure, true))
                    co_return QStringLiteral("Šifra robe ne postoji. Izaberite artikal.");
                throw;
            }
        }
    }
    const QJsonObject article = reply.value(QStringLiteral("article")).toObject();
    const bool barcode = reply.value(QStringLiteral("barcode")) == QJsonValue(true);
    // The row is changed only after a reply has come, so a refused code leaves the name and the
    // price as they were.
    row[QStringLiteral("sifra")] = article.value(QStringLiteral("sifra")).toString();
    row[QStringLiteral("naziv")] = article.value(QStringLiteral("naziv")).toString();
    const QJsonValue price = article.value(QStringLiteral("cena"));
    // The article's price replaces whatever the row had, also on a saved line; a missing or null
    // price becomes 0.
    row[QStringLiteral("cena")] = price.isUndefined() || price.isNull() ? QStringLiteral("0") : posParseNumber(price).toString();
    // Written also when false, so a row that was scanned earlier and now gets a typed article code
    // no longer starts the quantity timer.
    row[QStringLiteral("__POS_SCAN")] = barcode;
    const QJsonValue quantity = reply.value(QStringLiteral("quantity"));
    // A row with auto is already stored, so it keeps its quantity unless the code was a barcode.
    // If such a row has 3 and the reply says 1, an article code leaves 3 and a barcode sets 1.
    if (!quantity.isUndefined() && !quantity.isNull() && (barcode || !row.contains(QStringLiteral("auto"))))
        row[QStringLiteral("kolicina")] = posParseNumber(quantity).toString();
    co_return std::nullopt;
}

// Hands back only the code of the chosen article, taken from the list's row; the name and the
// price come from checkCode(). Without a choice the answer is empty.
QCoro::Task<ZuvLookupAnswer> PosReceiptPanel::pickArticle(QString typed)
{
    const std::optional<QVariantMap> chosen = co_await posPickArticle(this, m_inputs.session, m_repository, typed, m_posId);
    if (!chosen)
        co_return std::nullopt;
    co_return ZuvLookupResult::plain(ZuvSifarnik::rowCode(*chosen));
}

// Sends the line, then works out which row to select after the reload. A stored line is named by
// its auto, an inserted one carries insert_rbr, and an added one has a null line_auto and no
// position. A refused call throws out of here before the selection changes or a reload starts.
QCoro::Task<void> PosReceiptPanel::saveLine(ZuvTableRow stored, ZuvTableRow edited)
{
    QPointer<PosReceiptPanel> self(this);
    QJsonObject arguments = version();
    // An auto that is present but empty counts as not yet stored, the same as a missing one.
    const bool saved = stored.contains(QStringLiteral("auto")) && !text(stored.value(QStringLiteral("auto"))).isEmpty();
    arguments.insert(QStringLiteral("line_auto"), saved ? QJsonValue(stored.value(QStringLiteral("auto")).toLongLong())
                                                        : QJsonValue(QJsonValue::Null));
    std::optional<int> insertAt;
    if (!saved && text(stored.value(QStringLiteral("__ZUV_CREATE_MODE"))) == u"insert") {
        const QVariant marker = stored.value(QStringLiteral("__ZUV_CREATE_RBR"));
        // The number noted when the insert began comes first; the row's own rbr is only the
        // fallback.
        insertAt = (marker.isValid() ? marker : edited.value(QStringLiteral("rbr"))).toInt();
        arguments.insert(QStringLiteral("insert_rbr"), *insertAt);
    }
    arguments.insert(QStringLiteral("sifra"), text(edited.value(QStringLiteral("sifra"))));
    arguments.insert(QStringLiteral("kolicina"), exact(edited.value(QStringLiteral("kolicina"))));
    arguments.insert(QStringLiteral("cena"), exact(edited.value(QStringLiteral("cena"))));
    co_await m_repository.call(QStringLiteral("receipt/line"), arguments);
    if (!self)
        co_return;
    // The list is read before the reload, so a new line is not in it yet. With lines numbered 1 to
    // 4, inserting at 2 selects index 1, and adding selects index 4, one past the present end.
    const QList<ZuvTableRow> before = posGridRows(m_data.value(QStringLiteral("lines")));
    int index = 0;
    if (saved) {
        for (int i = 0; i < before.size(); ++i)
            if (text(before[i].value(QStringLiteral("auto"))) == text(stored.value(QStringLiteral("auto"))))
                index = i;
    } else if (insertAt) {
        for (int i = 0; i < before.size(); ++i)
            if (before[i].value(QStringLiteral("rbr")).toInt() == *insertAt)
                index = i;
    } else {
        index = int(before.size());
    }
    // The upper bound is the size and not the size less one, because an added line exists only
    // after the reload. The index must be set before that reload, since setData() keeps it for the
    // same receipt and rebuild() passes it to the grid.
    m_selectedIndex = std::clamp(index, 0, int(before.size()));
    if (m_inputs.onReload)
        co_await m_inputs.onReload();
}

// As in saveLine(), a refused call throws before the reload, so m_data stays as it was.
QCoro::Task<void> PosReceiptPanel::deleteLine(ZuvTableRow row)
{
    QPointer<PosReceiptPanel> self(this);
    QJsonObject arguments = version();
    arguments.insert(QStringLiteral("line_auto"), row.value(QStringLiteral("auto")).toLongLong());
    co_await m_repository.call(QStringLiteral("receipt/line/delete"), arguments);
    if (self && m_inputs.onReload)
        co_await m_inputs.onReload();
}

// Opens the article list, with prices when a receipt id is given and without them when it is
// empty. The session and the repository are taken by value, so they live in the coroutine's frame
// over the waits. If the context widget goes away while prices are collected, the answer is empty
// and no list opens.
QCoro::Task<std::optional<QVariantMap>> posPickArticle(QWidget* context, AppSession session, PosRepository repository,
                                                       QString code, QString receiptId)
{
    QPointer<QWidget> guard(context);
    ZuvSifarnikOpenOptions options;
    options.initialCode = code;
    const SifarnikRepository codeLists(session);
    const QString table = QStringLiteral("s_roba");
    if (!receiptId.isEmpty()) {
        // The shop's prices of this receipt, asked for every article at once before the list opens;
        // an article whose price does not come shows none.
        try {
            const QFuture<void> prepared = codeLists.prepareLookup(table);
            co_await zuvAwaited(prepared);
        } catch (const std::exception&) {
            // The list shows without prices; it reports its own failure.
        }
        if (!guard)
            co_return std::nullopt;
        const auto rows = codeLists.ramAlias(table);
        // The value -1 stands both for rows that are not there and for a table without the column;
        // the loop below then does not run, and the list opens without prices.
        const int codeColumn = rows ? rows->column(QStringLiteral("sifra")) : -1;
        QStringList codes;
        std::vector<QCoro::Task<QJsonObject>> asks;
        // With 1200 articles the first 500 are asked for and the rest show no price, which bounds
        // the number of requests.
        for (qsizetype i = 0; codeColumn >= 0 && i < rows->size() && i < kPricedArticles; ++i) {
            const QString each = rows->value(i, codeColumn).trimmed();
            const QJsonObject arguments{{QStringLiteral("sifra"), each}, {QStringLiteral("pos_id"), receiptId},
                                        {QStringLiteral("by_code"), true}};
            codes.append(each);
            // A QCoro task starts running when it is created, so the requests are under way
            // together before the first one is awaited. codes and asks grow in step, so codes[i]
            // names the article of asks[i].
            asks.push_back(repository.call(QStringLiteral("article"), arguments));
        }
        QHash<QString, QString> prices;
        for (size_t i = 0; i < asks.size(); ++i) {
            // The try stands inside the loop, so a failed request costs only its own article's
            // price and the remaining replies are still collected.
            try {
                const QJsonObject reply = co_await std::move(asks[i]);
                prices.insert(codes[qsizetype(i)], posMoneyText(reply.value(QStringLiteral("article")).toObject().value(QStringLiteral("cena")).toVariant()));
            } catch (const std::exception& e) {
                // the article shows no price; why it could not be read goes to the log
                qCritical().noquote() << QStringLiteral("Article price could not be read: ") << e.what();
            }
        }
        if (!guard)
            co_return std::nullopt;
        // The loader keeps its own copy of the prices and does not depend on this function's
        // local. Codes are trimmed both here and when they were collected, so the keys match; a
        // code without an entry gives an empty text.
        options.priceLoader = [prices](const QVariantMap& row) { return prices.value(ZuvSifarnik::rowCode(row).trimmed()); };
    }
    co_return co_await ZuvSifarnik::open(context, codeLists, table, options);
}

} // namespace zuv::pos
