#include "reports/screens/zuv_reports_menu_dialog.h"

#include "legacy/interpreter/zuv_error.h"
#include "reports/screens/zuv_report_menu_list.h"
#include "reports/screens/zuv_report_progress.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

constexpr int kCompactRow = 40;
constexpr int kExpandedRow = 68;
constexpr int kMaxDescent = 32;
constexpr int kMenuTimeoutMs = 45000;

const QString kLabel = QStringLiteral("label");
const QString kEnabled = QStringLiteral("enabled");
const QString kSeparator = QStringLiteral("separator");

QString keyOf(const QList<qint64>& path)
{
    return zuvReportChoicesText(path);
}

bool isTrue(const QJsonValue& value)
{
    return value == QJsonValue(true);
}

bool isMenu(const QJsonObject& node)
{
    return node.value(QStringLiteral("kind")).toString() == u"menu";
}

// A failure's text as the menu shows it.
QString failureText(std::exception_ptr failure)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        text = e.message();
    } catch (const ZuvError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Nepoznata greška");
    }
    if (text.startsWith(QLatin1String("Exception: ")))
        text = text.mid(11);
    return text;
}

QPushButton* footerButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // The dialog keeps the keyboard; buttons are for the pointer.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The rows of the expanded view: 68 high, an icon, the label in up to two lines (bold when
// selected) and an arrow for the entries that can be chosen.
class ExpandedRows : public QListWidget
{
public:
    explicit ExpandedRows(QWidget* parent)
        : QListWidget(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::NoSelection);
        setUniformItemSizes(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setMouseTracking(true);
        setItemDelegate(new Delegate(this));
    }

    void setEntries(const QVariantList& entries)
    {
        m_entries = entries;
        clear();
        for (const QVariant& e : entries) {
            const QVariantMap entry = e.toMap();
            auto* item = new QListWidgetItem(entry.value(kLabel).toString(), this);
            item->setSizeHint(QSize(0, kExpandedRow));
            const QString file = entry.value(QStringLiteral("resolved_file")).toString();
            item->setData(Qt::UserRole, file.isEmpty() ? entry.value(QStringLiteral("target")).toString() : file);
        }
    }
    const QVariantList& entries() const { return m_entries; }
    void setSelectedIndex(int index)
    {
        m_selected = index;
        viewport()->update();
    }
    void setShowFiles(bool show)
    {
        for (int i = 0; i < count(); ++i)
            item(i)->setToolTip(show ? item(i)->data(Qt::UserRole).toString() : QString());
    }
    // Which rows the pointer may pick: enabled ones, and for the main operator any that is no divider.
    void setAnyRow(bool any) { m_anyRow = any; }

    std::function<void(int)> onSelect;
    std::function<void(int)> onChoose;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const int row = indexAt(event->position().toPoint()).row();
        if (pickable(row) && onSelect)
            onSelect(row);
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const int row = indexAt(event->position().toPoint()).row();
        if (pickable(row) && onChoose)
            onChoose(row);
        event->accept();
    }

