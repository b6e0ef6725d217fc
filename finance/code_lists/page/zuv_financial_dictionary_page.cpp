/*
 * Builds a page of linked list panels from entity descriptions, in which the row chosen in one
 * panel becomes the parent of the next. load() reads a panel, filters and sorts its rows, rebuilds
 * its grid and goes on to the panel below; select(), applyFilter(), save() and remove() come back
 * to it. Grids finish their editing before a selection, sort, filter or closing takes effect. A
 * shared alive flag and generation counters make a resumed coroutine drop a stale answer. The
 * changed() signal refreshes buttons, grids and the host's action bar. The last functions open the
 * same page as a picker dialog or as a page of its own.
 */
#include "finance/code_lists/page/zuv_financial_dictionary_page.h"

#include "code_lists/common/zuv_sifarnik_pickers.h"

#include "reports/screens/zuv_report_question_dialogs.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_dictionary_key.h"
#include "code_lists/common/zuv_dictionary_preferences.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "finance/code_lists/page/zuv_financial_local_list.h"
#include "finance/code_lists/zuv_aop_reference_input.h"
#include "finance/code_lists/zuv_financial_dictionary_specs.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_dictionary_layout.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_sort_title.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

namespace {

// Stands in for the new row a grid asks its owner for, and refuses by exception with the title of
// the panel above. The co_return after the throw is not reached, but it is what makes the function
// a coroutine, so the exception travels in the task and surfaces where that task is awaited.
QCoro::Task<ZuvTableRow> refusedNewRow(QString above)
{
    throw AppError(QStringLiteral("Prvo unesite i izaberite red u „") + above + QStringLiteral("“: ovaj red pripada njemu."));
    co_return {};
}

QString text(const QVariant& v)
{
    return zuvFieldText(v);
}

QJsonObject toJson(const QVariantMap& row)
{
    return QJsonObject::fromVariantMap(row);
}

// A description without "sortFields" sorts by sifra and naziv, so the result has at least one
// entry. The first entry is the default order in the constructor and in load().
QStringList sortFieldsOf(const QJsonObject& spec)
{
    QStringList fields;
    for (const QJsonValue& v : spec.value("sortFields").toArray())
        fields.append(v.toString());
    if (fields.isEmpty())
        fields = {QStringLiteral("sifra"), QStringLiteral("naziv")};
    return fields;
}

// The fields that identify a row of the list. same() compares them, and cellEditable() and save()
// use them to decide when a code may still change. A description without "key" gives an empty
// list.
QStringList keyOf(const QJsonObject& spec)
{
    QStringList key;
    for (const QJsonValue& v : spec.value("key").toArray())
        key.append(v.toString());
    return key;
}

std::optional<QJsonObject> columnOf(const QJsonObject& spec, const QString& field)
{
    for (const QJsonValue& v : spec.value("columns").toArray()) {
        if (v.toObject().value("field").toString() == field)
            return v.toObject();
    }
    return std::nullopt;
}

// The legacy table a column's look-up resolves its codes in.
// F2 on an AOP definition line's "Konto / AOP" (kind letter, "-", six code places, " (x)"): a
// value of an account kind picks its account, keeping the kind and the bracket; an AOP-number
// reference has nothing to pick; anything else first asks for the kind. Nothing when closed.
QCoro::Task<std::optional<QString>> aopAccountLookup(QWidget* anchor, AppSession session, QString value)
{
    // The letters here and in kEntries below must stay the same set. A letter picked from the menu
    // is returned alone, for example "D", and at the next F2 it is found here, so the account
    // picker opens instead of the menu.
    static const QString kKinds = QStringLiteral("ADPS12345");
    const QChar kind = value.isEmpty() ? QChar() : value.at(0);
    if (!value.isEmpty() && kKinds.contains(kind)) {
        if (kind == u'A')
            co_return std::nullopt;
        ZuvSifarnikPickerOptions options;
        // In "D-241000 (x)" the code takes positions 2 to 7, so the picker opens on "241000". A
        // value shorter than eight characters has no complete code and the picker opens without
        // one.
        options.initialCode = value.size() >= 8 ? value.mid(2, 6).trimmed() : QString();
        QCoro::Task<std::optional<QVariantMap>> picking =
            openSifarnikPicker(anchor, QStringLiteral("konta"), std::move(session), QStringLiteral("Konto"), options);
        const std::optional<QVariantMap> account = co_await std::move(picking);
        if (!account)
            co_return std::nullopt;
        // Position 8 onward is the bracket. "D-241000 (x)" with account 2020 chosen gives "D-2020
        // (x)"; a bare "D" has no bracket yet and gives "D-2020 ( )".
        co_return QString(kind) + u'-' + ZuvSifarnik::rowCode(*account).trimmed() + (value.size() > 8 ? value.mid(8) : QStringLiteral(" ( )"));
    }
    static const std::pair<char, const char*> kEntries[] = {{'A', "AOP broj"},      {'D', "Dugovni promet"}, {'P', "Potražni promet"},
                                                            {'S', "Saldo"},         {'1', "Dugovni saldo"},  {'2', "Potražni saldo"},
                                                            {'3', "Početno stanje"}, {'4', "P.S. dugovno"},  {'5', "P.S. potražno"}};
    QStringList items;
    for (const auto& [letter, label] : kEntries)
        items << QString(QChar(letter)) + QStringLiteral(" — ") + QString::fromUtf8(label);
    QCoro::Task<int> choosing = showZuvReportMenu(anchor, {{"title", QStringLiteral("Vrsta obračuna")}, {"items", items}, {"default", 1}});
    const int chosen = co_await std::move(choosing);
    // The menu's answer counts from 1 while the table counts from 0: answer 2 takes kEntries[1],
    // the letter D. A number outside the table means nothing was chosen.
    if (chosen < 1 || chosen > int(std::size(kEntries)))
        co_return std::nullopt;
    co_return QString(QChar(kEntries[chosen - 1].first));
}

// Turns the look-up name in a column's description into the table that checkCell() resolves typed
// codes in. A new look-up name in the descriptions needs its line here as well.
QString lookupTable(const QString& lookup)
{
    if (lookup == u"konta")
        return QStringLiteral("s_kp");
    if (lookup == u"magacini")
        return QStringLiteral("s_mag");
    if (lookup == u"partneri")
        return QStringLiteral("s_pp");
    if (lookup == u"roba")
        return QStringLiteral("s_roba");
    return {};
}

// Reads a value for the numeric order in filtered(). Text that is not a number, an empty cell
// included, counts as 0 and so sorts before the positive numbers.
double numberOf(const QVariant& v)
{
    bool ok = false;
    const double d = text(v).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

bool isBlank(const QVariant& v)
{
    return text(v).trimmed().isEmpty();
}

// The grid keeps a date as typed (dd.MM.yyyy); the server and the sorting take yyyy-MM-dd.
QVariantMap withTransportDates(const QJsonObject& spec, QVariantMap row)
{
    // Columns marked "date" are the ones converted, and a field the row lacks is not added to it.
    for (const QJsonValue& v : spec.value("columns").toArray()) {
        const QString field = v.toObject().value("field").toString();
        if (!v.toObject().value("date").toBool() || !row.contains(field))
            continue;
        // "05.03.2024" becomes "2024-03-05". Text that does not parse as a date stays as typed, so
        // it still reaches the server and is not lost here.
        if (const std::optional<QDate> date = zuvParseDateOnly(text(row.value(field)).trimmed()))
            row.insert(field, date->toString(Qt::ISODate));
    }
    return row;
}

// Tables for which refreshLocal() first calls ensureLookupDictionary() before the ordinary
// synchronisation. The names are compared in lower case, as refreshLocal() prepares them.
const QSet<QString>& lookupOnlyTables()
{
    static const QSet<QString> tables{"s_obj", "s_s1", "s_s2", "s_s3", "s_gr", "s_rn",  "s_amg", "s_rvg",
                                      "s_cen", "s_gs", "s_sub", "s_sd", "s_kl", "s_ks", "s_zr",  "s_aop"};
    return tables;
}

} // namespace

// The order of the body matters. The panels come first because buildUi() makes a box and a grid
// for each of them, and load() comes last because a QCoro task starts running at once and touches
// those labels and grids before its first suspension.
ZuvFinancialDictionaryPage::ZuvFinancialDictionaryPage(AppSession session, QString entity, Options options, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_entity(std::move(entity))
    , m_options(std::move(options))
    , m_api(m_session)
    , m_aop(this, m_session, m_api, m_options.selectionMode, m_alive, aopHost())
    , m_output(this, m_session, m_alive, outputHost())
{
    for (const QString& e : zuvFinancialPanelChain(m_entity)) {
        Panel p;
        p.entity = e;
        p.spec = zuvFinancialEntity(e).value_or(QJsonObject());
        p.sortField = sortFieldsOf(p.spec).value(0, QStringLiteral("sifra"));
        m_panels.append(p);
    }
    // An entity without a panel chain stops here, before the code below takes m_panels[0] for
    // granted. The rest of the page relies on there being a first panel.
    if (m_panels.isEmpty())
        throw AppError(QStringLiteral("Nepoznat šifarnik: ") + m_entity);
    // The caller's title replaces the description's own for entities whose name begins with "sif_"
    // alone. It goes into the spec, where the caption, the accessible name and the printed title
    // all read it.
    if (m_entity.startsWith(u"sif_") && m_options.title && *m_options.title != m_entity)
        m_panels[0].spec.insert("title", *m_options.title);
    m_panels[0].parent = m_options.financialParent;
    buildUi();
    // The returned task is dropped on purpose of use: a QCoro coroutine runs on without its
    // handle. The failures of the reading are caught inside load() and shown in the panel's line.
    load(0, true);
}

// Coroutines hold their own copy of the shared pointer, so after a suspension they can read the
// flag even when the page is gone. They must do so before touching a member.
ZuvFinancialDictionaryPage::~ZuvFinancialDictionaryPage()
{
    *m_alive = false;
}

// Called from the constructor's initialiser list, before m_panels is filled. For that reason it
// merely stores lambdas and reads no panel itself; the lambdas look the state up when they are
// called.
ZuvAopActionHost ZuvFinancialDictionaryPage::aopHost()
{
    ZuvAopActionHost host;
    host.selectedForm = [this] { return selectedRow(0); };
    host.formsLoading = [this] { return m_panels[0].loading; };
    host.permissions = [this] { return m_panels[0].permissions; };
    host.finishEdits = [this] { return finishEdits(0, int(m_panels.size()) - 1); };
    host.committed = [this](std::optional<QVariantMap> kept) { return onAopCommitted(std::move(kept)); };
    host.message = [this](QString text) { setMessage(0, text); };
    host.changed = [this] { emit changed(); };
    host.returnFocus = [this] { returnFocusToList(); };
    return host;
}

// Also called before the panels exist, so the same restraint holds: the panels may be read inside
// the lambdas, not in the body.
ZuvFinancialListOutputHost ZuvFinancialDictionaryPage::outputHost()
{
    ZuvFinancialListOutputHost host;
    host.finishEdits = [this] { return finishEdits(0, int(m_panels.size()) - 1); };
    // Takes a copy of the first panel's state at the moment of the call. The rows are those left
    // by the search, in the order shown, and current is empty when no row is selected, so later
    // changes in the grid do not reach a running output.
    host.source = [this] {
        ZuvFinancialListSource source;
        source.entity = m_panels[0].entity;
        source.title = m_panels[0].spec.value("title").toString();
        source.parent = m_panels[0].parent;
        source.shown = m_panels[0].rows;
        source.current = selectedRow(0);
        source.onePanel = m_panels.size() == 1;
        return source;
    };
    host.message = [this](QString text) { setMessage(0, text); };
    host.changed = [this] { emit changed(); };
    host.returnFocus = [this] { returnFocusToList(); };
    return host;
}

ZuvFinancialDictionaryPage::Outputs& ZuvFinancialDictionaryPage::outputs()
{
    return zuvFinancialDictionaryOutputs();
}

QCoro::Task<> ZuvFinancialDictionaryPage::output(bool print)
{
    QCoro::Task<> running = m_output.run(print);
    co_await std::move(running);
}

QCoro::Task<> ZuvFinancialDictionaryPage::aopAction(QString key)
{
    QCoro::Task<> running = m_aop.run(std::move(key));
    co_await std::move(running);
}

// Runs after an action on the forms has changed the data. The local tables are refreshed first,
// because load() may read its rows from them, and then the whole chain is loaded again around the
// kept row.
QCoro::Task<> ZuvFinancialDictionaryPage::onAopCommitted(std::optional<QVariantMap> kept)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<QString> refreshing = refreshLocal(0);
    const QString warning = co_await std::move(refreshing);
    if (!*alive)
        co_return;
    QCoro::Task<> loading = load(0, false, kept);
    co_await std::move(loading);
    // load() empties the panel's line when it starts, so the warning has to be set after it; set
    // earlier, it would vanish.
    if (*alive && !warning.isEmpty())
        setMessage(0, warning);
}

// Takes the focus when nothing has it or when it is somewhere inside this page. A widget of
// another window that got the focus during a long operation keeps it.
void ZuvFinancialDictionaryPage::returnFocusToList()
{
    if (QWidget* focused = QApplication::focusWidget(); isVisible() && (!focused || isAncestorOf(focused)))
        m_panels[0].grid->setFocus(Qt::OtherFocusReason);
}

void ZuvFinancialDictionaryPage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    // The title bar: the list's title and the firm, the pick of a picker, and the close button.
    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("financial-title-bar"));
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(m_panels[0].spec.value("title").toString() + QStringLiteral(" — ") + m_session.displayFirmName(),
                               m_titleBar);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    titleLayout->addWidget(caption, 1);
    if (m_options.selectionMode) {
        m_pickButton = new QPushButton(QStringLiteral("Izaberi (Enter)"), m_titleBar);
        m_pickButton->setFocusPolicy(Qt::NoFocus);
        connect(m_pickButton, &QPushButton::clicked, this, [this] { pick(m_options.selectionLevel); });
        titleLayout->addWidget(m_pickButton);
    }
    auto* close = new QPushButton(zuvIcon(ZuvIcon::Close), QString(), m_titleBar);
    close->setObjectName(QStringLiteral("financial-close"));
    close->setToolTip(QStringLiteral("Zatvori"));
    close->setAccessibleName(QStringLiteral("Zatvori"));
    close->setFlat(true);
    close->setFocusPolicy(Qt::NoFocus);
    // Ctrl is read from the keyboard state because the clicked signal carries no modifiers. Held,
    // it makes exit() keep the window's size and place.
    connect(close, &QPushButton::clicked, this, [this] {
        exit((QApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
    });
    titleLayout->addWidget(close);
    // In a dialog the help button stands over the top-right corner: the close mark ends short of it.
    zuvLeaveRoomForHelp(titleLayout, 0);
    layout->addWidget(m_titleBar);
    m_titleBar->setVisible(m_options.selectionMode);
    auto* bar = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("financial-search"));
    m_search->setPlaceholderText(QStringLiteral("Pretraga / filter"));
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    bar->addWidget(m_search, 1);
    const QStringList sortFields = sortFieldsOf(m_panels[0].spec);
    if (sortFields.size() > 1) {
        m_sortChoice = new QComboBox(this);
        m_sortChoice->setObjectName(QStringLiteral("financial-sort"));
        // The choices follow the order of the columns, not that of the sort fields, and a sort
        // field without a column of its own is left out.
        for (const QJsonValue& v : m_panels[0].spec.value("columns").toArray()) {
            const QJsonObject c = v.toObject();
            if (sortFields.contains(c.value("field").toString()))
                m_sortChoice->addItem(QStringLiteral("Sortiranje: ") + c.value("title").toString(), c.value("field").toString());
        }
        // findData() gives -1 when the current field is not among the entries; the combo then
        // stands on its first one.
        m_sortChoice->setCurrentIndex(std::max(0, m_sortChoice->findData(m_panels[0].sortField)));
        // activated fires for the operator's choice and not for setCurrentIndex(). load() can
        // therefore move the combo to the stored order without saving a preference or starting a
        // new filtering.
        connect(m_sortChoice, &QComboBox::activated, this, [this](int at) {
            const QString field = m_sortChoice->itemData(at).toString();
            ZuvDictionaryPreferences::save(m_session, m_panels[0].entity, field);
            m_panels[0].sortField = field;
            applyFilter();
        });
        bar->addWidget(m_sortChoice);
    }
    // The forms page and a page whose host supplies its own action bar get neither button. m_print
    // and m_export then stay unset, which is why updateEnabled() tests them.
    if (m_entity != u"aop" && !m_options.actionsBuilder) {
        m_print = new QPushButton(zuvIcon(ZuvIcon::Print),
                                  QString(), this);
        m_print->setObjectName(QStringLiteral("financial-print"));
        m_print->setToolTip(QStringLiteral("Print"));
        m_print->setFocusPolicy(Qt::NoFocus);
        connect(m_print, &QPushButton::clicked, this, [this] { output(true); });
        bar->addWidget(m_print);
        m_export = new QPushButton(zuvIcon(ZuvIcon::Download),
                                   QStringLiteral("Export"), this);
        m_export->setObjectName(QStringLiteral("financial-export"));
        m_export->setFocusPolicy(Qt::NoFocus);
        connect(m_export, &QPushButton::clicked, this, [this] { output(false); });
        bar->addWidget(m_export);
    }
    layout->addLayout(bar);
    QList<QWidget*> boxes;
    for (int i = 0; i < m_panels.size(); ++i) {
        Panel& p = m_panels[i];
        auto* box = new QWidget(this);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        // A panel has no caption of its own (the first panel's title is the title bar's); the label
        // stays as the panel's accessible name.
        p.titleLabel = new QLabel(p.spec.value("title").toString(), box);
        p.titleLabel->hide();
        box->setAccessibleName(p.spec.value("title").toString());
        p.grid = new ZuvTable(box);
        p.grid->setObjectName(QStringLiteral("financial-panel-") + p.entity);
        p.controller = new ZuvTableController(this);
        p.messageLabel = new QLabel(box);
        p.messageLabel->setWordWrap(true);
        p.messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        p.messageLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
        p.messageLabel->hide();
        // The thin running bar under the title while the panel's rows are asked for; stopped, it
        // gives its room back to the grid, which a low window needs.
        p.busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, box);
        p.busy->setObjectName(QStringLiteral("financial-panel-busy-") + p.entity);
        boxLayout->addWidget(p.titleLabel);
        boxLayout->addWidget(p.busy);
        boxLayout->addWidget(p.messageLabel);
        boxLayout->addWidget(p.grid, 1);
        boxes.append(box);
        // The first build has no rows and no rights yet, so neither adding, editing nor deleting
        // is offered. load() builds the grid again when the reply brings them.
        rebuildGrid(i);
    }
    // The arrangement of the chain: which panels stand side by side and which are stacked.
    const auto split = [this](Qt::Orientation orientation, QList<QWidget*> parts, QList<int> stretch) {
        auto* splitter = new QSplitter(orientation, this);
        for (int i = 0; i < parts.size(); ++i) {
            splitter->addWidget(parts[i]);
            // A part without a stretch given for it takes 1.
            splitter->setStretchFactor(i, stretch.value(i, 1));
        }
        return splitter;
    };
    QWidget* body = nullptr;
    const int n = int(boxes.size());
    // The first two panels stand side by side at 1 to 2, and the third lies under both with twice
    // their share of the height. This layout is chosen by the description, so it is tested before
    // the rules that go by entity and panel count.
    if (m_panels[0].spec.value("layout").toString() == u"inventory" && n == 3) {
        body = split(Qt::Vertical, {split(Qt::Horizontal, {boxes[0], boxes[1]}, {1, 2}), boxes[2]}, {1, 2});
    } else if (n == 1) {
        body = boxes[0];
    } else if (m_entity == u"aop") {
        QWidget* aop = m_aop.build(this);
        QSplitter* strip = split(Qt::Horizontal, {boxes[0], aop}, {2, 3});
        // The forms and their actions give way first on a low window: the positions and their
        // definitions below each keep their header and four rows.
        strip->setMinimumHeight(std::min(280, aop->minimumSizeHint().height()));
        // The strip's height lies between what the actions need and 280. Actions that need 220 let
        // it move from 220 to 280; actions that need 320 fix it at 280, because the minimum above
        // is capped at the same number.
        strip->setMaximumHeight(280);
        for (int i = 1; i < n; ++i) {
            const ZuvTable* grid = m_panels[i].grid;
            boxes[i]->setMinimumHeight(grid->headerHeight() + 4 * grid->rowHeight() + 8);
        }
        QWidget* rest = n == 3 ? split(Qt::Vertical, {boxes[1], boxes[2]}, {3, 2}) : boxes[1];
        body = split(Qt::Vertical, {strip, rest}, {0, 2});
    } else if (n == 2) {
        body = split(Qt::Vertical, {boxes[0], boxes[1]}, {1, 1});
    } else if (n == 3 && m_entity == u"racuni") {
        body = split(Qt::Vertical, {boxes[0], split(Qt::Horizontal, {boxes[1], boxes[2]}, {1, 1})}, {1, 2});
    } else if (n == 3) {
        body = split(Qt::Vertical, {boxes[0], split(Qt::Vertical, {boxes[1], boxes[2]}, {1, 1})}, {1, 2});
    } else {
        // The arrangement for a chain of four: two panels side by side on top, two more stacked
        // under them. It reads boxes[0] to boxes[3], so a chain of another length needs a branch
        // of its own above.
        body = split(Qt::Vertical, {split(Qt::Horizontal, {boxes[0], boxes[1]}, {1, 1}), boxes[2], boxes[3]}, {1, 1, 1});
    }
    layout->addWidget(body, 1);
    if (m_options.actionsBuilder) {
        m_hostBarHolder = new QWidget(this);
        m_hostBarHolder->setObjectName(QStringLiteral("financial-host-bar"));
        auto* holder = new QVBoxLayout(m_hostBarHolder);
        holder->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_hostBarHolder);
        rebuildHostBar();
    }

    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_panels[0].grid->setFocus(Qt::OtherFocusReason); });
    // This connection is what turns a change of state into enabled or disabled controls. Code that
    // alters the selection, the loading state or the rows has to emit changed() afterwards, or the
    // buttons and the host's bar keep their former state.
    connect(this, &ZuvFinancialDictionaryPage::changed, this, [this] { updateEnabled(); });
    updateEnabled();
}

