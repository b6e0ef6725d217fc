#include "finance/ios/fin_interest_page.h"

#include "finance/ios/fin_generic_report_page.h"
#include "finance/reports/fin_report_pages.h"
#include "finance/reports/fin_table_model.h"
#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_table_dialogs.h"

#include <QCheckBox>
#include <qcoro/qcorosignal.h>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

enum class Kind { Text, Date, Choice, Number, Flag };

struct FieldSpec
{
    const char* key;
    const char* title;
    Kind kind;
    int width;
    QList<std::pair<QString, QString>> choices;
};

const QList<FieldSpec>& headerFields()
{
    static const QList<FieldSpec> f{
        {"BROJ", "Broj", Kind::Text, 120, {}},
        {"NAZIV", "Naziv partnera", Kind::Text, 260, {}},
        {"DATDOK", "Datum od", Kind::Date, 120, {}},
        {"DATVAL", "Datum do", Kind::Date, 120, {}},
        {"VRSTA", "Vrsta kamate", Kind::Choice, 170, {{"1", "Iz kamatnih listi"}, {"2", "Mesečna fiksna"}, {"3", "Dnevna"}}},
        // The page's method keeps its label "Proporcionalni"; the ledger dialog calls the same "P" "Prost".
        {"METOD", "Metod", Kind::Choice, 120, {{"P", "Proporcionalni"}, {"K", "Konformni"}}},
        {"BRDOK", "Kamatna lista / stopa (%)", Kind::Text, 210, {}},
        {"DP", "Obračun prema", Kind::Choice, 120, {{"D", "Datumu dokumenta"}, {"V", "Datumu valute"}}},
        {"IZNOS", "Porez (%)", Kind::Number, 120, {}},
        {"ADRESA", "Adresa", Kind::Text, 240, {}},
        {"POSTA", "Pošta", Kind::Text, 120, {}},
        {"PIB", "PIB", Kind::Text, 120, {}},
        {"L_NEGKAM", "Negativna kamata", Kind::Flag, 120, {}},
        {"L_KAMKAM", "Kamata na kamatu", Kind::Flag, 120, {}},
        {"L_PRESEK", "Presek pre početka", Kind::Flag, 120, {}},
        {"L_OBRVIEW", "Detaljan obračun", Kind::Flag, 120, {}},
    };
    return f;
}

const QList<FieldSpec>& entryFields()
{
    static const QList<FieldSpec> f{
        {"DATDOK", "Datum dokumenta", Kind::Date, 120, {}},
        {"DATVAL", "Datum valute", Kind::Date, 120, {}},
        {"BRDOK", "Broj dokumenta", Kind::Text, 220, {}},
        {"DP", "Duguje / potražuje", Kind::Choice, 120, {{"D", "Duguje"}, {"P", "Potražuje"}}},
        {"IZNOS", "Iznos", Kind::Number, 120, {}},
    };
    return f;
}

QString shown(const FieldSpec& f, const QJsonValue& v)
{
    switch (f.kind) {
    case Kind::Date:
        return zuvDateOnly(v.toVariant());
    case Kind::Choice:
        for (const auto& [code, label] : f.choices)
            if (code == finJsonText(v))
                return label;
        return finJsonText(v);
    case Kind::Flag:
        return (v.isBool() ? v.toBool() : finJsonText(v) == u"1") ? QStringLiteral("☑") : QStringLiteral("☐");
    case Kind::Number:
        return finGenericCell(QJsonObject{{"key", "iznos"}, {"numeric", true}}, v);
    case Kind::Text:
        break;
    }
    return finJsonText(v);
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QTableView* makeTable(QWidget* parent, const char* name)
{
    auto* t = new QTableView(parent);
    t->setObjectName(QLatin1StringView(name));
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    return t;
}

QCoro::Task<std::optional<QString>> pickRateList(QWidget* parent, QList<QJsonObject> lists)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Kamatna lista"));
    dialog->resize(700, 400);
    auto* column = new QVBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("interestRateLists"));
    for (const QJsonObject& r : lists) {
        auto* item = new QListWidgetItem(finJsonText(r.value(QStringLiteral("SIFRA"))) + QStringLiteral("  —  ") + finJsonText(r.value(QStringLiteral("NAZIV"))), list);
        item->setData(Qt::UserRole, finJsonText(r.value(QStringLiteral("SIFRA"))));
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
    column->addWidget(list);
    auto* cancel = new QPushButton(QStringLiteral("Otkaži"), dialog);
    column->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto chosen = std::make_shared<std::optional<QString>>();
    QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog, chosen](QListWidgetItem* item) {
        *chosen = item->data(Qt::UserRole).toString();
        dialog->accept();
    });
    dialog->open();
    list->setFocus();
    co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    co_return *chosen;
}

} // namespace

QString finInterestRateCheck(const QString& vrsta, const QString& value, const QList<QJsonObject>& rateLists)
{
    if (vrsta == u"1") {
        for (const QJsonObject& r : rateLists)
            if (finJsonText(r.value(QStringLiteral("SIFRA"))) == value)
                return {};
        return QStringLiteral("Izaberite kamatnu listu.");
    }
    try {
        if (ZuvDecimal::parse(QString(value).replace(u',', u'.').trimmed()).sign() > 0)
            return {};
    } catch (const AppError&) {
    }
    return QStringLiteral("Kamatna stopa mora biti pozitivna.");
}

QJsonObject finInterestValues(const QJsonObject& row)
{
    QJsonObject out;
    for (auto it = row.begin(); it != row.end(); ++it)
        if (!it.key().startsWith(QStringLiteral("__ZUV_")) && !it.key().startsWith(QStringLiteral("__INTEREST_")))
            out.insert(it.key(), it.value());
    return out;
}

// ---- the page ----

