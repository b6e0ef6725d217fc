/*
 * Gathers a document's status history and shows it in a dialog. show() first asks the local
 * replica through loadZevaLocalStatusHistory(); if that finds nothing, it opens the dialog with
 * what the detail in view tells and asks the server meanwhile. A good reply replaces the host's
 * detail and its cached copy before the lines are drawn again. StatusesView holds the lines and
 * notices, and StatusLineDelegate paints each line. m_loading lets one run through at a time, and
 * after each wait that is followed by member access the coroutine checks that its object still
 * exists.
 */
#include "zeva/zeva_detail_statuses.h"

#include "app/local_db/local_db.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/detail/zeva_detail_files.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_detail_host.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

namespace reply = zevaWorkflowReply;

QFuture<QList<ZevaLocalStatus>> loadZevaLocalStatusHistory(QVariantMap detail, QString firmId, QString posGod, QString id,
                                                           bool forLinkedDespatch, QString statusRaw)
{
    // The work is handed to the local database and the result comes as a future, so the lambda
    // holds copies of its arguments and touches nothing of the caller.
    return LocalDb::instance().run([detail, firmId, posGod, id, forLinkedDespatch, statusRaw](sql::Database& db) {
        // Blank text, broken JSON and JSON that is no object all give nullopt. An empty object
        // gives an empty map, which still counts as decoded.
        const auto decoded = [](const QString& json) -> std::optional<QVariantMap> {
            if (json.trimmed().isEmpty())
                return std::nullopt;
            const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
            if (!doc.isObject())
                return std::nullopt;
            return doc.object().toVariantMap();
        };
        std::optional<ZevaReplicaRecord> own;
        try {
            const auto rows = db.query(QStringLiteral("SELECT raw_json, broj FROM zeva_cache WHERE firm_id = ? AND pos_god = ? AND sef_id = ? LIMIT 1"),
                                       {firmId, posGod, id});
            if (!rows.isEmpty()) {
                // A row whose JSON cannot be read still contributes its broj, with an empty map in
                // place of the record.
                own = ZevaReplicaRecord{decoded(rows[0][0]).value_or(QVariantMap()), {}, {}, rows[0][1]};
            }
        } catch (const std::exception&) {
            // The document's own row only adds identifiers; the history goes on without it.
        }
        // Only the rows that mention an identifier of the document or of a row already taken
        // are read and decoded; a row mentioning one is a candidate, the exact linking follows.
        QStringList all = zevaStatusHistory::seedIdentifiers(detail, own, forLinkedDespatch);
        // A single identifier with other characters makes this false: JSON text may hold such
        // characters escaped, so LIKE could miss the row. All rows of the firm and year are then
        // read instead. An empty list counts as ASCII, and the loop below does not run for it.
        const bool ascii = std::all_of(all.begin(), all.end(), [](const QString& v) {
            // As JSON writes them unescaped: plain ASCII without quotes and backslashes.
            return std::all_of(v.begin(), v.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() < 128 && c != u'"' && c != u'\\'; });
        });
        struct Found
        {
            QString autoNo;
            ZevaReplicaRecord row;
        };
        // Keyed by rowid, so a row that matches several identifiers or several queries is taken
        // once.
        QHash<qint64, Found> found;
        // Holds each identifier that was ever queued. One enters pending only when it is new here,
        // which is why rows that mention each other do not keep the loop going for ever.
        QSet<QString> known(all.begin(), all.end());
        QStringList pending = all;
        bool everything = !ascii;
        // Each pass searches for up to 400 waiting identifiers, and the rows it finds may queue
        // more. If the document's identifier A finds a row that also names B, the next pass finds
        // the rows naming B, and so on until nothing new turns up.
        while (!pending.isEmpty() || everything) {
            QString where;
            QVariantList args{firmId, posGod};
            if (everything) {
                where = QStringLiteral("1");
            } else {
                // The limit of 400 keeps a query at 402 bound values at most, firm and year
                // included. 900 waiting identifiers take 400, 400 and 100, with newly found ones
                // joining the end.
                QStringList tests;
                // LIKE compares ASCII letters in any case, without a lower-cased copy of each row.
                for (QString id : pending.mid(0, 400)) {
                    // The backslash has to be escaped first, or the ones added for % and _ would
                    // be doubled in turn. "A_1%" becomes "A\_1\%" and matches just those
                    // characters; unescaped, _ would match any character.
                    id.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
                    tests.append(QStringLiteral("raw_json LIKE ? ESCAPE '\\'"));
                    args.append(u'%' + id + u'%');
                }
                pending = pending.mid(400);
                where = tests.join(QStringLiteral(" OR "));
            }
            everything = false;
            const auto rows = db.query(QStringLiteral("SELECT rowid, auto, raw_json, status_raw, dtime FROM zeva_cache WHERE firm_id = ? AND pos_god = ?"
                                                      " AND (") + where + u')',
                                       args);
            for (const QStringList& r : rows) {
                const qint64 rowid = r[0].toLongLong();
                if (found.contains(rowid))
                    continue;
                // A row that cannot be decoded is left out and does not stop the search.
                auto record = decoded(r[2]);
                if (!record)
                    continue;
                for (const QString& id : zevaStatusHistory::linkIdentifiers(*record)) {
                    if (!known.contains(id)) {
                        known.insert(id);
                        pending.append(id);
                    }
                }
                found.insert(rowid, {r[1], {std::move(*record), r[3], r[4], {}}});
            }
            // The full read has already seen each row, so the identifiers queued on the way need
            // no query of their own.
            if (!ascii)
                break;
        }
        // In the replica's order: oldest first, then by register number.
        QList<Found> ordered = found.values();
        // A hash has no order of its own, so the rows are sorted here. Times are compared as text.
        // At equal times the register numbers decide, as numbers if both are numeric: 9 comes
        // before 10, where text would put "10" first.
        std::sort(ordered.begin(), ordered.end(), [](const Found& a, const Found& b) {
            if (a.row.dtime != b.row.dtime)
                return a.row.dtime < b.row.dtime;
            bool na = false;
            bool nb = false;
            const qlonglong ia = a.autoNo.toLongLong(&na);
            const qlonglong ib = b.autoNo.toLongLong(&nb);
            return na && nb ? ia < ib : a.autoNo < b.autoNo;
        });
        QList<ZevaReplicaRecord> candidates;
        candidates.reserve(ordered.size());
        for (Found& f : ordered)
            candidates.append(std::move(f.row));
        return zevaStatusHistory::fromReplica(detail, own, candidates, forLinkedDespatch, statusRaw);
    });
}

