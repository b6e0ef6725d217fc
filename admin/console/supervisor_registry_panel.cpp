#include "admin/console/supervisor_registry_panel.h"

#include "admin/console/supervisor_console.h"
#include "admin/console/supervisor_registry_batch.h"
#include "admin/console/supervisor_registry_api.h"
#include "admin/console/supervisor_registry_edit_dialog.h"
#include "app/server/customer_server_connection.h"
#include "app/session/login_http.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QSet>
#include <QRegularExpression>
#include <QFileInfo>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv::admin {

using server::CustomerServerConnection;

namespace {

QTableWidgetItem* textItem(const QString& text)
{
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    auto* item = new QTableWidgetItem(line);
    item->setToolTip(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// A table of whole rows: bringing a row into sight scrolls it up or down only, so the marks'
// column and whatever the user scrolled sideways to stay where they are.
class RegistryTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        const int across = horizontalScrollBar()->value();
        QTableWidget::scrollTo(index, hint);
        horizontalScrollBar()->setValue(across);
    }
};

// The row at the preferred index, kept within the new rows; none without rows.
int selectionAfterReload(int count, int preferred)
{
    if (count <= 0)
        return -1;
    return std::clamp(preferred, 0, count - 1);
}

int indexOf(const QList<QJsonObject>& rows, const QString& key, const std::optional<QString>& id)
{
    if (!id)
        return -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (registryText(rows[i], key) == *id)
            return i;
    }
    return -1;
}

} // namespace

SupervisorRegistryPanel::SupervisorRegistryPanel(QString serverUrl, QString authorization, QString userId, ZuvDialogSurface* surface,
                                                 QWidget* parent)
    : QFrame(parent)
    , m_centralUrl(std::move(serverUrl))
    , m_authorization(std::move(authorization))
    , m_userId(std::move(userId))
    , m_surface(surface)
    , m_server(m_centralUrl)
    , m_token(m_authorization)
{
    setObjectName(QStringLiteral("supervisorRegistryPanel"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    buildFrame();
    updateChrome();
    QPointer<SupervisorRegistryPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> connecting = self->connectRegistry();
            Q_UNUSED(connecting);
        }
    });
}

bool SupervisorRegistryPanel::local() const
{
    const QJsonValue v = m_registry.value(QStringLiteral("local"));
    return v.isBool() && v.toBool();
}

bool SupervisorRegistryPanel::prepared() const
{
    const QJsonValue v = m_registry.value(QStringLiteral("prepared"));
    return v.isBool() && v.toBool();
}

QString SupervisorRegistryPanel::pref() const
{
    return QStringLiteral("zuv-transfer:") + m_userId + u':' + m_server;
}

