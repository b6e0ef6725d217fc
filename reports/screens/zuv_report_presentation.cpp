/*
 * Frames a report with the choice between table and PDF and carries that choice to the widgets
 * inside the page. The choice is stored per operator, and one shared notifier per storage key lets
 * open pages refresh when it changes. ZuvReportPresentation turns its inputs, the stored choice
 * and its busy flags into widget states in refresh(), which also fills the result scopes; result
 * views and footers find their scope by walking up their parents. A PDF is shown only after load()
 * has finished, and one at a time. The coroutines check that the page still exists before touching
 * it after a wait.
 */
#include "reports/screens/zuv_report_presentation.h"

#include "reports/screens/zuv_document_pdf_page.h"
#include "reports/screens/zuv_live_cmd_dialog.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>

namespace zuv {

namespace {

// The footer is a row from this width on: 680 gives a row, 679 a column.
constexpr int kFooterRowWidth = 680;
constexpr int kContentHeight = 640;

// On a desktop the PDF opens in the viewer's own window or an inner window; direct print buttons
// of the pages give way to it.
constexpr bool desktopPlatform()
{
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

// Shared by the whole process and kept without a lock, so it must be used from one thread. Both
// maps go by the storage key; `saves` counts the saves begun, so that a slower load or save can
// tell it has been overtaken.
struct ChoiceStore
{
    QHash<QString, ZuvReportPresentationChoice*> notifiers;
    QHash<QString, int> saves;
};

ChoiceStore& choiceStore()
{
    static ChoiceStore store;
    return store;
}

} // namespace

void ZuvReportPresentationChoice::setValue(bool value)
{
    // Silence on an equal value keeps pages from refreshing when a load merely confirms what they
    // already show.
    if (m_value == value)
        return;
    m_value = value;
    emit changed(value);
}

// ---------------------------------------------------------------- stored choice

QString ZuvReportPresentationPreferences::key(const AppSession& session)
{
    const QString server = session.registrationId.isEmpty() ? session.masterServerUrl : session.registrationId;
    // A JSON array keeps the three parts apart, so two different operators can't run together into
    // the same key. The URL form of Base64 then leaves no slash or plus sign in the key.
    const QByteArray json = QJsonDocument(QJsonArray{server, session.userId, session.operId}).toJson(QJsonDocument::Compact);
    return QStringLiteral("zuv.reports.tabular.v1.") + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding));
}

ZuvReportPresentationChoice* ZuvReportPresentationPreferences::listenable(const AppSession& session)
{
    // The reference points into the hash, so nothing may be inserted between this line and the
    // return. The notifier itself is on the heap and keeps its address when the hash grows, which
    // lets pages stay connected to it.
    ZuvReportPresentationChoice*& notifier = choiceStore().notifiers[key(session)];
    if (!notifier)
        notifier = new ZuvReportPresentationChoice; // lives as long as the process
    return notifier;
}

// The session is taken by value, as a coroutine may outlive the caller's object. A key with
// nothing stored yields true, the table.
QCoro::Task<bool> ZuvReportPresentationPreferences::load(AppSession session)
{
    const QString k = key(session);
    const int counter = choiceStore().saves.value(k);
    ZuvReportPresentationChoice* notifier = listenable(session);
    // The store reads its file afresh: what another window of the program stored counts.
    const bool tabular = ZuvPreferences::value(k, true).toBool();
    // If a save of the same key has begun since the counter was read, the value read here may be
    // old, so the notifier keeps what it has and that is returned.
    if (choiceStore().saves.value(k) == counter)
        notifier->setValue(tabular);
    co_return notifier->value();
}

QCoro::Task<void> ZuvReportPresentationPreferences::save(AppSession session, bool tabular)
{
    const QString k = key(session);
    // Counted before the write, so that a load under way already sees it. With two saves numbered
    // 1 and 2, the first finds 2 at the end and leaves the notifier to the second.
    const int mine = ++choiceStore().saves[k];
    // On failure the exception leaves before the notifier is touched, so the pages keep the former
    // choice.
    if (!ZuvPreferences::setValue(k, tabular))
        throw AppError(QStringLiteral("Podešavanje nije sačuvano."));
    // A later save that started meanwhile wins.
    if (choiceStore().saves.value(k) == mine)
        listenable(session)->setValue(tabular);
    co_return;
}