namespace {

// One line of the history as a dense row: the check mark, the title in the item's own font (bold
// on the newest line) and under it the time in the list's plain font, a thin rule under the row.
class StatusLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the taller of text and icon, plus the padding and one pixel for the rule. A
    // 16-pixel title, a 15-pixel time and a 16-pixel icon give 31 + 8 + 1 = 40. It has to agree
    // with the rectangles in paint(), or the lines would be cut or overlap.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto [title, time] = parts(index);
        const QFontMetrics titleMetrics(itemFont(option, index));
        const int text = titleMetrics.height() + (time.isEmpty() ? 0 : option.fontMetrics.height());
        return {titleMetrics.horizontalAdvance(title) + kIndent, std::max(text, option.decorationSize.height()) + 2 * kPad + 1};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style draws the row from a copy without text and icon, so the selection and hover
        // background look native while the content is drawn by hand below.
        QStyleOptionViewItem ground = option;
        initStyleOption(&ground, index);
        ground.text.clear();
        ground.icon = QIcon();
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, option.widget);
        const auto [title, time] = parts(index);
        const QRect r = option.rect.adjusted(kPad, kPad, -kPad, -kPad - 1);
        const QSize mark = option.decorationSize;
        qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).paint(painter, QRect(QPoint(r.left(), r.top()), mark));
        const QFont titleFont = itemFont(option, index);
        const QFontMetrics titleMetrics(titleFont);
        const QColor ink = option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        // The view uses the same painter for the next rows, so pen and font are put back by
        // restore().
        painter->save();
        painter->setPen(ink);
        painter->setFont(titleFont);
        // With a 16-pixel icon the text starts 4 + 16 + 8 = 28 pixels from the row's left edge.
        const int left = r.left() + mark.width() + 8;
        const QRect titleRect(left, r.top(), r.right() - left, titleMetrics.height());
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(title, Qt::ElideRight, titleRect.width()));
        if (!time.isEmpty()) {
            painter->setFont(option.font);
            // QRect::bottom() is the last pixel inside the title, so the time starts one below it.
            const QRect timeRect(left, titleRect.bottom() + 1, titleRect.width(), option.fontMetrics.height());
            painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter, option.fontMetrics.elidedText(time, Qt::ElideRight, timeRect.width()));
        }
        painter->setPen(QColor(0xe0, 0xe0, 0xe0));
        painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
        painter->restore();
    }

