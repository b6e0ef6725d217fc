#pragma once

// Help switched on for a test's window, as the program does, with every topic F1 opens recorded.

#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_services.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace zuv::test {

class RecordedHelp
{
public:
    explicit RecordedHelp(QWidget* window)
        : m_services(new ZuvServices(window))
    {
        ZuvHelpButtonServices help;
        help.open = [topics = m_topics](QWidget*, QString topicId, QString, ZuvDesktopSession) -> QCoro::Task<> {
            topics->append(topicId);
            co_return;
        };
        m_services->provide(std::move(help));
    }
    ~RecordedHelp() { delete m_services.data(); }
    RecordedHelp(const RecordedHelp&) = delete;
    RecordedHelp& operator=(const RecordedHelp&) = delete;

    const QStringList& topics() const { return *m_topics; }

private:
    std::shared_ptr<QStringList> m_topics = std::make_shared<QStringList>();
    QPointer<ZuvServices> m_services;
};

} // namespace zuv::test
