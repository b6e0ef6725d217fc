/*
 * Lists the open items the server computes for one order item and hands the chosen one, or
 * nothing, to a close handler. Showing the dialog builds the widgets, and a timer then starts the
 * load. A reply fills the full lists, from which filtering derives the shown ones in sorted order,
 * and every change ends in a rebuild of the table and the states of the controls. The full lists
 * and their sort order share one index, as do the two shown lists, so they must change together.
 * Choosing, Esc and the exit button report through the handler.
 */
#include "finance/fin_open_items_dialog.h"

#include "ui/table/zuv_table_decimal.h"

#include "app/desktop/zuv_native_preview.h"
#include "finance/fin_item_rules.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "finance/fin_resizable_dialog.h"
#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Document numbers can come as JSON numbers, for which QJsonValue::toString gives an empty text,
// so these go through a variant. Null, a missing value and a boolean become empty.
QString valueText(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toVariant().toString();
    return v.toString();
}

// An amount of the item or of an open item: a number stays, none or blank is 0, a text reads with
// its commas as points.
QString amountOf(const QJsonValue& v)
{
    if (v.isDouble()) {
        if (!std::isfinite(v.toDouble()))
            throw AppError(QStringLiteral("Neispravan iznos stavke."));
        return v.toVariant().toString();
    }
    // Anything but a string, such as null or a missing key, reads here as an empty text and so
    // counts as 0.
    QString t = v.toString().trimmed();
    if (t.isEmpty())
        return QStringLiteral("0");
    t.replace(u',', u'.');
    try {
        return ZuvDecimal::parse(t).toString();
    } catch (const AppError&) {
        // The decimal parser's own error is replaced, so the user reads one message whatever was
        // wrong with the text.
        throw AppError(QStringLiteral("Neispravan iznos stavke."));
    }
}

// Expects what amountOf returns, not a raw cell: blanks and commas have been dealt with there.
// Comparing as decimals makes the written form of zero irrelevant.
bool isZero(const QString& amount)
{
    return ZuvDecimal::parse(amount).isZero();
}

// The columns that rebuildTable aligns to the right and writes as money.
const QStringList kAmountKeys{"RACUN", "UPLATA", "SALDO"};

// An open item's amount as the money texts write it: 1234.5 is 1 234.50.
QString openItemMoney(const QVariant& value)
{
    try {
        return salesDisplayMoney(value);
    } catch (const ZuvNumberError&) {
        // The server sent a text that is no amount: the cell shows what came, as the grids do.
        return value.toString().trimmed();
    }
}

} // namespace

// Needs no dialog: it only works out the cell's value and the further cells to set, and the caller
// applies them. The amounts come from CLOSE_DUG and CLOSE_POT, not from the SALDO the list shows.
ZuvLookupSelection finOpenItemChoice(const QJsonObject& row, const QJsonObject& chosen)
{
    ZuvLookupSelection selection;
    selection.value = valueText(chosen.value(u"BRDOK"));
    // Both sides must be zero. With DUG 500 and POT 0 only the document number is taken, so an
    // entered amount is never overwritten. When DUG is not zero, POT is not read at all, so a bad
    // text there does not throw.
    if (isZero(amountOf(row.value(u"DUG"))) && isZero(amountOf(row.value(u"POT")))) {
        selection.updates.append({QStringLiteral("DUG"), amountOf(chosen.value(u"CLOSE_DUG"))});
        selection.updates.append({QStringLiteral("POT"), amountOf(chosen.value(u"CLOSE_POT"))});
    }
    return selection;
}