void SupervisorRegistryPanel::buildFrame()
{
    auto* outer = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("registryTitle"));
    m_title->setTextFormat(Qt::RichText);
    outer->addWidget(m_title);

    m_pages = new QStackedWidget(this);
    auto* waitPage = new ZuvBusyPage(m_pages);
    m_spinner = waitPage->indicator();
    m_spinner->setObjectName(QStringLiteral("registryLoading"));
    m_pages->addWidget(waitPage);

    auto* content = new QWidget(m_pages);
    auto* v = new QVBoxLayout(content);
    m_errorLabel = new QLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("registryError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: 600;"));
    v->addWidget(m_errorLabel);
    m_prepare = new QPushButton(QStringLiteral("Pripremi registar za ZUV vezu"), content);
    m_prepare->setObjectName(QStringLiteral("registryPrepare"));
    v->addWidget(m_prepare, 0, Qt::AlignLeft);
    // The controls 8 apart, wrapping onto further lines where the window is narrow.
    ZuvFlowLayout* controls = ZuvFlowLayout::inNewBox(content, 8);
    m_addFirm = new QPushButton(QStringLiteral("Dodaj firmu"), content);
    m_addFirm->setObjectName(QStringLiteral("registryAddFirm"));
    m_addOperator = new QPushButton(QStringLiteral("Dodaj operatera"), content);
    m_addOperator->setObjectName(QStringLiteral("registryAddOperator"));
    m_root = new QPushButton(QStringLiteral("Putanja starog ZUV-a"), content);
    m_root->setObjectName(QStringLiteral("registryRoot"));
    m_link = new QPushButton(QStringLiteral("Veza sa ZUV-om"), content);
    m_link->setObjectName(QStringLiteral("registryLink"));
    m_link->setCheckable(true);
    for (QPushButton* b : {m_addFirm, m_addOperator, m_root, m_link})
        controls->addWidget(b);
    v->addWidget(controls->parentWidget());
    m_rootLine = new QLabel(content);
    m_rootLine->setObjectName(QStringLiteral("registryRootLine"));
    v->addWidget(m_rootLine);
    m_copyCodes = new QPushButton(QStringLiteral("Kopiraj brojeve u ZUV vezu"), content);
    m_copyCodes->setObjectName(QStringLiteral("registryCopyCodes"));
    m_transfer = new QPushButton(QStringLiteral("Prenesi baze označenih firmi"), content);
    m_transfer->setObjectName(QStringLiteral("registryTransfer"));
    ZuvFlowLayout* legacyActions = ZuvFlowLayout::inNewBox(content, 8);
    legacyActions->addWidget(m_copyCodes);
    legacyActions->addWidget(m_transfer);
    v->addWidget(legacyActions->parentWidget());

    const auto table = [&](const char* name, const QStringList& titles) {
        auto* t = new RegistryTable(0, titles.size(), content);
        t->setObjectName(QString::fromLatin1(name));
        t->setHorizontalHeaderLabels(titles);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        // Tab leaves the table for the panel's buttons; the arrows move within it.
        t->setTabKeyNavigation(false);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        t->installEventFilter(this);
        return t;
    };
    m_firmsTable = table("registryFirms", {QString(), QStringLiteral("Firma"), QStringLiteral("Naziv"), QStringLiteral("PIB"),
                                           QStringLiteral("Veza sa ZUV-om"), QString()});
    m_firmsTable->setAccessibleName(QStringLiteral("Registry firms"));
    v->addWidget(m_firmsTable, 1);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    v->addWidget(divider);
    v->addWidget(new QLabel(QStringLiteral("Operateri"), content));
    v->addSpacing(8);
    m_operatorsTable = table("registryOperators", {QStringLiteral("Oznaka"), QStringLiteral("Ime i prezime"), QStringLiteral("Email"),
                                                   QStringLiteral("Akcije")});
    m_operatorsTable->setAccessibleName(QStringLiteral("Registry operators"));
    v->addWidget(m_operatorsTable, 1);
    m_pages->addWidget(content);
    m_pages->setFixedHeight(640);
    outer->addWidget(m_pages);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setObjectName(QStringLiteral("registryClose"));
    actions->addWidget(m_close);
    outer->addLayout(actions);
    // The window's width less 32, at most the larger of 760 and half of it.
    const QWidget* window = m_surface ? m_surface->window() : nullptr;
    const int available = window ? window->width() : 1280;
    setFixedWidth(std::min(std::max(0, available - 32), std::max(760, available / 2)));

    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_surface)
            m_surface->finish(QVariant());
    });
    connect(m_prepare, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = prepare();
        Q_UNUSED(t);
    });
    connect(m_addFirm, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = edit(true, std::nullopt);
        Q_UNUSED(t);
    });
    connect(m_addOperator, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = edit(false, std::nullopt);
        Q_UNUSED(t);
    });
    connect(m_root, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = chooseRoot();
        Q_UNUSED(t);
    });
    connect(m_link, &QPushButton::clicked, this, [this](bool on) {
        QCoro::Task<> t = setLegacyLink(on);
        Q_UNUSED(t);
    });
    connect(m_transfer, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = transfer();
        Q_UNUSED(t);
    });
    connect(m_copyCodes, &QPushButton::clicked, this, [this] {
        QCoro::Task<> t = copyZuvCodes();
        Q_UNUSED(t);
    });
    connect(m_firmsTable, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling && row >= 0 && row < m_firms.size())
            m_selectedFirm = registryText(m_firms[row], QStringLiteral("firm_id"));
    });
    connect(m_operatorsTable, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling && row >= 0 && row < m_operators.size())
            m_selectedOper = registryText(m_operators[row], QStringLiteral("oper_id"));
    });
    connect(m_firmsTable, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row >= 0 && row < m_firms.size()) {
            QCoro::Task<> t = edit(true, m_firms[row]);
            Q_UNUSED(t);
        }
    });
    connect(m_operatorsTable, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row >= 0 && row < m_operators.size()) {
            QCoro::Task<> t = edit(false, m_operators[row]);
            Q_UNUSED(t);
        }
    });
    connect(m_firmsTable->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0 && !m_busy)
            setAllMarked(!(m_firms.size() > 0 && m_marked.size() == m_firms.size()));
    });
}