private:
    bool pickable(int row) const
    {
        if (row < 0)
            return false;
        const QVariantMap entry = m_entries.value(row).toMap();
        if (entry.value(kSeparator).toBool())
            return false;
        return m_anyRow || entry.value(kEnabled).toBool();
    }

    class Delegate : public QStyledItemDelegate
    {
    public:
        explicit Delegate(ExpandedRows* list)
            : QStyledItemDelegate(list)
            , m_list(list)
        {}
        QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(0, kExpandedRow); }
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            const QVariantMap entry = m_list->m_entries.value(index.row()).toMap();
            const QRect r = option.rect.adjusted(4, 3, -4, -3);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const ZuvTableAppearance& look = ZuvTableAppearance::current();
            if (entry.value(kSeparator).toBool()) {
                painter->setPen(QPen(QColor::fromRgba(0xFF74777F), 1));
                painter->drawLine(r.left(), r.center().y(), r.right(), r.center().y());
                painter->restore();
                return;
            }
            const bool selected = index.row() == m_list->m_selected;
            const bool enabled = entry.value(kEnabled).toBool();
            const QColor background = selected ? look.selectedMenuColor() : look.menuColor();
            painter->setBrush(background);
            painter->setPen(selected ? QPen(QApplication::palette().color(QPalette::Highlight), 2)
                                     : QPen(QColor::fromRgba(0x3374777F), 1));
            painter->drawRoundedRect(r, 6, 6);
            const QIcon icon = zuvIcon(enabled ? ZuvIcon::Description : ZuvIcon::Info);
            icon.paint(painter, QRect(r.left() + 12, r.center().y() - 12, 24, 24));
            const QColor text = enabled ? zuvReadableForeground(background) : QColor::fromRgba(0xFF74777F);
            painter->setPen(text);
            QFont font = option.font;
            font.setBold(selected);
            painter->setFont(font);
            const QRect textRect = r.adjusted(48, 4, enabled ? -36 : -12, -4);
            // Two lines at most, the second cut with an ellipsis.
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              zuvElidedLines(entry.value(kLabel).toString(), font, textRect.width(), 2).join(u'\n'));
            if (enabled)
                zuvIcon(ZuvIcon::ChevronRight, text).paint(painter, QRect(r.right() - 32, r.center().y() - 12, 24, 24));
            painter->restore();
        }

    private:
        ExpandedRows* m_list;
    };

    QVariantList m_entries;
    int m_selected = -1;
    bool m_anyRow = false;
};

} // namespace