private:
    static constexpr int kPad = 4;
    static constexpr int kIndent = 40;

    // Undoes the joining in StatusesView::show(): "Poslato\n05.03.2024 14:07" gives title and
    // time, and text without a line break is all title.
    static std::pair<QString, QString> parts(const QModelIndex& index)
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const qsizetype cut = text.indexOf(u'\n');
        return cut < 0 ? std::pair{text, QString()} : std::pair{text.left(cut), text.mid(cut + 1)};
    }
    static QFont itemFont(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        // Just the newest line has a font of its own; the others have no FontRole value and take
        // the list's font.
        const QVariant font = index.data(Qt::FontRole);
        return font.isValid() ? qvariant_cast<QFont>(font) : option.font;
    }
};

// The content of "Statusi dokumenta": the lines newest first, the loading and failure notices.
class StatusesView : public QWidget
{
public:
    // 600 wide and 60 % of the screen's height, at most 390: a long history scrolls in its list.
    // Over a window too narrow for 600 it takes the width its dialog has there, the titles cut with
    // an ellipsis, rather than stand out of the dialog.
    explicit StatusesView(const QWidget* context)
        : m_wanted(zuvDialogSize(context, ZuvDialogSizeRule{.heightShare = 0.6, .maxHeight = 390}, QSizeF(600, 390)).toSize())
    {
        setObjectName(QStringLiteral("zevaStatuses"));
        setFixedHeight(m_wanted.height());
        // The wanted width is a size hint and not a minimum, so the dialog can squeeze the view
        // down to 240 pixels.
        setMinimumWidth(std::min(m_wanted.width(), kLeastWidth));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* v = new QVBoxLayout(this);
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar);
        m_progress->setObjectName(QStringLiteral("zevaStatusesProgress"));
        v->addWidget(m_progress);
        m_notice = new QLabel;
        m_notice->setObjectName(QStringLiteral("zevaStatusesNotice"));
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setWordWrap(true);
        v->addWidget(m_notice);
        m_list = new QListWidget;
        m_list->setObjectName(QStringLiteral("zevaStatusHistory"));
        // setItemDelegate() does not take ownership, so the list is made the delegate's parent to
        // delete it.
        m_list->setItemDelegate(new StatusLineDelegate(m_list));
        // Without lines the list's place says why: it loads, it could not, or there is none.
        m_empty = new QLabel;
        m_empty->setObjectName(QStringLiteral("zevaStatusesEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        m_empty->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_place = new QStackedWidget;
        m_place->addWidget(m_list);
        m_place->addWidget(m_empty);
        v->addWidget(m_place, 1);
    }
    // Fills the view and can be called again with newer lines. It hides QWidget::show() by name
    // and does not make the widget visible.
    void show(const QList<ZevaLocalStatus>& lines, bool loading, const QString& error)
    {
        m_list->clear();
        for (int i = 0; i < lines.size(); ++i) {
            auto* item = new QListWidgetItem(zuvIcon(ZuvIcon::Check), lines[i].title
                                             + (lines[i].timeText.isEmpty() ? QString() : QStringLiteral("\n") + lines[i].timeText));
            // The lines are expected newest first; index 0 is made bold without looking at its
            // time.
            if (i == 0) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            m_list->addItem(item);
        }
        QString notice;
        QString style;
        if (loading) {
            // The notice goes with lines on screen. An error with lines gives the orange text,
            // while an error without lines is told in the list's place further down, together with
            // its cause.
            notice = QStringLiteral("Prikazan je lokalni status. Učitavam istoriju sa WEB servera...");
        } else if (!lines.isEmpty() && !error.isEmpty()) {
            notice = QStringLiteral("WEB istorija trenutno nije dostupna. Prikazan je lokalni status.");
            style = QStringLiteral("color: #e65100;");
        }
        m_notice->setText(notice);
        m_notice->setStyleSheet(style);
        m_notice->setVisible(!notice.isEmpty());
        m_progress->setRunning(loading);
        m_empty->setText(loading            ? QStringLiteral("Učitavanje istorije statusa...")
                         : error.isEmpty()  ? QStringLiteral("Nema sačuvanih statusa za ovaj dokument.")
                                            : QStringLiteral("Ne mogu da učitam statuse sa WEB servera:\n") + error);
        // The cast gives both branches the common type QWidget*, which the conditional operator
        // needs here.
        m_place->setCurrentWidget(lines.isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    }
    QSize sizeHint() const override { return m_wanted; }

private:
    static constexpr int kLeastWidth = 240;
    QSize m_wanted;
    ZuvBusyIndicator* m_progress;
    QLabel* m_notice;
    QListWidget* m_list;
    QLabel* m_empty;
    QStackedWidget* m_place;
};

} // namespace

ZevaDetailStatuses::ZevaDetailStatuses(ZevaDetailHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

QCoro::Task<void> ZevaDetailStatuses::show(bool forLinkedDespatch)
{
    // A second call during a run ends at once, without a second dialog.
    if (m_loading)
        co_return;
    // The object can be destroyed while the coroutine waits. The guard lives in the coroutine's
    // frame, so it can still be asked afterwards, when touching a member would not be allowed.
    QPointer<ZevaDetailStatuses> self(this);
    m_loading = true;
    m_host.redraw();
    QList<ZevaLocalStatus> lines;
    try {
        QFuture<QList<ZevaLocalStatus>> local = loadZevaLocalStatusHistory(m_host.detail(), m_host.params().firmId, m_host.params().posGod, m_host.params().id,
                                                                          forLinkedDespatch, m_host.params().statusRaw);
        lines = co_await zeva::awaited(std::move(local));
    } catch (const std::exception&) {
        // No replica: the detail in view and the server tell the history.
    }
    if (!self)
        co_return;
    // Decided before the fallback fills lines. Asked afterwards, any line from the detail would
    // keep the server from being called.
    const bool askServer = lines.isEmpty();
    if (askServer)
        lines = zevaStatusHistory::fromDetail(m_host.detail(), forLinkedDespatch);
    const QString title = QStringLiteral("Statusi dokumenta\n") + zevaStatusHistory::documentTitle(m_host.detail(), forLinkedDespatch);
    QPointer<StatusesView> view;
    QWidget* over = m_host.hostWidget();
    // The builder stores the content through a reference to view, which is a local of this
    // coroutine and stays valid across its waits. The QPointer turns null when the dialog deletes
    // the content.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(over, [title, &view, lines, askServer, over](ZuvDialogSurface*) -> QWidget* {
        auto* d = new ZuvConfirmDialog();
        d->setTitle(title);
        auto* content = new StatusesView(over);
        content->show(lines, askServer, {});
        view = content;
        d->setContent(content);
        d->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        d->setKeyboardActions(true);
        return d;
    });
    if (askServer) {
        QString error;
        QList<ZevaLocalStatus> fresh;
        try {
            const ZevaDetailApi api(m_host.params().server, m_host.session().bearerToken());
            const server::ApiQuery query = zevaDocumentQuery(m_host.params());
            auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-detail"), query));
            const ZevaHttpReply answer = co_await getReply;
            if (!self)
                co_return;
            // Only a reply for this box and environment replaces the detail and its copy.
            const ZevaReplyOutcome outcome = reply::detailReply(answer.status, answer.body, m_host.params().box, m_host.params().eserv);
            // Thrown inside the try, so a refused reply ends in the same catch as a failed request
            // and reaches the user as error text.
            if (!outcome.ok())
                throw AppError(outcome.error);
            m_host.setDetail(outcome.reply);
            zevaDetailFiles::writeDetailCache(m_host.identity(), outcome.reply);
            fresh = zevaStatusHistory::fromDetail(outcome.reply, forLinkedDespatch);
        } catch (const std::exception& e) {
            error = zeva::failureText(e);
        }
        if (!self)
            co_return;
        // After a failure, or a reply without statuses, the lines already on screen stay and the
        // error is shown with them.
        if (!fresh.isEmpty())
            lines = fresh;
        // The user may have closed the dialog during the request. The reply has then still updated
        // the host's detail, and just the drawing is skipped.
        if (view)
            view->show(lines, false, error);
        m_loading = false;
        m_host.redraw();
    }
    co_await zuvDialogResult(surface);
    // m_loading is still set here when the local replica had the lines and the server was not
    // asked; the flag then lasts until the dialog closes. The server path has cleared it above.
    if (self && m_loading) {
        m_loading = false;
        m_host.redraw();
    }
}

} // namespace zuv
