/*
 * Lets the user pick a firm and work with the documents in its shared container: list, add, open,
 * save, rename and delete. KontejnerPage loads the firms, holds the chosen firm, sort and search,
 * and hands them to KontejnerDocumentsPanel, which keeps the rows and talks to the server. Both
 * change their state first and then call redraw, which picks what to show from that state. Server
 * calls and dialogs are coroutines, and a widget may be destroyed while one waits, so members are
 * touched after a wait only once a QPointer has shown that the widget still lives.
 */
#include "tools/kontejner_page.h"

#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_elided_label.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "platform/zuv_desktop_services.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorofuture.h>

#include <algorithm>

#include <unistd.h>

namespace zuv {

namespace {

// Both the height given to each list item and the unit of the scroll and page arithmetic, so the
// two cannot drift apart.
constexpr int kRowHeight = 72;

// The desktop of the panel's window, or nothing (the system's dialogs and programs).
KontejnerDocumentsDesktop desktopOf(const QWidget* panel)
{
    // The returned copy may hold empty functions. Callers test each one before use and fall back
    // to the system's own dialog or program.
    const auto* given = ZuvServices::find<KontejnerDocumentsDesktop>(panel);
    return given ? *given : KontejnerDocumentsDesktop{};
}

QString valueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // Numbers go through qint64 so that a size like 1234567 keeps all its digits instead of
    // turning into 1.23457e+06. It also makes a firm_id sent as 12 equal to one sent as "12".
    // Fractions are cut off.
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, a missing key, an array and an object all read as empty text.
    return {};
}

QString failure(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

bool endsWithAny(const QString& name, std::initializer_list<const char*> endings)
{
    // Only the name is lower-cased, so the endings passed in must be lower-case already.
    const QString lower = name.toLower();
    return std::any_of(endings.begin(), endings.end(), [&](const char* e) { return lower.endsWith(QLatin1String(e)); });
}

// The folders this process made for local copies; they go when the program ends.
QSet<QString>& madeFolders()
{
    static QSet<QString> folders;
    return folders;
}

void removeLocalCopies()
{
    // Removes the firm folders that kontejnerLocalFolder registered, with all they contain. The
    // ARVEN and Kontejner folders above them stay.
    for (const QString& folder : std::as_const(madeFolders()))
        QDir(folder).removeRecursively();
    madeFolders().clear();
}

// A folder only this user may enter: made when missing, refused when it is a link or belongs to
// someone else (the temporary folder is shared).
void userOnlyFolder(const QString& path)
{
    const QFileInfo info(path);
    // The link test comes first and on its own: exists() follows a link, so a link with no target
    // looks like a missing path.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        throw AppError(QStringLiteral("Privremeni folder nije ispravan: ") + path);
    // mkdir makes one level and fails when the parent is missing, so callers go from the outermost
    // folder inwards.
    if (!info.exists() && !QDir().mkdir(path))
        throw AppError(QStringLiteral("Privremeni folder nije napravljen: ") + path);
    // A new QFileInfo is needed here, because info may hold what it read before the folder was
    // made.
    if (QFileInfo(path).ownerId() != uint(::getuid()))
        throw AppError(QStringLiteral("Privremeni folder pripada drugom korisniku: ") + path);
    // Set on a folder that was already there too. The mode mkdir gives depends on the user's
    // umask.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QLabel* centred(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The page of the area while it loads: the circle in its middle; it turns only while shown.
ZuvBusyPage* busyPage(QWidget* parent, const QString& name)
{
    auto* page = new ZuvBusyPage(parent);
    page->indicator()->setObjectName(name);
    page->indicator()->setIndicatorSize(36);
    page->start();
    return page;
}

// A question of the panel in the keyboard form of the alert dialog: the content above, the
// actions in their order; the result is what the pressed action closes with.
// The dialog filled by `fill`, which is told the room the dialog has in its window.
QCoro::Task<QVariant> askWithRoom(QWidget* context, QString name, QString title, std::function<void(ZuvConfirmDialog*, QSize room)> fill)
{
    // The parameters are taken by value, so they live in the coroutine's frame. A reference to a
    // caller's temporary would dangle once the coroutine waits for the answer.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface* s) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(name);
        dialog->setTitle(title);
        dialog->setKeyboardActions(true);
        // Esc leaves the dialog without an answer also while its text field has the keys.
        QPointer<ZuvConfirmDialog> leaving(dialog);
        dialog->setOnEscape([leaving] {
            // An invalid QVariant means "no answer". Callers tell it from a given one with
            // isValid(), or read it as "no" through toBool().
            if (leaving)
                leaving->closeWith(QVariant());
        });
        fill(dialog, s->contentRoom());
        return dialog;
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(waiting);
    co_return answer;
}

QCoro::Task<QVariant> askWith(QWidget* context, QString name, QString title, std::function<void(ZuvConfirmDialog*)> fill)
{
    // Not a coroutine itself: it passes on the task of askWithRoom, with fill moved into a wrapper
    // that ignores the room.
    return askWithRoom(std::move(context), std::move(name), std::move(title), [fill = std::move(fill)](ZuvConfirmDialog* d, QSize) { fill(d); });
}

} // namespace

// ---- the rules ----

QString kontejnerSizeText(const QString& size)
{
    bool ok = false;
    qint64 n = size.trimmed().toLongLong(&ok);
    // A missing or unreadable size shows as "0 B".
    if (!ok)
        n = 0;
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" B");
    // Steps of 1024 with one decimal: 1536 gives "1.5 KB" and 2621440 gives "2.5 MB".
    if (n < 1048576)
        return QString::number(double(n) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(n) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QList<KontejnerFile> kontejnerVisibleRows(const QList<KontejnerFile>& rows, const QString& search, const QString& sortKey)
{
    const QString key = search.trimmed().toLower();
    QList<KontejnerFile> out;
    for (const KontejnerFile& r : rows) {
        // The search finds its text anywhere in the name, ignoring case and outer blanks. An empty
        // search keeps every row.
        if (key.isEmpty() || r.name.toLower().contains(key))
            out.append(r);
    }
    const bool byDate = sortKey == u"date";
    std::stable_sort(out.begin(), out.end(), [byDate](const KontejnerFile& a, const KontejnerFile& b) {
        // Newest first, compared as text, which is time order for a form such as 2026-04-01. Equal
        // dates fall through to the name, and any sort key but "date" uses the name alone.
        if (byDate && a.modified != b.modified)
            return a.modified > b.modified;
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

std::pair<QString, QString> kontejnerNameParts(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts a hidden name and not an extension, so ".env" is all base.
    // "a.tar.gz" splits into "a.tar" and ".gz". The extension keeps its dot, so joining the parts
    // gives the name back.
    if (dot >= 1)
        return {name.left(dot), name.mid(dot)};
    return {name, QString()};
}

QString kontejnerLocalName(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Path separators are not in the kept set, so the result adds no folder level when it is
        // joined to the local folder. The dot is kept, and with it the ending by which the system
        // picks a program. "Račun 1/2.pdf" becomes "Ra_un 1_2.pdf".
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.'
                          || u == u'_' || u == u' ' || u == u'-';
        if (!kept)
            c = u'_';
    }
    return out;
}

bool kontejnerIsTextFile(const QString& name)
{
    return endsWithAny(name, {".txt", ".log", ".csv", ".xml", ".json", ".html", ".htm"});
}

bool kontejnerIsImageFile(const QString& name)
{
    return endsWithAny(name, {".png", ".jpg", ".jpeg", ".bmp", ".webp", ".gif"});
}

bool kontejnerIsDocumentType(const QString& name)
{
    // openDocument hands these types to the system without asking. A name with another ending, or
    // with none, leads to a question first.
    return kontejnerIsTextFile(name) || kontejnerIsImageFile(name)
           || endsWithAny(name, {".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ods", ".odt", ".odp", ".ppt", ".pptx", ".rtf",
                                 ".tif", ".tiff"});
}

QString kontejnerLocalFolder(const QString& firmId)
{
    QString firm = firmId;
    for (QChar& c : firm) {
        const char16_t u = c.unicode();
        // Unlike in kontejnerLocalName a dot is replaced too, so an id of ".." becomes "__" and
        // still names a folder below Kontejner.
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-'))
            c = u'_';
    }
    // With an empty name the path would be the Kontejner folder itself, and the cleanup at the end
    // would take the copies of all firms.
    if (firm.isEmpty())
        firm = QStringLiteral("_");
    const QString arven = QDir(QDir::tempPath()).filePath(QStringLiteral("ARVEN"));
    const QString kontejner = QDir(arven).filePath(QStringLiteral("Kontejner"));
    const QString folder = QDir(kontejner).filePath(firm);
    // From the outside in: each level is checked before anything is made inside it.
    userOnlyFolder(arven);
    userOnlyFolder(kontejner);
    // Must be asked before userOnlyFolder, which creates the folder when it is missing.
    const bool fresh = !QFileInfo::exists(folder);
    userOnlyFolder(folder);
    // A folder left from an earlier run is registered as well, so its old copies also go when the
    // program ends.
    if (fresh || !madeFolders().contains(folder)) {
        // The initialiser of a static runs once, so the cleanup is added a single time however
        // many folders are asked for. Qt calls it while the application object is being destroyed.
        static const bool cleanupRegistered = (qAddPostRoutine(removeLocalCopies), true);
        (void)cleanupRegistered;
        madeFolders().insert(folder);
    }
    return folder;
}

// ---- the documents panel ----

KontejnerDocumentsPanel::KontejnerDocumentsPanel(server::ApiClient api, QString authorization, QWidget* parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_authorization(std::move(authorization))
{
    // The highlight in redraw selects the panel by this name, so the two must change together.
    setObjectName(QStringLiteral("kontejnerPanel"));
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    auto* headerRow = new QHBoxLayout;
    m_header = new QLabel(QStringLiteral("Lista dokumenata:"), this);
    m_header->setObjectName(QStringLiteral("kontejnerListaNaslov"));
    headerRow->addWidget(m_header, 1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("kontejnerOsvezi"));
    m_refresh->setIcon(zuvIcon(ZuvIcon::Refresh));
    m_refresh->setToolTip(QStringLiteral("Osveži"));
    // The coroutine starts at once and goes on by itself when the returned task is dropped, so
    // nothing has to wait for it here.
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    headerRow->addWidget(m_refresh);
    m_add = new QPushButton(QStringLiteral("Dodaj fajl"), this);
    m_add->setObjectName(QStringLiteral("kontejnerDodajFajl"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        const KontejnerDocumentsDesktop given = desktopOf(this);
        // A cancelled choice gives an empty list, which uploadFiles turns away.
        const QStringList paths = given.pickFiles ? given.pickFiles(this) : QFileDialog::getOpenFileNames(this);
        uploadFiles(paths);
    });
    headerRow->addWidget(m_add);
    column->addLayout(headerRow);

    m_area = new QStackedWidget(this);
    m_progress = busyPage(m_area, QStringLiteral("kontejnerUcitavanje"));
    m_area->addWidget(m_progress);
    m_message = centred(m_area, QStringLiteral("kontejnerPoruka"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_area->addWidget(m_message);
    m_list = new QListWidget(m_area);
    m_list->setObjectName(QStringLiteral("kontejnerLista"));
    // The chosen row is kept by name in m_selected and painted by redrawRows, so the list's own
    // selection is switched off.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Keys arrive at the list and wheel turns at its viewport, so eventFilter has to watch both.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_area->addWidget(m_list);
    column->addWidget(m_area, 1);
    redraw();
}

KontejnerDocumentsPanel::~KontejnerDocumentsPanel()
{
    // Every download is given this flag and may still be running when the panel goes. Setting it
    // tells them that they are no longer wanted.
    m_downloadAbort->store(true);
}

void KontejnerDocumentsPanel::setFirm(const QString& firmId)
{
    // KontejnerPage::redraw calls this each time, also when just the sort or the search changed.
    // Without the early return every such change would fetch the list again.
    if (firmId == m_firmId)
        return;
    m_firmId = firmId;
    // The old firm's rows and choice go before the new list arrives, so they cannot be taken for
    // the new firm's.
    m_rows.clear();
    m_selected.reset();
    load();
}

void KontejnerDocumentsPanel::setView(const QString& sortKey, const QString& search)
{
    // Works on the rows already fetched, with no request to the server.
    m_sortKey = sortKey;
    m_search = search;
    redraw();
}

QList<KontejnerFile> KontejnerDocumentsPanel::visibleRows() const
{
    return kontejnerVisibleRows(m_rows, m_search, m_sortKey);
}

void KontejnerDocumentsPanel::notice(const QString& text)
{
    zuvShowTransientMessage(this, text);
}

QCoro::Task<void> KontejnerDocumentsPanel::load()
{
    QPointer<KontejnerDocumentsPanel> self(this);
    // A reply for a firm that is no longer chosen is dropped.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    redraw();
    QString error;
    try {
        QFuture<QList<QJsonObject>> listing = m_api.containerList(m_firmId, m_authorization);
        const QList<QJsonObject> reply = co_await listing;
        // The order matters: generation may be compared with the member only while the panel
        // lives. A reply that has been overtaken leaves m_loading alone, since the newer load()
        // still needs it and will clear it.
        if (!self || generation != m_generation)
            co_return;
        m_rows.clear();
        for (const QJsonObject& o : reply)
            m_rows.append({valueText(o.value(QStringLiteral("name"))), valueText(o.value(QStringLiteral("size"))),
                           valueText(o.value(QStringLiteral("modified")))});
        // The choice is a name, not an index, so it survives a reload in any order and is dropped
        // when its file is gone.
        if (m_selected && std::none_of(m_rows.begin(), m_rows.end(), [this](const KontejnerFile& f) { return f.name == *m_selected; }))
            m_selected.reset();
    } catch (const std::exception& e) {
        // Kept in a local, because the panel may be gone by now. It reaches m_error after the
        // check below.
        error = failure(e);
    }
    // Repeated for the failure path: a late error of an earlier firm must not cover the list of
    // the present one.
    if (!self || generation != m_generation)
        co_return;
    m_error = error;
    m_loading = false;
    redraw();
}

QCoro::Task<void> KontejnerDocumentsPanel::uploadFiles(QStringList paths)
{
    QPointer<KontejnerDocumentsPanel> self(this);
    QStringList kept;
    for (const QString& p : paths) {
        if (!p.trimmed().isEmpty())
            kept << p;
    }
    // Cleared before the early return, so that the highlight also goes when the drop held nothing
    // to send.
    m_dragging = false;
    if (kept.isEmpty() || m_loading) {
        redraw();
        co_return;
    }
    m_loading = true;
    m_error.clear();
    redraw();
    QString error;
    try {
        // The files go one after another. The first failure ends the loop, and the files sent
        // before it stay on the server.
        for (const QString& path : kept) {
            QFuture<QJsonObject> sending = m_api.containerUpload(path, m_firmId, m_authorization);
            co_await sending;
            // result() rethrows an exception stored in the future, which brings a failed transfer
            // to the catch.
            sending.result();
            if (!self)
                co_return;
        }
    } catch (const std::exception& e) {
        error = QStringLiteral("Slanje fajla nije uspelo: ") + failure(e);
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        m_error = error;
        // On this path the flag is cleared by hand. After a success load() takes it over and
        // clears it when the new list is in.
        m_loading = false;
        redraw();
        co_return;
    }
    QCoro::Task<void> reloading = load();
    co_await std::move(reloading);
    if (!self)
        co_return;
    notice(kept.size() == 1 ? QStringLiteral("Fajl je dodat u Zajednička dokumenta.")
                            : QStringLiteral("Dodato je %1 fajlova u Zajednička dokumenta.").arg(kept.size()));
}

QCoro::Task<QString> KontejnerDocumentsPanel::downloadToTemporaryFile(QString name)
{
    // A refused folder throws here, and the exception reaches openDocument when it awaits the
    // task.
    const QString path = QDir(kontejnerLocalFolder(m_firmId)).filePath(kontejnerLocalName(name));
    QFuture<qint64> fetching = m_api.containerDownloadToFile(m_firmId, name, m_authorization, path, m_downloadAbort);
    co_await fetching;
    fetching.result();
    // From the wait on, the body uses locals alone, so it needs no check of the panel. The caller
    // makes that check.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    co_return path;
}

QCoro::Task<void> KontejnerDocumentsPanel::showText(QString name, QString path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() returns a proxy, and the conversion to QString does the work. The text must
    // therefore be stored before hasError() is asked, or no error would have been seen yet.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    QCoro::Task<QVariant> showing = askWithRoom(this, QStringLiteral("kontejnerTekst"), name, [text](ZuvConfirmDialog* dialog, QSize room) {
        auto* view = new QPlainTextEdit;
        view->setObjectName(QStringLiteral("kontejnerTekstSadrzaj"));
        view->setReadOnly(true);
        view->setPlainText(text);
        // Monospaced, 13 where the program's text is 14.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(zuvDesignFont(dialog->font(), 13).pointSizeF());
        view->setFont(mono);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        const QSize wanted(int(responsiveDialogWidth(view, 900)), int(responsiveDialogHeight(view, 560)));
        view->setFixedSize(wanted);
        dialog->setContent(view);
        dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Text, true);
        // In a smaller window the text takes what the title, the margins and "Zatvori" leave.
        const QSize chrome = dialog->sizeHint() - wanted;
        // With 800x500 of room, 900x560 wanted and 48x120 taken by the rest, the text gets
        // 752x380. The lower bound keeps the size usable, and above zero, in a very small window.
        view->setFixedSize(wanted.boundedTo(room - chrome).expandedTo(QSize(160, 80)));
    });
    co_await std::move(showing);
}

namespace {

// The picture fitted into its space, zoomed by the wheel from a quarter to eight times and moved
// by dragging.
class KontejnerImageView : public QGraphicsView
{
public:
    explicit KontejnerImageView(const QPixmap& picture, QWidget* parent = nullptr)
        : QGraphicsView(parent)
    {
        setObjectName(QStringLiteral("kontejnerSlikaPrikaz"));
        // setScene does not take ownership, so the view is made the scene's parent in order to
        // delete it.
        auto* scene = new QGraphicsScene(this);
        scene->addPixmap(picture);
        setScene(scene);
        setDragMode(QGraphicsView::ScrollHandDrag);
        // The point under the pointer stays in place while the wheel changes the scale.
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    }
    double zoom() const { return m_zoom; }

protected:
    void showEvent(QShowEvent* event) override
    {
        QGraphicsView::showEvent(event);
        // Done on showing and not in the constructor, because the view has its laid-out size only
        // by then.
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        m_fit = transform().m11();
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // 0.8 is 1/1.25, so one step in and one step out cancel each other, except at the limits.
        const double wanted = std::clamp(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8), 0.25, 8.0);
        // scale() multiplies the present transformation, so it is given the change and not the
        // total. From 7.5 a step in would reach 9.375, is held at 8, and gives a factor of about
        // 1.07.
        const double factor = wanted / m_zoom;
        m_zoom = wanted;
        scale(factor, factor);
        // The base class is not called, as it would scroll the picture as well. Accepting the
        // event keeps it from the parent widgets.
        event->accept();
    }

private:
    double m_zoom = 1.0; // relative to the fitted size
    double m_fit = 1.0;
};

} // namespace

QCoro::Task<void> KontejnerDocumentsPanel::showImage(QString name, QString path)
{
    const QPixmap picture(path);
    // Thrown for openDocument, whose catch shows it as a notice.
    if (picture.isNull())
        throw AppError(QStringLiteral("Slika nije ispravna."));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface* s) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("kontejnerSlika"));
        box->setProperty("zuvDialogCard", true);
        box->setAutoFillBackground(true);
        box->setFrameShape(QFrame::StyledPanel);
        const QSize room = s->contentRoom();
        const int width = int(responsiveDialogWidth(s, 1100));
        const int height = int(responsiveDialogHeight(s, 750));
        // The box shrinks with the window but not below 320x240: with a room 500 wide it is 500,
        // with a room 200 wide it is 320.
        box->setFixedSize(std::min(width, std::max(320, room.width())), std::min(height, std::max(240, room.height())));
        auto* column = new QVBoxLayout(box);
        auto* top = new QHBoxLayout;
        // The bold tag makes the label rich text, so the name is escaped. Otherwise a "<" in a
        // file name would be read as markup.
        auto* title = new QLabel(QStringLiteral("<b>") + name.toHtmlEscaped() + QStringLiteral("</b>"), box);
        top->addWidget(title, 1);
        auto* close = new QToolButton(box);
        close->setObjectName(QStringLiteral("kontejnerSlikaZatvori"));
        zuvSetIconOnly(close, ZuvIcon::Close, QStringLiteral("Zatvori"));
        QPointer<ZuvDialogSurface> target(s);
        QObject::connect(close, &QToolButton::clicked, box, [target] {
            if (target)
                target->finish();
        });
        top->addWidget(close);
        column->addLayout(top);
        auto* line = new QFrame(box);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        column->addWidget(new KontejnerImageView(picture, box), 1);
        return box;
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    // The answer has no meaning here. The wait keeps openDocument, and with it m_loading, going
    // until the picture is closed.
    co_await std::move(waiting);
}

QCoro::Task<void> KontejnerDocumentsPanel::openDocument(QString name)
{
    QPointer<KontejnerDocumentsPanel> self(this);
    if (m_loading)
        co_return;
    // Stays set through the download and for as long as a text or picture dialog is open. The
    // panel shows its busy page meanwhile and refuses a second document.
    m_loading = true;
    redraw();
    QString problem;
    try {
        QCoro::Task<QString> fetching = downloadToTemporaryFile(name);
        const QString path = co_await std::move(fetching);
        // showText and showImage use the panel as the parent of their dialog, so it must be known
        // to live before they are called.
        if (!self)
            co_return;
        if (kontejnerIsTextFile(name)) {
            QCoro::Task<void> showing = showText(name, path);
            co_await std::move(showing);
        } else if (kontejnerIsImageFile(name)) {
            QCoro::Task<void> showing = showImage(name, path);
            co_await std::move(showing);
        } else {
            bool open = kontejnerIsDocumentType(name);
            if (!open) {
                // A program or script from the shared folder runs only when the user says so.
                QCoro::Task<QVariant> asking = askWith(this, QStringLiteral("kontejnerOtvaranje"), QStringLiteral("Otvaranje fajla"),
                                                       [name](ZuvConfirmDialog* dialog) {
                                                           dialog->setText(QStringLiteral("Fajl „") + name
                                                                           + QStringLiteral("“ nije dokument. Otvoriti ga programom sistema?"));
                                                           dialog->addCloseAction(QStringLiteral("Ne"), false,
                                                                                  ZuvConfirmDialog::ActionStyle::Text, true);
                                                           dialog->addCloseAction(QStringLiteral("Da"), true,
                                                                                  ZuvConfirmDialog::ActionStyle::Filled);
                                                       });
                const QVariant answer = co_await std::move(asking);
                // Esc and "Ne" both read as false, so the file opens on "Da" alone.
                open = answer.toBool();
            }
            // The question may have stood open for long, and desktopOf needs a living panel.
            if (!self)
                co_return;
            if (open) {
                QString message;
                const KontejnerDocumentsDesktop given = desktopOf(this);
                const bool opened = given.openWithSystem ? given.openWithSystem(path, &message) : desktop::openFile(path);
                // The message stays empty when the system's own opener was used or the given one
                // had nothing to say. The general reason is shown then.
                if (!opened)
                    notice(QStringLiteral("Dokument nije otvoren: ")
                           + (message.isEmpty() ? QStringLiteral("sistem nema program za ovu vrstu fajla.") : message));
            }
        }
    } catch (const std::exception& e) {
        // Catches a refused local folder, a failed download and a broken picture alike. The text
        // is shown after the busy state has ended.
        problem = QStringLiteral("Otvaranje dokumenta nije uspelo: ") + failure(e);
    }
    if (!self)
        co_return;
    m_loading = false;
    redraw();
    if (!problem.isEmpty())
        notice(problem);
}

QCoro::Task<void> KontejnerDocumentsPanel::download(QString name)
{
    QPointer<KontejnerDocumentsPanel> self(this);
    const KontejnerDocumentsDesktop given = desktopOf(this);
    // A blank path means that the user left the dialog.
    const QString path = given.saveLocation ? given.saveLocation(this, name) : zuvAskSaveFileName(this, QString(), name, QString());
    if (path.trimmed().isEmpty())
        co_return;
    QString text;
    try {
        // m_loading is not set here, so the list stays in use while the file is being fetched.
        QFuture<qint64> fetching = m_api.containerDownloadToFile(m_firmId, name, m_authorization, path, m_downloadAbort);
        co_await fetching;
        fetching.result();
        text = QStringLiteral("Fajl je sačuvan: ") + path;
    } catch (const std::exception& e) {
        text = QStringLiteral("Preuzimanje nije uspelo: ") + failure(e);
    }
    // The saving itself does not depend on the panel. What needs it is the notice.
    if (self)
        notice(text);
}

QCoro::Task<void> KontejnerDocumentsPanel::rename(QString name)
{
    QPointer<KontejnerDocumentsPanel> self(this);
    const auto [base, extension] = kontejnerNameParts(name);
    QCoro::Task<QVariant> asking = askWith(this, QStringLiteral("kontejnerPromenaNaziva"), QStringLiteral("Promena naziva fajla"),
                                           [base, extension](ZuvConfirmDialog* dialog) {
                                               auto* content = new QWidget;
                                               auto* column = new QVBoxLayout(content);
                                               column->addWidget(new QLabel(QStringLiteral("Novi naziv"), content));
                                               auto* row = new QHBoxLayout;
                                               auto* input = new QLineEdit(base, content);
                                               input->setObjectName(QStringLiteral("kontejnerNoviNaziv"));
                                               input->setMinimumWidth(int(responsiveDialogWidth(input, 320)));
                                               row->addWidget(input, 1);
                                               // The extension is shown beside the input as a fixed
                                               // label, so the user edits the base alone.
                                               row->addWidget(new QLabel(extension, content));
                                               column->addLayout(row);
                                               column->addWidget(new QLabel(QStringLiteral("Ekstenzija se zadržava automatski."), content));
                                               dialog->setContent(content);
                                               // Gives an invalid QVariant, as Esc does. A name
                                               // that was cleared and saved comes back as a valid
                                               // empty text and gets its own notice.
                                               dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
                                               QPushButton* save = dialog->addAction(QStringLiteral("Sačuvaj"),
                                                                                     ZuvConfirmDialog::ActionStyle::Filled);
                                               QPointer<ZuvConfirmDialog> target(dialog);
                                               // The text is read when the action is pressed. A
                                               // close action takes its value while the dialog is
                                               // being built, which would be too early here.
                                               const auto give = [target, input] {
                                                   if (target)
                                                       target->closeWith(input->text().trimmed());
                                               };
                                               QObject::connect(save, &QPushButton::clicked, dialog, give);
                                               // Enter in the name saves, as "Sačuvaj" does.
                                               QObject::connect(input, &QLineEdit::returnPressed, dialog, give);
                                               dialog->setInitialFocus(input);
                                           });
    const QVariant answer = co_await std::move(asking);
    if (!self || !answer.isValid())
        co_return;
    const QString typed = answer.toString();
    if (typed.isEmpty()) {
        notice(QStringLiteral("Naziv fajla ne sme biti prazan."));
        co_return;
    }
    // The characters that Windows does not allow in file names. The shared files may be saved on
    // such a system too.
    const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    if (std::any_of(typed.begin(), typed.end(), [&](QChar c) { return forbidden.contains(c); })) {
        notice(QStringLiteral("Naziv fajla ne sme sadržati: \\ / : * ? \" < > |"));
        co_return;
    }
    // For "izvestaj.pdf" a typed "plan" gives "plan.pdf". An unchanged name ends below without a
    // request.
    const QString newName = typed + extension;
    if (newName == name)
        co_return;
    try {
        QFuture<void> renaming = m_api.containerRename(m_firmId, newName, name, m_authorization);
        co_await renaming;
        // The future has finished, so this does not block. It rethrows a stored exception, as
        // result() does for futures with a value.
        renaming.waitForFinished();
    } catch (const std::exception& e) {
        if (self)
            notice(QStringLiteral("Promena naziva nije uspela: ") + failure(e));
        co_return;
    }
    if (!self)
        co_return;
    // Set before the reload, because load() keeps the choice only when its name is in the new
    // list. The old name would be dropped there.
    m_selected = newName;
    QCoro::Task<void> reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<void> KontejnerDocumentsPanel::remove(QString name)
{
    QPointer<KontejnerDocumentsPanel> self(this);
    QCoro::Task<QVariant> asking = askWith(this, QStringLiteral("kontejnerBrisanje"), QStringLiteral("Brisanje iz kontejnera"),
                                           [name](ZuvConfirmDialog* dialog) {
                                               dialog->setText(QStringLiteral("Obrisati fajl?\n\n") + name);
                                               dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text, true);
                                               dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled);
                                           });
    const QVariant answer = co_await std::move(asking);
    // Closing the dialog with Esc gives an invalid answer, which reads as false and deletes
    // nothing.
    if (!self || !answer.toBool())
        co_return;
    try {
        QFuture<void> deleting = m_api.containerDelete(m_firmId, name, m_authorization);
        co_await deleting;
        deleting.waitForFinished();
    } catch (const std::exception& e) {
        if (self) {
            // Unlike a failed rename, this text takes the place of the list until the next load()
            // clears it.
            m_error = QStringLiteral("Brisanje nije uspelo: ") + failure(e);
            redraw();
        }
        co_return;
    }
    if (!self)
        co_return;
    QCoro::Task<void> reloading = load();
    co_await std::move(reloading);
}

// ---- selection and keys ----

int KontejnerDocumentsPanel::selectedVisibleIndex() const
{
    if (!m_selected)
        return -1;
    const QList<KontejnerFile> shown = visibleRows();
    for (int i = 0; i < shown.size(); ++i) {
        if (shown[i].name == *m_selected)
            return i;
    }
    // Also the result when the chosen file is hidden by the search. The choice itself is kept and
    // shows again when the search ends.
    return -1;
}

void KontejnerDocumentsPanel::selectVisibleIndex(int index)
{
    const QList<KontejnerFile> shown = visibleRows();
    // std::clamp needs a lower bound that is not above the upper one, and with no rows the upper
    // one would be -1.
    if (shown.isEmpty())
        return;
    // Callers may overshoot: with 10 rows, 12 becomes 9 and -3 becomes 0.
    index = std::clamp(index, 0, int(shown.size()) - 1);
    m_selected = shown[index].name;
    // The keys are caught on the list, so it takes the focus after a click as well.
    m_list->setFocus();
    redrawRows();
    // The least scroll that shows the row, every row 72 high.
    QScrollBar* bar = m_list->verticalScrollBar();
    const int visible = m_list->viewport()->height();
    // In a viewport 300 high at scroll 0, row 5 spans 360 to 432, so the scroll goes to 132. A row
    // already in full view leaves it unchanged.
    const int top = index * kRowHeight;
    int value = bar->value();
    if (top < value)
        value = top;
    else if (top + kRowHeight > value + visible)
        value = top + kRowHeight - visible;
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}

void KontejnerDocumentsPanel::moveVisibleSelection(int step)
{
    const int current = selectedVisibleIndex();
    // With nothing chosen either direction starts at the first row. Steps past an end are held by
    // selectVisibleIndex.
    selectVisibleIndex(current < 0 ? 0 : current + step);
}

bool KontejnerDocumentsPanel::handleKey(QKeyEvent* event)
{
    const QList<KontejnerFile> shown = visibleRows();
    // Returning false leaves the key to the list's usual handling. True means that it has been
    // used up.
    if (shown.isEmpty())
        return false;
    const int current = selectedVisibleIndex();
    const int last = int(shown.size()) - 1;
    const int visible = m_list->viewport()->height();
    // Counts the whole rows in view, so 300 pixels give a page of 4. It is at least 1, so that the
    // keys still move in a very low window, and 8 when the viewport has no height.
    const int page = visible > 0 ? std::clamp(visible / kRowHeight, 1, 200) : 8;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Down:
        moveVisibleSelection(1);
        return true;
    case Qt::Key_Up:
        moveVisibleSelection(-1);
        return true;
    case Qt::Key_PageDown:
        // Ctrl goes to the last row. Without it a first press with nothing chosen takes the first
        // row, and later ones move a page.
        selectVisibleIndex(ctrl ? last : current < 0 ? 0 : current + page);
        return true;
    case Qt::Key_PageUp:
        selectVisibleIndex(ctrl || current < 0 ? 0 : current - page);
        return true;
    case Qt::Key_Home:
        selectVisibleIndex(0);
        return true;
    case Qt::Key_End:
        selectVisibleIndex(last);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current >= 0 && !event->isAutoRepeat())
            openDocument(shown[current].name);
        // Used up even when no row is chosen, so Enter does not go on to other handlers.
        return true;
    default:
        return false;
    }
}

