/*
 * Edits one firm's settings in a tabbed dialog and manages which operators are linked to that
 * firm. load() reads the firm row, the owner's APL, the operators and the links from the server,
 * in that order, because later steps use earlier results. Form edits stay local until save()
 * compares them with m_firm, while link changes are written right away and the links are then read
 * again. m_loading and m_saving keep one operation from starting inside another, and refresh()
 * must follow a change of these flags or of m_error for the widgets to show it. The waiting work
 * runs in coroutines that hold a QPointer to the dialog and test it after a wait before they touch
 * a member.
 */
#include "admin/company/firm_settings_dialog.h"
#include "ui/widgets/zuv_clear_action.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_ruled_item_delegate.h"

#include "admin/company/company_settings_data.h"
#include "admin/company/firm_basic_data_form.h"
#include "admin/company/forbidden_list_dialog.h"
#include "admin/company/operator_link_editor.h"
#include "admin/company/operator_permissions_report.h"
#include "admin/company/zuv_import_dialog.h"
#include "platform/zuv_async.h"
#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_console.h"
#include "app/session/login_http.h"
#include "app/session/zuv_firm_identity.h"
#include "goods/operations/rob_document_links.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_button_style.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zuv::admin {

namespace {

// Ids and texts are trimmed on every read through here, so an id padded with spaces in one table
// still matches the same id in another.
QString s(const QJsonObject& row, const char* key) { return firmRawText(row.value(QLatin1StringView(key))).trimmed(); }

// Orders by the text of the id, not by its number, so "10" comes before "9". Rows with equal ids
// keep the order in which the server sent them, because the sort is stable.
void sortByOperId(QList<QJsonObject>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) { return s(a, "oper_id") < s(b, "oper_id"); });
}

QString failureOf(const std::exception_ptr& failure) { return firmCleanError(cleanErrorMessage(failure)); }

// A question of the tab, answered by keys as well: "Ne" / "Da"; true only for yes.
QCoro::Task<bool> confirm(QWidget* context, QString objectName, QString title, QString text)
{
    return ZuvConfirmDialog::askTitled(context, std::move(objectName), std::move(title), std::move(text));
}

// Starts hidden. The constructor puts these labels into m_errorLabels, and refresh() writes the
// same m_error into all of them, so the message is seen on whichever of those tabs is open.
QLabel* errorLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("firmSettingsError"));
    label->setStyleSheet(QStringLiteral("color: #b3261e;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// The firm's form scrolls with its own bar in a gutter at the right, as the settings panels do.
QWidget* scrolled(QWidget* content, QWidget* parent)
{
    auto* pane = new ZuvParameterScrollPane(content, 24, 12, false, parent);
    // Tab stops at the fields inside, which the area scrolls into sight, not at the area itself.
    pane->scrollArea()->setFocusPolicy(Qt::NoFocus);
    return pane;
}

// "Izbor operatera": the free operators, searched by any of their values; Enter or a click chooses.
class OperatorPicker : public QFrame
{
public:
    // Keeps its own copy of the operators, since the list items carry indexes into it. The surface
    // is finished with the chosen operator as a JSON object; addOneOperator() goes on only when
    // the result is a valid value.
    OperatorPicker(QList<QJsonObject> operators, ZuvDialogSurface* surface)
        : m_operators(std::move(operators))
        , m_surface(surface)
    {
        setObjectName(QStringLiteral("operatorPicker"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        setFixedSize(int(responsiveDialogWidth(surface, 760)), int(responsiveDialogHeight(surface, 480)));
        auto* column = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Izbor operatera"), this);
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        column->addWidget(title);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("operatorSearch"));
        m_search->setPlaceholderText(QStringLiteral("Pretraga operatera"));
        zuvAddClearAction(m_search);
        m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
        column->addWidget(m_search);
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("operatorChoices"));
        // A thin rule between the operators.
        m_list->setItemDelegate(new ZuvRuledItemDelegate(m_list));
        column->addWidget(m_list, 1);
        m_empty = new QLabel(QStringLiteral("Nema slobodnih operatera za dodavanje."), this);
        m_empty->setAlignment(Qt::AlignCenter);
        column->addWidget(m_empty);
        auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(cancel);
        column->addLayout(row);
        connect(cancel, &QPushButton::clicked, this, [this] { m_surface->finish(); });
        connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(item); });
        connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(item); });
        // Fills the list for the empty query, so all the operators are there before the first key
        // is typed.
        filter();
        zuvSetInitialFocus(m_search);
    }

