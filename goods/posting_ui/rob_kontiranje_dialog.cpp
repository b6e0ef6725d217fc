/*
 * Shows the goods posting dialog and drives it from parameters through preparation and review to
 * the write. confirm() gathers the cached code lists, the global variables and the server's
 * tables, has a worker compute the posting, opens the report, and hands an accepted result to
 * write(). m_busy, m_preparing and m_cancelled say what the keys and buttons may do at each stage,
 * and m_unknown keeps a write whose answer never came. The coroutines hold a weak reference to
 * m_alive to notice that the dialog is gone. finishWith() ends it once, and open() turns that into
 * an awaited reply.
 */
#include "goods/posting_ui/rob_kontiranje_dialog.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/http_client.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_global_variables.h"
#include "app/session/zuv_firm_identity.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/posting/rob_kontiranje_worker.h"
#include "goods/posting_ui/posting_ui_support.h"
#include "goods/posting_ui/rob_kontiranje_report.h"
#include "goods/rob_api.h"
#include "goods/robno_app.h"
#include "reports/screens/zuv_setparam_dialog.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/table/zuv_button_focus.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

const QString kCancelledInfo = QStringLiteral("Priprema je prekinuta. Poslovni podaci nisu menjani.");
const QString kNoYear = QStringLiteral("Poslovna godina nije izabrana; kontiranje nije moguće.");
const QString kUnknownOutcome = QStringLiteral(
    "Server nije odgovorio na vreme: nije poznato da li je kontiranje upisano. Proverite upis pre bilo čega drugog; "
    "provera ne upisuje isto kontiranje dva puta.");

// Of two keys that differ in case alone, the later in map order stays: "id" sorts after "ID" and
// would replace it.
QJsonObject upperKeys(const QVariantMap& row)
{
    QJsonObject out;
    for (auto it = row.begin(); it != row.end(); ++it)
        out.insert(it.key().toUpper(), QJsonValue::fromVariant(it.value()));
    return out;
}

// Rethrows to learn the type. Just a time-out leaves open whether the server did the work; any
// other failure, HTTP or not, gives false and is shown with its own text.
bool isTimeout(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const server::HttpError& e) {
        return e.kind() == server::HttpError::Kind::Timeout;
    } catch (...) {
        return false;
    }
}

} // namespace

RobKontiranjeSources RobKontiranjeSources::defaults()
{
    RobKontiranjeSources s;
    s.cache = [](const AppSession& session) -> QFuture<PostingDictionaryCache> {
        const std::shared_ptr<const TableDefs> schema = LocalDb::instance().schemaDefinitions(session.firmId());
        const QString firm = session.firmId();
        // The error is thrown inside the task, so it reaches the caller through the returned
        // future, the same way as a failure while decoding.
        if (!schema)
            return runAsync([firm]() -> PostingDictionaryCache {
                throw ZuvError(QStringLiteral("Nije učitan sinhronizovani SYS/BASE_SQL.INI za firmu %1. Ponovite prijavu i "
                                              "sinhronizaciju.")
                                   .arg(firm));
            });
        PostingDictionaryCache::DateColumns dates;
        for (const TableDef& t : *schema) {
            for (const FieldDef& f : t.fields) {
                // decode() has to be told which columns hold dates, since the rows' JSON has them
                // as plain strings.
                if (f.type == u"D" || f.type == u"T")
                    dates[t.name].append(f.name.toUpper());
            }
        }
        // The process's code lists, when they are this session's.
        auto [key, ram] = SifarnikRepository::sharedDictionaryView();
        // The shared view belongs to the process and may have been filled for another sign-in,
        // server, firm or year. When the keys differ the rows are dropped, and the snapshot stays
        // empty rather than carry foreign code lists into a posting.
        const QString own = ZuvGlobalVariables::key(session.bearerToken(), session.displayWorkServerUrl(), session.firmId(),
                                                    session.displayPosGod());
        if (key != own)
            ram.clear();
        // The lists and the date columns are moved into the task, so copying and decoding the rows
        // needs nothing from the session or the schema.
        return runAsync([ram = std::move(ram), dates = std::move(dates)] {
            PostingDictionaryCache::Snapshot snapshot;
            for (auto it = ram.begin(); it != ram.end(); ++it) {
                QList<QVariantMap> rows;
                for (qsizetype i = 0; i < it.value()->size(); ++i)
                    rows.append(it.value()->rowMap(i));
                snapshot.insert(it.key(), rows);
            }
            return PostingDictionaryCache::decode(snapshot, dates);
        });
    };
    s.fglobal = [](const AppSession& session) { return SifarnikRepository(session).loadFglobal(); };
    return s;
}

