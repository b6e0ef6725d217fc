#pragma once

#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>

class QWidget;

namespace zuv {

class ZuvDialogSurface;
class ZuvLocalControl;
class ZuvRuntime;
class ZuvUiHost;

// Brings the legacy dialogs of a run on its worker thread to the screen: each "cmd_dialog" question
// the job publishes is handed to the UI thread through the run's host hook, which opens the live
// dialog over `context` (or hands the question to the one already open for that window). The run
// keeps waiting on its job channel; the dialog answers there. Other questions go on to the
// callback that was installed before. Made before the run starts and dropped after it ends: the run's
// thread reads the job's question callback.
class ZuvCmdDialogHost
{
public:
    ZuvCmdDialogHost(QWidget* context, ZuvRuntime& runtime, ZuvLocalControl& control);
    ~ZuvCmdDialogHost();
    ZuvCmdDialogHost(const ZuvCmdDialogHost&) = delete;
    ZuvCmdDialogHost& operator=(const ZuvCmdDialogHost&) = delete;

    // The open dialog's surface, on the UI thread.
    ZuvDialogSurface* surface() const { return m_surface; }

private:
    void show(const QVariantMap& question);

    QPointer<QWidget> m_context;
    ZuvRuntime& m_runtime;
    ZuvLocalControl& m_control;
    std::unique_ptr<ZuvUiHost> m_ownHost;
    std::function<void(const QVariantMap&)> m_previous;
    QPointer<ZuvDialogSurface> m_surface;
};

} // namespace zuv
