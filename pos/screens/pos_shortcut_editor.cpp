/*
 * Lets an operator name the shortcut groups of a warehouse, choose their tile layout, arrange the
 * articles inside one group and change an article's picture. The groups dialog hands a group's
 * codes to the articles dialog, which reads the rows from the repository and gives back an ordered
 * code list when accepted. Groups reach storage through the save callback of the groups dialog,
 * while a new picture goes to the catalogue at once. Server work runs in coroutines that check
 * through a QPointer whether the dialog still exists after a wait. Widgets are drawn from the
 * fields by redraw, so a change sets the fields first and redraws after.
 */
#include "pos/screens/pos_shortcut_editor.h"

#include "app/session/zuv_device_config.h"
#include "reports/host/zuv_apl_local.h"
#include "pos/screens/pos_article_card.h"
#include "pos/screens/pos_card_drag_look.h"
#include "pos/screens/pos_receipt_panel.h"
#include "pos/screens/pos_screen_support.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_closing_row.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>
#include <memory>

namespace zuv::pos {

namespace {

// Goes into both dialogSize and metrics, so the size the editor opens with and the cells worked
// out from that size agree. openArticles passes the same 220 as a literal; change both together.
constexpr int kOverhead = 220;
// Reaching it disables "+ Dodaj" in redraw. Replacing an article stays possible at the limit,
// since the list does not grow.
constexpr int kMaxArticles = 500;
// 8388608 bytes, tested on the file's reported size and again on the bytes read.
constexpr qint64 kFileLimit = 8 * 1024 * 1024;
// Pixels above and below the grid in which a dragged card still counts as being at its side edge.
constexpr int kEdgeBand = 24;
// Width of the strips along the grid's left and right edges that turn the page during a drag.
constexpr int kEdgeWidth = 36;

const QString kNoPictures = QStringLiteral("Pregled slika nije učitan. Pokušajte osvežavanje.");

// The code is the identity of an article throughout the editor: pictures, the drag and the menu
// find their article by it, because positions change. It is returned untrimmed; choose trims both
// sides before it compares.
QString codeOf(const QJsonObject& article)
{
    return posValueText(article.value(QStringLiteral("sifra")));
}

QJsonArray codesJson(const QStringList& codes)
{
    QJsonArray list;
    for (const QString& code : codes)
        list.append(code);
    return list;
}

// A card's own mouse events, told to the editor: a press and a move past the drag distance start
// a drag, a release of the secondary button opens the card's menu.
class CardMouse : public QObject
{
public:
    // The index is the place in the whole group, not on the page. It never changes for a filter;
    // redraw makes new cards with new filters, and as a child of its card a filter goes away with
    // it.
    CardMouse(PosGroupArticlesDialog* editor, int index, QObject* parent)
        : QObject(parent)
        , m_editor(editor)
        , m_index(index)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                m_pressed = e->globalPosition().toPoint();
                // The keyboard goes to the editor itself, so arrows, PgUp and Esc reach its
                // keyPressEvent after a click on a card.
                m_editor->setFocus();
            }
            // Presses of the right button go on to the card; others end here.
            return e->button() != Qt::RightButton;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across
            // and 4 down starts the drag.
            if (m_pressed && !m_editor->dragging()
                && (e->globalPosition().toPoint() - *m_pressed).manhattanLength() >= QApplication::startDragDistance()) {
                // The point of the press is handed over, not the present one, so the card is held
                // where it was grabbed. The press is forgotten afterwards even if startDrag
                // refuses, so another try needs another press.
                m_editor->startDrag(m_index, *m_pressed);
                m_pressed.reset();
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            m_pressed.reset();
            if (e->button() == Qt::RightButton)
                m_editor->openMenu(m_index, e->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }

private:
    PosGroupArticlesDialog* m_editor;
    int m_index;
    std::optional<QPoint> m_pressed;
};

// The grid while a card is dragged: it holds the mouse, so moves and the release reach the editor
// wherever the pointer goes and whichever cards the page turns bring.
class DragMouse : public QObject
{
public:
    explicit DragMouse(PosGroupArticlesDialog* editor)
        : QObject(editor)
        , m_editor(editor)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // With no drag running the grid handles its events as usual; the filter stays installed
        // for the life of the editor.
        if (!m_editor->dragging())
            return false;
        if (event->type() == QEvent::MouseMove) {
            m_editor->dragMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_editor->dragReleased(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return false;
    }

private:
    PosGroupArticlesDialog* m_editor;
};

} // namespace

// "SLIKA1 artikla": the prepared picture, stored only on "Sačuvaj sliku u šifarniku"; a press
// beside the dialog closes it unanswered.
QCoro::Task<bool> posConfirmPicture(QWidget* parent, QByteArray picture)
{
    auto* dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("posPictureConfirm"));
    dialog->setWindowTitle(QStringLiteral("SLIKA1 artikla"));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("SLIKA1 artikla"), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(title, 18);
    zuvMoveDialogByTitle(title);
    layout->addWidget(title);
    auto* image = new QLabel(dialog);
    image->setObjectName(QStringLiteral("posPicturePreview"));
    image->setAlignment(Qt::AlignCenter);
    image->setMinimumSize(320, 320);
    // Bytes that do not decode give a null image. The preview then stays empty and both buttons
    // still work.
    const QImage decoded = QImage::fromData(picture);
    if (!decoded.isNull())
        image->setPixmap(QPixmap::fromImage(decoded.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    layout->addWidget(image);
    // The closing row as the program draws it: "Odustani" before "Sačuvaj sliku u šifarniku".
    const ZuvClosingRow closing = zuvClosingRow(dialog, QStringLiteral("Odustani"), QStringLiteral("Sačuvaj sliku u šifarniku"));
    QHBoxLayout* buttons = closing.row;
    QPushButton* cancel = closing.cancel;
    QPushButton* keep = closing.confirm;
    QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(buttons);
    // Enter at opening keeps the picture; the surface would otherwise give the keyboard to "Odustani".
    zuvSetInitialFocus(keep);
    const int result = co_await zuvExecDialog(dialog, parent, true);
    // Any result other than Accepted counts as a refusal, so closing the dialog stores nothing.
    co_return result == QDialog::Accepted;
}

std::optional<QString> posSessionPictureFolder(const AppSession& session)
{
    // Empty means that no folder is used for kept pictures. This happens for a relative settings
    // path, an empty firm id, a missing APL directory or an exception. A path such as "C:/x/y.ini"
    // is absolute on Windows and relative on Linux.
    try {
        // A settings place that is no absolute path of this workstation (the default of another
        // system) would put the pictures under whatever folder the program runs in: they are
        // then not kept.
        const QString ini = zuvIniFile(ZuvDeviceConfig::activeIniPath());
        if (!QDir::isAbsolutePath(QDir::fromNativeSeparators(ini)) || session.storedFirmId.isEmpty())
            return std::nullopt;
        const std::optional<QString> apl = zuvAplDirectory(ini, true, true);
        if (!apl)
            return std::nullopt;
        return posPictureFolder(*apl, session.storedFirmId);
    } catch (const std::exception&) {
        // An unreadable settings file: pictures are fetched and not kept.
        return std::nullopt;
    }
}

// ---- the articles of one group ----

PosGroupArticlesDialog::PosGroupArticlesDialog(const PosRepository& repository, QString title, QStringList codes, PosShortcutLayout layout,
                                               std::optional<QString> pictureFolder, QWidget* parent)
    : QDialog(parent)
    , m_repository(repository)
    , m_layout(std::move(layout))
    , m_cache(std::move(pictureFolder))
{
    setObjectName(QStringLiteral("posGroupArticles"));
    setWindowTitle(title);
    setMinimumSize(500, 400);
    // The size is set before the first perPage below, because the number of cells on a page is
    // worked out from the dialog's current size.
    resize(m_layout.dialogSize(kOverhead).expandedTo(QSize(500, 400)));
    // The file chooser and the confirmation are held as functions that changePicture calls. An
    // empty path becomes nullopt, which is taken as no choice.
    m_chooseFile = [this]() -> std::optional<QString> {
        const QString path = zuvAskOpenFileName(this, QStringLiteral("Izaberite sliku"),
                                                QStringLiteral("Slike (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"));
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    m_confirm = [this](QByteArray picture) { return posConfirmPicture(this, std::move(picture)); };

    auto* box = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("posDialogTitle"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(heading, 21);
    header->addWidget(heading, 1);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(zuvIcon(ZuvIcon::Refresh));
    m_refresh->setToolTip(QStringLiteral("Osveži slike"));
    // The tool buttons refuse focus so that a click on them leaves the keyboard with the editor;
    // otherwise arrows and PgUp/PgDn would stop moving an article.
    m_refresh->setFocusPolicy(Qt::NoFocus);
    // The task is not awaited: it starts at once and goes on by itself. A second press outdates
    // the first run through m_generation.
    connect(m_refresh, &QToolButton::clicked, this, [this] { loadPictures(); });
    header->addWidget(m_refresh);
    box->addLayout(header);
    m_progress = posProgressBar(this);
    box->addWidget(m_progress);
    m_errorLine = posErrorLine(this);
    box->addWidget(m_errorLine);
    m_moveHint = new QLabel(QStringLiteral("Pomeranje: strelice menjaju mesto, PgUp/PgDn stranu. Enter potvrđuje, ESC poništava."), this);
    m_moveHint->hide();
    box->addWidget(m_moveHint);
    m_gridArea = new QWidget(this);
    m_dragLook = new PosCardDragLook(this, m_gridArea);
    m_gridArea->setObjectName(QStringLiteral("shortcut-editor-grid"));
    m_gridArea->installEventFilter(new DragMouse(this));
    m_grid = new QGridLayout(m_gridArea);
    m_grid->setSpacing(12);
    m_grid->setContentsMargins(0, 12, 0, 12);
    // A page with few cards keeps its rows at the top instead of spreading them over the height.
    m_grid->setAlignment(Qt::AlignTop);
    m_empty = new QLabel(QStringLiteral("U ovoj grupi nema artikala. Kliknite + Dodaj."), m_gridArea);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    box->addWidget(m_gridArea, 1);
    auto* paging = new QHBoxLayout;
    paging->addStretch(1);
    m_previous = new QToolButton(this);
    m_previous->setIcon(zuvIcon(ZuvIcon::ChevronLeft));
    m_previous->setToolTip(QStringLiteral("Prethodna strana"));
    m_previous->setFocusPolicy(Qt::NoFocus);
    connect(m_previous, &QToolButton::clicked, this, [this] { changePage(m_page - 1); });
    m_pageLabel = new QLabel(this);
    m_next = new QToolButton(this);
    m_next->setIcon(zuvIcon(ZuvIcon::ChevronRight));
    m_next->setToolTip(QStringLiteral("Naredna strana"));
    m_next->setFocusPolicy(Qt::NoFocus);
    connect(m_next, &QToolButton::clicked, this, [this] { changePage(m_page + 1); });
    paging->addWidget(m_previous);
    paging->addWidget(m_pageLabel);
    paging->addWidget(m_next);
    paging->addStretch(1);
    box->addLayout(paging);
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("+ Dodaj"), this);
    connect(m_add, &QPushButton::clicked, this, [this] { choose(); });
    buttons->addWidget(m_add);
    m_finishMove = new QPushButton(QStringLiteral("Završi pomeranje"), this);
    connect(m_finishMove, &QPushButton::clicked, this, [this] { finishMove(false); });
    buttons->addWidget(m_finishMove);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &PosGroupArticlesDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // redraw does not look at a running drag when it enables the button, so the drag is tested
        // here. Accepting in the middle of a keyboard move would store an order that Esc could no
        // longer undo.
        if (!m_busy && m_loaded && !m_moving && !m_dragged)
            accept();
    });
    buttons->addWidget(m_save);
    box->addLayout(buttons);
    // Reachable by Tab, but a click does not take the focus, so the move keys still work after
    // "Završi pomeranje" or "+ Dodaj" is pressed.
    for (QPushButton* b : {m_add, m_finishMove, m_cancel, m_save})
        b->setFocusPolicy(Qt::TabFocus);

    // One shot per page. After a turn checkDragEdge starts the timer again if the pointer still
    // rests at the edge, so a card held there turns a page about every 0.7 seconds. The state is
    // tested anew at the timeout, as it may have changed during the wait.
    m_edgeTimer.setSingleShot(true);
    m_edgeTimer.setInterval(700);
    connect(&m_edgeTimer, &QTimer::timeout, this, [this] {
        const int to = m_page + m_edgeDirection;
        if (m_dragged && !m_dragCancelled && !m_busy && to >= 0 && to < pages()) {
            changePage(to);
            checkDragEdge();
        }
    });
    setFocusPolicy(Qt::StrongFocus);
    // Stored before any resize is handled, so resizeEvent has a value to compare with and rebuilds
    // just when the page capacity changes.
    m_lastPerPage = perPage();
    redraw();
    load(std::move(codes));
}

QSize PosGroupArticlesDialog::sizeHint() const
{
    return m_layout.dialogSize(kOverhead).expandedTo(QSize(500, 400));
}

PosShortcutMetrics PosGroupArticlesDialog::metrics() const
{
    // A size below the minimum is raised first. The result follows the window, so columns and rows
    // can differ from one call to the next after a resize.
    return m_layout.metrics(size().expandedTo(minimumSize()), kOverhead);
}

int PosGroupArticlesDialog::perPage() const
{
    const PosShortcutMetrics m = metrics();
    // At least 1, because pages, changePage, swapTo and choose divide by it.
    return std::max(1, m.columns * m.rows);
}

int PosGroupArticlesDialog::pages() const
{
    // Rounds up: 25 articles at 12 a page give (25 + 11) / 12 = 3 pages. An empty group counts as
    // one page, which keeps the range 0 to pages() - 1 valid for the clamp in redraw.
    return m_articles.isEmpty() ? 1 : int((m_articles.size() + perPage() - 1) / perPage());
}

QStringList PosGroupArticlesDialog::codes() const
{
    // The list order is the order of the cards, and a code held twice is returned twice. The
    // caller stores exactly this list.
    QStringList list;
    for (const QJsonObject& article : m_articles)
        list.append(codeOf(article));
    return list;
}

QCoro::Task<void> PosGroupArticlesDialog::load(QStringList codes)
{
    // The dialog may be closed and deleted while the server answers. The pointer then reads null,
    // and no member may be touched. The codes come by value, so they live in the coroutine's own
    // frame across the wait.
    QPointer<PosGroupArticlesDialog> self(this);
    try {
        const QJsonObject arguments{{QStringLiteral("codes"), codesJson(codes)}};
        const QJsonObject reply = co_await m_repository.call(QStringLiteral("shortcuts/catalog"), arguments);
        if (!self)
            co_return;
        // The group takes the order of the reply's rows.
        for (const QJsonValue& row : reply.value(QStringLiteral("rows")).toArray())
            m_articles.append(row.toObject());
        // Set only after the rows have arrived. A failed read leaves "Sačuvaj" and "+ Dodaj"
        // disabled, so an unread group cannot be stored as an empty one.
        m_loaded = true;
        redraw();
        co_await loadPictures();
    } catch (const std::exception& error) {
        if (self)
            m_error = posFailureText(error);
    }
    // Reached after success and after failure alike; without it the editor would stay locked once
    // a read failed.
    if (self)
        endOperation();
}

QCoro::Task<void> PosGroupArticlesDialog::loadPictures()
{
    QPointer<PosGroupArticlesDialog> self(this);
    // Each call takes a new number and thereby outdates the runs before it. A run that finds a
    // different number after a wait leaves without touching anything, so pictures of a page
    // already left cannot overwrite newer state.
    const int generation = ++m_generation;
    const QList<QJsonObject> shown = m_articles.mid(qsizetype(m_page) * perPage(), perPage());
    if (shown.isEmpty()) {
        // An earlier run, outdated by the new number, leaves without clearing the flag. It has to
        // be cleared here or the progress bar would run on over an empty group.
        m_loadingPictures = false;
        redraw();
        co_return;
    }
    m_loadingPictures = true;
    redraw();
    QStringList codes;
    for (const QJsonObject& article : shown)
        codes.append(codeOf(article));
    bool failed = false;
    try {
        // Unlike the first read, this one asks for the image metadata, and only for the codes of
        // the page on screen.
        const QJsonObject arguments{{QStringLiteral("codes"), codesJson(codes)}, {QStringLiteral("include_image_metadata"), true}};
        const QJsonObject reply = co_await m_repository.call(QStringLiteral("shortcuts/catalog"), arguments);
        if (!self || generation != m_generation)
            co_return;
        const QJsonArray rows = reply.value(QStringLiteral("rows")).toArray();
        // The page's kept copies are checked side by side; what has none is fetched in turn.
        const QList<QFuture<PosKeptPicture>> kept = posKeptPictures(m_cache, rows);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows[i].toObject();
            // A row without a text code cannot be matched to a card, so the loop ends there.
            // Pictures already placed stay, and the error line is shown.
            if (!row.value(QStringLiteral("sifra")).isString()) {
                failed = true;
                break;
            }
            const QString code = row.value(QStringLiteral("sifra")).toString();
            const QString name = posValueText(row.value(QStringLiteral("slika1")));
            const QString sha = posValueText(row.value(QStringLiteral("image_sha256")));
            // Entry i of the kept copies belongs to row i of the reply; the two lists must stay
            // parallel.
            QFuture<PosKeptPicture> ready = kept[i];
            const PosKeptPicture copy = co_await ready;
            if (!self || generation != m_generation)
                co_return;
            std::optional<QByteArray> picture = copy.bytes;
            QImage image = copy.image;
            if (!picture) {
                // The fetch carries its own repository, code and hash instead of reading them
                // through the dialog, which may be gone while the picture is still on its way.
                const PosRepository repository = m_repository;
                const PosPictureCache::Fetch fetch = [repository, code, sha]() -> QCoro::Task<QJsonObject> {
                    const QJsonObject which{{QStringLiteral("sifra"), code}, {QStringLiteral("sha256"), sha}};
                    co_return co_await repository.call(QStringLiteral("shortcuts/catalog/image"), which);
                };
                // Caught for one picture alone, so the remaining cards still get theirs and no
                // error line appears.
                try {
                    picture = co_await m_cache.load(name, sha, fetch);
                } catch (const std::exception&) {
                    // A picture that cannot be had leaves its card without one.
                }
                image = posCardPicture(picture);
            }
            if (!self || generation != m_generation)
                co_return;
            // The fresh fields are laid over each article with this code, duplicates included.
            // Keys the reply does not carry keep their old values.
            for (QJsonObject& article : m_articles) {
                if (codeOf(article) != code)
                    continue;
                for (auto it = row.begin(); it != row.end(); ++it)
                    article.insert(it.key(), it.value());
            }
            // Stored even when there is no picture, so an entry left from an earlier picture of
            // this article is replaced by the empty one.
            m_pictures.insert(code, picture);
            m_images.insert(code, image);
            // Drawn after each row, so pictures appear one by one instead of waiting for the
            // slowest.
            redraw();
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // Just the latest run may clear the flag and set the error; an outdated one leaves both to its
    // successor.
    if (!self || generation != m_generation)
        co_return;
    if (failed)
        m_error = kNoPictures;
    m_loadingPictures = false;
    redraw();
}

QCoro::Task<QJsonObject> PosGroupArticlesDialog::catalogRow(QString code) const
{
    const QJsonObject arguments{{QStringLiteral("codes"), QJsonArray{code}}};
    const QJsonObject reply = co_await m_repository.call(QStringLiteral("shortcuts/catalog"), arguments);
    const QJsonArray rows = reply.value(QStringLiteral("rows")).toArray();
    // Exactly one row is accepted. None means the code is unknown, and several would leave open
    // which article is meant; both end as an AppError that the caller shows.
    if (rows.size() != 1)
        throw AppError(QStringLiteral("Artikal nije pronađen po šifri."));
    co_return rows[0].toObject();
}

void PosGroupArticlesDialog::endOperation()
{
    // Cleared before redraw, which derives the enabled state of the buttons and the grid from it.
    // The focus comes last and returns the keyboard to the editor after a picker or a dialog.
    m_busy = false;
    redraw();
    setFocus();
}

void PosGroupArticlesDialog::redraw()
{
    m_progress->setRunning(m_busy || m_loadingPictures);
    posShowError(m_errorLine, m_error);
    m_moveHint->setVisible(m_moving.has_value());
    m_refresh->setEnabled(!m_busy);
    // Callers may leave m_page too high. With 13 articles at 12 a page, removing the only one on
    // the second page leaves one page, and the clamp brings m_page from 1 to 0. It has to come
    // before the label and the cards.
    m_page = std::clamp(m_page, 0, pages() - 1);
    m_pageLabel->setText(QStringLiteral("Strana %1/%2").arg(m_page + 1).arg(pages()));
    m_previous->setEnabled(!m_busy && m_page > 0);
    m_next->setEnabled(!m_busy && m_page + 1 < pages());
    m_add->setEnabled(!m_busy && m_loaded && !m_moving && m_articles.size() < kMaxArticles);
    m_finishMove->setVisible(m_moving.has_value());
    m_cancel->setEnabled(!m_busy);
    m_save->setEnabled(!m_busy && m_loaded && !m_moving);
    m_gridArea->setEnabled(!m_busy);

    // The card under a drag's pointer may be the one replaced: old cards go after this event.
    for (PosArticleCard* old : std::as_const(m_cards)) {
        old->hide();
        old->deleteLater();
    }
    // The list holds the cards of the current page in order; cellAt and the drag rely on card i
    // standing for article first + i.
    m_cards.clear();
    const PosShortcutMetrics m = metrics();
    const int first = m_page * perPage();
    const QList<QJsonObject> shown = m_articles.mid(first, perPage());
    m_empty->setVisible(m_loaded && m_articles.isEmpty());
    // The label is not in the grid layout, so its place is set by hand.
    if (m_empty->isVisible())
        m_empty->setGeometry(m_gridArea->rect());
    for (int i = 0; i < shown.size(); ++i) {
        auto* card = new PosArticleCard(shown[i], m_gridArea);
        // An article the catalogue lost can still be moved or removed.
        card->setEnabled(true);
        card->setFixedHeight(int(m.cardHeight));
        // An empty m_moving equals no number, so no card is marked outside a keyboard move.
        card->setSelected(m_moving == first + i);
        // Whether bytes exist is passed apart from the image, so the card can tell a picture that
        // did not decode from an article without one.
        card->setPicture(m_images.value(codeOf(shown[i])), m_layout.imageLimit(), m_pictures.value(codeOf(shown[i])).has_value());
        card->installEventFilter(new CardMouse(this, first + i, card));
        // A page turn during a drag builds new cards, so the faded look must be put on again when
        // the dragged article comes back into view.
        if (m_dragged && codeOf(shown[i]) == *m_dragged)
            m_dragLook->fade(card);
        // Filled row by row: with 5 columns, card 7 lands in row 1, column 2, both counted from
        // zero.
        m_grid->addWidget(card, i / m.columns, i % m.columns);
        card->show();
        m_cards.append(card);
    }
    // Columns without a card get the same share, so a row that is not full keeps its cards as wide
    // as those of a full one.
    for (int c = 0; c < m.columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

void PosGroupArticlesDialog::changePage(int page)
{
    // Buttons, keys and the edge timer may ask for a page that does not exist; that is ignored.
    if (page < 0 || page >= pages())
        return;
    if (!m_moving) {
        m_page = page;
        redraw();
        loadPictures();
        return;
    }
    // During a keyboard move the article goes along and keeps its cell. With 12 a page, index 5
    // sent to page 1 becomes 12 + 5 = 17; if there are only 15 articles, it stops at 14.
    const int target = std::clamp(page * perPage() + *m_moving % perPage(), 0, int(m_articles.size()) - 1);
    swapTo(target);
}

void PosGroupArticlesDialog::beginMove(int index)
{
    if (index < 0 || index >= m_articles.size())
        return;
    // The whole order is kept, since a move may be many exchanges and Esc takes them all back at
    // once.
    m_snapshot = m_articles;
    m_moving = index;
    redraw();
    setFocus();
}

void PosGroupArticlesDialog::swapTo(int target)
{
    // A step past either end, such as Down in the last row, does nothing, and the move goes on.
    if (!m_moving || target < 0 || target >= m_articles.size() || target == *m_moving)
        return;
    // Exchanges two articles, whereas a drop with the mouse moves one and shifts those between.
    m_articles.swapItemsAt(*m_moving, target);
    m_moving = target;
    // The page follows the article, so it stays in sight when a step crosses a page border.
    m_page = target / perPage();
    redraw();
    loadPictures();
    setFocus();
}

void PosGroupArticlesDialog::finishMove(bool cancel)
{
    // Esc brings back the order from the start of the move. Otherwise the present order stands,
    // but it is stored only when the dialog is accepted.
    if (cancel && m_snapshot)
        m_articles = *m_snapshot;
    m_snapshot.reset();
    m_moving.reset();
    redraw();
    loadPictures();
    setFocus();
}

void PosGroupArticlesDialog::remove(int index)
{
    if (index < 0 || index >= m_articles.size())
        return;
    // Takes the article out of the list in memory; a page left empty by this is corrected in
    // redraw.
    m_articles.removeAt(index);
    redraw();
    loadPictures();
}

void PosGroupArticlesDialog::openMenu(int index, const QPoint& globalPosition)
{
    if (m_busy || m_moving || index < 0 || index >= m_articles.size())
        return;
    const QString code = codeOf(m_articles[index]);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("posGroupArticleMenu"));
    // The popup returns at once and its actions run later, so the menu deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PosGroupArticlesDialog> self(this);
    // The list may change while the menu is open: the article is looked up again by its code.
    const auto at = [self, code]() -> std::optional<int> {
        if (!self)
            return std::nullopt;
        for (int i = 0; i < self->m_articles.size(); ++i)
            if (codeOf(self->m_articles[i]) == code)
                return i;
        return std::nullopt;
    };
    menu->addAction(QStringLiteral("Ukloni iz grupe"), this, [this, at] {
        if (const auto i = at())
            remove(*i);
    });
    QAction* picture = menu->addAction(QStringLiteral("Izmeni sliku"), this, [this, at] {
        if (const auto i = at())
            changePicture(*i);
    });
    // Only an explicit false disables the entry. A row without the key leaves it enabled.
    picture->setEnabled(m_articles[index].value(QStringLiteral("available")) != QJsonValue(false));
    menu->addAction(QStringLiteral("Zameni artikal"), this, [this, at] {
        if (const auto i = at())
            choose(*i);
    });
    menu->addAction(QStringLiteral("Pomeri"), this, [this, at] {
        if (const auto i = at())
            beginMove(*i);
    });
    menu->popup(globalPosition);
}

QCoro::Task<void> PosGroupArticlesDialog::choose(std::optional<int> replace)
{
    // Without a picker set by the owner there is nothing to ask, and "+ Dodaj" has no effect.
    if (m_busy || m_moving || !m_pick)
        co_return;
    QPointer<PosGroupArticlesDialog> self(this);
    // Held through the picker, the read and the pictures, so no key, drag or second choice changes
    // the list in the meantime.
    m_busy = true;
    m_error.reset();
    redraw();
    try {
        // A replacement opens the picker at the present article's code; an addition starts with an
        // empty one.
        const QString start = replace && *replace < m_articles.size() ? codeOf(m_articles[*replace]) : QString();
        // The picker may be a coroutine lambda that reads its captures from the function object.
        // The copy in this frame keeps them alive while it runs, even if the dialog and its m_pick
        // are gone.
        const Pick pick = m_pick;
        const std::optional<QString> chosen = co_await pick(start);
        if (self && chosen && !chosen->trimmed().isEmpty()) {
            const QString code = chosen->trimmed();
            bool taken = false;
            // The place being replaced is left out, so choosing the same article again is allowed.
            // For an addition the excluded index is -1, which matches no place and lets the whole
            // list be compared.
            for (int i = 0; i < m_articles.size(); ++i)
                taken = taken || (i != replace.value_or(-1) && codeOf(m_articles[i]).trimmed() == code);
            if (taken) {
                m_error = QStringLiteral("Artikal je već u ovoj grupi.");
            } else {
                const QJsonObject row = co_await catalogRow(code);
                if (!self)
                    co_return;
                // The index is tested once more after the waits. Without a usable one the row goes
                // to the end and its page is opened: with 25 articles at 12 a page that is 24 / 12
                // = 2, the third page.
                if (replace && *replace < m_articles.size()) {
                    m_articles[*replace] = row;
                } else {
                    m_articles.append(row);
                    m_page = int(m_articles.size() - 1) / perPage();
                }
                redraw();
                co_await loadPictures();
            }
        }
    } catch (const std::exception& error) {
        if (self)
            m_error = posFailureText(error);
    }
    if (self)
        endOperation();
}

QCoro::Task<void> PosGroupArticlesDialog::changePicture(int index)
{
    if (m_busy || m_moving || index < 0 || index >= m_articles.size())
        co_return;
    QPointer<PosGroupArticlesDialog> self(this);
    const QString code = codeOf(m_articles[index]);
    m_busy = true;
    m_error.reset();
    redraw();
    try {
        // The chooser blocks while it is open, so the dialog is checked afterwards just as after a
        // wait.
        const std::optional<QString> path = m_chooseFile ? m_chooseFile() : std::nullopt;
        if (self && path) {
            QFile file(*path);
            // The size is tested before opening, so an oversized file is turned down without being
            // read.
            if (path->isEmpty() || QFileInfo(*path).size() > kFileLimit || !file.open(QIODevice::ReadOnly))
                throw AppError(QStringLiteral("Izaberite sliku do 8 MB."));
            // One byte more than the limit is asked for. A file that grew after the size test then
            // shows as too large instead of being cut silently.
            const QByteArray bytes = file.read(kFileLimit + 1);
            if (bytes.size() > kFileLimit)
                throw AppError(QStringLiteral("Izaberite sliku do 8 MB."));
            const QJsonObject content{{QStringLiteral("content"), QString::fromLatin1(bytes.toBase64())}};
            const QJsonObject prepared = co_await m_repository.call(QStringLiteral("article/picture/prepare"), content);
            if (!self)
                co_return;
            // The server's prepared picture is what the operator sees and what is sent on saving;
            // the chosen file itself goes no further.
            if (!prepared.value(QStringLiteral("image")).isString())
                throw AppError(QStringLiteral("Server je vratio neispravan odgovor."));
            // Copied for the same reason as the picker in choose: the function object must outlive
            // the wait.
            const Confirm confirm = m_confirm;
            const QByteArray picture = QByteArray::fromBase64(prepared.value(QStringLiteral("image")).toString().toLatin1());
            const bool keep = co_await confirm(picture);
            if (self && keep) {
                // The row is read anew just before saving, so "previous" carries the picture name
                // the catalogue holds now and not the one from when the group was opened.
                const QJsonObject current = co_await catalogRow(code);
                if (!self)
                    co_return;
                const QJsonObject save{{QStringLiteral("sifra"), code},
                                       {QStringLiteral("slot"), 1},
                                       {QStringLiteral("previous"), current.value(QStringLiteral("slika1"))},
                                       {QStringLiteral("content"), prepared.value(QStringLiteral("image"))}};
                // This writes to the article itself. "Odustani" in the editor does not take it
                // back.
                const QJsonObject saved = co_await m_repository.call(QStringLiteral("article/picture/save"), save);
                if (!self)
                    co_return;
                // The new name goes to every place holding the code, and loadPictures then fetches
                // the fresh hash and image.
                for (QJsonObject& article : m_articles)
                    if (codeOf(article) == code)
                        article.insert(QStringLiteral("slika1"), saved.value(QStringLiteral("name")));
                co_await loadPictures();
            }
        }
    } catch (const std::exception& error) {
        if (self)
            m_error = posFailureText(error);
    }
    if (self)
        endOperation();
}

std::optional<int> PosGroupArticlesDialog::cellAt(const QPoint& globalPosition) const
{
    const QPoint at = m_gridArea->mapFromGlobal(globalPosition);
    // Gives the place in the whole group, not the cell: card 3 on page 2 with 12 a page is 27.
    // Gaps between cards and the free space after the last one give nothing.
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i]->isVisible() && m_cards[i]->geometry().contains(at))
            return m_page * perPage() + i;
    return std::nullopt;
}

void PosGroupArticlesDialog::startDrag(int index, const QPoint& grabbed)
{
    if (m_busy || m_moving || index < 0 || index >= m_articles.size())
        return;
    // The code is kept rather than the index, so the article can be found again after page turns
    // have replaced the cards.
    m_dragged = codeOf(m_articles[index]);
    m_dragCancelled = false;
    m_gridArea->grabMouse();
    const int cell = index - m_page * perPage();
    if (cell >= 0 && cell < m_cards.size())
        m_dragLook->begin(m_cards[cell], grabbed);
}

void PosGroupArticlesDialog::dragMoved(const QPoint& globalPosition)
{
    if (!m_dragged || m_dragCancelled)
        return;
    // Remembered so that the edge timer can test the place again while the mouse rests and sends
    // no moves.
    m_pointer = globalPosition;
    // The card it would land on is framed, while a drop there would be taken.
    PosArticleCard* target = nullptr;
    if (!m_busy && !m_moving)
        if (const std::optional<int> at = cellAt(globalPosition))
            target = m_cards.value(*at - m_page * perPage());
    // The dragged article's own card is not framed, because dropping there changes nothing.
    m_dragLook->follow(globalPosition, target && target->code() != *m_dragged ? target : nullptr);
    checkDragEdge();
}

void PosGroupArticlesDialog::checkDragEdge()
{
    if (!m_dragged || m_dragCancelled || m_busy || !m_pointer || m_gridArea->width() <= 0) {
        stopEdgePaging();
        return;
    }
    const QPoint at = m_gridArea->mapFromGlobal(*m_pointer);
    const int w = m_gridArea->width();
    const int h = m_gridArea->height();
    int direction = 0;
    // In a grid 600 wide, x up to 36 means back and x from 564 means forward, and points beyond
    // the sides count too. Farther than the band above or below the grid there is no direction.
    if (at.y() >= -kEdgeBand && at.y() <= h + kEdgeBand)
        direction = at.x() <= kEdgeWidth ? -1 : (at.x() >= w - kEdgeWidth ? 1 : 0);
    const int to = m_page + direction;
    // On the first or last page there is nowhere to turn, so the timer must not run.
    if (direction == 0 || to < 0 || to >= pages()) {
        stopEdgePaging();
        return;
    }
    // A wait already running in this direction goes on. Restarting it on each small move would put
    // the page turn off for as long as the hand is not still.
    if (m_edgeTimer.isActive() && m_edgeDirection == direction)
        return;
    stopEdgePaging();
    m_edgeDirection = direction;
    m_edgeTimer.start();
}

void PosGroupArticlesDialog::stopEdgePaging()
{
    m_edgeTimer.stop();
    m_edgeDirection = 0;
}

void PosGroupArticlesDialog::dragReleased(const QPoint& globalPosition)
{
    if (!m_dragged)
        return;
    // Both values are copied because endDrag clears the code. It runs before any of the tests
    // below, so the mouse is let go even when the drop is not taken.
    const QString code = *m_dragged;
    const bool cancelled = m_dragCancelled;
    endDrag();
    if (cancelled || m_busy || m_moving)
        return;
    const std::optional<int> target = cellAt(globalPosition);
    if (!target || *target >= m_articles.size())
        return;
    // A card is known by its code: a group that holds a code twice moves its first place, onto the
    // first place of the target's code, and no card takes its own code.
    const QString onto = codeOf(m_articles[*target]);
    if (onto == code)
        return;
    const auto firstOf = [this](const QString& wanted) {
        for (int i = 0; i < m_articles.size(); ++i)
            if (codeOf(m_articles[i]) == wanted)
                return i;
        return -1;
    };
    // Both places are read before the list changes. In A B C D, dropping A on C moves 0 to 2 and
    // gives B C A D; dropping D on B moves 3 to 1 and gives A D B C.
    const int from = firstOf(code);
    const int to = firstOf(onto);
    // The dragged article may have left the group during the drag.
    if (from < 0)
        return;
    // A move, not an exchange: the articles in between shift by one.
    m_articles.move(from, to);
    redraw();
    loadPictures();
}

void PosGroupArticlesDialog::endDrag()
{
    stopEdgePaging();
    m_pointer.reset();
    m_dragged.reset();
    m_dragLook->end();
    // Releases just the grid's own grab, so one taken by another widget is left alone.
    if (QWidget::mouseGrabber() == m_gridArea)
        m_gridArea->releaseMouse();
}

void PosGroupArticlesDialog::reject()
{
    // "Odustani", Esc and the window's close button end up here. A running operation, an
    // unfinished move or a drag has to end first.
    if (m_busy || m_moving || m_dragged)
        return;
    QDialog::reject();
}

void PosGroupArticlesDialog::keyPressEvent(QKeyEvent* event)
{
    // A held key counts once, so a move goes one step per press. The event is accepted, so it does
    // not travel on to a parent widget.
    if (event->isAutoRepeat() || m_busy) {
        event->accept();
        return;
    }
    if (m_dragged) {
        if (event->key() == Qt::Key_Escape) {
            stopEdgePaging();
            // Esc only marks the drag as cancelled. The grid keeps the mouse until the button is
            // released, and dragReleased then drops the article nowhere.
            m_dragCancelled = true;
            m_dragLook->clearTarget();
        }
        event->accept();
        return;
    }
    const int columns = metrics().columns;
    switch (event->key()) {
    case Qt::Key_PageDown:
        changePage(m_page + 1);
        break;
    case Qt::Key_PageUp:
        changePage(m_page - 1);
        break;
    case Qt::Key_Escape:
        // Within a move Esc takes back the move; only the next one closes the editor.
        if (m_moving)
            finishMove(true);
        else
            reject();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_moving) {
            QDialog::keyPressEvent(event);
            return;
        }
        finishMove(false);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!m_moving) {
            QDialog::keyPressEvent(event);
            return;
        }
        // Up and Down step by a whole row: with 5 columns, index 7 goes to 2 or 12. Left from
        // index 5 goes to 4, the end of the row above. swapTo ignores targets outside the list.
        swapTo(*m_moving + (event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Up ? -columns : columns));
        break;
    default:
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PosGroupArticlesDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // While the page holds as many cards as before, the layout alone adapts them and no rebuild is
    // needed.
    if (perPage() == m_lastPerPage)
        return;
    m_lastPerPage = perPage();
    redraw();
    QPointer<PosGroupArticlesDialog> self(this);
    // Put off to the event loop, so the resize finishes first. The pointer covers a dialog closed
    // before then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadPictures();
    });
}

