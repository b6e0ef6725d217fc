/*
 * Draws the home page of the finance reports and the frame the ledger pages share, with small
 * widget helpers for them. The home page asks the server what the operator may see, makes a card
 * per permitted report and opens the chosen one. A ledger page makes its buttons and table in its
 * constructor, is laid out by finishBuild() and runs its report through run(), whose outcome
 * resultChanged() spreads to buttons, footer and presentation. Export, e-mail and print work from
 * a function that makes the file's bytes. After an awaited call or dialog a QPointer tells whether
 * the page still exists.
 */
#include "finance/reports/fin_report_pages.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "finance/reports/fin_report_page_parts.h"
#include "finance/reports/fin_table_model.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_module_services.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "erac/register/erac_repository.h"
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"
#include "erac/register/erac_viewed_document.h"
#include "finance/finansijsko_app.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "platform/zuv_standard_paths.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_tool_tips.h"
#include "ui/widgets/zuv_menu_size.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorosignal.h>

namespace zuv {

using namespace fin_report_parts;

namespace {

// The session of a desktop window as a page needs it.
AppSession appSessionOf(const ZuvDesktopSession& d)
{
    return zuvAppSessionOf(d);
}

// F2 on a code field opens its code list; the filter goes with the field.
class F2Picker : public QObject
{
public:
    // The filter is a child of the field it watches, so the two are deleted together and the
    // caller of new F2Picker need not keep the pointer.
    F2Picker(QWidget* field, std::function<void()> pick)
        : QObject(field)
        , m_pick(std::move(pick))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // F2 with Shift, Ctrl or Alt is left to the field. A plain F2 is taken by returning true,
        // so the field itself does not see that press.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2
            && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            m_pick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_pick;
};

// The picker of a code list on the field's text, limited to the codes a combo box offers when
// it is one; the chosen code goes into the field (a combo box takes the offered entry).
QCoro::Task<void> pickCodeInto(QWidget* field, AppSession session, QString entity, QString title)
{
    // The user can close the page while the picker is open, which deletes the field, so the field
    // is reached through this guard after the wait. The session and the texts are taken by value
    // for the same wait: they live in the coroutine's frame after the caller has returned.
    QPointer<QWidget> guard(field);
    ZuvSifarnikPickerOptions options;
    auto* combo = qobject_cast<QComboBox*>(field);
    if (combo) {
        // A combo box holds a limited set of codes in its item data, and the picker is limited to
        // them, so that the user is not offered a code the box could not select afterwards. A line
        // edit sets no such limit and gives just its text as the starting code.
        QSet<QString> offered;
        for (int i = 0; i < combo->count(); ++i)
            offered.insert(combo->itemData(i).toString().trimmed());
        options.allowedCodes = offered;
        options.initialCode = combo->currentData().toString().trimmed();
    } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        options.initialCode = edit->text().trimmed();
    }
    auto picking = openSifarnikPicker(field, entity, session, title, options);
    const std::optional<QVariantMap> row = co_await picking;
    // A picker closed without a choice returns no row: the field keeps its value, and the focus is
    // not moved.
    if (!guard || !row)
        co_return;
    const QString code = row->value(QStringLiteral("sifra")).toString().trimmed();
    if (auto* box = qobject_cast<QComboBox*>(guard.data())) {
        // findData() gives -1 for a code the box does not hold. The box then keeps its present
        // choice; setCurrentIndex(-1) would clear it.
        const int at = box->findData(code);
        if (at >= 0)
            box->setCurrentIndex(at);
    } else if (auto* edit = qobject_cast<QLineEdit*>(guard.data())) {
        edit->setText(code);
    }
    guard->setFocus();
}

// What a page decides about its find dialog. key is the name the dialog's size is remembered
// under, and icons puts the magnifier both in the field and on the "Pronađi" button. findRow()
// fills the struct by position, and the first four fields are all strings, so a change of their
// order compiles but swaps the texts.
struct FinFindDialogSpec
{
    QString title, label, cancel, key;
    bool icons = false;
};

// The find dialog on the movable, resizable frame that remembers its size under its key: the typed
// text, nothing when cancelled.
QCoro::Task<std::optional<QString>> askFind(QWidget* context, AppSession session, FinFindDialogSpec spec)
{
    // The answer is shared between this coroutine and the dialog's handlers, so it can still be
    // read at the end when the dialog and its field are gone. It starts empty, which is what
    // cancelling leaves.
    auto answer = std::make_shared<std::optional<QString>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("finFindDialog"));
            content->setWindowTitle(spec.title);
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new QLabel(spec.label, content));
            auto* field = new QLineEdit(content);
            field->setObjectName(QStringLiteral("finFindText"));
            field->setFixedWidth(int(responsiveDialogWidth(context, 360)));
            const QIcon magnifier = zuvIcon(ZuvIcon::Search);
            if (spec.icons)
                field->addAction(magnifier, QLineEdit::LeadingPosition);
            column->addWidget(field);
            // Fixed after the label and the field are in the layout, as the size hint is made from
            // them. The frame around it can be resized, but the content keeps this size.
            content->setFixedSize(content->sizeHint());
            QPointer<ZuvDialogSurface> guard(parent);
            // The one way out for both buttons, Enter and Esc. The text is copied before finish(),
            // since the field belongs to the dialog being closed. Accepting an empty field gives
            // an empty string and cancelling gives no value; findRow() treats the two alike.
            const auto close = [guard, answer, field](bool withText) {
                if (withText)
                    *answer = field->text();
                if (guard)
                    guard->finish(withText);
            };
            ZuvResizableAlertConfig config;
            config.session = zuvReportDesktopSession(session);
            config.geometryId = spec.key;
            config.title = spec.title;
            // Esc reaches the dialog from its field too: it closes with nothing.
            config.onEscape = [close] { close(false); };
            auto* dialog = new ZuvResizableAlertDialog(parent, config, content);
            QPushButton* cancel = dialog->confirmDialog()->addAction(spec.cancel);
            cancel->setObjectName(QStringLiteral("finFindCancel"));
            QPushButton* find = dialog->confirmDialog()->addAction(QStringLiteral("Pronađi"), ZuvConfirmDialog::ActionStyle::Filled);
            find->setObjectName(QStringLiteral("finFindOk"));
            if (spec.icons)
                find->setIcon(magnifier);
            // The field is the context object of the three connections, so they end with it and no
            // handler can read a deleted field.
            QObject::connect(cancel, &QPushButton::clicked, field, [close] { close(false); });
            QObject::connect(find, &QPushButton::clicked, field, [close] { close(true); });
            QObject::connect(field, &QLineEdit::returnPressed, field, [close] { close(true); });
            zuvSetInitialFocus(field);
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await std::move(closing);
    co_return *answer;
}

} // namespace

namespace fin_report_parts {

// Sets up one pick action for both F2 and the search icon. The action holds copies of the session
// and the texts, as it runs long after this call has returned, and a guard on the field instead of
// a bare pointer.
void pickOnF2(QWidget* field, const AppSession& session, const QString& entity, const QString& title)
{
    QWidget* target = field;
    // In an editable combo box the inner line edit has the keyboard focus, so the key filter must
    // sit there. The pick still works on the combo box itself, where the offered codes are.
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        target = combo->lineEdit();
    QPointer<QWidget> guard(field);
    const auto pick = [guard, session, entity, title] {
        if (guard)
            pickCodeInto(guard, session, entity, title);
    };
    // The task that pickCodeInto() returns is dropped inside the action. A QCoro task starts at
    // once and runs on to its end without its Task object, so the picker is not cut short.
    new F2Picker(target, pick);
    // A plain code field carries the search icon at its end, which opens the same list.
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        QAction* search = edit->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::TrailingPosition);
        // The icon's name comes from the field's name: a field named "finKonto" gets
        // "finKontoSearch". The field must therefore have its object name before pickOnF2() is
        // called.
        search->setObjectName(edit->objectName() + QStringLiteral("Search"));
        search->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
        QObject::connect(search, &QAction::triggered, edit, pick);
    }
}