QString zuvReportPeriod(const QVariant& from, const QVariant& to)
{
    return QStringLiteral("Period: ") + zuvD2c(from) + QStringLiteral(" — ") + zuvD2c(to);
}

// ---------------------------------------------------------------- result scope

ZuvReportResultScope::ZuvReportResultScope(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zuvReportResultScope"));
}

void ZuvReportResultScope::set(bool tabular, bool showPdf, std::function<void()> onPdf)
{
    // Two std::function objects can't be compared, so only having or lacking one counts as a
    // difference. Replacing one function by another gives no signal, and users must therefore
    // fetch onPdf() when they need it instead of keeping a copy.
    const bool differs = tabular != m_tabular || showPdf != m_showPdf || bool(onPdf) != bool(m_onPdf);
    m_tabular = tabular;
    m_showPdf = showPdf;
    m_onPdf = std::move(onPdf);
    if (differs)
        emit changed();
}

ZuvReportResultScope* ZuvReportResultScope::maybeOf(const QWidget* widget)
{
    // The search starts at the parent, so a scope never finds itself, and it stops at the nearest
    // scope. A footer inside a nested scope thus obeys that one and not the page's outer scope.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<ZuvReportResultScope*>(w))
            return scope;
    }
    return nullptr;
}

bool ZuvReportResultScope::visible(const QWidget* widget)
{
    const ZuvReportResultScope* scope = maybeOf(widget);
    // Outside a scope there is no choice to obey, so the table stays visible.
    return scope ? scope->tabular() : true;
}

bool ZuvReportResultScope::desktopOutput(const QWidget* widget)
{
    return maybeOf(widget) && desktopPlatform();
}

// Dependants find their scope when they are placed and follow its changes.
static bool placedEvent(const QEvent* event)
{
    // ParentChange reaches only the widget that was moved itself. When one of its ancestors is put
    // into a page, the later Show is what makes it look for its scope again.
    return event->type() == QEvent::ParentChange || event->type() == QEvent::Show;
}

static void followScope(QWidget* dependant, QPointer<ZuvReportResultScope>& current, const std::function<void()>& onChange)
{
    ZuvReportResultScope* scope = ZuvReportResultScope::maybeOf(dependant);
    // The followers call this again from their own change handler; leaving early for an unchanged
    // scope keeps connections from piling up.
    if (scope == current)
        return;
    // A scope that was destroyed has already cleared the QPointer, and its connections went with
    // it. Otherwise the old scope must be cut off, or a moved widget would still react to the page
    // it left.
    if (current)
        QObject::disconnect(current, nullptr, dependant, nullptr);
    current = scope;
    if (scope)
        QObject::connect(scope, &ZuvReportResultScope::changed, dependant, onChange);
}

ZuvReportResult::ZuvReportResult(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("zuvReportResult"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(child);
    m_note = new QLabel(QStringLiteral("Izabran je PDF prikaz izveštaja."), this);
    m_note->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_note);
    // Comes after both pages are in the stack, since it selects one of them. Later calls come from
    // placement events and from the scope's changed signal.
    follow();
}

bool ZuvReportResult::showsChild() const
{
    return m_stack->currentWidget() == m_child;
}

bool ZuvReportResult::event(QEvent* event)
{
    if (placedEvent(event))
        follow();
    return QWidget::event(event);
}

void ZuvReportResult::follow()
{
    followScope(this, m_scope, [this] { follow(); });
    m_stack->setCurrentWidget(ZuvReportResultScope::visible(this) ? m_child : static_cast<QWidget*>(m_note));
}

ZuvReportDirectOutputAction::ZuvReportDirectOutputAction(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

bool ZuvReportDirectOutputAction::event(QEvent* event)
{
    // Hiding depends just on the platform and on there being a scope, not on the scope's values,
    // so placement events suffice and no signal is followed. The child is hidden while this
    // wrapper stays; the footer hides the wrapper too, for the actions it was given.
    if (placedEvent(event))
        m_child->setVisible(!ZuvReportResultScope::desktopOutput(this));
    return QWidget::event(event);
}

// ---------------------------------------------------------------- surface

ZuvReportSurface::ZuvReportSurface(QString role, QWidget* child, QWidget* focusNode, QWidget* parent)
    : QFrame(parent)
    , m_role(std::move(role))
    , m_focusNode(focusNode)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    connect(ZuvTableAppearance::changes(), &ZuvTableAppearanceChanges::changed, this, &ZuvReportSurface::restyle);
    // The "selection" colour depends on who has the focus, and focusChanged covers both gaining
    // and losing it. Without a focus node the colour can't depend on focus, so the connection is
    // spared.
    if (focusNode)
        connect(qApp, &QApplication::focusChanged, this, &ZuvReportSurface::restyle);
    restyle();
}