protected:
    // Gets the keys that the focused child leaves unhandled. A line edit passes on Enter and the
    // vertical arrows, which is how the search field can drive the list without losing the focus
    // while the user types.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            m_surface->finish();
            return;
        }
        // filter() makes the first match current, so typing a few letters and pressing Enter takes
        // the top hit without going into the list.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_list->currentItem()) {
            choose(m_list->currentItem());
            return;
        }
        // The first arrow key moves the focus into the list and takes a step at once. With three
        // matches and row 0 current, Down lands on row 1; from then on the list handles the arrows
        // itself.
        if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && m_search->hasFocus()) {
            m_list->setFocus();
            m_list->setCurrentRow(qBound(0, m_list->currentRow() + (event->key() == Qt::Key_Down ? 1 : -1), m_list->count() - 1));
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Rebuilds the list from m_operators on each change of the text. The query is matched as a
    // part of any value in the row, ignoring case, so an operator can be found by a value that the
    // item does not display. An empty query matches all.
    void filter()
    {
        const QString query = m_search->text().trimmed().toLower();
        m_list->clear();
        for (int i = 0; i < m_operators.size(); ++i) {
            const QJsonObject& o = m_operators[i];
            bool hit = query.isEmpty();
            for (auto it = o.begin(); !hit && it != o.end(); ++it)
                hit = firmRawText(it.value()).trimmed().toLower().contains(query);
            if (!hit)
                continue;
            // The same truth reader as the tab's, so a "D" shows as it is linked.
            const bool readonly = firmAsBool(o.value(QStringLiteral("readonly")));
            auto* item = new QListWidgetItem(s(o, "oper_id") + QStringLiteral("  ") + s(o, "fullname") + u'\n'
                                                 + QStringLiteral("USER_NAME: ") + s(o, "user_name") + QStringLiteral("   EMAIL: ")
                                                 + s(o, "email") + QStringLiteral("   APL: ") + s(o, "apl")
                                                 + QStringLiteral("   READONLY: ") + (readonly ? QStringLiteral("DA") : QStringLiteral("NE")),
                                             m_list);
            // The item remembers the operator's place in m_operators, not its row in the list. If
            // a search leaves only operators 0 and 3, the second item is at row 1 but carries 3,
            // and choose() reads 3.
            item->setData(Qt::UserRole, i);
        }
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
        // The list and the "no operators" label take turns. The label also appears when a search
        // matches nothing, not just when there was nobody to offer.
        m_list->setVisible(m_list->count() > 0);
        m_empty->setVisible(m_list->count() == 0);
    }
    void choose(QListWidgetItem* item) { m_surface->finish(QVariant(m_operators.value(item->data(Qt::UserRole).toInt()))); }

    QList<QJsonObject> m_operators;
    QPointer<ZuvDialogSurface> m_surface;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace

// Builds all the widgets, then leaves the reading to load(). The API address comes from m_session
// because the session parameter has been moved from by then, so m_session has to be declared
// before m_api in the class.
FirmSettingsDialog::FirmSettingsDialog(AppSession session, ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_session(std::move(session))
    , m_api(m_session.masterServerUrl)
    , m_surface(surface)
{
    setObjectName(QStringLiteral("firmSettingsDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    // Opened over another dialog (the combined settings), that dialog's buttons would show through.
    setAutoFillBackground(true);
    m_form = new FirmBasicDataForm(this);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Osnovna podešavanja firme"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    zuvSetDesignFont(title, 15);
    column->addWidget(title);

    // The order of the two pages matters: refresh() shows index 0, the busy page, while loading
    // and index 1, the tabs, otherwise.
    m_pages = new QStackedWidget(this);
    auto* progressPage = new ZuvBusyPage(m_pages);
    progressPage->indicator()->setObjectName(QStringLiteral("firmSettingsLoading"));
    // Its page is shown only while the settings load.
    progressPage->start();
    m_pages->addWidget(progressPage);
    m_tabs = new QTabWidget(m_pages);
    m_tabs->setObjectName(QStringLiteral("firmSettingsTabs"));
    m_pages->addWidget(m_tabs);
    column->addWidget(m_pages, 1);

    // Wraps one part of the form in a page with its own error line above the scrolling area, so
    // the message stays in sight while the fields scroll. The label is registered in m_errorLabels
    // for refresh().
    const auto formTab = [this](QWidget* part) {
        auto* page = new QWidget(m_tabs);
        auto* c = new QVBoxLayout(page);
        QLabel* error = errorLine(page);
        m_errorLabels.append(error);
        c->addWidget(error);
        c->addWidget(scrolled(part, page), 1);
        return page;
    };
    m_tabs->addTab(formTab(m_form->basicPart()), QStringLiteral("Podaci o firmi"));
    m_tabs->addTab(formTab(m_form->keysPart()), QStringLiteral("SEF"));
    // The test is case-sensitive: the letters must be a small "e" and a small "o" in the session's
    // operApl.
    m_form->setServiceBoxes(m_session.operApl.contains(u'e'), m_session.operApl.contains(u'o'));

    auto* other = new QWidget(m_tabs);
    auto* otherColumn = new QVBoxLayout(other);
    m_documentLinks = new QPushButton(QStringLiteral("Veze dokumenata"), other);
    m_documentLinks->setObjectName(QStringLiteral("documentLinks"));
    zuvStyleButton(m_documentLinks, ZuvActionLook::Outlined);
    otherColumn->addWidget(m_documentLinks, 0, Qt::AlignLeft);
    otherColumn->addSpacing(16);
    m_zuvImportLine = new QFrame(other);
    m_zuvImportLine->setFrameShape(QFrame::HLine);
    otherColumn->addWidget(m_zuvImportLine);
    // The mark in the outline's colour, as its label.
    m_zuvImport = new QPushButton(zuvIcon(ZuvIcon::CloudUpload, zuvButtonPrimaryColor()), QStringLiteral("Prenos eRačuna iz ZUV-a na WEB"), other);
    m_zuvImport->setObjectName(QStringLiteral("zuvImportLauncher"));
    zuvStyleButton(m_zuvImport, ZuvActionLook::Outlined);
    otherColumn->addWidget(m_zuvImport, 0, Qt::AlignHCenter);
    // The coroutine starts running at the call and goes on after its task object is dropped at the
    // end of the lambda. Nobody waits for it, so it must look after the dialog's lifetime itself.
    // The other button handlers here start their work the same way.
    connect(m_zuvImport, &QPushButton::clicked, this, [this] {
        QCoro::Task<> importing = openZuvImport();
        Q_UNUSED(importing);
    });
    otherColumn->addStretch(1);
    connect(m_documentLinks, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> showing = showRobDocumentLinks(this, m_session);
        Q_UNUSED(showing);
    });
    m_tabs->addTab(other, QStringLiteral("Ostalo"));

    auto* rights = new QWidget(m_tabs);
    auto* rightsColumn = new QVBoxLayout(rights);
    QLabel* rightsError = errorLine(rights);
    // The tab's error line keeps 12 pixels from the heading under it.
    rightsError->setContentsMargins(0, 0, 0, 12);
    m_errorLabels.append(rightsError);
    rightsColumn->addWidget(rightsError);
    m_heading = new QLabel(rights);
    m_heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    rightsColumn->addWidget(m_heading);
    // The three buttons spread over one line while they fit, else wrapping 8 apart.
    ZuvFlowLayout* buttons = ZuvFlowLayout::inNewBox(rights, 8);
    m_report = new QPushButton(QStringLiteral("Izveštaj"), rights);
    m_report->setObjectName(QStringLiteral("linksReport"));
    buttons->addWidget(m_report);
    connect(m_report, &QPushButton::clicked, this, [this] {
        QCoro::Task<> reporting = previewReport();
        Q_UNUSED(reporting);
    });
    m_addAll = new QPushButton(QStringLiteral("Dodaj sve operatere"), rights);
    m_addAll->setObjectName(QStringLiteral("addAllOperators"));
    m_addOne = new QPushButton(QStringLiteral("Poveži drugog operatera"), rights);
    m_addOne->setObjectName(QStringLiteral("addOneOperator"));
    buttons->addWidget(m_addAll);
    buttons->addWidget(m_addOne);
    // The width at which the three buttons just fit in one line: two gaps plus the three size
    // hints. With gaps of 8 and hints of 90, 150 and 170 that is 16 + 410 = 426. A fourth button
    // would need a third gap here.
    int oneLine = 2 * buttons->horizontalSpacing();
    for (QPushButton* b : {m_report, m_addAll, m_addOne})
        oneLine += b->sizeHint().width();
    buttons->setOneLineFrom(oneLine, true);
    rightsColumn->addWidget(buttons->parentWidget());
    // The links stand in a box of their own, thin-bordered with rounded corners, filling the tab.
    auto* linksBox = new QFrame(rights);
    linksBox->setObjectName(QStringLiteral("firmOperatorLinksBox"));
    linksBox->setStyleSheet(QStringLiteral("#firmOperatorLinksBox { border: 1px solid palette(mid); border-radius: 8px; }"));
    auto* linksColumn = new QVBoxLayout(linksBox);
    linksColumn->setContentsMargins(4, 4, 4, 4);
    rightsColumn->addWidget(linksBox, 1);
    m_noLinks = new QLabel(QStringLiteral("Nema povezanih operatera za ovu firmu."), linksBox);
    m_noLinks->setAlignment(Qt::AlignCenter);
    linksColumn->addWidget(m_noLinks, 1);
    // Columns 0 to 3 hold text and column 4 holds the row's delete button. fillLinks() and the
    // double-click handler use these numbers directly, so a new column has to be matched there.
    m_table = new QTableWidget(0, 5, linksBox);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setObjectName(QStringLiteral("firmOperatorLinks"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Ime operatera"), QStringLiteral("APL"),
                                        QStringLiteral("Zabrana izmene podataka"), QStringLiteral("Akcija")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the dialog's buttons; the arrows and pages move in it.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both objects are needed: key presses arrive at the table itself, but wheel events arrive at
    // its viewport. eventFilter() tells them apart.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) { selectLink(row); });
    // A row the table selects by itself (typing its first letters) is the selection too; the row
    // the table only marks current as it takes the keys is not, nor is emptying the table.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        if (!m_filling && !rows.isEmpty())
            m_dozIndex = rows.first().row();
    });
    linksColumn->addWidget(m_table, 1);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        // Column 4 is left out so that a quick double press around the delete button does not open
        // the editor. The row is checked against m_links because that list, not the table,
        // supplies the operator's id.
        if (col < 4 && row >= 0 && row < m_links.size()) {
            QCoro::Task<> editing = editLink(s(m_links[row], "oper_id"));
            Q_UNUSED(editing);
        }
    });
    connect(m_addAll, &QPushButton::clicked, this, [this] {
        QCoro::Task<> adding = addAllOperators();
        Q_UNUSED(adding);
    });
    connect(m_addOne, &QPushButton::clicked, this, [this] {
        QCoro::Task<> adding = addOneOperator();
        Q_UNUSED(adding);
    });
    m_tabs->addTab(rights, QStringLiteral("Dozvole operaterima"));

    auto* bottom = new QHBoxLayout;
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("firmSettingsNotice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    bottom->addWidget(m_notice, 1);
    bottom->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_cancel->setObjectName(QStringLiteral("firmSettingsCancel"));
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setObjectName(QStringLiteral("firmSettingsSave"));
    // The ring takes the label's place while a write runs; the button keeps its width meanwhile.
    m_save->setMinimumWidth(m_save->sizeHint().width());
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_save);
    column->addLayout(bottom);
    zuvFitDialogColumn(this, QSizeF(responsiveDialogWidth(surface, 820), responsiveDialogHeight(surface, 610)));
    // Closes at once with false, without the question about unsaved changes that leave() asks on
    // Esc. While a save runs the dialog stays open, so that its outcome can still be shown.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving && m_surface)
            m_surface->finish(false);
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        QCoro::Task<> saving = save();
        Q_UNUSED(saving);
    });
    refresh();
    QPointer<FirmSettingsDialog> self(this);
    // Puts the first read off to the event loop, so it starts after the constructor has returned.
    // The timer is bound to the dialog and does not fire once the dialog is gone.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> loading = self->load();
            Q_UNUSED(loading);
        }
    });
}