ZuvReportsMenuDialog::ZuvReportsMenuDialog(ZuvDialogSurface* surface, Options options)
    : QFrame(surface)
    , m_surface(surface)
    , m_options(std::move(options))
    , m_contexts(std::make_shared<ZuvReportHost::MenuContexts>())
{
    setObjectName(QStringLiteral("zuvReportsMenu"));
    setProperty("zuvDialogCard", true);
    // The menu's own page of the signed help, whatever the module that opened it: without it F1
    // fell to a page made from the dialog's title, which no manifest holds.
    setProperty("zuvHelpTopic", QStringLiteral("table.report_menu"));
    setProperty("zuvHelpTitle", QStringLiteral("Izbor izveštaja i ponuđenih vrednosti"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    QPointer<ZuvReportsMenuDialog> self(this);
    ZuvReportJobOwner owner;
    owner.dialog = this;
    owner.shown = [self] { return self && self->open(); };
    owner.redraw = [self] {
        if (self)
            self->redraw();
    };
    owner.takeFocus = [self] {
        if (self)
            self->takeFocus();
    };
    owner.showError = [self](const QString& text) {
        if (self)
            self->setMenuError(text);
    };
    owner.handedOver = m_options.handOver;
    owner.ownerWorkspace = m_options.ownerWorkspace;
    m_jobs = new ZuvReportJobClient(owner, m_options.session, m_options.request, m_options.channel, this);
    m_jobs->state().preparingChoice = m_options.request.startsWithChoice;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    auto* headerContent = new QWidget(this);
    auto* headerRow = new QHBoxLayout(headerContent);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    m_title = new QLabel(headerContent);
    zuvSetDesignFont(m_title, 20);
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(m_options.request.title, headerContent);
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    m_closeX = footerButton(QString(), headerContent);
    zuvSetIconOnly(m_closeX, ZuvIcon::Close, QStringLiteral("Zatvori"));
    m_closeX->setFlat(true);
    headerRow->addWidget(m_closeX, 0, Qt::AlignTop);
    // The dialog's help button takes the top right corner: the close mark ends short of it.
    zuvLeaveRoomForHelp(headerRow, layout->contentsMargins().right());
    m_header = new ZuvReportFileHint(headerContent, this);
    layout->addWidget(m_header);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #B3261E;"));
    layout->addWidget(m_errorLabel);

    m_busy = new QWidget(this);
    auto* busyRow = new QHBoxLayout(m_busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    m_bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, m_busy);
    m_bar->setObjectName(QStringLiteral("reportsMenuBusy"));
    m_bar->setIndicatorSize(4);
    m_bar->start(); // it runs while its row is shown
    busyRow->addWidget(m_bar, 1);
    m_break = footerButton(QStringLiteral("Prekid (Esc)"), m_busy);
    busyRow->addWidget(m_break);
    layout->addWidget(m_busy);

    m_progress = new ZuvReportProgress(this);
    m_progress->setBreakAction([self] {
        if (self)
            auto asked = self->m_jobs->requestBreak();
    });
    layout->addWidget(m_progress, 1);

    m_list = new ZuvReportMenuList(this);
    layout->addWidget(m_list, 1);
    auto* expandedRows = new ExpandedRows(this);
    m_bigList = expandedRows;
    layout->addWidget(m_bigList, 1);

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message, 1);

    auto* footer = new QHBoxLayout();
    m_back = footerButton(QStringLiteral("Zatvori"), this);
    m_edit = footerButton(QStringLiteral("Uredi definiciju"), this);
    m_retry = footerButton(QStringLiteral("Ponovi"), this);
    m_openPdf = footerButton(QStringLiteral("Otvori PDF"), this);
    m_choose = footerButton(QStringLiteral("Izaberi (Enter)"), this);
    footer->addWidget(m_back);
    footer->addWidget(m_edit);
    footer->addStretch(1);
    footer->addWidget(m_retry);
    footer->addWidget(m_openPdf);
    footer->addWidget(m_choose);
    layout->addLayout(footer);

    connect(m_closeX, &QPushButton::clicked, this, [this] {
        if (!m_loading)
            close();
    });
    connect(m_break, &QPushButton::clicked, this, [this] { auto asked = m_jobs->requestBreak(); });
    connect(m_back, &QPushButton::clicked, this, [this] { back(); });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        const QVariantList entries = rows();
        std::optional<int> line;
        if (m_selected >= 0 && m_selected < entries.size()) {
            const QVariant value = entries.at(m_selected).toMap().value(QStringLiteral("line"));
            const int type = value.typeId();
            if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)
                line = value.toInt();
        }
        auto editing = editReport(m_node.value(QStringLiteral("file")).toString(), line);
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (!m_loading)
            startLoad(m_path, false, false, true, expanded());
    });
    connect(m_openPdf, &QPushButton::clicked, this, [this] {
        if (!m_loading)
            startLoad(m_path, false, false, true, true);
    });
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(m_selected); });
    connect(m_list, &ZuvReportMenuList::selectRequested, this, [this](int index) {
        if (m_loading)
            return;
        m_selected = index;
        redraw();
        takeFocus();
    });
    connect(m_list, &ZuvReportMenuList::activateRequested, this, [this](int index) { choose(index); });
    expandedRows->onSelect = [this](int index) {
        if (m_loading)
            return;
        m_selected = index;
        redraw();
        takeFocus();
    };
    expandedRows->onChoose = [this](int index) { choose(index); };

    connect(m_surface, &ZuvDialogSurface::aboutToClose, this, [this] { m_closed = true; });
    if (const auto* focus = ZuvServices::find<ZuvReportFocusServices>(this); focus && focus->holdModal)
        m_releaseModal = focus->holdModal(this);
    ZuvKeyboardState::ensureInstalled();
    m_ctrl = zuvReportDebugRequested();
    qApp->installEventFilter(this);
    redraw();
    startLoad({}, m_options.debugAtOpen);
}

ZuvReportsMenuDialog::~ZuvReportsMenuDialog()
{
    m_closed = true;
    if (m_releaseModal)
        m_releaseModal();
    qApp->removeEventFilter(this);
    m_jobs->abandon();
}

bool ZuvReportsMenuDialog::open() const
{
    return !m_closed && m_surface && !m_surface->isFinished();
}

void ZuvReportsMenuDialog::close()
{
    m_closed = true;
    if (m_surface)
        m_surface->finish();
}

bool ZuvReportsMenuDialog::mainOperator() const
{
    return m_options.session.effectiveOperId().trimmed().rightJustified(2, u'0') == u"00";
}

bool ZuvReportsMenuDialog::ctrlHeld() const
{
    return zuvReportDebugRequested();
}

bool ZuvReportsMenuDialog::expanded() const
{
    return m_options.debugAtOpen || m_ctrl;
}

