#pragma once

#include "app/desktop/zuv_module_registry.h"

#include <functional>

#include <qcoro/qcorotask.h>

class QObject;
class QWidget;

namespace zuv {

struct ZuvDesktopSession;

// What the module windows open from the modules and the shell above them: the code-list module's
// pages, the e-invoice window's API key strip and the main window kept maximised around a wide view. The shell gives every window one
// set (ZuvServices); a test gives its window what it uses.
struct ZuvModuleServices
{
    // A "dictionary:" window: the code-list module's page of one list (name, session, title).
    ZuvModuleRegistry::DictionaryPageBuilder dictionaryPage;
    // Keeps the main window maximised while `view` runs and puts it back after.
    ZuvModuleRegistry::MaximizedRunner runMaximized;
    // The strip that warns when the firm's API key of a state service belongs to another company.
    ZuvModuleRegistry::ServiceKeyBannerBuilder serviceKeyBanner;
    // The VAT screen that the finance menu's "Obračun PDV-a" opens.
    ZuvModuleRegistry::PdvPageBuilder pdvPage;
    // The operator's e-mail settings ("Slanje — SMTP" and the intake's receiving settings) of the
    // combined settings' "Ostalo" page.
    std::function<QWidget*(const ZuvDesktopSession& session)> emailSettings;
    // Ends the program: the way back of a page opened to leave it (a user with one firm).
    std::function<QCoro::Task<void>()> closeApplication;
};

// The code-list page `name` built with the services of the window holding `from`; when that
// window was not given them, the missing service is logged and the page says so.
QWidget* zuvModuleDictionaryPage(const QObject* from, const QString& name, const AppSession& session, const QString& title,
                                 QWidget* parent);

// The VAT screen built with the services of the window holding `from`; when that window was not
// given them, the missing service is logged and the page says so.
QWidget* zuvModulePdvPage(const QObject* from, const AppSession& session, QWidget* parent);

// The API key strip of `service` built with the services of the window holding `from`; when that
// window was not given them, the missing service is logged and the strip says so.
QWidget* zuvServiceKeyBanner(const QObject* from, const AppSession& session, const QString& service, QWidget* parent);

// The operator's e-mail settings built with the services of the window holding `from`; when that
// window was not given them, the missing service is logged and the group says so.
QWidget* zuvEmailSettingsGroup(const QObject* from, const ZuvDesktopSession& session, QWidget* parent);

// Ends the program by the services of the window holding `from`; when that window was not given
// them, the missing service is logged and its text returned for the page to show (else empty).
QCoro::Task<QString> zuvCloseApplication(const QObject* from);

// Runs `view` with the main window maximised by the services of the window holding `from`; without
// them the missing service is logged and the view runs as the window is.
QCoro::Task<void> zuvRunMaximized(const QObject* from, std::function<QCoro::Task<void>()> view);

} // namespace zuv
