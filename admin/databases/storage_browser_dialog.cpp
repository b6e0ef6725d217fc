/*
 * Shows the stored files of one firm and group as a dialog that walks through folders, one server
 * listing at a time. Opening a folder or going up changes m_path and starts load(), which stores
 * the reply in m_rows and lets showRows() rebuild the view from the members. The search filters
 * m_rows locally and sends no request. Keys, wheel turns and single clicks choose a row through
 * selectIndex(), which keeps m_selection equal to the list's current row. Each load has a number,
 * and a reply that a newer load has overtaken is dropped.
 */
#include "admin/databases/storage_browser_dialog.h"

#include "app/server/sifarnici_api_client.h"
#include "ui/widgets/zuv_clear_action.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoro/QCoroFuture>

#include <optional>

namespace zuv::admin {

namespace {

// One row of the list: it paints its own background, which moves to the primary colour and back
// over 200 ms as the row is selected and left.
class StorageBrowserRow : public QWidget
{
public:
    explicit StorageBrowserRow(bool folder)
    {
        setProperty("folder", folder);
        // Clicks and wheel turns pass through the row to the list's viewport; otherwise the widget
        // laid over the item would take them and the list would report no click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(200);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_background = v.value<QColor>();
            update();
        });
    }

    // The unselected ground is the primary colour with alpha 0. Qt::transparent would be black
    // with alpha 0, and the fade would pass through darker shades instead of changing only the
    // alpha.
    static QColor ground(bool selected)
    {
        QColor c = zuvButtonPrimaryColor();
        if (!selected)
            c.setAlpha(0);
        return c;
    }

    // A running fade is judged by the colour it ends in, a resting row by the colour it has, so a
    // repeated call with the same state does not restart the fade. colourRows() relies on this, as
    // it calls every row on each change. A fade turned round halfway starts from the colour
    // reached, without a jump.
    void setSelected(bool selected)
    {
        const QColor target = ground(selected);
        if (m_fade->state() == QAbstractAnimation::Running ? m_fade->endValue().value<QColor>() == target : m_background == target)
            return;
        m_fade->stop();
        m_fade->setStartValue(m_background);
        m_fade->setEndValue(target);
        m_fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_background.alpha() == 0)
            return;
        QPainter p(this);
        p.fillRect(rect(), m_background);
    }

private:
    QColor m_background = ground(false);
    QVariantAnimation* m_fade = nullptr;
};

