#pragma once

#include "ui/desktop/zuv_dialog_scope.h"

#include <QJsonObject>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

namespace zuv {

class ZuvDesktopWindowGeometry;
class ZuvDesktopWindowList;
class ZuvDesktopWorkspace;
struct ZuvDesktopConfig;
struct ZuvDesktopWindow;

// The saved layout of the desktop: which windows can be remembered, saving them with their bounds
// and the main window's, and opening them again when the desktop is first shown. The desktop opens
// the windows; this decides which, where and in what state.
class ZuvDesktopLayoutPersistence
{
public:
    // `relayout` puts the frames where their bounds say; `notice` shows a message on the desktop.
    ZuvDesktopLayoutPersistence(ZuvDesktopWorkspace& desktop, const ZuvDesktopConfig& config, ZuvDesktopWindowList& windows,
                                ZuvDesktopWindowGeometry& geometry, std::function<void()> relayout,
                                std::function<void(const QString&)> notice);

    // The confirmation text; throws AppError while windows open, close or a layout is restored.
    QString save();
    // Reopens the saved windows when the desktop has none yet.
    QCoro::Task<void> restore();

private:
    ZuvPageBuilder moduleBuilder(const QString& id) const;
    bool canRemember(const QString& id) const;
    void place(ZuvDesktopWindow& window, const QJsonObject& entry, const QRectF& bounds, bool sameViewport);
    void selectSaved(const QJsonObject& layout);

    ZuvDesktopWorkspace& m_desktop;
    const ZuvDesktopConfig& m_config;
    ZuvDesktopWindowList& m_windows;
    ZuvDesktopWindowGeometry& m_geometry;
    std::function<void()> m_relayout;
    std::function<void(const QString&)> m_notice;
    bool m_saving = false;
    bool m_restoring = false;
};

} // namespace zuv