FinInterestPage::FinInterestPage(AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session)
    , m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("finInterestPage"));
    setWindowTitle(QStringLiteral("Obračun kamate"));
    // The program's own Da/Ne question, as the grids ask it.
    confirmDelete = [](QWidget* parent) -> QCoro::Task<bool> {
        QCoro::Task<bool> asking = ZuvTableDialogs::current().confirm(parent, QStringLiteral("Brisanje?"), QString());
        co_return co_await std::move(asking);
    };
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Obračun kamate"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    m_calculate = new QPushButton(QStringLiteral("Izradi obračun"), this);
    m_calculate->setObjectName(QStringLiteral("interestCalculate"));
    m_generate = new QPushButton(QStringLiteral("Dodaj finansijske promene"), this);
    m_generate->setObjectName(QStringLiteral("interestGenerate"));
    m_refresh = new QPushButton(QStringLiteral("Osveži"), this);
    m_decimalsBox = new QComboBox(this);
    m_decimalsBox->setObjectName(QStringLiteral("interestDecimals"));
    m_decimalsBox->setToolTip(QStringLiteral("Decimale obračuna"));
    m_decimalsBox->setFixedWidth(180);
    for (int d = 0; d <= 6; ++d)
        m_decimalsBox->addItem(QStringLiteral("Decimale obračuna: %1").arg(d), d);
    m_decimalsBox->setCurrentIndex(m_decimals);
    connect(m_decimalsBox, &QComboBox::activated, this, [this](int i) { setDecimals(i); });
    bar->addStretch(1);
    bar->addWidget(m_calculate);
    bar->addStretch(1);
    bar->addWidget(m_generate);
    bar->addWidget(m_refresh);
    bar->addWidget(m_decimalsBox);
    // The page's way out beside Esc, as on the report it opens.
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), this);
    exit->setObjectName(QStringLiteral("interestExit"));
    connect(exit, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            zuvClosePage(this);
    });
    bar->addWidget(exit);
    column->addLayout(bar);
    connect(m_calculate, &QPushButton::clicked, this, [this] { calculate(); });
    connect(m_generate, &QPushButton::clicked, this, [this] { fromLedger(true); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { reload(number()); });
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(6);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    m_messageLine = new QLabel(this);
    m_messageLine->setObjectName(QStringLiteral("interestMessage"));
    m_messageLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLine->setWordWrap(true);
    column->addWidget(m_messageLine);
    column->addWidget(new QLabel(QStringLiteral("Kamatni obračuni — dvoklik / Shift+Enter izmena svih parametara"), this));
    m_headerTable = makeTable(this, "interestHeaders");
    m_headerModel = new FinTableModel(this);
    m_headerTable->setModel(m_headerModel);
    m_headerTable->installEventFilter(this);
    column->addWidget(m_headerTable, 3);
    connect(m_headerTable, &QTableView::doubleClicked, this, [this] { editHeader(false); });
    auto* entriesBar = new QHBoxLayout;
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("interestCaption"));
    m_addEntries = new QPushButton(QStringLiteral("Dodaj analitičke promene"), this);
    m_addEntries->setObjectName(QStringLiteral("interestAddEntries"));
    connect(m_addEntries, &QPushButton::clicked, this, [this] { fromLedger(false); });
    entriesBar->addWidget(m_caption, 1);
    entriesBar->addWidget(m_addEntries);
    column->addLayout(entriesBar);
    m_entryTable = makeTable(this, "interestEntries");
    m_entryModel = new FinTableModel(this);
    m_entryTable->setModel(m_entryModel);
    m_entryTable->installEventFilter(this);
    connect(m_entryTable, &QTableView::doubleClicked, this, [this] { editEntry(false); });
    column->addWidget(m_entryTable, 2);
    rebuild();
    QTimer::singleShot(0, this, [this] { reload(); });
}

FinInterestPage::~FinInterestPage()
{
    *m_alive = false;
}

QString FinInterestPage::number() const
{
    if (m_headerIndex < 0 || m_headerIndex >= m_headers.size())
        return {};
    return finJsonText(m_headers[m_headerIndex].value(QStringLiteral("BROJ")));
}

bool FinInterestPage::writable() const
{
    return !m_readOnly && !m_session.firmReadOnly && !m_busy && !m_loadingEntries;
}

void FinInterestPage::setDecimals(int d)
{
    m_decimals = std::clamp(d, 0, 6);
    m_decimalsBox->setCurrentIndex(m_decimals);
}

void FinInterestPage::selectHeader(int row)
{
    if (row == m_headerIndex)
        return;
    m_headerIndex = row;
    rebuild();
    loadEntries();
}

void FinInterestPage::rebuild()
{
    const auto fill = [](FinTableModel* model, QTableView* table, const QList<FieldSpec>& fields, const QList<QJsonObject>* rows, int index) {
        QList<FinTableModel::Column> cols;
        for (const FieldSpec& f : fields)
            cols.append({QString::fromUtf8(f.title), f.width, f.kind == Kind::Number});
        model->reset(cols, int(rows->size()), [&fields, rows](int row, int column) {
            return shown(fields[column], (*rows)[row].value(QLatin1StringView(fields[column].key)));
        }, {});
        for (int i = 0; i < cols.size(); ++i)
            table->setColumnWidth(i, cols[i].width);
        if (index >= 0 && index < rows->size()) {
            const QSignalBlocker block(table->selectionModel());
            table->setCurrentIndex(model->index(index, 0));
        }
    };
    fill(m_headerModel, m_headerTable, headerFields(), &m_headers, m_headerIndex);
    fill(m_entryModel, m_entryTable, entryFields(), &m_entries, m_entryIndex);
    m_progress->setVisible(m_busy || m_loadingEntries);
    m_messageLine->setText(m_message);
    m_messageLine->setVisible(!m_message.isEmpty());
    m_caption->setText(QStringLiteral("Promene obračuna ") + number());
    m_calculate->setEnabled(!m_busy && m_headerIndex >= 0);
    m_generate->setEnabled(writable());
    m_refresh->setEnabled(!m_busy);
    m_decimalsBox->setEnabled(!m_busy);
    m_addEntries->setEnabled(writable() && m_headerIndex >= 0);
}