// The range starts as a single order: both ends take the same number. The last step shows the
// parameters, so all the widgets that showParameters() touches must exist by then.
RobKontiranjeDialog::RobKontiranjeDialog(AppSession session, QString vnal, QString nalog, RobKontiranjeSources sources,
                                         QWidget* parent)
    : QFrame(parent)
    , m_session(std::move(session))
    , m_sources(std::move(sources))
    , m_vnalValue(std::move(vnal))
    , m_fromValue(nalog)
    , m_toValue(nalog)
{
    setObjectName(QStringLiteral("robKontiranjeDialog"));
    // The dialog is the card the surface draws: the parameter form inside is no card of its own here.
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(460);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    // The button the keys are on stands out in the strong focus colour on every page.
    layout->addWidget(new ZuvButtonFocus(m_pages, this));

    // Parameters: the notices of the last run above the parameter pane.
    auto* params = new QWidget(m_pages);
    auto* p = new QVBoxLayout(params);
    m_error = new QLabel(params);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setObjectName(QStringLiteral("posting-error"));
    m_info = new QLabel(params);
    m_info->setWordWrap(true);
    p->addWidget(m_error);
    p->addWidget(m_info);
    // Empty for now: showParameters() puts a new pane here each time it asks.
    m_paneHost = new QVBoxLayout;
    p->addLayout(m_paneHost, 1);
    m_checkRow = new QWidget(params);
    auto* buttons = new QHBoxLayout(m_checkRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    m_leave = new QPushButton(QStringLiteral("Odustani"), m_checkRow);
    m_check = new QPushButton(QStringLiteral("Proveri upis"), m_checkRow);
    buttons->addWidget(m_leave);
    buttons->addWidget(m_check);
    p->addWidget(m_checkRow);
    // The order of adding matters: this page is index 0, the progress page is index 1, and
    // showParameters() and showProgress() switch by these numbers.
    m_pages->addWidget(params);

    // Progress.
    auto* progress = new QWidget(m_pages);
    auto* g = new QVBoxLayout(progress);
    auto* progressTitle = new QLabel(QStringLiteral("Kontiranje naloga"), progress);
    progressTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(progressTitle, 20);
    g->addWidget(progressTitle);
    m_heading = new QLabel(progress);
    g->addWidget(m_heading);
    // The counted bar while documents are counted; the running bar in its place while nothing is.
    // Both are as high, so the dialog keeps its height when one gives way to the other.
    constexpr int kBarHeight = 6;
    m_progress = new QProgressBar(progress);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(kBarHeight);
    g->addWidget(m_progress);
    m_running = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, progress);
    m_running->setObjectName(QStringLiteral("posting-running"));
    m_running->setIndicatorSize(kBarHeight);
    g->addWidget(m_running);
    m_status = new QLabel(progress);
    m_status->setObjectName(QStringLiteral("posting-progress"));
    m_status->setWordWrap(true);
    m_status->setMinimumWidth(420);
    g->addWidget(m_status);
    m_hint = new QLabel(QStringLiteral("Prekini ili ESC — odustajanje od pripreme."), progress);
    g->addWidget(m_hint);
    // Height beyond what the page needs goes between the texts and the button.
    g->addStretch(1);
    auto* stopRow = new QHBoxLayout;
    stopRow->addStretch(1);
    m_stop = new QPushButton(QStringLiteral("Prekini"), progress);
    stopRow->addWidget(m_stop);
    g->addLayout(stopRow);
    m_pages->addWidget(progress);

    connect(m_leave, &QPushButton::clicked, this, [this] { finishWith(std::nullopt); });
    // Sends the kept request once more. write() takes its own copy, because it resets m_unknown
    // while it still needs the orders.
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_unknown && !m_busy)
            write(*m_unknown);
    });
    connect(m_stop, &QPushButton::clicked, this, &RobKontiranjeDialog::cancelPreparation);
    showParameters();
}

