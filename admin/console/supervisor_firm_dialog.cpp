/*
 * Shows one firm in a tabbed card and lets the supervisor add, remove and edit the links between
 * the firm and the operators. The card works on its own copy of the firm's links: a change goes to
 * the server first, and the copy follows once the call has succeeded. refresh() then redraws the
 * grid, texts and buttons from the fields, so code that alters those fields has to call it.
 * Coroutines hold a QPointer to the card and test it after an await, because the card may be gone
 * by then. Closing reports through m_changed whether anything was written.
 */
#include "admin/console/supervisor_firm_dialog.h"

#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_console.h"
#include "app/server/customer_server_connection.h"
#include "app/session/login_http.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/desktop/zuv_services.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSet>
#include <QPainter>
#include "ui/table/zuv_table.h"
#include "admin/console/supervisor_apps_dialog_internal.h"
#include <QTimer>
#include <QToolButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv::admin {

namespace {

// A full name of spaces only counts as missing and gives way to the user name; otherwise the full
// name is returned as stored, untrimmed.
QString nameOf(const SupervisorOperRow& row) { return row.fullName.trimmed().isEmpty() ? row.userName : row.fullName; }

// The picker of "Dodaj operatera": Enter or a double click chooses, Esc or a press beside it does not.
class OperatorPicker : public QFrame
{
public:
    OperatorPicker(const QStringList& options, ZuvDialogSurface* surface)
        : m_surface(surface)
    {
        setObjectName(QStringLiteral("firmOperatorPicker"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Dodaj operatera"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
        m_list = new QListWidget(this);
        m_list->addItems(options);
        // The first entry is made current so that Enter has something to choose at once. The list
        // has at least one entry, because chooseAndAddOperator() returns before opening the picker
        // when no operator remains.
        m_list->setCurrentRow(0);
        layout->addWidget(m_list);
        // The result is the row number, not the text. The list is not sorted, so the number is
        // also the index into the options and into the list of operators the caller built beside
        // them.
        connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            if (m_surface)
                m_surface->finish(m_list->row(item));
        });
        zuvSetInitialFocus(m_list);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && m_surface) {
            // Finishing without a value gives the caller an invalid QVariant, which it tells apart
            // from row 0.
            m_surface->finish();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    QPointer<ZuvDialogSurface> m_surface;
    QListWidget* m_list = nullptr;
};

// "Prava operatera — name": the link's applications among those offered and its read-only flag;
// saves the link itself and stays open after a failure.
class LinkRightsDialog : public QFrame
{
public:
    LinkRightsDialog(server::ApiClient api, QString token, QJsonObject key, QString title, QString firmLine,
                     QList<SupervisorAppDef> offered, QString ticked, QString former, bool readonly, ZuvDialogSurface* surface)
        : m_api(std::move(api))
        , m_token(std::move(token))
        , m_key(std::move(key))
        , m_surface(surface)
        , m_former(std::move(former))
    {
        // save() needs the offered letters as well as the ticked ones: only together do they tell
        // an application that was unticked from one that was never shown.
        for (const SupervisorAppDef& app : offered)
            m_offered += app.letter;
        setObjectName(QStringLiteral("linkRightsDialog"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        auto* outer = new QVBoxLayout(this);
        // The content is 400 wide and scrolls once it is higher than the window leaves room for.
        auto* content = new QWidget(this);
        content->setFixedWidth(400);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* head = new QLabel(title, this);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        layout->addWidget(head);
        layout->addWidget(new QLabel(firmLine, this));
        layout->addWidget(new QLabel(QStringLiteral("Dozvoljene aplikacije"), this));
        if (offered.size() >= 3) {
            auto* bulk = new QHBoxLayout;
            auto* all = new QPushButton(QStringLiteral("Selektuj sve"), this);
            auto* none = new QPushButton(QStringLiteral("Deselektuj sve"), this);
            bulk->addWidget(all);
            bulk->addWidget(none);
            bulk->addStretch();
            layout->addLayout(bulk);
            // The loop runs at the click, not here, so it reaches the boxes that are appended
            // further down.
            connect(all, &QPushButton::clicked, this, [this] {
                for (QCheckBox* b : std::as_const(m_boxes))
                    b->setChecked(true);
            });
            connect(none, &QPushButton::clicked, this, [this] {
                for (QCheckBox* b : std::as_const(m_boxes))
                    b->setChecked(false);
            });
            m_controls << all << none;
        }
        for (const SupervisorAppDef& app : offered) {
            auto* box = new QCheckBox(app.name + QStringLiteral(" (") + app.letter + u')', this);
            box->setObjectName(QStringLiteral("rightsApp_") + app.letter);
            // save() reads the letter back from this property, so the visible label can change
            // without touching what is written.
            box->setProperty("letter", QString(app.letter));
            box->setChecked(ticked.contains(app.letter));
            layout->addWidget(box);
            m_boxes.append(box);
            m_controls << box;
        }
        m_readonly = new QCheckBox(QStringLiteral("Samo pregled (ReadOnly)"), this);
        m_readonly->setObjectName(QStringLiteral("rightsReadonly"));
        m_readonly->setChecked(readonly);
        m_readonlyText = new QLabel(this);
        auto* ro = new QHBoxLayout;
        ro->addWidget(m_readonly);
        ro->addWidget(m_readonlyText);
        ro->addStretch();
        layout->addLayout(ro);
        connect(m_readonly, &QCheckBox::toggled, this, [this] { update(); });
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
        layout->addWidget(m_progress);
        m_error = new QLabel(this);
        m_error->setObjectName(QStringLiteral("rightsError"));
        m_error->setWordWrap(true);
        m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
        layout->addWidget(m_error);
        layout->addStretch(1);
        QScrollArea* area = zuvScrollingContent(content, this);
        area->setObjectName(QStringLiteral("rightsContent"));
        // The content has a fixed width of 400. The scroll area is wider by the bar's own width,
        // so an appearing vertical bar does not cover or cut the content.
        const int bar = area->verticalScrollBar()->sizeHint().width();
        area->setFixedWidth(400 + bar);
        // The height is taken from the content's size hint at this moment, so rows belonging to
        // the content have to be added before this line to be counted.
        area->setFixedHeight(int(zuvDialogSize(surface, ZuvDialogSizeRule{.heightShare = 0.7}, QSizeF(400, content->sizeHint().height())).height()));
        outer->addWidget(area, 1);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        m_cancel = new QPushButton(QStringLiteral("Otkaži"), this);
        m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
        m_save->setObjectName(QStringLiteral("rightsSave"));
        actions->addWidget(m_cancel);
        actions->addWidget(m_save);
        outer->addLayout(actions);
        // m_controls lists what update() disables during a save. The bulk buttons and the
        // application boxes joined it above; a new input belongs in it too, or it could be changed
        // while its old value is being written.
        m_controls << m_readonly << m_cancel << m_save;
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (!m_saving && m_surface)
                m_surface->finish();
        });
        connect(m_save, &QPushButton::clicked, this, [this] {
            // A QCoro task starts running at the call and goes on after the Task object is
            // destroyed, so the local exists only until the first suspension and the save
            // continues without it.
            QCoro::Task<> saving = save();
            Q_UNUSED(saving);
        });
        // The first call fills in the "Da"/"Ne" text and hides the empty error line before the
        // dialog is seen.
        update();
    }