void SupervisorRegistryPanel::updateChrome()
{
    const QString address = CustomerServerConnection::activeServerAddress(m_server);
    m_title->setText(QStringLiteral("<b>Firme i operateri — ") + (local() ? QStringLiteral("lokalni server") : QStringLiteral("centralni server"))
                     + QStringLiteral(" </b><span style=\"font-size:%1pt\">(").arg(zuvDesignFont(m_title->font(), 14).pointSizeF())
                     + address.toHtmlEscaped() + QStringLiteral(")</span>"));
    m_pages->setCurrentIndex(m_busy && m_registry.isEmpty() ? 0 : 1);
    m_spinner->setRunning(m_busy && m_registry.isEmpty());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    const bool isPrepared = prepared();
    m_prepare->setVisible(!isPrepared);
    m_prepare->setEnabled(!m_busy);
    m_addFirm->setVisible(local());
    m_addFirm->setEnabled(!m_busy && isPrepared);
    m_addOperator->setEnabled(!m_busy);
    m_root->setEnabled(!m_busy);
    m_link->setEnabled(!m_busy);
    m_link->setChecked(m_legacyLink);
    m_rootLine->setVisible(m_legacyLink);
    m_rootLine->setText(m_legacyRoot.isEmpty() ? QStringLiteral("Izaberite putanju starog ZUV-a.") : m_legacyRoot);
    m_copyCodes->setVisible(m_legacyLink);
    m_copyCodes->setEnabled(!m_busy && !m_marked.isEmpty() && isPrepared);
    m_transfer->setVisible(m_legacyLink);
    m_transfer->setEnabled(!m_busy && !m_marked.isEmpty() && !m_legacyRoot.isEmpty());
    m_firmsTable->setColumnHidden(4, !m_legacyLink);
    m_firmsTable->horizontalHeaderItem(1)->setText(QStringLiteral("Firma"));
    for (QTableWidget* t : {m_firmsTable, m_operatorsTable}) {
        t->setEnabled(!m_busy);
        t->setFocusPolicy(m_busy ? Qt::NoFocus : Qt::StrongFocus);
    }
    m_close->setEnabled(!m_busy);
    auto* header = m_firmsTable->horizontalHeaderItem(0);
    const bool all = !m_firms.isEmpty() && m_marked.size() == m_firms.size();
    header->setText(QString());
    header->setIcon(zuvIcon(all ? ZuvIcon::CheckBox : ZuvIcon::CheckBoxBlank));
    header->setToolTip(all ? QStringLiteral("Sve označeno") : QStringLiteral("Nije sve označeno"));
    for (int r = 0; r < m_firmsTable->rowCount() && r < m_firms.size(); ++r) {
        if (auto* box = m_firmsTable->cellWidget(r, 0) ? m_firmsTable->cellWidget(r, 0)->findChild<QCheckBox*>() : nullptr) {
            const QSignalBlocker block(box);
            box->setChecked(m_marked.contains(registryText(m_firms[r], QStringLiteral("firm_id"))));
            box->setEnabled(!m_busy);
        }
    }
}