// ---- the ten groups of a warehouse ----

PosGroupsDialog::PosGroupsDialog(AppSession session, const PosRepository& repository, QString warehouse, const QJsonValue& storedGroups,
                                 PosShortcutLayout layout, Save save, QWidget* parent)
    : QDialog(parent)
    , m_session(std::move(session))
    , m_repository(repository)
    , m_warehouse(std::move(warehouse))
    , m_onSave(std::move(save))
    , m_view(std::move(layout))
{
    setObjectName(QStringLiteral("posShortcutGroups"));
    setWindowTitle(QStringLiteral("Skraćenice"));
    setMinimumSize(500, 420);
    resize(750, 650);
    try {
        m_groups = posShortcutGroups(storedGroups);
    } catch (const std::exception&) {
        // Stored groups that are not groups: the warehouse starts over with ten empty ones.
        m_groups = posShortcutGroups(QJsonValue());
    }
    m_controller = new ZuvTableController(this);
    auto* box = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Magacin ") + m_warehouse.trimmed() + QStringLiteral(" — sve kase"), this);
    title->setObjectName(QStringLiteral("posDialogTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(title, 21);
    box->addWidget(title);
    m_progress = posProgressBar(this);
    box->addWidget(m_progress);
    m_errorLine = posErrorLine(this);
    box->addWidget(m_errorLine);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* framed = new QVBoxLayout(frame);
    auto* caption = new QLabel(QStringLiteral("Skraćenice:"), frame);
    caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
    framed->addWidget(caption);
    framed->addWidget(new QLabel(QStringLiteral("Enter — naziv; dvoklik na popunjen red — artikli."), frame));
    m_table = new ZuvTable(frame);
    m_table->setObjectName(QStringLiteral("posShortcutGroupTable"));
    framed->addWidget(m_table, 1);
    box->addWidget(frame, 1);
    auto* choices = new QHBoxLayout;
    auto* layoutBox = new QVBoxLayout;
    layoutBox->addWidget(new QLabel(QStringLiteral("Raspored sličica (kolone × redovi)"), this));
    m_layoutChoice = new QComboBox(this);
    m_layoutChoice->setObjectName(QStringLiteral("posShortcutLayout"));
    // The list shows the layout with a multiplication sign, while the item's data keeps the plain
    // code from which PosShortcutLayout is built.
    for (const QString& code : PosShortcutLayout::layoutCodes())
        m_layoutChoice->addItem(QString(code).replace(u'x', QStringLiteral(" × ")), code);
    layoutBox->addWidget(m_layoutChoice);
    choices->addLayout(layoutBox, 1);
    auto* sizeBox = new QVBoxLayout;
    sizeBox->addWidget(new QLabel(QStringLiteral("Veličina sličica"), this));
    m_sizeChoice = new QComboBox(this);
    m_sizeChoice->setObjectName(QStringLiteral("posShortcutPictureSize"));
    const QStringList labels{"Automatski", "Male", "Srednje", "Velike"};
    // Labels and sizes are paired by position, so their order must match. A size without a label
    // would show an empty entry.
    for (int i = 0; i < PosShortcutLayout::pictureSizes().size(); ++i)
        m_sizeChoice->addItem(labels.value(i), PosShortcutLayout::pictureSizes()[i]);
    sizeBox->addWidget(m_sizeChoice);
    choices->addLayout(sizeBox, 1);
    box->addLayout(choices);
    m_layoutChoice->setCurrentIndex(int(PosShortcutLayout::layoutCodes().indexOf(m_view.layoutCode())));
    m_sizeChoice->setCurrentIndex(int(PosShortcutLayout::pictureSizes().indexOf(m_view.pictureSize())));
    // activated comes only from the operator's choice, so setting the current index above does not
    // trigger it. The layout is built anew with the other half carried over.
    connect(m_layoutChoice, &QComboBox::activated, this, [this](int i) {
        m_view = PosShortcutLayout(m_layoutChoice->itemData(i).toString(), m_view.pictureSize());
    });
    connect(m_sizeChoice, &QComboBox::activated, this, [this](int i) {
        m_view = PosShortcutLayout(m_view.layoutCode(), m_sizeChoice->itemData(i).toString());
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &PosGroupsDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setAutoDefault(false);
    // The this-> is needed: inside this constructor a plain save names the parameter, whose
    // content was already moved to m_onSave.
    connect(m_save, &QPushButton::clicked, this, [this] { this->save(); });
    buttons->addWidget(m_save);
    box->addLayout(buttons);
    redraw();
    m_table->setFocus();
}

PosGroupsDialog::~PosGroupsDialog()
{
    // The grid lets go of its controller, a child made before it.
    delete m_table;
}

void PosGroupsDialog::fillTable()
{
    // The callbacks below are kept by the table, so they reach the dialog through a pointer that
    // turns null when it is deleted.
    QPointer<PosGroupsDialog> self(this);
    QList<ZuvTableRow> rows;
    // The row number starts at 1 and doubles as the key to the group: onSaveRow turns 3 back into
    // m_groups[2].
    for (int i = 0; i < m_groups.size(); ++i)
        rows.append(ZuvTableRow{{QStringLiteral("index"), i + 1},
                                {QStringLiteral("title"), m_groups[i].title},
                                {QStringLiteral("count"), int(m_groups[i].articles.size())}});
    ZuvTableColumn name = posColumn("title", "Naziv skraćenice", 360);
    name.editable = true;
    // A returned text refuses the entry and nullopt accepts it. Exactly 40 characters still pass.
    name.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (value.toString().size() > 40)
            co_return QStringLiteral("Najviše 40 znakova.");
        co_return std::nullopt;
    };
    ZuvTableColumn count = posColumn("count", "Artikala", 100);
    count.numeric = true;
    ZuvTableConfig config;
    config.columns = {posColumn("index", "R.br.", 65), name, count};
    config.rowActions = {ZuvTableRowAction::Edit};
    config.enterEditsRow = true;
    config.allowInsert = false;
    // Asked at the time of editing, so a save that started after the table was built also blocks
    // the rows.
    config.rowEditable = [self](const ZuvTableRow&) { return std::optional<bool>(self && !self->m_saving); };
    config.memoryKey = QStringLiteral("pos-shortcut-groups");
    ZuvTableParams params;
    params.controller = m_controller;
    // Handed over on each rebuild, so the marked row survives it.
    params.selectedIndex = m_selected;
    params.editable = !m_saving;
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selected = index;
    };
    params.onActivate = [self](int index) {
        if (self)
            self->openArticles(index);
    };
    params.onSaveRow = [self](ZuvTableRow, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const int index = edited.value(QStringLiteral("index")).toInt() - 1;
        // The name is trimmed, so one of spaces alone becomes empty, and openArticles does not
        // open a group without a name.
        if (index >= 0 && index < self->m_groups.size())
            self->m_groups[index].title = edited.value(QStringLiteral("title")).toString().trimmed();
        self->redraw();
    };
    m_table->build(rows, std::move(config), std::move(params));
}

void PosGroupsDialog::redraw()
{
    m_progress->setRunning(m_saving);
    posShowError(m_errorLine, m_error);
    m_save->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_layoutChoice->setEnabled(!m_saving);
    m_sizeChoice->setEnabled(!m_saving);
    // A rebuild would replace the row the operator is typing in, so the table is left alone until
    // the editing ends.
    if (!m_table->isRowEditing())
        fillTable();
}

QCoro::Task<void> PosGroupsDialog::openArticles(int index)
{
    // A group must have a name before it can be given articles.
    if (m_saving || index < 0 || index >= m_groups.size() || m_groups[index].title.trimmed().isEmpty())
        co_return;
    QPointer<PosGroupsDialog> self(this);
    auto* editor = new PosGroupArticlesDialog(m_repository, m_groups[index].title, m_groups[index].articles, m_view,
                                              posSessionPictureFolder(m_session));
    // The picker outlives this statement and is run later by the editor, so it owns copies of the
    // session and repository and watches the editor through a guarded pointer.
    const AppSession session = m_session;
    const PosRepository repository = m_repository;
    QPointer<PosGroupArticlesDialog> guard(editor);
    editor->setPicker([guard, session, repository](QString start) -> QCoro::Task<std::optional<QString>> {
        QWidget* context = guard;
        const QString noReceipt;
        const std::optional<QVariantMap> row = co_await posPickArticle(context, session, repository, start, noReceipt);
        // Closing the picker without an article gives nullopt, and choose then leaves the group as
        // it was.
        if (!row)
            co_return std::nullopt;
        co_return ZuvSifarnik::rowCode(*row);
    });
    if (m_opened)
        m_opened(editor);
    // The callback copies the codes out of the editor into this shared place, so nothing after the
    // wait has to touch the editor.
    auto chosen = std::make_shared<std::optional<QStringList>>();
    const PosDialogFrame frame{QStringLiteral("pos-shortcut-items-settings"), m_view.dialogSize(220).expandedTo(QSize(500, 400)), QSize(500, 400)};
    QCoro::Task<std::optional<int>> showing =
        posExecInFrame(editor, this, session, frame, [chosen, editor] { *chosen = editor->codes(); });
    const std::optional<int> result = co_await std::move(showing);
    // An editor closed in any way but "Sačuvaj" leaves the group's old codes in place.
    std::optional<QStringList> codes = result == QDialog::Accepted ? *chosen : std::nullopt;
    if (!self || !codes)
        co_return;
    // Changed in memory only; the groups are stored by this dialog's own "Sačuvaj".
    m_groups[index].articles = std::move(*codes);
    redraw();
}

QCoro::Task<void> PosGroupsDialog::save()
{
    if (m_saving)
        co_return;
    QPointer<PosGroupsDialog> self(this);
    // An open row is finished first, so a name still being typed reaches m_groups before it is
    // copied for saving. If the row cannot be finished, nothing is saved.
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished)
        co_return;
    // Set after the editing has ended, because redraw uses it to lock the table, the choices and
    // both buttons.
    m_saving = true;
    m_error.reset();
    redraw();
    std::optional<QString> failure;
    try {
        // The callback and its arguments are copied into this frame, so the save can run to its
        // end even if the dialog disappears.
        const Save onSave = m_onSave;
        const QList<PosShortcutGroup> groups = m_groups;
        const PosShortcutLayout view = m_view;
        co_await onSave(groups, view);
    } catch (const std::exception& error) {
        // Kept in a local variable, since the dialog may no longer exist here; it becomes m_error
        // only after the check below.
        failure = posFailureText(error);
    }
    if (!self)
        co_return;
    m_saving = false;
    if (!failure) {
        // Set before accept, so the result is ready when editPosShortcuts reads it.
        m_result = m_groups;
        accept();
        co_return;
    }
    // After a failure the dialog stays open with all edits, and the operator can try again.
    m_error = failure;
    redraw();
}

void PosGroupsDialog::reject()
{
    // Closing is refused while the save runs, so its outcome can still be shown.
    if (!m_saving)
        QDialog::reject();
}

QCoro::Task<std::optional<QList<PosShortcutGroup>>> editPosShortcuts(QWidget* context, PosGroupsDialog* dialog)
{
    // Filled by the callback from the dialog's result. An accepted dialog has already saved its
    // groups, so the caller gets them for information and need not store them; any other ending
    // gives nullopt.
    auto chosen = std::make_shared<std::optional<QList<PosShortcutGroup>>>();
    QCoro::Task<std::optional<int>> showing =
        posExecInFrame(dialog, context, dialog->session(), PosDialogFrame{QStringLiteral("pos-shortcut-settings"), QSize(750, 650), QSize(500, 420)},
                       [chosen, dialog] { *chosen = dialog->result(); });
    const std::optional<int> result = co_await std::move(showing);
    co_return result == QDialog::Accepted ? *chosen : std::nullopt;
}

QListWidget* posWarehouseShortcutList(QWidget* parent, const QList<QJsonObject>& warehouses, const QSet<QString>& configured,
                                      std::function<void(QString warehouse)> onOpen)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("posWarehouseShortcuts"));
    // A plain one-pixel border: the rows' height plus two pixels holds them all, without a scrollbar.
    list->setFrameShape(QFrame::Box);
    list->setFrameShadow(QFrame::Plain);
    list->setLineWidth(1);
    list->setUniformItemSizes(true);
    // At least one row, for the note of an empty list, and at most five: no warehouse gives 1 * 36
    // + 2 = 38 pixels, three give 110, nine give 182 with the scrollbar always shown.
    const int rows = std::clamp(int(warehouses.size()), 1, 5);
    list->setFixedHeight(rows * 36 + 2);
    list->setVerticalScrollBarPolicy(warehouses.size() > 5 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    if (warehouses.isEmpty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Nema dostupnih magacina."), list);
        // Without flags the note can be neither marked nor activated, and the early return leaves
        // onOpen unconnected.
        none->setFlags(Qt::NoItemFlags);
        none->setTextAlignment(Qt::AlignCenter);
        none->setSizeHint(QSize(0, 36));
        return list;
    }
    for (const QJsonObject& w : warehouses) {
        const QString code = posValueText(w.value(QStringLiteral("sifra")));
        const QString text = code.trimmed() + QStringLiteral(" — ") + posValueText(w.value(QStringLiteral("naziv")));
        auto* item = new QListWidgetItem(list);
        // The code is kept as delivered, for onOpen and for the lookup in configured; just the
        // shown text is trimmed.
        item->setData(Qt::UserRole, code);
        item->setToolTip(text);
        item->setSizeHint(QSize(0, 36));
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(8, 0, 8, 0);
        // A long name is cut with an ellipsis; the row's tooltip gives it whole.
        auto* label = new ZuvElidedLabel(text, line);
        label->setObjectName(QStringLiteral("posWarehouseName"));
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label, 1);
        if (configured.contains(code)) {
            auto* mark = new QLabel(line);
            mark->setObjectName(QStringLiteral("posWarehouseConfigured"));
            mark->setPixmap(zuvIcon(ZuvIcon::Check, QColor(0x2E, 0x7D, 0x32)).pixmap(QSize(18, 18), line->devicePixelRatioF()));
            mark->setToolTip(QStringLiteral("Ima definisane skraćenice"));
            row->addWidget(mark);
        }
        // The row widget covers its item, so mouse events must pass through it for the list to
        // mark and activate the row.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        list->setItemWidget(item, line);
    }
    // The first warehouse is marked at once, so Enter works without a click.
    list->setCurrentRow(0);
    // A double click, or Enter on the marked row.
    if (onOpen)
        QObject::connect(list, &QListWidget::itemActivated, list, [onOpen](QListWidgetItem* item) { onOpen(item->data(Qt::UserRole).toString()); });
    return list;
}

} // namespace zuv::pos