    // Writes the link and closes the dialog only on success. A failure shows its text, enables the
    // controls again and keeps the ticks, so the user can try once more. The m_saving test at the
    // top makes a second press during the call do nothing.
    QCoro::Task<> save()
    {
        if (m_saving)
            co_return;
        QPointer<LinkRightsDialog> self(this);
        QString letters;
        for (QCheckBox* b : std::as_const(m_boxes)) {
            if (b->isChecked())
                letters += b->property("letter").toString();
        }
        // The ticked letters replace the offered ones; what the dialog did not offer stays in the link.
        const QJsonObject values{{"apl", rightsDialogApl(m_former, m_offered, letters)},
                                 {"readonly", m_readonly->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}};
        // The written row is the key fields plus the two edited values. The key also goes alone as
        // the first argument of adminTableSave, where the code that adds a new link passes an
        // empty object.
        QJsonObject row = m_key;
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        m_saving = true;
        m_errorText.clear();
        update();
        QCoro::Task<QString> calling = supervisorCall(m_api.adminTableSave(m_key, row, QStringLiteral("nvx_olink"), m_token));
        const QString failure = co_await calling;
        // The dialog may have been destroyed during the call, so no member is touched before this
        // test.
        if (!self)
            co_return;
        m_saving = false;
        if (!failure.isEmpty()) {
            m_errorText = failure;
            update();
            co_return;
        }
        // The written fields are the dialog's result. The card copies them into its own link, so
        // the grid shows them without a reload.
        if (m_surface)
            m_surface->finish(values);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Esc is consumed even during a save, when it does nothing, so the key does not travel on
        // to a parent widget.
        if (event->key() == Qt::Key_Escape) {
            if (!m_saving && m_surface)
                m_surface->finish();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter presses the button that has the focus, so on "Otkaži" it cancels instead of
            // saving; on a check box it saves. During a save the buttons are disabled, and click()
            // on a disabled button has no effect.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
                button->click();
            else if (!m_saving) {
                QCoro::Task<> saving = save();
                Q_UNUSED(saving);
            }
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Brings the widgets in line with m_saving, m_errorText and the read-only box. It hides
    // QWidget::update() within this class: a plain update() here does this work and does not ask
    // for a repaint.
    void update()
    {
        m_readonlyText->setText(m_readonly->isChecked() ? QStringLiteral("Da") : QStringLiteral("Ne"));
        m_progress->setRunning(m_saving);
        m_error->setText(m_errorText);
        m_error->setVisible(!m_errorText.isEmpty());
        for (QWidget* w : std::as_const(m_controls))
            w->setEnabled(!m_saving);
    }

    server::ApiClient m_api;
    QString m_token;
    QJsonObject m_key;
    QPointer<ZuvDialogSurface> m_surface;
    // The link's letters before the edit, including those the dialog does not offer; save() needs
    // them to keep the latter.
    QString m_former;
    QString m_offered;
    bool m_saving = false;
    QString m_errorText;
    QList<QCheckBox*> m_boxes;
    QList<QWidget*> m_controls;
    QCheckBox* m_readonly = nullptr;
    QLabel* m_readonlyText = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace

// The keys are tried in this order and "user_id" comes last, so it decides only when none of the
// three owner fields is filled. A row with none of the four gives an empty string.
QString firmOwnerId(const QJsonObject& firm)
{
    return supervisorText(firm, {QStringLiteral("vlasnik_id"), QStringLiteral("vlasnik"), QStringLiteral("owner_user_id"),
                                               QStringLiteral("user_id")});
}

// Joins the filled parts into one line. A user with user_id 12, naziv "A", no address, mesto "Niš"
// and pib "100" gives "12 · A · Niš · PIB: 100".
QString ownerSummary(const QJsonObject& user)
{
    QStringList parts{supervisorText(user, {QStringLiteral("user_id"), QStringLiteral("id")}),
                      supervisorText(user, {QStringLiteral("naziv"), QStringLiteral("name"), QStringLiteral("fullname"),
                                                          QStringLiteral("user_name")}),
                      supervisorText(user, {QStringLiteral("adresa"), QStringLiteral("address")}),
                      supervisorText(user, {QStringLiteral("mesto"), QStringLiteral("city")})};
    const QString pib = rowValue(user, QStringLiteral("pib"));
    if (!pib.isEmpty())
        parts.append(QStringLiteral("PIB: ") + pib);
    // Empty parts go before the join, otherwise a missing address would leave two separators side
    // by side. An empty string equals QString(), so both kinds are removed.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

// The main window's width less 100 within 280..960, its height less 240 within 180..620.
void SupervisorFirmDialog::followMainWindow()
{
    // Without a parent the size 1280 x 900 is assumed, which meets both upper limits: 1180 becomes
    // 960 and 660 becomes 620. A window of 800 x 600 gives a width of 700 and a minimum height of
    // 360. The width is fixed, while the height is only a lower bound and the card may grow beyond
    // it.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize main = window ? window->size() : QSize(1280, 900);
    setFixedWidth(std::clamp(main.width() - 100, 280, 960));
    setMinimumHeight(std::clamp(main.height() - 240, 180, 620));
}

bool SupervisorFirmDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only a resize of the window that holds the parent matters. The event is passed on
    // afterwards, so the window still handles its own resize.
    if (event->type() == QEvent::Resize && parentWidget() && watched == parentWidget()->window())
        followMainWindow();
    return QFrame::eventFilter(watched, event);
}

// Builds the frame and the operators page; the other three pages are made by showTab() when first
// shown. The firm, the operators and the links are taken over as they are at opening, and later
// changes made in the card are applied to these copies.
SupervisorFirmDialog::SupervisorFirmDialog(server::ApiClient api, QString token, QString userId, QJsonObject firm,
                                           QList<SupervisorOperRow*> operators, const QList<QJsonObject>& links,
                                           QString allowedApl, QString ownerApl, SupervisorFirmTabs firmTabs, ZuvDialogSurface* surface,
                                           QWidget* parent)
    : QFrame(parent)
    , m_api(std::move(api))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_firm(std::move(firm))
    , m_allowedApl(std::move(allowedApl))
    , m_ownerApl(std::move(ownerApl))
    , m_tabs(std::move(firmTabs))
    , m_surface(surface)
{
    // The rows are kept as guarded pointers, since the card does not own them: one deleted
    // elsewhere reads as null, and the loops over m_operators test for that.
    for (SupervisorOperRow* r : operators)
        m_operators.append(r);
    // Only this firm's links are kept, so the later searches in m_links compare the operator's ID
    // alone.
    for (const QJsonObject& l : links) {
        if (rowValue(l, QStringLiteral("firm_id")) == firmId())
            m_links.append(l);
    }
    setObjectName(QStringLiteral("supervisorFirmDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The card follows the main window, also as it is resized while the card is open.
    followMainWindow();
    // The filter sits on the window, not on the card, because the resize event goes to the window.
    // Qt drops the filter by itself when either object is destroyed.
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr)
        window->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Firma ") + shownFirmId() + (firmName().isEmpty() ? QString() : QStringLiteral(" - ") + firmName()), this);
    title->setObjectName(QStringLiteral("firmDialogTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    // The tab selector stands 14 below the title: the layout's own spacing counts towards it.
    layout->addSpacing(std::max(0, 14 - layout->spacing()));
    // The tabs, "Osnovni podaci" first and shown at opening; their pages in the order 0 operators,
    // 1 database, 2 API, 3 basic data.
    auto* tabs = new QHBoxLayout;
    // The position in this array is the order on screen; the number is the index used by
    // m_tabButtons, m_tabPages, names and showTab(). The first button on screen therefore has
    // index 3 and the object name "firmTabBasic".
    const std::tuple<int, const char*, ZuvIcon> order[] = {{3, "Osnovni podaci", ZuvIcon::Business},
                                                           {0, "Operateri", ZuvIcon::People},
                                                           {1, "Baza podataka", ZuvIcon::Storage},
                                                           {2, "API - za druge aplikacije", ZuvIcon::Key}};
    const char* names[] = {"firmTabOperators", "firmTabDatabase", "firmTabApi", "firmTabBasic"};
    for (const auto& [index, label, icon] : order) {
        auto* b = new QPushButton(zuvIcon(icon), QString::fromUtf8(label), this);
        b->setObjectName(QString::fromLatin1(names[index]));
        b->setCheckable(true);
        // Auto-exclusive buttons with the same parent uncheck one another, so setChecked() on one
        // in showTab() is enough to move the mark.
        b->setAutoExclusive(true);
        tabs->addWidget(b);
        m_tabButtons[index] = b;
        connect(b, &QPushButton::clicked, this, [this, index = index] { showTab(index); });
    }
    m_tabOperators = m_tabButtons[0];
    m_tabDatabase = m_tabButtons[1];
    tabs->addStretch();
    layout->addLayout(tabs);
    m_pages = new QStackedWidget(this);
    auto* operatorsPage = new QWidget(m_pages);
    auto* pageLayout = new QVBoxLayout(operatorsPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(operatorsPage);
    // This page exists from the start because refresh() works on its widgets whichever tab is
    // shown.
    m_tabPages[0] = operatorsPage;
    layout->addWidget(m_pages, 1);
    // Right-aligned, wrapping when narrow.
    ZuvFlowLayout* bar = ZuvFlowLayout::inNewBox(operatorsPage, 8);
    bar->setLineAlignment(Qt::AlignRight);
    m_add = new QPushButton(zuvIcon(ZuvIcon::PersonAdd), QStringLiteral("Dodaj operatera"), this);
    m_addAll = new QPushButton(zuvIcon(ZuvIcon::GroupAdd), QStringLiteral("Dodaj sve operatere"), this);
    m_deleteAll = new QPushButton(zuvIcon(ZuvIcon::GroupRemove, QColor(0xb3, 0x26, 0x1e)), QStringLiteral("Obriši sve operatere"), this);
    m_add->setObjectName(QStringLiteral("firmAddOperator"));
    m_addAll->setObjectName(QStringLiteral("firmAddAllOperators"));
    m_deleteAll->setObjectName(QStringLiteral("firmDeleteAllOperators"));
    for (QPushButton* b : {m_add, m_addAll, m_deleteAll})
        bar->addWidget(b);
    pageLayout->addWidget(bar->parentWidget());
    connect(m_add, &QPushButton::clicked, this, [this] {
        QCoro::Task<> adding = chooseAndAddOperator();
        Q_UNUSED(adding);
    });
    connect(m_addAll, &QPushButton::clicked, this, [this] {
        QCoro::Task<> adding = addAllOperators();
        Q_UNUSED(adding);
    });
    connect(m_deleteAll, &QPushButton::clicked, this, [this] {
        QCoro::Task<> removing = deleteAllOperators();
        Q_UNUSED(removing);
    });
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("firmError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: 600;"));
    pageLayout->addWidget(m_errorLabel);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("firmMessage"));
    pageLayout->addWidget(m_messageLabel);
    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("firm-operators-table"));
    pageLayout->addWidget(m_grid, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setObjectName(QStringLiteral("firmClose"));
    bottom->addWidget(m_close);
    layout->addLayout(bottom);
    connect(m_close, &QPushButton::clicked, this, [this] {
        // The result tells the caller whether anything was written. While locked() holds, the card
        // stays open.
        if (!locked() && m_surface)
            m_surface->finish(m_changed);
    });
    // These two calls come last, as they use what was built above: showTab() needs the stack, the
    // tab buttons, the grid and m_close, and refresh() needs the grid, the labels and the buttons.
    showTab(3);
    refresh();
}

// The ID that links are compared by and calls are keyed by; shownFirmId() serves the texts on
// screen and may not be used as a key.
QString SupervisorFirmDialog::firmId() const { return rowValue(m_firm, QStringLiteral("firm_id")); }
QString SupervisorFirmDialog::shownFirmId() const { return server::CustomerServerConnection::shownFirmId(m_firm); }
QString SupervisorFirmDialog::firmName() const { return rowValue(m_firm, QStringLiteral("naziv")); }

// Joins the links with the known operators. An operator with two links appears once, and a link
// whose operator is not in m_operators gives no row. The IDs are compared as text, so "10" sorts
// before "9".
QList<SupervisorOperRow*> SupervisorFirmDialog::linkedOperators() const
{
    QSet<QString> ids;
    for (const QJsonObject& l : m_links) {
        if (!rowValue(l, QStringLiteral("oper_id")).isEmpty())
            ids.insert(rowValue(l, QStringLiteral("oper_id")));
    }
    QList<SupervisorOperRow*> out;
    for (const QPointer<SupervisorOperRow>& r : m_operators) {
        if (r && ids.contains(r->operId))
            out.append(r);
    }
    std::sort(out.begin(), out.end(), [](const SupervisorOperRow* a, const SupervisorOperRow* b) { return a->operId < b->operId; });
    return out;
}

// The known operators less the linked ones, in the same text order. It is worked out anew at each
// call, so an operator becomes available again as soon as the link is forgotten.
QList<SupervisorOperRow*> SupervisorFirmDialog::remainingOperators() const
{
    const QList<SupervisorOperRow*> linked = linkedOperators();
    QList<SupervisorOperRow*> out;
    for (const QPointer<SupervisorOperRow>& r : m_operators) {
        if (r && !linked.contains(r.data()))
            out.append(r);
    }
    std::sort(out.begin(), out.end(), [](const SupervisorOperRow* a, const SupervisorOperRow* b) { return a->operId < b->operId; });
    return out;
}

// Removes each link of the operator, not just the first, so linkedOperators() no longer finds the
// operator afterwards.
void SupervisorFirmDialog::forgetLinksOf(const QString& operId)
{
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                 [&](const QJsonObject& l) { return rowValue(l, QStringLiteral("oper_id")) == operId; }),
                  m_links.end());
}

// Returns a copy of the operator's first link; changing it does not change m_links.
std::optional<QJsonObject> SupervisorFirmDialog::linkOf(const QString& operId) const
{
    for (const QJsonObject& l : m_links) {
        if (rowValue(l, QStringLiteral("oper_id")) == operId)
            return l;
    }
    return std::nullopt;
}

// Rebuilds the grid from m_links and sets texts and enabled states from the fields. It changes
// none of the card's data, so it can be called whenever something changed, and has to be called
// after m_busy, m_error, m_message or m_links did.
void SupervisorFirmDialog::refresh()
{
    const QList<SupervisorOperRow*> linked = linkedOperators();
    const auto column = apps_detail::viewColumn;
    QPointer<SupervisorFirmDialog> self(this);
    // Shared by the click on the name and by the activation of a row. It does not test m_busy,
    // because editOperatorRights() does so itself.
    const auto editRights = [self](const QString& operId) {
        if (!self)
            return;
        QCoro::Task<> editing = self->editOperatorRights(operId);
        Q_UNUSED(editing);
    };
    ZuvTableConfig config;
    ZuvTableColumn name = column("name", "Ime operatera", 280);
    // A click on the name opens the operator's rights in this firm.
    name.onTap = [editRights](const ZuvTableRow& row) { editRights(row.value(QStringLiteral("oper_id")).toString()); };
    ZuvTableColumn action = column("action", "Akcija", 80);
    // The rows built below carry no "action" value: the cell is drawn as a 20 x 20 icon in its
    // middle, and its text comes from the display and tooltip functions.
    action.cellPainter = [](QPainter* painter, const QRect& cell, const ZuvTableRow&) {
        QRect mark(0, 0, 20, 20);
        mark.moveCenter(cell.center());
        zuvIcon(ZuvIcon::LinkOff, QColor(0xb3, 0x26, 0x1e)).paint(painter, mark);
    };
    action.display = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("Obriši operatera")); };
    action.tooltip = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("Obriši operatera")); };
    action.onTap = [self](const ZuvTableRow& row) {
        if (!self || self->m_busy)
            return;
        // The operator is searched by ID at the time of the click, so the row captured by the grid
        // never has to hold a pointer that could have become stale.
        for (SupervisorOperRow* linkedRow : self->linkedOperators()) {
            if (linkedRow->operId == row.value(QStringLiteral("oper_id")).toString()) {
                QCoro::Task<> removing = self->deleteOperator(linkedRow);
                Q_UNUSED(removing);
            }
        }
    };
    config.columns = {column("oper_id", "ID", 65), name, column("apl", "APL", 135), column("readonly", "Samo pregled", 140), action};
    // A view of the links: the buttons above and the rights dialog change them, not the grid.
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.readOnlyMessage = QStringLiteral("Pregled nije editor.");
    QList<ZuvTableRow> rows;
    for (const SupervisorOperRow* r : linked) {
        const QJsonObject link = linkOf(r->operId).value_or(QJsonObject());
        ZuvTableRow row;
        row.insert(QStringLiteral("oper_id"), r->operId);
        row.insert(QStringLiteral("name"), nameOf(*r));
        row.insert(QStringLiteral("apl"), rowValue(link, QStringLiteral("apl")));
        row.insert(QStringLiteral("readonly"), linkBool(link.value(QStringLiteral("readonly"))) ? QStringLiteral("DA") : QStringLiteral("NE"));
        rows.append(row);
    }
    ZuvTableParams params;
    params.editable = false;
    // Keeps the selection near its place when rows disappear: index 4 with three rows left becomes
    // 2. With no rows the upper bound would be -1; the inner max lifts it to 0, since std::clamp
    // requires a lower bound not above the upper one.
    params.selectedIndex = std::clamp(m_grid->selectedIndex(), 0, std::max(0, static_cast<int>(rows.size()) - 1));
    // Enter, and a double click outside the name and action cells, open the rights.
    params.onActivate = [self, editRights](int at) {
        // The index counts the rows as displayed, so the row is read from the grid and not from
        // the list built above.
        if (self && at >= 0 && at < self->m_grid->displayedCount())
            editRights(self->m_grid->displayedRow(at).value(QStringLiteral("oper_id")).toString());
    };
    m_grid->build(rows, config, params);
    m_grid->setEnabled(!m_busy);
    // Stays enabled when no operator remains, unlike the button for all of them:
    // chooseAndAddOperator() then answers with a message.
    m_add->setEnabled(!m_busy);
    m_addAll->setEnabled(!m_busy && !remainingOperators().isEmpty());
    m_deleteAll->setEnabled(!m_busy && !linked.isEmpty());
    // The operators' own controls wait for m_busy. Closing the card and changing the tab depend on
    // locked(), which the busy reports of the other pages are meant to reach through refresh().
    m_close->setEnabled(!locked());
    for (QPushButton* b : m_tabButtons)
        b->setEnabled(!locked());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_messageLabel->setText(m_message);
    m_messageLabel->setVisible(!m_message.isEmpty());
}

QCoro::Task<bool> SupervisorFirmDialog::confirm(QString title, QString text, QString yes)
{
    // Both questions delete: "Odustani" is marked first, so a quick Enter keeps the links.
    return supervisorConfirm(this, QStringLiteral("firmQuestion"), title, text, QStringLiteral("Odustani"), yes, true);
}

// Offers the operators not yet linked and adds the chosen one. Nothing is marked busy while the
// picker is open; addOperator() checks again and sets the flag itself.
QCoro::Task<> SupervisorFirmDialog::chooseAndAddOperator()
{
    if (m_busy)
        co_return;
    const QList<SupervisorOperRow*> remaining = remainingOperators();
    if (remaining.isEmpty()) {
        m_message = QStringLiteral("Svi operateri su već povezani sa firmom.");
        refresh();
        QPointer<SupervisorFirmDialog> self(this);
        // The message goes away after four seconds. It is shown only through refresh(), hence the
        // call both after setting and after clearing it. With the card as context, the timer does
        // not fire once the card is destroyed.
        QTimer::singleShot(4000, this, [self] {
            if (self) {
                self->m_message.clear();
                self->refresh();
            }
        });
        co_return;
    }
    QStringList options;
    // Runs parallel to options, so the picker's row number finds the operator. The guarded
    // pointers matter because an operator may be deleted while the picker is open.
    QList<QPointer<SupervisorOperRow>> rows;
    for (SupervisorOperRow* r : remaining) {
        options.append(r->operId + QStringLiteral(" - ") + nameOf(*r));
        rows.append(r);
    }
    QPointer<SupervisorFirmDialog> self(this);
    ZuvDialogSurface* picker = showSupervisorDialog(this, [options](ZuvDialogSurface* s) { return new OperatorPicker(options, s); });
    QCoro::Task<QVariant> choosing = zuvDialogResult(picker);
    const QVariant chosen = co_await choosing;
    // Validity is tested before toInt(): an invalid QVariant converts to 0, which would add the
    // first operator after a cancelled choice.
    if (!self || !chosen.isValid())
        co_return;
    const int at = chosen.toInt();
    if (at < 0 || at >= rows.size() || !rows[at])
        co_return;
    QCoro::Task<> adding = addOperator(rows[at]);
    co_await adding;
}

// Writes one link and adds it to m_links only after the call succeeded. An error leaves the list
// as it was and shows the text; the previous error is cleared at the start.
QCoro::Task<> SupervisorFirmDialog::addOperator(SupervisorOperRow* row)
{
    if (m_busy || !row)
        co_return;
    QPointer<SupervisorFirmDialog> self(this);
    m_busy = true;
    m_error.clear();
    refresh();
    // The whole row is built before the await, so the operator's object is not read after it and
    // may disappear during the call. Its letters pass through filterAllowedApl() with those
    // allowed for this supervisor.
    const QJsonObject link = newOperatorLinkRow(m_userId, firmId(), row->operId, filterAllowedApl(row->apl, m_allowedApl), row->readonly,
                                                boolFromValue(m_firm.value(QStringLiteral("db_has_year"))));
    QCoro::Task<QString> calling = supervisorCall(m_api.adminTableSave({}, link, QStringLiteral("nvx_olink"), m_token));
    const QString failure = co_await calling;
    if (!self)
        co_return;
    if (!failure.isEmpty())
        m_error = failure;
    else {
        m_links.append(link);
        m_changed = true;
    }
    // The flag is cleared before refresh(), which reads it; the other way round the buttons would
    // stay disabled.
    m_busy = false;
    refresh();
}

QCoro::Task<> SupervisorFirmDialog::addAllOperators()
{
    const QList<SupervisorOperRow*> remaining = remainingOperators();
    if (m_busy || remaining.isEmpty())
        co_return;
    QPointer<SupervisorFirmDialog> self(this);
    m_busy = true;
    m_error.clear();
    refresh();
    const bool hasYear = boolFromValue(m_firm.value(QStringLiteral("db_has_year")));
    // The loop awaits once per operator, so any of them may be deleted between two calls. Such a
    // one reads as null and is skipped.
    QList<QPointer<SupervisorOperRow>> rows(remaining.begin(), remaining.end());
    for (const QPointer<SupervisorOperRow>& row : rows) {
        if (!row)
            continue;
        const QJsonObject link = newOperatorLinkRow(m_userId, firmId(), row->operId, filterAllowedApl(row->apl, m_allowedApl),
                                                    row->readonly, hasYear);
        QCoro::Task<QString> calling = supervisorCall(m_api.adminTableSave({}, link, QStringLiteral("nvx_olink"), m_token));
        const QString failure = co_await calling;
        // Returning without clearing m_busy is right here: the card that held the flag no longer
        // exists.
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            m_error = failure;
            // The first failure ends the run. If the third of five fails, two links stay written
            // and listed, the last two are not tried and the error is shown; pressing the button
            // again goes on with the three that remain.
            break;
        }
        // Every link written counts, also when a later one fails: the console reloads what is there.
        m_links.append(link);
        m_changed = true;
    }
    m_busy = false;
    refresh();
}