bool KontejnerDocumentsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Held keys repeat nothing.
        if (key->isAutoRepeat())
            return !visibleRows().isEmpty();
        // Stops the event here, or the list would also move its own current item and scroll by
        // itself.
        if (handleKey(key))
            return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Over a row the wheel moves the choice by one instead of scrolling. Over the empty space
        // below the rows there is no item, and the list handles the wheel itself.
        if (m_list->itemAt(wheel->position().toPoint())) {
            moveVisibleSelection(wheel->angleDelta().y() < 0 ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- dragging files in ----

void KontejnerDocumentsPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only after the enter event has been accepted, so this also turns files
    // away while the panel is busy.
    if (event->mimeData()->hasUrls() && !m_loading) {
        m_dragging = true;
        redraw();
        event->acceptProposedAction();
    }
}

void KontejnerDocumentsPanel::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dragging = false;
    redraw();
}

void KontejnerDocumentsPanel::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Links to web pages and the like have no local path and are skipped.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    // Called with an empty list too: no leave event follows a drop, and uploadFiles is what takes
    // the highlight away.
    uploadFiles(paths);
}

// ---- drawing ----

void KontejnerDocumentsPanel::redraw()
{
    m_header->setText(m_dragging ? QStringLiteral("<b>Pustite fajlove ovde za dodavanje.</b>") : QStringLiteral("Lista dokumenata:"));
    // The rule names the panel, so that the frame is not drawn around each widget inside it.
    setStyleSheet(m_dragging ? QStringLiteral("#kontejnerPanel { background: #e3f2fd; border: 2px solid #1976d2; }") : QString());
    m_refresh->setEnabled(!m_loading);
    m_add->setEnabled(!m_loading);
    // The states are tested by rank: loading covers an error, and an error covers the rows. Each
    // branch leaves at once, so one page is chosen.
    if (m_loading) {
        m_area->setCurrentWidget(m_progress);
        return;
    }
    if (!m_error.isEmpty()) {
        m_message->setText(m_error);
        m_area->setCurrentWidget(m_message);
        return;
    }
    // Tests the rows after the search, so a search that finds nothing shows this message too.
    if (visibleRows().isEmpty()) {
        m_message->setText(QStringLiteral("Kontejner je prazan."));
        m_area->setCurrentWidget(m_message);
        return;
    }
    redrawRows();
    m_area->setCurrentWidget(m_list);
}