// Recomputes the state of the controls from the panels, the forms' actions and the output. Nothing
// is remembered between calls, so it can be called at any time once the widgets exist.
void ZuvFinancialDictionaryPage::updateEnabled()
{
    bool editing = false;
    for (const Panel& p : m_panels)
        editing = editing || (p.grid && (p.grid->isRowEditing() || p.grid->hasNewRow()));
    // Loading counts here for the first panel alone, since sorting, printing and exporting work on
    // its rows. A child panel still reading does not block them.
    const bool blocked = m_aop.busy() || m_output.busy() || editing || m_panels[0].loading;
    // The search stays enabled while the first panel loads. Disabling a widget takes its focus
    // away, which would cut off someone who is typing.
    if (m_search)
        m_search->setEnabled(!m_aop.busy() && !m_output.busy() && !editing);
    if (m_sortChoice)
        m_sortChoice->setEnabled(!blocked);
    if (m_print)
        m_print->setEnabled(!blocked);
    if (m_export)
        m_export->setEnabled(!blocked);
    if (m_pickButton)
        m_pickButton->setEnabled(selectedRow(m_options.selectionLevel).has_value());
    // The grids are closed for the whole length of an output or a forms action, so the rows cannot
    // change under it. An open row edit does not close them, as it has to be finished there.
    for (Panel& p : m_panels) {
        if (p.grid)
            p.grid->setEnabled(!m_aop.busy() && !m_output.busy());
    }
    if (m_hostBarHolder)
        rebuildHostBar();
    if (m_aop.built())
        m_aop.update();
}

