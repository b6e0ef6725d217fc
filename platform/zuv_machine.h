#pragma once

#include <QString>

namespace zuv {

// The name this computer goes by: COMPUTERNAME, else HOSTNAME, else the host name of the system.
QString machineName();

} // namespace zuv