// The handlers connected here use widgets created further down, which works because none of them
// runs before the constructor ends. rebuildTable touches nearly all of these widgets, so it has to
// come after the last one is made.
FinOpenItemsDialog::FinOpenItemsDialog(FinNaloziApi api, QString vnal, QString nalog, QJsonObject row, QString typed, QWidget* parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_vnal(std::move(vnal))
    , m_nalog(std::move(nalog))
    , m_row(std::move(row))
    , m_typed(std::move(typed))
{
    setObjectName(QStringLiteral("FinOpenItemsDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Izbor otvorenih stavki"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    layout->addWidget(title);
    m_header = new QLabel(this);
    layout->addWidget(m_header);
    layout->addWidget(new QLabel(QStringLiteral("Poslovna godina: ") + m_api.session().posGod
                                     + QStringLiteral(" • Tekuća stavka je izuzeta iz salda."),
                                 this));
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Pretraga broja dokumenta"));
    // False keeps the selection on the document the user was at instead of going back to the typed
    // number.
    connect(m_search, &QLineEdit::textChanged, this, [this] { filter(false); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_table->setFocus(); });
    layout->addWidget(m_search);
    // Stays hidden until a reply says through oj_available that the unit filter can be used.
    m_unit = new QCheckBox(QStringLiteral("Samo OJ: ") + valueText(m_row.value(u"SIFOJ")), this);
    m_unit->hide();
    // The unit is filtered by the server, so a change loads again, while a search only narrows the
    // rows already here.
    connect(m_unit, &QCheckBox::toggled, this, [this](bool on) {
        m_unitFilter = on;
        load();
    });
    layout->addWidget(m_unit);
    m_position = new QLabel(this);
    m_position->hide();
    layout->addWidget(m_position);
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setIndicatorSize(4);
    layout->addWidget(m_progress);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("finOpenItemsTable"));
    layout->addWidget(m_table, 1);
    // A press on a column's title sorts by it; the note of an empty list follows the table's size.
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);
    // A child of the table and in no layout, so its geometry has to be set by hand: on each resize
    // in eventFilter and at the end of rebuildTable.
    m_empty = new QLabel(QStringLiteral("Nema otvorenih stavki za zadate uslove."), m_table);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    auto* bottom = new QHBoxLayout();
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), this);
    connect(exit, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose(std::nullopt);
    });
    bottom->addWidget(exit);
    bottom->addStretch();
    m_choose = new QPushButton(QStringLiteral("Izaberi"), this);
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(m_table->selectedIndex()); });
    bottom->addWidget(m_choose);
    bottom->addStretch();
    m_count = new QLabel(this);
    bottom->addWidget(m_count);
    layout->addLayout(bottom);
    // m_loading starts as true, so this first build shows the running bar with the search and the
    // choice disabled.
    rebuildTable();
    // Waits for the event loop, which gives the creator time to call setOnClose first. With this
    // as the context, the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, this, [this] { load(); });
}

QString FinOpenItemsDialog::positionMessage() const
{
    return m_position->text();
}

QString FinOpenItemsDialog::errorText() const
{
    return m_error->text();
}

// Runs once after construction and again on each change of the unit box. Until the reply comes,
// the former rows stay in place but cannot be chosen, as choose refuses while m_loading is set.
QCoro::Task<void> FinOpenItemsDialog::load()
{
    // The dialog can be destroyed while the request is awaited, so after the wait members may be
    // touched only once this pointer has been checked.
    QPointer<FinOpenItemsDialog> self(this);
    m_loading = true;
    rebuildTable();
    // An item without SIFOJ sends an empty text, so the field is present in every request.
    server::JsonFields values{{QStringLiteral("vnal"), m_vnal},
                              {QStringLiteral("nalog"), m_nalog},
                              {QStringLiteral("konto"), m_row.value(u"KONTO")},
                              {QStringLiteral("subanal"), m_row.value(u"SUBANAL")},
                              {QStringLiteral("sifoj"), m_row.contains(u"SIFOJ") ? m_row.value(u"SIFOJ") : QJsonValue(QString())},
                              {QStringLiteral("filter_oj"), m_unitFilter}};
    // Only an item that is not being created and has an RBR sends it, which tells the server which
    // item is the current one. The variant reads 3 and "3" alike.
    const QJsonValue mode = m_row.value(u"__ZUV_CREATE_MODE");
    if ((mode.isUndefined() || mode.isNull()) && m_row.contains(u"RBR"))
        values.append({QStringLiteral("rbr"), double(m_row.value(u"RBR").toVariant().toLongLong())});
    try {
        auto request = m_api.request(QStringLiteral("/stavka/otvorene-stavke"), true, values);
        const QJsonObject reply = co_await request;
        // The pointer is tested first, as m_closed of a destroyed dialog must not be read. A
        // dialog that has already given its result ignores the reply.
        if (!self || m_closed)
            co_return;
        m_all = finRows(reply.value(u"rows"));
        // The old order holds positions into the former rows and could reach past the end of the
        // new list.
        m_orderValid = false;
        m_allForms.clear();
        m_allGridRows.clear();
        // Both lists get one entry per row, in the order of m_all, because filter uses one
        // position for all three.
        for (const QJsonObject& r : m_all) {
            m_allForms.append(finComparisonForm(valueText(r.value(u"BRDOK"))));
            ZuvTableRow row;
            for (auto it = r.begin(); it != r.end(); ++it)
                row.insert(it.key(), it.value().toVariant());
            m_allGridRows.append(row);
        }
        m_unit->setVisible(reply.value(u"oj_available").toBool());
        m_header->setText(QStringLiteral("Konto: ") + valueText(m_row.value(u"KONTO")) + QStringLiteral("   Subanalitika: ")
                          + valueText(m_row.value(u"SUBANAL")) + QStringLiteral("   ") + reply.value(u"partner_name").toString());
        m_error->clear();
        m_error->hide();
        // Has to precede filter, whose rebuild enables the controls by this flag. The error is
        // cleared before it too, as the empty note stays hidden while there is an error text.
        m_loading = false;
        filter(true);
        // The focus moves after the current events are done, so that arrows and Enter act on the
        // list at once.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_table->setFocus();
        });
    } catch (const std::exception& e) {
        if (!self || m_closed)
            co_return;
        // An AppError carries its message as a QString; other exceptions offer only what().
        const auto* app = dynamic_cast<const AppError*>(&e);
        m_error->setText(QStringLiteral("Exception: ") + (app ? app->message() : QString::fromStdString(e.what())));
        m_error->show();
        m_loading = false;
        // Everything loaded is dropped, so rows of an earlier load cannot be chosen under the
        // error. The error text is already set, which keeps rebuildTable from showing the note
        // that there are no open items.
        m_all.clear();
        m_orderValid = false;
        m_allForms.clear();
        m_allGridRows.clear();
        m_shown.clear();
        m_shownGridRows.clear();
        m_selectedIndex = -1;
        rebuildTable();
    }
}