QVariantList ZuvReportsMenuDialog::rows() const
{
    QVariantList out;
    for (const QJsonValue& entry : m_node.value(QStringLiteral("entries")).toArray()) {
        QVariantMap row = entry.toObject().toVariantMap();
        // Only the value true counts.
        row.insert(kEnabled, isTrue(entry.toObject().value(kEnabled)));
        row.insert(kSeparator, isTrue(entry.toObject().value(kSeparator)));
        out.append(row);
    }
    return out;
}

QString ZuvReportsMenuDialog::titleText() const
{
    return m_title->text();
}

QString ZuvReportsMenuDialog::errorText() const
{
    return m_error;
}

QString ZuvReportsMenuDialog::messageText() const
{
    return m_message->isHidden() ? QString() : m_message->text();
}

QPushButton* ZuvReportsMenuDialog::button(const QString& text) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text && !b->isHidden())
            return b;
    return nullptr;
}

QSize ZuvReportsMenuDialog::screenRoom() const
{
    // The window the dialog is shown over stands for the screen; before it is laid out, the screen.
    if (m_surface && m_surface->width() > 0 && m_surface->height() > 0)
        return m_surface->size();
    const QScreen* shown = screen();
    return shown ? shown->availableGeometry().size() : QSize(1280, 800);
}

QSize ZuvReportsMenuDialog::sizeHint() const
{
    const QSize room = screenRoom();
    if (!expanded())
        return {m_loading ? 340 : 560, qMin(QFrame::sizeHint().height(), int(room.height() * 0.7))};
    const int width = qMin(room.width() - 32, 780);
    int height = int(room.height() * 0.78);
    if (!m_loading && isMenu(m_node))
        height = qMin(height, int(rows().size()) * kExpandedRow + 150 + (m_error.isEmpty() ? 0 : 60));
    return {width, height};
}

