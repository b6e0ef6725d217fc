/*
 * Shows the branches of one partner in a searchable table and gives the chosen one back as a map.
 * Each search runs load(), which awaits the repository and has redraw() fill the table from
 * m_rows, so a table row number is also an index into that list. Double click, Enter and the
 * button all end in choose(), which reports through onFinished; the leave button reports an empty
 * result. pick() puts the widget in a dialog and turns that callback into a value to await.
 */
#include "zeva/zeva_branch_picker.h"

#include "app/local_db/sifarnik_repository.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_row.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Each column has its title and the row keys to try in order. The header, the column count and the
// cells are all built from this list, so a new column needs only an entry here.
const QList<std::pair<QString, QStringList>>& columns()
{
    static const QList<std::pair<QString, QStringList>> c{
        {QStringLiteral("Šifra"), {"sifra"}},       {QStringLiteral("Naziv"), {"naziv"}},     {QStringLiteral("Pošta"), {"posta"}},
        {QStringLiteral("Adresa"), {"adresa"}},     {QStringLiteral("GLN broj"), {"gln"}},    {QStringLiteral("Telefon"), {"tel"}},
        {QStringLiteral("Ime"), {"ime"}},           {QStringLiteral("šifra objekta partnera"), {"sifpar"}},
        {QStringLiteral("Interni broj za rutiranje"), {"intbrr", "intbr"}}};
    return c;
}

} // namespace

ZevaBranchPicker::ZevaBranchPicker(const AppSession& session, QString partnerCode, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_partnerCode(std::move(partnerCode))
{
    setObjectName(QStringLiteral("ZevaBranchPicker"));
    setMinimumSize(980, 520);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Pretraga"));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { load(); });
    top->addWidget(m_search, 1);
    auto* find = new QPushButton(QStringLiteral("Traži"));
    connect(find, &QPushButton::clicked, this, [this] { load(); });
    top->addWidget(find);
    v->addLayout(top);
    m_error = new QLabel;
    m_error->setStyleSheet(QStringLiteral("background: #fdecea; color: #b71c1c; padding: 4px;"));
    m_error->setWordWrap(true);
    m_error->hide();
    v->addWidget(m_error);
    m_table = new QTableWidget(0, int(columns().size()));
    m_table->setObjectName(QStringLiteral("zevaBranches"));
    QStringList headers;
    for (const auto& [title, keys] : columns())
        headers.append(title);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Enter pressed in the table must choose the row, so its key events pass through eventFilter
    // first.
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { m_choose->setEnabled(m_table->currentRow() >= 0); });
    v->addWidget(m_table, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* leave = new QPushButton(QStringLiteral("Izlaz"));
    connect(leave, &QPushButton::clicked, this, [this] {
        if (onFinished)
            onFinished(std::nullopt);
    });
    bottom->addWidget(leave);
    m_choose = new QPushButton(QStringLiteral("Odaberi"));
    m_choose->setEnabled(false);
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
    bottom->addWidget(m_choose);
    v->addLayout(bottom);
    // Must stay last: redraw() uses the table and the choose button, and the error label is set
    // before it.
    load();
}

QString ZevaBranchPicker::errorText() const
{
    // isHidden() reports only the label's own state, so the text can be read even while the picker
    // is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

QCoro::Task<void> ZevaBranchPicker::load()
{
    // The widget may be destroyed while the load is awaited, and the coroutine would then resume
    // on a dead object.
    QPointer<ZevaBranchPicker> self(this);
    // Numbers the searches so that only the latest one is shown. If search 1 answers after search
    // 2 has started, it finds m_generation at 2 and drops its rows.
    const quint64 generation = ++m_generation;
    m_loading = true;
    QString failure;
    QList<QVariantMap> rows;
    try {
        QFuture<QList<QVariantMap>> loaded = SifarnikRepository(m_session).loadPoslovnice(m_search->text(), m_partnerCode);
        rows = co_await zeva::awaited(std::move(loaded));
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    // The pointer is tested first, because reading m_generation already needs a living widget.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_error->setText(failure);
    m_error->setVisible(!failure.isEmpty());
    // After a failure the former rows stay in the table beneath the error message.
    if (failure.isEmpty())
        m_rows = rows;
    redraw();
}

void ZevaBranchPicker::redraw()
{
    m_table->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int c = 0; c < columns().size(); ++c) {
            QString text;
            // The first key with a non-empty text fills the cell: intbr is used only when intbrr
            // is empty.
            for (const QString& key : columns()[c].second) {
                text = ZevaRow::text(m_rows[r].value(key));
                if (!text.isEmpty())
                    break;
            }
            m_table->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    m_table->resizeColumnsToContents();
    // With the first row selected and the focus on the table, Enter right after a search takes the
    // first hit.
    if (!m_rows.isEmpty())
        m_table->selectRow(0);
    // Set directly as well, since a reload that leaves the selection unchanged need not send the
    // selection signal.
    m_choose->setEnabled(m_table->currentRow() >= 0);
    m_table->setFocus();
}

void ZevaBranchPicker::choose()
{
    const int row = m_table->currentRow();
    // currentRow() is -1 when the table has no current row, for example after a search without
    // hits.
    if (row < 0 || row >= m_rows.size() || !onFinished)
        return;
    onFinished(m_rows[row]);
}

bool ZevaBranchPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose();
            // Returning true ends the event here, so the table does not handle the same key press
            // again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<QVariantMap>> ZevaBranchPicker::pick(QWidget* context, const AppSession& session, QString partnerCode)
{
    // Shared by this coroutine and the picker's callback, so the value stays valid for whichever
    // of them lasts longer.
    auto chosen = std::make_shared<std::optional<QVariantMap>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [session, partnerCode, chosen](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Poslovnice partnera ") + partnerCode.trimmed());
        auto* picker = new ZevaBranchPicker(session, partnerCode);
        picker->onFinished = [dialog, chosen](std::optional<QVariantMap> row) {
            *chosen = std::move(row);
            // The row is stored before closing, because closing is what lets the awaiting pick()
            // go on and read it.
            dialog->closeWith(chosen->has_value());
        };
        dialog->setContent(picker);
        dialog->setMaximumDialogWidth(1100);
        return dialog;
    });
    // A dialog closed without onFinished leaves the value empty, which the caller sees just like
    // the leave button.
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

} // namespace zuv