QCoro::Task<void> FinInterestPage::reload(std::optional<QString> keep)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    rebuild();
    try {
        QCoro::Task<QJsonObject> headersCall = m_api.request(QString());
        QCoro::Task<QJsonObject> listsCall = m_api.request(QStringLiteral("/liste"));
        const QJsonObject headers = co_await std::move(headersCall);
        const QJsonObject lists = co_await std::move(listsCall);
        if (!*alive)
            co_return;
        m_headers.clear();
        for (const QJsonValue& v : headers.value(QStringLiteral("rows")).toArray())
            m_headers.append(v.toObject());
        m_rateLists.clear();
        for (const QJsonValue& v : lists.value(QStringLiteral("rows")).toArray())
            m_rateLists.append(v.toObject());
        m_readOnly = headers.value(QStringLiteral("readonly")).toBool();
        int index = m_headers.isEmpty() ? -1 : std::clamp(m_headerIndex, 0, int(m_headers.size()) - 1);
        if (keep)
            for (int i = 0; i < m_headers.size(); ++i)
                if (finJsonText(m_headers[i].value(QStringLiteral("BROJ"))) == *keep) {
                    index = i;
                    break;
                }
        m_headerIndex = index;
        m_busy = false;
        rebuild();
        QCoro::Task<void> entries = loadEntries();
        co_await std::move(entries);
        if (!*alive)
            co_return;
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        m_message = QString::fromUtf8(e.what()).trimmed();
    }
    m_busy = false;
    ++m_reloads;
    rebuild();
}

QCoro::Task<void> FinInterestPage::loadEntries()
{
    const std::shared_ptr<bool> alive = m_alive;
    const int serial = ++m_loadSerial;
    const QString n = number();
    m_entries.clear();
    m_entryIndex = -1;
    m_loadingEntries = !n.isEmpty();
    rebuild();
    if (n.isEmpty())
        co_return;
    try {
        QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/stavke"), false, {{"broj", n}});
        const QJsonObject reply = co_await std::move(call);
        if (!*alive || serial != m_loadSerial || number() != n)
            co_return;
        for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray()) {
            QJsonObject row = v.toObject();
            row.insert(QStringLiteral("__INTEREST_BROJ"), n);
            m_entries.append(row);
        }
        m_entryIndex = m_entries.isEmpty() ? -1 : 0;
    } catch (const std::exception& e) {
        if (!*alive || serial != m_loadSerial)
            co_return;
        m_message = QString::fromUtf8(e.what()).trimmed();
    }
    m_loadingEntries = false;
    rebuild();
}

QCoro::Task<std::optional<QJsonObject>> FinInterestPage::rowForm(QString title, QJsonObject row, bool header)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QList<FieldSpec>& fields = header ? headerFields() : entryFields();
    const bool isNew = row.contains(QStringLiteral("__ZUV_CREATE_MODE"));
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(title);
    m_dialog = dialog;
    auto* outer = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* form = new QFormLayout(content);
    QList<std::pair<const FieldSpec*, QWidget*>> editors;
    for (const FieldSpec& f : fields) {
        const QJsonValue v = row.value(QLatin1StringView(f.key));
        QWidget* w = nullptr;
        switch (f.kind) {
        case Kind::Choice: {
            auto* box = new QComboBox(content);
            for (const auto& [code, label] : f.choices)
                box->addItem(label, code);
            box->setCurrentIndex(std::max(0, box->findData(finJsonText(v))));
            w = box;
            break;
        }
        case Kind::Flag: {
            auto* box = new QCheckBox(content);
            box->setChecked(v.isBool() ? v.toBool() : finJsonText(v) == u"1");
            w = box;
            break;
        }
        case Kind::Date: {
            w = finDateEdit(zuvDateOnly(v.toVariant()), content);
            w->setProperty("dateField", true);
            break;
        }
        default: {
            auto* edit = new QLineEdit(finJsonText(v), content);
            if (QLatin1StringView(f.key) == u"BROJ" && header && !isNew)
                edit->setReadOnly(true);
            w = edit;
            break;
        }
        }
        w->setObjectName(QStringLiteral("interestField_") + QLatin1StringView(f.key));
        form->addRow(QString::fromUtf8(f.title), w);
        editors.append({&f, w});
    }
    auto* error = new QLabel(content);
    error->setObjectName(QStringLiteral("interestFormError"));
    error->setStyleSheet(QStringLiteral("color: #b00020"));
    error->setText(row.value(QStringLiteral("__ZUV_ERROR")).toString());
    error->setVisible(!error->text().isEmpty());
    form->addRow(error);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Otkaži"), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(QStringLiteral("Sačuvaj"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("interestFormSave"));
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    outer->addWidget(buttons);
    dialog->resize(560, header ? 640 : 340);
    if (header) {
        // F2 in the rate field of a rate-list kind picks the list.
        QLineEdit* rate = nullptr;
        QComboBox* kind = nullptr;
        for (const auto& [f, w] : editors) {
            if (QLatin1StringView(f->key) == u"BRDOK")
                rate = qobject_cast<QLineEdit*>(w);
            if (QLatin1StringView(f->key) == u"VRSTA")
                kind = qobject_cast<QComboBox*>(w);
        }
        auto* shortcut = new QAction(rate);
        shortcut->setShortcut(Qt::Key_F2);
        shortcut->setShortcutContext(Qt::WidgetShortcut);
        rate->addAction(shortcut);
        connect(shortcut, &QAction::triggered, rate, [this, rate, kind] {
            if (kind->currentData().toString() != u"1")
                return;
            QPointer<QLineEdit> target(rate);
            [](QPointer<QLineEdit> target, FinInterestPage* page) -> QCoro::Task<void> {
                QCoro::Task<std::optional<QString>> picking = pickRateList(target, page->m_rateLists);
                const std::optional<QString> code = co_await std::move(picking);
                if (target && code)
                    target->setText(*code);
            }(target, this);
        });
    }
    auto result = std::make_shared<std::optional<QJsonObject>>();
    connect(dialog, &QDialog::finished, dialog, [row, editors, result](int code) {
        if (code != QDialog::Accepted)
            return;
        QJsonObject out = row;
        out.remove(QStringLiteral("__ZUV_ERROR"));
        for (const auto& [f, w] : editors) {
            const QLatin1StringView key(f->key);
            if (auto* box = qobject_cast<QComboBox*>(w))
                out.insert(key, box->currentData().toString());
            else if (auto* check = qobject_cast<QCheckBox*>(w))
                out.insert(key, check->isChecked());
            else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                out.insert(key, edit->property("dateField").toBool() ? finDateText(edit) : edit->text());
            }
        }
        *result = out;
    });
    dialog->open();
    if (!editors.isEmpty())
        editors.first().second->setFocus();
    co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    co_return *result;
}

