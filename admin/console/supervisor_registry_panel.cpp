/*
 * Shows a registry's firms and operators in two tables inside a dialog, and sends edits,
 * deletions, code copies and database transfers to its server. The constructor builds the widgets
 * and queues the connection, which settles the server and token, reads the stored legacy settings
 * and loads the lists. updateChrome carries the members over to the widgets and rebuilds the
 * tables, so a changed member shows after that call. Preparation, code copies and deletions go
 * through run, which holds m_busy, reloads afterwards and turns an exception into m_error.
 * Coroutines that use the panel after a wait test a QPointer first, as it may have been closed
 * meanwhile.
 */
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
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_chip.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QSet>
#include <QRegularExpression>
#include <QFileInfo>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv::admin {

using server::CustomerServerConnection;

namespace {

// A cell's text on one line (the grid cuts it with an ellipsis); the whole text is its tooltip.
QString singleLine(const QString& text)
{
    // Each character is replaced one for one, so "A\r\nB" becomes A, two spaces and B.
    QString line = text;
    return line.replace(u'\n', u' ').replace(u'\r', u' ');
}

// The row at the preferred index, kept within the new rows; none without rows.
int selectionAfterReload(int count, int preferred)
{
    // With no rows the upper bound below would be -1, under the lower one, which std::clamp does
    // not allow.
    if (count <= 0)
        return -1;
    // With the last of 5 rows gone, index 4 is brought back to 3; an unknown old position of -1
    // becomes 0.
    return std::clamp(preferred, 0, count - 1);
}

// Finds the first row whose text under key equals id. A missing id and an id without a row both
// give -1, so callers must test the result before they index with it.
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

// Starts on the central server with the given authorization; connectRegistry may replace both.
// m_server and m_token are set from the members because the parameters have been moved from, so
// the class must declare m_centralUrl and m_authorization before them.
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
    // The connection waits for the event loop, so the constructor has returned before any of it
    // runs. With this as the timer's context the call is dropped if the panel goes first.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            // Nobody awaits this task; a QCoro coroutine runs on after its task object is gone.
            // That is why connectRegistry has to catch its own exceptions.
            QCoro::Task<> connecting = self->connectRegistry();
            Q_UNUSED(connecting);
        }
    });
}

bool SupervisorRegistryPanel::local() const
{
    // Only a JSON true counts: a missing key, 1 or "true" reads as false, so before the first load
    // the title names the central server.
    const QJsonValue v = m_registry.value(QStringLiteral("local"));
    return v.isBool() && v.toBool();
}

bool SupervisorRegistryPanel::prepared() const
{
    // This is false for an empty registry too, so after a failed first load the preparation button
    // stands beside the error.
    const QJsonValue v = m_registry.value(QStringLiteral("prepared"));
    return v.isBool() && v.toBool();
}

QString SupervisorRegistryPanel::pref() const
{
    // User 7 on server S gets the prefix "zuv-transfer:7:S", to which callers add ":root" or
    // ":enabled". The result changes with m_server, so settings are read after the server has been
    // settled.
    return QStringLiteral("zuv-transfer:") + m_userId + u':' + m_server;
}

namespace {

// The height of the panel's content (the wait page or the tables) where the window has room.
constexpr int kContentHeight = 640;

} // namespace