void ZuvReportSurface::setSelected(bool selected)
{
    m_selected = selected;
    restyle();
}

void ZuvReportSurface::setClearWhenIdle(bool clear)
{
    m_clearWhenIdle = clear;
    restyle();
}

QString ZuvReportSurface::colourRole() const
{
    // Only the role "selection" varies: unselected gives "background", selected gives "selected"
    // while the focus node has the focus and "inactive" otherwise. Without a focus node a selected
    // surface is thus "inactive".
    if (m_role != QLatin1String("selection"))
        return m_role;
    if (!m_selected)
        return QStringLiteral("background");
    return m_focusNode && m_focusNode->hasFocus() ? QStringLiteral("selected") : QStringLiteral("inactive");
}

bool ZuvReportSurface::transparent() const
{
    return m_role == QLatin1String("selection") && !m_selected && m_clearWhenIdle;
}

void ZuvReportSurface::restyle()
{
    if (transparent()) {
        setAutoFillBackground(false);
        // An empty palette drops the colours set earlier, so that the children inherit those of
        // the surroundings again.
        setPalette(QPalette());
        return;
    }
    const ZuvTableAppearance& appearance = ZuvTableAppearance::current();
    const QString role = colourRole();
    // `tableColor` may be empty, and calling an empty std::function would throw; the default
    // colours stand in then.
    const QColor background = appearance.tableColor ? appearance.tableColor(role) : ZuvTableAppearance::defaultTableColor(role);
    const QColor text = zuvReadableForeground(background);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    // Child widgets inherit this palette: labels draw with Window and WindowText, input fields and
    // lists with Base and Text. Both pairs are set so that each kind stays readable on the new
    // background.
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    setPalette(palette);
    setAutoFillBackground(true);
}

// ---------------------------------------------------------------- footer

FinReportFooter::FinReportFooter(QList<QWidget*> actions, std::function<void()> exit, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("finReportFooter"));
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(8, 6, 8, 6);
    // Two halves of equal width: the actions wrap at the left of the left one, "Izlaz" stands at
    // the right of the right one, and "PDF prikaz" between them.
    m_actionRun = ZuvFlowLayout::inNewBox(this, 10);
    m_actionRun->setVerticalSpacing(8);
    for (QWidget* action : m_actions)
        m_actionRun->addWidget(action);
    layout->addWidget(m_actionRun->parentWidget(), 1);
    m_pdf = new QPushButton(zuvIcon(ZuvIcon::Pdf), QStringLiteral("PDF prikaz"), this);
    m_pdf->setObjectName(QStringLiteral("finReportFooterPdf"));
    layout->addWidget(m_pdf);
    auto* exitHalf = new QWidget(this);
    auto* exitRow = new QHBoxLayout(exitHalf);
    exitRow->setContentsMargins(0, 0, 0, 0);
    exitRow->addStretch(1);
    m_exit = new QPushButton(zuvIcon(ZuvIcon::Exit), QStringLiteral("Izlaz"), exitHalf);
    m_exit->setObjectName(QStringLiteral("finReportFooterExit"));
    // Without a way out the button stands, disabled.
    m_exit->setEnabled(bool(exit));
    exitRow->addWidget(m_exit);
    layout->addWidget(exitHalf, 1);
    connect(m_exit, &QPushButton::clicked, this, [exit = std::move(exit)] {
        if (exit)
            exit();
    });
    connect(m_pdf, &QPushButton::clicked, this, [this] {
        // The function is fetched from the scope at the click, since the scope may have swapped it
        // without a signal. It can also be absent, when no PDF can be made at the moment.
        if (m_scope && m_scope->onPdf())
            m_scope->onPdf()();
    });
    follow();
}

bool FinReportFooter::event(QEvent* event)
{
    if (placedEvent(event))
        follow();
    return QWidget::event(event);
}

void FinReportFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    auto* box = static_cast<QBoxLayout*>(layout());
    const bool row = width() >= kFooterRowWidth;
    box->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // A column: the actions 8 apart, "PDF prikaz" centred with 8 above and below.
    m_actionRun->setHorizontalSpacing(row ? 10 : 8);
    box->setSpacing(row ? 6 : 8);
    box->setAlignment(m_pdf, row ? Qt::AlignVCenter : Qt::AlignHCenter);
}

void FinReportFooter::follow()
{
    followScope(this, m_scope, [this] { follow(); });
    const bool desktop = ZuvReportResultScope::desktopOutput(this);
    for (QWidget* action : m_actions) {
        // Hides the whole wrapper, so an action that gives way to the PDF leaves no empty place in
        // the run. Other actions are left as they are.
        if (qobject_cast<ZuvReportDirectOutputAction*>(action))
            action->setVisible(!desktop);
    }
    // Without a scope the button is hidden. An empty onPdf() means that a PDF is offered but can't
    // be opened now, so the button stays visible but disabled.
    m_pdf->setVisible(m_scope && m_scope->showPdf());
    m_pdf->setEnabled(m_scope && m_scope->onPdf());
}

// ---------------------------------------------------------------- presentation

ZuvReportPresentation::ZuvReportPresentation(ZuvReportPresentationInputs inputs, QWidget* content, QWidget* footerAction,
                                             QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("zuvReportPresentation"));
    // Lets the page itself hold the keyboard focus, which it needs for Escape to reach
    // keyPressEvent() when no child has the focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 0);
    auto* choice = new QVBoxLayout;
    choice->setSpacing(0);
    m_tabular = new QCheckBox(QStringLiteral("Tabelarni prikaz"), this);
    m_tabular->setObjectName(QStringLiteral("zuvReportTabular"));
    m_subtitle = new QLabel(QStringLiteral("Zajedničko za sve izveštaje operatera"), this);
    QFont small = m_subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subtitle->setFont(small);
    choice->addWidget(m_tabular);
    choice->addWidget(m_subtitle);
    toolbar->addLayout(choice);
    toolbar->addStretch(1);
    m_pdf = new QPushButton(zuvIcon(ZuvIcon::Pdf),
                            desktopPlatform() ? QStringLiteral("PDF prikaz") : QStringLiteral("Otvori PDF"), this);
    m_pdf->setObjectName(QStringLiteral("zuvReportPdf"));
    toolbar->addWidget(m_pdf);
    zuvLeaveRoomForHelp(toolbar, toolbar->contentsMargins().right());
    column->addLayout(toolbar);

    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("zuvReportPresentationError"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setStyleSheet(QStringLiteral("color: #b3261e;"));
    column->addWidget(m_errorLine);

    m_titleLine = new QLabel(this);
    m_titleLine->setObjectName(QStringLiteral("zuvReportTitleLine"));
    m_titleLine->setAlignment(Qt::AlignCenter);
    QFont bold = m_titleLine->font();
    bold.setBold(true);
    m_titleLine->setFont(bold);
    column->addWidget(m_titleLine);

    m_scope = new ZuvReportResultScope(this);
    auto* body = new QVBoxLayout(m_scope);
    body->setContentsMargins(0, 0, 0, 0);
    if (!footerAction) {
        body->addWidget(content);
    } else {
        // The body keeps at least its working height; below that it scrolls above the footer.
        auto* scroll = new QScrollArea(m_scope);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area resizes its content to fit but not below this minimum; in a lower window
        // the content scrolls while the footer, which is outside the scroll area, stays in view.
        content->setMinimumHeight(kContentHeight);
        scroll->setWidget(content);
        body->addWidget(scroll, 1);
        // A scope of its own, because refresh() always offers the PDF in this footer, while the
        // outer scope offers it only when the inputs ask for it.
        m_footerScope = new ZuvReportResultScope(m_scope);
        auto* footerBox = new QVBoxLayout(m_footerScope);
        footerBox->setContentsMargins(0, 0, 0, 0);
        m_footer = new FinReportFooter({footerAction}, [this] { requestClose(); }, m_footerScope);
        footerBox->addWidget(m_footer);
        body->addWidget(m_footerScope);
    }
    column->addWidget(m_scope, 1);

    // `clicked` comes from the operator and not from setChecked(), so refresh() can set the box
    // without starting a save. A QCoro task starts at once and runs on after the local task object
    // is gone.
    connect(m_tabular, &QCheckBox::clicked, this, [this](bool checked) { auto choosing = choose(checked); });
    connect(m_pdf, &QPushButton::clicked, this, [this] { auto presenting = present(true); });
    if (m_inputs.hasResult)
        m_resultPeriod = m_inputs.period;
    listen();
    refresh();
    // Waits for the event loop, so that the caller can show the page first; a page still not
    // visible then doesn't take the focus.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            setFocus(Qt::OtherFocusReason);
    });
    // Stays last, as the task starts running inside this call and its refresh() uses the widgets
    // made above.
    auto loading = load();
}

