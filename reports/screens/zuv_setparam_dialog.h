#pragma once

#include "reports/screens/zuv_report_parameters.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace zuv {
class ZuvBusyIndicator;

class ZuvLocalControl;

// Asks legacy SETPARAM_I parameters outside a report run: the definitions run on a private legacy
// runtime of their own, each question the function asks is shown as the parameters form embedded
// here, and the accepted values (the legacy variables as SETPARAM_I decoded them) go to onAccept.
// A refused answer comes back as the same form with the reasons. It never closes its caller's dialog.
class ZuvSetParamI : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        ZuvParameterLayout layout;
        ZuvDesktopSession session;
        QStringList definitions;
        QVariantMap variables;
        // Field name → keys merged into that field before it is shown.
        QVariantMap overrides;
        // Field name → the caller's own look-up of that code field.
        QHash<QString, ZuvParameterCodeHooks> codeHooks;
        std::function<QCoro::Task<void>(QVariantMap values)> onAccept;
        std::function<void()> onCancel;
        QString title;
        QString acceptLabel;
    };

    explicit ZuvSetParamI(Options options, QWidget* parent = nullptr);
    ~ZuvSetParamI() override;

    ZuvReportParameters* form() const { return m_form; }
    QString errorText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> run();
    void showQuestion(const QVariantMap& question);
    void showError(const QString& text);

    Options m_options;
    QVBoxLayout* m_layout = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QLabel* m_error = nullptr;
    QPointer<ZuvReportParameters> m_form;
    QVariantMap m_question;
    std::shared_ptr<ZuvLocalControl> m_control;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_started = false;
};

} // namespace zuv
