#pragma once

// Data packages between firms: export ("izdvajanje") asks the server for the chosen data and
// writes it as a package file; import ("dodavanje") reads a package, lets the server plan the
// addition, shows the plan and, on "Dodaj podatke", lets the server add it behind a backup copy.
// The workstation only chooses, packs, unpacks and shows; the server reads and writes the data.

#include "app/session/app_session.h"

#include <QJsonObject>
#include <QString>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zuv::admin {

// How a run asks for a package file.
struct ZuvTransferFileRequest
{
    bool save = false;
    QString folder;
    QString suggested; // the suggested name of an export
    QString filter;    // "ZUV ZR (*.zr)"
};

// Where a run keeps its packages and how it asks for one, when its window's ZuvServices hold this
// (a test's): `folder` in place of the installation's TRANSFER folder (empty: the installation's),
// `choose` in place of the system's file dialogs (unset: those dialogs).
struct ZuvTransferFiles
{
    QString folder;
    std::function<QString(QWidget* parent, const ZuvTransferFileRequest& request)> choose;
};

// The local transfer folder of the run started from `context` (TRANSFER of the legacy
// installation unless its window's ZuvTransferFiles name one), made when missing.
QString zuvTransferDirectory(const QObject* context);

// One run; kind "sif" (AOP forms), "fin" or "rob" (orders). Completes when the run ended, was
// cancelled or the screen was closed; fails with the error of a failed step.
QCoro::Task<void> showZuvTransfer(QWidget* context, AppSession session, bool import, QString kind,
                                  std::function<QCoro::Task<void>()> onImported, QString vnal = {}, QString nalog = {});

// The toolbar button of the goods and finance screens: "Izdvajanje naloga" and "Dodavanje naloga".
class ZuvTransferButton : public QToolButton
{
public:
    ZuvTransferButton(AppSession session, QString kind, std::function<QCoro::Task<void>()> onImported, QWidget* parent = nullptr);
    // The screen's selected order kind and order, passed on to the parameters.
    void setOrder(QString vnal, QString nalog);
    void setAllowed(bool allowed);
    bool busy() const { return m_busy; }

private:
    static QCoro::Task<void> run(QPointer<ZuvTransferButton> self, bool import);
    void refresh();

    AppSession m_session;
    QString m_kind;
    QString m_vnal;
    QString m_nalog;
    std::function<QCoro::Task<void>()> m_onImported;
    bool m_allowed = true;
    bool m_busy = false;
};

} // namespace zuv::admin
