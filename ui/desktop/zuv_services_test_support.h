#pragma once

// What a test of a missing service reads back: the critical messages logged while it lives.

#include <QStringList>
#include <QtGlobal>

namespace zuv::test {

class CriticalLog
{
public:
    CriticalLog()
        : m_previous(qInstallMessageHandler(keep))
    {
        lines().clear();
    }
    ~CriticalLog() { qInstallMessageHandler(m_previous); }
    CriticalLog(const CriticalLog&) = delete;
    CriticalLog& operator=(const CriticalLog&) = delete;

    const QStringList& messages() const { return lines(); }

private:
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtCriticalMsg)
            lines().append(message);
    }

    QtMessageHandler m_previous;
};

} // namespace zuv::test