QString FirmSettingsDialog::firmLabel() const { return m_session.firmId() + QStringLiteral(" - ") + m_session.displayFirmName(); }

// Turns the state members into what the widgets show and allow. It changes no state itself, so
// callers set the flags and m_error first and call it afterwards. The rows of the links table are
// not touched here; fillLinks() does that.
void FirmSettingsDialog::refresh()
{
    m_pages->setCurrentIndex(m_loading ? 0 : 1);
    for (QLabel* label : m_errorLabels) {
        label->setText(m_error);
        label->setVisible(!m_error.isEmpty());
    }
    const bool idle = !m_loading && !m_saving;
    // The form depends on m_firmLoaded, not on a fully successful load. If the firm row was read
    // but a later read failed, the error is shown and the firm's data can still be edited and
    // saved.
    m_form->setReadOnly(m_saving || !m_firmLoaded);
    m_documentLinks->setEnabled(idle);
    m_report->setEnabled(idle);
    // Offered only when the server says this firm and year can take the transfer.
    const bool canImport = m_importStatus && m_importStatus->value(QStringLiteral("can_import")) == QJsonValue(true);
    // can_import has to be the JSON value true. A number 1, a text "true", a missing key or a
    // missing status all keep the line and the button hidden.
    m_zuvImportLine->setVisible(canImport);
    m_zuvImport->setVisible(canImport);
    m_zuvImport->setEnabled(idle);
    m_addAll->setEnabled(idle);
    m_addOne->setEnabled(idle);
    m_cancel->setEnabled(!m_saving);
    ZuvButtonBusy::set(m_save, m_saving, ZuvButtonBusy::Label::Hidden);
    m_save->setEnabled(idle && m_firmLoaded);
    m_heading->setText(QStringLiteral("Dozvole operatera za firmu ") + firmLabel());
}