// Takes a snapshot for the host's bar, one entry per panel in chain order. The rows and rights are
// copies, so the bar must be built again after a change; updateEnabled() sees to that.
ZuvDictionaryActions ZuvFinancialDictionaryPage::actions()
{
    ZuvDictionaryActions a;
    bool busy = m_output.busy();
    for (int i = 0; i < m_panels.size(); ++i) {
        const Panel& p = m_panels[i];
        // Unlike in updateEnabled(), loading in any one of the panels makes the actions busy,
        // because the host receives the selected rows of the whole chain.
        busy = busy || p.loading || (p.grid && (p.grid->isRowEditing() || p.grid->hasNewRow()));
        a.selectedRows.append(selectedRow(i));
        a.visibleRows.append(filtered(i, p.rows));
        a.permissions.append(p.permissions);
    }
    a.busy = busy || m_aop.busy();
    // A host may keep these callbacks longer than the page lives. Through the weak pointer a late
    // finishEdits answers false and a late reload does nothing.
    QPointer<ZuvFinancialDictionaryPage> self(this);
    a.finishEdits = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        QCoro::Task<bool> finishing = self->finishEdits(0, self->panelCount() - 1);
        const bool done = co_await std::move(finishing);
        co_return done && self;
    };
    a.reload = [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> loading = self->reload();
        co_await std::move(loading);
    };
    return a;
}

// Replaces the host's bar with one built from the current snapshot. The builder may return null,
// and then the holder stays empty until the next call.
void ZuvFinancialDictionaryPage::rebuildHostBar()
{
    if (!m_options.actionsBuilder || !m_hostBarHolder)
        return;
    // deleteLater() leaves the old bar alive until control is back in the event loop, so a click
    // handler of that bar which led to this rebuild can still finish.
    if (m_hostBar)
        m_hostBar->deleteLater();
    m_hostBar = m_options.actionsBuilder(m_hostBarHolder, actions());
    if (m_hostBar)
        m_hostBarHolder->layout()->addWidget(m_hostBar);
}

// The title bar is decided again at showing, when the page has its place in a window or a dialog.
// Until then buildUi() has shown it for selection mode alone.
void ZuvFinancialDictionaryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page in an inner window has the window's own title; the forms page has its actions beside.
    m_titleBar->setVisible(m_options.selectionMode || (!ZuvWorkspaceScope::active(this) && m_entity != u"aop"));
}

// The selected number counts in p.rows, the filtered and sorted rows, and not in loadedRows. An
// empty panel keeps selected at 0, so the range test is what makes the answer empty there.
std::optional<QVariantMap> ZuvFinancialDictionaryPage::selectedRow(int index) const
{
    const Panel& p = m_panels[index];
    if (p.selected < 0 || p.selected >= p.rows.size())
        return std::nullopt;
    return p.rows[p.selected];
}

bool ZuvFinancialDictionaryPage::isLoading() const
{
    return std::any_of(m_panels.cbegin(), m_panels.cend(), [](const Panel& p) { return p.loading; });
}

void ZuvFinancialDictionaryPage::setMessage(int index, const QString& message)
{
    m_panels[index].message = message;
    m_panels[index].messageLabel->setText(message);
    // An empty line takes no room from the list under it.
    m_panels[index].messageLabel->setVisible(!message.isEmpty());
}

// Decides for one cell, after the row's own right to be edited. The order of the tests matters: a
// read-only column is closed even in a new row, and a new row's code is open before the lock is
// looked at.
bool ZuvFinancialDictionaryPage::cellEditable(int index, const QVariantMap& row, const QString& field) const
{
    const QJsonObject& spec = m_panels[index].spec;
    const std::optional<QJsonObject> column = columnOf(spec, field);
    if (column && column->value("readonly").toBool())
        return false;
    const QStringList key = keyOf(spec);
    // A code that is part of the key can be typed while the row is new, and is fixed once the row
    // is stored. save() checks the same rule again before writing.
    if (field == u"sifra" && key.contains(u"sifra"))
        return row.contains(kZuvCreateMode);
    // A locked row keeps its key fields closed, while its other fields can still be changed.
    if (row.value("__locked").toBool() && key.contains(field))
        return false;
    return true;
}