void SupervisorRegistryPanel::fillTables()
{
    m_filling = true;
    const bool isLocal = local();
    m_firmsTable->setRowCount(static_cast<int>(m_firms.size()));
    for (int r = 0; r < m_firms.size(); ++r) {
        const QJsonObject row = m_firms[r];
        const QString firmId = registryText(row, QStringLiteral("firm_id"));
        auto* markCell = new QWidget(m_firmsTable);
        auto* centred = new QHBoxLayout(markCell);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->setAlignment(Qt::AlignCenter);
        auto* box = new QCheckBox(markCell);
        box->setObjectName(QStringLiteral("registryMark_") + firmId);
        box->setFocusPolicy(Qt::NoFocus);
        centred->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this, firmId] { toggleMark(firmId); });
        m_firmsTable->setCellWidget(r, 0, markCell);
        m_firmsTable->setItem(r, 1, textItem(registryText(row, isLocal ? QStringLiteral("local_number") : QStringLiteral("firm_id"))));
        m_firmsTable->setItem(r, 2, textItem(registryText(row, QStringLiteral("naziv"))));
        m_firmsTable->setItem(r, 3, textItem(registryText(row, QStringLiteral("pib"))));
        m_firmsTable->setItem(r, 4, textItem(registryText(row, QStringLiteral("zuv_number"))));
        auto* editButton = new QPushButton(QStringLiteral("Izmeni"), m_firmsTable);
        editButton->setObjectName(QStringLiteral("registryEditFirm_") + firmId);
        editButton->setFocusPolicy(Qt::NoFocus);
        connect(editButton, &QPushButton::clicked, this, [this, row] {
            QCoro::Task<> t = edit(true, row);
            Q_UNUSED(t);
        });
        m_firmsTable->setCellWidget(r, 5, editButton);
    }
    m_operatorsTable->setRowCount(static_cast<int>(m_operators.size()));
    for (int r = 0; r < m_operators.size(); ++r) {
        const QJsonObject row = m_operators[r];
        const QString operId = registryText(row, QStringLiteral("oper_id"));
        m_operatorsTable->setItem(r, 0, textItem(operId));
        m_operatorsTable->setItem(r, 1, textItem(registryText(row, QStringLiteral("fullname"))));
        m_operatorsTable->setItem(r, 2, textItem(registryText(row, QStringLiteral("email"))));
        auto* cell = new QWidget(m_operatorsTable);
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(2, 0, 2, 0);
        auto* editButton = new QPushButton(QStringLiteral("Izmeni"), cell);
        editButton->setObjectName(QStringLiteral("registryEditOperator_") + operId);
        editButton->setFocusPolicy(Qt::NoFocus);
        connect(editButton, &QPushButton::clicked, this, [this, row] {
            QCoro::Task<> t = edit(false, row);
            Q_UNUSED(t);
        });
        h->addWidget(editButton);
        if (operId != u"00") {
            auto* del = new QPushButton(QStringLiteral("Obriši"), cell);
            del->setObjectName(QStringLiteral("registryDeleteOperator_") + operId);
            connect(del, &QPushButton::clicked, this, [this, row] {
                QCoro::Task<> t = deleteOperator(row);
                Q_UNUSED(t);
            });
            h->addWidget(del);
        }
        m_operatorsTable->setCellWidget(r, 3, cell);
    }
    const int firmRow = indexOf(m_firms, QStringLiteral("firm_id"), m_selectedFirm);
    const int operRow = indexOf(m_operators, QStringLiteral("oper_id"), m_selectedOper);
    // The current cell stands in the column the type-ahead searches ("Naziv", "Ime i prezime").
    m_firmsTable->setCurrentCell(firmRow, firmRow >= 0 ? 2 : -1);
    m_operatorsTable->setCurrentCell(operRow, operRow >= 0 ? 1 : -1);
    sizeColumns();
    m_filling = false;
    // "Obriši" is no Enter of the table: the rows' buttons, made after the panel's own, are
    // reached by Tab right after the operators and before "Zatvori".
    QWidget* previous = m_operatorsTable;
    for (int r = 0; r < m_operatorsTable->rowCount(); ++r) {
        if (QWidget* cell = m_operatorsTable->cellWidget(r, 3)) {
            for (QPushButton* del : cell->findChildren<QPushButton*>()) {
                if (del->objectName().startsWith(u"registryDeleteOperator_")) {
                    setTabOrder(previous, del);
                    previous = del;
                }
            }
        }
    }
    setTabOrder(previous, m_close);
}

void SupervisorRegistryPanel::giveKeysBack(QPointer<QWidget> holder)
{
    // While busy the focused button was disabled and lost the keys; it gets them back, or, when
    // it is gone (the preparation's button), the tables do, as after the first load.
    if (holder && holder->isVisible() && holder->isEnabled() && holder->focusPolicy() != Qt::NoFocus)
        holder->setFocus(Qt::OtherFocusReason);
    else if (!m_firms.isEmpty() || m_operators.isEmpty())
        m_firmsTable->setFocus(Qt::OtherFocusReason);
    else
        m_operatorsTable->setFocus(Qt::OtherFocusReason);
}

namespace {

// A row button's width: its label in the large label style and 32 beside it, at least 64.
int registryButtonWidth(const QFont& font, const QString& label)
{
    QFont large = font;
    large.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() + 1 : 11);
    return std::max(64, QFontMetrics(large).horizontalAdvance(label) + 32);
}

} // namespace