QCoro::Task<QString> FinInterestPage::saveHeader(QJsonObject unedited, QJsonObject edited)
{
    const bool isNew = unedited.contains(QStringLiteral("__ZUV_CREATE_MODE"));
    const QString check = finInterestRateCheck(finJsonText(edited.value(QStringLiteral("VRSTA"))), finJsonText(edited.value(QStringLiteral("BRDOK"))), m_rateLists);
    if (!check.isEmpty())
        co_return check;
    QJsonObject body{{"mode", isNew ? "add" : "edit"}, {"values", finInterestValues(edited)}, {"potvrdjeno", true}};
    if (!isNew)
        body.insert(QStringLiteral("auto"), unedited.value(QStringLiteral("AUTO")));
    const std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/save"), true, body);
        const QJsonObject reply = co_await std::move(call);
        if (!*alive)
            co_return QString();
        QString keep = finJsonText(reply.value(QStringLiteral("broj")));
        if (keep.isEmpty())
            keep = finJsonText(reply.value(QStringLiteral("header")).toObject().value(QStringLiteral("BROJ")));
        if (keep.isEmpty())
            keep = finJsonText(edited.value(QStringLiteral("BROJ")));
        QCoro::Task<void> reloading = reload(keep);
        co_await std::move(reloading);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what()).trimmed();
    }
    co_return QString();
}

QCoro::Task<QString> FinInterestPage::saveEntry(QJsonObject unedited, QJsonObject edited)
{
    const bool isNew = unedited.contains(QStringLiteral("__ZUV_CREATE_MODE"));
    const QString broj = finJsonText((unedited.contains(QStringLiteral("__INTEREST_BROJ")) ? unedited : edited).value(QStringLiteral("__INTEREST_BROJ")));
    QJsonObject body{{"mode", isNew ? "add" : "edit"}, {"broj", broj}, {"values", finInterestValues(edited)}, {"potvrdjeno", true}};
    if (!isNew)
        body.insert(QStringLiteral("auto"), unedited.value(QStringLiteral("AUTO")));
    const std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/stavka/save"), true, body);
        co_await std::move(call);
        if (!*alive)
            co_return QString();
        QCoro::Task<void> loading = loadEntries();
        co_await std::move(loading);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what()).trimmed();
    }
    co_return QString();
}

QCoro::Task<void> FinInterestPage::editHeader(bool add)
{
    if (!writable()) {
        m_message = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
        rebuild();
        co_return;
    }
    if (!add && m_headerIndex < 0)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QJsonObject unedited = add ? QJsonObject{{"__ZUV_CREATE_MODE", "append"}, {"DATDOK", today()}, {"DATVAL", today()}, {"VRSTA", "1"},
                                            {"METOD", "P"}, {"DP", "V"}, {"IZNOS", 0}, {"L_NEGKAM", false}, {"L_KAMKAM", false},
                                            {"L_PRESEK", false}, {"L_OBRVIEW", false}}
                               : m_headers[m_headerIndex];
    QJsonObject working = unedited;
    for (;;) {
        QCoro::Task<std::optional<QJsonObject>> asking = rowForm(add ? QStringLiteral("Novi obračun kamate") : QStringLiteral("Obračun kamate ") + number(),
                                                                working, true);
        const std::optional<QJsonObject> edited = co_await std::move(asking);
        if (!*alive || !edited)
            co_return;
        QCoro::Task<QString> saving = saveHeader(unedited, *edited);
        const QString error = co_await std::move(saving);
        if (!*alive || error.isEmpty())
            co_return;
        // A refused save keeps the row in edit, with the refusal shown.
        working = *edited;
        working.insert(QStringLiteral("__ZUV_ERROR"), error);
    }
}

QCoro::Task<void> FinInterestPage::editEntry(bool add)
{
    if (!writable() || m_headerIndex < 0) {
        m_message = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
        rebuild();
        co_return;
    }
    if (!add && (m_entryIndex < 0 || m_entryIndex >= m_entries.size()))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const QJsonObject h = m_headers[m_headerIndex];
    QJsonObject unedited = add ? QJsonObject{{"__ZUV_CREATE_MODE", "append"}, {"__INTEREST_BROJ", number()}, {"DATDOK", h.value(QStringLiteral("DATDOK"))},
                                            {"DATVAL", h.value(QStringLiteral("DATVAL"))}, {"DP", "D"}, {"IZNOS", 0}}
                               : m_entries[m_entryIndex];
    QJsonObject working = unedited;
    for (;;) {
        QCoro::Task<std::optional<QJsonObject>> asking = rowForm(QStringLiteral("Promena obračuna ") + number(), working, false);
        const std::optional<QJsonObject> edited = co_await std::move(asking);
        if (!*alive || !edited)
            co_return;
        QCoro::Task<QString> saving = saveEntry(unedited, *edited);
        const QString error = co_await std::move(saving);
        if (!*alive || error.isEmpty())
            co_return;
        working = *edited;
        working.insert(QStringLiteral("__ZUV_ERROR"), error);
    }
}

