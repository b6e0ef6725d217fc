#pragma once

// The reminder dialogs: the alert ("PODSETNIK", "Odloži 5 minuta" / "U redu"), the list
// "Podsetnici" with its editor ("Novi podsetnik", "Izmena podsetnika").

#include "tools/alati_podsetnici.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

// true "U redu", false "Odloži 5 minuta", none when closed otherwise.
QCoro::Task<std::optional<bool>> showUpecatljivPodsetnik(QWidget* place, AlatiPodsetnik reminder);

// The list; ends when it closes. now: the editor's clock (for a new reminder's defaults).
QCoro::Task<> showAlatiPodsetnici(QWidget* place, AlatiPodsetniciStore* store, std::function<QDateTime()> now = {});

} // namespace zuv
