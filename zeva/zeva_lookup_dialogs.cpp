#include "zeva/zeva_lookup_dialogs.h"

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

const QList<std::pair<QString, QStringList>>& columns()
{
    static const QList<std::pair<QString, QStringList>> c{
        {QStringLiteral("Šifra"), {"sifra"}},       {QStringLiteral("Naziv"), {"naziv"}},     {QStringLiteral("Pošta"), {"posta"}},
        {QStringLiteral("Adresa"), {"adresa"}},     {QStringLiteral("GLN broj"), {"gln"}},    {QStringLiteral("Telefon"), {"tel"}},
        {QStringLiteral("Ime"), {"ime"}},           {QStringLiteral("šifra objekta partnera"), {"sifpar"}},
        {QStringLiteral("Interni broj za rutiranje"), {"intbrr", "intbr"}}};
    return c;
}

const QList<std::pair<QString, QStringList>>& vehicleColumns()
{
    static const QList<std::pair<QString, QStringList>> c{{QStringLiteral("Naziv vozila"), {"naziv"}},
                                                          {QStringLiteral("Registarski broj"), {"reg_broj", "reg_br"}},
                                                          {QStringLiteral("Datum isteka registracije"), {"telefon"}}};
    return c;
}

const QList<std::pair<QString, QStringList>>& driverColumns()
{
    static const QList<std::pair<QString, QStringList>> c{
        {QStringLiteral("Ime"), {"ime"}},           {QStringLiteral("Prezime"), {"prezime"}}, {QStringLiteral("Vozačka dozvola"), {"reg_broj", "reg_br"}},
        {QStringLiteral("Email"), {"email"}},       {QStringLiteral("Telefon"), {"telefon"}}, {QStringLiteral("JMBG"), {"jmbg"}},
        {QStringLiteral("Lična karta"), {"lk"}}};
    return c;
}

void fillTable(QTableWidget* table, const QList<std::pair<QString, QStringList>>& cols, const QList<QVariantMap>& rows)
{
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < cols.size(); ++c) {
            QString text;
            for (const QString& key : cols[c].second) {
                text = ZevaRow::text(rows[r].value(key));
                if (!text.isEmpty())
                    break;
            }
            table->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    table->resizeColumnsToContents();
    if (!rows.isEmpty())
        table->selectRow(0);
}

QTableWidget* pickTable(const QList<std::pair<QString, QStringList>>& cols, const QString& name)
{
    auto* t = new QTableWidget(0, int(cols.size()));
    t->setObjectName(name);
    QStringList headers;
    for (const auto& [title, keys] : cols)
        headers.append(title);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

QLabel* errorStrip()
{
    auto* l = new QLabel;
    l->setStyleSheet(QStringLiteral("background: #fdecea; color: #b71c1c; padding: 4px;"));
    l->setWordWrap(true);
    l->hide();
    return l;
}

// "Izlaz" (ends the picker without a result) and "Odaberi" at the right; "Odaberi" starts disabled.
template <typename Picker>
QPushButton* pickButtons(QVBoxLayout* v, Picker* picker)
{
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* exit = new QPushButton(QStringLiteral("Izlaz"));
    QObject::connect(exit, &QPushButton::clicked, picker, [picker] {
        if (picker->onFinished)
            picker->onFinished(std::nullopt);
    });
    bottom->addWidget(exit);
    auto* pick = new QPushButton(QStringLiteral("Odaberi"));
    pick->setEnabled(false);
    QObject::connect(pick, &QPushButton::clicked, picker, [picker] { picker->choose(); });
    bottom->addWidget(pick);
    v->addLayout(bottom);
    return pick;
}

// The program's dialog around a picker: the picker's result is kept in chosen and closes it.
template <typename Result>
QWidget* pickerDialog(const QString& title, QWidget* picker, std::function<void(std::optional<Result>)>& onFinished,
                      std::shared_ptr<std::optional<Result>> chosen)
{
    auto* dialog = new ZuvConfirmDialog();
    dialog->setTitle(title);
    onFinished = [dialog, chosen](std::optional<Result> result) {
        *chosen = std::move(result);
        dialog->closeWith(chosen->has_value());
    };
    dialog->setContent(picker);
    dialog->setMaximumDialogWidth(1100);
    return dialog;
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
    m_error = errorStrip();
    v->addWidget(m_error);
    m_table = pickTable(columns(), QStringLiteral("zevaBranches"));
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
    v->addWidget(m_table, 1);
    m_choose = pickButtons(v, this);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { m_choose->setEnabled(m_table->currentRow() >= 0); });
    load();
}

