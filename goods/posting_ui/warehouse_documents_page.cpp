#include "goods/posting_ui/warehouse_documents_page.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/server/zuv_async.h"
#include "goods/posting_ui/posting_ui_support.h"
#include "goods/rob_api.h"
#include "platform/app_error.h"
#include "ui/table/zuv_table.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

const QString kSchemaFormat = QStringLiteral("zuv-warehouse-schema");

// The one endpoint of the warehouse definitions.
class WarehouseDocumentsApi : public server::ApiClient
{
public:
    using ApiClient::ApiClient;

    QFuture<QJsonObject> exchange(const QString& token, const QByteArray& method, const QJsonObject& body,
                                  const server::ApiQuery& query) const
    {
        const WarehouseDocumentsApi self = *this;
        return server::runAsync([=] {
            const server::HttpResponse reply
                = self.request(method, QStringLiteral("/sifarnici/warehouse-documents"), query, A | J, token,
                               method == "POST" ? std::optional<QByteArray>(QJsonDocument(body).toJson(QJsonDocument::Compact))
                                                : std::nullopt,
                               RobApi::kWriteSeconds);
            if (!isSuccess(reply.status))
                throw server::ApiRequestError(RobApi::errorText(reply));
            return QJsonDocument::fromJson(reply.body).object();
        });
    }
};

ZuvTableColumn column(const char* key, const char* title, double width)
{
    ZuvTableColumn c;
    c.key = QLatin1String(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    return c;
}

void fill(ZuvTable* grid, const QJsonArray& rows, QList<ZuvTableColumn> columns, int selected,
          std::function<void(int)> onSelected)
{
    QList<ZuvTableRow> shown;
    for (const QJsonValue& r : rows)
        shown.append(r.toObject().toVariantMap());
    ZuvTableConfig config;
    config.columns = std::move(columns);
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = selected;
    params.onSelectionChanged = std::move(onSelected);
    grid->build(std::move(shown), std::move(config), std::move(params));
}

} // namespace

WarehouseDocumentsPage::WarehouseDocumentsPage(AppSession session, QVariantMap warehouse, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_sifra(warehouse.value(QStringLiteral("sifra")).toString())
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Definicije dokumenata magacina %1 %2")
                                 .arg(m_sifra.trimmed(), warehouse.value(QStringLiteral("naziv")).toString()),
                             this);
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
    layout->addWidget(title);
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Dokument"), this));
    m_document = new QLineEdit(this);
    m_document->setMaximumWidth(80);
    top->addWidget(m_document);
    m_copy = new QPushButton(QStringLiteral("Kopiraj šemu"), this);
    m_paste = new QPushButton(QStringLiteral("Nalepi šemu"), this);
    top->addWidget(m_copy);
    top->addWidget(m_paste);
    top->addStretch(1);
    layout->addLayout(top);

    auto* grids = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Pozicije kontiranja"), this));
    m_positions = new ZuvTable(this);
    left->addWidget(m_positions, 1);
    left->addWidget(new QLabel(QStringLiteral("Konta magacina"), this));
    m_accounts = new ZuvTable(this);
    left->addWidget(m_accounts, 1);
    m_deleteAccount = new QPushButton(QStringLiteral("Obriši stav"), this);
    left->addWidget(m_deleteAccount);
    grids->addLayout(left, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Stavovi kontiranja"), this));
    m_lines = new ZuvTable(this);
    right->addWidget(m_lines, 2);
    auto* form = new QFormLayout;
    m_kind = new QComboBox(this);
    const std::pair<const char*, const char*> kinds[] = {
        {"1", "Prvi magacin"},   {"2", "Drugi magacin"},  {"P", "PP promenljiva"}, {"S", "Porez na usluge"},
        {"V", "Vezni PosPar"},   {"K", "Konto Kn_s1..5"}, {"A", "Suban pp_s1..5"}, {"O", "Konto i suban"},
        {"M", "Mag/Konto/Sub"},  {"X", "Bez uticaja"},    {"D", "Devizni konto"},  {"T", "Promena opisa"},
        {"W", "Promena veznog dokumenta"}};
    for (const auto& [code, label] : kinds)
        m_kind->addItem(QString::fromUtf8(label), QString::fromLatin1(code));
    form->addRow(QStringLiteral("Vrsta stava"), m_kind);
    m_side = new QComboBox(this);
    // The engine posts to debit or credit only; nothing else is offered.
    m_side->addItem(QStringLiteral("D — duguje"), QStringLiteral("D"));
    m_side->addItem(QStringLiteral("P — potražuje"), QStringLiteral("P"));
    form->addRow(QStringLiteral("D/P"), m_side);
    m_statement = new QLineEdit(this);
    form->addRow(QStringLiteral("Stav, Konto"), m_statement);
    m_formula = new QLineEdit(this);
    form->addRow(QStringLiteral("Formula iznosa"), m_formula);
    m_condition = new QLineEdit(this);
    form->addRow(QStringLiteral("Uslov"), m_condition);
    right->addLayout(form);
    m_saveLine = new QPushButton(QStringLiteral("Sačuvaj stav"), this);
    right->addWidget(m_saveLine);
    grids->addLayout(right, 3);
    layout->addLayout(grids, 1);

    connect(m_document, &QLineEdit::editingFinished, this, [this] {
        m_position = 0;
        m_line = 0;
        show(QJsonObject{{"rows", m_rows}, {"revision", m_revision}});
    });
    connect(m_saveLine, &QPushButton::clicked, this, [this] { saveLine(); });
    connect(m_deleteAccount, &QPushButton::clicked, this, [this] { deleteAccount(); });
    connect(m_copy, &QPushButton::clicked, this, &WarehouseDocumentsPage::copySchema);
    connect(m_paste, &QPushButton::clicked, this, [this] { pasteSchema(); });
}

