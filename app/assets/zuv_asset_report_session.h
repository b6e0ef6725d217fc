#pragma once

#include "reports/host/zuv_report_host.h"

#include <memory>

namespace zuv::assets {
class ZuvAssetSync;
}

namespace zuv {

// The report host's signed-asset session over the login's signed asset stores: active while the
// login prepared the signed tree, the firm's store for a run, and the refresh after a server save.
// The host calls it from its own thread; every store operation runs on the UI thread, where the
// stores live, and the caller waits for it. Throws ZuvAssetSyncMissing when sync is not given.
ZuvReportHost::SignedSession zuvReportSignedSession(std::shared_ptr<assets::ZuvAssetSync> sync);

// Connects a report host to this workstation: the login's signed-asset session, the local
// database whose e-invoice and e-dispatch registers the runs read, the open firm's identity and
// the program folder of the report editor (the settings file's, without the default).
void zuvConnectReportHost(ZuvReportHost& host, std::shared_ptr<assets::ZuvAssetSync> sync);

} // namespace zuv