// The help finds the dialog's topic by its class name, which the meta-object gives.
class StorageBrowserDialog : public ZuvConfirmDialog
{
    Q_OBJECT

public:
    StorageBrowserDialog(QString serverUrl, QString token, StorageUsageFirm firm, QString group, const QString& title)
        : m_api(std::move(serverUrl))
        , m_token(std::move(token))
        , m_firm(std::move(firm))
        , m_group(std::move(group))
    {
        setObjectName(QStringLiteral("storageBrowserDialog"));
        setKeyboardActions(true);
        // The label comes from m_firm because `firm` has already been moved from in the
        // initializer list.
        setTitle(title + QStringLiteral(" – ") + m_firm.label());
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* top = new QHBoxLayout;
        m_upButton = new QToolButton(content);
        m_upButton->setObjectName(QStringLiteral("storageUp"));
        m_upButton->setIcon(zuvIcon(ZuvIcon::ArrowUp));
        m_upButton->setToolTip(QStringLiteral("Jedan nivo nazad"));
        // A deep path is cut at its end rather than widening the dialog past its window.
        m_pathLabel = new ZuvElidedLabel(QString(), content);
        m_pathLabel->setObjectName(QStringLiteral("storagePath"));
        m_pathLabel->setStyleSheet(QStringLiteral("border: 1px solid palette(mid); border-radius: 4px; padding: 4px;"));
        m_searchButton = new QToolButton(content);
        m_searchButton->setObjectName(QStringLiteral("storageSearchToggle"));
        m_searchButton->setToolTip(QStringLiteral("Pretraga po nazivu fajla"));
        m_refreshButton = new QToolButton(content);
        m_refreshButton->setObjectName(QStringLiteral("storageRefresh"));
        m_refreshButton->setIcon(zuvIcon(ZuvIcon::Refresh));
        m_refreshButton->setToolTip(QStringLiteral("Osveži"));
        top->addWidget(m_upButton);
        top->addWidget(m_pathLabel, 1);
        top->addWidget(m_searchButton);
        top->addWidget(m_refreshButton);
        layout->addLayout(top);
        // The search field under its label, which stays while the field holds text.
        m_searchBox = new QWidget(content);
        auto* searchColumn = new QVBoxLayout(m_searchBox);
        searchColumn->setContentsMargins(0, 0, 0, 0);
        searchColumn->setSpacing(2);
        auto* searchLabel = new QLabel(QStringLiteral("Pretraga po nazivu fajla ili foldera"), m_searchBox);
        searchLabel->setObjectName(QStringLiteral("storageSearchLabel"));
        m_search = new QLineEdit(m_searchBox);
        m_search->setObjectName(QStringLiteral("storage-browser-search"));
        m_search->setAccessibleName(searchLabel->text());
        searchLabel->setBuddy(m_search);
        zuvAddClearAction(m_search);
        m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
        searchColumn->addWidget(searchLabel);
        searchColumn->addWidget(m_search);
        m_searchBox->setVisible(false);
        layout->addWidget(m_searchBox);
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, content);
        m_progress->setIndicatorSize(6);
        layout->addWidget(m_progress);
        m_error = new QLabel(content);
        m_error->setObjectName(QStringLiteral("storageBrowserError"));
        m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
        m_error->setWordWrap(true);
        layout->addWidget(m_error);
        m_list = new QListWidget(content);
        m_list->setObjectName(QStringLiteral("storage-browser-list"));
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The list moves by pixels, and only where the keys or a click ask (the glide below).
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setAutoScroll(false);
        // The rows paint their own selection (below); the list's own highlight would cover the fade.
        QPalette rows = m_list->palette();
        // Both groups are set so that the highlight also stays away while the window is not the
        // active one.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            rows.setColor(group, QPalette::Highlight, Qt::transparent);
        m_list->setPalette(rows);
        // Drives the scroll bar's own value, and the list follows it. One animation serves every
        // glide, so a new one replaces the one still running.
        m_glide = new QPropertyAnimation(m_list->verticalScrollBar(), "value", m_list);
        m_glide->setDuration(120);
        m_glide->setEasingCurve(QEasingCurve::OutCubic);
        // Key presses arrive at the list, wheel turns at its viewport, so eventFilter() has to
        // watch both.
        m_list->installEventFilter(this);
        m_list->viewport()->installEventFilter(this);
        layout->addWidget(m_list, 1);
        m_empty = new QLabel(content);
        m_empty->setObjectName(QStringLiteral("storageBrowserEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_empty, 1);
        setContent(content);
        addCloseAction(QStringLiteral("Zatvori"), true);
        // 900 x 600 where the window has room; in a smaller one the dialog keeps inside it and the
        // list gives up the height.
        zuvFitDialogColumn(this, QSizeF(responsiveDialogWidth(this, 900), responsiveDialogHeight(this, 600)), {.sizeIsRows = true});

        connect(m_upButton, &QToolButton::clicked, this, [this] { up(); });
        connect(m_refreshButton, &QToolButton::clicked, this, [this] { startLoad(); });
        connect(m_searchButton, &QToolButton::clicked, this, [this] { toggleSearch(); });
        // The selection counts filtered rows, and after a change of filter the same number could
        // mean another entry, so it is dropped before the rows are rebuilt.
        connect(m_search, &QLineEdit::textChanged, this, [this] {
            m_selection = -1;
            showRows();
        });
        // Enter in the field takes the first hit and moves the focus to the list, where another
        // Enter opens it if it is a folder.
        connect(m_search, &QLineEdit::returnPressed, this, [this] {
            if (!storageVisibleRows(m_rows, m_search->text()).isEmpty())
                selectIndex(0);
        });
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { colourRows(); });
        // A click moves only the list's own current row; selectIndex() brings m_selection, from
        // which the keys and the wheel go on, to the same row.
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { selectIndex(m_list->row(item)); });
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { open(m_list->row(item)); });
        // load() runs up to its first wait before the constructor returns, and its showRows()
        // gives the buttons, the path and the progress bar their first state. Every widget must
        // exist by now.
        startLoad();
    }

    QString path() const { return m_path; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_list && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (handleKey(key))
                return true;
            // A held key counts once, and the list has no typed search of its own: either would
            // move its current row away from the selection that Enter opens.
            const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint()
                               && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (!m_search->hasFocus() && (key->isAutoRepeat() || typed))
                return true;
        }
        // A turn of the wheel over a row moves the selection by one row instead of scrolling.
        if (watched == m_list->viewport() && event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Over the blank space below the last row there is no item, and the event goes on to
            // the base class. With nothing chosen, a turn either way starts at the first row.
            if (m_list->itemAt(wheel->position().toPoint()))
                return zuvResolveTableWheel(
                    wheel, m_list, [this] { selectIndex(m_selection < 0 ? 0 : m_selection + 1); },
                    [this] { selectIndex(m_selection < 0 ? 0 : m_selection - 1); });
        }
        return ZuvConfirmDialog::eventFilter(watched, event);
    }