// Makes the shown lists from the full ones and picks the selected row. After a load, initial
// positions on the typed number; on a search or a sort the selection follows its document.
void FinOpenItemsDialog::filter(bool initial)
{
    // Read before the lists are replaced, since the same index will then mean another row. The
    // document is remembered by number, so among rows with equal numbers the first is selected.
    const int current = m_table->selectedIndex();
    const std::optional<QString> remembered = current >= 0 && current < m_shown.size()
                                                  ? std::optional(valueText(m_shown[current].value(u"BRDOK")))
                                                  : std::nullopt;
    // Signs do not matter: ur-12 becomes UR12 and is found inside UR1224, the form of UR-12/24. A
    // search of signs alone reduces to nothing and shows all rows.
    const QString search = finComparisonForm(m_search->text());
    if (!m_orderValid) {
        m_order = finOpenItemOrder(m_all, m_sortKey, m_ascending);
        m_orderValid = true;
    }
    m_shown.clear();
    m_shownGridRows.clear();
    // Walking the sorted positions keeps the order without sorting again for each typed character.
    for (const int i : m_order) {
        if (search.isEmpty() || m_allForms[i].contains(search)) {
            m_shown.append(m_all[i]);
            m_shownGridRows.append(m_allGridRows[i]);
        }
    }
    int index = -1;
    if (initial) {
        // The search runs over the shown rows, so the result fits m_shown and a row hidden by the
        // search text is not found. UR1224 found for a typed UR-12/24 is reported as similar,
        // since the message compares the exact texts.
        index = finOpenItemIndex(m_shown, m_typed);
        QString message;
        if (index < 0)
            message = m_typed.trimmed().isEmpty() ? QString() : QStringLiteral("Isti ili sličan broj nije pronađen. Izaberite dokument.");
        else if (valueText(m_shown[index].value(u"BRDOK")) == m_typed)
            message = QStringLiteral("Pozicionirano na isti broj dokumenta.");
        else
            message = QStringLiteral("Pozicionirano na sličan broj dokumenta — proverite izbor.");
        m_position->setText(message);
        m_position->setVisible(!message.isEmpty());
    } else if (remembered) {
        for (int i = 0; i < m_shown.size() && index < 0; ++i) {
            if (valueText(m_shown[i].value(u"BRDOK")) == *remembered)
                index = i;
        }
    }
    // Without a match the first row is selected, even under the message that no similar number was
    // found. The index stays -1 only for an empty list.
    if (index < 0 && !m_shown.isEmpty())
        index = 0;
    m_selectedIndex = index;
    rebuildTable();
}

// The list starts sorted by DATUM ascending, so the first press on that title already turns it to
// descending.
void FinOpenItemsDialog::sortBy(const QString& key)
{
    if (m_sortKey == key) {
        m_ascending = !m_ascending;
    } else {
        // The key may belong to the table's own configuration, which filter replaces through
        // rebuildTable. It is copied here and must not be read after that call.
        m_sortKey = key;
        m_ascending = true;
    }
    // Without this, filter would use the former order again.
    m_orderValid = false;
    filter(false);
    m_table->setFocus();
}

// Reached from the button and from the table's activation. It refuses while loading, for -1 and
// for an index beyond the rows now shown.
void FinOpenItemsDialog::choose(int index)
{
    if (m_loading || index < 0 || index >= m_shown.size())
        return;
    m_closed = true;
    if (m_onClose)
        m_onClose(m_shown[index]);
}