// Creates the widgets once and connects them. It must run before updateChrome, which uses these
// pointers without testing them.
void SupervisorRegistryPanel::buildFrame()
{
    auto* outer = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("registryTitle"));
    // updateChrome writes a span with its own font size into the title, which needs rich text.
    m_title->setTextFormat(Qt::RichText);
    // At the size of the program's dialog titles; the server's address behind it at body size.
    zuvSetDesignFont(m_title, kZuvDesignBodySize * 1.35);
    outer->addWidget(m_title);

    m_pages = new QStackedWidget(this);
    // The wait page is added first and so has index 0, the content index 1; updateChrome switches
    // between them by these numbers.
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
    zuvStyleButton(m_prepare, ZuvActionLook::Filled);
    v->addWidget(m_prepare, 0, Qt::AlignLeft);
    // The controls 8 apart, wrapping onto further lines where the window is narrow.
    ZuvFlowLayout* controls = ZuvFlowLayout::inNewBox(content, 8);
    m_addFirm = new QPushButton(QStringLiteral("Dodaj firmu"), content);
    m_addFirm->setObjectName(QStringLiteral("registryAddFirm"));
    m_addOperator = new QPushButton(QStringLiteral("Dodaj operatera"), content);
    m_addOperator->setObjectName(QStringLiteral("registryAddOperator"));
    m_root = new QPushButton(QStringLiteral("Putanja starog ZUV-a"), content);
    m_root->setObjectName(QStringLiteral("registryRoot"));
    // The legacy link is a switch: a chip, filled while on.
    m_link = new ZuvChip(QStringLiteral("Veza sa ZUV-om"), content);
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
    zuvStyleButton(m_transfer, ZuvActionLook::Filled);
    m_transfer->setObjectName(QStringLiteral("registryTransfer"));
    ZuvFlowLayout* legacyActions = ZuvFlowLayout::inNewBox(content, 8);
    legacyActions->addWidget(m_copyCodes);
    legacyActions->addWidget(m_transfer);
    v->addWidget(legacyActions->parentWidget());

    const auto table = [&](const char* name) {
        auto* t = new ZuvTable(content);
        t->setObjectName(QString::fromLatin1(name));
        // The table's own resizes arrive through this filter and may lead to new column widths.
        t->installEventFilter(this);
        // Where a press fell: the operators' actions cell holds two buttons.
        t->viewport()->installEventFilter(this);
        return t;
    };
    m_firmsTable = table("registryFirms");
    m_firmsTable->setAccessibleName(QStringLiteral("Registry firms"));
    m_markAll = new QCheckBox(m_firmsTable);
    m_markAll->setObjectName(QStringLiteral("registryMarkAll"));
    // Without focus of its own the box leaves the keys with the table when it is clicked.
    m_markAll->setFocusPolicy(Qt::NoFocus);
    // The click has already flipped the box, so the new state is worked out from the marks: with 2
    // of 5 firms marked it marks all five, with 5 of 5 it clears them. updateChrome then sets the
    // box to match.
    connect(m_markAll, &QCheckBox::clicked, this, [this] {
        if (!m_busy)
            setAllMarked(!(m_firms.size() > 0 && m_marked.size() == m_firms.size()));
    });
    v->addWidget(m_firmsTable, 1);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    v->addWidget(divider);
    v->addWidget(new QLabel(QStringLiteral("Operateri"), content));
    v->addSpacing(8);
    m_operatorsTable = table("registryOperators");
    m_operatorsTable->setAccessibleName(QStringLiteral("Registry operators"));
    v->addWidget(m_operatorsTable, 1);
    m_pages->addWidget(content);
    // One fixed height for both pages keeps the dialog from changing size when the wait page gives
    // way to the tables.
    m_pages->setFixedHeight(kContentHeight);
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
    // A window 600 wide gives 568, one of 1000 gives 760 and one of 2000 gives 1000. Without a
    // window 1280 is assumed, which gives 760.
    setFixedWidth(std::min(std::max(0, available - 32), std::max(760, available / 2)));
    // The content is 640 high where the window has room for it; a lower window takes what is
    // missing from the tables, so that the close row never stands over them.
    if (m_surface) {
        // The size hint less the content's height leaves the title, the close row and the margins.
        // It has to be taken once these are in the layout and while the pages still have their
        // full height.
        const int chrome = sizeHint().height() - kContentHeight;
        // With 110 of chrome, a room of 700 leaves 590 for the pages; a room of 300 would leave
        // 190 and is raised to 240.
        m_pages->setFixedHeight(std::clamp(m_surface->contentRoom().height() - chrome, 240, kContentHeight));
    }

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
    // For a checkable button clicked carries the state after the click, so it is the wanted
    // setting and not the old one.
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
}

// Derives texts, visibility and enabled states from the members, then rebuilds the tables unless a
// fill is under way. Call it after a change to m_busy, m_error, the marks or the legacy settings.
void SupervisorRegistryPanel::updateChrome()
{
    const QString address = CustomerServerConnection::activeServerAddress(m_server);
    // The panel's own font is the body size the address stands at.
    m_title->setText(QStringLiteral("Firme i operateri — ") + (local() ? QStringLiteral("lokalni server") : QStringLiteral("centralni server"))
                     + QStringLiteral(" <span style=\"font-size:%1pt\">(").arg(zuvDesignFont(font(), kZuvDesignBodySize).pointSizeF())
                     + address.toHtmlEscaped() + QStringLiteral(")</span>"));
    // The wait page belongs to the first load. Once m_registry is filled, a busy panel keeps its
    // tables in view, disabled; a first load that fails clears m_busy and so shows the content
    // page with the error.
    m_pages->setCurrentIndex(m_busy && m_registry.isEmpty() ? 0 : 1);
    m_spinner->setRunning(m_busy && m_registry.isEmpty());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    const bool isPrepared = prepared();
    m_prepare->setVisible(!isPrepared);
    m_prepare->setEnabled(!m_busy);
    // Firms can be added on a local registry alone, while operators can be added on either kind.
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
    // A transfer needs the legacy root because the source paths are built from it; copying the
    // numbers needs a prepared registry instead.
    m_transfer->setEnabled(!m_busy && !m_marked.isEmpty() && !m_legacyRoot.isEmpty());
    m_close->setEnabled(!m_busy);
    const bool all = !m_firms.isEmpty() && m_marked.size() == m_firms.size();
    {
        const QSignalBlocker block(m_markAll);
        m_markAll->setChecked(all);
        m_markAll->setEnabled(!m_busy);
    }
    m_markAll->setToolTip(all ? QStringLiteral("Sve označeno") : QStringLiteral("Nije sve označeno"));
    for (ZuvTable* t : {m_firmsTable, m_operatorsTable}) {
        t->setEnabled(!m_busy);
        // giveKeysBack looks at both the enabled state and the focus policy, so this must have run
        // with m_busy cleared before the keys are handed back.
        t->setFocusPolicy(m_busy ? Qt::NoFocus : Qt::StrongFocus);
    }
    // The marks, the buttons' state and the legacy column are drawn by the tables.
    if (!m_filling)
        fillTables();
}

