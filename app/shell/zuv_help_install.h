#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv::assets {
class ZuvAssetSync;
}

namespace zuv {

struct AppSession;
struct ZuvAttachmentEditorServices;
struct ZuvHelpServices;
struct ZuvHelpTopic;
struct ZuvHelpWorkstation;

// One call of the help service ("open", "save", "preview") at a server: POST to
// base + "/rob/reports/local/help/" + action with the token as bearer, the firm and year first in
// the body, 90 s at most. A reply that is not JSON fails whatever its status; another status than
// 200 fails with the reply's "detail", else "HTTP " and the status.
QCoro::Task<QJsonObject> zuvPostHelpTo(QString base, QString token, QString firmId, QString posGod, QString action, QJsonObject fields);
// The same call for a session: at its central server, with its central token (else its own).
QCoro::Task<QJsonObject> zuvPostHelp(AppSession session, QString action, QJsonObject fields);

// The help of the main window: the session's signed help folder for the reader, the separate help
// windows, the maker's support's editor and the report manual (ZuvHelp::give hands it to a window).
// Throws ZuvAssetSyncMissing when sync is not given.
ZuvHelpServices zuvHelpServices(std::shared_ptr<assets::ZuvAssetSync> sync);

// The workstation of the main window's help editors: the legacy installation's asset folders.
ZuvHelpWorkstation zuvHelpWorkstation();

// What the help module answers for the report screens and the debugger of a window: the host's
// attachment question, with the attachment editor.
ZuvAttachmentEditorServices zuvAttachmentEditorServices();

// The payload of a separate help window: the reader's ("help") or the editor's ("help-editor").
QVariantMap zuvHelpWindowPayload(const ZuvHelpTopic& topic, bool editor, const QVariantMap& helpAssets);

// A help window's page from its payload: the reader over the help folder it was handed, or the
// editor filling the window, whose close request then closes the editor first. Both read through
// sync, the child process's own; throws ZuvAssetSyncMissing when it is not given.
QWidget* zuvHelpWindowPage(std::shared_ptr<assets::ZuvAssetSync> sync, const QVariantMap& payload, bool editor, QWidget* parent);

} // namespace zuv
