/*
 * Lets the user pick one firm from a list and passes that firm's choice key to the dialog surface
 * that hosts it. The constructor builds the widgets once, and rebuild() then fills the tiles and
 * m_keys side by side from the firm list, the query and the user id. A row number is the only link
 * between a tile and its key. Text changes in the search field store the query and rebuild the
 * tiles, while a click or activation goes through choose() to the surface. The firm list is read
 * through a pointer, so it must outlive the dialog, and rebuild() has to be called after it
 * changes.
 */
#include "app/login/firm_choice_dialog.h"

#include "app/login/login_requests.h"
#include "ui/widgets/zuv_clear_action.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_icon.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {
namespace {

// A firm's tile: its name in bold on the first line, the subtitle lines under it, each one line
// cut with an ellipsis at the tile's edge.
class FirmTileDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style draws the tile without its text, then the lines are painted by hand, because the
    // style would give them all one font. The text comes from the item, where rebuild() joins the
    // lines with '\n'.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A copy, since the option is const and its text must go: left in place, it would be drawn
        // underneath the lines painted below.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        const QStringList lines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
        const QRect area = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        const QPalette::ColorRole role = option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        // Pen and font are changed for this tile, so the view's painter is restored at the end and
        // the next tile starts unaffected.
        painter->save();
        painter->setPen(option.palette.color(role));
        int y = area.top();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QFont font = option.font;
            font.setBold(i == 0);
            const QFontMetrics metrics(font);
            painter->setFont(font);
            const QRect line(area.left(), y, area.width(), metrics.height());
            painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(lines[i], Qt::ElideRight, area.width()));
            y += metrics.height();
        }
        // A thin line parts a tile from the next one; the last tile has none.
        if (index.row() + 1 < index.model()->rowCount(index.parent())) {
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        }
        painter->restore();
    }

    // The height counts every line at bold height, so the tile has room for its lines whichever
    // font is used. With a bold height of 16, three lines need 3 * 16 + 2 * 6 = 60. An empty text
    // counts as one line, as it does for split() in paint().
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int lines = int(index.data(Qt::DisplayRole).toString().count(QLatin1Char('\n'))) + 1;
        QFont bold = option.font;
        bold.setBold(true);
        return {option.rect.width(), lines * QFontMetrics(bold).height() + 2 * kPadding};
    }

private:
    // The space between the tile's edge and its text. paint() and sizeHint() must use the same
    // value, or the last line would not fit.
    static constexpr int kPadding = 6;
};

} // namespace