// Rebuilds the table from m_links so that table row n is m_links[n]; selection, editing and the
// keys rely on this match. m_opers has to be filled before, since the operators' names are looked
// up in it. Call this whenever m_links is replaced.
void FirmSettingsDialog::fillLinks()
{
    // While this is set, the selection handler from the constructor ignores what the table
    // reports. Otherwise the changes made during the rebuild could overwrite m_dozIndex before it
    // is used below to restore the selection.
    m_filling = true;
    m_table->setRowCount(0);
    for (const QJsonObject& link : m_links) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const QString operId = s(link, "oper_id");
        const QStringList texts{operId, s(operById(operId), "fullname"), s(link, "apl"),
                                firmAsBool(link.value(QStringLiteral("readonly"))) ? QStringLiteral("DA") : QStringLiteral("NE")};
        for (int c = 0; c < texts.size(); ++c)
            m_table->setItem(row, c, new QTableWidgetItem(texts[c]));
        auto* remove = new QToolButton(m_table);
        remove->setObjectName(QStringLiteral("deleteLink_") + operId);
        remove->setIcon(zuvIcon(ZuvIcon::LinkOff, QColor(0xb3, 0x26, 0x1e)));
        remove->setToolTip(QStringLiteral("Obriši vezu"));
        remove->setAccessibleName(QStringLiteral("Obriši vezu"));
        // The handler keeps the operator's id rather than the row number, because row numbers
        // shift when links are added or removed.
        connect(remove, &QToolButton::clicked, this, [this, operId] {
            QCoro::Task<> deleting = deleteLink(operId);
            Q_UNUSED(deleting);
        });
        // Lets eventFilter() see the button's key presses, so that Enter clicks it.
        remove->installEventFilter(this);
        m_table->setCellWidget(row, 4, remove);
    }
    // The selected index stays an index: a reload, a delete or an insert leaves it.
    m_table->clearSelection();
    // With rows 0 to 3 and index 2 selected, deleting row 2 leaves the next operator selected. If
    // index 3 was selected and three rows remain, nothing is selected and m_dozIndex stays 3 until
    // the next move, so readers of m_dozIndex have to check the range.
    if (m_dozIndex >= 0 && m_dozIndex < m_table->rowCount())
        m_table->selectRow(m_dozIndex);
    m_filling = false;
    // The rows' buttons are made after the dialog's own: Tab reaches them after the table and
    // before "Odustani", where they stand.
    QWidget* previous = m_table;
    // Each call places one widget right after the previous one, so the chain has to be built from
    // the top down. With no rows, previous is still the table and Tab goes from there to the
    // cancel button.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (QWidget* remove = m_table->cellWidget(row, 4)) {
            setTabOrder(previous, remove);
            previous = remove;
        }
    }
    setTabOrder(previous, m_cancel);
    setTabOrder(m_cancel, m_save);
    m_table->setVisible(!m_links.isEmpty());
    m_noLinks->setVisible(m_links.isEmpty());
}

// Returns the first operator with that id, or an empty object when there is none. Callers test for
// the empty object, as a link can name an operator that is not in m_opers.
QJsonObject FirmSettingsDialog::operById(const QString& operId) const
{
    for (const QJsonObject& o : m_opers) {
        if (s(o, "oper_id") == operId)
            return o;
    }
    return {};
}

// The operators that have no link to this firm, in the order of m_opers. With operators 1, 2 and 3
// and a link for 2, the result is 1 and 3. It reads the lists as last loaded and does not ask the
// server.
QList<QJsonObject> FirmSettingsDialog::freeOperators() const
{
    QStringList linked;
    for (const QJsonObject& l : m_links)
        linked.append(s(l, "oper_id"));
    QList<QJsonObject> out;
    for (const QJsonObject& o : m_opers) {
        if (!linked.contains(s(o, "oper_id")))
            out.append(o);
    }
    return out;
}

