#include "ui/desktop/zuv_dialog_size.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include <algorithm>

namespace zuv {

bool zuvIsMobileDialogPlatform()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

double responsiveDialogWidthFor(bool mobile, double screenWidth, double width)
{
    return mobile ? std::min(width, std::max(0.0, screenWidth - 72)) : width;
}

double responsiveDialogHeightFor(bool mobile, double screenHeight, double height)
{
    return mobile ? std::min(height, std::max(120.0, screenHeight - 170)) : height;
}

namespace {
QSize screenOf(const QWidget* context)
{
    const QScreen* screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(800, 600);
}
} // namespace

double responsiveDialogWidth(const QWidget* context, double width)
{
    return responsiveDialogWidthFor(zuvIsMobileDialogPlatform(), screenOf(context).width(), width);
}

double responsiveDialogHeight(const QWidget* context, double height)
{
    return responsiveDialogHeightFor(zuvIsMobileDialogPlatform(), screenOf(context).height(), height);
}

} // namespace zuv