// Builds the whole configuration of a panel's grid anew from the description, rights, defaults,
// parent and rows held in the panel. Changes to those fields are not seen in the grid until this
// runs, so set them first and call it last.
void ZuvFinancialDictionaryPage::rebuildGrid(int index)
{
    Panel& p = m_panels[index];
    const bool editable = !m_options.selectionMode;
    ZuvTableConfig config;
    for (const QJsonValue& v : p.spec.value("columns").toArray()) {
        const QJsonObject c = v.toObject();
        if (c.value("field").toString() == u"barkod" && !p.showBarcode)
            continue;
        config.columns.append(gridColumn(index, c, editable));
    }
    const bool add = p.permissions.value("add").toBool();
    const bool edit = p.permissions.value("edit").toBool();
    const bool del = p.permissions.value("delete").toBool();
    config.allowInsert = editable && add;
    config.allowInsertBefore = false;
    config.allowDelete = editable && del;
    // A new row follows the right to add and a stored one the right to edit. Someone who may add
    // but not edit can thus still fill in the row being added.
    config.rowEditable = [add, edit](const ZuvTableRow& row) {
        return std::optional<bool>(row.contains(kZuvCreateMode) ? add : edit);
    };
    config.enterEditsRow = editable;
    config.searchKey = p.sortField;
    const QVariantMap defaults = p.defaults;
    config.newRowDefaults = [defaults] { return ZuvTableRow(defaults); };
    // A row of a lower panel belongs to the row chosen above it; with none chosen (a new tariff
    // without its warehouse row yet) the panel says what comes first instead of taking a row.
    if (index > 0 && p.parent.isEmpty()) {
        const QString above = m_panels[index - 1].spec.value("title").toString();
        config.newRowFromOwner = [above] { return refusedNewRow(above); };
    }

    ZuvTableParams params = gridParams(index, editable, config.allowInsert);
    QList<ZuvTableRow> rows(p.rows.cbegin(), p.rows.cend());
    p.grid->build(std::move(rows), std::move(config), std::move(params));
}

// One column of a panel as the list's description gives it, with its sorting heading and its check.
ZuvTableColumn ZuvFinancialDictionaryPage::gridColumn(int index, const QJsonObject& c, bool editable)
{
    Panel& p = m_panels[index];
    ZuvTableColumn col;
    col.key = c.value("field").toString();
    col.title = c.value("title").toString();
    // The heading sorts the panel by its column; the grid keeps the same button at every rebuild.
    QPointer<QPushButton>& heading = p.headings[col.key];
    // The button is made once per column and then reused, so its click is connected once. The weak
    // pointer becomes null if the button is destroyed, and the next rebuild makes a new one.
    if (!heading) {
        heading = new QPushButton(p.grid);
        heading->setFlat(true);
        heading->setFocusPolicy(Qt::NoFocus);
        heading->setObjectName(QStringLiteral("heading-") + col.key);
        connect(heading, &QPushButton::clicked, this, [this, index, key = col.key] { sortPanel(index, key); });
    }
    heading->setText(col.title);
    // The sorting column carries the set's arrow after its title.
    zuvShowSortMark(heading, p.sortField == col.key ? ZuvSortMark::Ascending : ZuvSortMark::Unsorted,
                    {.colour = heading->palette().buttonText().color()});
    // The entity's own sort fields stand out in bold.
    QFont font = heading->font();
    font.setBold(sortFieldsOf(p.spec).contains(col.key));
    heading->setFont(font);
    col.header = heading;
    // The forms' two-letter codes take a narrow column.
    col.width = p.entity == u"aop" && col.key == u"sifra" ? 60 : c.value("width").toDouble(100);
    col.numeric = c.value("numeric").toBool();
    col.date = c.value("date").toBool();
    // A choice column shows its labels; the stored value is the key.
    const QJsonObject choices = c.value("choices").toObject();
    // QJsonObject runs through its members in the order of their keys, so the choices appear by
    // stored value and not in the order the description was written.
    for (auto it = choices.constBegin(); it != choices.constEnd(); ++it)
        col.choices.append({it.key(), it.value().toString()});
    if (col.numeric)
        col.align = Qt::AlignRight | Qt::AlignVCenter;
    col.editable = editable && !c.value("readonly").toBool();
    const QString field = col.key;
    QPointer<ZuvFinancialDictionaryPage> self(this);
    col.canEdit = [self, index, field](const ZuvTableRow& row) {
        return std::optional<bool>(self && self->cellEditable(index, row, field));
    };
    col.onCommit = [self, index](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        // The check works on a copy. When it passes, just the committed field is taken back, which
        // is how a resolved look-up code replaces what was typed; when it fails, the row stays
        // untouched and the text goes back as the error.
        QVariantMap copy = row;
        QCoro::Task<std::optional<QString>> checking = self->checkCell(index, copy, key, value);
        const std::optional<QString> error = co_await std::move(checking);
        if (!error)
            row.insert(key, copy.value(key));
        co_return error;
    };
    // These two calls come last because they overwrite what was set above, such as the alignment,
    // the format and the look-up, for particular lists.
    shapeColumn(p, c, col);
    addColumnLookup(p, c, col);
    return col;
}

// How a list's own codes and figures are typed and read in its column.
void ZuvFinancialDictionaryPage::shapeColumn(const Panel& p, const QJsonObject& c, ZuvTableColumn& col) const
{
    const QString field = col.key;
    if (p.entity == u"subanalitike" && field == u"sifra") {
        // A code of digits is kept in the form the proposed next code has, padded to five, so
        // that one code is never stored two ways; any other code as typed.
        col.align = Qt::AlignRight | Qt::AlignVCenter;
        col.parse = [](const QString& typed) {
            const QString code = typed.trimmed();
            // Typing "42" stores "42" with three spaces before it. "A7" or a code of six digits
            // does not pass this test and is stored as typed.
            const bool digits = !code.isEmpty() && code.size() <= 5
                                && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            return QVariant(digits ? code.rightJustified(5, u' ') : typed);
        };
    }
    if (p.entity == u"aop_pozicije" && field == u"sifra") {
        // A position's stored code begins with its form's code; the user types the number only.
        const QString form = text(p.parent.value("sifra"));
        // In the form "BS" the typed "001" is stored as "BS001". The code is read from the parent
        // when the column is built, which is why a new parent needs a rebuilt grid.
        col.parse = [form](const QString& typed) { return QVariant(form + typed); };
        // The way back: "BS001" shows and opens for editing as "001". It counts on form codes of
        // two characters, the same two that checkCell() takes off before it measures the length.
        const auto number = [](const QVariant& v) {
            const QString code = text(v);
            return std::optional<QString>(code.size() < 3 ? code : code.mid(2));
        };
        col.editText = number;
        col.format = number;
    }
    // The mask the cell is typed into: ten digits and the column's decimals for a number.
    if (p.entity == u"aop_definicije" && field == u"fax")
        col.picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("@K !-###### (!)")); };
    else if (p.entity == u"aop_definicije" && field == u"rbr")
        col.picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral(".")); };
    else if (col.numeric)
        col.picture = [places = c.value("decimals").toInt(0)](const ZuvTableRow&) {
            return std::optional<QString>(QString(10, u'#') + (places >= 1 ? u'.' + QString(places, u'#') : QString()));
        };
    // A numeric column without "decimals" counts as three places for showing, while the typing
    // mask above takes it as a whole number.
    const int decimals = c.value("decimals").toInt(col.numeric ? 3 : 0);
    static const QSet<QString> moneyLists{"amortizacione_grupe", "poreske_grupe", "popis_stavke"};
    // This test stands before the one for quantities because popis_stavke belongs to both. Its
    // columns with two decimals are shown as money, and its other numeric columns fall through to
    // the quantity format.
    if (col.numeric && decimals == 2 && moneyLists.contains(p.entity)) {
        // Amounts in these lists read as money: two decimals, thousands apart.
        col.format = [](const QVariant& v) {
            return std::optional<QString>(text(v).trimmed().isEmpty() ? QString() : salesDisplayMoney(text(v)));
        };
    } else if (col.numeric && (col.title == u"Količina" || p.entity == u"popis_stavke")) {
        // Quantities at the column's places, an all-zero fraction dropped (1.250, but 2).
        col.format = [decimals](const QVariant& v) { return std::optional<QString>(zuvQuantity(v, decimals)); };
    } else if (col.numeric && c.contains("decimals") && decimals > 0) {
        // Rates and other figures read as every grid shows numbers (11,7500); the cell is still
        // typed into its mask with a point.
        col.format = [decimals](const QVariant& v) -> std::optional<QString> {
            const std::optional<ZuvNumber> number = zuvNumberFromVariant(v);
            if (!number)
                return std::nullopt;
            return zuvGroupedDecimalText(*number, decimals);
        };
    }
    if (p.entity == u"tarife_magacini" && field == u"sifoj") {
        // A tariff's row without a warehouse holds for all of them.
        col.format = [](const QVariant& v) {
            const QString code = text(v);
            return std::optional<QString>(code.trimmed().isEmpty() ? QStringLiteral("Svi magacini") : code);
        };
    }
    if (p.entity == u"aop_definicije" && field == u"fax") {
        // "Konto / AOP" is typed into its fixed mask; an editor left as opened keeps the stored value.
        const auto masked = [](const QVariant& v) { return std::optional<QString>(ZuvAopReferenceInput::display(text(v))); };
        col.format = masked;
        col.editText = masked;
        // Runs on every edit of the field and returns the text as the mask allows it. The caret
        // comes back as an empty selection, with both ends at the place the mask gives, so a
        // marked stretch does not survive the edit.
        col.inputFormatters.append([](const ZuvEditValue& previous, const ZuvEditValue& proposed) {
            const ZuvMaskedText shaped = ZuvAopReferenceInput::formatEditUpdate(
                previous.text, previous.start(), previous.end(), proposed.text, proposed.extent, proposed.composing);
            return ZuvEditValue{shaped.text, shaped.caret, shaped.caret, proposed.composing};
        });
    }
}

