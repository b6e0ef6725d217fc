#include "reports/screens/zuv_cmd_dialog_host.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_ui_host.h"
#include "reports/screens/zuv_cmd_dialog.h"
#include "legacy/reports/zuv_local_control.h"
#include "ui/desktop/zuv_parent_dialog.h"

namespace zuv {

ZuvCmdDialogHost::ZuvCmdDialogHost(QWidget* context, ZuvRuntime& runtime, ZuvLocalControl& control)
    : m_context(context)
    , m_runtime(runtime)
    , m_control(control)
{
    if (!m_runtime.host) {
        m_ownHost = std::make_unique<ZuvUiHost>(context);
        m_runtime.host = m_ownHost.get();
    }
    m_previous = m_control.onQuestion;
    m_control.onQuestion = [this](const QVariantMap& question) {
        if (question.value(QStringLiteral("kind")).toString() != QLatin1String("cmd_dialog")) {
            if (m_previous)
                m_previous(question);
            return;
        }
        // Called on the run's thread: widgets are made on the UI thread only, and the call returns as
        // soon as the dialog is up, so the run goes on to wait for its answer on the channel.
        const QVariantMap copy = question;
        m_runtime.askUi([this, copy] {
            show(copy);
            return ZuvValue();
        });
    };
}

ZuvCmdDialogHost::~ZuvCmdDialogHost()
{
    m_control.onQuestion = m_previous;
    if (m_ownHost && m_runtime.host == m_ownHost.get())
        m_runtime.host = nullptr;
}

void ZuvCmdDialogHost::show(const QVariantMap& question)
{
    const QString id = question.value(QStringLiteral("id")).toString();
    // With nowhere to show the dialog the run must not wait for it: it ends as cancelled.
    const auto refuse = [&] {
        try {
            m_control.answer(id, QVariantMap{{QStringLiteral("cancel"), true}});
        } catch (const ZuvError&) {
            // Already ended: nothing waits.
        }
    };
    if (!m_context) {
        refuse();
        return;
    }
    const QString window = question.value(QStringLiteral("window")).toMap().value(QStringLiteral("id")).toString();
    if (ZuvCmdDialog* open = zuvLiveCmdDialogOf(m_surface); open && !m_surface->isFinished()) {
        // The open dialog follows its own window by watching the job.
        if (open->windowId() == window)
            return;
        m_surface->finish();
    }
    m_surface = showZuvLiveCmdDialog(m_context, m_control, question);
    if (!m_surface)
        refuse();
}

} // namespace zuv