void ZuvReportsMenuDialog::redraw()
{
    if (!open())
        return;
    const bool big = expanded();
    const ZuvReportJobState& job = m_jobs->state();
    const QVariantList entries = rows();
    const bool menu = isMenu(m_node);
    const bool hasRows = menu && !entries.isEmpty();
    const bool pdf = isTrue(m_node.value(QStringLiteral("pdf_available")));
    const QString nodeTitle = m_node.value(QStringLiteral("title")).toString();

    // While a question dialog of the run is open only that dialog is to be seen.
    setVisible(big || !job.questionOpen);

    if (!big && m_loading)
        m_title->setText(job.preparingChoice ? QStringLiteral("Priprema izbora izveštaja…") : QStringLiteral("Obrada u toku…"));
    else
        m_title->setText(nodeTitle.isEmpty() ? QStringLiteral("Izbor izveštaja") : nodeTitle);
    m_subtitle->setVisible(big);
    m_closeX->setVisible(big);
    m_closeX->setEnabled(!m_loading);
    m_header->setShow(big && m_ctrl);
    m_header->setFileName(m_node.value(QStringLiteral("file")).toString());

    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());

    m_busy->setVisible(!big && m_loading);
    m_break->setText(job.breakRequested ? QStringLiteral("Prekidanje…") : QStringLiteral("Prekid (Esc)"));
    m_break->setEnabled(m_jobs->canBreak());

    m_progress->setVisible(big && m_loading);
    if (big && m_loading) {
        m_progress->setProgress(job.progress);
        m_progress->setBreaking(job.breakRequested);
        QPointer<ZuvReportsMenuDialog> self(this);
        if (m_jobs->canBreak())
            m_progress->setBreakAction([self] {
                if (self)
                    auto asked = self->m_jobs->requestBreak();
            });
        else
            m_progress->setBreakAction({});
    }

    m_list->setVisible(!big && !m_loading && hasRows);
    if (!big && hasRows) {
        // The list takes its rows' height, up to what the dialog has left under its title.
        const QSize room = screenRoom();
        const int chrome = 28 + m_header->sizeHint().height() + 10 + (m_error.isEmpty() ? 0 : m_errorLabel->sizeHint().height() + 10);
        // Its frame comes on top of the rows, so that the rows that fit are seen whole.
        const int frame = 2 * m_list->frameWidth();
        m_list->setFixedHeight(frame + qMax(kCompactRow, qMin(int(entries.size()) * kCompactRow, int(room.height() * 0.7) - chrome)));
    }
    m_bigList->setVisible(big && hasRows);
    auto* rowsView = static_cast<ExpandedRows*>(m_bigList);
    if (m_list->entries() != entries)
        m_list->setEntries(entries);
    m_list->setSelectedIndex(m_selected);
    if (big) {
        if (rowsView->entries() != entries)
            rowsView->setEntries(entries);
        rowsView->setSelectedIndex(m_selected);
        rowsView->setShowFiles(m_ctrl);
        rowsView->setAnyRow(mainOperator());
        m_bigList->setEnabled(!m_loading);
    }

    QString message;
    bool showMessage = false;
    if (!big) {
        if (!m_loading && (!m_error.isEmpty() || !hasRows)) {
            showMessage = m_error.isEmpty();
            const QString own = m_node.value(QStringLiteral("message")).toString();
            message = own.isEmpty() ? QStringLiteral("Nema dostupnih izveštaja.") : own;
        }
    } else if (menu && entries.isEmpty()) {
        showMessage = true;
        message = QStringLiteral("Meni nema dostupnih opcija.");
    } else if (!menu && !m_node.isEmpty() && !m_loading) {
        showMessage = true;
        if (pdf) {
            message = !job.runMessage.isEmpty()
                          ? job.runMessage
                          : (!m_error.isEmpty() ? QStringLiteral("Priprema izveštaja nije uspela. Proverite poruku iznad.")
                                                : QStringLiteral("Izveštaj je pripremljen. Možete ga ponovo otvoriti ili se vratiti na izbor forme."));
        } else {
            message = m_node.value(QStringLiteral("message")).toString();
        }
    }
    m_message->setText(message);
    m_message->setVisible(showMessage);

    // Footer.
    if (!big) {
        const bool footer = !m_loading && (!m_error.isEmpty() || !hasRows);
        m_back->setText(QStringLiteral("Zatvori"));
        m_back->setVisible(footer);
        m_back->setEnabled(true);
        m_retry->setVisible(footer && !m_error.isEmpty());
        m_retry->setEnabled(true);
        m_edit->setVisible(false);
        m_openPdf->setVisible(false);
        m_choose->setVisible(false);
    } else {
        m_back->setText(m_path.isEmpty() ? QStringLiteral("Zatvori") : QStringLiteral("Nazad"));
        m_back->setVisible(true);
        m_back->setEnabled(!m_loading);
        m_edit->setVisible(mainOperator() && zuvReportEditorOf(this)
                           && !m_node.value(QStringLiteral("file")).toString().isEmpty());
        m_edit->setEnabled(!m_loading);
        m_retry->setVisible(!m_error.isEmpty());
        m_retry->setEnabled(!m_loading);
        m_openPdf->setText(job.runMessage.isEmpty() ? QStringLiteral("Otvori PDF") : QStringLiteral("Pokreni ponovo"));
        m_openPdf->setVisible(pdf && m_error.isEmpty());
        m_openPdf->setEnabled(!m_loading);
        m_choose->setVisible(menu);
        m_choose->setEnabled(!m_loading && m_selected >= 0);
    }
    // The full view keeps its width where the window leaves a dialog less room than that (a
    // narrow window): it stays centred 16 from either edge instead of shrinking to the room.
    setMinimumWidth(big ? sizeHint().width() : 0);
    updateGeometry();
    adjustSize();
}

void ZuvReportsMenuDialog::takeFocus()
{
    if (!open())
        return;
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void ZuvReportsMenuDialog::setMenuError(const QString& text)
{
    m_error = text.startsWith(QLatin1String("Exception: ")) ? text.mid(11) : text;
    redraw();
}

void ZuvReportsMenuDialog::clearCaches()
{
    m_menus.clear();
    m_contexts = std::make_shared<ZuvReportHost::MenuContexts>();
}

void ZuvReportsMenuDialog::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    QTimer::singleShot(0, this, [this] { takeFocus(); });
}