bool ZuvReportPresentation::stored() const
{
    return ZuvReportPresentationPreferences::listenable(m_inputs.reportSession)->value();
}

void ZuvReportPresentation::listen()
{
    // Drops the notifier of the former operator; otherwise a page whose session changed would go
    // on following both.
    disconnect(m_listening);
    // Every page of the same operator follows a change of the choice at once.
    m_listening = connect(ZuvReportPresentationPreferences::listenable(m_inputs.reportSession),
                          &ZuvReportPresentationChoice::changed, this, [this] { refresh(); });
}

void ZuvReportPresentation::setInputs(ZuvReportPresentationInputs inputs)
{
    const ZuvReportPresentationInputs previous = std::exchange(m_inputs, std::move(inputs));
    const bool appeared = m_inputs.hasResult && !previous.hasResult;
    // The period is kept together with the result it belongs to. If a result for January is shown
    // and the input period moves to February, the title keeps January until another result
    // arrives.
    if (m_inputs.hasResult && (appeared || m_inputs.result != previous.result))
        m_resultPeriod = m_inputs.period;
    if (ZuvReportPresentationPreferences::key(m_inputs.reportSession)
        != ZuvReportPresentationPreferences::key(previous.reportSession)) {
        // Another operator or server has its own choice. Clearing `m_loaded` blocks the PDF until
        // that choice is read, and load() itself presents the result afterwards, so the rest of
        // this method is skipped.
        m_loaded = false;
        m_presentedOnce = false;
        listen();
        refresh();
        auto loading = load();
        return;
    }
    const bool loadingEnded = previous.loading && !m_inputs.loading;
    // Results are compared by address, not by content. The end of loading counts too, because
    // present() refuses while loading and a result may have come in before that flag fell.
    if (m_inputs.result != previous.result || appeared || loadingEnded) {
        // Put off to the event loop, so that the PDF is not built inside the caller's setInputs()
        // call.
        QTimer::singleShot(0, this, [guard = QPointer<ZuvReportPresentation>(this)] {
            if (guard)
                auto presenting = guard->present(false);
        });
    }
    refresh();
}