// F2 in a column: the looked-up list of codes, or the AOP page's account look-up.
void ZuvFinancialDictionaryPage::addColumnLookup(const Panel& p, const QJsonObject& c, ZuvTableColumn& col) const
{
    const QString field = col.key;
    const QString lookup = c.value("lookup").toString();
    if (!lookup.isEmpty()) {
        // F2 opens the list of the looked-up codes under the column's title; the chosen code goes
        // into the cell. A subanalytic of a given account is picked among that account's group.
        const AppSession session = m_session;
        const QString title = col.title;
        // The callback holds copies of the session, the names and the title and no pointer to the
        // page, so an open picker does not depend on the page still being there.
        col.lookup = [session, lookup, field, title](QWidget* anchor, ZuvTableRow& row, QString, QString typed)
            -> QCoro::Task<ZuvLookupAnswer> {
            // The account is read from the same row, so the choice depends on what konto holds
            // when F2 is pressed. With konto blank, a subanalytic is picked from the column's
            // ordinary list.
            const QString account = field == u"subanal" ? text(row.value("konto")).trimmed() : QString();
            std::optional<QVariantMap> chosen;
            if (!account.isEmpty()) {
                ZuvSifarnikOpenOptions open;
                open.initialCode = typed.trimmed();
                open.accountCode = account;
                QCoro::Task<std::optional<QVariantMap>> opening
                    = ZuvSifarnik::open(anchor, SifarnikRepository(session), QStringLiteral("s_pp"), open);
                chosen = co_await std::move(opening);
            } else if (anchor && anchor->isVisible()) {
                // The picker itself refuses a list the operator may not open.
                ZuvSifarnikPickerOptions options;
                options.initialCode = typed.trimmed();
                QCoro::Task<std::optional<QVariantMap>> picking = openSifarnikPicker(anchor, lookup, session, title, options);
                chosen = co_await std::move(picking);
            }
            if (!chosen)
                co_return std::nullopt;
            co_return ZuvLookupResult::plain(ZuvSifarnik::rowCode(*chosen));
        };
    }
    if (p.entity == u"aop_definicije" && field == u"fax") {
        // The cursor stays in the field after a choice, to type the bracket's letter.
        col.advanceAfterLookup = false;
        // Set after the general look-up above and so takes its place for this column. Closing
        // either the menu or the picker leaves the cell as it was.
        col.lookup = [session = m_session](QWidget* anchor, ZuvTableRow&, QString, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
            QCoro::Task<std::optional<QString>> looking = aopAccountLookup(anchor, session, typed);
            const std::optional<QString> chosen = co_await std::move(looking);
            if (!chosen)
                co_return std::nullopt;
            co_return ZuvLookupResult::plain(*chosen);
        };
    }
}

// The panel's answers to the operator: saving, deleting, the selection, its keys and the arrows
// between the panels.
ZuvTableParams ZuvFinancialDictionaryPage::gridParams(int index, bool editable, bool allowInsert)
{
    // Collects the callbacks through which a grid reaches the page. They hold the page weakly and
    // the panel by its number, since a grid may still call back while the page is being taken
    // down.
    Panel& p = m_panels[index];
    QPointer<ZuvFinancialDictionaryPage> self(this);
    ZuvTableParams params;
    params.controller = p.controller;
    params.selectedIndex = qMax(0, p.selected);
    params.editable = editable;
    // The grid waits for the whole saving, the reloading included. An exception from save(), such
    // as a refusal by the server, passes through this await to the grid.
    params.onSaveRow = [self, index](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<> saving = self->save(index, stored, edited);
        co_await std::move(saving);
    };
    params.onDeleteRow = [self, index](ZuvTableRow row) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<> removing = self->remove(index, row);
        co_await std::move(removing);
    };
    if (allowInsert)
        params.onAdd = []() -> QCoro::Task<void> { co_return; }; // the grid appends its own new row
    // The task is dropped and select() runs on by itself. It compares the number with the panel's
    // own, so the notice a rebuilt grid may send for the same row does nothing.
    params.onSelectionChanged = [self, index](int selected) {
        if (self)
            self->select(index, selected);
    };
    params.onActivate = [self, index](int) {
        if (self && self->m_options.selectionMode)
            self->pick(index);
    };
    params.onKey = [self, index](QKeyEvent* e) -> std::optional<bool> {
        if (!self || e->type() != QEvent::KeyPress)
            return std::nullopt;
        if (index == 0 && e->key() == Qt::Key_I && e->modifiers() == Qt::AltModifier) {
            // Alt+I shows the selected form on the AOP page and prints the list on the others.
            if (self->m_entity == u"aop") {
                // Without a selected form, or while another action runs, the key does nothing, yet
                // it still counts as handled.
                if (!self->m_aop.busy() && self->selectedRow(0))
                    self->aopAction(QStringLiteral("show"));
            } else if (!self->m_panels[0].loading && !self->m_options.actionsBuilder) {
                self->output(true);
            }
            return true;
        }
        if (e->key() != Qt::Key_Escape)
            return std::nullopt;
        self->exit(e->modifiers() & Qt::ControlModifier);
        return true;
    };
    // Alt+P goes to the search; the arrows walk the panels, never into one still loading or one
    // whose parent panel has no row.
    params.onSearch = [self]() -> QCoro::Task<void> {
        if (self)
            self->m_search->setFocus(Qt::ShortcutFocusReason);
        co_return;
    };
    if (m_panels.size() > 1) {
        params.arrowsNavigate = true;
        params.onHorizontalArrow = [self, index](int direction) {
            if (!self)
                return;
            // Leaving a panel by arrow is refused while a row is open in any of them, because the
            // arrows are then needed for moving within the typed text.
            for (const Panel& other : self->m_panels) {
                if (other.grid && (other.grid->isRowEditing() || other.grid->hasNewRow()))
                    return;
            }
            // The direction is added to the panel's number: from panel 1 a step of -1 leads to
            // panel 0 and a step of +1 to panel 2.
            const int target = index + direction;
            if (target < 0 || target >= self->m_panels.size() || self->m_panels[target].loading
                || (target > 0 && !self->selectedRow(target - 1)))
                return;
            self->m_panels[target].grid->setFocus(Qt::OtherFocusReason);
        };
    }
    return params;
}

// Returns the rows sorted by the panel's field and, for the first panel, reduced to those matching
// the search. The sorts are stable, so rows with equal values keep the order they were read in.
QList<QVariantMap> ZuvFinancialDictionaryPage::filtered(int index, const QList<QVariantMap>& rows) const
{
    const Panel& p = m_panels[index];
    QList<QVariantMap> out = rows;
    const QString field = p.sortField;
    if (field == u"rbr") {
        // Compared as numbers, so that 10 comes after 9; as text, "10" would come before it.
        std::stable_sort(out.begin(), out.end(),
                         [&](const QVariantMap& a, const QVariantMap& b) { return numberOf(a.value(field)) < numberOf(b.value(field)); });
    } else if (field == u"datum") {
        // The comparison is reversed, so the latest date comes first. Comparing as text gives the
        // order of time because the stored form is yyyy-MM-dd.
        std::stable_sort(out.begin(), out.end(),
                         [&](const QVariantMap& a, const QVariantMap& b) { return text(a.value(field)) > text(b.value(field)); });
    } else {
        std::stable_sort(out.begin(), out.end(), [&](const QVariantMap& a, const QVariantMap& b) {
            return text(a.value(field)).toLower() < text(b.value(field)).toLower();
        });
    }
    const QString search = m_search ? m_search->text().toLower() : QString();
    // The search belongs to the first panel. The lower panels are sorted and returned whole.
    if (index != 0 || search.isEmpty())
        return out;
    // The search looks into the sorting column alone, so changing the order also changes what a
    // typed text finds. With no such column there is nothing to compare, and a non-empty search
    // gives an empty list.
    const std::optional<QJsonObject> column = columnOf(m_panels[0].spec, field);
    if (!column)
        return {};
    const bool date = column->value("date").toBool();
    out.removeIf([&](const QVariantMap& row) {
        // A date is matched in the form the operator sees, so a search for "05.03" works although
        // the stored value begins with the year.
        const QString shown = date ? zuvDateOnly(row.value(field)) : text(row.value(field));
        return !shown.toLower().contains(search);
    });
    return out;
}

// Tells whether two maps stand for the same row, even when one comes from before a save or from an
// earlier reading. Row numbers cannot serve for that, as sorting and filtering change them.
bool ZuvFinancialDictionaryPage::same(const QVariantMap& a, const QVariantMap& b) const
{
    // When both rows carry a record number it decides alone. An edited code or name therefore does
    // not make a stored row look like another one.
    if (a.contains("auto") && b.contains("auto") && !a.value("auto").isNull() && !b.value("auto").isNull())
        return text(a.value("auto")) == text(b.value("auto"));
    for (const Panel& p : m_panels) {
        for (const QString& field : keyOf(p.spec)) {
            // The keys of the whole chain are compared, because a child row may carry its parent's
            // key too. A field missing from either row is passed over and does not count as a
            // difference.
            if (a.contains(field) && b.contains(field) && text(a.value(field)) != text(b.value(field)))
                return false;
        }
    }
    return true;
}

// Empties the panels below one whose row is changing. Their content belongs to the former parent
// and must not stay visible, or editable, under a new one.
void ZuvFinancialDictionaryPage::clearAfter(int index)
{
    for (int i = index + 1; i < m_panels.size(); ++i) {
        Panel& p = m_panels[i];
        // Raising the number makes a reading still under way for this panel see itself as
        // outdated. Its answer is dropped, which is also why the loading state can be taken off
        // right here.
        ++p.generation;
        p.rows.clear();
        p.loadedRows.clear();
        p.selected = 0;
        setPanelLoading(i, false);
        p.parent.clear();
        setMessage(i, QString());
        // Rebuilt after the parent was cleared, so that the emptied grid refuses new rows until a
        // parent is set again.
        rebuildGrid(i);
    }
}

