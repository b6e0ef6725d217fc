#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace zuv::assets {
class ZuvAssetSync;
}

namespace zuv {

struct AppSessionServices;

class ZuvServices;
struct AutoPostingServices;
struct FinansijskoServices;
struct RobnoServices;
struct ZuvCodeListDialogs;
struct ZuvPdfServices;
struct ZuvReportChannelServices;
struct ZuvReportFocusServices;
struct ZuvModuleServices;

// The finance window's services as the program wires them: the account card of the finance reports.
FinansijskoServices zuvFinansijskoServices();

// The module windows' services as the program wires them: the code-list pages of a "dictionary:"
// window, the API key strip of the e-invoice window, the main window kept maximised and the
// operator's e-mail settings.
ZuvModuleServices zuvModuleServices();

// The goods window's services as the program wires them: its reports menu, the posting, the
// depreciation, the order, document and item operations and the fiscal sales recapitulation.
RobnoServices zuvRobnoServices();

// The automatic posting window's services as the program wires them: the setup dialogs, the
// fiscal sales import, the bank statement dialog and the e-mail intake.
AutoPostingServices zuvAutoPostingServices();

// The code-list dialogs as the program wires them: the code-list module's list page on F2, the
// financial code-list page and the price-list screen.
ZuvCodeListDialogs zuvCodeListDialogs();

// The PDF viewer's services as the program wires them: the e-mail of the shown document.
ZuvPdfServices zuvPdfServices();
// The main window's: the same, every PDF it shows with a session kept in its firm's archive and
// shown in a window of its own when the operator prefers that.
ZuvPdfServices zuvMainWindowPdfServices(QWidget* mainWindow);

// The report requests of a window: the process's local report host, one job table for every menu
// of the process. A child window's host reads the programs of the local folder only; the main
// window's (and a support session's) also reads the firm's signed programs, its local database
// and its identity.
ZuvReportChannelServices zuvReportChannelServices();
ZuvReportChannelServices zuvMainWindowReportChannelServices(std::shared_ptr<assets::ZuvAssetSync> sync);

// The main window's report focus: the reports menu hands the focus back to the table the operator
// works in and its dialog holds the keyboard while open, as the root view tracks them. A child
// window has none (the focus goes back to the opener's widget).
ZuvReportFocusServices zuvMainWindowReportFocusServices();

// The session lifecycle's services in a main-window or remote-support process: its child windows
// close first, the e-invoice replication stops with the session, the user's remote-support sessions
// end on the server, and `exit` ends the process. The root view adds what the automatic logout and
// the end of a remote-support session show.
AppSessionServices zuvAppSessionServices(std::function<void(int)> exit);

// Gives `window` every service its screens open from modules they do not link. The main window
// gets them as the program starts and every child window as its process starts.
ZuvServices* zuvGiveWindowServices(QWidget* window);

} // namespace zuv
