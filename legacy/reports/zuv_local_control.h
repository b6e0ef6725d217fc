#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWaitCondition>
#include <functional>
#include <optional>

namespace zuv {

// The state and question channel of one local report job. The run asks on its worker thread and
// waits; the client's answer, a cancel and the status reads come from the UI thread. One question
// is open at a time; question ids are "local-1", "local-2", ... in asking order, never reused.
class ZuvLocalControl
{
public:
    ZuvLocalControl() = default;
    ZuvLocalControl(const ZuvLocalControl&) = delete;
    ZuvLocalControl& operator=(const ZuvLocalControl&) = delete;

    // Publishes the question (a copy with its "id") and waits for the answer. ZuvCancelled when the
    // job is or becomes cancelled; ZuvError "Dijalog izveštaja je već otvoren" while another
    // question is open.
    QVariant ask(const QVariantMap& question);
    // Completes the open question of that id; ZuvError "Pitanje više nije aktivno" otherwise.
    void answer(const QString& id, const QVariant& value);
    void cancel();
    // ZuvCancelled when the job was cancelled.
    void check() const;

    QString state() const;
    void setState(const QString& state);
    QString error() const;
    void setError(const QString& error);
    std::optional<QVariantMap> question() const;
    void clearQuestion();
    std::optional<QVariantMap> progress() const;
    void setProgress(const std::optional<QVariantMap>& progress);
    int questionCount() const;
    bool cancelled() const;
    bool pauseRequested() const;
    void setPauseRequested(bool requested);

    // Told of each published question (on the asking thread) and of each question's end.
    std::function<void(const QVariantMap&)> onQuestion;
    std::function<void()> onResume;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_answered;
    QString m_state = QStringLiteral("running");
    QString m_error;
    std::optional<QVariantMap> m_question;
    std::optional<QVariantMap> m_progress;
    bool m_pending = false;
    bool m_completed = false;
    QVariant m_answer;
    int m_questionCount = 0;
    bool m_cancelled = false;
    bool m_pauseRequested = false;
};

} // namespace zuv