// The columns by the width W the tables have (less 18, at least 820: narrower, they scroll
// sideways) and the actions' width A.
void SupervisorRegistryPanel::sizeColumns()
{
    if (!m_firmsTable || !m_operatorsTable)
        return;
    const int w = std::max(820, m_firmsTable->width() - 18);
    const int edit = registryButtonWidth(font(), QStringLiteral("Izmeni"));
    const int firmActions = 12 + edit;
    const int operActions = firmActions + registryButtonWidth(font(), QStringLiteral("Obriši"));
    const int widths[] = {48, 76, w - (firmActions + 244) - (m_legacyLink ? 132 : 0), 120, 132, firmActions};
    for (int c = 0; c < 6; ++c)
        m_firmsTable->setColumnWidth(c, std::max(0, widths[c]));
    const int half = std::max(0, (std::max(820, m_operatorsTable->width() - 18) - (operActions + 64)) / 2);
    const int operWidths[] = {64, half, half, operActions};
    for (int c = 0; c < 4; ++c)
        m_operatorsTable->setColumnWidth(c, operWidths[c]);
}

QCoro::Task<QJsonObject> SupervisorRegistryPanel::api(QString operation, std::optional<QJsonObject> body)
{
    const QString server = m_server, token = m_token;
    QFuture<QJsonObject> calling = runAsync([server, token, operation, body] { return registryCall(server, token, operation, body); });
    const QJsonObject reply = co_await calling;
    co_return reply;
}

QCoro::Task<> SupervisorRegistryPanel::connectRegistry()
{
    QPointer<SupervisorRegistryPanel> self(this);
    QString failure;
    try {
        const QString authorization = m_authorization, central = m_centralUrl;
        QFuture<std::optional<CustomerServerConnection>> asking =
            runAsync([authorization, central] { return CustomerServerConnection::localSupervisor(authorization, central); });
        const std::optional<CustomerServerConnection> own = co_await asking;
        if (!self)
            co_return;
        if (own) {
            m_server = own->baseUrl;
            m_token = own->token;
        }
        m_legacyRoot = ZuvPreferences::value(pref() + QStringLiteral(":root")).toString();
        const QVariant enabled = ZuvPreferences::value(pref() + QStringLiteral(":enabled"));
        m_legacyLink = enabled.isValid() ? enabled.toBool() : !m_legacyRoot.isEmpty();
        QCoro::Task<> loading = reload();
        co_await loading;
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    if (!self || failure.isEmpty())
        co_return;
    m_error = failure;
    m_busy = false;
    fillTables();
    updateChrome();
}

QCoro::Task<> SupervisorRegistryPanel::reload()
{
    QPointer<SupervisorRegistryPanel> self(this);
    QCoro::Task<QJsonObject> fetching = api(QStringLiteral("state"));
    const QJsonObject reply = co_await fetching;
    if (!self)
        co_return;
    const bool first = m_registry.isEmpty();
    const int oldFirm = indexOf(m_firms, QStringLiteral("firm_id"), m_selectedFirm);
    const int oldOper = m_pendingOperIndex >= 0 ? m_pendingOperIndex : indexOf(m_operators, QStringLiteral("oper_id"), m_selectedOper);
    const auto rowsOf = [&reply](const char* key) {
        const QJsonValue v = reply.value(QLatin1StringView(key));
        QList<QJsonObject> rows;
        if (!v.isArray())
            throw AppError(QStringLiteral("Server je vratio neispravan odgovor. Osvežite podatke i proverite da li je snimanje izvršeno."));
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isObject())
                throw AppError(
                    QStringLiteral("Server je vratio neispravan odgovor. Osvežite podatke i proverite da li je snimanje izvršeno."));
            rows.append(e.toObject());
        }
        return rows;
    };
    QList<QJsonObject> firms = rowsOf("firms");
    QList<QJsonObject> operators = rowsOf("operators");
    m_registry = reply;
    m_firms = std::move(firms);
    m_operators = std::move(operators);
    if (indexOf(m_firms, QStringLiteral("firm_id"), m_selectedFirm) < 0 || !m_selectedFirm) {
        const int i = selectionAfterReload(static_cast<int>(m_firms.size()), oldFirm);
        m_selectedFirm = i < 0 ? std::nullopt : std::optional<QString>(registryText(m_firms[i], QStringLiteral("firm_id")));
    }
    if (indexOf(m_operators, QStringLiteral("oper_id"), m_selectedOper) < 0 || !m_selectedOper) {
        const int i = selectionAfterReload(static_cast<int>(m_operators.size()), oldOper);
        m_selectedOper = i < 0 ? std::nullopt : std::optional<QString>(registryText(m_operators[i], QStringLiteral("oper_id")));
    }
    m_busy = false;
    QStringList kept;
    for (const QString& id : m_marked) {
        if (indexOf(m_firms, QStringLiteral("firm_id"), id) >= 0)
            kept.append(id);
    }
    m_marked = kept;
    fillTables();
    updateChrome();
    if (first) {
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            if (!self->m_firms.isEmpty() || self->m_operators.isEmpty())
                self->m_firmsTable->setFocus(Qt::OtherFocusReason);
            else
                self->m_operatorsTable->setFocus(Qt::OtherFocusReason);
        });
    }
}

