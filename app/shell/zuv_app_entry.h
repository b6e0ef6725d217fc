#pragma once

#include <QStringList>
#include <functional>

class QWidget;

namespace zuv {

// What the host hands the application: the process arguments and the main window, which the
// application titles, sizes and fills with its root view before the window is first shown.
struct ZuvHostContext
{
    QStringList arguments;
    QWidget* window = nullptr;
    std::function<void(QWidget*)> setContent;
};

// The user's appearance for the first frame of any process (a child window's too), and the design
// size of its first window; zuvAppMain does it for the main window.
void zuvPrepareAppearance(QWidget* window, bool childWindow);

// The application's entry. It decides what this process is (main window, child window, support
// session) from the arguments. To end the process it quits the event loop with its exit code.
void zuvAppMain(const ZuvHostContext& context);

} // namespace zuv
