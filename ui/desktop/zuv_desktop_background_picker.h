#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// "Pozadina radne površine": the user's texture or own picture, its layout, the product logo and the
// customer picture with its transparent colour, edited as a draft with a live preview and stored
// only on "Sačuvaj". One picker at a time; a call while one is open does nothing.
QCoro::Task<void> showDesktopBackgroundPicker(QWidget* context, ZuvDesktopSession session);
bool desktopBackgroundPickerOpen();

// How the picker asks for a picture file when its window's ZuvServices hold one (a test's): the
// chosen path, or empty when nothing was chosen; an AppError is shown like a failed pick. Without
// it the platform's file-open dialog asks, with the group "Slike" (bmp, png, jpg, jpeg, webp).
struct ZuvDesktopBackgroundFiles
{
    std::function<QString(QWidget* parent)> choose;
};

} // namespace zuv
