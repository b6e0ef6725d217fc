#pragma once

#include "app/assets/zuv_asset_sync.h"
#include "app/login/login_services.h"

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuv {

// What the host hands the application: the process arguments and the main window, which the
// application titles, sizes and fills with its root view before the window is first shown.
struct ZuvHostContext
{
    QStringList arguments;
    QWidget* window = nullptr;
    std::function<void(QWidget*)> setContent;
    // Ends the process with its code; tests hear it instead.
    std::function<void(int)> exit = [](int code) { QCoreApplication::exit(code); };
    // Whether the root view offers the update check after its first frame; tests switch it off.
    bool offerUpdate = true;
};

// The user's appearance for the first frame of any process (a child window's too), and the design
// size of its first window; zuvAppMain does it for the main window.
void zuvPrepareAppearance(bool childWindow);
// Loads the toolkit's translations for its own dialogs (the first of zuvQtTranslationLanguages
// that is installed); once a process.
void zuvInstallQtTranslations();
QStringList zuvQtTranslationLanguages();
// The login window as its first frame shows it: the login's design size fitted to the desktop,
// fixed (minimum = maximum) and centred.
void zuvPrepareLoginWindow(QWidget* window);

// The legacy installation's folders named by a device file's [ZUV] section: the APL folder (missing
// allowed, else ZUV/ZUVSQL/APL beside the file), SYS, DOC, TRANSFER and TEMPLATE from SYS_DIR,
// DOC_DIR, TRANSFER_DIR (else TRN_DIR) and TEMPLATE_DIR, else beside the APL folder (DOC in ZUV_DIR,
// else above a ZUVSQL folder). Relative folders count from the file's folder.
std::optional<assets::ZuvAssetRoots> zuvInstallationRoots(const QString& iniFile);

// The asset synchronisation of this device: where it keeps the signed files' manifests and how it
// finds the installation's folders. Every process of the program builds one as it starts and hands
// it to whatever reads its signed files, a child window's help too.
std::shared_ptr<assets::ZuvAssetSync> makeZuvAssetSync();

// What the login screen uses of the rest of the program: the asset synchronisation of the login and
// of the firm opening, the session's local database, forgetting all of it when the device's
// registration changes, the tools and the settings entries of other modules. zuvAppMain builds it
// once and gives it to the main window. Throws ZuvAssetSyncMissing when sync is not given.
LoginServices zuvLoginServices(std::shared_ptr<assets::ZuvAssetSync> sync);

// The application's entry. It decides what this process is (main window, child window, support
// session) from the arguments. To end the process it quits the event loop with its exit code.
void zuvAppMain(const ZuvHostContext& context);

} // namespace zuv