// Runs the reads one after another, as the owner's id comes from the firm row and the table needs
// the operators' names. It has no guard of its own against running twice; it relies on the
// callers. After each wait the dialog may have been destroyed, and then the coroutine ends without
// touching a member.
QCoro::Task<> FirmSettingsDialog::load()
{
    QPointer<FirmSettingsDialog> self(this);
    m_loading = true;
    m_firmLoaded = false;
    m_error.clear();
    refresh();
    const QString firmId = m_session.firmId();
    const QString token = m_session.bearerToken();
    try {
        QFuture<QList<QJsonObject>> firms = m_api.adminTableList(QStringLiteral("nvx_firme"), token, firmId);
        const QList<QJsonObject> rows = co_await firms;
        if (!self)
            co_return;
        // The row is searched for by id instead of taking the first one. If it is missing, the
        // exception goes to the outer catch with m_firmLoaded still false, which keeps the form
        // read-only and the save button disabled.
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const QJsonObject& r) { return firmRawText(r.value("firm_id")) == firmId; });
        if (found == rows.end())
            throw std::runtime_error((QStringLiteral("Firma ") + firmId + QStringLiteral(" nije pronađena.")).toStdString());
        m_firm = *found;
        ZuvFirmIdentity::update(token, firmId, m_firm.toVariantMap());
        m_form->apply(m_firm);
        // Set before the remaining reads on purpose for the code below: a failure from here on,
        // such as a firm without an owner, leaves the firm's data editable.
        m_firmLoaded = true;
        const QString owner = s(m_firm, "vlasnik_id");
        if (owner.isEmpty())
            throw std::runtime_error((QStringLiteral("Firma ") + firmId + QStringLiteral(" nema definisanog vlasnika.")).toStdString());
        // When the owner is the session's own user, the last argument is an empty string; for
        // another owner it is that owner's id.
        QFuture<QList<QJsonObject>> users =
            m_api.adminTableList(QStringLiteral("nvx_user"), token, {}, owner == m_session.userId ? QString() : owner);
        const QList<QJsonObject> userRows = co_await users;
        if (!self)
            co_return;
        // Starts from the first row, or an empty object when no rows came, and replaces it with
        // the row whose user_id is the owner's. An APL that ends up empty gets the fixed default
        // below, so m_ownerApl is not empty when links are built from it.
        QJsonObject user = userRows.value(0);
        for (const QJsonObject& u : userRows) {
            if (s(u, "user_id") == owner) {
                user = u;
                break;
            }
        }
        m_ownerApl = firmNormalizeApl(s(user, "apl"));
        if (m_ownerApl.isEmpty())
            m_ownerApl = QStringLiteral("RFKZrfeox");
        QFuture<QList<QJsonObject>> opers = m_api.adminTableList(QStringLiteral("nvx_oper"), token);
        QList<QJsonObject> operRows = co_await opers;
        if (!self)
            co_return;
        sortByOperId(operRows);
        // Stored before the links are read, because fillLinks() takes the names in the second
        // column from m_opers.
        m_opers = operRows;
        QFuture<QList<QJsonObject>> links = m_api.adminTableList(QStringLiteral("nvx_olink"), token, firmId);
        QList<QJsonObject> linkRows = co_await links;
        if (!self)
            co_return;
        sortByOperId(linkRows);
        m_links = linkRows;
        fillLinks();
        // A failed read of the transfer's status only hides its launcher.
        m_importStatus.reset();
        // The inner try keeps this failure away from the outer catch, which would report it as an
        // error of the whole dialog. As the old status was cleared first, a repeated load cannot
        // go on offering the transfer on the strength of an earlier answer.
        try {
            QFuture<QJsonObject> importing = m_api.zuvImportStatus(firmId, m_session.displayPosGod(), token);
            const QJsonObject importStatus = co_await importing;
            if (!self)
                co_return;
            m_importStatus = importStatus;
        } catch (...) {
            if (!self)
                co_return;
        }
    } catch (...) {
        // What was read before the failure is kept. If the links could not be read, for example,
        // the firm, the owner's APL and the operators are already in place, and the table keeps
        // the rows it had.
        if (self)
            m_error = failureOf(std::current_exception());
    }
    if (!self)
        co_return;
    m_loading = false;
    refresh();
    // The keys start in the first field the user can change; the PIB above it is read-only.
    if (m_tabs->currentIndex() == 0)
        m_form->field(firmBasicFields().front().name)->setFocus(Qt::OtherFocusReason);
}

// Writes the firm's form data only; the operators' links are saved by their own actions. A refusal
// keeps the dialog open with the message, and success closes it with true.
QCoro::Task<> FirmSettingsDialog::save()
{
    if (m_loading || m_saving || !m_firmLoaded)
        co_return;
    QPointer<FirmSettingsDialog> self(this);
    // Only what changed goes, with the revision the row was read at; keys only when edited.
    const QJsonObject changes = firmChangedFields(m_firm, firmBasicChanges(m_form->texts(), m_form->flags()));
    // With nothing changed no request is sent, yet the dialog closes with true, just as after a
    // real save.
    if (changes.isEmpty()) {
        if (m_surface)
            m_surface->finish(true);
        co_return;
    }
    // Set before the first wait, so a second press of the button meanwhile returns at the guard
    // above and does not send the same changes again.
    m_saving = true;
    m_error.clear();
    refresh();
    QCoro::Task<QString> calling = supervisorCall(
        m_api.adminTableSave(QJsonObject{{"firm_id", m_session.firmId()}}, changes, QStringLiteral("nvx_firme"), m_session.bearerToken()));
    const QString failure = co_await calling;
    if (!self)
        co_return;
    m_saving = false;
    // m_firm and the typed texts are left as they were, so pressing save again computes the same
    // changes and repeats the attempt.
    if (!failure.isEmpty()) {
        m_error = firmCleanError(failure);
        refresh();
        co_return;
    }
    // Only the changed fields are passed on, without the record's revision. The PIB is taken from
    // the form, as a list of changes need not contain it.
    QVariantMap identity = changes.toVariantMap();
    identity.remove(QStringLiteral("_rev"));
    identity.insert(QStringLiteral("pib"), m_form->pib());
    ZuvFirmIdentity::update(m_session.bearerToken(), m_session.firmId(), identity);
    refresh();
    if (m_surface)
        m_surface->finish(true);
}

// Replaces m_links and the table's rows, but leaves m_saving and an earlier m_error to the caller.
// If the read fails, the old links stay on show together with the error.
QCoro::Task<> FirmSettingsDialog::reloadLinks()
{
    QPointer<FirmSettingsDialog> self(this);
    try {
        QFuture<QList<QJsonObject>> links = m_api.adminTableList(QStringLiteral("nvx_olink"), m_session.bearerToken(), m_session.firmId());
        QList<QJsonObject> rows = co_await links;
        if (!self)
            co_return;
        sortByOperId(rows);
        m_links = rows;
        fillLinks();
        refresh();
    } catch (...) {
        if (!self)
            co_return;
        m_error = failureOf(std::current_exception());
        refresh();
    }
}

// Common path for writing a single link: lock the dialog, wait for the call, read the links again,
// unlock. It does not test m_saving itself, so each caller tests it right before making the call
// that is passed in.
QCoro::Task<> FirmSettingsDialog::writeOne(QFuture<QJsonObject> call)
{
    QPointer<FirmSettingsDialog> self(this);
    m_saving = true;
    m_error.clear();
    refresh();
    QCoro::Task<QString> calling = supervisorCall(call);
    const QString failure = co_await calling;
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // m_saving stays set during the reload, so no row can be edited or deleted from the
        // outdated list. If the reload fails, its message in m_error survives, as nothing below
        // clears it.
        QCoro::Task<> reloading = reloadLinks();
        co_await reloading;
    } else {
        m_error = firmCleanError(failure);
    }
    if (!self)
        co_return;
    m_saving = false;
    refresh();
}

