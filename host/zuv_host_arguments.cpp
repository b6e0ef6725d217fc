#include "host/zuv_host_arguments.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace zuv::host {

QStringList hostArguments(int argc, char** argv)
{
    QStringList arguments;
#ifdef Q_OS_WIN
    // Windows hands Qt the UTF-16 command line; invalid UTF-16 already arrives replaced.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
#else
    for (int i = 1; i < argc; ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(QByteArrayView(argv[i]));
        arguments.append(decoder.hasError() ? QString() : text);
    }
#endif
    return arguments;
}

} // namespace zuv::host