// Rebuilds both tables' columns, callbacks and rows from m_firms and m_operators. While m_filling
// is set, selection callbacks leave the selected ids alone, a resize queues no further fill and
// updateChrome does not call back in here.
void SupervisorRegistryPanel::fillTables()
{
    m_filling = true;
    QPointer<SupervisorRegistryPanel> self(this);
    const RegistryColumnWidths widths = columnWidths();
    const auto text = [](const char* key, const QString& title, double width) {
        ZuvTableColumn c;
        c.key = QString::fromLatin1(key);
        c.title = title;
        c.width = width;
        // The lambdas take their own copy of the key, as they outlive the local column they are
        // made in.
        const QString k = c.key;
        c.display = [k](const ZuvTableRow& row) { return std::optional<QString>(singleLine(row.value(k).toString())); };
        c.tooltip = [k](const ZuvTableRow& row) { return std::optional<QString>(row.value(k).toString()); };
        return c;
    };
    // The table's own row editing and deletion are answered with no for each row; changes go
    // through the dialog and deleteOperator instead.
    const auto viewOnly = [](ZuvTableConfig& config) {
        config.rowActions = {ZuvTableRowAction::Edit};
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    };
    // m_busy is read when the table asks, not when the column is made, so a cell follows the
    // current state.
    const auto enabled = [self](const ZuvTableRow&) { return self && !self->m_busy; };

    // The firms: the mark, the number, the name, the PIB, the legacy number and "Izmeni".
    ZuvTableConfig firms;
    ZuvTableColumn mark;
    mark.key = QStringLiteral("_mark");
    mark.width = 48;
    // The box made once in buildFrame is handed over again at each rebuild, so its connection
    // stays in place.
    mark.header = m_markAll;
    mark.cellPainter = zuvCheckBoxCell(m_firmsTable, [self](const ZuvTableRow& row) {
        return self && self->m_marked.contains(row.value(QStringLiteral("firm_id")).toString());
    }, enabled);
    mark.onTap = [self](const ZuvTableRow& row) {
        if (self)
            self->toggleMark(row.value(QStringLiteral("firm_id")).toString());
    };
    // The name must stay the third column: eventFilter compares the width of columns[2] with the
    // computed name width to tell whether a rebuild is due.
    firms.columns = {mark, text(local() ? "local_number" : "firm_id", QStringLiteral("Firma"), 76), text("naziv", QStringLiteral("Naziv"), widths.name),
                     text("pib", QStringLiteral("PIB"), 120)};
    if (m_legacyLink)
        firms.columns.append(text("zuv_number", QStringLiteral("Veza sa ZUV-om"), 132));
    ZuvTableColumn firmActions;
    firmActions.key = QStringLiteral("_actions");
    firmActions.width = widths.firmActions;
    firmActions.cellPainter = zuvButtonCell(m_firmsTable, {std::nullopt, std::nullopt, QStringLiteral("Izmeni"), {}, enabled, {}});
    firmActions.onTap = [self](const ZuvTableRow& row) {
        if (!self || self->m_busy)
            return;
        // The firm is looked up again by its id, so a tap on a row whose firm has left the list
        // does nothing.
        const int at = indexOf(self->m_firms, QStringLiteral("firm_id"), row.value(QStringLiteral("firm_id")).toString());
        if (at >= 0) {
            QCoro::Task<> t = self->edit(true, self->m_firms[at]);
            Q_UNUSED(t);
        }
    };
    firms.columns.append(firmActions);
    viewOnly(firms);
    firms.searchKey = QStringLiteral("naziv");
    // The key holds the server and the id field, which keeps the two tables and different servers
    // apart.
    firms.memoryKey = m_server + QStringLiteral(":firm_id");
    QList<ZuvTableRow> firmRows;
    for (const QJsonObject& f : m_firms) {
        ZuvTableRow row;
        // firm_id goes into the row even where the local number is displayed, because marking and
        // editing find the firm by it.
        for (const char* key : {"firm_id", "local_number", "naziv", "pib", "zuv_number"})
            row.insert(QString::fromLatin1(key), registryText(f, QString::fromLatin1(key)));
        firmRows.append(row);
    }
    ZuvTableParams firmParams;
    firmParams.editable = false;
    firmParams.selectedIndex = indexOf(m_firms, QStringLiteral("firm_id"), m_selectedFirm);
    firmParams.onSelectionChanged = [self](int row) {
        // The row is taken as a position in m_firms, whose order firmRows follows; the bounds test
        // also covers -1 for no selection.
        if (self && !self->m_filling && row >= 0 && row < self->m_firms.size())
            self->m_selectedFirm = registryText(self->m_firms[row], QStringLiteral("firm_id"));
    };
    firmParams.onActivate = [self](int row) {
        if (self && row >= 0 && row < self->m_firms.size()) {
            QCoro::Task<> t = self->edit(true, self->m_firms[row]);
            Q_UNUSED(t);
        }
    };
    // Space marks the chosen firm.
    firms.scanKeyHandler = [self](QKeyEvent* key) {
        // Only a plain press of Space is taken; with a modifier, or on release, the key is left to
        // the table.
        if (!self || key->type() != QEvent::KeyPress || key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
            return false;
        if (self->m_selectedFirm)
            self->toggleMark(*self->m_selectedFirm);
        // Space counts as handled even when no firm is selected.
        return true;
    };
    m_firmsTable->build(firmRows, firms, firmParams);

    // The operators: the code, the name, the e-mail, "Izmeni" and, but for "00", "Obriši".
    ZuvTableConfig operators;
    ZuvTableColumn operActions;
    operActions.key = QStringLiteral("_actions");
    operActions.title = QStringLiteral("Akcije");
    operActions.width = widths.operActions;
    // One list serves both the painting and the hit test in onTap, so the order fixes the meaning
    // of the index: 0 edits, 1 deletes. A new button has to go into both places.
    const QList<ZuvButtonCell> buttons{
        {std::nullopt, std::nullopt, QStringLiteral("Izmeni"), {}, enabled, {}},
        {std::nullopt, std::nullopt, QStringLiteral("Obriši"),
         [](const ZuvTableRow& row) { return row.value(QStringLiteral("oper_id")).toString() != u"00"; }, enabled, {}}};
    operActions.cellPainter = zuvButtonCells(m_operatorsTable, buttons);
    operActions.display = [](const ZuvTableRow& row) {
        return std::optional<QString>(row.value(QStringLiteral("oper_id")).toString() == u"00" ? QStringLiteral("Izmeni")
                                                                                              : QStringLiteral("Izmeni Obriši"));
    };
    operActions.onTap = [self, buttons](const ZuvTableRow& row) {
        if (!self || self->m_busy)
            return;
        const int at = indexOf(self->m_operators, QStringLiteral("oper_id"), row.value(QStringLiteral("oper_id")).toString());
        if (at < 0)
            return;
        // The actions column is the last one, so its index follows from the column count. A column
        // added after it would send the hit test to the wrong cell.
        const int column = static_cast<int>(self->m_operatorsTable->config().columns.size()) - 1;
        // The tap callback receives the row but not the spot, so the press recorded by eventFilter
        // tells which button was hit. An answer other than 0 or 1 does nothing.
        const int pressed = zuvButtonCellAt(self->m_operatorsTable, buttons, self->m_operatorsTable->cellRect(at, column), self->m_lastPress, row);
        if (pressed == 0) {
            QCoro::Task<> t = self->edit(false, self->m_operators[at]);
            Q_UNUSED(t);
        } else if (pressed == 1) {
            QCoro::Task<> t = self->deleteOperator(self->m_operators[at]);
            Q_UNUSED(t);
        }
    };
    operators.columns = {text("oper_id", QStringLiteral("Oznaka"), 64), text("fullname", QStringLiteral("Ime i prezime"), widths.half),
                         text("email", QStringLiteral("Email"), widths.half), operActions};
    viewOnly(operators);
    operators.searchKey = QStringLiteral("fullname");
    operators.memoryKey = m_server + QStringLiteral(":oper_id");
    QList<ZuvTableRow> operRows;
    for (const QJsonObject& o : m_operators) {
        ZuvTableRow row;
        for (const char* key : {"oper_id", "fullname", "email"})
            row.insert(QString::fromLatin1(key), registryText(o, QString::fromLatin1(key)));
        operRows.append(row);
    }
    ZuvTableParams operParams;
    operParams.editable = false;
    operParams.selectedIndex = indexOf(m_operators, QStringLiteral("oper_id"), m_selectedOper);
    operParams.onSelectionChanged = [self](int row) {
        if (self && !self->m_filling && row >= 0 && row < self->m_operators.size())
            self->m_selectedOper = registryText(self->m_operators[row], QStringLiteral("oper_id"));
    };
    operParams.onActivate = [self](int row) {
        if (self && row >= 0 && row < self->m_operators.size()) {
            QCoro::Task<> t = self->edit(false, self->m_operators[row]);
            Q_UNUSED(t);
        }
    };
    // Delete on an operator is its "Obriši", asked first; "00" has none.
    operators.scanKeyHandler = [self](QKeyEvent* key) {
        if (!self || key->type() != QEvent::KeyPress || key->key() != Qt::Key_Delete || key->modifiers() != Qt::NoModifier)
            return false;
        // The key acts on m_selectedOper; deleteOperator itself turns "00" away, so no test for it
        // is needed here.
        const int at = indexOf(self->m_operators, QStringLiteral("oper_id"), self->m_selectedOper);
        if (at >= 0) {
            QCoro::Task<> t = self->deleteOperator(self->m_operators[at]);
            Q_UNUSED(t);
        }
        return true;
    };
    m_operatorsTable->build(operRows, operators, operParams);
    // While the flag is set updateChrome rebuilds nothing and selections are ignored, so no path
    // may leave this method without clearing it.
    m_filling = false;
}

// holder is the widget that had the focus before m_busy was set. Call this after updateChrome has
// enabled the controls again, since a disabled widget fails the test below. With both lists empty
// the firms table gets the keys.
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
    // A font sized in pixels reports a point size of -1, and 11 is used for it; a font of 10
    // points is measured at 11.
    large.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() + 1 : 11);
    // A label 40 wide gives 72; one 20 wide would give 52 and is raised to 64.
    return std::max(64, QFontMetrics(large).horizontalAdvance(label) + 32);
}

} // namespace