bool ZuvReportsMenuDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The list fills what the window it lies over has room for, also when that window grows or
    // shrinks after the menu opened.
    if (event->type() == QEvent::Resize && m_surface && watched == m_surface)
        QTimer::singleShot(0, this, [this] { redraw(); });
    // Ctrl shows the menu's second meanings only while it is held for this window, never for a
    // separate window of the program above it (a print or file dialog).
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && zuvKeyIsForWindowOf(watched, this)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Control) {
            const bool held = ZuvKeyboardState::modifiersAfter(key).testFlag(Qt::ControlModifier);
            if (open() && held != m_ctrl) {
                m_ctrl = held;
                QTimer::singleShot(0, this, [this] { redraw(); });
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ZuvReportsMenuDialog::startLoad(QList<qint64> path, bool debug, bool editSelection, bool preview, bool refresh)
{
    auto loading = load(std::move(path), debug, editSelection, preview, refresh);
}

QCoro::Task<QJsonObject> ZuvReportsMenuDialog::resolve(QList<qint64> path, bool force)
{
    if (force)
        clearCaches();
    const QString key = keyOf(path);
    if (!force && m_menus.contains(key))
        co_return m_menus.value(key);
    ZuvReportQuery query = zuvReportQuery(m_options.session, m_options.request);
    query.append({QStringLiteral("choices"), key});
    const QString address = zuvReportAddress(m_options.session.workServerUrl, m_options.request.menuPath, query);
    ++m_menuRequests;
    QPointer<ZuvReportsMenuDialog> self(this);
    const ZuvReportHost::Headers headers = zuvReportHeaders(m_options.session);
    const std::shared_ptr<ZuvReportHost::MenuContexts> contexts = m_contexts;
    const ZuvReportReply reply = co_await zuvReportGet(m_options.channel, address, headers, contexts, kMenuTimeoutMs);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AppError(QStringLiteral("Server nije vratio odgovor menija (HTTP %1).").arg(reply.status));
    const QJsonObject node = doc.object();
    if (reply.status != 200) {
        const QString detail = node.value(QStringLiteral("detail")).toString();
        throw AppError(detail.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : detail);
    }
    if (self && isMenu(node))
        m_menus.insert(key, node);
    co_return node;
}

void ZuvReportsMenuDialog::restorePrevious()
{
    m_node = m_previousNode;
    m_path = m_previousPath;
    m_selected = m_previousSelection;
}

QCoro::Task<void> ZuvReportsMenuDialog::load(QList<qint64> path, bool debug, bool editSelection, bool preview, bool refresh)
{
    if (m_loading)
        co_return;
    QPointer<ZuvReportsMenuDialog> self(this);
    auto alive = [&] { return self && self->open(); };
    const bool requested = ctrlHeld() || debug;
    m_debugSession = m_debugSession || requested;
    if (isMenu(m_node)) {
        m_previousNode = m_node;
        m_previousPath = m_path;
        m_previousSelection = m_selected;
        QListWidget* list = shownList();
        m_memory.insert(keyOf(m_path), {m_selected, list && list->isVisible() ? list->verticalScrollBar()->value() : 0});
    }
    m_loading = true;
    ZuvReportJobState& job = m_jobs->state();
    job.preparingChoice = m_options.request.startsWithChoice;
    m_error.clear();
    job.runMessage.clear();
    job.progress.reset();
    job.breakRequested = false;
    redraw();

    std::exception_ptr failure;
    try {
        const QJsonObject node = co_await resolve(path, refresh || debug || editSelection);
        if (!alive())
            co_return;
        const bool report = node.value(QStringLiteral("kind")).toString() == u"report";
        const QString file = node.value(QStringLiteral("file")).toString();
        bool handled = false;
        if (preview && !editSelection && !debug && report && m_options.request.reportAction) {
            const bool taken = co_await m_options.request.reportAction(this, file);
            if (!alive())
                co_return;
            if (taken) {
                handled = true;
                if (isMenu(m_previousNode))
                    restorePrevious();
                else
                    close();
            }
        }
        if (!handled) {
            m_node = node;
            m_path = path;
            const QVariantList entries = rows();
            const Memory memory = m_memory.value(keyOf(path));
            const bool remembered = memory.index >= 0 && memory.index < entries.size()
                                    && entries.at(memory.index).toMap().value(kEnabled).toBool();
            m_selected = -1;
            if (remembered) {
                m_selected = memory.index;
            } else {
                for (int i = 0; i < entries.size(); ++i) {
                    const QVariantMap row = entries.at(i).toMap();
                    if (row.value(kEnabled).toBool() && !row.value(kSeparator).toBool()) {
                        m_selected = i;
                        break;
                    }
                }
            }

            int usable = 0;
            int only = -1;
            for (int i = 0; i < entries.size(); ++i)
                if (!entries.at(i).toMap().value(kSeparator).toBool()) {
                    ++usable;
                    only = i;
                }
            if (preview && !requested && isMenu(node) && usable == 1 && entries.at(only).toMap().value(kEnabled).toBool()
                && path.size() < kMaxDescent) {
                m_descended.insert(keyOf(path));
                m_node = QJsonObject();
                m_loading = false;
                QList<qint64> next = path;
                next.append(entries.at(only).toMap().value(QStringLiteral("id")).toLongLong());
                co_await load(next);
                if (!alive())
                    co_return;
            } else if (preview) {
                // Shown as a level of its own now (it may have gained entries since).
                m_descended.remove(keyOf(path));
                const bool pdf = isTrue(node.value(QStringLiteral("pdf_available")));
                if (editSelection || pdf || (requested && mainOperator() && report)) {
                    if ((editSelection || requested) && mainOperator() && zuvReportEditorOf(this)) {
                        const std::optional<int> noLine;
                        co_await openEditor(file, path, noLine);
                        if (!alive())
                            co_return;
                        clearCaches();
                        if (isMenu(m_previousNode)) {
                            m_previousNode = co_await resolve(m_previousPath, true);
                            if (!alive())
                                co_return;
                        }
                    } else if (!editSelection) {
                        const int before = job.completedRuns;
                        job.closeAfterRun = false;
                        co_await m_jobs->preview(path);
                        if (!alive())
                            co_return;
                        bool closed = false;
                        if (!(file.toUpper().endsWith(QLatin1String(".CMD")) && isMenu(m_previousNode))) {
                            if (job.closeAfterRun) {
                                close();
                                closed = true;
                            } else if (job.completedRuns > before && !m_debugSession
                                       && !ZuvOperatorPreferences::returnReportMenu(zuvReportDesktopSession(m_options.session))) {
                                close();
                                closed = true;
                            }
                        }
                        if (closed)
                            co_return;
                    }
                    if (alive()) {
                        if (isMenu(m_previousNode))
                            restorePrevious();
                        else
                            close();
                    }
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive())
        m_error = failureText(failure);
    if (!alive())
        co_return;
    m_loading = false;
    redraw();
    takeFocus();
    const int offset = m_memory.value(keyOf(m_path)).offset;
    QTimer::singleShot(0, this, [this, offset] {
        if (QListWidget* list = shownList())
            list->verticalScrollBar()->setValue(qBound(0, offset, list->verticalScrollBar()->maximum()));
    });
}

QCoro::Task<void> ZuvReportsMenuDialog::openEditor(QString file, QList<qint64> choices, std::optional<int> line)
{
    ZuvReportEditorCall call;
    call.file = file;
    call.document = m_options.request.arguments();
    call.emailRecipient = m_options.request.emailRecipient;
    call.choices = choices;
    call.initialMenuLine = line;
    const ZuvReportEditorServices* editor = zuvReportEditorOf(this);
    if (!editor)
        throw ZuvServices::missing(this, QStringLiteral("ZuvReportEditorServices.open"));
    const auto open = editor->open;
    QCoro::Task<void> editing = open(this, m_options.session, call);
    co_await editing;
}

QCoro::Task<void> ZuvReportsMenuDialog::editReport(QString file, std::optional<int> line)
{
    if (m_loading || file.isEmpty() || !zuvReportEditorOf(this))
        co_return;
    QPointer<ZuvReportsMenuDialog> self(this);
    try {
        co_await openEditor(file, m_path, line);
    } catch (...) {
        if (self && open())
            m_error = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    clearCaches();
    if (open())
        co_await load(m_path, false, false, false, true);
}

void ZuvReportsMenuDialog::choose(int index)
{
    const QVariantList entries = rows();
    if (m_loading || index < 0 || index >= entries.size())
        return;
    m_selected = index;
    const QVariantMap row = entries.at(index).toMap();
    QList<qint64> next = m_path;
    next.append(row.value(QStringLiteral("id")).toLongLong());
    if (ctrlHeld()) {
        if (mainOperator() && zuvReportEditorOf(this))
            startLoad(next, true, true);
        else
            redraw();
        return;
    }
    if (row.value(kEnabled).toBool())
        startLoad(next);
    else
        redraw();
}

void ZuvReportsMenuDialog::back()
{
    if (m_loading)
        return;
    QList<qint64> parent = m_path;
    if (parent.isEmpty()) {
        close();
        return;
    }
    parent.removeLast();
    // A level that opened straight at its only entry would open it again: climb above it.
    while (m_descended.contains(keyOf(parent))) {
        if (parent.isEmpty()) {
            close();
            return;
        }
        parent.removeLast();
    }
    startLoad(parent);
}

QListWidget* ZuvReportsMenuDialog::shownList() const
{
    return expanded() ? m_bigList : static_cast<QListWidget*>(m_list);
}

int ZuvReportsMenuDialog::visibleRows() const
{
    QListWidget* list = shownList();
    const int rowHeight = expanded() ? kExpandedRow : kCompactRow;
    if (!list || !list->isVisible() || list->viewport()->height() <= 0)
        return 5;
    return qMax(1, list->viewport()->height() / rowHeight);
}

void ZuvReportsMenuDialog::scrollIntoView()
{
    QListWidget* list = shownList();
    if (!list || m_selected < 0)
        return;
    const int rowHeight = expanded() ? kExpandedRow : kCompactRow;
    QScrollBar* bar = list->verticalScrollBar();
    const int top = m_selected * rowHeight;
    const int bottom = top + rowHeight;
    const int visible = list->viewport()->height();
    int offset = bar->value();
    if (top < offset)
        offset = top;
    else if (bottom > offset + visible)
        offset = bottom - visible;
    bar->setValue(qBound(0, offset, bar->maximum()));
}

void ZuvReportsMenuDialog::moveBy(int step)
{
    const std::optional<int> next = zuvReportMenuNextIndex(rows(), m_selected, step);
    if (!next)
        return;
    m_selected = *next;
    redraw();
    scrollIntoView();
}

void ZuvReportsMenuDialog::page(int key)
{
    const QVariantList entries = rows();
    QList<int> candidates;
    for (int i = 0; i < entries.size(); ++i) {
        const QVariantMap row = entries.at(i).toMap();
        if (row.value(kEnabled).toBool() && !row.value(kSeparator).toBool())
            candidates.append(i);
    }
    if (candidates.isEmpty())
        return;
    const bool forward = key == Qt::Key_PageDown || key == Qt::Key_End;
    if (key == Qt::Key_Home || key == Qt::Key_End || ctrlHeld()) {
        m_selected = forward ? candidates.last() : candidates.first();
    } else {
        const int at = qMax(0, int(candidates.indexOf(m_selected)));
        const int moved = qBound(0, at + (forward ? visibleRows() : -visibleRows()), int(candidates.size()) - 1);
        m_selected = candidates.at(moved);
    }
    redraw();
    scrollIntoView();
}

void ZuvReportsMenuDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_loading) {
        if (key == Qt::Key_Escape) {
            if (m_jobs->state().jobId && !m_jobs->state().questionOpen && !event->isAutoRepeat())
                auto asked = m_jobs->requestBreak();
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        back();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat())
            choose(m_selected);
        break;
    case Qt::Key_Down:
        moveBy(1);
        break;
    case Qt::Key_Up:
        moveBy(-1);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
    case Qt::Key_End:
        page(key);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace zuv