// The firms pointer is kept and read without a null check, so it must be valid. The surface may be
// null: the size is then not limited by a window, and neither a choice nor Esc closes anything.
FirmChoiceDialog::FirmChoiceDialog(const QList<UserFirm>* firms, QString centralUrl, QString userId, Actions actions,
                                   ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_firms(firms)
    , m_centralUrl(std::move(centralUrl))
    , m_userId(std::move(userId))
    , m_actions(std::move(actions))
    , m_surface(surface)
{
    setObjectName(QStringLiteral("firmChoiceDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The responsive size: 560 x 430, never wider or taller than the window it opens over.
    QSize size(560, 430);
    // Width and height are limited separately: a 500 x 700 window leaves 476 x 664, so the dialog
    // becomes 476 x 430.
    if (surface && surface->target().navigator)
        size = size.boundedTo(surface->target().navigator->size() - QSize(24, 36));
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Izbor firme"), this);
    // The dialog's help (its automatic button and F1) is named by this title.
    title->setObjectName(QStringLiteral("zuvDialogTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title, 1);
    titleRow->addWidget(login::logo(QSize(118, 54), this));
    layout->addLayout(titleRow);

    m_searchLabel = new QLabel(QStringLiteral("Pretraga preduzeća"), this);
    m_searchLabel->hide();
    layout->addWidget(m_searchLabel);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("firmSearch"));
    m_search->setPlaceholderText(QStringLiteral("Naziv, FIRM_ID, PIB, mesto..."));
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition)->setObjectName(QStringLiteral("firmSearchIcon"));
    m_search->setAccessibleName(QStringLiteral("Pretraga preduzeća"));
    // The cross at the field's end, from the program's icons, stands there while something is typed.
    zuvAddClearAction(m_search, QStringLiteral("Obriši pretragu"), QStringLiteral("firmSearchClear"));
    // Hidden explicitly, because searchVisible() reads this flag to tell whether the search is
    // open.
    m_search->hide();
    layout->addWidget(m_search);
    // Typing, setQuery() and clearing the field all arrive here, which keeps m_query equal to the
    // field's text.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        rebuild();
    });

    // The pane keeps its place whether it shows the tiles or says that none matches.
    m_pane = new QStackedWidget(this);
    m_pane->setObjectName(QStringLiteral("firmPane"));
    m_list = new QListWidget(m_pane);
    m_list->setObjectName(QStringLiteral("firmList"));
    // A scroll bar that is always shown keeps the tile width the same however many firms match, so
    // the ellipses do not move during a search.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideRight);
    // The view does not take ownership of a delegate, so the list is made its parent.
    m_list->setItemDelegate(new FirmTileDelegate(m_list));
    m_pane->addWidget(m_list);
    m_empty = new QLabel(QStringLiteral("Nema firmi za zadatu pretragu."), m_pane);
    m_empty->setObjectName(QStringLiteral("firmListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFrameShape(m_list->frameShape());
    m_pane->addWidget(m_empty);
    layout->addWidget(m_pane, 1);
    // The row is passed on, not the item, because the row is what indexes m_keys.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(m_list->row(item)); });

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("firmChoiceNotice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    layout->addWidget(m_notice);
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(4000);
    connect(&m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);

    auto* row1 = new QHBoxLayout;
    auto* tools = new QPushButton(QStringLiteral("Alati"), this);
    // The button is disabled when it has no callback, so its click handler can call without
    // checking. "O programu" and "Odjava" stay enabled and check in their handlers instead.
    tools->setEnabled(bool(m_actions.tools));
    connect(tools, &QPushButton::clicked, this, [this] { m_actions.tools(); });
    m_searchToggle = new QToolButton(this);
    m_searchToggle->setObjectName(QStringLiteral("firmSearchToggle"));
    m_searchToggle->setIcon(zuvIcon(ZuvIcon::Search));
    m_searchToggle->setIconSize(QSize(20, 20));
    m_searchToggle->setToolTip(QStringLiteral("Pretraga preduzeća"));
    m_searchToggle->setAccessibleName(QStringLiteral("Pretraga preduzeća"));
    connect(m_searchToggle, &QToolButton::clicked, this, [this] { setSearchVisible(!searchVisible()); });
    auto* settings = new QPushButton(QStringLiteral("Podešavanja"), this);
    settings->setEnabled(bool(m_actions.settings));
    connect(settings, &QPushButton::clicked, this, [this] { m_actions.settings(); });
    row1->addWidget(tools);
    row1->addWidget(m_searchToggle);
    row1->addStretch();
    row1->addWidget(settings);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    auto* about = new QPushButton(QStringLiteral("O programu"), this);
    connect(about, &QPushButton::clicked, this, [this] {
        if (m_actions.about)
            m_actions.about();
    });
    m_logout = new QPushButton(QStringLiteral("Odjava"), this);
    connect(m_logout, &QPushButton::clicked, this, [this] {
        if (m_actions.logout)
            m_actions.logout();
    });
    row2->addWidget(about);
    row2->addStretch();
    row2->addWidget(m_logout);
    layout->addLayout(row2);
    // Needs the list, the empty label and the pane, so it runs once all are built. The first row
    // is then made current, ready for the keyboard.
    rebuild();
    m_list->setFocus();
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

QString FirmChoiceDialog::tileSubtitle(const UserFirm& firm)
{
    QString line = QStringLiteral("Firma: ") + firm.shownNumber() + QStringLiteral(" | APL: ") + normalizeOperApl(firm.apl);
    if (firm.readOnly)
        line += QStringLiteral(" | Samo pregled");
    if (firm.externalAccess)
        line += QStringLiteral(" | Eksterni pristup · ") + firm.effectiveOperId;
    return line;
}

// The name is trimmed only for the test. Id "7" with name "Ana" gives "Vlasnik: 7 — Ana", and a
// name of spaces leaves "Vlasnik: 7".
QString FirmChoiceDialog::ownerLine(const UserFirm& firm)
{
    QString line = QStringLiteral("Vlasnik: ") + (firm.ownerId.isEmpty() ? QStringLiteral("nije definisan") : firm.ownerId);
    if (!firm.ownerName.trimmed().isEmpty())
        line += QStringLiteral(" — ") + firm.ownerName;
    return line;
}

// Tiles and keys are cleared and refilled together, so that m_keys[row] belongs to the tile in
// that row. The old items are deleted, so pointers to them must not be kept across a call.
void FirmChoiceDialog::rebuild()
{
    m_list->clear();
    m_keys.clear();
    for (const UserFirm& firm : *m_firms) {
        // A skipped firm adds neither tile nor key. If only the first and third of three firms
        // match, row 1 is the third firm and m_keys[1] is its key.
        if (!firm.matches(m_query))
            continue;
        QString text = firm.displayName() + QLatin1Char('\n') + tileSubtitle(firm);
        auto* item = new QListWidgetItem(m_list);
        // A foreign firm gets a third line, which makes its tile taller through sizeHint(). The
        // tooltip repeats it in full, since the tile may cut it.
        if (firm.foreignFor(m_userId)) {
            text += QLatin1Char('\n') + ownerLine(firm);
            item->setToolTip(ownerLine(firm));
        }
        item->setText(text);
        m_keys.append(firm.choiceKey(m_centralUrl));
    }
    const bool empty = m_list->count() == 0;
    // With nothing searched an empty list means the user has no firm at all (a support session
    // before its firm is granted): that, not a search, is what the pane says.
    m_empty->setText(m_query.trimmed().isEmpty() ? QStringLiteral("Nema dostupnih firmi.") : QStringLiteral("Nema firmi za zadatu pretragu."));
    m_pane->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_list);
}

// A row outside m_keys is ignored, including the -1 that row() returns for an item not in the
// list.
void FirmChoiceDialog::choose(int row)
{
    if (row < 0 || row >= m_keys.size() || !m_surface)
        return;
    m_surface->finish(m_keys[row]);
}

// Only Esc without modifiers closes, and it finishes the surface without a value. Accepting the
// event keeps it from travelling on to the parent widget.
void FirmChoiceDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_surface)
            m_surface->finish();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Goes through the field so that its textChanged handler filters the tiles. Setting the text it
// already has emits no signal and rebuilds nothing.
void FirmChoiceDialog::setQuery(const QString& query) { m_search->setText(query); }

// isHidden() reads the field's own flag, so the answer is right even before the dialog is shown,
// when isVisible() would still be false.
bool FirmChoiceDialog::searchVisible() const { return !m_search->isHidden(); }

// Closing the search also drops the query, so no filter stays active without a visible field. The
// toggle's text names what the next click will do.
void FirmChoiceDialog::setSearchVisible(bool visible)
{
    m_search->setVisible(visible);
    m_searchLabel->setVisible(visible);
    const QString toggleText = visible ? QStringLiteral("Sakrij pretragu preduzeća") : QStringLiteral("Pretraga preduzeća");
    m_searchToggle->setToolTip(toggleText);
    m_searchToggle->setAccessibleName(toggleText);
    if (visible) {
        m_search->setFocus();
    } else {
        // clear() emits textChanged only if there was text, so the query and the tiles are also
        // reset directly.
        m_search->clear();
        m_query.clear();
        rebuild();
    }
}

void FirmChoiceDialog::setLogoutRunning(bool running) { m_logout->setEnabled(!running); }

// start() restarts a running timer: a second notice 3 s after the first stays until second 7.
void FirmChoiceDialog::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->show();
    m_noticeTimer.start();
}

// The label keeps its text after the timer hides it, so the hidden flag decides whether there is a
// notice.
QString FirmChoiceDialog::notice() const { return m_notice->isHidden() ? QString() : m_notice->text(); }

} // namespace zuv
