#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace zuv {

// Every separate window of the program (module windows, large dialogs) opens inside the screen it
// opens on and keeps the size, place and maximised state the user gave it. One place decides both,
// so no window computes a width wider than the screen.
class ZuvWindowFit
{
public:
    // The work area of the screen the window is on, else of its parent's window, else the primary.
    static QRect availableFor(const QWidget* window);
    // Where a fitted window goes: it stays where it is when it lies inside the area (else it is
    // centred), or it is centred on the area in any case.
    enum class Placement { KeepPlace, Centre };
    // The wanted size limited to the available area; the window's minimum size is lowered where it
    // would not fit, and the window lies inside the area.
    static void fitToScreen(QWidget* window, const QSize& wanted, Placement placement = Placement::KeepPlace);
    // Restores what was remembered for `id` (maximised, or size and place, both fitted to today's
    // screen), else fits `wanted`; from then on every resize, move and maximise of the window is
    // remembered under `id`.
    static void keep(QWidget* window, const QString& id, const QSize& wanted);
    // Ends keep(): what the window shows now is remembered and later changes are not.
    static void stopKeeping(QWidget* window);
    // The preferences key of a kept window.
    static QString key(const QString& id);
};

} // namespace zuv