QCoro::Task<void> FinInterestPage::deleteHeader()
{
    if (!writable() || m_headerIndex < 0)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> asking = confirmDelete(this);
    if (!co_await std::move(asking) || !*alive)
        co_return;
    try {
        QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/delete"), true, {{"broj", number()}, {"potvrdjeno", true}});
        co_await std::move(call);
        if (!*alive)
            co_return;
        QCoro::Task<void> reloading = reload();
        co_await std::move(reloading);
    } catch (const std::exception& e) {
        if (*alive) {
            m_message = QString::fromUtf8(e.what()).trimmed();
            rebuild();
        }
    }
}

QCoro::Task<void> FinInterestPage::deleteEntry()
{
    if (!writable() || m_entryIndex < 0 || m_entryIndex >= m_entries.size())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const QJsonObject row = m_entries[m_entryIndex];
    QCoro::Task<bool> asking = confirmDelete(this);
    if (!co_await std::move(asking) || !*alive)
        co_return;
    try {
        QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/stavka/delete"), true,
                                                     {{"broj", row.value(QStringLiteral("__INTEREST_BROJ"))}, {"auto", row.value(QStringLiteral("AUTO"))},
                                                      {"potvrdjeno", true}});
        co_await std::move(call);
        if (!*alive)
            co_return;
        QCoro::Task<void> loading = loadEntries();
        co_await std::move(loading);
    } catch (const std::exception& e) {
        if (*alive) {
            m_message = QString::fromUtf8(e.what()).trimmed();
            rebuild();
        }
    }
}

QCoro::Task<void> FinInterestPage::fromLedger(bool generate)
{
    if (!generate && m_headerIndex < 0)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    auto* dialog = new FinInterestLedgerDialog(m_session, generate, m_rateLists, this);
    m_dialog = dialog;
    auto result = std::make_shared<std::optional<QJsonObject>>();
    connect(dialog, &QDialog::finished, dialog, [dialog, result](int code) {
        if (code != QDialog::Accepted)
            return;
        *result = dialog->result();
    });
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    if (!*alive || !*result)
        co_return;
    m_busy = true;
    rebuild();
    try {
        QJsonObject body;
        if (!generate)
            body.insert(QStringLiteral("broj"), number());
        for (auto it = (*result)->begin(); it != (*result)->end(); ++it)
            body.insert(it.key(), it.value());
        body.insert(QStringLiteral("potvrdjeno"), true);
        QCoro::Task<QJsonObject> call = m_api.request(generate ? QStringLiteral("/generate-from-glk") : QStringLiteral("/from-glk"), true, body);
        const QJsonObject reply = co_await std::move(call);
        if (!*alive)
            co_return;
        const int count = reply.value(QStringLiteral("count")).toInt();
        if (generate) {
            m_busy = false;
            QCoro::Task<void> reloading = reload(finJsonText(reply.value(QStringLiteral("broj"))));
            co_await std::move(reloading);
            if (!*alive)
                co_return;
            m_message = QStringLiteral("Kreirano obračuna: %1; preuzeto stavki: %2.").arg(count).arg(reply.value(QStringLiteral("stavke")).toInt());
        } else {
            QCoro::Task<void> loading = loadEntries();
            co_await std::move(loading);
            if (!*alive)
                co_return;
            m_message = count == 0 ? QStringLiteral("Za izabrani konto i partnera nema finansijskih promena.")
                                   : QStringLiteral("Dodato finansijskih promena: %1.").arg(count);
        }
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        m_message = QString::fromUtf8(e.what()).trimmed();
    }
    m_busy = false;
    rebuild();
}

QCoro::Task<void> FinInterestPage::calculate()
{
    if (m_busy || m_headerIndex < 0)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    rebuild();
    try {
        const QString n = number();
        QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/obracun"), true, {{"broj", n}, {"zameni_dp", false}, {"decimale", m_decimals}});
        const QJsonObject reply = co_await std::move(call);
        if (!*alive)
            co_return;
        auto* page = new FinGenericReportPage(m_session, QStringLiteral("Obračun kamate ") + n, reply);
        m_report = page;
        QCoro::Task<void> showing = finShowPageOver(this, page);
        co_await std::move(showing);
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        m_message = QString::fromUtf8(e.what()).trimmed();
    }
    if (!*alive)
        co_return;
    m_busy = false;
    rebuild();
}