QCoro::Task<> SupervisorFirmDialog::deleteOperator(SupervisorOperRow* row)
{
    if (m_busy || !row)
        co_return;
    QPointer<SupervisorFirmDialog> self(this);
    // Copied before the question, because the operator's object may be gone by the time it is
    // answered.
    const QString operId = row->operId;
    QCoro::Task<bool> asking = confirm(QStringLiteral("Obriši operatera"),
                                       QStringLiteral("Ukloniti operatera ") + operId + QStringLiteral(" iz firme ") + shownFirmId() + u'?',
                                       QStringLiteral("Obriši"));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    // Busy only from the yes onwards, so a no leaves no state to restore.
    m_busy = true;
    m_error.clear();
    refresh();
    // A link is identified by user, firm and operator together; with the same operator linked to
    // other firms, only the link to this one is named here.
    QCoro::Task<QString> calling = supervisorCall(m_api.adminTableDelete(QJsonObject{{"user_id", m_userId}, {"firm_id", firmId()}, {"oper_id", operId}}, m_token));
    const QString failure = co_await calling;
    if (!self)
        co_return;
    if (!failure.isEmpty())
        m_error = failure;
    else {
        forgetLinksOf(operId);
        m_changed = true;
    }
    m_busy = false;
    refresh();
}