// The id is taken by value because the coroutine outlives the caller's expression; a reference
// could dangle after the first wait. Nothing opens when either the link or its operator cannot be
// found, as the editor is filled from both.
QCoro::Task<> FirmSettingsDialog::editLink(QString operId)
{
    if (m_loading || m_saving)
        co_return;
    QPointer<FirmSettingsDialog> self(this);
    const QJsonObject oper = operById(operId);
    const auto link = std::find_if(m_links.begin(), m_links.end(), [&](const QJsonObject& l) { return s(l, "oper_id") == operId; });
    if (oper.isEmpty() || link == m_links.end())
        co_return;
    // All that is needed from the link is read before the first wait. Afterwards m_links may have
    // been replaced by a reload, and the iterator would point into the old list.
    OperatorLinkEditorInput input{.operId = operId,
                                  .operName = s(oper, "fullname"),
                                  .start = OperatorLinkRow::fromRow(*link, m_ownerApl, s(oper, "apl")),
                                  .existing = true,
                                  .onCopied = [self] {
                                      // Reads the links again while the editor is still open. The
                                      // pointer is tested because the callback can be called at a
                                      // time when the dialog is gone.
                                      if (self) {
                                          QCoro::Task<> reloading = self->reloadLinks();
                                          Q_UNUSED(reloading);
                                      }
                                  }};
    QCoro::Task<std::optional<QJsonObject>> editing = showOperatorLinkEditor(this, m_session, std::move(input));
    const std::optional<QJsonObject> result = co_await editing;
    // m_saving is tested a second time because the editor may have been open for long, and the
    // check at the top says nothing about the present. An empty result means there is nothing to
    // write.
    if (!self || !result || m_saving)
        co_return;
    // For an existing link the three ids form the key and the editor's result holds the fields.
    // For a new link the key is empty and the ids travel in the row, as in addOneOperator().
    QCoro::Task<> writing = writeOne(
        m_api.adminTableSave(QJsonObject{{"user_id", m_session.userId}, {"firm_id", m_session.firmId()}, {"oper_id", operId}}, *result,
                             QStringLiteral("nvx_olink"), m_session.bearerToken()));
    co_await writing;
}

QCoro::Task<> FirmSettingsDialog::deleteLink(QString operId)
{
    // One write of the tab at a time: its buttons and its rows wait for the running one.
    if (m_loading || m_saving)
        co_return;
    QPointer<FirmSettingsDialog> self(this);
    const QString name = s(operById(operId), "fullname");
    QCoro::Task<bool> asking = confirm(this, QStringLiteral("deleteLinkQuestion"), QStringLiteral("Brisanje veze operater–firma"),
                                       QStringLiteral("Obrisati vezu operatera ") + operId
                                           + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name) + QStringLiteral(" sa firmom ")
                                           + firmLabel() + u'?');
    const bool yes = co_await asking;
    if (!self || !yes || m_saving)
        co_return;
    QCoro::Task<> writing = writeOne(m_api.adminTableDelete(
        QJsonObject{{"user_id", m_session.userId}, {"firm_id", m_session.firmId()}, {"oper_id", operId}}, m_session.bearerToken()));
    co_await writing;
}

// Leads through two dialogs, the picker and then the link editor, and writes only when both gave a
// result. The dialog's state is tested again after each of them.
QCoro::Task<> FirmSettingsDialog::addOneOperator()
{
    if (m_loading || m_saving)
        co_return;
    QPointer<FirmSettingsDialog> self(this);
    const QList<QJsonObject> free = freeOperators();
    if (free.isEmpty()) {
        m_error = QStringLiteral("Nema slobodnih operatera za dodavanje.");
        refresh();
        co_return;
    }
    // The picker gets a copy of the list, so a change of m_opers or m_links while it is open does
    // not alter what it offers.
    ZuvDialogSurface* picking = showZuvDialog(this, [free](ZuvDialogSurface* s) { return new OperatorPicker(free, s); },
                                              ZuvDialogOptions{.helpId = QStringLiteral("table.select_operator")});
    QCoro::Task<QVariant> chosen = zuvDialogResult(picking);
    const QVariant pick = co_await chosen;
    if (!self || !pick.isValid() || m_saving)
        co_return;
    const QJsonObject oper = pick.toJsonObject();
    const QString operId = s(oper, "oper_id");
    OperatorLinkEditorInput input{.operId = operId,
                                  .operName = s(oper, "fullname"),
                                  .start = OperatorLinkRow::forNewLink(operId, m_ownerApl, s(oper, "apl"),
                                                                       firmAsBool(oper.value(QStringLiteral("readonly"))),
                                                                       m_session.hasYearDatabase)};
    QCoro::Task<std::optional<QJsonObject>> editing = showOperatorLinkEditor(this, m_session, std::move(input));
    const std::optional<QJsonObject> result = co_await editing;
    if (!self || !result || m_saving)
        co_return;
    // The ids are put in first and the editor's fields are added to them. Inserting an existing
    // key replaces its value, so where both have the same field the editor's value is the one
    // sent.
    QJsonObject row{{"user_id", m_session.userId}, {"firm_id", m_session.firmId()}, {"oper_id", operId}};
    for (auto it = result->begin(); it != result->end(); ++it)
        row.insert(it.key(), it.value());
    QCoro::Task<> writing = writeOne(m_api.adminTableSave(QJsonObject{}, row, QStringLiteral("nvx_olink"), m_session.bearerToken()));
    co_await writing;
}