void ZuvFinancialDictionaryPage::setPanelLoading(int index, bool loading)
{
    Panel& p = m_panels[index];
    p.loading = loading;
    if (p.busy)
        p.busy->setRunning(loading);
}

QCoro::Task<> ZuvFinancialDictionaryPage::load(int index, bool initial, std::optional<QVariantMap> keep,
                                               std::optional<QList<std::optional<QVariantMap>>> selections)
{
    // The flag is copied into the coroutine before the first suspension; afterwards the page, and
    // the member with it, may no longer exist.
    const std::shared_ptr<bool> alive = m_alive;
    Panel* p = &m_panels[index];
    // Two loads of a panel can overlap, as when the selection above moves quickly. If the first
    // got number 4 and the second 5, the first finds 5 on its return and leaves without touching
    // anything; the second owns the panel and its busy bar.
    const int generation = ++p->generation;
    const QVariantMap parent = p->parent;
    const QString entity = p->entity;
    setPanelLoading(index, true);
    setMessage(index, QString());
    clearAfter(index);
    // The flag is tested first, because m_panels may not be read once the page is gone.
    auto current = [&] { return *alive && m_panels[index].generation == generation; };
    try {
        QList<QVariantMap> rows;
        QJsonObject reply;
        if (zuvIsFinancialLocalEntity(entity)) {
            QCoro::Task<ZuvFinancialLocalList> reading = zuvReadFinancialLocalList(m_session, entity, p->spec, parent);
            ZuvFinancialLocalList local = co_await std::move(reading);
            if (!current())
                co_return;
            rows = std::move(local.rows);
            reply = std::move(local.reply);
        } else {
            // Reads page after page, with the number of rows gathered so far as the offset: after
            // 200 rows the next request starts at 200. Nothing is shown until the server says
            // there are no more.
            for (;;) {
                QCoro::Task<QJsonObject> listing = m_api.request(
                    QStringLiteral("list"),
                    {{"entity", entity}, {"parent", toJson(parent)}, {"offset", int(rows.size())}, {"limit", kPageSize}});
                reply = co_await std::move(listing);
                if (!current())
                    co_return;
                for (const QJsonValue& v : reply.value("data").toArray())
                    rows.append(v.toObject().toVariantMap());
                if (!reply.value("more").toBool())
                    break;
            }
        }
        // The panel's rights and new-row values come with every list; without them nothing can be offered.
        if (!reply.value("permissions").isObject() || !reply.value("defaults").isObject())
            throw AppError(QStringLiteral("Neispravan odgovor servera: šifarnik je stigao bez prava i podrazumevanih vrednosti."));
        p = &m_panels[index];
        QString nextCode;
        bool hasNextCode = false;
        if (entity == u"subanalitike") {
            // The proposed code is one above the largest code made of digits. With 41 the largest
            // it is "42" padded to five places; codes containing letters are ignored, and an empty
            // list proposes 1.
            qint64 largest = 0;
            for (const QVariantMap& r : rows) {
                const QString code = text(r.value("sifra")).trimmed();
                bool digits = !code.isEmpty() && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.isDigit(); });
                if (digits)
                    largest = std::max(largest, code.toLongLong());
            }
            hasNextCode = true;
            // After 99999 there is no room left in five places, so the proposal is empty and the
            // code has to be typed.
            nextCode = largest >= 99999 ? QString() : QString::number(largest + 1).rightJustified(5, u' ');
        }
        // Done after the next code was worked out, so codes hidden from this picker still count
        // and are not proposed again. It applies to the panel the pick is made from.
        if (m_options.selectionLevel == index && m_options.allowedCodes)
            rows.removeIf([&](const QVariantMap& r) { return !m_options.allowedCodes->contains(text(r.value("sifra"))); });
        const QStringList sortFields = sortFieldsOf(p->spec);
        const QString stored = ZuvDictionaryPreferences::load(m_session, entity);
        // A remembered order counts only while the description still lists that field; otherwise
        // the first sort field is taken. It must be settled before filtered() runs, which sorts
        // and searches by it.
        p->sortField = sortFields.contains(stored) ? stored : sortFields.value(0);
        const QList<QVariantMap> visible = filtered(index, rows);
        int preferred = indexOfSame(visible, keep);
        // On opening, the given code replaces the kept row as the wish. A row with exactly that
        // code wins, wherever it stands.
        if (initial && !m_options.initialCode.isEmpty()) {
            preferred = -1;
            for (int i = 0; i < visible.size() && preferred < 0; ++i) {
                if (text(visible[i].value("sifra")) == m_options.initialCode)
                    preferred = i;
            }
            // Failing that, the first row whose sorting column contains the given text is taken,
            // without regard to case. If none does, preferred stays -1 and no particular row is
            // asked for.
            for (int i = 0; i < visible.size() && preferred < 0; ++i) {
                if (text(visible[i].value(p->sortField)).toLower().contains(m_options.initialCode.toLower()))
                    preferred = i;
            }
        }
        // Both lists are kept: loadedRows is everything read, from which a new search or order
        // starts, and rows is what the grid shows and what the selection counts in.
        p->loadedRows = rows;
        p->rows = visible;
        setPanelLoading(index, false);
        p->permissions = reply.value("permissions").toObject();
        p->defaults = reply.value("defaults").toObject().toVariantMap();
        // The column is hidden when the server answers a plain false for it. A missing "display"
        // or a missing entry leaves it visible.
        p->showBarcode = !(reply.value("display").isObject() && reply.value("display")["barkod"] == QJsonValue(false));
        if (hasNextCode)
            p->defaults.insert("sifra", nextCode);
        p->selected = p->controller->selectionAfterReload(int(visible.size()), preferred);
        if (index == 0 && m_sortChoice)
            m_sortChoice->setCurrentIndex(std::max(0, m_sortChoice->findData(p->sortField)));
        rebuildGrid(index);
        emit changed();
        if (index + 1 < m_panels.size()) {
            const std::optional<QVariantMap> row = selectedRow(index);
            // A group whose code is blank has nothing to ask children for. The panel below then
            // stays as clearAfter() left it, empty and without a parent.
            if (row && !(entity == u"subanalitika" && isBlank(row->value("sifra")))) {
                m_panels[index + 1].parent = *row;
                // With a list of selections, as reload() passes, each level looks for its own
                // former row. Without one, the panel below gets no wish.
                std::optional<QVariantMap> next;
                if (selections && index + 1 < selections->size())
                    next = selections->at(index + 1);
                QCoro::Task<> cascade = load(index + 1, false, next, selections);
                co_await std::move(cascade);
                if (!*alive)
                    co_return;
            }
        }
        if (initial) {
            QPointer<ZuvTable> first = m_panels[0].grid;
            // The focus waits for the event loop, when the page has been put into its window. With
            // the grid as context the call is dropped if the grid is destroyed before then.
            QTimer::singleShot(0, first, [first] {
                if (first)
                    first->setFocus(Qt::OtherFocusReason);
            });
        }
    } catch (const std::exception& e) {
        // A failure of an outdated reading is dropped like its answer. The message of a current
        // one stands above the grid, which keeps the rows it had before.
        if (!current())
            co_return;
        setPanelLoading(index, false);
        setMessage(index, zuvErrorText(e));
        emit changed();
    }
}

// Closes open edits in the given range of panels, both ends included. True also means that the
// page was still alive after the last of them, so a caller may go on with its members directly.
QCoro::Task<bool> ZuvFinancialDictionaryPage::finishEdits(int from, int to)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Last panel first: a child row in edit is stored before its parent moves.
    for (int i = to; i >= from; --i) {
        QPointer<ZuvTableController> controller = m_panels[i].controller;
        QCoro::Task<bool> finishing = controller->finishEditing();
        const bool done = co_await std::move(finishing);
        // Stops at the first refusal. Panels further down the chain that were already stored stay
        // stored.
        if (!*alive || !done)
            co_return false;
    }
    co_return true;
}

QCoro::Task<> ZuvFinancialDictionaryPage::select(int index, int selected)
{
    const std::shared_ptr<bool> alive = m_alive;
    // A notice that repeats the current row ends here. Without this test a grid reporting its
    // selection after a rebuild would empty and read the lower panels again.
    if (m_panels[index].loading || selected == m_panels[index].selected)
        co_return;
    if (index + 1 < m_panels.size()) {
        // The lower panels must finish while the old parent is still in place, since save() sends
        // the parent held in the panel. If one refuses, the page's selection and the panels below
        // stay as they were.
        QCoro::Task<bool> finishing = finishEdits(index + 1, int(m_panels.size()) - 1);
        if (!co_await std::move(finishing))
            co_return;
    }
    m_panels[index].selected = selected;
    clearAfter(index);
    emit changed();
    if (index + 1 >= m_panels.size())
        co_return;
    const std::optional<QVariantMap> row = selectedRow(index);
    // The lower panels are already empty at this point; without a row, or with a group whose code
    // is blank, they stay so.
    if (!row || (m_panels[index].entity == u"subanalitika" && isBlank(row->value("sifra"))))
        co_return;
    m_panels[index + 1].parent = *row;
    QCoro::Task<> loading = load(index + 1);
    co_await std::move(loading);
}