QCoro::Task<void> ZuvReportPresentation::load()
{
    QPointer<ZuvReportPresentation> self(this);
    // Each load takes a new number. If the session changes during a load, the older one finds a
    // higher number after its wait and ends without marking the page as loaded.
    const int generation = ++m_loadGeneration;
    std::optional<QString> failure;
    try {
        co_await ZuvReportPresentationPreferences::load(m_inputs.reportSession);
    } catch (const std::exception& e) {
        failure = zuvFailureText(e);
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (failure)
        m_error = QStringLiteral("Podešavanje prikaza nije učitano: ") + *failure;
    // Set even after a failure, so the page stays usable with the value the notifier holds, and
    // the error line tells what happened.
    m_loaded = true;
    refresh();
    co_await present(false);
}

QCoro::Task<void> ZuvReportPresentation::present(bool explicitly)
{
    // These conditions hold for a click as well as for an automatic call; `m_presenting` keeps a
    // second PDF from starting while one is being built or shown.
    if (!m_loaded || m_presenting || m_inputs.loading || !m_inputs.hasResult)
        co_return;
    if (!explicitly && stored())
        co_return;
    // An automatic call shows a given result once, so repeated inputs don't open it again. A click
    // passes by this check and can reopen the same result.
    if (!explicitly && m_presentedOnce && m_inputs.result == m_lastPresented)
        co_return;
    QPointer<ZuvReportPresentation> self(this);
    const void* result = m_inputs.result;
    // Recorded before the first wait, and so also for a PDF that fails: it is not tried again by
    // itself, only by a click.
    m_presentedOnce = true;
    m_lastPresented = result;
    m_presenting = true;
    m_error.clear();
    refresh();
    std::optional<QString> failure;
    try {
        if (!m_inputs.buildPdf)
            throw AppError(QStringLiteral("PDF dokument je prazan."));
        const QByteArray pdf = co_await m_inputs.buildPdf();
        if (!self)
            co_return;
        // A result that changed while its PDF was built is not shown.
        if (m_inputs.result == result)
            co_await showZuvDocumentPdf(this, m_inputs.reportSession, pdf, m_inputs.reportTitle);
    } catch (const std::exception& e) {
        failure = zuvFailureText(e);
    }
    // The page may have been destroyed while the PDF was being shown, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    if (failure)
        m_error = QStringLiteral("PDF se ne može otvoriti: ") + *failure;
    m_presenting = false;
    refresh();
}

QCoro::Task<void> ZuvReportPresentation::choose(bool tabular)
{
    QPointer<ZuvReportPresentation> self(this);
    // Disables the check box through refresh() until the save has ended.
    m_saving = true;
    m_error.clear();
    refresh();
    std::optional<QString> failure;
    try {
        co_await ZuvReportPresentationPreferences::save(m_inputs.reportSession, tabular);
        if (!self)
            co_return;
        // Choosing the PDF opens it at once if a result is there; otherwise present() returns
        // without doing anything.
        if (!tabular)
            co_await present(true);
    } catch (const std::exception& e) {
        failure = zuvFailureText(e);
    }
    if (!self)
        co_return;
    // present() catches its own failures and writes them to `m_error`, so this line must overwrite
    // that text only when there is a failure here.
    if (failure)
        m_error = *failure;
    m_saving = false;
    // After a failed save the notifier still has the old value, so this puts the check box back to
    // it.
    refresh();
}

bool ZuvReportPresentation::pdfEnabled() const
{
    return m_loaded && !m_presenting && !m_inputs.loading && m_inputs.hasResult;
}

void ZuvReportPresentation::refresh()
{
    const bool tabular = stored();
    const bool footerPdf = m_inputs.pdfInFooter && desktopPlatform();
    {
        const QSignalBlocker blocker(m_tabular);
        m_tabular->setChecked(tabular);
    }
    m_tabular->setEnabled(m_loaded && !m_saving && !m_presenting && !m_inputs.loading);
    // On a desktop the button stands in the toolbar unless the footer takes it over. Elsewhere it
    // appears only when the PDF is chosen and there is a result, as the table is shown otherwise.
    m_pdf->setVisible(!footerPdf && (desktopPlatform() || (!tabular && m_inputs.hasResult)));
    m_pdf->setEnabled(pdfEnabled());
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    const QString period = m_inputs.hasResult && !m_resultPeriod.isEmpty() ? m_resultPeriod : m_inputs.period;
    m_titleLine->setText(period.isEmpty() ? QString() : m_inputs.reportTitle + QStringLiteral(" — ") + period);
    m_titleLine->setVisible(!period.isEmpty());
    auto onPdf = [this]() -> std::function<void()> {
        // An empty function is how the scopes learn that the PDF is not available now; footers
        // disable their button on it.
        if (!pdfEnabled())
            return {};
        // The scope may keep this function longer than the page lives, so it holds a guarded
        // pointer and does nothing once the page is gone.
        return [guard = QPointer<ZuvReportPresentation>(this)] {
            if (guard)
                auto presenting = guard->present(true);
        };
    };
    m_scope->set(tabular, footerPdf, onPdf());
    if (m_footerScope)
        m_footerScope->set(tabular, true, onPdf());
}

QString ZuvReportPresentation::errorText() const
{
    return m_error;
}

QString ZuvReportPresentation::titleLine() const
{
    // isVisibleTo() asks only about the line within the page, so the title can be read before the
    // page itself is on the screen.
    return m_titleLine->isVisibleTo(this) ? m_titleLine->text() : QString();
}

void ZuvReportPresentation::requestClose()
{
    // Listeners hear of the request before the dialog is finished. A page that is not in a dialog
    // surface only emits the signal, and its owner has to act on it.
    emit closeRequested();
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish();
}

void ZuvReportPresentation::keyPressEvent(QKeyEvent* event)
{
    // Repeats from a held key don't count, so one long press asks to close once.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zuv