bool FinInterestPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_headerTable || watched == m_entryTable)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool headers = watched == m_headerTable;
        auto* table = headers ? m_headerTable : m_entryTable;
        switch (key->key()) {
        case Qt::Key_Escape:
            if (!m_busy)
                zuvClosePage(this);
            return true;
        case Qt::Key_Insert:
            headers ? editHeader(true) : editEntry(true);
            return true;
        case Qt::Key_Delete:
            headers ? deleteHeader() : deleteEntry();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            headers ? editHeader(false) : editEntry(false);
            return true;
        case Qt::Key_Tab:
            (headers ? m_entryTable : m_headerTable)->setFocus();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int count = int(headers ? m_headers.size() : m_entries.size());
            if (count == 0)
                return true;
            const int current = headers ? m_headerIndex : m_entryIndex;
            const int next = std::clamp(current + (key->key() == Qt::Key_Down ? 1 : -1), 0, count - 1);
            if (headers) {
                selectHeader(next);
            } else {
                m_entryIndex = next;
                rebuild();
            }
            table->setCurrentIndex(table->model()->index(next, 0));
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the ledger dialog ----

FinInterestLedgerDialog::FinInterestLedgerDialog(AppSession session, bool generate, QList<QJsonObject> rateLists, QWidget* parent)
    : QDialog(parent)
    , m_session(std::move(session))
    , m_generate(generate)
    , m_rateLists(std::move(rateLists))
    , m_finApi(m_session.workServerUrl)
    , m_api(m_session)
{
    setWindowTitle(generate ? QStringLiteral("Novi obračuni prema finansijskim promenama") : QStringLiteral("Dodavanje analitičkih promena"));
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    content->setMinimumWidth(560);
    auto* form = new QFormLayout(content);
    m_kind = new QComboBox(content);
    m_kind->setObjectName(QStringLiteral("ledgerKind"));
    m_kind->addItem(QStringLiteral("Iz kamatnih listi"), QStringLiteral("1"));
    m_kind->addItem(QStringLiteral("Mesečna fiksna"), QStringLiteral("2"));
    m_kind->addItem(QStringLiteral("Dnevna"), QStringLiteral("3"));
    m_rateList = new QComboBox(content);
    m_rateList->setObjectName(QStringLiteral("ledgerRateList"));
    m_rateList->addItem(QString(), QString());
    for (const QJsonObject& r : m_rateLists)
        m_rateList->addItem(finJsonText(r.value(QStringLiteral("SIFRA"))) + QStringLiteral(" — ") + finJsonText(r.value(QStringLiteral("NAZIV"))),
                            finJsonText(r.value(QStringLiteral("SIFRA"))));
    m_rate = new QLineEdit(content);
    m_rate->setObjectName(QStringLiteral("ledgerRate"));
    m_method = new QComboBox(content);
    m_method->addItem(QStringLiteral("Prost"), QStringLiteral("P"));
    m_method->addItem(QStringLiteral("Konformni"), QStringLiteral("K"));
    m_loading = new QLabel(content);
    m_account = new QComboBox(content);
    m_account->setObjectName(QStringLiteral("ledgerAccount"));
    m_account->setEnabled(false);
    m_pick = new QPushButton(content);
    m_pick->setObjectName(QStringLiteral("ledgerPick"));
    m_partner = new QComboBox(content);
    m_partner->setObjectName(QStringLiteral("ledgerPartner"));
    const int year = m_session.posGod.toInt();
    m_from = finDateEdit(QStringLiteral("01.01.") + m_session.posGod, content);
    m_from->setObjectName(QStringLiteral("ledgerFrom"));
    m_to = finDateEdit(QStringLiteral("31.12.") + m_session.posGod, content);
    m_to->setObjectName(QStringLiteral("ledgerTo"));
    (void)year;
    m_dp = new QComboBox(content);
    m_dp->addItem(QStringLiteral("Dokumenta"), QStringLiteral("D"));
    m_dp->addItem(QStringLiteral("Valute"), QStringLiteral("V"));
    m_dp->setCurrentIndex(1);
    m_kamkam = new QCheckBox(QStringLiteral("Kamata na kamatu"), content);
    m_negkam = new QCheckBox(QStringLiteral("Negativna kamata"), content);
    m_tax = new QLineEdit(QStringLiteral("0"), content);
    m_tax->setObjectName(QStringLiteral("ledgerTax"));
    m_presek = new QCheckBox(QStringLiteral("Uračunati presek do početka obračuna"), content);
    m_obrview = new QCheckBox(QStringLiteral("Kompletan prikaz obračuna"), content);
    m_ignoreXx = new QCheckBox(QStringLiteral("Ignoriši vrstu naloga XX"), content);
    m_swap = new QCheckBox(QStringLiteral("Zameni duguje / potražuje"), content);
    if (generate) {
        form->addRow(QStringLiteral("Vrsta kamate"), m_kind);
        form->addRow(QStringLiteral("Kamatna lista"), m_rateList);
        form->addRow(QStringLiteral("Kamatna stopa (%)"), m_rate);
        form->addRow(QStringLiteral("Metod obračuna"), m_method);
    }
    form->addRow(m_loading);
    form->addRow(QStringLiteral("Konto"), m_account);
    if (generate)
        form->addRow(m_pick);
    else
        form->addRow(QStringLiteral("Partner"), m_partner);
    form->addRow(QStringLiteral("Datum od"), m_from);
    form->addRow(QStringLiteral("Datum do"), m_to);
    if (generate) {
        form->addRow(QStringLiteral("Obračun prema datumu"), m_dp);
        form->addRow(m_kamkam);
        form->addRow(m_negkam);
        form->addRow(QStringLiteral("Porez (%)"), m_tax);
        form->addRow(m_presek);
        form->addRow(m_obrview);
        form->addRow(m_ignoreXx);
        form->addRow(m_swap);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_kind, m_rateList, m_rate, m_method, m_pick, m_partner, m_dp, m_kamkam, m_negkam, m_tax, m_presek,
                                                      m_obrview, m_ignoreXx, m_swap})
        if (!w->parentWidget() || form->indexOf(w) < 0)
            w->hide();
    auto* explanation = new QLabel(generate ? QStringLiteral("Za označene partnere kreiraju se novi obračuni. Preuzimaju se sva pojedinačna knjiženja po "
                                                             "datumu dokumenta u izabranom periodu, bez svođenja na saldo.")
                                            : QStringLiteral("Pojedinačna knjiženja u izabranom periodu dodaju se postojećim stavkama bez brisanja i bez "
                                                             "svođenja na saldo."),
                                   content);
    explanation->setWordWrap(true);
    form->addRow(explanation);
    m_message = new QLabel(content);
    m_message->setObjectName(QStringLiteral("ledgerMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    form->addRow(m_message);
    outer->addWidget(content);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Otkaži"), QDialogButtonBox::RejectRole);
    m_confirm = buttons->addButton(generate ? QStringLiteral("Kreiraj obračune") : QStringLiteral("Potvrdi dodavanje"), QDialogButtonBox::AcceptRole);
    m_confirm->setObjectName(QStringLiteral("ledgerConfirm"));
    cancel->setAutoDefault(false);
    m_confirm->setDefault(true);
    disconnect(buttons, nullptr, this, nullptr);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    outer->addWidget(buttons);
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_account, &QComboBox::activated, this, [this](int i) { chooseAccount(m_account->itemData(i).toString()); });
    connect(m_partner, &QComboBox::activated, this, [this](int i) {
        m_partnerCode = m_partner->itemData(i).toString();
        refresh();
    });
    connect(m_pick, &QPushButton::clicked, this, [this] { pickPartners(); });
    refresh();
    loadAccounts();
}

QString FinInterestLedgerDialog::message() const
{
    return m_message->text();
}

void FinInterestLedgerDialog::setMarked(QSet<QString> codes)
{
    m_marked = std::move(codes);
    refresh();
}

void FinInterestLedgerDialog::refresh()
{
    const bool list = m_kind->currentData().toString() == u"1";
    if (m_generate) {
        m_rateList->setVisible(list);
        m_rate->setVisible(!list);
    }
    QStringList loading;
    if (m_accountsLoading)
        loading << QStringLiteral("Učitavanje konta…");
    if (m_partnersLoading)
        loading << QStringLiteral("Učitavanje partnera…");
    m_loading->setText(loading.join(u' '));
    m_loading->setVisible(!loading.isEmpty());
    m_account->setEnabled(!m_accountsLoading);
    m_pick->setText(QStringLiteral("Izaberi partnere (%1)").arg(m_marked.size()));
    m_pick->setEnabled(!m_konto.isEmpty() && !m_partnersLoading);
    m_partner->setEnabled(!m_konto.isEmpty() && !m_partnersLoading);
    m_confirm->setEnabled(!m_konto.isEmpty() && !m_partnersLoading && (m_generate ? !m_marked.isEmpty() : !m_partnerCode.isEmpty()));
}

QCoro::Task<void> FinInterestLedgerDialog::loadAccounts()
{
    QPointer<FinInterestLedgerDialog> self(this);
    try {
        QCoro::Task<QList<FinCode>> call = m_finApi.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, {}, true);
        const QList<FinCode> accounts = co_await std::move(call);
        if (!self)
            co_return;
        m_accounts = accounts;
        m_account->clear();
        m_account->addItem(QString(), QString());
        for (const FinCode& a : accounts)
            m_account->addItem(a.displayText(), a.sifra);
        if (accounts.isEmpty())
            m_message->setText(QStringLiteral("Nema dostupnih partnerskih konta."));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(QString::fromUtf8(e.what()).trimmed());
    }
    m_accountsLoading = false;
    refresh();
}