// With the default empty name the button keeps no object name, so findChild() cannot look it up by
// one.
QPushButton* button(const QString& text, QWidget* parent, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    if (!name.isEmpty())
        b->setObjectName(name);
    return b;
}

QCheckBox* check(const QString& text, const QString& tip, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    if (!tip.isEmpty())
        c->setToolTip(tip);
    return c;
}

QToolButton* foldHeader(QWidget* parent, const QString& name)
{
    auto* header = new QToolButton(parent);
    header->setObjectName(name);
    header->setText(QStringLiteral("Dodatne opcije"));
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setAutoRaise(true);
    QFont semiBold = header->font();
    semiBold.setWeight(QFont::DemiBold);
    header->setFont(semiBold);
    // The header starts folded. It does not know the section under it, so a page that starts with
    // the section open has to call showFold() itself.
    showFold(header, false);
    finScaleAsHeaderLine(header);
    return header;
}

// Changes the arrow and nothing else: showing or hiding the section is left to the page, which has
// to keep the two in step.
void showFold(QToolButton* header, bool open)
{
    header->setIcon(zuvIcon(open ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
}

// Widths go by position, so the list must stand in the model's column order. The view needs its
// model first: a header ignores a width for a section it does not have yet.
void sizeColumns(QTableView* view, const QList<FinTableModel::Column>& columns)
{
    for (int i = 0; i < columns.size(); ++i)
        view->setColumnWidth(i, columns[i].width);
}

QTableView* makeView(QWidget* parent, int rowHeight)
{
    auto* view = new QTableView(parent);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->horizontalHeader()->setHighlightSections(false);
    // The bar is kept even when the rows fit, so that the width left for the cells does not change
    // with the number of rows and a totals row with the same room stays lined up.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the table for the next control instead of stepping from cell to cell.
    view->setTabKeyNavigation(false);
    return view;
}

// The returned style keeps the bare pointer, so the widget must live as long as the model that
// uses the style. The font is read at each call, which lets the totals follow a later change of
// the view's font. For other roles it returns an empty value, adding nothing to the cell.
FinTableModel::Style semiBoldCells(const QWidget* fontOf)
{
    return [fontOf](int, int role) -> QVariant {
        if (role != Qt::FontRole)
            return {};
        QFont f = fontOf->font();
        f.setWeight(QFont::DemiBold);
        return f;
    };
}

namespace {

// The totals row keeps the room of the rows' scroll bar, so that its cells stand under theirs, but
// has nothing to scroll: the room is left empty instead of showing a bar and its arrows.
class TotalsBarRoom : public QScrollBar
{
public:
    TotalsBarRoom()
        : QScrollBar(Qt::Vertical)
    {
        setObjectName(QStringLiteral("finTotalsBarRoom"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // QScrollBar's own painting is not called, so neither handle nor arrows appear. The room is
    // filled with the Base colour, the one a table paints behind its cells.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
    }
};

} // namespace

void keepBarRoom(QTableView* totals)
{
    // The view takes ownership of the new bar and deletes the one it had. The policy below is
    // needed as well: a bar shown only when needed would vanish over a single row, and the totals
    // would become wider than the rows above them.
    totals->setVerticalScrollBar(new TotalsBarRoom);
    totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Ties the sideways scroll of the two views and nothing more. The column widths are the caller's
// to set, the same on both views, for instance with sizeColumns() once the model is there;
// otherwise the sums stand under the wrong columns.
QTableView* makeTotalView(QWidget* parent, QTableView* rows, FinTableModel* model, int rowHeight)
{
    QTableView* view = makeView(parent, rowHeight);
    view->horizontalHeader()->hide();
    keepBarRoom(view);
    // The totals have no sideways bar of their own. Theirs is hidden but still holds the offset,
    // which the connection below sets from the rows' bar.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the header hidden this is one row and 2 pixels more: a row height of 40 gives a view 42
    // high.
    view->setFixedHeight(rowHeight + 2);
    view->setFocusPolicy(Qt::NoFocus);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setModel(model);
    // The totals follow the rows when the table scrolls sideways.
    QObject::connect(rows->horizontalScrollBar(), &QScrollBar::valueChanged, view->horizontalScrollBar(), &QScrollBar::setValue);
    return view;
}

} // namespace fin_report_parts


AppSession finAppSessionOf(const ZuvDesktopSession& desktop)
{
    return appSessionOf(desktop);
}

// The period a report starts with. When today is 10 March 2024, "2024" gives 1 January to 10 March
// 2024, and "2023" gives the whole of 2023, as does any other year that is not the current one
// with its own. A text that is not a number, an empty one included, counts as the current year.
std::pair<QDate, QDate> finDefaultPeriod(const QString& posGod, QDate today)
{
    bool ok = false;
    int year = posGod.trimmed().toInt(&ok);
    if (!ok)
        year = today.year();
    return {QDate(year, 1, 1), year == today.year() ? today : QDate(year, 12, 31)};
}

QString finAmount(const ZuvDecimal& value)
{
    return zuvAmountText(value);
}

// ---- the home page ----

namespace {

// What a home card shows passes every press on to the card.
QLabel* shownOnly(QLabel* label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// One report of the home page: its icon at the start, the title in bold over the subtitle, and a
// chevron at the end; the whole card is the button.
QPushButton* homeCard(ZuvIcon icon, const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* card = new QPushButton(parent);
    // The button has no text of its own, as the title stands in a label on top of it; without this
    // name a screen reader would have nothing to read out.
    card->setAccessibleName(title);
    card->setToolTip(QString());
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* picture = shownOnly(new QLabel(card));
    picture->setObjectName(QStringLiteral("finHomeCardIcon"));
    picture->setPixmap(zuvIcon(icon).pixmap(34, 34));
    row->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = shownOnly(new QLabel(title, card));
    heading->setObjectName(QStringLiteral("finHomeCardTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    texts->addWidget(heading);
    auto* below = shownOnly(new QLabel(subtitle, card));
    below->setObjectName(QStringLiteral("finHomeCardSubtitle"));
    texts->addWidget(below);
    row->addLayout(texts, 1);
    auto* chevron = shownOnly(new QLabel(card));
    chevron->setObjectName(QStringLiteral("finHomeCardChevron"));
    chevron->setPixmap(zuvIcon(ZuvIcon::ChevronRight).pixmap(24, 24));
    row->addWidget(chevron);
    // A push button works out its size from its own text and icon, both empty here, and takes no
    // account of the layout inside it. Without this minimum the card could be squeezed below its
    // labels.
    card->setMinimumSize(row->sizeHint());
    return card;
}

} // namespace

FinHomePage::FinHomePage(AppSession session, bool exitOnBack, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_exitOnBack(exitOnBack)
{
    setObjectName(QStringLiteral("finHomePage"));
    setWindowTitle(QStringLiteral("Finansijski izveštaji"));
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* backButton = new QToolButton(this);
    backButton->setObjectName(QStringLiteral("finHomeTitleBack"));
    backButton->setIcon(zuvIcon(ZuvIcon::Back));
    backButton->setAutoRaise(true);
    backButton->setToolTip(QStringLiteral("Nazad"));
    connect(backButton, &QToolButton::clicked, this, [this] { back(); });
    auto* title = new QLabel(QStringLiteral("Finansijski izveštaji"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    bar->addWidget(backButton);
    bar->addWidget(title, 1);
    outer->addLayout(bar);
    // While the start runs: the turning circle in the middle.
    auto* busy = new ZuvBusyPage(this);
    busy->setShownWhileRunning(true);
    m_busy = busy->indicator();
    m_busy->setObjectName(QStringLiteral("finHomeBusy"));
    outer->addWidget(busy, 1);
    m_busy->start();
    // A failed start: its error icon, its text and "Nazad", nothing else.
    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("finHomeFailure"));
    auto* failureColumn = new QVBoxLayout(m_failure);
    auto* failureIcon = new QLabel(m_failure);
    failureIcon->setPixmap(zuvIcon(ZuvIcon::Error, QColor(0xb3, 0x26, 0x1e)).pixmap(42, 42));
    failureIcon->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(failureIcon);
    m_failureText = new QLabel(m_failure);
    m_failureText->setObjectName(QStringLiteral("finHomeFailureText"));
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(m_failureText);
    auto* failureBack = button(QStringLiteral("Nazad"), m_failure, QStringLiteral("finHomeFailureBack"));
    failureBack->setIcon(zuvIcon(ZuvIcon::Back));
    connect(failureBack, &QPushButton::clicked, this, [this] { back(); });
    failureColumn->addWidget(failureBack, 0, Qt::AlignCenter);
    m_failure->hide();
    outer->addWidget(m_failure, 1, Qt::AlignCenter);
    // The report cards: a column at most 740 wide with 24 of padding, scrolling when the window is low.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("finHomeScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto* holder = new QWidget(m_scroll);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(holder);
    body->setObjectName(QStringLiteral("finHomeColumn"));
    // The limit includes the padding, so the cards get at most 740 - 2 * 24 = 692. In a wider
    // window the layout centres a widget that its maximum keeps from filling the room.
    body->setMaximumWidth(740);
    centring->addWidget(body);
    m_scroll->setWidget(holder);
    m_scroll->hide();
    outer->addWidget(m_scroll, 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(6);
    auto* firm = new QLabel(m_session.displayFirmName(), body);
    firm->setObjectName(QStringLiteral("finHomeFirm"));
    firm->setAlignment(Qt::AlignCenter);
    firm->setFont(f);
    column->addWidget(firm);
    auto* year = new QLabel(QStringLiteral("Poslovna godina: ") + m_session.displayPosGod(), body);
    year->setAlignment(Qt::AlignCenter);
    column->addWidget(year);
    m_komer = new QLabel(body);
    m_komer->setObjectName(QStringLiteral("finHomeKomer"));
    m_komer->setAlignment(Qt::AlignCenter);
    m_komer->hide();
    column->addWidget(m_komer);
    m_errorLabel = new QLabel(body);
    m_errorLabel->setObjectName(QStringLiteral("finHomeError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    // rebuild() gives this label the text of a failed start but leaves it hidden, as the failure
    // panel shows that text. It is back() that makes the label visible.
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    column->addSpacing(22);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(12);
    column->addLayout(m_cards);
    column->addSpacing(14);
    auto* leave = button(QStringLiteral("Vrati se unazad"), body, QStringLiteral("finHomeBack"));
    leave->setIcon(zuvIcon(ZuvIcon::Exit));
    connect(leave, &QPushButton::clicked, this, [this] { back(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(leave);
    column->addLayout(bottom);
    column->addStretch(1);
    // This has to stay last. load() starts running inside this call, up to its first real wait,
    // and the rebuild() that follows uses the labels, the scroll area and the card layout made
    // above.
    load();
}

// The flag alone decides; the representative's code is not looked at. rebuild() uses the answer to
// leave out the cards that are not marked always.
bool FinHomePage::restricted() const
{
    // Fails closed: a restriction without a representative leaves the partner reports only.
    return m_info.restrictedByKomer;
}

// Works in two steps. The first answer, or its failure, is shown at once through rebuild(); the
// list of representatives is fetched afterwards, so that a slow or failed second call does not
// hold back the cards.
QCoro::Task<void> FinHomePage::load()
{
    QPointer<FinHomePage> self(this);
    const FinApi api(m_session.workServerUrl);
    try {
        QCoro::Task<FinInitInfo> call = api.initInfo(m_session.firmId(), m_session.posGod, m_session.token);
        FinInitInfo info = co_await std::move(call);
        if (!self)
            co_return;
        m_info = info;
    } catch (const std::exception& e) {
        // A failed call throws at the co_await, which skips the check after it, so the page has to
        // be checked again here before its members are touched.
        if (!self)
            co_return;
        // An AppError carries a message of its own for the user. Other exceptions are shown with
        // what(), read as UTF-8.
        const AppError* app = dynamic_cast<const AppError*>(&e);
        m_error = app ? app->message() : QString::fromUtf8(e.what());
    }
    m_loading = false;
    rebuild();
    // The representative's name follows his code once it is known; without one the code stands alone.
    const QString code = m_info.operatorKomer.trimmed();
    if (!restricted() || code.isEmpty())
        co_return;
    try {
        QCoro::Task<QList<FinCode>> call = api.komercijalisti(m_session.firmId(), m_session.posGod, m_session.token);
        const QList<FinCode> reps = co_await std::move(call);
        if (!self)
            co_return;
        for (const FinCode& r : reps)
            if (r.sifra.trimmed() == code && !r.naziv.trimmed().isEmpty())
                m_komer->setText(QStringLiteral("Komercijalista: ") + code + QStringLiteral(" - ") + r.naziv.trimmed());
    } catch (const std::exception&) {
        // The code alone.
    }
}

QStringList FinHomePage::cardIds() const
{
    QStringList ids;
    for (const auto& [id, b] : m_buttons)
        ids << id;
    return ids;
}

// Returns null for an id without a card. That includes a report that rebuild() left out, either
// for a restricted operator or because no page is registered for it.
QPushButton* FinHomePage::card(const QString& id) const
{
    for (const auto& [key, b] : m_buttons)
        if (key == id)
            return b;
    return nullptr;
}

// Turns the state that load() left into what the user sees. The cards are appended to what is
// already there and nothing is cleared first, so a second call on the same page would double them;
// load() calls it once.
void FinHomePage::rebuild()
{
    m_busy->stop();
    m_errorLabel->setText(m_error);
    m_failureText->setText(m_error);
    m_failure->setVisible(!m_error.isEmpty());
    m_scroll->setVisible(m_error.isEmpty());
    if (!m_error.isEmpty()) {
        // The failure panel has one button, and it gets the focus so that the keyboard works
        // without a click. It is looked up by the object name given in the constructor, so the two
        // names must stay equal.
        if (auto* again = m_failure->findChild<QPushButton*>(QStringLiteral("finHomeFailureBack")))
            again->setFocus();
        return;
    }
    const QString code = m_info.operatorKomer.trimmed();
    // The line with the code appears just for a restricted operator who has a code. load() may
    // replace its text a little later with the code and the name.
    if (restricted()) {
        QString line = QStringLiteral("Komercijalista: ") + code;
        m_komer->setText(line);
        m_komer->setVisible(!code.isEmpty());
    }
    const struct
    {
        const char* title;
        const char* subtitle;
        const char* id;
        // True for a report that a restricted operator may open too. Such an operator gets at most
        // two cards of the seven, "fin.obaveze" and "fin.rekap".
        bool always;
        ZuvIcon icon;
    } cards[] = {{"Bruto bilans", "Početno stanje, promet, ukupno stanje i saldo po kontima", "fin.bilans", false, ZuvIcon::Bank},
                 {"Analitička kartica", "Pregled knjiženja po analitičkom kontu", "fin.analitika", false, ZuvIcon::ReceiptLong},
                 {"Kartica partnera", "Pregled knjiženja po kontu i poslovnom partneru", "fin.partner", false, ZuvIcon::PersonSearch},
                 {"Potraživanja i obaveze", "Nenaplaćena potraživanja i neplaćene obaveze po valuti", "fin.obaveze", true, ZuvIcon::Wallet},
                 {"Rekapitulacija partnera", "Pregled potraživanja i obaveza po poslovnim partnerima", "fin.rekap", true, ZuvIcon::Groups},
                 {"Izvodi otvorenih stavki (IOS-i)", "Izvodi, opomene i predlog za izvršenje po partnerima", "fin.ios", false, ZuvIcon::Description},
                 {"Obračun kamate", "Zatezna kamata iz kamatnih listi i finansijskih promena", "fin.kamate", false, ZuvIcon::Calculator}};
    for (const auto& c : cards) {
        const QString id = QString::fromLatin1(c.id);
        // openReport() builds these three pages itself, so they need nothing from the registry.
        // The rest get a card if the registry both knows the id and has a page for it; without
        // that check the card would open nothing useful.
        const bool own = id == u"fin.bilans" || id == u"fin.analitika" || id == u"fin.partner";
        // A card per report of this build the operator may open.
        if ((!c.always && restricted()) || (!own && !(ZuvNavigationRegistry::contains(id) && ZuvNavigationRegistry::report(id).hasPage())))
            continue;
        QPushButton* b = homeCard(c.icon, QString::fromUtf8(c.title), QString::fromUtf8(c.subtitle), m_scroll->widget());
        b->setObjectName(QStringLiteral("finHomeCard_") + id);
        connect(b, &QPushButton::clicked, this, [this, id] { openReport(id); });
        m_cards->addWidget(b);
        m_buttons.append({id, b});
    }
    // The first card takes the focus for the keyboard. The list can be empty, for a restricted
    // operator when neither of the permitted reports has a page, and first() must not be called on
    // an empty list.
    if (!m_buttons.isEmpty())
        m_buttons.first().second->setFocus();
}

// Leaves in one of two ways: as a page, it closes itself and the application runs on; with
// m_exitOnBack it closes the application. The second can fail, and then a text comes back and the
// page stays with that text in its error label.
QCoro::Task<void> FinHomePage::back()
{
    if (!m_exitOnBack) {
        zuvClosePage(this);
        co_return;
    }
    QPointer<FinHomePage> self(this);
    QCoro::Task<QString> closing = zuvCloseApplication(this);
    const QString failure = co_await closing;
    if (self && !failure.isEmpty()) {
        m_error = failure;
        m_errorLabel->setText(m_error);
        m_errorLabel->show();
    }
}

// Finds the function that builds the page for this id, then hands it over to be shown. The
// builders hold copies of the session and the id, not the home page, so they do not depend on it.
// An id that no branch knows leaves build empty, and nothing is opened.
QCoro::Task<void> FinHomePage::openReport(QString id)
{
    const ZuvDesktopSession desktop = zuvReportDesktopSession(m_session);
    const AppSession session = m_session;
    std::function<QWidget*(QWidget*)> build;
    if (id == u"fin.bilans")
        build = [session](QWidget* parent) -> QWidget* { return new FinBrutoBilansPage(session, parent); };
    else if (id == u"fin.analitika" || id == u"fin.partner")
        build = [session, id](QWidget* parent) -> QWidget* { return new FinKarticaPage(session, id == u"fin.partner", {}, {}, {}, {}, false, parent); };
    else if (ZuvNavigationRegistry::contains(id))
        build = [desktop, id](QWidget* parent) { return ZuvNavigationRegistry::report(id).page(desktop, parent); };
    if (!build)
        co_return;
    ZuvModulePageOptions options;
    options.title = ZuvNavigationRegistry::contains(id) ? ZuvNavigationRegistry::report(id).title : id;
    // finAccountCardOpener() makes its ids with the same prefix, so a partner card has the id
    // "report:fin.partner" whichever of the two opens it. A change here has to be made there as
    // well.
    options.workspaceId = QStringLiteral("report:") + id;
    // Outside a workspace the report uses this same main window and may resize it, so the window's
    // bounds are put back when the report closes. They are taken once, before the first report is
    // opened, and kept for the later ones.
    if (!ZuvWorkspaceScope::maybeOf(this)) {
        if (!m_homeBounds)
            m_homeBounds = window()->geometry();
        QPointer<FinHomePage> self(this);
        options.onClosed = [self] {
            if (!self || !self->m_homeBounds)
                return;
            QWidget* main = self->window();
            if (main->geometry() == *self->m_homeBounds)
                return;
            // The order matters. A maximized window has to be made normal before it can take a
            // geometry, and setGeometry() is held within the minimum and maximum size, so limits
            // left from the report would keep the window from returning to its old size.
            main->showNormal();
            main->setMaximumSize(10000, 10000);
            main->setMinimumSize(640, 600);
            main->setGeometry(*self->m_homeBounds);
        };
    }
    showZuvModulePage(this, build, id + QStringLiteral(".list"), desktop, options);
    co_return;
}

// ---- the frame of the ledger pages ----

void FinLedgerPage::sizeMainWindow(FinLedgerPage* page)
{
    TableWindowPreferences::expandReportWindow(page, page->windowKey(), zuvReportDesktopSession(page->m_session), QSizeF(1250, 720),
                                               QSizeF(1380, 860));
}

// A widget can be shown many times, for instance after being hidden behind another page, but the
// window is sized once. The flag is set before the timer starts, so a second show during the delay
// starts no second timer. Without a delay set the window is left alone.
void FinLedgerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_windowSizingDelay || m_windowSized)
        return;
    m_windowSized = true;
    // The timer has the page as its context, so it is dropped if the page is closed before the
    // delay ends. A sizing function found among the services takes the place of the default one.
    QTimer::singleShot(*m_windowSizingDelay, this, [this] {
        if (const auto* given = ZuvServices::find<FinLedgerWindowSizing>(this); given && given->size)
            given->size(this);
        else
            sizeMainWindow(this);
    });
}

// Makes the controls that the ledger pages have in common but gives them no place yet.
// finishBuild() puts them into the layout once the page has its parameters and its table area.
FinLedgerPage::FinLedgerPage(AppSession session, QString title, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session.workServerUrl, SifarnikRepository::codeRulesSource())
    , m_title(std::move(title))
{
    setWindowTitle(m_title);
    finScaleWithWindow(this);
    std::tie(m_from, m_to) = finDefaultPeriod(m_session.posGod);
    m_show = button(QStringLiteral("Prikaži izveštaj"), this, QStringLiteral("report-show-action"));
    m_show->setIcon(zuvIcon(ZuvIcon::Play));
    // Outside a QDialog this flag does not make Enter press the button; keyPressEvent() does that
    // for the parameters.
    m_show->setDefault(true);
    connect(m_show, &QPushButton::clicked, this, [this] { run(); });
    m_messageLine = new QLabel(this);
    m_messageLine->setObjectName(QStringLiteral("finReportMessage"));
    m_messageLine->setWordWrap(true);
    m_messageLine->hide();
    m_find = button(QStringLiteral("Pronađi"), this, QStringLiteral("finReportFind"));
    m_find->setIcon(zuvIcon(ZuvIcon::Search));
    m_find->setEnabled(false);
    connect(m_find, &QPushButton::clicked, this, [this] { findRow(); });
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("finReportExport"));
    m_export->setText(QStringLiteral("Izvezi"));
    m_export->setIcon(zuvIcon(ZuvIcon::Download));
    m_export->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_export->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_export);
    connect(menu->addAction(QStringLiteral("Excel")), &QAction::triggered, this, [this] { exportReport(FinReportFileFormat::Excel); });
    connect(menu->addAction(QStringLiteral("PDF")), &QAction::triggered, this, [this] { exportReport(FinReportFileFormat::Pdf); });
    // Two entries 48 high, as every report's "Izvezi" offers them.
    zuvSizeMenu(menu, 2 * 48 + 16, 48);
    m_export->setMenu(menu);
    m_email = button(QStringLiteral("Pošalji email"), this, QStringLiteral("finReportEmail"));
    m_email->setIcon(zuvIcon(ZuvIcon::Email));
    connect(m_email, &QPushButton::clicked, this, [this] { sendReportEmail(); });
    m_print = button(QStringLiteral("Odštampaj"), this, QStringLiteral("finReportPrint"));
    m_print->setIcon(zuvIcon(ZuvIcon::Print));
    connect(m_print, &QPushButton::clicked, this, [this] { printReport(); });
    m_table = makeView(this, 40);
    m_table->setObjectName(QStringLiteral("fin-report-table"));
    // Two filters are needed because the events arrive at different widgets: key presses at the
    // table, which has the focus, and wheel steps at its viewport.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_model = new FinTableModel(this);
    m_table->setModel(m_model);
}

FinLedgerPage::~FinLedgerPage() = default;

// Lays the page out from top to bottom: header, parameters, caption, message, table, footer. The
// page's choices, such as m_titleAction, m_captionLine, m_findPlaced, m_tableTitleLine and
// m_emailOffered, are read here to place the widgets, so they must be set before this call.
void FinLedgerPage::finishBuild(QWidget* parameters, QWidget* tableArea)
{
    m_parameters = parameters;
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 8);
    auto* bar = new QHBoxLayout;
    // Back closes the page; with Ctrl held the window first remembers its size for the page.
    auto* backButton = new TableWindowBackButton(windowKey(), zuvReportDesktopSession(m_session), content);
    auto* heading = new QLabel(m_title, content);
    m_heading = heading;
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    bar->addWidget(backButton);
    bar->addWidget(heading, 1);
    if (m_titleAction) {
        m_titleAction->setParent(content);
        bar->addWidget(m_titleAction);
    }
    m_find->setToolTip(findTooltip());
    // The find button ends up in one of three places: beside the title over the table, where the
    // page itself has put it (m_findPlaced), or else at the end of the header.
    if (m_tableTitleLine.shown) {
        // The magnifier alone, beside the title over the table.
        zuvSetIconOnly(m_find, ZuvIcon::Search, QStringLiteral("Pronađi"));
        m_tableTitleBox = new QWidget(content);
        m_tableTitleBox->setObjectName(QStringLiteral("finTableTitleLine"));
        auto* line = new QHBoxLayout(m_tableTitleBox);
        line->setContentsMargins(0, 0, 0, 0);
        m_tableTitle = new QLabel(m_title, m_tableTitleBox);
        m_tableTitle->setObjectName(QStringLiteral("finTableTitle"));
        m_tableTitle->setFont(bold);
        line->addWidget(m_tableTitle);
        m_find->setParent(m_tableTitleBox);
        line->addWidget(m_find);
        line->addStretch(1);
    } else if (!m_findPlaced) {
        bar->addWidget(m_find);
    }
    column->addLayout(bar);
    m_parametersToggle = new ZuvReportParametersToggle(parameters, content);
    m_parametersToggle->setObjectName(QStringLiteral("finParametersToggle"));
    finScaleAsHeaderLine(m_parametersToggle);
    // The toggle is made before the toolbar is asked for, so that a page's toolbar can lay it out.
    // When there is a toolbar, nothing below places the toggle or the e-mail and print buttons:
    // the toolbar has to. Without one the toggle goes above the parameters and the two buttons
    // into the footer.
    QWidget* tools = toolbar(content);
    if (tools) {
        column->addWidget(tools);
        column->addWidget(parameters);
    } else {
        // The parameters stand 4 under their header.
        auto* panel = new QVBoxLayout;
        panel->setSpacing(4);
        panel->addWidget(m_parametersToggle);
        panel->addWidget(parameters);
        column->addLayout(panel);
    }
    if (m_tableTitleBox && !m_tableTitleLine.afterMessage)
        column->addWidget(m_tableTitleBox);
    if (m_captionLine) {
        m_captionLine->setParent(content);
        column->addWidget(m_captionLine);
    }
    column->addWidget(m_messageLine);
    if (m_tableTitleBox && m_tableTitleLine.afterMessage)
        column->addWidget(m_tableTitleBox);
    column->addWidget(new ZuvReportResult(tableArea, content), 1);
    QList<QWidget*> actions{m_export};
    if (!tools) {
        if (m_emailOffered)
            actions << new ZuvReportDirectOutputAction(m_email, content);
        else
            m_email->hide();
        actions << new ZuvReportDirectOutputAction(m_print, content);
    }
    auto* footer = new FinReportFooter(actions, [this] { zuvClosePage(this); }, content);
    footer->setObjectName(QStringLiteral("finReportFooter"));
    m_footer = footer;
    column->addWidget(footer);
    ZuvReportPresentationInputs inputs;
    inputs.reportSession = m_session;
    inputs.reportTitle = presentationTitle();
    inputs.period = zuvReportPeriod(captionPeriod().first, captionPeriod().second);
    inputs.pdfInFooter = m_pdfInFooter;
    // The document is gathered when the presentation asks for it and not now, so it follows the
    // report as it stands at that moment.
    inputs.buildPdf = [this]() -> QCoro::Task<QByteArray> {
        QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
        const std::function<QByteArray()> make = co_await std::move(gathering);
        co_return make();
    };
    m_presentation = new ZuvReportPresentation(inputs, content, nullptr, this);
    connect(m_presentation, &ZuvReportPresentation::closeRequested, this, [this] { zuvClosePage(this); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_presentation);
    // The first full update, when presentation and footer both exist. resultChanged() tests both
    // for null because setTitle() and setPeriod() can call it before this point.
    resultChanged();
}

void FinLedgerPage::setTitle(const QString& title)
{
    m_title = title;
    if (m_heading)
        m_heading->setText(title);
    if (m_tableTitle)
        m_tableTitle->setText(title);
    resultChanged();
}

// Before finishBuild() there is no toggle yet, and the parameters count as closed.
bool FinLedgerPage::parametersOpen() const
{
    return m_parametersToggle && m_parametersToggle->isOpen();
}

void FinLedgerPage::setParametersOpen(bool open)
{
    if (m_parametersToggle)
        m_parametersToggle->setOpen(open);
}

QWidget* FinLedgerPage::periodField(bool start, bool tooltip)
{
    auto* b = button(dateText(start ? m_from : m_to), this, start ? QStringLiteral("finPeriodOd") : QStringLiteral("finPeriodDo"));
    if (tooltip) {
        b->setToolTip(QStringLiteral("Period od-do se odnosi na obuhvaćene promene prema datumu\nnaloga ili datumu dokumenta."));
        // It wakes a little sooner than the program's tooltips and stays 8 s.
        ZuvToolTips::setTiming(b, {350, 8000, ZuvToolTips::kApplication.maxWidth});
    }
    b->setIcon(zuvIcon(ZuvIcon::Calendar));
    connect(b, &QPushButton::clicked, this, [this, start] { pickDate(start); });
    (start ? m_fromButton : m_toButton) = b;
    return dateField(start ? QStringLiteral("Period od") : QStringLiteral("Period do"), b);
}

QWidget* FinLedgerPage::dateField(const QString& label, QPushButton* button)
{
    auto* box = new QWidget(this);
    box->setFixedWidth(160);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new QLabel(label, box));
    button->setParent(box);
    l->addWidget(button);
    return box;
}

// Picks one end of the period and passes the other on unchanged. A cancelled picker changes
// nothing. The order of the two dates is not checked here but in validation(), so the user can
// move them one after the other through a state in which the start lies after the end.
QCoro::Task<void> FinLedgerPage::pickDate(bool start)
{
    QPointer<FinLedgerPage> self(this);
    ZuvDatePickerDialog::Options options;
    options.initialDate = start ? m_from : m_to;
    options.lastDate = m_pickerLast;
    options.helpText = !m_pickerNamesEnd ? QString() : start ? QStringLiteral("Period od") : QStringLiteral("Period do");
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(this, options);
    const std::optional<QDate> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    setPeriod(start ? *chosen : m_from, start ? m_to : *chosen);
}

// Changes the dates and their buttons but starts no request and clears no rows; the new period
// takes effect at the next run().
void FinLedgerPage::setPeriod(QDate from, QDate to)
{
    m_from = from;
    m_to = to;
    if (m_fromButton)
        m_fromButton->setText(dateText(m_from));
    if (m_toButton)
        m_toButton->setText(dateText(m_to));
    resultChanged();
}

QString FinLedgerPage::message() const
{
    return m_messageLine->text();
}

// An empty text hides the line, and that is how run() clears the message of an earlier attempt.
// Errors are red; other messages get an empty style sheet, which also takes the red off again.
void FinLedgerPage::setMessage(const QString& text, bool error)
{
    m_messageLine->setText(text);
    m_messageLine->setVisible(!text.isEmpty());
    m_messageLine->setStyleSheet(error ? QStringLiteral("color: #b3261e;") : QString());
}

void FinLedgerPage::setLoading(bool on)
{
    m_loading = on;
    resultChanged();
}

// The one place where buttons, footer and presentation are brought in line with m_loading,
// m_hasResult and rowCount(). It works everything out afresh and can be called as often as needed;
// code that changes one of the three has to call it afterwards, or the buttons show the old state.
void FinLedgerPage::resultChanged()
{
    // While loading the label stays and a turning circle stands in for the play icon.
    ZuvButtonBusy::set(m_show, false);
    m_show->setEnabled(!m_loading);
    m_show->setText(m_hasResult ? QStringLiteral("Osveži izveštaj") : QStringLiteral("Prikaži izveštaj"));
    // Put on again after the text and the enabled state are set, as the busy state was taken off
    // at the top to change the button in its plain form.
    ZuvButtonBusy::set(m_show, m_loading);
    // While a refresh runs over 12 old rows, export, e-mail and print are off because the result
    // is about to change. Find stays on, as it just searches the rows in view.
    const bool rows = !m_loading && rowCount() > 0;
    m_find->setEnabled(rowCount() > 0);
    if (m_tableTitleBox && m_tableTitleLine.afterMessage)
        m_tableTitleBox->setVisible(rowCount() > 0);
    m_export->setEnabled(rows);
    m_email->setEnabled(rows);
    m_print->setEnabled(rows);
    if (m_presentation) {
        ZuvReportPresentationInputs inputs;
        inputs.reportSession = m_session;
        inputs.reportTitle = presentationTitle();
        inputs.period = zuvReportPeriod(captionPeriod().first, captionPeriod().second);
        // This is a number in the shape of a pointer, to be compared and not to be followed. run()
        // raises it after a successful report, so a new result has another value even when its
        // rows are the same as before.
        inputs.result = reinterpret_cast<const void*>(quintptr(m_resultGeneration));
        inputs.hasResult = m_hasResult;
        inputs.loading = m_loading;
        inputs.pdfInFooter = m_pdfInFooter;
        inputs.buildPdf = [this]() -> QCoro::Task<QByteArray> {
        QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
        const std::function<QByteArray()> make = co_await std::move(gathering);
        co_return make();
    };
        m_presentation->setInputs(inputs);
        if (m_presentation->footer())
            m_presentation->footer()->exitButton()->setEnabled(!m_loading);
    }
    // Nothing leaves the page by its exit while a request of it runs; Esc still closes it.
    if (m_footer)
        m_footer->exitButton()->setEnabled(!m_loading);
    busyChanged();
}

// Prefers the AppError's own message to what(). The 11 characters taken out are the length of
// "Exception: ", so "Exception: Nema veze" becomes "Nema veze". The first one found is removed and
// a second one would stay.
QString FinLedgerPage::errorText(const std::exception& e) const
{
    const AppError* app = dynamic_cast<const AppError*>(&e);
    QString text = app ? app->message() : QString::fromUtf8(e.what());
    // The first "Exception: " a wrapped failure carries says nothing to the user.
    if (const qsizetype at = text.indexOf(QStringLiteral("Exception: ")); at >= 0)
        text.remove(at, 11);
    return text.trimmed();
}

namespace {

// The order kind on its button, cut with an ellipsis to the room beside the arrow; the whole text
// is the button's tooltip.
void showVrstaNaloga(QPushButton* button, const QString& text)
{
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    // What is left for the text after the icon, the margins and frames on both sides, and 4 pixels
    // more. A button 200 wide with an icon of 16, a margin of 6 and a frame of 2 leaves 200 - 16 -
    // 2 * (6 + 2) - 4 = 164. On a very narrow button the result can be negative, hence the max()
    // with 0 below.
    const int room = button->width() - button->iconSize().width() - 2 * (margin + frame) - 4;
    const QString shown = button->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
    button->setText(shown);
    // A text that fits gets no tooltip, which also removes the one left by a longer choice before
    // it.
    button->setToolTip(shown == text ? QString() : text);
}

} // namespace

// The chosen code is written through vnal after the lookup closes, as long as the page and the
// button still exist. vnal must therefore point to something that lives as long as the page, such
// as one of its members, and not to a local variable.
QPushButton* FinLedgerPage::vrstaNalogaButton(QWidget* parent, QString* vnal, const QString& geometryId)
{
    auto* box = new QPushButton(QStringLiteral("Sve vrste naloga"), parent);
    // The chosen kind, then the drop-down arrow at the button's right end.
    box->setIcon(zuvIcon(ZuvIcon::ArrowDropDown));
    box->setLayoutDirection(Qt::RightToLeft);
    connect(box, &QPushButton::clicked, this, [this, box, vnal, geometryId] {
        // The coroutine is a lambda without captures that is given all it needs as arguments.
        // Captures would live in the lambda object, which is gone as soon as the click handler
        // returns; arguments are kept in the coroutine's frame until the lookup has closed.
        [](QPointer<FinLedgerPage> self, QPointer<QPushButton> b, QString* target, FinApi api, AppSession session,
           QString key) -> QCoro::Task<void> {
            QCoro::Task<std::optional<FinCode>> picking = showFinVrstaNalogaLookup(self, api, session, key);
            const std::optional<FinCode> kind = co_await std::move(picking);
            if (!self || !b)
                co_return;
            // Closing without a choice is all kinds again.
            *target = kind ? kind->sifra : QString();
            showVrstaNaloga(b, kind ? kind->displayText() : QStringLiteral("Sve vrste naloga"));
        }(this, box, vnal, m_api, m_session, geometryId);
    });
    return box;
}

// Gives the reason why the report may not run, or an empty text when it may. The period is checked
// first and the page's own refusal() after it. A period of a single day, with both dates equal, is
// accepted.
QString FinLedgerPage::validation() const
{
    if (m_from > m_to)
        return QStringLiteral("Period od ne može biti posle Perioda do.");
    return refusal();
}

// One run from start to end: a check of the parameters, the request, the outcome on the buttons
// and the focus. A call during a running request returns at once and changes nothing, not even
// m_runsEnded.
QCoro::Task<void> FinLedgerPage::run()
{
    if (m_loading)
        co_return;
    // A line edit reports that editing has finished when it loses the focus. Taking the focus away
    // first lets a value just typed arrive before validation() and runReport() read the
    // parameters. Focus outside this page is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    if (const QString refused = validation(); !refused.isEmpty()) {
        setMessage(refused);
        // A refused run counts as ended too, so whoever watches this counter also learns of a run
        // that sent no request.
        ++m_runsEnded;
        co_return;
    }
    QPointer<FinLedgerPage> self(this);
    setMessage(QString());
    setLoading(true);
    try {
        QCoro::Task<void> report = runReport();
        co_await std::move(report);
        if (!self)
            co_return;
        // Reached by a successful report alone. After a failure the parameters stay as they were
        // for another try, and m_hasResult keeps its value, so an earlier result still counts as
        // one.
        m_hasResult = true;
        ++m_resultGeneration;
        setParametersOpen(false);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(errorText(e));
    }
    setLoading(false);
    ++m_runsEnded;
    // With rows the focus goes to them, so that the arrows and Enter work at once. Without rows
    // the page itself takes it, and Esc still reaches keyPressEvent().
    if (rowCount() > 0) {
        rowsView()->setFocus();
    } else {
        setFocus();
    }
}

// The table allows one selected row at a time, so the first is also the last. A view without a
// model has no selection model, and this counts as nothing selected.
std::optional<int> FinLedgerPage::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel() ? m_table->selectionModel()->selectedRows() : QModelIndexList{};
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().row();
}

// Any number is accepted and pulled into range: with 14 rows, -3 selects row 0 and 99 selects row
// 13. Callers can therefore add a step without checking the ends. The empty table is dealt with
// first, as the clamp would have an upper limit of -1 there.
void FinLedgerPage::selectRow(int row)
{
    if (rowCount() == 0)
        return;
    row = std::clamp(row, 0, rowCount() - 1);
    m_table->selectRow(row);
    m_table->scrollTo(m_model->index(row, 0));
}

// The number of whole rows in view: a viewport 405 high with rows of 40 gives 10. It is at least
// 1, so that Page Down still moves in a very low window, and at most 200. A viewport without a
// height counts as 10 rows.
int FinLedgerPage::pageSize() const
{
    const int h = m_table->viewport()->height();
    return h <= 0 ? 10 : std::clamp(h / rowHeight(), 1, 200);
}

void FinLedgerPage::moveSelection(int delta)
{
    if (rowCount() == 0)
        return;
    const std::optional<int> current = selectedRow();
    // With nothing selected, a step down starts before the first row: a delta of 1 selects row 0,
    // and a page of 10 selects row 9. A step up starts at row 0, and selectRow() keeps it there.
    const int start = current ? *current : (delta > 0 ? -1 : 0);
    selectRow(start + delta);
}

// Takes over the table's keys and wheel. Returning true keeps an event from the QTableView, which
// would otherwise move its current cell or scroll in its own way; what is not handled here goes on
// to it.
bool FinLedgerPage::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel step over the rows moves the selection by one row, as the arrows do.
    if (watched == m_table->viewport() && event->type() == QEvent::Wheel)
        return zuvResolveTableWheel(static_cast<QWheelEvent*>(event), m_table, [this] { moveSelection(1); }, [this] { moveSelection(-1); });
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key moves the selection once: its repeats are taken and do nothing.
        static const QList<int> kNavigation{Qt::Key_Escape, Qt::Key_Down, Qt::Key_Up,     Qt::Key_PageDown, Qt::Key_PageUp,
                                            Qt::Key_Home,   Qt::Key_End,  Qt::Key_Return, Qt::Key_Enter};
        // This covers the listed keys alone. Repeats of other keys pass through to the code below.
        if (key->isAutoRepeat() && kNavigation.contains(key->key()))
            return true;
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        switch (key->key()) {
        case Qt::Key_Escape:
            zuvClosePage(this);
            return true;
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_PageDown:
            // On an empty table this asks for row -1, and selectRow() returns before using it; the
            // same holds for End.
            ctrl ? selectRow(rowCount() - 1) : moveSelection(pageSize());
            return true;
        case Qt::Key_PageUp:
            ctrl ? selectRow(0) : moveSelection(-pageSize());
            return true;
        case Qt::Key_Home:
            selectRow(0);
            return true;
        case Qt::Key_End:
            selectRow(rowCount() - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is taken even when no row is selected, and then it does nothing.
            if (const std::optional<int> row = selectedRow())
                activateRow(*row);
            return true;
        case Qt::Key_F:
            if (ctrl) {
                findRow();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FinLedgerPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        zuvClosePage(this);
        return;
    }
    // Enter that a parameter left alone (a chosen account, a ticked box) runs the report, as
    // "Prikaži" is the page's default action.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focused = QApplication::focusWidget();
    // Enter on the number pad carries the keypad modifier. It is masked out so that both Enter
    // keys count as plain, while Enter with Ctrl, Shift or Alt goes on to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_parameters && focused
        && m_parameters->isAncestorOf(focused)) {
        // Accepted before the checks, so that the press does not travel on to a parent widget even
        // when the button is disabled, hidden or already pressed by the same held key.
        event->accept();
        if (!event->isAutoRepeat() && m_show->isEnabled() && m_show->isVisible())
            m_show->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Asks for a text and goes to the first row that contains it, whatever the case of the letters.
// The search starts at the top each time and not at the selected row: if rows 3 and 7 both match,
// a repeated search finds row 3 again.
QCoro::Task<void> FinLedgerPage::findRow()
{
    if (rowCount() == 0)
        co_return;
    QPointer<FinLedgerPage> self(this);
    QCoro::Task<std::optional<QString>> asking = askFind(this, m_session, {findTitle(), findLabel(), findCancelText(),
                                                                                findKey().isEmpty() ? objectName() + QStringLiteral(".find") : findKey(), findWithIcons()});
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self)
        co_return;
    // A cancelled dialog, an empty text and one of blanks all end up as an empty needle, and
    // nothing is searched. An empty needle would match the first text it met.
    const QString needle = typed.value_or(QString()).trimmed().toLower();
    if (needle.isEmpty())
        co_return;
    // rowCount() is read after the dialog has closed, so the loop goes by the rows present now,
    // not by those that were there when the question was asked.
    for (int r = 0; r < rowCount(); ++r) {
        for (const QString& text : searchedTexts(r)) {
            if (text.toLower().contains(needle)) {
                showFoundRow(r);
                co_return;
            }
        }
    }
    zuvShowTransientMessage(this, notFoundText());
}

void FinLedgerPage::showFoundRow(int row)
{
    selectRow(row);
    rowsView()->setFocus();
}

QWidget* FinLedgerPage::rowsView() const
{
    return m_table;
}

// The name without an extension, which printReport() adds for itself. "Bruto bilans" for 1 January
// to 31 March 2024 gives "Bruto_bilans_01012024_31032024". The title is copied first because
// replace() changes the string it is called on.
QString FinLedgerPage::baseFileName() const
{
    return QString(m_title).replace(u' ', u'_') + u'_' + m_from.toString(QStringLiteral("ddMMyyyy")) + u'_' + m_to.toString(QStringLiteral("ddMMyyyy"));
}

// The firm's details are trimmed, and empty parts of the address are left out before joining, so a
// firm with a town but no street does not get an address that starts with a comma.
FinLedgerLayout finLedgerLayoutOf(const AppSession& session)
{
    FinLedgerLayout layout;
    layout.firmName = session.displayFirmName().trimmed();
    layout.firmPib = session.displayFirmPib().trimmed();
    QStringList address;
    for (const QString& part : {session.firmAdresa().trimmed(), session.firmMesto().trimmed()})
        if (!part.isEmpty())
            address << part;
    layout.firmAddress = address.join(QStringLiteral(", "));
    return layout;
}

// The report is copied here, on the caller's thread, and the returned function works on that copy
// alone. It can then run on a worker thread without touching the page, which may change or close
// meanwhile.
QCoro::Task<std::function<QByteArray()>> FinLedgerPage::pdfMaker()
{
    const FinLedgerReport report = ledgerReport();
    co_return [report] { return finLedgerPdf(report); };
}

// Chooses the function that makes the bytes and hands it, not the finished bytes, to the saving
// step. If no path comes back, nothing is reported. A success goes to the message line, a failure
// to a short notice.
QCoro::Task<void> FinLedgerPage::exportReport(FinReportFileFormat format)
{
    if (rowCount() == 0)
        co_return;
    QPointer<FinLedgerPage> self(this);
    try {
        std::function<QByteArray()> make;
        if (format == FinReportFileFormat::Pdf) {
            QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
            make = co_await std::move(gathering);
            if (!self)
                co_return;
        } else {
            make = excelMaker();
        }
        QCoro::Task<std::optional<QString>> saving = saveFinReportFile(this, make, format, baseFileName());
        const std::optional<QString> path = co_await std::move(saving);
        if (self && path)
            setMessage(QStringLiteral("Fajl je sačuvan: ") + *path, false);
    } catch (const std::exception& e) {
        if (self)
            showFailure(QStringLiteral("Izvoz nije uspeo: ") + errorText(e));
    }
}

// Asks for the draft first and builds the attachment after it, since the format is chosen in the
// dialog and a cancelled one then costs no work. The page is checked after each wait, as it can be
// closed during the dialog, the building or the sending.
QCoro::Task<void> FinLedgerPage::sendReportEmail()
{
    if (rowCount() == 0)
        co_return;
    QPointer<FinLedgerPage> self(this);
    try {
        const QString subject = emailSubject();
        QCoro::Task<std::optional<FinEmailDraft>> asking =
            showFinEmailDialog(this, finReportDefaultBody(m_session, emailTitle()), subject, emailRecipient(), emailTitle());
        const std::optional<FinEmailDraft> draft = co_await std::move(asking);
        if (!self || !draft)
            co_return;
        std::function<QByteArray()> make;
        if (draft->format == FinReportFileFormat::Excel) {
            make = excelMaker();
        } else {
            QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
            make = co_await std::move(gathering);
            if (!self)
                co_return;
        }
        // The bytes are made on a worker so that the window keeps responding during a large
        // report.
        QCoro::Task<QByteArray> building = finBuildOnWorker(make);
        const QByteArray bytes = co_await std::move(building);
        if (!self)
            co_return;
        QCoro::Task<QString> sending = sendFinReportByEmail(baseFileName(), bytes, *draft);
        co_await std::move(sending);
        if (self)
            setMessage(finEmailDoneText(), false);
    } catch (const std::exception& e) {
        if (self)
            showFailure(QStringLiteral("Email nije pripremljen: ") + errorText(e));
    }
}

// Printing goes through the same PDF as the export: pdfMaker() gathers the report here, a worker
// makes the bytes, and the print dialog opens back on this page if it still exists.
QCoro::Task<void> FinLedgerPage::printReport()
{
    if (rowCount() == 0)
        co_return;
    QPointer<FinLedgerPage> self(this);
    try {
        QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
        const std::function<QByteArray()> make = co_await std::move(gathering);
        if (!self)
            co_return;
        QCoro::Task<QByteArray> building = finBuildOnWorker(make);
        const QByteArray pdf = co_await std::move(building);
        if (!self)
            co_return;
        // The platform's print dialog, the job named after the file and A4 landscape proposed.
        zuvPrintPdfDocument(this, pdf, baseFileName() + QStringLiteral(".pdf"), true);
    } catch (const std::exception& e) {
        if (self)
            showFailure(QStringLiteral("Štampanje nije uspelo: ") + errorText(e));
    }
}

void FinLedgerPage::showFailure(const QString& text)
{
    // The page stays as it was: the failure is a short notice at the bottom of the screen.
    zuvShowTransientMessage(this, text);
}

namespace {

AppSession registeredSession(const ZuvDesktopSession& d)
{
    return appSessionOf(d);
}

// The module "Finansijski izveštaji", the three report destinations and their context pages.
const bool kRegistered = [] {
    // Runs while the program's static objects are being initialized, before main(), so the lambdas
    // only describe how to build a page. Nothing refers to kRegistered by name; if this file went
    // into a static library, the linker could leave it out, and the registrations with it.
    ZuvModuleRegistry::registerPage(QStringLiteral("f"), [](const AppSession& session, bool exitOnBack) -> QWidget* {
        return new FinHomePage(session, exitOnBack);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.bilans"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinBrutoBilansPage(registeredSession(s), parent);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.analitika"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinKarticaPage(registeredSession(s), false, {}, {}, {}, {}, false, parent);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.partner"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinKarticaPage(registeredSession(s), true, {}, {}, {}, {}, false, parent);
    });
    // setBuilder() above serves a report opened empty from the navigation; this one serves a
    // report opened from another place with an account, a period and the wish to run at once. The
    // partner is not passed on here, since the analytic card goes by account alone.
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.analitika"),
                                          [](const ZuvDesktopSession& s, const ZuvReportContext& c, QWidget* parent) -> QWidget* {
                                              return new FinKarticaPage(registeredSession(s), false, c.account, {}, c.from, c.to, c.runAtOnce, parent);
                                          });
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.partner"),
                                          [](const ZuvDesktopSession& s, const ZuvReportContext& c, QWidget* parent) -> QWidget* {
                                              return new FinKarticaPage(registeredSession(s), true, c.account, c.partner, c.from, c.to, c.runAtOnce, parent);
                                          });
    return true;
}();

} // namespace

// Gives other screens a way to open a ledger card without knowing the page class. A partner opens
// the partner card, and an empty or blank one opens the analytic card for the account.
FinansijskoApp::AccountCardOpener finAccountCardOpener()
{
    return [](QWidget* context, AppSession session, QString konto, QString partner) -> QCoro::Task<void> {
        const bool partnerCard = !partner.trimmed().isEmpty();
        const QString id = partnerCard ? QStringLiteral("fin.partner") : QStringLiteral("fin.analitika");
        showZuvModulePage(
            context,
            [session, partnerCard, konto, partner](QWidget* parent) -> QWidget* {
                // The account and the partner are filled in, but the period is left empty and the
                // report is not run: the user starts it.
                return new FinKarticaPage(session, partnerCard, konto, partner, {}, {}, false, parent);
            },
            id + QStringLiteral(".list"), zuvReportDesktopSession(session),
            {{}, partnerCard ? QStringLiteral("Kartica partnera") : QStringLiteral("Analitička kartica"), QStringLiteral("report:") + id});
        // The page's closing is not awaited, so the task ends as soon as the page has been asked
        // for.
        co_return;
    };
}

} // namespace zuv