// Goes through the links rather than the operators, so a link whose operator is not among
// m_operators is deleted as well. The calls run one after another, and the first failure stops
// them.
QCoro::Task<> SupervisorFirmDialog::deleteAllOperators()
{
    if (m_busy || m_links.isEmpty())
        co_return;
    QPointer<SupervisorFirmDialog> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("Obriši sve operatere"),
                                       QStringLiteral("Ukloniti sve operatere iz firme ") + firmId()
                                           + (firmName().isEmpty() ? QString() : QStringLiteral(" - ") + firmName()) + u'?',
                                       QStringLiteral("Obriši sve"));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    m_busy = true;
    m_error.clear();
    refresh();
    // The loop walks a copy because forgetLinksOf() erases from m_links inside it, which would
    // invalidate the iterators of a loop over m_links itself.
    const QList<QJsonObject> copy = m_links;
    bool failed = false;
    for (const QJsonObject& link : copy) {
        const QString operId = rowValue(link, QStringLiteral("oper_id"));
        if (operId.isEmpty())
            continue;
        QCoro::Task<QString> calling =
            supervisorCall(m_api.adminTableDelete(QJsonObject{{"user_id", m_userId}, {"firm_id", firmId()}, {"oper_id", operId}}, m_token));
        const QString failure = co_await calling;
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            m_error = failure;
            failed = true;
            break;
        }
        // What was removed is gone whatever follows: the grid and the console show it so.
        forgetLinksOf(operId);
        m_changed = true;
    }
    // After a run without failure the card's list is emptied, including entries without an oper_id
    // that the loop passed over. After a failure the links not yet removed stay listed.
    if (!failed)
        m_links.clear();
    m_busy = false;
    refresh();
}

