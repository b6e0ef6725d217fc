#include "mail/email_operation.h"

namespace zuv::mail {

void EmailOperation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit stopped();
    // From a copy: a callback may remove itself or others.
    const auto callbacks = m_callbacks;
    for (const auto& [id, callback] : callbacks) {
        try {
            callback();
        } catch (...) {
            // A connection that fails to close is closed all the same.
        }
    }
    m_callbacks.clear();
}

void EmailOperation::check() const
{
    if (m_cancelled)
        throw EmailOperationCancelled();
}

std::function<void()> EmailOperation::onCancel(Callback callback)
{
    if (m_cancelled) {
        callback();
        return [] {};
    }
    const quint64 id = ++m_next;
    m_callbacks.emplace_back(id, std::move(callback));
    QPointer<EmailOperation> self(this);
    return [self, id] {
        if (!self)
            return;
        auto& list = self->m_callbacks;
        list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; }), list.end());
    };
}

} // namespace zuv::mail