// Links all free operators one by one, without opening the editor, and stops at the first refusal.
// With five operators and the third refused, two links are saved and the last two are not tried.
QCoro::Task<> FirmSettingsDialog::addAllOperators()
{
    if (m_loading || m_saving)
        co_return;
    QPointer<FirmSettingsDialog> self(this);
    // The list is fixed before the question is asked, so the number in the question is the number
    // of operators that the loop goes through.
    const QList<QJsonObject> free = freeOperators();
    if (free.isEmpty()) {
        m_error = QStringLiteral("Svi operateri su već povezani sa ovom firmom.");
        refresh();
        co_return;
    }
    QCoro::Task<bool> asking =
        confirm(this, QStringLiteral("addAllQuestion"), QStringLiteral("Dodaj sve operatere"),
                QStringLiteral("Dodati %1 operatera na firmu %2?\n\nBiće preuzeti njihovi trenutni APL i ReadOnly parametar.")
                    .arg(free.size())
                    .arg(firmLabel()));
    const bool yes = co_await asking;
    if (!self || !yes || m_saving)
        co_return;
    // Handles the lock itself instead of calling writeOne() for each operator. This keeps the
    // dialog locked between the writes and reads the links once at the end, not after every row.
    m_saving = true;
    m_error.clear();
    refresh();
    QString failure;
    for (const QJsonObject& oper : free) {
        const QJsonObject row = newOperatorLinkRow(m_session.userId, m_session.firmId(), s(oper, "oper_id"),
                                                   firmNormalizeApl(s(oper, "apl"), m_ownerApl),
                                                   firmAsBool(oper.value(QStringLiteral("readonly"))), m_session.hasYearDatabase);
        QCoro::Task<QString> calling =
            supervisorCall(m_api.adminTableSave(QJsonObject{}, row, QStringLiteral("nvx_olink"), m_session.bearerToken()));
        failure = co_await calling;
        if (!self)
            co_return;
        if (!failure.isEmpty())
            break;
    }
    // After a refusal part-way the links saved before it show too.
    QCoro::Task<> reloading = reloadLinks();
    co_await reloading;
    if (!self)
        co_return;
    // Comes after the reload so that the refusal replaces a message left by the reload. Without a
    // refusal, an error from the reload stays and is shown.
    if (!failure.isEmpty())
        m_error = firmCleanError(failure);
    m_saving = false;
    refresh();
}

// Watches the links table, its viewport and the delete buttons in the rows. Returning true stops
// the event there; false hands it on to the widget.
bool FirmSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter presses a row's button too, which the table would take for itself.
    if (auto* button = qobject_cast<QToolButton*>(watched); button && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            button->click();
            return true;
        }
    }
    // A key that handleTableKey() declines goes on to the table, which is how typing the first
    // letters still finds a row.
    if (watched == m_table && event->type() == QEvent::KeyPress)
        return handleTableKey(static_cast<QKeyEvent*>(event));
    if (watched == m_table->viewport() && event->type() == QEvent::Wheel && !m_links.isEmpty()) {
        // The wheel moves the selection, not the view, and the table takes the keys.
        return zuvResolveTableWheel(static_cast<QWheelEvent*>(event), m_table, [this] { moveLink(1); },
                                    [this] { moveLink(-1); });
    }
    return QFrame::eventFilter(watched, event);
}

// Selects a row and gives the table the focus; an index out of range is brought to the nearest
// end. With five links, 7 becomes 4 and -3 becomes 0, so callers can add a step or a page without
// checking. With no links it does nothing.
void FirmSettingsDialog::selectLink(int index)
{
    if (m_links.isEmpty())
        return;
    m_dozIndex = qBound(0, index, int(m_links.size()) - 1);
    m_table->setFocus(Qt::OtherFocusReason);
    // Clearing reports an empty selection, which the constructor's handler ignores, so m_dozIndex
    // keeps its new value. The current cell is set as well, because the table's own navigation
    // starts from it.
    m_table->clearSelection();
    m_table->selectRow(m_dozIndex);
    m_table->setCurrentCell(m_dozIndex, 0);
    m_table->scrollToItem(m_table->item(m_dozIndex, 0));
}

// Steps through the links without wrapping round at the ends. With nothing selected, Down computes
// -1 + 1 = 0 and Up computes 0 - 1 = -1, which selectLink() raises to 0.
void FirmSettingsDialog::moveLink(int delta)
{
    if (m_links.isEmpty())
        return;
    // From no selection both Down and Up take the first row.
    const int start = m_dozIndex < 0 ? (delta > 0 ? -1 : 0) : m_dozIndex;
    selectLink(start + delta);
}

// Returns true for a key it has used up and false for one the table should handle. An
// auto-repeated key is left to the table, whose own movement reaches m_dozIndex through the
// selection handler.
bool FirmSettingsDialog::handleTableKey(QKeyEvent* event)
{
    if (m_links.isEmpty() || event->isAutoRepeat())
        return false;
    const int rows = int(m_links.size());
    const int height = m_table->viewport()->height();
    // Rows per page come from the visible height divided by 48, kept between 1 and 200. A height
    // of 480 gives 10, a height of 30 gives 0 and is raised to 1, and without a height the page is
    // 8.
    const int page = height > 0 ? qBound(1, height / 48, 200) : 8;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Down:
        moveLink(1);
        return true;
    case Qt::Key_Up:
        moveLink(-1);
        return true;
    case Qt::Key_PageDown:
        // The target may lie beyond the last row, as selectLink() limits it. From index 2 of six
        // rows with a page of 10, the result 12 becomes 5.
        selectLink(ctrl ? rows - 1 : m_dozIndex + page);
        return true;
    case Qt::Key_PageUp:
        selectLink(ctrl ? 0 : m_dozIndex - page);
        return true;
    case Qt::Key_Home:
        selectLink(0);
        return true;
    case Qt::Key_End:
        selectLink(rows - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The index can be -1, or past the end after a delete. Enter is used up in that case too,
        // and no editor opens.
        if (m_dozIndex >= 0 && m_dozIndex < rows) {
            QCoro::Task<> editing = editLink(s(m_links[m_dozIndex], "oper_id"));
            Q_UNUSED(editing);
        }
        return true;
    default:
        return false;
    }
}

// Gives an empty text once the label is hidden, although the label still holds its last message. A
// label inside a hidden dialog counts as hidden too.
QString FirmSettingsDialog::notice() const { return m_notice->isVisible() ? m_notice->text() : QString(); }

void FirmSettingsDialog::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->show();
    // Hides the label after six seconds, but only if it still shows the text this timer was
    // started for. A different message shown in the meantime is left alone and has its own timer.
    // The label is the timer's context, so nothing runs after it is destroyed.
    QTimer::singleShot(6000, m_notice, [notice = m_notice, text] {
        if (notice->text() == text)
            notice->hide();
    });
}