// The columns by the width W the tables have (less 18, at least 820: narrower, they scroll
// sideways) and the actions' width A.
SupervisorRegistryPanel::RegistryColumnWidths SupervisorRegistryPanel::columnWidths() const
{
    const int w = std::max(820, m_firmsTable->width() - 18);
    const int edit = registryButtonWidth(font(), QStringLiteral("Izmeni"));
    RegistryColumnWidths widths;
    widths.firmActions = 12 + edit;
    widths.operActions = widths.firmActions + registryButtonWidth(font(), QStringLiteral("Obriši"));
    // The 244 is the sum of the mark, number and PIB columns, 48 + 76 + 120, and 132 is the legacy
    // column; a change to those widths must be repeated here. With w 1000 and firm actions 92 the
    // name gets 664, or 532 with the legacy link on.
    widths.name = std::max(0, w - (widths.firmActions + 244) - (m_legacyLink ? 132 : 0));
    // The 64 is the code column; the name and the e-mail share the rest. With 1000 to fill and
    // operator actions of 176, each gets 380.
    widths.half = std::max(0, (std::max(820, m_operatorsTable->width() - 18) - (widths.operActions + 64)) / 2);
    return widths;
}

// Runs the blocking registryCall through runAsync and hands its reply back. Nothing is caught
// here, so a failure is left to the caller. No member is used after the wait, which is why there
// is no QPointer.
QCoro::Task<QJsonObject> SupervisorRegistryPanel::api(QString operation, std::optional<QJsonObject> body)
{
    // The worker gets copies, so it does not read the panel's members while the UI thread may
    // change or destroy them.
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
        // Without a local connection the central server and its authorization stay in force.
        if (own) {
            m_server = own->baseUrl;
            m_token = own->token;
        }
        // This has to follow the choice of server, because the settings' key contains m_server.
        m_legacyRoot = ZuvPreferences::value(pref() + QStringLiteral(":root")).toString();
        const QVariant enabled = ZuvPreferences::value(pref() + QStringLiteral(":enabled"));
        // A stored choice wins, even when it is off. Without one the link is on exactly when a
        // legacy path is stored.
        m_legacyLink = enabled.isValid() ? enabled.toBool() : !m_legacyRoot.isEmpty();
        QCoro::Task<> loading = reload();
        co_await loading;
    } catch (...) {
        // The message is carried out in a string and dealt with below, where the panel is tested
        // first: the exception may arrive after it has been closed.
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    if (!self || failure.isEmpty())
        co_return;
    // From here on the load has failed. On success reload has already cleared m_busy and drawn the
    // tables.
    m_error = failure;
    m_busy = false;
    fillTables();
    updateChrome();
}