WarehouseDocumentsPage::~WarehouseDocumentsPage() = default;

QString WarehouseDocumentsPage::errorText() const
{
    return m_error->text();
}

void WarehouseDocumentsPage::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QString WarehouseDocumentsPage::documentKey() const
{
    return m_sifra + m_document->text().trimmed();
}

QJsonArray WarehouseDocumentsPage::rowsOf(const QString& type, const QString& prefix) const
{
    QJsonArray out;
    for (const QJsonValue& r : m_rows) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("tip")).toString() == type && o.value(QStringLiteral("sifra")).toString().startsWith(prefix))
            out.append(o);
    }
    return out;
}

QCoro::Task<void> WarehouseDocumentsPage::load()
{
    const int generation = ++m_generation;
    const std::weak_ptr<bool> alive = m_alive;
    const WarehouseDocumentsApi api(m_session.displayWorkServerUrl());
    QFuture<QJsonObject> reply = api.exchange(m_session.bearerToken(), "GET", {},
                                              {{QStringLiteral("firm_id"), m_session.firmId()},
                                               {QStringLiteral("pos_god"), m_session.posGod},
                                               {QStringLiteral("sifra"), m_sifra}});
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> waiting = posting_ui::outcomeOf(reply);
    const auto [answer, failure] = co_await waiting;
    // Only the newest read shows.
    if (alive.expired() || generation != m_generation)
        co_return;
    if (failure)
        setError(posting_ui::failureText(failure));
    else
        show(answer);
}

void WarehouseDocumentsPage::show(const QJsonObject& reply)
{
    m_rows = reply.value(QStringLiteral("rows")).toArray();
    m_revision = reply.value(QStringLiteral("revision")).toInteger();
    const QJsonArray positions = rowsOf(QStringLiteral("F"), documentKey());
    fill(m_positions, positions, {column("rbr", "Poz.", 50), column("naziv", "Uslov", 220)}, m_position, [this](int i) {
        if (i != m_position) {
            m_position = i;
            m_line = 0;
            showLines();
        }
    });
    fill(m_accounts, rowsOf(QStringLiteral("K"), m_sifra), {column("rbr", "Stav", 50), column("konto_k", "Konto / simbol", 160),
                                                            column("naziv", "Opis", 160)},
         m_account, [this](int i) { m_account = i; });
    showLines();
}

void WarehouseDocumentsPage::showLines()
{
    const QJsonArray positions = rowsOf(QStringLiteral("F"), documentKey());
    QJsonArray lines;
    if (m_position >= 0 && m_position < positions.size()) {
        const int number = positions[m_position].toObject().value(QStringLiteral("rbr")).toInt();
        lines = rowsOf(QStringLiteral("G"), documentKey() + QString::number(number).rightJustified(3, u' '));
    }
    fill(m_lines, lines, {column("rbr", "Rbr", 40), column("tel", "Vrsta", 50), column("fax", "D/P/S", 60),
                          column("porez", "Stav", 50), column("adresa", "Formula", 260)},
         m_line, [this](int i) {
             m_line = i;
             showLine();
         });
    showLine();
}