QCoro::Task<> SupervisorRegistryPanel::run(std::function<QCoro::Task<>()> action)
{
    QPointer<SupervisorRegistryPanel> self(this);
    QWidget* focused = QApplication::focusWidget();
    const QPointer<QWidget> holder = focused && isAncestorOf(focused) ? focused : nullptr;
    m_busy = true;
    m_error.clear();
    updateChrome();
    QString failure;
    try {
        QCoro::Task<> acting = action();
        co_await acting;
        if (self) {
            QCoro::Task<> loading = reload();
            co_await loading;
        }
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        m_error = failure;
    m_busy = false;
    updateChrome();
    giveKeysBack(holder);
}

QCoro::Task<bool> SupervisorRegistryPanel::confirm(QString title, QString message, bool markNo)
{
    QCoro::Task<bool> asking = supervisorConfirm(this, QStringLiteral("registryConfirm"), title, message, QStringLiteral("Otkaži"),
                                                 QStringLiteral("Nastavi"), markNo, true);
    const bool yes = co_await asking;
    co_return yes;
}

QCoro::Task<> SupervisorRegistryPanel::prepare()
{
    if (m_busy || m_editing)
        co_return;
    QPointer<SupervisorRegistryPanel> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("Priprema registra"),
                                       QStringLiteral("Dodaju se polja za vezu sa ZUV-om. Pre izmene server čuva rezervnu kopiju registra."));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    QCoro::Task<> running = run([self]() -> QCoro::Task<> {
        QCoro::Task<QJsonObject> calling = self->api(QStringLiteral("prepare"), QJsonObject());
        co_await calling;
    });
    co_await running;
}

QCoro::Task<> SupervisorRegistryPanel::chooseRoot()
{
    if (m_busy)
        co_return;
    // The chooser is a window of its own; it returns on the UI thread.
    const QString folder = zuvAskExistingFolder(this, QStringLiteral("Izaberi ZUV folder"));
    if (folder.isEmpty())
        co_return;
    QCoro::Task<> using_ = useRoot(folder);
    co_await using_;
}

QCoro::Task<> SupervisorRegistryPanel::useRoot(QString folder)
{
    QPointer<SupervisorRegistryPanel> self(this);
    const QString key = pref();
    QFuture<bool> checking = runAsync([folder] { return QDir(folder).exists(QStringLiteral("DBF")) && QFileInfo(QDir(folder).filePath(QStringLiteral("DBF"))).isDir(); });
    const bool hasDbf = co_await checking;
    if (!hasDbf) {
        if (self) {
            m_error = QStringLiteral("Izabrani ZUV folder nema podfolder DBF.");
            updateChrome();
        }
        co_return;
    }
    const bool stored = ZuvPreferences::setValue(key + QStringLiteral(":root"), folder)
                        && ZuvPreferences::setValue(key + QStringLiteral(":enabled"), true);
    if (!self)
        co_return;
    m_legacyRoot = folder;
    m_legacyLink = true;
    m_error = stored ? QString() : QStringLiteral("Podešavanje nije sačuvano: skladište podešavanja nije dostupno.");
    updateChrome();
}

QCoro::Task<> SupervisorRegistryPanel::setLegacyLink(bool on)
{
    if (!ZuvPreferences::setValue(pref() + QStringLiteral(":enabled"), on))
        m_error = QStringLiteral("Podešavanje nije sačuvano: skladište podešavanja nije dostupno.");
    m_legacyLink = on;
    updateChrome();
    co_return;
}

void SupervisorRegistryPanel::toggleMark(const QString& firmId)
{
    if (m_busy)
        return;
    if (m_marked.contains(firmId))
        m_marked.removeAll(firmId);
    else
        m_marked.append(firmId);
    updateChrome();
    m_firmsTable->setFocus(Qt::OtherFocusReason);
}