private:
    // Returns whether the key was used. The targets may lie outside the list, since selectIndex()
    // clamps them: among 20 rows Page Down goes from index 3 to 11, and from 15 to 23, which
    // becomes 19.
    bool handleKey(QKeyEvent* e)
    {
        if (e->isAutoRepeat() || m_search->hasFocus())
            return false;
        const int count = int(storageVisibleRows(m_rows, m_search->text()).size());
        if (count == 0)
            return false;
        const int current = m_selection < 0 ? 0 : m_selection;
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        switch (e->key()) {
        case Qt::Key_Down: selectIndex(current + 1); return true;
        case Qt::Key_Up: selectIndex(current - 1); return true;
        case Qt::Key_PageDown: selectIndex(ctrl ? count - 1 : current + 8); return true;
        case Qt::Key_PageUp: selectIndex(ctrl ? 0 : current - 8); return true;
        case Qt::Key_Home: selectIndex(0); return true;
        case Qt::Key_End: selectIndex(count - 1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Without a chosen row Enter counts as unused and goes on to the base class.
            if (m_selection < 0)
                return false;
            open(m_selection);
            return true;
        default: return false;
        }
    }

    // Sets m_selection and the list's current row together. An empty list is handled first,
    // because std::clamp with an upper bound of -1 below the lower bound 0 is undefined.
    void selectIndex(int index)
    {
        const int count = m_list->count();
        if (count == 0) {
            m_selection = -1;
            return;
        }
        m_selection = std::clamp(index, 0, count - 1);
        // Making a row current also selects it, and the signal for that starts the fades in
        // colourRows().
        m_list->setCurrentRow(m_selection);
        m_list->setFocus();
        // Once the frame with the choice is drawn, the list glides to bring it into sight.
        QTimer::singleShot(0, m_list, [this] { glideToSelection(); });
    }

    // Scrolls only when the chosen row is not fully in sight, and then by the least needed. With
    // rows of 52 pixels the row at index 10 spans 520 to 572. In a view 400 pixels high at offset
    // 0 its bottom is out of sight, so the bar glides to 572 - 400 = 172; from offset 600 it would
    // glide to 520.
    void glideToSelection()
    {
        QListWidgetItem* item = m_selection >= 0 ? m_list->item(m_selection) : nullptr;
        if (!item)
            return;
        QScrollBar* bar = m_list->verticalScrollBar();
        // During a glide the place it is heading for counts, or quick steps would be measured
        // against a position that is only being passed.
        const int offset = m_glide->state() == QAbstractAnimation::Running ? m_glide->endValue().toInt() : bar->value();
        const QRect shown = m_list->visualItemRect(item);
        // visualItemRect() is relative to the view as scrolled at this moment, so the bar's
        // present value is added here and not `offset`, which may be the end of a running glide.
        const int top = shown.top() + bar->value();
        const int bottom = top + shown.height();
        const int height = m_list->viewport()->height();
        std::optional<int> target;
        if (top < offset)
            target = top;
        if (bottom > offset + height)
            target = bottom - height;
        if (!target)
            return;
        m_glide->stop();
        m_glide->setStartValue(bar->value());
        m_glide->setEndValue(std::clamp(*target, 0, bar->maximum()));
        m_glide->start();
    }

    // Rows that are not folders do nothing. An index out of range ends at the same check, as
    // QJsonArray::at() then gives an undefined value and toObject() an empty object.
    void open(int index)
    {
        const QJsonObject entry = storageVisibleRows(m_rows, m_search->text()).at(index).toObject();
        // Only the JSON value true marks a folder; a missing field, 1 or the text "true" does not.
        if (entry.value(QStringLiteral("is_dir")) != QJsonValue(true))
            return;
        const QString name = entry.value(QStringLiteral("name")).toString();
        // From the top, folder a gives "a" and then folder b gives "a/b", with no slash at the
        // start.
        m_path = m_path.isEmpty() ? name : m_path + u'/' + name;
        hideSearch();
        startLoad();
    }

    void up()
    {
        if (m_path.isEmpty())
            return;
        // "a/b/c" is cut at its last slash, index 3, and becomes "a/b"; "a" has none and leads
        // back to the top, the empty path.
        const qsizetype cut = m_path.lastIndexOf(u'/');
        m_path = cut < 0 ? QString() : m_path.left(cut);
        hideSearch();
        startLoad();
    }

    // The signals are blocked because clearing the text would otherwise rebuild the list once more
    // through textChanged. The caller has to refresh it instead: open() and up() do so with
    // startLoad(), toggleSearch() with showRows().
    void hideSearch()
    {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        m_searchBox->setVisible(false);
    }

    void toggleSearch()
    {
        // isHidden() gives the field's own state; isVisible() would also be false while the dialog
        // itself is not on the screen.
        const bool show = m_searchBox->isHidden();
        if (!show) {
            hideSearch();
            m_selection = -1;
            showRows();
        }
        m_searchBox->setVisible(show);
        m_searchButton->setIcon(zuvIcon(show ? ZuvIcon::SearchOff : ZuvIcon::Search));
        // The focus moves from the event loop, once the click on the button has been handled. The
        // cast gives both branches a common type.
        QTimer::singleShot(0, this, [this, show] { (show ? static_cast<QWidget*>(m_search) : m_list)->setFocus(); });
    }

    // Lets go of the task on purpose: a QCoro coroutine starts at once and carries on after its
    // task object is gone.
    void startLoad()
    {
        QCoro::Task<> loading = load();
        Q_UNUSED(loading);
    }

    QCoro::Task<> load()
    {
        // Turns null when the dialog is deleted during the wait. It is checked before m_loadSeq,
        // which is itself a member, and until then the outcome stays in local variables.
        QPointer<StorageBrowserDialog> self(this);
        // If load 4 is still waiting when load 5 starts, m_loadSeq is 5 by the time 4 answers. Its
        // rows are dropped, and m_loading stays true until 5 is done.
        const int seq = ++m_loadSeq;
        const QString path = m_path;
        m_loading = true;
        m_errorText.clear();
        m_selection = -1;
        showRows();
        QJsonArray rows;
        QString failure;
        try {
            QFuture<QJsonObject> listing = m_api.storageList(m_firm.firmId, m_group, path, m_token);
            co_await listing;
            // A reply without an array under `rows` gives an empty list, and entries that are not
            // objects are left out, so addRow() and open() can take each one as an object.
            for (const QJsonValue& v : listing.result().value(QStringLiteral("rows")).toArray()) {
                if (v.isObject())
                    rows.append(v);
            }
        } catch (...) {
            // Nobody awaits the task, so a failure has to become a text for the dialog here
            // instead of leaving the coroutine.
            failure = storageFailureText(std::current_exception());
        }
        // Only the listing of the path shown counts.
        if (!self || seq != m_loadSeq)
            co_return;
        m_rows = rows;
        m_errorText = failure;
        m_loading = false;
        showRows();
        QTimer::singleShot(0, m_list, [list = m_list] { list->setFocus(); });
    }

    // One row: the kind's icon, the name over "Folder" or the time of change, and the size in a
    // right-aligned field of its own at the end.
    void addRow(const QJsonObject& entry)
    {
        const bool dir = entry.value(QStringLiteral("is_dir")) == QJsonValue(true);
        const QString name = entry.value(QStringLiteral("name")).toString();
        const QString detail = dir ? QStringLiteral("Folder") : storageDateText(entry.value(QStringLiteral("modified_at")));
        const QString size = storageBrowserSizeText(entry.value(QStringLiteral("size_bytes")));
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, name);
        // The item has no text of its own, as the labels laid over it show everything; this role
        // gives assistive tools the whole row.
        item->setData(Qt::AccessibleTextRole, name + u'\n' + detail + u'\t' + size);
        item->setSizeHint(QSize(0, 52));
        auto* line = new StorageBrowserRow(dir);
        auto* stack = new QVBoxLayout(line);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(10);
        stack->addLayout(row, 1);
        // A thin line under every row.
        auto* rule = new QFrame(line);
        rule->setObjectName(QStringLiteral("storageRowRule"));
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: palette(mid);"));
        stack->addWidget(rule);
        auto* icon = new QLabel(line);
        // colourRow() finds the icon and the labels again by these object names, so both places
        // have to use the same ones.
        icon->setObjectName(QStringLiteral("storageRowIcon"));
        icon->setFixedSize(24, 24);
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new ZuvElidedLabel(name, line);
        title->setObjectName(QStringLiteral("storageRowName"));
        texts->addWidget(title);
        auto* second = new ZuvElidedLabel(detail, line);
        second->setObjectName(QStringLiteral("storageRowDetail"));
        QFont small = second->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        second->setFont(small);
        texts->addWidget(second);
        row->addLayout(texts, 1);
        auto* bytes = new QLabel(size, line);
        bytes->setObjectName(QStringLiteral("storageRowSize"));
        // The fixed width keeps the sizes of all rows in one column, however long the names are.
        bytes->setFixedWidth(140);
        bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(bytes);
        // The list owns the row widget from here on and deletes it with its item, so clear() in
        // showRows() removes it too.
        m_list->setItemWidget(item, line);
        // Gives the icon its first picture. No fade starts, as a new row already has the
        // unselected ground.
        colourRow(line, false);
    }

    // The selected row stands on the primary colour: its icon, name and size in white, the second
    // line in white at 70 %.
    void colourRow(StorageBrowserRow* line, bool selected)
    {
        line->setSelected(selected);
        const QColor white(Qt::white);
        QColor faded = white;
        faded.setAlphaF(0.7);
        // A style sheet, as the screens' own rules colour labels by one; none follows the theme again.
        const auto paint = [selected](QLabel* label, const QColor& colour) {
            // HexArgb keeps the alpha that name() leaves out by default: white at 0.7 becomes
            // #b3ffffff. The empty sheet returns an unselected label to its usual colour.
            label->setStyleSheet(selected ? QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)) : QString());
        };
        paint(line->findChild<QLabel*>(QStringLiteral("storageRowName")), white);
        paint(line->findChild<QLabel*>(QStringLiteral("storageRowDetail")), faded);
        paint(line->findChild<QLabel*>(QStringLiteral("storageRowSize")), white);
        auto* icon = line->findChild<QLabel*>(QStringLiteral("storageRowIcon"));
        const ZuvIcon glyph = line->property("folder").toBool() ? ZuvIcon::Folder : ZuvIcon::Description;
        icon->setPixmap(zuvIcon(glyph, selected ? white : line->palette().color(QPalette::WindowText)).pixmap(QSize(24, 24), line->devicePixelRatioF()));
    }

    // Goes over all rows, since the signal does not say which one was left. Being current is not
    // enough, because an item view can have a current row that is not selected.
    void colourRows()
    {
        for (int i = 0; i < m_list->count(); ++i)
            if (auto* line = static_cast<StorageBrowserRow*>(m_list->itemWidget(m_list->item(i))))
                colourRow(line, i == m_list->currentRow() && m_list->item(i)->isSelected());
    }

    // Derives the whole view from the members, so whoever changes the rows, the path, the filter,
    // the loading state or the error has to call it afterwards.
    void showRows()
    {
        const QJsonArray visible = storageVisibleRows(m_rows, m_search->text());
        m_list->clear();
        for (const QJsonValue& v : visible)
            addRow(v.toObject());
        // clear() took the current row away, so a choice that is still in range is set again.
        if (m_selection >= 0 && m_selection < m_list->count())
            m_list->setCurrentRow(m_selection);
        colourRows();
        m_pathLabel->setText(u'/' + m_path);
        m_upButton->setEnabled(!m_path.isEmpty() && !m_loading);
        m_searchButton->setEnabled(!m_loading);
        m_searchButton->setIcon(zuvIcon(m_searchBox->isHidden() ? ZuvIcon::Search : ZuvIcon::SearchOff));
        m_refreshButton->setEnabled(!m_loading);
        m_progress->setRunning(m_loading);
        m_error->setText(m_errorText);
        m_error->setVisible(!m_errorText.isEmpty());
        // The list and the message take turns in the same place. During a load the list stays even
        // without rows, so the message does not appear before the reply.
        const bool any = !visible.isEmpty() || m_loading;
        m_list->setVisible(any);
        m_empty->setVisible(!any);
        m_empty->setText(m_search->text().trimmed().isEmpty() ? QStringLiteral("Folder je prazan.")
                                                              : QStringLiteral("Nema fajlova ili foldera koji odgovaraju pretrazi."));
    }

    server::SifarniciApiClient m_api;
    QString m_token;
    StorageUsageFirm m_firm;
    QString m_group;
    // Folder names joined by '/', without a slash at the start; empty at the top level.
    QString m_path;
    // The listing before filtering; storageVisibleRows() picks from it anew at each use.
    QJsonArray m_rows;
    QString m_errorText;
    bool m_loading = true;
    // Index among the visible rows, not in m_rows; -1 when none is chosen.
    int m_selection = -1;
    int m_loadSeq = 0;

    QToolButton* m_upButton = nullptr;
    ZuvElidedLabel* m_pathLabel = nullptr;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QWidget* m_searchBox = nullptr;
    QLineEdit* m_search = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QListWidget* m_list = nullptr;
    QPropertyAnimation* m_glide = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace

// Returning the base type keeps the dialog's class inside this unnamed namespace. The first
// listing is already under way when the pointer comes back, whether or not the dialog is shown.
ZuvConfirmDialog* newStorageBrowserDialog(QString serverUrl, QString token, StorageUsageFirm firm, QString group, const QString& title)
{
    return new StorageBrowserDialog(std::move(serverUrl), std::move(token), std::move(firm), std::move(group), title);
}

} // namespace zuv::admin

#include "storage_browser_dialog.moc"
