#pragma once

#include "finance/finansijsko_app.h"

#include <functional>

namespace zuv {

// What the finance window opens from the modules above it. The program gives every window it
// opens one set (ZuvServices, built at start by the shell); a test gives its window what it uses.
// Alt+K without the account card says so in the window and in the log.
struct FinansijskoServices
{
    FinansijskoApp::AccountCardOpener accountCard; // the account and partner cards (finance/reports)
    // Sizes the main window in page mode as the window opens; unset, the window's own rule.
    std::function<void(FinansijskoApp* window)> prepareWindow;
};

} // namespace zuv