void FinInterestLedgerDialog::chooseAccount(const QString& code)
{
    if (m_accountsLoading)
        return;
    bool known = false;
    for (const FinCode& a : m_accounts)
        known = known || a.sifra == code;
    const int at = m_account->findData(code);
    if (at >= 0)
        m_account->setCurrentIndex(at);
    loadPartners(known ? code : QString());
}

QCoro::Task<void> FinInterestLedgerDialog::loadPartners(QString konto)
{
    QPointer<FinInterestLedgerDialog> self(this);
    m_konto = konto;
    m_partnerCode.clear();
    m_marked.clear();
    m_partners.clear();
    m_partner->clear();
    m_message->clear();
    m_partnersLoading = !konto.isEmpty();
    refresh();
    if (konto.isEmpty())
        co_return;
    try {
        QList<FinCode> partners;
        if (m_generate) {
            QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/partneri"), false, {{"konto", konto}});
            const QJsonObject reply = co_await std::move(call);
            if (!reply.value(QStringLiteral("rows")).isArray())
                throw AppError(QStringLiteral("Server nije vratio spisak partnera."));
            for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray())
                partners.append(FinCode{finJsonText(v.toObject().value(QStringLiteral("SIFRA"))), finJsonText(v.toObject().value(QStringLiteral("NAZIV"))), {}});
        } else {
            QCoro::Task<QList<FinCode>> call = m_finApi.partneriZaKonto(m_session.firmId(), konto, m_session.posGod, m_session.token);
            partners = co_await std::move(call);
        }
        if (!self || m_konto != konto)
            co_return;
        m_partners = partners;
        m_partner->addItem(QString(), QString());
        for (const FinCode& p : partners)
            m_partner->addItem(p.displayText(), p.sifra.trimmed());
        if (partners.isEmpty())
            m_message->setText(QStringLiteral("Za izabrani konto nema partnera sa finansijskim promenama."));
    } catch (const std::exception& e) {
        if (!self || m_konto != konto)
            co_return;
        m_message->setText(QString::fromUtf8(e.what()).trimmed());
    }
    m_partnersLoading = false;
    refresh();
}