void KontejnerDocumentsPanel::redrawRows()
{
    const QList<KontejnerFile> shown = visibleRows();
    // clear() loses the scroll position, so it is taken first and put back once the rows are
    // there.
    const int scroll = m_list->verticalScrollBar()->value();
    m_list->clear();
    for (int i = 0; i < shown.size(); ++i) {
        const KontejnerFile& f = shown[i];
        const bool selected = m_selected && *m_selected == f.name;
        auto* item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(0, kRowHeight));
        // The double-click handler finds the file by this name and not by its position.
        item->setData(Qt::UserRole, f.name);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("kontejnerRed"));
        row->setAutoFillBackground(true);
        row->setStyleSheet(selected ? QStringLiteral("#kontejnerRed { background: #1976d2; border-bottom: 1px solid #ddd; } QLabel { color: white; }")
                                    : QStringLiteral("#kontejnerRed { border-bottom: 1px solid #ddd; }"));
        auto* line = new QHBoxLayout(row);
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("kontejnerIkona"));
        // White on the chosen row's blue band, like its name.
        icon->setPixmap(zuvIcon(ZuvIcon::Description, selected ? QColor(Qt::white) : QColor()).pixmap(24, 24));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        // A long name is cut with an ellipsis (its tooltip whole), so that the row's buttons stay
        // inside a narrow window.
        auto* name = new ZuvElidedLabel(f.name, row);
        name->setObjectName(QStringLiteral("kontejnerNaziv"));
        QFont nameFont = name->font();
        nameFont.setBold(selected);
        name->setFont(nameFont);
        texts->addWidget(name);
        QString detail = kontejnerSizeText(f.size);
        if (!f.modified.isEmpty())
            detail += QStringLiteral("  |  ") + zuvDateTimeDisplay(f.modified);
        auto* info = new QLabel(detail, row);
        info->setObjectName(QStringLiteral("kontejnerDetalji"));
        texts->addWidget(info);
        line->addLayout(texts, 1);
        // f refers into the local list, which is gone when this function returns. The handlers
        // below need a copy of their own.
        const QString fileName = f.name;
        auto button = [&](const QString& text, const QString& objectName, auto action) {
            auto* b = new QPushButton(text, row);
            b->setObjectName(objectName);
            // A button that took the focus would draw the keys away from the list, where
            // eventFilter waits for them.
            b->setFocusPolicy(Qt::NoFocus);
            b->setVisible(!m_loading);
            // The action takes the name by value, so its coroutine keeps it even when a redraw
            // deletes this button and the handler's copy.
            connect(b, &QPushButton::clicked, this, [this, fileName, action] { (this->*action)(fileName); });
            line->addWidget(b);
        };
        button(QStringLiteral("Sačuvaj na računar"), QStringLiteral("kontejnerSacuvaj"), &KontejnerDocumentsPanel::download);
        button(QStringLiteral("Promeni naziv"), QStringLiteral("kontejnerPromeniNaziv"), &KontejnerDocumentsPanel::rename);
        button(QStringLiteral("Obriši"), QStringLiteral("kontejnerObrisi"), &KontejnerDocumentsPanel::remove);
        m_list->setItemWidget(item, row);
    }
    m_list->verticalScrollBar()->setValue(scroll);
    // This function runs on every redraw, and without the disconnect one click would be handled
    // once for each run so far. It cuts every connection from the list to the panel, so one made
    // elsewhere would be lost here. Event filters are not affected.
    QObject::disconnect(m_list, nullptr, this, nullptr);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = m_list->row(item);
        selectVisibleIndex(index);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Read before the choice changes: selectVisibleIndex rebuilds the rows and so deletes this
        // item.
        const QString name = item->data(Qt::UserRole).toString();
        selectVisibleIndex(m_list->row(item));
        openDocument(name);
    });
}