// Opens the rights of one linked operator. The dialog writes to the server itself; what comes back
// here is only used to bring the card's copy of the link up to date.
QCoro::Task<> SupervisorFirmDialog::editOperatorRights(QString operId)
{
    // m_editing allows one rights dialog at a time, so a second click or activation before the
    // first dialog closes has no effect. It is set further down without any await in between, so
    // two calls cannot both pass this test.
    if (m_busy || m_editing)
        co_return;
    SupervisorOperRow* row = nullptr;
    for (const QPointer<SupervisorOperRow>& r : m_operators) {
        if (r && r->operId == operId)
            row = r;
    }
    const std::optional<QJsonObject> link = linkOf(operId);
    if (!row || !link)
        co_return;
    const QString linkApl = rowValue(*link, QStringLiteral("apl"));
    const QString merged = mergeManagedApl(row->sourceApl, row->apl);
    QList<SupervisorAppDef> offered;
    for (const SupervisorAppDef& app : supervisorApps()) {
        // An application is offered only if both the owner's letters and the operator's merged
        // letters contain it. With "RF" for the owner and only F for the operator, R is not
        // offered.
        if (m_ownerApl.contains(app.letter) && merged.contains(app.letter))
            offered.append(app);
    }
    QString ticked;
    for (const SupervisorAppDef& app : offered) {
        // Only offered letters can be ticked. A letter of the link that is not offered is left out
        // here, but reaches the dialog in linkApl, which is passed whole.
        if (linkApl.contains(app.letter))
            ticked += app.letter;
    }
    // The link's own values are used unconverted, so the key keeps their JSON types. Only a link
    // without a user_id takes the supervisor's ID instead.
    const QJsonObject key{{"user_id", rowValue(*link, QStringLiteral("user_id")).isEmpty() ? m_userId : link->value(QStringLiteral("user_id"))},
                          {"firm_id", link->value(QStringLiteral("firm_id"))},
                          {"oper_id", link->value(QStringLiteral("oper_id"))}};
    const QString title = QStringLiteral("Prava operatera — ") + nameOf(*row);
    const QString firmLine = QStringLiteral("Firma ") + shownFirmId() + QStringLiteral(" — ") + firmName();
    const bool readonly = linkBool(link->value(QStringLiteral("readonly")));
    QPointer<SupervisorFirmDialog> self(this);
    m_editing = true;
    // Copied into locals so that the builder below captures values and not the card.
    const server::ApiClient api = m_api;
    const QString token = m_token;
    ZuvDialogSurface* dialog = showSupervisorDialog(
        this,
        [=](ZuvDialogSurface* s) { return new LinkRightsDialog(api, token, key, title, firmLine, offered, ticked, linkApl, readonly, s); },
        false);
    QCoro::Task<QVariant> closing = zuvDialogResult(dialog);
    const QVariant values = co_await closing;
    if (!self)
        co_return;
    m_editing = false;
    // A valid result means the dialog has already saved; after cancelling it is invalid and the
    // link stays as it was.
    if (values.isValid()) {
        const QJsonObject written = values.toJsonObject();
        for (QJsonObject& l : m_links) {
            // Updates the first link of the operator, the same one linkOf() gave to the dialog.
            if (rowValue(l, QStringLiteral("oper_id")) == operId) {
                for (auto it = written.begin(); it != written.end(); ++it)
                    l.insert(it.key(), it.value());
                break;
            }
        }
        m_changed = true;
    }
    refresh();
}