// Fetches the state and replaces both lists, keeping the selection by id where it still exists and
// otherwise by position. An exception from the call or from the checks goes on to connectRegistry
// or run.
QCoro::Task<> SupervisorRegistryPanel::reload()
{
    QPointer<SupervisorRegistryPanel> self(this);
    QCoro::Task<QJsonObject> fetching = api(QStringLiteral("state"));
    const QJsonObject reply = co_await fetching;
    if (!self)
        co_return;
    // Must be read before m_registry is replaced; it decides whether the tables get the keys at
    // the end.
    const bool first = m_registry.isEmpty();
    const int oldFirm = indexOf(m_firms, QStringLiteral("firm_id"), m_selectedFirm);
    // The old positions have to be taken while the old lists are still in place. A position set by
    // deleteOperator goes before that of the selected operator.
    const int oldOper = m_pendingOperIndex >= 0 ? m_pendingOperIndex : indexOf(m_operators, QStringLiteral("oper_id"), m_selectedOper);
    // A missing key, a value that is not an array or an element that is not an object throws; an
    // empty array is a valid, empty list.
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
    // Both lists are checked before a member is assigned, so a malformed reply leaves the earlier
    // rows and registry standing together.
    QList<QJsonObject> firms = rowsOf("firms");
    QList<QJsonObject> operators = rowsOf("operators");
    m_registry = reply;
    m_firms = std::move(firms);
    m_operators = std::move(operators);
    // An id set before the reload, as edit does for a newly saved firm, is found in the new list
    // and stays selected. When it is not found, the row now at the old position takes over.
    if (indexOf(m_firms, QStringLiteral("firm_id"), m_selectedFirm) < 0 || !m_selectedFirm) {
        const int i = selectionAfterReload(static_cast<int>(m_firms.size()), oldFirm);
        m_selectedFirm = i < 0 ? std::nullopt : std::optional<QString>(registryText(m_firms[i], QStringLiteral("firm_id")));
    }
    if (indexOf(m_operators, QStringLiteral("oper_id"), m_selectedOper) < 0 || !m_selectedOper) {
        const int i = selectionAfterReload(static_cast<int>(m_operators.size()), oldOper);
        m_selectedOper = i < 0 ? std::nullopt : std::optional<QString>(registryText(m_operators[i], QStringLiteral("oper_id")));
    }
    // Cleared before the tables are filled, so their buttons are drawn enabled.
    m_busy = false;
    // Marks of firms that have gone are dropped. A leftover id would upset the comparison of the
    // two counts by which the header box decides that everything is marked.
    QStringList kept;
    for (const QString& id : m_marked) {
        if (indexOf(m_firms, QStringLiteral("firm_id"), id) >= 0)
            kept.append(id);
    }
    m_marked = kept;
    fillTables();
    updateChrome();
    if (first) {
        // The focus is set from the event loop, after the switch to the content page. Later
        // reloads leave it alone, and run hands the keys back.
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

// Runs one server action with the panel locked, then reloads. The action is taken by value so that
// it lives in this coroutine's frame: a lambda coroutine reads its captures from the closure
// object, which must last until the coroutine has ended.
QCoro::Task<> SupervisorRegistryPanel::run(std::function<QCoro::Task<>()> action)
{
    QPointer<SupervisorRegistryPanel> self(this);
    // The focus has to be read before updateChrome disables the controls, which takes it away. A
    // widget outside the panel is not remembered.
    QWidget* focused = QApplication::focusWidget();
    const QPointer<QWidget> holder = focused && isAncestorOf(focused) ? focused : nullptr;
    // Set before the first wait, so a second action started meanwhile meets the m_busy test and
    // returns.
    m_busy = true;
    m_error.clear();
    updateChrome();
    QString failure;
    try {
        QCoro::Task<> acting = action();
        co_await acting;
        // An action that throws skips the reload: the lists stay as they were and the message is
        // shown above them.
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
    // reload clears the flag when it succeeds; this line releases the panel after a failure.
    m_busy = false;
    updateChrome();
    giveKeysBack(holder);
}

// No member is used after the wait, so callers have to test their own pointer to the panel before
// they act on the answer.
QCoro::Task<bool> SupervisorRegistryPanel::confirm(QString title, QString message, bool markNo)
{
    QCoro::Task<bool> asking = supervisorConfirm(this, QStringLiteral("registryConfirm"), title, message, QStringLiteral("Otkaži"),
                                                 QStringLiteral("Nastavi"), markNo, true);
    const bool yes = co_await asking;
    co_return yes;
}

QCoro::Task<> SupervisorRegistryPanel::prepare()
{
    // m_editing is tested as well, since the panel is not marked busy while the edit dialog is
    // open.
    if (m_busy || m_editing)
        co_return;
    QPointer<SupervisorRegistryPanel> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("Priprema registra"),
                                       QStringLiteral("Dodaju se polja za vezu sa ZUV-om. Pre izmene server čuva rezervnu kopiju registra."));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    // run calls the lambda before its first wait, so self still points to the panel when api is
    // called.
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
    const QString folder =
        zuvAskExistingFolder(this, QStringLiteral("Putanja starog ZUV-a"), m_legacyRoot, QStringLiteral("Izaberi ZUV folder"));
    // An empty path means no folder was chosen; the present root and link stay as they are.
    if (folder.isEmpty())
        co_return;
    QCoro::Task<> using_ = useRoot(folder);
    co_await using_;
}

// Accepts a folder only if it holds a DBF subfolder, then stores it and switches the legacy link
// on. A refused folder leaves the earlier root in use.
QCoro::Task<> SupervisorRegistryPanel::useRoot(QString folder)
{
    QPointer<SupervisorRegistryPanel> self(this);
    // The key is built before the wait because pref reads members. The settings can then be stored
    // even if the panel has been closed meanwhile.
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
    // The second write is skipped when the first fails, so the link is not stored as on without
    // its path.
    const bool stored = ZuvPreferences::setValue(key + QStringLiteral(":root"), folder)
                        && ZuvPreferences::setValue(key + QStringLiteral(":enabled"), true);
    if (!self)
        co_return;
    // The choice holds for the open panel even when it could not be stored; the message then tells
    // that it was not kept.
    m_legacyRoot = folder;
    m_legacyLink = true;
    m_error = stored ? QString() : QStringLiteral("Podešavanje nije sačuvano: skladište podešavanja nije dostupno.");
    updateChrome();
}

// Nothing is awaited here, so the whole method runs within the click. As with the root, a failed
// write still changes the open panel.
QCoro::Task<> SupervisorRegistryPanel::setLegacyLink(bool on)
{
    if (!ZuvPreferences::setValue(pref() + QStringLiteral(":enabled"), on))
        m_error = QStringLiteral("Podešavanje nije sačuvano: skladište podešavanja nije dostupno.");
    m_legacyLink = on;
    updateChrome();
    co_return;
}

// Adds or removes one id; new ones go to the end, so m_marked is in the order of marking. The
// table is given the keys again after the rebuild, so Space can go on marking.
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
    // Clearing first keeps an already marked firm from being listed twice, which would make the
    // count exceed the number of firms.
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
    // Repeats the conditions under which the button is enabled, so a call by another way is
    // refused too.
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

// Opens the dialog for a firm or an operator; no row means a new one. After a save the panel
// reloads with the saved entry selected.
QCoro::Task<> SupervisorRegistryPanel::edit(bool firm, std::optional<QJsonObject> row)
{
    if (m_busy || m_editing)
        co_return;
    QPointer<SupervisorRegistryPanel> self(this);
    // The row is selected before the dialog opens, so it stays the chosen one even when the edit
    // is cancelled.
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
    // A new entry that needs a free code is refused here, before a dialog opens. A new firm on the
    // central server has no code list and is let through.
    if (!row && freeCodes.isEmpty() && (!firm || local())) {
        m_error = firm ? QStringLiteral("Nema slobodnih oznaka firmi u opsegu 001–999.")
                       : QStringLiteral("Nema slobodnih oznaka operatera u opsegu 00–99.");
        updateChrome();
        co_return;
    }
    // This blocks a second dialog, a preparation, a deletion and a transfer while the panel
    // otherwise stays enabled.
    m_editing = true;
    // The dialog gets copies, so it does not depend on the panel's lists. The empty braces stand
    // for the limits filled in below, which must happen before the lambda copies the context.
    RegistryEditContext context{m_server, m_token, local(), m_legacyLink, m_legacyRoot,
                                m_registry.value(QStringLiteral("apl")).toString(), {}, m_firms, m_operators};
    if (firm) {
        const QJsonObject limits = m_registry.value(QStringLiteral("firm_field_limits")).toObject();
        for (auto it = limits.begin(); it != limits.end(); ++it) {
            const double n = it.value().toDouble();
            // Only positive whole numbers are taken: 40 is kept, while 0, 40.5 and the string "40"
            // leave the field without an entry.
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
    // Cleared ahead of the test for a save, so a cancelled dialog releases the panel as well.
    m_editing = false;
    const QVariantMap saved = result.toMap();
    // A dialog closed without a result gives an invalid variant, which turns into an empty map and
    // reads as not saved.
    if (saved.value(QStringLiteral("saved")).toBool()) {
        const QString id = saved.value(QStringLiteral("id")).toString();
        // Set before the reload, which then finds the saved entry by this id and keeps it
        // selected, even if it is new.
        if (!id.isEmpty())
            (firm ? m_selectedFirm : m_selectedOper) = id;
        // The dialog has already saved, so the action is empty; run is used for its reload, its
        // lock and its error message.
        QCoro::Task<> running = run([]() -> QCoro::Task<> { co_return; });
        co_await running;
    }
    if (self)
        (firm ? m_firmsTable : m_operatorsTable)->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SupervisorRegistryPanel::deleteOperator(QJsonObject row)
{
    const QString operId = registryText(row, QStringLiteral("oper_id"));
    // "00" is turned away here for every way in, including the Delete key, whose handler does not
    // test for it.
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
        // The position is kept for the reload inside run: deleting index 3 of 4 operators leaves
        // three, and index 2 is selected.
        m_pendingOperIndex = indexOf(m_operators, QStringLiteral("oper_id"), operId);
        QCoro::Task<> running = run([self, operId]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> calling = self->api(QStringLiteral("operator-delete"), QJsonObject{{"oper_id", operId}});
            co_await calling;
        });
        co_await running;
    }
    if (!self)
        co_return;
    // Reset whether the deletion succeeded or failed; otherwise later reloads would go by this old
    // position instead of the selection.
    m_pendingOperIndex = -1;
    m_operatorsTable->setFocus(Qt::OtherFocusReason);
}

bool SupervisorRegistryPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == m_firmsTable || watched == m_operatorsTable) && !m_filling) {
        QPointer<SupervisorRegistryPanel> self(this);
        // The rebuild is put off to the event loop, so the table is not rebuilt in the middle of
        // its own resize event.
        QTimer::singleShot(0, this, [self] {
            // Rebuilding only for a changed name width ends the cycle, as a further resize that
            // yields the same width does nothing. The count guards against a table that has not
            // been built yet.
            if (self && self->m_firmsTable->config().columns.size() > 2 && self->m_firmsTable->config().columns[2].width != self->columnWidths().name)
                self->fillTables();
        });
    }
    // A filter sees the press before the viewport does, so the position is in place when the
    // actions cell's onTap reads it. It is in viewport coordinates.
    if (event->type() == QEvent::MouseButtonPress && watched == m_operatorsTable->viewport())
        m_lastPress = static_cast<QMouseEvent*>(event)->position().toPoint();
    return QFrame::eventFilter(watched, event);
}

void SupervisorRegistryPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_busy && m_surface)
            m_surface->finish(QVariant());
        // Escape is consumed even while busy, so it does not travel on to the parent widget.
        return;
    }
    QFrame::keyPressEvent(event);
}

// Checks the year, the numbers and the source files and asks for consent before anything is sent.
// It sets m_busy itself instead of using run, because the batch yields a result text to show and
// no reload follows.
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
    // Accepts 2000 to 2099; "24" and "1999" are refused.
    static const QRegularExpression yearPattern(QStringLiteral("^20\\d{2}$"));
    if (!yearPattern.match(year).hasMatch()) {
        m_error = QStringLiteral("Unesite ispravnu četvorocifrenu godinu.");
        updateChrome();
        co_return;
    }
    QList<RegistryBatchItem> items;
    QSet<QString> used;
    static const QRegularExpression three(QStringLiteral("^[0-9]{3}$"));
    // Going through m_firms rather than m_marked puts the batch in the list's order, whatever the
    // order of marking.
    for (const QJsonObject& row : m_firms) {
        const QString firmId = registryText(row, QStringLiteral("firm_id"));
        if (!m_marked.contains(firmId))
            continue;
        const QString number = registryText(row, QStringLiteral("zuv_number"));
        // Two marked firms with the number 012 would read the same source, so the second one stops
        // the whole transfer, as does a number that is not exactly three digits.
        if (!three.match(number).hasMatch() || used.contains(number)) {
            m_error = QStringLiteral("Svaka označena firma mora imati zasebnu ZUV oznaku.");
            updateChrome();
            co_return;
        }
        used.insert(number);
        const QString source = registryLegacySource(m_legacyRoot, number, year);
        // The file test runs through runAsync, and the first missing file ends the transfer before
        // any firm has been sent.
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
        // The firm's id serves as the label where there is no local number.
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

    // Read after the questions, as their dialogs held the focus until now, and before updateChrome
    // disables the controls.
    QWidget* focused = QApplication::focusWidget();
    const QPointer<QWidget> holder = focused && isAncestorOf(focused) ? focused : nullptr;
    m_busy = true;
    updateChrome();
    // The batch lives in this coroutine's frame, so it lasts until its run has ended. The callback
    // lends it the panel's api, with the server and token in use.
    RegistryBatchTransfer batch(this, m_server, m_token, year, items,
                                [this](QString operation, QJsonObject body) { return api(std::move(operation), std::move(body)); });
    QCoro::Task<QString> running = batch.run();
    const QString result = co_await running;
    if (!self)
        co_return;
    // The panel is released before the result is shown; the keys go back once that dialog has
    // closed.
    m_busy = false;
    updateChrome();
    m_lastBatchResult = result;
    QCoro::Task<> telling = showRegistryBatchResult(this, result);
    co_await telling;
    if (self)
        giveKeysBack(holder);
}

// Opens the panel on a surface of its own and finishes when that surface closes. The strings are
// captured by copy, and the value with which the panel closes is dropped.
QCoro::Task<> showSupervisorRegistry(QWidget* context, QString serverUrl, QString authorization, QString userId)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context,
        [=](ZuvDialogSurface* s) { return new SupervisorRegistryPanel(serverUrl, authorization, userId, s, s); }, false);
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await closing;
}

} // namespace zuv::admin