// The status is tested first because it is dereferenced below; it is absent until a load has read
// it successfully.
QCoro::Task<> FirmSettingsDialog::openZuvImport()
{
    if (!m_importStatus || m_loading || m_saving)
        co_return;
    QPointer<FirmSettingsDialog> self(this);
    // The demo flag comes from the firm row as last loaded, so a change in the form that is not
    // yet saved has no effect on the suggested folder.
    const QString folder = firmSuggestedEracFolder(m_session.zuvEracDir, m_session.firmId(), m_session.displayPosGod(),
                                                   firmAsBool(m_firm.value(QStringLiteral("erac_demo"))));
    QCoro::Task<> importing = showZuvImportDialog(this, m_session, *m_importStatus, folder);
    co_await importing;
    if (!self)
        co_return;
    // Reads everything again, whatever the outcome of the import dialog. This also applies the
    // firm's row to the form anew and renews the status that decides whether the launcher is
    // shown.
    QCoro::Task<> reloading = load();
    co_await reloading;
}

// Builds the permissions report as a PDF and opens its preview. The firm's fields come from the
// form, so typed but unsaved values appear in the report, while operators and links are those last
// loaded.
QCoro::Task<> FirmSettingsDialog::previewReport()
{
    if (m_loading || m_saving)
        co_return;
    QPointer<FirmSettingsDialog> self(this);
    OperatorPermissionsData data;
    data.firmId = m_session.firmId();
    data.firm = m_form->texts();
    data.firm.insert(QStringLiteral("pib"), m_form->pib());
    data.operators = m_opers;
    data.links = m_links;
    bool pagePerOperator = false;
    // Asked from two links up, since with fewer there is nothing to divide over separate pages.
    // With none or one, pagePerOperator stays false.
    if (m_links.size() >= 2) {
        ZuvDialogOptions options;
        options.barrierDismissible = false;
        ZuvDialogSurface* asking = showZuvDialog(
            this,
            [](ZuvDialogSurface*) {
                auto* question = new ZuvConfirmDialog;
                question->setObjectName(QStringLiteral("reportPagesQuestion"));
                question->setTitle(QStringLiteral("Izveštaj dozvola"));
                question->setText(QStringLiteral("Svaki operater na posebnoj strani?"));
                question->addCloseAction(QStringLiteral("Ne"), false);
                question->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
                question->setKeyboardActions(true);
                return question;
            },
            options);
        QCoro::Task<QVariant> answered = zuvDialogResult(asking);
        const QVariant answer = co_await answered;
        // Closing the question without an answer gives up the report, whereas "Ne" is a valid
        // false and goes on with shared pages.
        if (!self || !answer.isValid())
            co_return;
        pagePerOperator = answer.toBool();
    }
    QString failure;
    QByteArray pdf;
    QList<QImage> pages;
    try {
        // Built and drawn beside the window, which stays alive meanwhile.
        QFuture<std::pair<QByteArray, QList<QImage>>> building = runAsync([data, pagePerOperator] {
            QByteArray bytes = buildOperatorPermissionsPdf(data, pagePerOperator);
            QList<QImage> images = renderOperatorPermissionsPages(bytes);
            return std::pair{std::move(bytes), std::move(images)};
        });
        std::tie(pdf, pages) = co_await building;
    } catch (...) {
        failure = failureOf(std::current_exception());
    }
    if (!self)
        co_return;
    // Shown as a passing notice and not through m_error, so a failed report does not leave an
    // error standing on the tabs.
    if (!failure.isEmpty()) {
        showNotice(QStringLiteral("Prikaz izveštaja nije uspeo: ") + failure);
        co_return;
    }
    QCoro::Task<> previewing = showOperatorPermissionsPreview(this, pdf, pages, data.firmId);
    co_await previewing;
}

// The way out for Esc. It does nothing while a save runs or while its own question is already
// open.
QCoro::Task<> FirmSettingsDialog::leave()
{
    if (m_saving || m_leaving || !m_surface)
        co_return;
    QPointer<FirmSettingsDialog> self(this);
    // Typed changes are not dropped by a stray Esc: the user says so first.
    if (m_firmLoaded && !firmChangedFields(m_firm, firmBasicChanges(m_form->texts(), m_form->flags())).isEmpty()) {
        // Keeps a second Esc from opening another question over the first.
        m_leaving = true;
        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Zanemariti nesnimljene izmene?"), false);
        const bool drop = co_await std::move(asking);
        if (!self)
            co_return;
        // Reset before the answer is looked at, so that after a "no" the next Esc asks again.
        m_leaving = false;
        if (!drop)
            co_return;
    }
    // Tested again because the question may have been open for a while, and by now a save may have
    // started or the surface may be gone.
    if (!m_saving && m_surface)
        m_surface->finish(false);
}

void FirmSettingsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // A held Esc counts as one press; the repeats are swallowed by the return below and do not
        // reach the base class.
        if (!event->isAutoRepeat()) {
            QCoro::Task<> leaving = leave();
            Q_UNUSED(leaving);
        }
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the focused button; from a field it goes on to the next one, so that a
        // half-typed firm is never written by a stray Enter ("Sačuvaj" saves).
        auto* focused = focusWidget();
        if (qobject_cast<QPushButton*>(focused) || qobject_cast<QToolButton*>(focused))
            static_cast<QAbstractButton*>(focused)->click();
        else
            focusNextPrevChild(true);
        return;
    }
    QFrame::keyPressEvent(event);
}

// Opens the dialog and waits for it to close. The result is true after save() finished it, also
// when nothing had changed, and false after a cancel or a close without a value. Links are written
// while the dialog is open, so false does not mean that nothing on the server changed.
QCoro::Task<bool> showFirmSettingsDialog(QWidget* context, AppSession session)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.helpId = QStringLiteral("table.firm_settings");
    ZuvDialogSurface* surface =
        showZuvDialog(context, [session](ZuvDialogSurface* s) { return new FirmSettingsDialog(session, s, s); }, options);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    co_return result.toBool();
}

} // namespace zuv::admin