// Checks one typed value and returns the text of the error, or nothing when it is accepted. The
// cheap local checks come first and the look-up, which may have to wait, comes last.
QCoro::Task<std::optional<QString>> ZuvFinancialDictionaryPage::checkCell(int index, QVariantMap& row, QString field,
                                                                         QVariant value)
{
    const QJsonObject spec = m_panels[index].spec;
    const std::optional<QJsonObject> column = columnOf(spec, field);
    if (!column)
        co_return std::nullopt;
    const QString typed = text(value);
    if (column->value("required").toBool() && typed.trimmed().isEmpty())
        co_return QStringLiteral("Obavezan unos: ") + column->value("title").toString();
    const QString entity = m_panels[index].entity;
    if (field == u"sifra" && spec.contains("codeWidth")) {
        const int width = spec.value("codeWidth").toInt();
        const bool exact = entity == u"aop_pozicije";
        // The stored code of a position includes its form's two characters, so these are taken off
        // first. With a width of 3, "BS001" measures 5 - 2 = 3 and passes, while "BS01" measures 2
        // and is refused; in other lists a shorter code is allowed.
        const int n = int(typed.size()) - (exact ? 2 : 0);
        if (exact ? n != width : n > width)
            co_return QStringLiteral("Oznaka: ") + (exact ? QStringLiteral("tačno") : QStringLiteral("najviše"))
                + u' ' + QString::number(width) + QStringLiteral(" znakova.");
    }
    const QString lookup = column->value("lookup").toString();
    // An empty value is not looked up, so a column that is not required may be left blank.
    if (!lookup.isEmpty() && !typed.isEmpty()) {
        const QString account = field == u"subanal" ? text(row.value("konto")) : QString();
        QCoro::Task<std::optional<QString>> resolving
            = ZuvSifarnik::resolve(SifarnikRepository(m_session), lookupTable(lookup), typed, account);
        const std::optional<QString> code = co_await std::move(resolving);
        if (!code)
            co_return QStringLiteral("Šifra ne postoji. Izbor: F2.");
        // The code is written back in the form the table holds it, which may differ from what was
        // typed. gridColumn() takes it from here into the row.
        row.insert(field, *code);
    }
    co_return std::nullopt;
}

// Brings the local copies of the panel's table and those below it up to date after a write, as a
// change in a row can reach its children. The answer is empty on success and otherwise the text of
// the failure.
QCoro::Task<QString> ZuvFinancialDictionaryPage::refreshLocal(int index)
{
    QStringList tables;
    for (int i = index; i < m_panels.size(); ++i) {
        const QString table = m_panels[i].spec.value("table").toString().toLower();
        // Panels marked "live" are left out, and a table shared by several panels is refreshed
        // once.
        if (!m_panels[i].spec.value("live").toBool() && !table.isEmpty() && !tables.contains(table))
            tables.append(table);
    }
    // The copies in memory are dropped for the whole set before the first wait. If a later step
    // fails, none of these tables goes on serving rows from before the change.
    for (const QString& table : tables)
        SifarnikRepository::invalidateRam(table);
    try {
        const SifarnikRepository repository(m_session);
        for (const QString& table : tables) {
            if (lookupOnlyTables().contains(table))
                co_await zuvAwaited(LocalDb::instance().ensureLookupDictionary(table));
            co_await zuvAwaited(repository.syncTable(table, true));
            co_await zuvAwaited(repository.preloadRam(table));
        }
    } catch (const std::exception& e) {
        // Returned and not thrown: the server has already accepted the change, and an exception
        // would make the grid take the saving or deletion for failed.
        co_return QStringLiteral("Izmena je sačuvana na serveru. Lokalno osvežavanje nije uspelo: ") + zuvErrorText(e);
    }
    co_return QString();
}

QCoro::Task<> ZuvFinancialDictionaryPage::save(int index, QVariantMap before, QVariantMap edited)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool isNew = before.contains(kZuvCreateMode);
    const QJsonObject spec = m_panels[index].spec;
    // A stored row goes through the check on its code before anything is sent. It is the same rule
    // that cellEditable() applies in the grid.
    if (keyOf(spec).contains(u"sifra") && !isNew)
        zuvRequireUnchangedDictionaryCode(before, edited);
    const QString entity = m_panels[index].entity;
    edited = withTransportDates(spec, edited);
    // The row as it was before the edit goes along both as the key and as "before", since the key
    // fields themselves may have been changed. A new row has neither, so both are empty.
    QCoro::Task<QJsonObject> writing = m_api.request(
        QStringLiteral("write"), {{"entity", entity},
                                  {"parent", toJson(m_panels[index].parent)},
                                  {"action", isNew ? "add" : "edit"},
                                  {"row", toJson(edited)},
                                  {"key", isNew ? QJsonObject() : toJson(before)},
                                  {"before", isNew ? QJsonObject() : toJson(before)}});
    const QJsonObject reply = co_await std::move(writing);
    if (!*alive)
        co_return;
    // The server's version of the row is preferred, as it can carry values the operator did not
    // type, such as a record number. The mark of a new row is removed, or the stored row would
    // count as new at the next edit.
    QVariantMap saved = reply.value("row").isObject() ? reply.value("row").toObject().toVariantMap() : edited;
    saved.remove(kZuvCreateMode);
    Panel& p = m_panels[index];
    // The saved row is put into the panel before the refresh, so the page holds the new values
    // even if what follows fails. load() then replaces the whole list.
    int at = isNew ? -1 : indexOfSame(p.rows, before);
    if (at >= 0) {
        p.rows[at] = saved;
    } else {
        p.rows.append(saved);
        at = int(p.rows.size()) - 1;
    }
    p.selected = at;
    QCoro::Task<QString> refreshing = refreshLocal(index);
    const QString refreshText = co_await std::move(refreshing);
    if (!*alive)
        co_return;
    // A change in tarife_stope also reloads the panel above it. That load empties this panel and
    // fills it again without a wish, so the load below, which looks for the saved row, has to come
    // after it.
    if (entity == u"tarife_stope" && index > 0) {
        QCoro::Task<> dates = load(index - 1, false, selectedRow(index - 1));
        co_await std::move(dates);
        if (!*alive)
            co_return;
    }
    // A pending append would land on the last row, but the rows are sorted: the saved row is
    // found again by its identity instead.
    m_panels[index].controller->clearPending();
    QCoro::Task<> reloading = load(index, false, saved);
    co_await std::move(reloading);
    if (!*alive)
        co_return;
    showAfterWrite(index, refreshText, QStringLiteral("Podatak je sačuvan. Osvežavanje nije uspelo: "));
}

QCoro::Task<bool> ZuvFinancialDictionaryPage::askCascade()
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("financial-cascade-confirm"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Brisanje povezanih podataka"));
            dialog->setText(QStringLiteral("Obrisati izabrani red i sve njegove povezane podređene redove?"));
            dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->addCloseAction(QStringLiteral("Da, obriši"), true, ZuvConfirmDialog::ActionStyle::Text);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    // Anything but a plain true counts as a refusal, a dialog that went away without an answer
    // included.
    co_return answer == QVariant(true);
}

// Deletes a row on the server and loads the list again. A locked row is asked about first and sent
// with "cascade" set; other rows go without a question from this method.
QCoro::Task<> ZuvFinancialDictionaryPage::remove(int index, QVariantMap row)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool locked = row.value("__locked").toBool();
    if (locked) {
        QCoro::Task<bool> asking = askCascade();
        const bool yes = co_await std::move(asking);
        if (!*alive)
            co_return;
        // The refusal leaves by exception, before anything was sent, so the waiting grid does not
        // take the row for deleted.
        if (!yes)
            throw AppError(QStringLiteral("Brisanje je otkazano."));
    }
    const QString entity = m_panels[index].entity;
    QCoro::Task<QJsonObject> writing = m_api.request(QStringLiteral("write"), {{"entity", entity},
                                                                               {"parent", toJson(m_panels[index].parent)},
                                                                               {"action", "delete"},
                                                                               {"key", toJson(row)},
                                                                               {"before", toJson(row)},
                                                                               {"cascade", locked}});
    co_await std::move(writing);
    if (!*alive)
        co_return;
    // The row is taken out before the reload so that the selected number then points at its
    // follower. If row 3 was selected and deleted, the former row 4 is now number 3 and becomes
    // the row to keep; after the last row there is none to keep.
    m_panels[index].rows.removeIf([&](const QVariantMap& r) { return same(r, row); });
    QCoro::Task<QString> refreshing = refreshLocal(index);
    const QString refreshText = co_await std::move(refreshing);
    if (!*alive)
        co_return;
    // For tarife_stope the load starts one panel higher and reaches this one through the cascade,
    // so a single load is enough here.
    const int reloaded = entity == u"tarife_stope" && index > 0 ? index - 1 : index;
    QCoro::Task<> reloading = load(reloaded, false, selectedRow(reloaded));
    co_await std::move(reloading);
    if (!*alive)
        co_return;
    showAfterWrite(index, refreshText, QStringLiteral("Podatak je obrisan. Osvežavanje nije uspelo: "));
}

// Gives the place of the first matching row, or -1 when there is no match or no row to look for.
// Callers that need a valid place turn -1 into 0 themselves.
int ZuvFinancialDictionaryPage::indexOfSame(const QList<QVariantMap>& rows, const std::optional<QVariantMap>& row) const
{
    for (int i = 0; row && i < rows.size(); ++i) {
        if (same(rows[i], *row))
            return i;
    }
    return -1;
}

void ZuvFinancialDictionaryPage::showAfterWrite(int index, const QString& refreshText, const QString& prefix)
{
    // The server's change stands; what failed after it is said in the panel's line.
    if (!refreshText.isEmpty())
        setMessage(index, refreshText);
    // load() empties the line when it starts, so a text found here comes from the refresh or from
    // the reload just made. The prefix tells the operator that the change itself went through.
    if (!m_panels[index].message.isEmpty())
        setMessage(index, prefix + m_panels[index].message);
}