// Asks a running engine to stop, as nobody is left to take its result.
RobKontiranjeDialog::~RobKontiranjeDialog()
{
    m_cancelled = true;
    if (m_worker)
        m_worker->cancel();
}

QString RobKontiranjeDialog::errorText() const
{
    return m_error->text();
}

QString RobKontiranjeDialog::infoText() const
{
    return m_info->text();
}

void RobKontiranjeDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void RobKontiranjeDialog::setInfo(const QString& text)
{
    m_info->setText(text);
    m_info->setVisible(!text.isEmpty());
}

namespace {

// Gives the pane's accept callback the task it must return when the work has already been handed
// on.
QCoro::Task<void> nothingToAwait() { co_return; }

} // namespace

// Null whenever the parameters are not being asked: with no business year, or while a write's
// outcome is unknown.
ZuvReportParameters* RobKontiranjeDialog::parameterForm() const
{
    return m_pane ? m_pane->form() : nullptr;
}

void RobKontiranjeDialog::takeParameters(const QVariantMap& values)
{
    m_vnalValue = values.value(QStringLiteral("I_RVNAL")).toString();
    m_fromValue = values.value(QStringLiteral("I_RNALOD")).toString();
    m_toValue = values.value(QStringLiteral("I_RNALDO")).toString();
    // Only a real boolean true makes the posting official; a missing value, a text or a number
    // counts as false.
    const QVariant official = values.value(QStringLiteral("SW_KOZNFNAL"));
    m_officialValue = official.typeId() == QMetaType::Bool && official.toBool();
    // The pane's own call ends first; the run then replaces the parameters with its progress.
    QPointer<RobKontiranjeDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->confirm();
    });
}

