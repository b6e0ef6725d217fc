/*
 * Takes the first name that is not blank after trimming, so a variable holding only spaces counts
 * as unset.
 */
#include "platform/zuv_machine.h"

#include <QSysInfo>

namespace zuv {

QString machineName()
{
    for (const char* name : {"COMPUTERNAME", "HOSTNAME"}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QSysInfo::machineHostName();
}

} // namespace zuv