// Moves "Zatvori" behind the last widget of the page in the Tab order.
void SupervisorFirmDialog::keepCloseAfter(QWidget* page)
{
    // A page made later joins the end of the focus chain, after "Zatvori"; Tab reads the page first.
    QWidget* last = nullptr;
    // The focus chain is a ring, so the walk starts after "Zatvori" and ends on coming back to it.
    // The last hit is the page's final widget in the order; if none is found, the order stays
    // unchanged.
    for (QWidget* w = m_close->nextInFocusChain(); w && w != m_close; w = w->nextInFocusChain()) {
        if (page == w || page->isAncestorOf(w))
            last = w;
    }
    if (last)
        setTabOrder(last, m_close);
}

// Shows a tab, building its page on the first visit and reusing it afterwards, so a page keeps its
// state when the user moves between tabs. The request is ignored while locked() holds and for an
// index outside 0..3.
void SupervisorFirmDialog::showTab(int tab)
{
    if (locked() || tab < 0 || tab > 3)
        return;
    // The comparison says whether the firm belongs to the user. It looks at vlasnik_id alone,
    // without the other keys that firmOwnerId() tries.
    const SupervisorFirmContext context{m_api, m_token, m_userId, m_firm, rowValue(m_firm, QStringLiteral("vlasnik_id")) == m_userId.trimmed(),
                                        m_ownerApl};
    if (!m_tabPages[tab]) {
        QWidget* page = nullptr;
        if (tab == 1) {
            // The letters managed for the supervisor offer the transfers: R goods, F finance. The
            // console has already put the default in place of a missing value; an empty set offers none.
            m_databasePanel = new SupervisorFirmDatabasePanel(m_api, m_api.baseUrl(), m_token, m_firm, m_allowedApl, [this](bool busy) {
                // Stored in the card and followed by refresh(), so that the buttons depending on
                // locked() are set again at the start and at the end of the panel's work.
                m_databaseBusy = busy;
                refresh();
            }, m_pages);
            m_databasePanel->setObjectName(QStringLiteral("database-") + firmId());
            page = m_databasePanel;
        } else {
            const SupervisorFirmTab kind = tab == 2 ? SupervisorFirmTab::Api : SupervisorFirmTab::BasicData;
            QPointer<SupervisorFirmDialog> self(this);
            const auto busy = [self, tab](bool on) {
                // The page may report after the card is gone, so the callback goes through a
                // guarded pointer. Each of the two pages has its own flag, and one finishing does
                // not clear the other's.
                if (!self)
                    return;
                (tab == 2 ? self->m_apiBusy : self->m_basicBusy) = on;
                self->refresh();
            };
            const auto changed = [self](const QJsonObject& fields) {
                if (!self)
                    return;
                // Fields the page reports are merged into the card's firm and the rest stay. Texts
                // and pages made later read the new values, and closing the card reports a change.
                for (auto it = fields.begin(); it != fields.end(); ++it)
                    self->m_firm.insert(it.key(), it.value());
                self->m_changed = true;
            };
            // A kind without an entry gives an empty builder, which tests false and leads to the
            // text about the missing service.
            if (const SupervisorFirmTabBuilder build = m_tabs.value(kind)) {
                page = build(m_pages, context, busy, changed);
            } else {
                // The console was opened without the part that builds this tab.
                const QString service = tab == 2 ? QStringLiteral("SupervisorFirmTabs.api") : QStringLiteral("SupervisorFirmTabs.basicData");
                auto* missing = new QLabel(ZuvServices::missing(this, service).message(), m_pages);
                missing->setWordWrap(true);
                page = missing;
            }
            // A builder may also return null. A label takes the page's place, as the lines below
            // use the pointer without testing it.
            if (!page)
                page = new QLabel(QStringLiteral("Nije dostupno u ovoj verziji."), m_pages);
            page->setObjectName((tab == 2 ? QStringLiteral("api-") : QStringLiteral("basic-")) + rowValue(m_firm, QStringLiteral("firm_id")));
        }
        m_pages->addWidget(page);
        // Pages are added in the order of their first visit, so a page's position in the stack is
        // not its tab number. They are therefore kept by tab here and shown through
        // setCurrentWidget().
        m_tabPages[tab] = page;
        keepCloseAfter(page);
    }
    // Set before the timer below, which reads m_tab when it runs. After two quick changes both
    // timers thus settle on the tab chosen last.
    m_tab = tab;
    m_tabButtons[tab]->setChecked(true);
    // The four tabs are one stop of Tab, the one shown; the arrows choose another. Set after the
    // key that chose it is done: a button of the group that takes the focus makes itself the stop.
    QTimer::singleShot(0, this, [this] {
        for (QPushButton* b : m_tabButtons)
            b->setFocusPolicy(b == m_tabButtons[m_tab] ? Qt::StrongFocus : Qt::ClickFocus);
    });
    m_pages->setCurrentWidget(m_tabPages[tab]);
    // The keyboard starts in the page: the operators' grid, else the chosen tab's button.
    QWidget* focus = tab == 0 ? static_cast<QWidget*>(m_grid) : m_tabButtons[tab];
    // Put off to the event loop, as the constructor calls showTab() before the card is on screen.
    // The target widget is the timer's context, so nothing runs if it is destroyed first.
    QTimer::singleShot(0, focus, [focus] { focus->setFocus(Qt::OtherFocusReason); });
}

void SupervisorFirmDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc closes like "Zatvori", with the same result. While locked() holds the key is consumed
    // without effect.
    if (event->key() == Qt::Key_Escape) {
        if (!locked() && m_surface)
            m_surface->finish(m_changed);
        return;
    }
    QFrame::keyPressEvent(event);
}

// Opens the card and waits for it to close; true means something was written and the caller's data
// is out of date. The arguments are taken by value, so they live in the coroutine for as long as
// it is suspended.
QCoro::Task<bool> showSupervisorFirmDialog(QWidget* context, server::ApiClient api, QString token, QString userId, QJsonObject firm,
                                           QList<SupervisorOperRow*> operators, QList<QJsonObject> links, QString allowedApl,
                                           QString ownerApl, SupervisorFirmTabs tabs)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context,
        [=](ZuvDialogSurface* s) {
            // The surface is passed twice: once to be finished with the result, and once as the
            // parent, through which the card finds the window whose size it follows.
            return new SupervisorFirmDialog(api, token, userId, firm, operators, links, allowedApl, ownerApl, tabs, s, s);
        },
        false, QStringLiteral("table.firm_operators"));
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    // Closing without a value converts to false, which reads as nothing changed.
    co_return result.toBool();
}

} // namespace zuv::admin