// Returns to the first page in one of two forms: a fresh parameter pane, or just the notices with
// a button when there is no business year or an unknown write is pending. Callers set the error or
// info text first, as it is kept and shown here.
void RobKontiranjeDialog::showParameters()
{
    // Setting the same text again brings the visibility in line with it, so an empty notice takes
    // no room.
    setError(m_error->text());
    setInfo(m_info->text());
    m_pages->setCurrentIndex(0);
    // Each return to the parameters asks them anew, with the values last accepted.
    if (m_pane)
        m_pane->deleteLater();
    // Cleared before the early return below, so parameterForm() does not hand out a form about to
    // be deleted. The deletion itself is deferred because the pane may still be inside a call of
    // its own.
    m_pane = nullptr;
    // Without a business year there is nothing to post into: refused before any call, the
    // parameters' lookups included.
    const bool noYear = m_session.posGod.trimmed().isEmpty();
    if (noYear)
        setError(kNoYear);
    // A write whose outcome is unknown is checked before anything else can be posted.
    m_checkRow->setVisible(m_unknown || noYear);
    // The row appears in both cases, but checking makes sense only with a kept request; without a
    // year it offers just the way out.
    m_check->setVisible(m_unknown.has_value());
    if (m_unknown || noYear) {
        (m_unknown ? m_check : m_leave)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With all three values known the accept button gets the focus, so Enter alone confirms;
    // otherwise the first field is asked.
    const bool filled = !m_vnalValue.trimmed().isEmpty() && !m_fromValue.trimmed().isEmpty() && !m_toValue.trimmed().isEmpty();
    ZuvSetParamI::Options options;
    options.layout.focusAcceptFirst = filled;
    options.layout.maxWidth = 420;
    options.session = zuvDesktopSession(m_session);
    options.definitions = {QStringLiteral("NR"), QStringLiteral("{NIL,\"SW_KOZNFNAL\",\"Ozvaničenje finansijskih naloga\"}")};
    // takeParameters() reads the accepted values back under these same names, so the two lists
    // must be changed together.
    options.variables = {{QStringLiteral("I_RVNAL"), m_vnalValue},
                         {QStringLiteral("I_RNALOD"), m_fromValue},
                         {QStringLiteral("I_RNALDO"), m_toValue},
                         {QStringLiteral("SW_KOZNFNAL"), m_officialValue}};
    // Only orders not posted yet can be posted. The firms' goods order kinds have three letters
    // ("KAL", "OTP"), one more than the standard order range field holds.
    const QVariantMap unofficialOnly{{QStringLiteral("unofficial_only"), true}};
    options.overrides = {{QStringLiteral("I_RVNAL"), QVariantMap{{QStringLiteral("width"), 3}}},
                         {QStringLiteral("I_RNALOD"), unofficialOnly},
                         {QStringLiteral("I_RNALDO"), unofficialOnly}};
    options.title = QStringLiteral("Kontiranje naloga");
    options.acceptLabel = QStringLiteral("Potvrdi");
    QPointer<RobKontiranjeDialog> self(this);
    // The callbacks belong to the pane, whose deletion is deferred; the guarded pointer keeps a
    // late call from reaching a deleted dialog.
    options.onAccept = [self](QVariantMap values) -> QCoro::Task<void> {
        if (self)
            self->takeParameters(values);
        return nothingToAwait();
    };
    options.onCancel = [self] {
        if (self)
            self->finishWith(std::nullopt);
    };
    m_pane = new ZuvSetParamI(std::move(options), m_pages->widget(0));
    m_paneHost->addWidget(m_pane);
    // Qt does not show a child added to a window that is already visible. In the constructor the
    // dialog is still hidden, and the pane appears along with it.
    if (isVisible())
        m_pane->show();
}

// Reads m_preparing, so callers must set that first. While it is true the button cancels and has
// the focus; during review and write it reads "Zatvori" and is disabled.
void RobKontiranjeDialog::showProgress(const QString& heading)
{
    m_heading->setText(heading);
    m_hint->setVisible(m_preparing);
    m_stop->setText(m_preparing ? QStringLiteral("Prekini") : QStringLiteral("Zatvori"));
    m_stop->setEnabled(m_preparing);
    m_pages->setCurrentIndex(1);
    if (m_preparing)
        m_stop->setFocus(Qt::OtherFocusReason);
}

// A fraction drives the counted bar in thousandths, cut to a whole number: 1 of 3 documents gives
// 333. No fraction means the length is unknown, and the running bar takes its place.
void RobKontiranjeDialog::setProgress(std::optional<double> fraction)
{
    if (fraction) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(1000.0 * *fraction));
    }
    m_progress->setVisible(fraction.has_value());
    m_running->setRunning(!fraction);
}