void WarehouseDocumentsPage::showLine()
{
    const auto& rows = m_lines->rows();
    if (m_line < 0 || m_line >= rows.size())
        return;
    const QVariantMap& line = rows[m_line];
    m_formula->setText(line.value(QStringLiteral("adresa")).toString());
    m_condition->setText(line.value(QStringLiteral("naziv")).toString());
    m_statement->setText(line.value(QStringLiteral("porez")).toString());
    m_kind->setCurrentIndex(std::max(0, m_kind->findData(line.value(QStringLiteral("tel")).toString().left(1))));
    m_side->setCurrentIndex(line.value(QStringLiteral("fax")).toString().startsWith(u'P') ? 1 : 0);
}

QCoro::Task<bool> WarehouseDocumentsPage::save(QJsonObject body)
{
    if (m_busy)
        co_return false;
    m_busy = true;
    const std::weak_ptr<bool> alive = m_alive;
    body.insert(QStringLiteral("firm_id"), m_session.firmId());
    body.insert(QStringLiteral("pos_god"), m_session.posGod);
    body.insert(QStringLiteral("sifra"), m_sifra);
    body.insert(QStringLiteral("revision"), m_revision);
    const WarehouseDocumentsApi api(m_session.displayWorkServerUrl());
    QFuture<QJsonObject> reply = api.exchange(m_session.bearerToken(), "POST", body, {});
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> waiting = posting_ui::outcomeOf(reply);
    const auto [answer, failure] = co_await waiting;
    if (alive.expired())
        co_return false;
    m_busy = false;
    ++m_generation; // a read still under way is older than this write's answer
    if (failure) {
        setError(posting_ui::failureText(failure));
        co_return false;
    }
    setError({});
    show(answer);
    co_return true;
}

QCoro::Task<bool> WarehouseDocumentsPage::saveLine()
{
    const auto& rows = m_lines->rows();
    if (m_line < 0 || m_line >= rows.size())
        co_return false;
    QJsonObject line = QJsonObject::fromVariantMap(rows[m_line]);
    const QString kind = m_kind->currentData().toString();
    // Lines that post nothing keep their option string as it is.
    if (!QStringLiteral("PXTW").contains(kind)) {
        QString fax = line.value(QStringLiteral("fax")).toString();
        fax = (fax.isEmpty() ? QStringLiteral(" ") : fax);
        fax[0] = m_side->currentData().toString().at(0);
        line.insert(QStringLiteral("fax"), fax);
    }
    line.insert(QStringLiteral("tel"), kind);
    line.insert(QStringLiteral("adresa"), m_formula->text());
    line.insert(QStringLiteral("naziv"), m_condition->text());
    line.insert(QStringLiteral("porez"), m_statement->text().trimmed().toInt());
    QCoro::Task<bool> saving = save(QJsonObject{{"action", "rule_save"}, {"type", "G"}, {"auto", line.value(QStringLiteral("auto"))},
                                                {"row", line}});
    co_return co_await saving;
}

QCoro::Task<bool> WarehouseDocumentsPage::deleteAccount()
{
    const auto& rows = m_accounts->rows();
    if (m_account < 0 || m_account >= rows.size())
        co_return false;
    QCoro::Task<bool> saving = save(QJsonObject{{"action", "rule_delete"}, {"type", "K"},
                                                {"auto", QJsonValue::fromVariant(rows[m_account].value(QStringLiteral("auto")))}});
    co_return co_await saving;
}

void WarehouseDocumentsPage::copySchema()
{
    QJsonArray rows;
    for (const QString& type : {QStringLiteral("D"), QStringLiteral("F"), QStringLiteral("G")}) {
        for (const QJsonValue& r : rowsOf(type, documentKey()))
            rows.append(r);
    }
    const QJsonObject schema{{"format", kSchemaFormat}, {"source_key", documentKey()}, {"rows", rows}};
    QGuiApplication::clipboard()->setText(QString::fromUtf8(QJsonDocument(schema).toJson(QJsonDocument::Compact)));
}

QCoro::Task<bool> WarehouseDocumentsPage::pasteSchema()
{
    const QJsonObject schema = QJsonDocument::fromJson(QGuiApplication::clipboard()->text().toUtf8()).object();
    if (schema.value(QStringLiteral("format")).toString() != kSchemaFormat) {
        setError(QStringLiteral("U ostavi nije kopirana šema dokumenta magacina."));
        co_return false;
    }
    QCoro::Task<bool> saving = save(QJsonObject{{"action", "paste_schema"},
                                                {"document", m_document->text().trimmed()},
                                                {"source_key", schema.value(QStringLiteral("source_key"))},
                                                {"rows", schema.value(QStringLiteral("rows"))}});
    co_return co_await saving;
}

} // namespace zuv