void SupervisorRegistryPanel::setAllMarked(bool on)
{
    if (m_busy)
        return;
    m_marked.clear();
    if (on) {
        for (const QJsonObject& f : m_firms)
            m_marked.append(registryText(f, QStringLiteral("firm_id")));
    }
    updateChrome();
    m_firmsTable->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SupervisorRegistryPanel::copyZuvCodes()
{
    if (m_busy || m_marked.isEmpty() || !prepared())
        co_return;
    QPointer<SupervisorRegistryPanel> self(this);
    QJsonArray ids;
    for (const QString& id : m_marked)
        ids.append(id);
    QCoro::Task<> running = run([self, ids]() -> QCoro::Task<> {
        QCoro::Task<QJsonObject> calling = self->api(QStringLiteral("zuv-codes"), QJsonObject{{"firm_ids", ids}});
        co_await calling;
    });
    co_await running;
}

QCoro::Task<> SupervisorRegistryPanel::edit(bool firm, std::optional<QJsonObject> row)
{
    if (m_busy || m_editing)
        co_return;
    QPointer<SupervisorRegistryPanel> self(this);
    if (row) {
        if (firm)
            m_selectedFirm = registryText(*row, QStringLiteral("firm_id"));
        else
            m_selectedOper = registryText(*row, QStringLiteral("oper_id"));
    }
    QStringList freeCodes;
    if (!row && !firm)
        freeCodes = registryFreeOperatorCodes(m_operators);
    if (!row && firm && local())
        freeCodes = registryFreeFirmCodes(m_firms);
    if (!row && freeCodes.isEmpty() && (!firm || local())) {
        m_error = firm ? QStringLiteral("Nema slobodnih oznaka firmi u opsegu 001–999.")
                       : QStringLiteral("Nema slobodnih oznaka operatera u opsegu 00–99.");
        updateChrome();
        co_return;
    }
    m_editing = true;
    RegistryEditContext context{m_server, m_token, local(), m_legacyLink, m_legacyRoot,
                                m_registry.value(QStringLiteral("apl")).toString(), {}, m_firms, m_operators};
    if (firm) {
        const QJsonObject limits = m_registry.value(QStringLiteral("firm_field_limits")).toObject();
        for (auto it = limits.begin(); it != limits.end(); ++it) {
            const double n = it.value().toDouble();
            if (it.value().isDouble() && n > 0 && n == static_cast<double>(static_cast<int>(n)))
                context.limits.insert(it.key(), static_cast<int>(n));
        }
    }
    ZuvDialogSurface* surface = showSupervisorDialog(
        this, [=](ZuvDialogSurface* s) { return new RegistryEditDialog(context, firm, row, freeCodes, s, s); }, false);
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    const QVariant result = co_await closing;
    if (!self)
        co_return;
    m_editing = false;
    const QVariantMap saved = result.toMap();
    if (saved.value(QStringLiteral("saved")).toBool()) {
        const QString id = saved.value(QStringLiteral("id")).toString();
        if (!id.isEmpty())
            (firm ? m_selectedFirm : m_selectedOper) = id;
        QCoro::Task<> running = run([]() -> QCoro::Task<> { co_return; });
        co_await running;
    }
    if (self)
        (firm ? m_firmsTable : m_operatorsTable)->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SupervisorRegistryPanel::deleteOperator(QJsonObject row)
{
    const QString operId = registryText(row, QStringLiteral("oper_id"));
    if (m_busy || m_editing || operId == u"00")
        co_return;
    QPointer<SupervisorRegistryPanel> self(this);
    m_selectedOper = operId;
    QCoro::Task<bool> asking =
        confirm(QStringLiteral("Brisanje operatera"), QStringLiteral("Obrisati operatera ") + operId + QStringLiteral(" i njegova prava pristupa?"), true);
    const bool yes = co_await asking;
    if (!self)
        co_return;
    if (yes) {
        m_pendingOperIndex = indexOf(m_operators, QStringLiteral("oper_id"), operId);
        QCoro::Task<> running = run([self, operId]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> calling = self->api(QStringLiteral("operator-delete"), QJsonObject{{"oper_id", operId}});
            co_await calling;
        });
        co_await running;
    }
    if (!self)
        co_return;
    m_pendingOperIndex = -1;
    m_operatorsTable->setFocus(Qt::OtherFocusReason);
}

bool SupervisorRegistryPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == m_firmsTable || watched == m_operatorsTable))
        sizeColumns();
    if (event->type() == QEvent::KeyPress && (watched == m_firmsTable || watched == m_operatorsTable)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool firms = watched == m_firmsTable;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const auto& rows = firms ? m_firms : m_operators;
            const int i = firms ? indexOf(m_firms, QStringLiteral("firm_id"), m_selectedFirm)
                                : indexOf(m_operators, QStringLiteral("oper_id"), m_selectedOper);
            if (i >= 0) {
                QCoro::Task<> t = edit(firms, rows[i]);
                Q_UNUSED(t);
            }
            return true;
        }
        if (firms && key->key() == Qt::Key_Space) {
            if (m_selectedFirm)
                toggleMark(*m_selectedFirm);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void SupervisorRegistryPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_busy && m_surface)
            m_surface->finish(QVariant());
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<> SupervisorRegistryPanel::transfer()
{
    if (m_busy || m_editing)
        co_return;
    QPointer<SupervisorRegistryPanel> self(this);
    m_error.clear();
    updateChrome();
    QCoro::Task<QVariant> asking = askRegistryBatchYear(this);
    const QVariant typed = co_await asking;
    if (!self || !typed.isValid())
        co_return;
    const QString year = typed.toString().trimmed();
    static const QRegularExpression yearPattern(QStringLiteral("^20\\d{2}$"));
    if (!yearPattern.match(year).hasMatch()) {
        m_error = QStringLiteral("Unesite ispravnu četvorocifrenu godinu.");
        updateChrome();
        co_return;
    }
    QList<RegistryBatchItem> items;
    QSet<QString> used;
    static const QRegularExpression three(QStringLiteral("^[0-9]{3}$"));
    for (const QJsonObject& row : m_firms) {
        const QString firmId = registryText(row, QStringLiteral("firm_id"));
        if (!m_marked.contains(firmId))
            continue;
        const QString number = registryText(row, QStringLiteral("zuv_number"));
        if (!three.match(number).hasMatch() || used.contains(number)) {
            m_error = QStringLiteral("Svaka označena firma mora imati zasebnu ZUV oznaku.");
            updateChrome();
            co_return;
        }
        used.insert(number);
        const QString source = registryLegacySource(m_legacyRoot, number, year);
        QFuture<bool> looking = runAsync([source] { return QFileInfo(source).isFile(); });
        const bool exists = co_await looking;
        if (!self)
            co_return;
        if (!exists) {
            m_error = QStringLiteral("Nedostaje izvorna baza: ") + source;
            updateChrome();
            co_return;
        }
        const QString localNumber = registryText(row, QStringLiteral("local_number"));
        items.append({firmId, localNumber.isEmpty() ? firmId : localNumber, source});
    }
    if (items.isEmpty())
        co_return;
    QStringList lines{QStringLiteral("Server: ") + m_server, QStringLiteral("Godina: ") + year};
    for (const RegistryBatchItem& i : items)
        lines.append(i.label + QStringLiteral(": ") + i.source);
    QCoro::Task<bool> confirming = confirm(QStringLiteral("Prenos iz Access-a u MySQL"),
                                           lines.join(u'\n') + QStringLiteral("\n\nPostojeći podaci izabranih godina biće zamenjeni uz serversku rezervnu kopiju."),
                                           true);
    const bool yes = co_await confirming;
    if (!self || !yes)
        co_return;

    QWidget* focused = QApplication::focusWidget();
    const QPointer<QWidget> holder = focused && isAncestorOf(focused) ? focused : nullptr;
    m_busy = true;
    updateChrome();
    RegistryBatchTransfer batch(this, m_server, m_token, year, items,
                                [this](QString operation, QJsonObject body) { return api(std::move(operation), std::move(body)); });
    QCoro::Task<QString> running = batch.run();
    const QString result = co_await running;
    if (!self)
        co_return;
    m_busy = false;
    updateChrome();
    m_lastBatchResult = result;
    QCoro::Task<> telling = showRegistryBatchResult(this, result);
    co_await telling;
    if (self)
        giveKeysBack(holder);
}

QCoro::Task<> showSupervisorRegistry(QWidget* context, QString serverUrl, QString authorization, QString userId)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context,
        [=](ZuvDialogSurface* s) { return new SupervisorRegistryPanel(serverUrl, authorization, userId, s, s); }, false);
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await closing;
}

} // namespace zuv::admin