QString ZevaBranchPicker::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QCoro::Task<void> ZevaBranchPicker::load()
{
    QPointer<ZevaBranchPicker> self(this);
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
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_error->setText(failure);
    m_error->setVisible(!failure.isEmpty());
    if (failure.isEmpty())
        m_rows = rows;
    redraw();
}

void ZevaBranchPicker::redraw()
{
    fillTable(m_table, columns(), m_rows);
    m_choose->setEnabled(m_table->currentRow() >= 0);
    m_table->setFocus();
}

void ZevaBranchPicker::choose()
{
    const int row = m_table->currentRow();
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
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<QVariantMap>> ZevaBranchPicker::pick(QWidget* context, const AppSession& session, QString partnerCode)
{
    auto chosen = std::make_shared<std::optional<QVariantMap>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [session, partnerCode, chosen](ZuvDialogSurface*) -> QWidget* {
        auto* picker = new ZevaBranchPicker(session, partnerCode);
        return pickerDialog(QStringLiteral("Poslovnice partnera ") + partnerCode.trimmed(), picker, picker->onFinished, chosen);
    });
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

ZevaVehiclePicker::ZevaVehiclePicker(const AppSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ZevaVehiclePicker"));
    setMinimumSize(940, 560);
    auto* v = new QVBoxLayout(this);
    m_error = errorStrip();
    v->addWidget(m_error);
    v->addWidget(new QLabel(QStringLiteral("<b>Vozila</b>")));
    m_tables[0] = pickTable(vehicleColumns(), QStringLiteral("zevaVehicles"));
    v->addWidget(m_tables[0], 1);
    v->addWidget(new QLabel(QStringLiteral("<b>Vozači</b>")));
    m_tables[1] = pickTable(driverColumns(), QStringLiteral("zevaDrivers"));
    v->addWidget(m_tables[1], 1);
    m_choose = pickButtons(v, this);
    for (QTableWidget* t : m_tables)
        connect(t, &QTableWidget::itemSelectionChanged, this, [this] {
            m_choose->setEnabled(m_tables[0]->currentRow() >= 0 || m_tables[1]->currentRow() >= 0);
        });
    load();
}

QString ZevaVehiclePicker::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QCoro::Task<void> ZevaVehiclePicker::load()
{
    QPointer<ZevaVehiclePicker> self(this);
    m_loading = true;
    QString failure;
    QList<QVariantMap> vehicles;
    QList<QVariantMap> drivers;
    try {
        const SifarnikRepository repo(m_session);
        QFuture<QList<QVariantMap>> v = repo.loadZevaVoz(QStringLiteral("V"), {});
        vehicles = co_await zeva::awaited(std::move(v));
        QFuture<QList<QVariantMap>> d = repo.loadZevaVoz(QStringLiteral("S"), {});
        drivers = co_await zeva::awaited(std::move(d));
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (!self)
        co_return;
    m_loading = false;
    m_error->setText(failure);
    m_error->setVisible(!failure.isEmpty());
    m_rows[0] = vehicles;
    m_rows[1] = drivers;
    fillTable(m_tables[0], vehicleColumns(), vehicles);
    fillTable(m_tables[1], driverColumns(), drivers);
    m_choose->setEnabled(!vehicles.isEmpty() || !drivers.isEmpty());
    m_tables[0]->setFocus();
}

void ZevaVehiclePicker::choose()
{
    Choice c;
    for (int i = 0; i < 2; ++i) {
        const int r = m_tables[i]->currentRow();
        if (r >= 0 && r < m_rows[i].size())
            (i == 0 ? c.vozilo : c.vozac) = m_rows[i][r];
    }
    if ((c.vozilo || c.vozac) && onFinished)
        onFinished(c);
}

QCoro::Task<std::optional<ZevaVehiclePicker::Choice>> ZevaVehiclePicker::pick(QWidget* context, const AppSession& session)
{
    auto chosen = std::make_shared<std::optional<Choice>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [session, chosen](ZuvDialogSurface*) -> QWidget* {
        auto* picker = new ZevaVehiclePicker(session);
        return pickerDialog(QStringLiteral("Vozila i vozači"), picker, picker->onFinished, chosen);
    });
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

} // namespace zuv