void RobKontiranjeDialog::keyPressEvent(QKeyEvent* event)
{
    const bool modifier = event->modifiers() & (Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape && !modifier) {
        // Taken in every state, so that Escape does not reach the base class. During review or
        // write it does nothing: m_preparing is false and m_busy is true.
        event->accept();
        if (m_preparing)
            cancelPreparation();
        else if (!m_busy)
            finishWith(std::nullopt);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !modifier) {
        // Enter presses the button that has the focus, if it is enabled; any other key press goes
        // on to the base class.
        QWidget* focused = focusWidget();
        if (auto* button = qobject_cast<QPushButton*>(focused); button && button->isEnabled()) {
            event->accept();
            button->click();
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

// Works only during preparation. The flag must be set before wake() is emitted, since raced()
// looks at it again on waking. The worker exists only once the tables have arrived; before that,
// wake() alone ends the wait.
void RobKontiranjeDialog::cancelPreparation()
{
    if (!m_preparing)
        return;
    m_cancelled = true;
    if (m_worker)
        m_worker->cancel();
    m_status->setText(QStringLiteral("Prekid pripreme..."));
    emit wake();
}

// The buttons, Escape, the pane's cancel and a completed write all lead here. The first one
// decides, and closed() is emitted once.
void RobKontiranjeDialog::finishWith(std::optional<QJsonObject> reply)
{
    if (m_done)
        return;
    m_done = true;
    emit closed(std::move(reply));
}

// Waits for the future or for a cancel, whichever comes first. A cancel throws ZuvCancelled but
// does not stop the work behind the future; that goes on and its result is ignored.
template <typename T>
QCoro::Task<T> RobKontiranjeDialog::raced(QFuture<T> future)
{
    if (m_cancelled)
        throw ZuvCancelled();
    if (!future.isFinished()) {
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, &RobKontiranjeDialog::wake);
        watcher->setFuture(future);
        // wake() is one signal for every watcher and for the cancel, so being woken proves
        // nothing: both conditions are tested again each time.
        while (!future.isFinished() && !m_cancelled)
            co_await qCoro(this, &RobKontiranjeDialog::wake);
        watcher->deleteLater();
    }
    if (m_cancelled)
        throw ZuvCancelled(); // a late reply is dropped
    // A failure stored in the future is thrown here and so reaches the catch in confirm().
    co_return future.result();
}

// Runs one posting from accepted parameters to the write. Inside the try block the stages follow
// each other, and any failure jumps to the end; the dialog is changed there only if it still
// exists.
QCoro::Task<void> RobKontiranjeDialog::confirm()
{
    if (m_busy)
        co_return;
    // Expires with the dialog. It lives in the coroutine's frame, so it can be asked after a wait
    // when the members can no longer be touched.
    const std::weak_ptr<bool> self = m_alive;
    if (m_vnalValue.trimmed().isEmpty() || m_fromValue.trimmed().isEmpty() || m_toValue.trimmed().isEmpty()) {
        setError(QStringLiteral("Unesite vrstu robnog naloga i opseg brojeva naloga."));
        showParameters();
        co_return;
    }
    if (m_session.posGod.trimmed().isEmpty()) {
        setError(kNoYear);
        showParameters();
        co_return;
    }
    m_busy = true;
    m_preparing = true;
    // A cancel left from the previous attempt would otherwise make the first raced() throw at
    // once.
    m_cancelled = false;
    setError({});
    setInfo({});
    setProgress(std::nullopt);
    m_status->setText(QStringLiteral("Nalog %1/%2–%3\nUčitavanje podataka za lokalnu pripremu...")
                          .arg(m_vnalValue, m_fromValue, m_toValue));
    showProgress(QStringLiteral("Priprema kontiranja"));
    QElapsedTimer clock;
    clock.start();

    // No co_return inside the try block: the compiler in use destroys the frame's locals twice
    // there. Every early way out throws and leaves through the catch.
    struct Gone
    {};
    std::exception_ptr failure;
    std::optional<Accept> acceptance;
    bool discarded = false;
    bool gone = false;
    try {
        // Every awaited task is made in a statement of its own: the compiler in use destroys
        // temporaries of an awaited expression twice.
        QFuture<PostingDictionaryCache> cacheFuture = m_sources.cache(m_session);
        QCoro::Task<PostingDictionaryCache> cacheTask = raced(cacheFuture);
        const PostingDictionaryCache cache = co_await cacheTask;
        QFuture<QVariantMap> fglobalFuture = m_sources.fglobal(m_session);
        QCoro::Task<QVariantMap> fglobalTask = raced(fglobalFuture);
        const QVariantMap fglobal = co_await fglobalTask;
        const qint64 a = clock.elapsed();
        // Names the tables this workstation can supply and the macros they refer to; the reply's
        // "local_tables" says which of them the server accepted.
        const QJsonObject request{{"firm_id", m_session.firmId()},
                                  {"pos_god", m_session.posGod},
                                  {"vnal", m_vnalValue},
                                  {"nalog_od", m_fromValue},
                                  {"nalog_do", m_toValue},
                                  {"local_tables", QJsonArray::fromStringList(cache.localPostingTables())},
                                  {"macro_dependencies", QJsonArray::fromStringList(cache.macroDependencies())}};
        const RobApi api(m_session.displayWorkServerUrl());
        QFuture<QJsonObject> replyFuture = api.kontiranje(m_session.bearerToken(), QStringLiteral("priprema"), request);
        QCoro::Task<QJsonObject> replyTask = raced(replyFuture);
        const QJsonObject reply = co_await replyTask;
        const qint64 b = clock.elapsed();
        // Checked before the merge, so a reply without tables gets a message of its own.
        if (!reply.value(QStringLiteral("tables")).isObject())
            throw ZuvError(QStringLiteral("Odgovor servera na pripremu kontiranja nema tabele."));
        QJsonObject tables = cache.merge(reply);
        // Checked after the server's reply: an empty row would otherwise go into the run as
        // FGLOBAL with no values in it.
        if (fglobal.isEmpty())
            throw ZuvError(QStringLiteral("Globalne promenljive nisu učitane sa servera."));
        QJsonObject global = upperKeys(fglobal);
        // For a firm marked "*" the identity fields replace the values loaded from the server;
        // insert() overwrites an existing key.
        if (global.value(QStringLiteral("ID")).toString().trimmed() == u"*") {
            for (const auto& [name, value] : ZuvFirmIdentity::fields(m_session.bearerToken(), m_session.firmId()))
                global.insert(name.toUpper(), value);
        }
        tables.insert(QStringLiteral("FGLOBAL"), QJsonArray{global});
        // first() of an empty array is an undefined value and toObject() makes it an empty object,
        // so a reply without SETTINGS still ends up with one row holding the identity variables.
        QJsonObject settings = tables.value(QStringLiteral("SETTINGS")).toArray().first().toObject();
        for (const auto& [name, value] : ZuvFirmIdentity::variables(m_session.bearerToken(), m_session.firmId()))
            settings.insert(name.toUpper(), value);
        tables.insert(QStringLiteral("SETTINGS"), QJsonArray{settings});
        // Program texts by name, handed to the engine; of two rows with one name the later stays.
        QHash<QString, QString> sources;
        for (const QJsonValue& r : tables.value(QStringLiteral("SOURCES")).toArray())
            sources.insert(r.toObject().value(QStringLiteral("NAME")).toString(), r.toObject().value(QStringLiteral("SOURCE")).toString());

        // Each run gets a new worker, as a used one refuses a second start.
        auto* worker = new RobKontiranjeWorker(this);
        m_worker = worker;
        // The weak reference is tested before the dialog pointer is used. Progress that comes
        // after a cancel must not overwrite the cancelling text.
        RobKontiranjeWorker::Progress onProgress = [self, dialog = this](const PostingProgress& p) {
                if (self.expired() || dialog->m_cancelled)
                    return;
                dialog->m_status->setText(QStringLiteral("Nalog %1/%2\nDokument %3\n%4/%5 dokumenata")
                                            .arg(p.vnal, p.nalog, p.text)
                                            .arg(p.current)
                                            .arg(p.total));
                // With no documents the division is skipped and the bar stands at 0; 1 of 2 gives
                // 0.5, which is 500 on the bar.
                dialog->setProgress(p.total == 0 ? 0.0 : double(p.current) / p.total);
            };
        QCoro::Task<PostingPreparation> running = worker->prepare(tables, m_officialValue, std::move(onProgress), sources, m_vnalValue);
        const PostingPreparation prepared = co_await running;
        if (self.expired())
            throw Gone{};
        // The three times split at a and b: with a = 40, b = 240 and 1000 at the end, it logs 40
        // ms for the cache and globals, 200 ms for the server and 760 ms for the local part.
        qInfo().noquote() << QStringLiteral("Kontiranje: keš %1ms, API %2ms, lokalno %3ms; server %4, lokalne tabele %5")
                                 .arg(a)
                                 .arg(b - a)
                                 .arg(clock.elapsed() - b)
                                 .arg(QString::fromUtf8(QJsonDocument(reply.value(QStringLiteral("timings")).toObject()).toJson(QJsonDocument::Compact)),
                                      QString::fromUtf8(QJsonDocument(reply.value(QStringLiteral("local_tables")).toArray()).toJson(QJsonDocument::Compact)));
        if (m_cancelled)
            throw ZuvCancelled();

        // Review.
        m_preparing = false;
        m_status->clear();
        showProgress(QStringLiteral("Upis kontiranja"));
        // A reference into prepared, which stays in the coroutine's frame for as long as the
        // review is open.
        const PostingResult& result = prepared.result;
        QCoro::Task<bool> review = RobKontiranjeReport::open(this, m_session, result);
        const bool accepted = co_await review;
        if (self.expired())
            throw Gone{};
        discarded = !accepted;
        acceptance.emplace();
        // The "preparation" value from the first reply goes back unchanged with the computed
        // lines, tying the write to the data it was prepared from.
        acceptance->request = QJsonObject{{"firm_id", m_session.firmId()},
                                         {"pos_god", m_session.posGod},
                                         {"preparation", reply.value(QStringLiteral("preparation"))},
                                         {"official", m_officialValue},
                                         {"lines", result.payload()},
                                         {"document_updates", result.updatesPayload()}};
        // Not part of the request: write() announces these orders once the server has confirmed.
        for (const PostingOrder& o : result.orders)
            acceptance->orders.emplace_back(o.vnal, o.nalog);
    } catch (const Gone&) {
        gone = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone || self.expired())
        co_return;
    if (!failure) {
        // Cleared before either way out; write() sets it again for its own wait.
        m_busy = false;
        if (discarded) {
            finishWith(std::nullopt);
        } else {
            QCoro::Task<void> writing = write(std::move(*acceptance));
            co_await writing;
        }
        co_return;
    }
    if (self.expired())
        co_return;
    // The failure may have come from elsewhere with the run still going; for a run that has ended
    // this changes nothing.
    if (m_worker)
        m_worker->cancel();
    m_worker = nullptr;
    m_busy = false;
    m_preparing = false;
    m_status->clear();
    // A cancel can show up as the flag or as the exception type, and either one is enough. It is
    // then reported as information, not as an error.
    bool cancelled = m_cancelled;
    try {
        std::rethrow_exception(failure);
    } catch (const ZuvCancelled&) {
        cancelled = true;
    } catch (...) {
        // any other failure is shown below as it is
    }
    if (cancelled) {
        setError({});
        setInfo(kCancelledInfo);
    } else {
        setError(posting_ui::failureText(failure));
    }
    showParameters();
}

// Sends an accepted posting and handles its three outcomes: confirmed, refused or unknown. It
// serves both the first attempt and the later check, which sends the identical request. The
// argument is taken by value because the coroutine needs it after the caller has moved on.
QCoro::Task<void> RobKontiranjeDialog::write(Accept accept)
{
    const std::weak_ptr<bool> self = m_alive;
    m_busy = true;
    m_preparing = false;
    setProgress(std::nullopt);
    m_status->setText(QStringLiteral("Upis prihvaćenog kontiranja..."));
    showProgress(QStringLiteral("Upis kontiranja"));
    // The write is not raced with a cancel: it runs to its answer or its time-out.
    const RobApi api(m_session.displayWorkServerUrl());
    QFuture<QJsonObject> sent = api.kontiranje(m_session.bearerToken(), QStringLiteral("prihvati"), accept.request);
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> waiting = posting_ui::outcomeOf(sent);
    // outcomeOf() gives the failure as a value, so the code after the wait runs in either case and
    // can first ask whether the dialog still exists.
    const auto [reply, failure] = co_await waiting;
    if (self.expired())
        co_return;
    m_busy = false;
    m_status->clear();
    if (failure) {
        if (isTimeout(failure)) {
            // Kept whole, so the check button can send the same request. While it is set,
            // showParameters() offers no new posting.
            m_unknown = accept;
            setError(kUnknownOutcome);
        } else {
            // m_unknown is left as it was: if a check fails for some other reason, the earlier
            // write is still unresolved and the check button stays.
            setError(posting_ui::failureText(failure));
        }
        showParameters();
        co_return;
    }
    // Any answer settles the question, a refusal included, and the parameters can be asked again.
    m_unknown.reset();
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        setError(QStringLiteral("Kontiranje nije uspešno sačuvano."));
        showParameters();
        co_return;
    }
    // Every order written is announced, so that each window showing one of them reloads it.
    const ZuvDesktopSession desktop = zuvDesktopSession(m_session);
    for (const auto& [kind, number] : accept.orders)
        ZuvPostingRefresh::committed(desktop, kind, number);
    finishWith(reply);
}

// Shows the dialog and waits for it to close. The result is the server's reply after a confirmed
// write, or nothing when the user left or rejected the posting.
QCoro::Task<std::optional<QJsonObject>> RobKontiranjeDialog::open(QWidget* context, AppSession session, QString vnal,
                                                                  QString nalog, RobKontiranjeSources sources)
{
    ZuvDialogOptions options;
    // A click outside must not close the dialog, since a preparation or a write may be under way.
    options.barrierDismissible = false;
    // Shared between the closing handler, which fills it, and this coroutine, which reads it after
    // the surface has finished; the surface itself is told only whether there was a reply.
    auto reply = std::make_shared<std::optional<QJsonObject>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new RobKontiranjeDialog(session, vnal, nalog, sources);
            QObject::connect(dialog, &RobKontiranjeDialog::closed, parent,
                             [parent, reply](std::optional<QJsonObject> answer) {
                                 *reply = std::move(answer);
                                 parent->finish(reply->has_value());
                             });
            return dialog;
        },
        options);
    QCoro::Task<QVariant> result = zuvDialogResult(surface);
    co_await result;
    co_return *reply;
}

} // namespace zuv

namespace zuv {

RobnoApp::PostingOpener robKontiranjeOpener()
{
    return [](QWidget* context, const AppSession& session, const QString& vnal, const QString& nalog,
              std::function<void()> posted) {
        // A coroutine lambda without captures: what it needs comes as parameters by value, which
        // are copied into its frame. Captures would stay in the temporary lambda object, which is
        // gone after the first suspension.
        [](QPointer<QWidget> context, AppSession session, QString vnal, QString nalog,
           std::function<void()> posted) -> QCoro::Task<void> {
            QCoro::Task<std::optional<QJsonObject>> dialog = RobKontiranjeDialog::open(context, session, vnal, nalog);
            const std::optional<QJsonObject> reply = co_await dialog;
            // The callback runs only after a confirmed write and only if the widget that opened
            // the dialog still exists; context is a guarded pointer and turns null when that
            // widget is deleted.
            if (reply && reply->value(QStringLiteral("ok")).toBool() && context && posted)
                posted();
        }(context, session, vnal, nalog, std::move(posted));
    };
}

} // namespace zuv