// ---- the page ----

KontejnerPage::KontejnerPage(QString centralUrl, QString authorization, QWidget* parent)
    : QWidget(parent)
    , m_api(std::move(centralUrl))
    , m_authorization(std::move(authorization))
{
    setObjectName(QStringLiteral("kontejnerPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_content = new QStackedWidget(this);
    m_progress = busyPage(m_content, QStringLiteral("kontejnerStranaUcitavanje"));
    m_content->addWidget(m_progress);
    m_message = centred(m_content, QStringLiteral("kontejnerStranaPoruka"));
    m_content->addWidget(m_message);
    m_main = new QWidget(m_content);
    auto* main = new QVBoxLayout(m_main);
    main->setContentsMargins(0, 0, 0, 0);
    auto* firmRow = new QHBoxLayout;
    // "Firma" with a building icon before it.
    auto* firmIcon = new QLabel(m_main);
    firmIcon->setObjectName(QStringLiteral("kontejnerFirmaIkona"));
    firmIcon->setPixmap(zuvIcon(ZuvIcon::Business).pixmap(20, 20));
    firmRow->addWidget(firmIcon);
    auto* firmLabel = new QLabel(QStringLiteral("Firma"), m_main);
    firmRow->addWidget(firmLabel);
    m_firmChoice = new ZuvElidedComboBox(m_main);
    m_firmChoice->setObjectName(QStringLiteral("kontejnerFirma"));
    // As wide as the row gives it; a firm's text is cut with an ellipsis in a narrow window.
    m_firmChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_firmChoice->setMinimumContentsLength(12);
    // activated comes from the user's choice and not from setCurrentIndex, so refilling the box in
    // redraw does not lead back here.
    connect(m_firmChoice, &QComboBox::activated, this, [this](int index) { selectFirmId(m_firmChoice->itemData(index).toString()); });
    firmRow->addWidget(m_firmChoice, 1);
    main->addLayout(firmRow);
    auto* headerRow = new QHBoxLayout;
    m_firmLine = new ZuvElidedLabel(QString(), m_main);
    m_firmLine->setObjectName(QStringLiteral("kontejnerDokumentiFirme"));
    headerRow->addWidget(m_firmLine, 1);
    headerRow->addWidget(new QLabel(QStringLiteral("Sort:"), m_main));
    m_sortChoice = new QComboBox(m_main);
    m_sortChoice->setObjectName(QStringLiteral("kontejnerSort"));
    m_sortChoice->addItem(QStringLiteral("Po nazivu"), QStringLiteral("name"));
    m_sortChoice->addItem(QStringLiteral("Po datumu"), QStringLiteral("date"));
    connect(m_sortChoice, &QComboBox::activated, this, [this](int index) {
        m_sortKey = m_sortChoice->itemData(index).toString();
        redraw();
    });
    headerRow->addWidget(m_sortChoice);
    m_searchButton = new QToolButton(m_main);
    m_searchButton->setObjectName(QStringLiteral("kontejnerPretraga"));
    m_searchButton->setIcon(zuvIcon(ZuvIcon::Search));
    connect(m_searchButton, &QToolButton::clicked, this, [this] { searchByName(); });
    headerRow->addWidget(m_searchButton);
    main->addLayout(headerRow);
    m_panelArea = new QStackedWidget(m_main);
    m_noFirm = centred(m_panelArea, QStringLiteral("kontejnerBezFirme"));
    m_noFirm->setText(QStringLiteral("Izaberite firmu."));
    m_panelArea->addWidget(m_noFirm);
    m_panel = new KontejnerDocumentsPanel(m_api, m_authorization, m_panelArea);
    m_panelArea->addWidget(m_panel);
    main->addWidget(m_panelArea, 1);
    m_content->addWidget(m_main);
    column->addWidget(m_content, 1);
    // No width of its own beyond what its parts need: the page fills the tools window, which may
    // be narrower than 760 (its rows cut long names instead).
    redraw();
    // Runs once control is back in the event loop, after the constructor has ended. With the page
    // as context the call is dropped if the page is deleted first.
    QTimer::singleShot(0, this, [this] { loadFirms(); });
}

QString KontejnerPage::selectedFirmId() const
{
    // Empty text stands for "no firm", which redraw tests for.
    return m_selected ? valueText(m_selected->value(QStringLiteral("firm_id"))) : QString();
}

QCoro::Task<void> KontejnerPage::loadFirms()
{
    QPointer<KontejnerPage> self(this);
    m_loading = true;
    m_error.clear();
    redraw();
    QString error;
    try {
        QFuture<QList<QJsonObject>> reading = m_api.containerFirms(m_authorization);
        const QList<QJsonObject> firms = co_await reading;
        if (!self)
            co_return;
        // Read before the reset below. The chosen firm is found again by id and replaced by its
        // new data, and the first firm takes over when it is gone or none was chosen.
        const QString was = selectedFirmId();
        m_firms = firms;
        m_selected.reset();
        for (const QJsonObject& f : m_firms) {
            if (!was.isEmpty() && valueText(f.value(QStringLiteral("firm_id"))) == was) {
                m_selected = f;
                break;
            }
        }
        if (!m_selected && !m_firms.isEmpty())
            m_selected = m_firms.first();
    } catch (const std::exception& e) {
        error = failure(e);
    }
    if (!self)
        co_return;
    m_error = error;
    m_loading = false;
    redraw();
}

void KontejnerPage::selectFirmId(const QString& firmId)
{
    for (const QJsonObject& f : m_firms) {
        if (valueText(f.value(QStringLiteral("firm_id"))) == firmId) {
            // redraw hands the new id to the panel, which then loads that firm's list. An id that
            // is not among the firms changes nothing.
            m_selected = f;
            redraw();
            return;
        }
    }
}

QCoro::Task<void> KontejnerPage::searchByName()
{
    QPointer<KontejnerPage> self(this);
    const QString current = m_search;
    QCoro::Task<QVariant> asking = askWith(this, QStringLiteral("kontejnerPretragaDijalog"), QStringLiteral("Pretraga po nazivu fajla"),
                                           [current](ZuvConfirmDialog* dialog) {
                                               // The label stands above the input, so it stays in sight
                                               // while the input holds the present search.
                                               auto* field = new QWidget;
                                               auto* rows = new QVBoxLayout(field);
                                               rows->setContentsMargins(0, 0, 0, 0);
                                               auto* label = new QLabel(QStringLiteral("Naziv ili deo naziva"), field);
                                               label->setObjectName(QStringLiteral("kontejnerPretragaOznaka"));
                                               auto* input = new QLineEdit(current, field);
                                               input->setObjectName(QStringLiteral("kontejnerPretragaTekst"));
                                               label->setBuddy(input);
                                               input->addAction(zuvIcon(ZuvIcon::Search),
                                                                QLineEdit::LeadingPosition);
                                               input->setMinimumWidth(int(responsiveDialogWidth(input, 360)));
                                               rows->addWidget(label);
                                               rows->addWidget(input);
                                               dialog->setContent(field);
                                               // An empty text is a valid answer and ends the
                                               // search, while "Odustani" and Esc give an invalid
                                               // one and leave the search as it was.
                                               dialog->addCloseAction(QStringLiteral("Očisti"), QString());
                                               dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
                                               QPushButton* find = dialog->addAction(QStringLiteral("Pretraži"),
                                                                                     ZuvConfirmDialog::ActionStyle::Filled);
                                               QPointer<ZuvConfirmDialog> target(dialog);
                                               auto give = [target, input] {
                                                   if (target)
                                                       target->closeWith(input->text());
                                               };
                                               QObject::connect(find, &QPushButton::clicked, dialog, give);
                                               QObject::connect(input, &QLineEdit::returnPressed, dialog, give);
                                               dialog->setInitialFocus(input);
                                           });
    const QVariant answer = co_await std::move(asking);
    if (!self || !answer.isValid())
        co_return;
    m_search = answer.toString().trimmed();
    redraw();
}

void KontejnerPage::redraw()
{
    if (m_loading) {
        m_content->setCurrentWidget(m_progress);
        return;
    }
    if (!m_error.isEmpty()) {
        m_message->setText(QStringLiteral("Greška pri proveri firmi: ") + m_error);
        m_content->setCurrentWidget(m_message);
        return;
    }
    // Reached when the server answered without an error but named no firm.
    if (m_firms.isEmpty()) {
        m_message->setText(QStringLiteral("Za dostupne firme nije podešen WEB, S3 ili GDRIVE storage."));
        m_content->setCurrentWidget(m_message);
        return;
    }
    m_content->setCurrentWidget(m_main);
    // The entries are built anew on each redraw, so the chosen one has to be set again below by
    // its id.
    m_firmChoice->clear();
    const QString firmId = selectedFirmId();
    for (const QJsonObject& f : m_firms) {
        const QString id = valueText(f.value(QStringLiteral("firm_id")));
        const QString name = valueText(f.value(QStringLiteral("naziv")));
        const QString storage = valueText(f.value(QStringLiteral("storage_type")));
        // Built from what is known, for example "12 - Naziv  (S3)". Name and storage are left out
        // when empty.
        QString text = id;
        if (!name.isEmpty())
            text += QStringLiteral(" - ") + name;
        if (!storage.isEmpty())
            text += QStringLiteral("  (") + storage + u')';
        m_firmChoice->addItem(m_firmChoice->fontMetrics().elidedText(text, Qt::ElideRight, 600), id);
    }
    m_firmChoice->setCurrentIndex(firmId.isEmpty() ? -1 : m_firmChoice->findData(firmId));
    if (firmId.isEmpty()) {
        m_firmLine->setText(QStringLiteral("Izaberite firmu za prikaz kontejnera."));
    } else {
        // A firm id that is not empty comes from m_selected, so there is a firm to read here.
        const QString name = valueText(m_selected->value(QStringLiteral("naziv")));
        m_firmLine->setText(QStringLiteral("Dokumenti firme: ") + firmId + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name));
    }
    m_searchButton->setToolTip(m_search.isEmpty() ? QStringLiteral("Pretraga po nazivu") : QStringLiteral("Pretraga: ") + m_search);
    // A search that holds is shown by the magnifier in the highlight colour.
    m_searchButton->setIcon(m_search.isEmpty() ? zuvIcon(ZuvIcon::Search) : zuvIcon(ZuvIcon::Search, palette().color(QPalette::Highlight)));
    // A key that is not in the box gives -1, which is raised to the first entry, the sort by name.
    m_sortChoice->setCurrentIndex(std::max(0, m_sortChoice->findData(m_sortKey)));
    if (firmId.isEmpty()) {
        m_panelArea->setCurrentWidget(m_noFirm);
        return;
    }
    // The view goes first, so that a new firm's rows are drawn with the present sort and search
    // from the start. For an unchanged firm setFirm returns at once, and this call alone redraws
    // the rows.
    m_panel->setView(m_sortKey, m_search);
    m_panel->setFirm(firmId);
    m_panelArea->setCurrentWidget(m_panel);
}

} // namespace zuv
