/*
 * Embeds a legacy parameter form in a widget and hands the accepted values to the caller's
 * callbacks. The first show schedules run(), which starts the blocking legacy call on a worker and
 * suspends as a coroutine until it finishes. Questions travel from the worker to the GUI thread
 * through a queued call, and answers go back through the shared control, which both sides use. The
 * outcome then leads to onAccept, onCancel or an error text in place of the form.
 */
#include "reports/screens/zuv_setparam_dialog.h"

#include "platform/zuv_async.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "reports/screens/zuv_report_questions.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_parameters.h"
#include "platform/app_error.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QCoreApplication>
#include <QFuture>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace rq = report_question;

ZuvSetParamI::ZuvSetParamI(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busy->setIndicatorSize(4);
    // The bar runs from construction until the first question or an error replaces it.
    m_busy->start();
    m_layout->addWidget(m_busy);
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_error->setWordWrap(true);
    m_error->hide();
    m_layout->addWidget(m_error);
}

// m_control is null until run() has started, so a widget that was never shown has nothing to
// cancel.
ZuvSetParamI::~ZuvSetParamI()
{
    *m_alive = false;
    // A question still waiting ends as a cancel; so does every later one.
    if (m_control)
        m_control->cancel();
}

// isHidden() tests the label's own hidden state, so the text is returned even while a parent
// widget is not on screen.
QString ZuvSetParamI::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void ZuvSetParamI::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events repeat whenever the widget is hidden and shown again; the legacy call must start
    // only once.
    if (m_started)
        return;
    m_started = true;
    // Runs from the event loop, after the show event has returned. With this as context, the timer
    // is dropped if the widget dies first.
    QTimer::singleShot(0, this, [this] { run(); });
}

void ZuvSetParamI::showError(const QString& text)
{
    // Deferred deletion lets form code still on the stack return first.
    if (m_form)
        m_form->deleteLater();
    m_busy->stop();
    m_error->setText(text);
    m_error->show();
}

void ZuvSetParamI::showQuestion(const QVariantMap& question)
{
    m_question = question;
    m_question.insert(QStringLiteral("accept_label"), m_options.acceptLabel);
    ZuvReportParametersOptions formOptions;
    formOptions.embedded = true;
    formOptions.layout = m_options.layout;
    formOptions.codeHooks = m_options.codeHooks;
    // The id ties the callback to this question, so a late submit from an old form can't answer a
    // newer one.
    const QString id = question.value(rq::kId).toString();
    std::weak_ptr<ZuvLocalControl> control = m_control;
    formOptions.onSubmit = [control, id](std::optional<QVariantMap> answer) {
        const std::shared_ptr<ZuvLocalControl> c = control.lock();
        if (!c)
            return;
        try {
            // An empty optional means cancel. A submitted map {x: 5} is sent nested under kValues,
            // while no map sends kCancel = true.
            c->answer(id, answer ? QVariant(QVariantMap{{rq::kValues, *answer}}) : QVariant(QVariantMap{{rq::kCancel, true}}));
        } catch (const ZuvError&) {
            // This question was already answered: a second submit changes nothing.
        }
    };
    // Each question gets a fresh form: the typed values and the reasons come back in the question.
    if (m_form)
        m_form->deleteLater();
    m_busy->stop();
    m_form = new ZuvReportParameters(m_question, m_options.session, formOptions, this);
    m_layout->addWidget(m_form);
    m_form->show();
}

namespace {

// A caller's map as the legacy record SETPARAM_I reads its field overrides from; maps inside it
// (a field's choices) become records too.
ZuvValue legacyValue(const QVariant& value)
{
    // Recursion follows maps directly inside maps: {a: {b: 1}} gives a record whose field a is a
    // record with field b. Anything else, lists included, goes to fromVariant().
    if (value.typeId() != QMetaType::QVariantMap)
        return ZuvValue::fromVariant(value);
    std::vector<ZuvRecordData::Field> fields;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        fields.emplace_back(it.key(), legacyValue(it.value()));
    return ZuvValue(zuvNewRecord(std::move(fields)));
}

struct SetParamOutcome
{
    bool accepted = false;
    QVariantMap values;
};

} // namespace

// The coroutine can outlive the widget, so self must be checked after each co_await before any
// member is touched.
QCoro::Task<void> ZuvSetParamI::run()
{
    QPointer<ZuvSetParamI> self(this);
    auto control = std::make_shared<ZuvLocalControl>();
    m_control = control;
    // The legacy call runs on a worker with a runtime of its own and waits there for each answer.
    control->onQuestion = [self](const QVariantMap& question) {
        // Posted to the application object, not the widget, so self is tested on the GUI thread,
        // where the widget is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, question] {
                if (self)
                    self->showQuestion(question);
            },
            Qt::QueuedConnection);
    };
    // Copied before the worker starts, so it never reads m_options of a widget that may be gone.
    const QStringList definitionTexts = m_options.definitions;
    const QVariantMap variables = m_options.variables;
    const QVariantMap overrides = m_options.overrides;
    const QString title = m_options.title;
    QFuture<SetParamOutcome> call = runAsync([control, definitionTexts, variables, overrides, title] {
        // This runtime has no source files: a lookup by name throws, and the message ends up in
        // showError().
        ZuvRuntime runtime([](const QString& name) -> QString { throw ZuvError(QStringLiteral("Nema izvornog fajla: ") + name); },
                           variables);
        ZuvHelpers(runtime).registerAll();
        QVariantMap last;
        ZuvParameters parameters(runtime, control.get(), {}, [] {}, [&control, &last](const QVariantMap& question) {
            // Each question overwrites the last, so after acceptance this holds the final field
            // list.
            last = question;
            return control->ask(question);
        });
        ZuvList definitions;
        for (const QString& d : definitionTexts)
            definitions.push_back(ZuvValue(d));
        // Arguments are positional: definitions third, title fifth, overrides eighth. Empty values
        // keep the unused places.
        const ZuvList args{ZuvValue(), ZuvValue(), ZuvValue(zuvNewArray(definitions)), ZuvValue(),
                           ZuvValue(title), ZuvValue(false), ZuvValue(), legacyValue(overrides)};
        SetParamOutcome outcome;
        const ZuvValue accepted = parameters.setParam(args);
        outcome.accepted = accepted.isLogical() && accepted.logical();
        if (outcome.accepted)
            for (const QVariant& f : last.value(QStringLiteral("fields")).toList()) {
                const QString name = f.toMap().value(QStringLiteral("name")).toString();
                // Values come from the runtime's variables after the call, not from the raw
                // answer; the question supplies only the names.
                outcome.values.insert(name, runtime.context().get(name).toVariant());
            }
        return outcome;
    });
    SetParamOutcome outcome;
    try {
        outcome = co_await call;
    } catch (const ZuvCancelled&) {
        // A cancelled call ends silently, without onCancel.
        co_return;
    } catch (const ZuvError& e) {
        if (self)
            showError(e.message());
        co_return;
    }
    if (!self)
        co_return;
    if (!outcome.accepted) {
        if (m_options.onCancel)
            m_options.onCancel();
        co_return;
    }
    try {
        // An exception from onAccept is shown in this widget, unless the callback's work has
        // meanwhile destroyed it.
        if (m_options.onAccept)
            co_await m_options.onAccept(outcome.values);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        const auto* z = dynamic_cast<const ZuvError*>(&e);
        const auto* a = dynamic_cast<const AppError*>(&e);
        showError(z ? z->message() : a ? a->message() : QString::fromUtf8(e.what()));
    }
}

} // namespace zuv