bool FinOpenItemsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::Resize) {
        m_empty->setGeometry(m_table->rect());
    } else if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // The titles are painted inside the viewport, so a release counts as one on a title only
        // within the header's height.
        if (mouse->button() == Qt::LeftButton && at.y() >= 0 && at.y() < m_table->headerHeight()) {
            const QList<ZuvTableColumn>& columns = m_table->config().columns;
            for (int c = 0; c < columns.size() && c < m_table->gridColumnCount(); ++c) {
                // Only the left and right edges are used, to find the column under the pointer;
                // the row has no part in it.
                const QRect cell = m_table->cellRect(0, c);
                if (at.x() >= cell.left() && at.x() <= cell.right()) {
                    sortBy(columns[c].key);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Takes Esc from children that leave it unhandled, such as the search field. The table passes its
// keys to onKey in rebuildTable, which does the same.
void FinOpenItemsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // A reply still on its way is then dropped by load.
        m_closed = true;
        if (m_onClose)
            m_onClose(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Puts the current state on the screen: columns, shown rows, selection and which controls are
// enabled. It reads the members and changes no rows, so they must be right before the call.
void FinOpenItemsDialog::rebuildTable()
{
    const std::pair<const char*, const char*> columns[] = {{"BRDOK", "Broj dokumenta"}, {"RACUN", "Račun"}, {"UPLATA", "Uplata"},
                                                           {"SALDO", "Saldo"},          {"DATUM", "Datum"}, {"DATVAL", "Valuta"}};
    ZuvTableConfig config;
    for (const auto& [key, title] : columns) {
        ZuvTableColumn c;
        c.key = QLatin1StringView(key);
        c.title = QString::fromUtf8(title);
        c.width = c.key == u"BRDOK" ? 230 : 140;
        // The sorting column shows its direction after its title.
        if (c.key == m_sortKey)
            c.headerMark = m_ascending ? ZuvIcon::ArrowUp : ZuvIcon::ArrowDown;
        if (kAmountKeys.contains(c.key)) {
            // The display function outlives this loop, so it keeps its own copy of the key.
            const QString k = c.key;
            c.align = Qt::AlignRight | Qt::AlignVCenter;
            c.display = [k](const ZuvTableRow& row) -> std::optional<QString> { return openItemMoney(row.value(k)); };
        }
        c.date = c.key == u"DATUM" || c.key == u"DATVAL";
        config.columns.append(c);
    }
    config.searchKey = QStringLiteral("BRDOK");
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    ZuvTableParams params;
    params.editable = false;
    // The selected index is -1 while nothing is selected, and the table is given row 0 then.
    params.selectedIndex = qMax(0, m_selectedIndex);
    QPointer<FinOpenItemsDialog> self(this);
    params.onActivate = [self](int index) {
        if (self)
            self->choose(index);
    };
    // Keeps m_selectedIndex in step with the user's moves, so a rebuild at the start of a load
    // selects the same row.
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selectedIndex = index;
    };
    // An empty result leaves the key to the table, so the arrows and Enter keep working.
    params.onKey = [self](QKeyEvent* e) -> std::optional<bool> {
        if (self && e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape) {
            self->m_closed = true;
            if (self->m_onClose)
                self->m_onClose(std::nullopt);
            return true;
        }
        return std::nullopt;
    };
    m_table->build(m_shownGridRows, config, params);
    m_search->setEnabled(!m_loading);
    m_unit->setEnabled(!m_loading);
    m_progress->setRunning(m_loading);
    m_choose->setEnabled(!m_loading && !m_shown.isEmpty());
    m_count->setText(QStringLiteral("Stavki: ") + QString::number(m_shown.size()));
    // The note needs a finished load, no rows and no error, so neither waiting nor a failure looks
    // like an empty list.
    m_empty->setVisible(!m_loading && m_shown.isEmpty() && m_error->text().isEmpty());
    m_empty->setGeometry(m_table->rect());
}

// The parameters are taken by value because a coroutine keeps those in its frame, while references
// to the caller's objects might not outlive the wait.
QCoro::Task<std::optional<QJsonObject>> showFinOpenItems(QWidget* context, FinNaloziApi api, QString typed, QString vnal, QString nalog,
                                                         QJsonObject row)
{
    const AppSession session = api.session();
    auto showing = finShowResizable<QJsonObject>(
        context, session, QStringLiteral("fin.nalog.openItems"), QSizeF(1020, 620), QSizeF(600, 360),
        [=](QWidget* parent, std::function<void(std::optional<QJsonObject>)> done) -> QWidget* {
            auto* dialog = new FinOpenItemsDialog(api, vnal, nalog, row, typed, parent);
            // Set right after construction and before the event loop runs the first load, so no
            // close can miss it.
            dialog->setOnClose(std::move(done));
            return dialog;
        });
    co_return co_await showing;
}

} // namespace zuv