QCoro::Task<void> FinInterestLedgerDialog::pickPartners()
{
    QPointer<FinInterestLedgerDialog> self(this);
    auto* picker = new QDialog(this);
    picker->setWindowTitle(QStringLiteral("Izbor partnera"));
    picker->resize(720, 520);
    auto* column = new QVBoxLayout(picker);
    auto* search = new QLineEdit(picker);
    search->setPlaceholderText(QStringLiteral("Pretraga partnera"));
    column->addWidget(search);
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Označi sve"), picker);
    auto* none = new QPushButton(QStringLiteral("Poništi sve"), picker);
    auto* count = new QLabel(picker);
    row->addWidget(all);
    row->addWidget(none);
    row->addWidget(count, 1);
    column->addLayout(row);
    column->addWidget(new QLabel(QStringLiteral("Razmak ili Enter menja oznaku izabranog reda."), picker));
    auto* list = new QListWidget(picker);
    list->setObjectName(QStringLiteral("ledgerPickerList"));
    column->addWidget(list, 1);
    auto marks = std::make_shared<QSet<QString>>(m_marked);
    const QList<FinCode> partners = m_partners;
    const auto fill = [=] {
        list->clear();
        const QString needle = search->text().toLower();
        for (const FinCode& p : partners) {
            if (!p.displayText().toLower().contains(needle))
                continue;
            auto* item = new QListWidgetItem(p.displayText(), list);
            item->setData(Qt::UserRole, p.sifra.trimmed());
            item->setCheckState(marks->contains(p.sifra.trimmed()) ? Qt::Checked : Qt::Unchecked);
        }
        if (list->count() > 0)
            list->setCurrentRow(0);
        count->setText(QStringLiteral("Označeno: %1").arg(marks->size()));
    };
    fill();
    connect(search, &QLineEdit::textChanged, picker, fill);
    connect(all, &QPushButton::clicked, picker, [=] {
        for (const FinCode& p : partners)
            marks->insert(p.sifra.trimmed());
        fill();
    });
    connect(none, &QPushButton::clicked, picker, [=] {
        marks->clear();
        fill();
        list->setFocus();
    });
    const auto flip = [=](QListWidgetItem* item) {
        if (!item)
            return;
        const QString code = item->data(Qt::UserRole).toString();
        if (marks->contains(code))
            marks->remove(code);
        else
            marks->insert(code);
        item->setCheckState(marks->contains(code) ? Qt::Checked : Qt::Unchecked);
        count->setText(QStringLiteral("Označeno: %1").arg(marks->size()));
    };
    connect(list, &QListWidget::itemActivated, picker, flip);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Otkaži"), picker);
    auto* ok = new QPushButton(QStringLiteral("Potvrdi izbor"), picker);
    ok->setObjectName(QStringLiteral("ledgerPickerOk"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, picker, &QDialog::reject);
    connect(ok, &QPushButton::clicked, picker, &QDialog::accept);
    auto accepted = std::make_shared<bool>(false);
    connect(picker, &QDialog::finished, picker, [accepted](int code) {
        if (code != QDialog::Accepted)
            return;
        *accepted = true;
    });
    // Space toggles like Enter.
    auto* space = new QAction(list);
    space->setShortcut(Qt::Key_Space);
    space->setShortcutContext(Qt::WidgetShortcut);
    list->addAction(space);
    connect(space, &QAction::triggered, picker, [=] { flip(list->currentItem()); });
    picker->open();
    list->setFocus();
    co_await qCoro(picker, &QDialog::finished);
    picker->deleteLater();
    if (self && *accepted)
        setMarked(*marks);
}

void FinInterestLedgerDialog::confirm()
{
    const std::optional<QDate> from = zuvParseDateOnly(m_from->text().trimmed());
    const std::optional<QDate> to = zuvParseDateOnly(m_to->text().trimmed());
    if (!from || !to || *from > *to) {
        m_message->setText(QStringLiteral("Proverite period."));
        return;
    }
    const QString kind = m_kind->currentData().toString();
    QString brdok;
    if (m_generate) {
        if (kind == u"1") {
            brdok = m_rateList->currentData().toString();
            if (brdok.isEmpty()) {
                m_message->setText(QStringLiteral("Izaberite kamatnu listu ili unesite pozitivnu stopu."));
                return;
            }
        } else {
            brdok = m_rate->text();
            bool ok = false;
            const double rate = QString(brdok).replace(u',', u'.').trimmed().toDouble(&ok);
            if (!ok || rate <= 0) {
                m_message->setText(QStringLiteral("Izaberite kamatnu listu ili unesite pozitivnu stopu."));
                return;
            }
        }
    }
    double tax = 0;
    if (m_generate) {
        bool ok = false;
        tax = m_tax->text().replace(u',', u'.').trimmed().toDouble(&ok);
        if (!ok || tax < 0) {
            m_message->setText(QStringLiteral("Proverite porez."));
            return;
        }
    }
    if (m_generate) {
        QJsonArray partners;
        for (const FinCode& p : m_partners)
            if (m_marked.contains(p.sifra.trimmed()))
                partners.append(p.sifra.trimmed());
        m_result = QJsonObject{{"konto", m_konto},
                               {"partneri", partners},
                               {"ignorisi_xx", m_ignoreXx->isChecked()},
                               {"values", QJsonObject{{"DATDOK", from->toString(QStringLiteral("dd.MM.yyyy"))},
                                                      {"DATVAL", to->toString(QStringLiteral("dd.MM.yyyy"))},
                                                      {"VRSTA", kind},
                                                      {"METOD", m_method->currentData().toString()},
                                                      {"BRDOK", brdok},
                                                      {"DP", m_dp->currentData().toString()},
                                                      {"IZNOS", tax},
                                                      {"L_KAMKAM", m_kamkam->isChecked()},
                                                      {"L_NEGKAM", m_negkam->isChecked()},
                                                      {"L_PRESEK", m_presek->isChecked()},
                                                      {"L_OBRVIEW", m_obrview->isChecked()}}},
                               {"datum_od", from->toString(Qt::ISODate)},
                               {"datum_do", to->toString(Qt::ISODate)},
                               {"zameni_dp", m_swap->isChecked()}};
    } else {
        m_result = QJsonObject{{"konto", m_konto},
                               {"subanal", m_partnerCode},
                               {"datum_od", from->toString(Qt::ISODate)},
                               {"datum_do", to->toString(Qt::ISODate)},
                               {"zameni_dp", false}};
    }
    accept();
}

namespace {

const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.kamate"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinInterestPage(finAppSessionOf(s), parent);
    });
    return true;
}();

} // namespace

} // namespace zuv
