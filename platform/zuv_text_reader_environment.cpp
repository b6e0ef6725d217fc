#include "platform/zuv_text_reader_environment.h"

namespace zuv {

QProcessEnvironment zuvTextReaderEnvironment()
{
    // Read once: the environment of a running process does not change under it here.
    static const QProcessEnvironment environment = [] {
        QProcessEnvironment made = QProcessEnvironment::systemEnvironment();
        if (!made.contains(QStringLiteral("OMP_THREAD_LIMIT")))
            made.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        return made;
    }();
    return environment;
}

} // namespace zuv
