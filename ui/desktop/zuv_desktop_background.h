#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QWidget>

namespace zuv {

// The free desktop behind the inner windows.
class ZuvDesktopBackground : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvDesktopBackground(const ZuvDesktopSession& session, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZuvDesktopSession m_session;
};

} // namespace zuv
