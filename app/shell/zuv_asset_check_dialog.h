#pragma once

#include "app/assets/zuv_asset_sync.h"

#include <memory>

class QWidget;

namespace zuv {

// The asset synchronisation's check dialog shown as the start-up status dialog: the dialog opens
// when this is made, each phase becomes one step of it, and it closes by itself when every phase
// succeeded. Every phase is required: a failed one is shown as a failed preparation. After a
// failed phase the phase answers only once the operator has read the error and left the dialog,
// so the caller's own failure message never covers it.
std::unique_ptr<assets::ZuvAssetCheckDialog> makeZuvAssetCheckDialog(QWidget* screen, const QString& title);

} // namespace zuv