// Reached from the button, and from the grid's activation with that grid's own panel number. Rows
// of the other panels cannot be picked, and an unfinished edit holds the pick back.
void ZuvFinancialDictionaryPage::pick(int index)
{
    if (!m_options.selectionMode || index != m_options.selectionLevel)
        return;
    for (const Panel& p : m_panels) {
        if (p.grid->isRowEditing() || p.grid->hasNewRow())
            return;
    }
    const std::optional<QVariantMap> row = selectedRow(index);
    if (!row)
        return;
    // The row is a copy, and nothing of the page is touched after this call. Keep it last: the
    // handler may close the dialog the page lives in.
    if (m_options.onClose)
        m_options.onClose(*row);
}

void ZuvFinancialDictionaryPage::keyPressEvent(QKeyEvent* event)
{
    // Esc from outside the lists (the search, the sort choice) leaves the page as it does from a
    // list; the lists take theirs themselves.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && (mods == Qt::NoModifier || mods == Qt::ControlModifier) && !event->isAutoRepeat()) {
        event->accept();
        // The task is let go and exit() runs on by itself. Held-down Esc is filtered out above, so
        // one press starts one closing.
        QCoro::Task<> leaving = exit(mods == Qt::ControlModifier);
        Q_UNUSED(leaving);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Closes the page without a pick. It does nothing while an action, an output or the host is at
// work, and a panel that refuses to finish its edit keeps the page open.
QCoro::Task<> ZuvFinancialDictionaryPage::exit(bool rememberGeometry)
{
    if (m_aop.busy() || m_output.busy() || (m_options.hostBusy && m_options.hostBusy()))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> finishing = finishEdits(0, int(m_panels.size()) - 1);
    if (!co_await std::move(finishing) || !*alive)
        co_return;
    // Closed with Ctrl held, the window keeps its size and place for the next opening.
    if (rememberGeometry) {
        if (ZuvDialogScope* scope = ZuvDialogScope::maybeOf(this); scope && scope->rememberGeometry)
            scope->rememberGeometry();
    }
    // An empty row means closed without a choice. As in pick(), this call comes last, since the
    // page may be on its way out afterwards.
    if (m_options.onClose)
        m_options.onClose(std::nullopt);
}

// Sorts a panel from its heading without asking the server again. The panels below are left alone,
// because the row they belong to is looked up and stays selected.
QCoro::Task<> ZuvFinancialDictionaryPage::sortPanel(int index, QString field)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> finishing = finishEdits(index, index);
    if (!co_await std::move(finishing) || !*alive)
        co_return;
    Panel& p = m_panels[index];
    // The row itself is noted, not its number, which means nothing once the order has changed.
    const std::optional<QVariantMap> noted = selectedRow(index);
    ZuvDictionaryPreferences::save(m_session, p.entity, field);
    p.sortField = field;
    // Starts from the full list and not from the shown one, because the search follows the sorting
    // column and may now match other rows.
    p.rows = filtered(index, p.loadedRows);
    p.selected = std::max(0, indexOfSame(p.rows, noted));
    rebuildGrid(index);
    p.grid->setFocus(Qt::OtherFocusReason);
    emit changed();
}

// Applies the search and the chosen order to the rows already read. The first panel needs no new
// request; the panels below are emptied and read again for the row that is now selected.
QCoro::Task<> ZuvFinancialDictionaryPage::applyFilter()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Each keystroke starts a call of its own. If "a" got number 1 and "ab" number 2 while edits
    // were being finished, the first finds 2 on its return and leaves the work to the second.
    const int generation = ++m_filterGeneration;
    QCoro::Task<bool> finishing = finishEdits(0, int(m_panels.size()) - 1);
    if (!co_await std::move(finishing) || !*alive || generation != m_filterGeneration)
        co_return;
    Panel& first = m_panels[0];
    const std::optional<QVariantMap> noted = selectedRow(0);
    // Taken from loadedRows, so that shortening the search brings back rows that a longer one had
    // hidden.
    first.rows = filtered(0, first.loadedRows);
    first.selected = std::max(0, indexOfSame(first.rows, noted));
    rebuildGrid(0);
    clearAfter(0);
    emit changed();
    if (m_panels.size() < 2)
        co_return;
    const std::optional<QVariantMap> row = selectedRow(0);
    if (!row || (first.entity == u"subanalitika" && isBlank(row->value("sifra"))))
        co_return;
    m_panels[1].parent = *row;
    QCoro::Task<> loading = load(1);
    co_await std::move(loading);
}

QCoro::Task<> ZuvFinancialDictionaryPage::reload()
{
    // The selected rows of the whole chain are noted before loading, because load() clears the
    // panels below at once. The cascade then looks for each of them at its own level.
    QList<std::optional<QVariantMap>> selections;
    for (int i = 0; i < m_panels.size(); ++i)
        selections.append(selectedRow(i));
    QCoro::Task<> loading = load(0, false, selections.value(0), selections);
    co_await std::move(loading);
}

namespace {

// The picker after the access check: the page in selection mode in the movable, resizable dialog,
// sized for its list and remembered under its own geometry id.
QCoro::Task<std::optional<QVariantMap>> showFinancialPicker(QWidget* screen, QString entity, QString initialCode,
                                                            AppSession session, ZuvFinancialPickerOptions picker)
{
    // The screen is held weakly, as it may be gone by the time the picker is to open. That case
    // and an unknown entity both end as if nothing had been chosen.
    QPointer<QWidget> context(screen);
    if (!context || !zuvIsFinancialEntity(entity))
        co_return std::nullopt;
    ZuvFinancialDictionaryPage::Options options;
    options.title = picker.title.isEmpty() ? std::optional<QString>() : std::optional<QString>(picker.title);
    options.initialCode = initialCode;
    options.financialParent = picker.parent;
    options.selectionMode = true;
    options.allowedCodes = picker.allowedCodes;
    // The name is noted before the switch below, so the picker for subanalitike keeps its own size
    // and remembered place even when the page opens on the groups.
    const QString geometryEntity = entity;
    // A subanalytic without its group is picked under the groups: they come first, the pick from
    // the second panel.
    if (entity == u"subanalitike" && picker.parent.isEmpty()) {
        entity = QStringLiteral("subanalitika");
        options.selectionLevel = 1;
    }
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(session);
    config.geometryId = QStringLiteral("sifarnik.") + geometryEntity + QStringLiteral(".picker");
    config.initialSize = QSizeF(zuvDictionaryInitialSize(geometryEntity));
    config.minimumSize = QSizeF(320, 240);
    config.edgeResize = false;
    ZuvDialogOptions dialogOptions;
    dialogOptions.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* host) {
            QPointer<ZuvDialogSurface> owner(host);
            // The captured references point into this coroutine's frame, which stays in place
            // while the dialog is awaited. The dialog surface is captured by value and weakly,
            // because the page's close handler keeps it.
            return new ZuvResizableDialog(host, config, [&, owner](QWidget* parent) {
                auto* page = new ZuvFinancialDictionaryPage(session, entity, options, parent);
                page->setObjectName(QStringLiteral("financial-picker"));
                // A picked row travels through the dialog as its result. Closing without a pick
                // finishes it with an empty value, which is read below as no choice.
                page->setCloseHandler([owner](std::optional<QVariantMap> row) {
                    if (owner)
                        owner->finish(row ? QVariant(*row) : QVariant());
                });
                return page;
            });
        },
        dialogOptions);
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toMap();
}

} // namespace

// Hands out the two ways into this code: a page placed under a given parent widget, and a picker
// whose task ends with the chosen row or with nothing.
ZuvFinancialDictionaryOpener financialDictionaryOpener()
{
    ZuvFinancialDictionaryOpener opener;
    opener.page = [](const AppSession& session, ZuvFinancialPageRequest request, QWidget* parent) -> QWidget* {
        return zuvFinancialDictionaryPageFor(session, std::move(request), parent);
    };
    opener.picker = [](QWidget* context, QString entity, QString initialCode, AppSession session,
                       ZuvFinancialPickerOptions options) -> QCoro::Task<std::optional<QVariantMap>> {
        co_return co_await showFinancialPicker(context, std::move(entity), std::move(initialCode), std::move(session),
                                               std::move(options));
    };
    return opener;
}

// Makes a page from a request and gives it back to the caller, with parent as its owner. An entity
// without panels makes the constructor throw, so no page is returned then.
QWidget* zuvFinancialDictionaryPageFor(const AppSession& session, ZuvFinancialPageRequest request, QWidget* parent)
{
    ZuvFinancialDictionaryPage::Options options;
    if (!request.title.isEmpty())
        options.title = request.title;
    options.selectionMode = request.selectionMode;
    options.initialCode = request.initialCode;
    options.allowedCodes = request.allowedCodes;
    options.onClose = std::move(request.onClose);
    auto* page = new ZuvFinancialDictionaryPage(session, request.entity, std::move(options), parent);
    page->setObjectName(QStringLiteral("financial-page-") + request.entity);
    // The default handler is set after construction because it needs the page itself. A handler
    // from the request takes precedence and then has to do the closing alone.
    if (!page->options().onClose) {
        // A page of its own closes its inner window or the dialog it was shown in.
        QPointer<ZuvFinancialDictionaryPage> guard(page);
        page->setCloseHandler([guard](std::optional<QVariantMap>) {
            if (!guard)
                return;
            if (auto* stack = qobject_cast<QStackedWidget*>(guard->parentWidget())) {
                // Stacked in the code-list module: what was under it shows again.
                stack->removeWidget(guard);
                if (stack->currentWidget())
                    stack->currentWidget()->setFocus();
                // removeWidget() takes the page out of the stack but does not delete it, so that
                // has to be done here. It is deferred because this handler runs inside the page's
                // own exit().
                guard->deleteLater();
                return;
            }
            zuvClosePage(guard);
        });
    }
    return page;
}

} // namespace zuv
