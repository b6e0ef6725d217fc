/*
 * Shows one shortcut group as pages of article cards in a dialog and gives back the code of the
 * article chosen. Buttons, keys and a changed card count lead to load(), which asks the repository
 * for one page, gathers its pictures and only then swaps the new page in. redraw() rebuilds the
 * cards and the header and footer state from the last good reply, the selection and the loading
 * flag. A request counter lets a newer load overrule one still waiting. choose() stores the code
 * before it accepts the dialog, and showPosShortcutArticles() carries that code out to its caller.
 */
#include "pos/screens/pos_shortcut_grid.h"

#include "pos/screens/pos_article_card.h"
#include "pos/screens/pos_screen_support.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QGridLayout>

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zuv::pos {


PosShortcutGrid::PosShortcutGrid(const PosRepository& repository, QString posId, int group, PosShortcutLayout layout,
                                 std::optional<QString> pictureFolder, QWidget* parent)
    : QDialog(parent)
    , m_repository(repository)
    , m_posId(std::move(posId))
    , m_group(group)
    , m_layout(std::move(layout))
    , m_cache(std::move(pictureFolder))
{
    setObjectName(QStringLiteral("posShortcutGrid"));
    setWindowTitle(QStringLiteral("Artikli"));
    auto* layoutBox = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("Artikli"), this);
    m_title->setObjectName(QStringLiteral("posDialogTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(m_title, 22);
    header->addWidget(m_title, 1);
    auto* close = new QToolButton(this);
    close->setIcon(zuvIcon(ZuvIcon::Close));
    close->setToolTip(QStringLiteral("Zatvori"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layoutBox->addLayout(header);
    m_progress = posProgressBar(this);
    layoutBox->addWidget(m_progress);
    m_errorLine = posErrorLine(this);
    layoutBox->addWidget(m_errorLine);
    m_body = new QWidget(this);
    m_grid = new QGridLayout(m_body);
    m_grid->setSpacing(12);
    m_grid->setAlignment(Qt::AlignTop);
    layoutBox->addWidget(m_body, 1);
    m_empty = new QLabel(QStringLiteral("U ovoj skraćenici nema artikala."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    layoutBox->addWidget(m_empty, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_previous = new QToolButton(this);
    m_previous->setIcon(zuvIcon(ZuvIcon::ChevronLeft));
    m_previous->setIconSize(QSize(36, 36));
    m_previous->setToolTip(QStringLiteral("Prethodna stranica"));
    m_previous->setFocusPolicy(Qt::NoFocus);
    connect(m_previous, &QToolButton::clicked, this, [this] { load(page() - 1, 0); });
    m_pageLabel = new QLabel(this);
    m_next = new QToolButton(this);
    m_next->setIcon(zuvIcon(ZuvIcon::ChevronRight));
    m_next->setIconSize(QSize(36, 36));
    m_next->setToolTip(QStringLiteral("Sledeća stranica"));
    m_next->setFocusPolicy(Qt::NoFocus);
    connect(m_next, &QToolButton::clicked, this, [this] { load(page() + 1, 0); });
    footer->addWidget(m_previous);
    footer->addWidget(m_pageLabel);
    footer->addWidget(m_next);
    footer->addStretch(1);
    layoutBox->addLayout(footer);
    setFocusPolicy(Qt::StrongFocus);
    // Puts the widgets into their loading state with no reply yet: the default title, one page,
    // both page buttons disabled.
    redraw();
    // The returned task is not awaited: a QCoro task starts at once and goes on by itself after
    // its first wait, so the constructor returns while the page is still loading.
    load(0);
}

PosShortcutMetrics PosShortcutGrid::metrics() const
{
    // Until its frame lays it out, the grid counts on the size the frame opens at.
    return m_layout.metrics(isVisible() ? size() : m_layout.dialogSize() - QSize(0, 24));
}

void PosShortcutGrid::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A size that holds another number of cards starts the group over at its first card.
    const PosShortcutMetrics m = metrics();
    // m_perPage holds the count the last load asked for. A resize that leaves columns times rows
    // unchanged therefore asks for nothing, while going from 4 x 3 to 5 x 3 cards (12 to 15)
    // reloads, because page numbers mean other articles once the page size differs.
    if (isVisible() && m_perPage > 0 && m.columns * m.rows != m_perPage)
        load(0, 0);
}

int PosShortcutGrid::page() const
{
    // The page comes from the reply, not from the last request, so it stays on the page shown
    // while another one loads or after a load failed. It is 0 before the first reply.
    return m_reply ? posWholeNumber(m_reply->value(QStringLiteral("page"))) : 0;
}

QCoro::Task<void> PosShortcutGrid::load(int page, int selection)
{
    QPointer<PosShortcutGrid> self(this);
    // Each load takes the next number and goes on only while it is still the newest. If load 3 is
    // waiting when a resize starts load 4, load 3 finds 3 != 4 and ends without touching the
    // state; m_loading stays set for load 4 to clear.
    const int request = ++m_request;
    m_loading = true;
    m_error.reset();
    // The previous reply is kept, so the old cards stay visible under the progress bar until the
    // new page is complete.
    redraw();
    const PosShortcutMetrics m = metrics();
    // Remembered together with the request so that resizeEvent() can tell whether the page size
    // sent below still fits.
    m_perPage = m.columns * m.rows;
    const QJsonObject arguments{{QStringLiteral("pos_id"), m_posId},
                                {QStringLiteral("group"), m_group},
                                {QStringLiteral("page"), page},
                                {QStringLiteral("page_size"), m.columns * m.rows}};
    std::optional<QJsonObject> reply;
    std::optional<QString> failure;
    try {
        reply = co_await m_repository.call(QStringLiteral("shortcuts/items"), arguments);
    } catch (const std::exception& error) {
        failure = posFailureText(error);
    }
    // The page's kept copies are checked side by side; what has none is fetched, one after
    // another. A picture that cannot be had leaves its card without one.
    QHash<QString, std::optional<QByteArray>> pictures;
    QHash<QString, QImage> images;
    if (reply && reply->value(QStringLiteral("rows")).isArray()) {
        const QJsonArray rows = reply->value(QStringLiteral("rows")).toArray();
        const QList<QFuture<PosKeptPicture>> kept = posKeptPictures(m_cache, rows);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows[i].toObject();
            const QString code = posValueText(row.value(QStringLiteral("sifra")));
            const QString name = posValueText(row.value(QStringLiteral("slika1")));
            const QString sha = posValueText(row.value(QStringLiteral("image_sha256")));
            // The checks are awaited in row order; each result belongs to the row with the same
            // index.
            QFuture<PosKeptPicture> ready = kept[i];
            const PosKeptPicture copy = co_await ready;
            // The dialog may have been closed, or a newer load started, during the wait. The
            // pointer is tested first because m_request is itself a member of the dialog.
            if (!self || request != m_request)
                co_return;
            if (copy.bytes) {
                pictures.insert(code, copy.bytes);
                images.insert(code, copy.image);
                continue;
            }
            // The fetch captures copies of the repository and of its arguments, so the request
            // does not read them from the dialog.
            const PosRepository repository = m_repository;
            const QJsonObject which{{QStringLiteral("pos_id"), m_posId}, {QStringLiteral("group"), m_group},
                                    {QStringLiteral("sifra"), code}, {QStringLiteral("sha256"), sha}};
            const PosPictureCache::Fetch fetch = [repository, which]() -> QCoro::Task<QJsonObject> {
                co_return co_await repository.call(QStringLiteral("shortcuts/image"), which);
            };
            std::optional<QByteArray> fetched;
            try {
                fetched = co_await m_cache.load(name, sha, fetch);
            } catch (const std::exception&) {
                // a picture that cannot be fetched leaves the button with its text
            }
            if (!self || request != m_request)
                co_return;
            // A failed fetch is stored too, as an entry without bytes, and the loop goes on to the
            // next row.
            pictures.insert(code, fetched);
            images.insert(code, posCardPicture(fetched));
        }
    } else if (reply) {
        // A reply without a rows array counts as a failure: dropping it sends the code below to
        // the error branch, and the page shown before remains.
        reply.reset();
        failure = QStringLiteral("Server je vratio neispravan odgovor.");
    }
    // Needed besides the checks in the loop, which does not run for a failed call or for a page
    // without rows.
    if (!self || request != m_request)
        co_return;
    if (reply) {
        m_reply = reply;
        m_pictures = pictures;
        m_images = images;
        const int count = int(reply->value(QStringLiteral("rows")).toArray().size());
        // The wanted cell may lie beyond a short page: cell 11 on a page with 3 cards becomes 2.
        // An empty page gives 0, which choose() then rejects against the row count.
        m_selection = std::clamp(selection, 0, std::max(count - 1, 0));
    } else {
        m_error = failure;
    }
    m_loading = false;
    redraw();
    // The keys are handled by the dialog, so it takes the focus again once the cards have been
    // replaced.
    setFocus();
}

void PosShortcutGrid::redraw()
{
    m_progress->setRunning(m_loading);
    posShowError(m_errorLine, m_error);
    const QString title = m_reply ? posValueText(m_reply->value(QStringLiteral("title"))) : QString();
    m_title->setText(title.isEmpty() ? QStringLiteral("Artikli") : title);
    // At least one page is counted, so an empty group reads "Strana 1/1" and not "1/0".
    const int pages = m_reply ? std::max(1, posWholeNumber(m_reply->value(QStringLiteral("pages")))) : 1;
    m_pageLabel->setText(QStringLiteral("Strana %1/%2").arg(page() + 1).arg(pages));
    m_previous->setEnabled(!m_loading && m_reply && page() > 0);
    m_next->setEnabled(!m_loading && m_reply && page() < pages - 1);
    const QJsonArray rows = m_reply ? m_reply->value(QStringLiteral("rows")).toArray() : QJsonArray();
    // The empty text waits for a reply; during the first load or after its failure it stays
    // hidden.
    m_empty->setVisible(m_reply && rows.isEmpty());
    // A card may be the one whose click redraws: the old ones go after this event.
    for (QPushButton* old : std::as_const(m_cards)) {
        // Deletion waits for the event loop, and a hidden widget takes no room in the layout, so
        // the new cards can use the same cells at once.
        old->hide();
        old->deleteLater();
    }
    m_cards.clear();
    const PosShortcutMetrics m = metrics();
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        auto* card = new PosArticleCard(row, m_body);
        card->setFixedHeight(int(m.cardHeight));
        card->setSelected(i == m_selection);
        // The last argument tells whether picture bytes were obtained, apart from whether the
        // image decoded from them can be drawn. A code without an entry counts as having none.
        card->setPicture(m_images.value(card->code()), m_layout.imageLimit(), m_pictures.value(card->code()).has_value());
        // The captured index fits the rows of this redraw; it cannot go stale on a later page
        // because the cards are built anew each time.
        connect(card, &QPushButton::clicked, this, [this, i] {
            m_selection = i;
            redraw();
        });
        card->onDoubleClick = [this, i] {
            m_selection = i;
            choose();
        };
        // Cards fill row by row: with 4 columns, card 6 lands in row 1, column 2, both counted
        // from 0.
        m_grid->addWidget(card, i / m.columns, i % m.columns);
        m_cards.append(card);
    }
}

void PosShortcutGrid::choose()
{
    if (m_loading || !m_reply)
        return;
    const QJsonArray rows = m_reply->value(QStringLiteral("rows")).toArray();
    if (m_selection < 0 || m_selection >= rows.size())
        return;
    const QJsonObject row = rows[m_selection].toObject();
    // Only a JSON true passes. A missing value, null, a number or a text leaves the dialog open
    // with nothing chosen.
    if (row.value(QStringLiteral("available")) != QJsonValue(true))
        return;
    m_chosen = posValueText(row.value(QStringLiteral("sifra")));
    accept();
}

// Moves by a number of cards across the whole group, not just the page. Callers must make sure
// that a reply exists, as keyPressEvent() does.
void PosShortcutGrid::step(int delta)
{
    const QJsonArray rows = m_reply->value(QStringLiteral("rows")).toArray();
    if (rows.isEmpty())
        return;
    const PosShortcutMetrics m = metrics();
    const int perPage = m.columns * m.rows;
    const int pages = std::max(1, posWholeNumber(m_reply->value(QStringLiteral("pages"))));
    const QJsonValue given = m_reply->value(QStringLiteral("total"));
    // Without a numeric total, the later pages are counted as full: with 12 per page, page 0 of 3
    // showing 12 rows gives 0 + 12 + 24 = 36. That may be too high when the last page is short,
    // and load() then clamps the selection.
    const int total = given.isDouble() ? given.toInt() : perPage * page() + int(rows.size()) + (pages - page() - 1) * perPage;
    // The position is counted from the group's first card. With 4 columns and 12 per page, Up from
    // cell 2 of page 1 gives 12 + 2 - 4 = 10, which is cell 10 of page 0. At either end of the
    // group the move stops at the first or last card.
    const int target = std::clamp(perPage * page() + m_selection + delta, 0, std::max(total - 1, 0));
    if (target / perPage == page()) {
        m_selection = target % perPage;
        redraw();
    } else {
        load(target / perPage, target % perPage);
    }
}

void PosShortcutGrid::keyPressEvent(QKeyEvent* event)
{
    // A held key moves one card only: the cashier sees where the first press landed before the next one counts.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    // Handled before the loading check, so the dialog can be closed while a page is still on its
    // way.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (m_loading || !m_reply) {
        event->ignore();
        return;
    }
    const PosShortcutMetrics m = metrics();
    const int pages = std::max(1, posWholeNumber(m_reply->value(QStringLiteral("pages"))));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        break;
    case Qt::Key_Home:
        load(0, 0);
        break;
    case Qt::Key_End:
        // Asks for the last cell of a full page; load() brings it back to the last card that
        // exists.
        load(pages - 1, m.columns * m.rows - 1);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        const int to = page() + (event->key() == Qt::Key_PageDown ? 1 : -1);
        // The selected cell is kept across the turn. The range check keeps a page before the first
        // or after the last from being requested.
        if (to >= 0 && to < pages)
            load(to, m_selection);
        break;
    }
    case Qt::Key_Left:
        step(-1);
        break;
    case Qt::Key_Right:
        step(1);
        break;
    case Qt::Key_Up:
        step(-m.columns);
        break;
    case Qt::Key_Down:
        step(m.columns);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

QCoro::Task<std::optional<QString>> showPosShortcutArticles(QWidget* context, AppSession session, const PosRepository& repository,
                                                           QString posId, int group, PosShortcutLayout layout,
                                                           std::optional<QString> pictureFolder)
{
    // Read before the layout is moved into the grid below.
    const QSize size = layout.dialogSize();
    auto* grid = new PosShortcutGrid(repository, std::move(posId), group, std::move(layout), std::move(pictureFolder));
    grid->setFocus();
    // The code is copied out of the grid by the callback and held in shared storage, so the lines
    // after the wait do not need the grid.
    auto chosen = std::make_shared<std::optional<QString>>();
    // A press beside the cards closes them without a choice, as Escape does.
    QCoro::Task<std::optional<int>> showing =
        posExecInFrame(grid, context, std::move(session), PosDialogFrame{QStringLiteral("pos-shortcut-articles"), size, QSize(400, 420), true},
                       [chosen, grid] { *chosen = grid->chosen(); });
    const std::optional<int> result = co_await std::move(showing);
    // An empty result is not equal to Accepted either, so it also gives none.
    co_return result == QDialog::Accepted ? *chosen : std::nullopt;
}

} // namespace zuv::pos
