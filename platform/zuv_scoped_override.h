#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace zuv {

// A process-wide setting changed for a while (a test's credential store, clock, interval or stand-in):
// the change is undone when this goes, as a transaction that was not committed rolls back, so an
// assertion that leaves a test early cannot leave the change to the next test. Setters that exist
// for tests return one; dropping it unread is refused by the compiler.
//
// An override given to one that already holds another keeps both and undoes them newest first: the
// newer one was made over the older one's value (a fixture's member set again by a helper), so
// undoing the older one first would leave the newer one's value behind.
class [[nodiscard]] ZuvScopedOverride
{
public:
    ZuvScopedOverride() = default;
    // undo runs once, when the override goes or is restored; it must not throw.
    template <typename Undo>
    explicit ZuvScopedOverride(Undo undo)
    {
        m_undo.push_back(std::make_unique<Step<Undo>>(std::move(undo)));
    }
    ZuvScopedOverride(ZuvScopedOverride&&) noexcept = default;
    ZuvScopedOverride& operator=(ZuvScopedOverride&& newer)
    {
        if (this != &newer) {
            for (std::unique_ptr<Base>& undo : newer.m_undo)
                m_undo.push_back(std::move(undo));
            newer.m_undo.clear();
        }
        return *this;
    }
    ZuvScopedOverride(const ZuvScopedOverride&) = delete;
    ZuvScopedOverride& operator=(const ZuvScopedOverride&) = delete;
    ~ZuvScopedOverride() { restore(); }

    // slot holds value until the override goes, then its old value again.
    template <typename T, typename V>
    static ZuvScopedOverride replace(T& slot, V&& value)
    {
        T old = std::exchange(slot, T(std::forward<V>(value)));
        return ZuvScopedOverride([&slot, old = std::move(old)]() mutable { slot = std::move(old); });
    }

    // Undoes every change it holds now, newest first; the override then holds nothing.
    void restore()
    {
        while (!m_undo.empty()) {
            const std::unique_ptr<Base> undo = std::move(m_undo.back());
            m_undo.pop_back();
            undo->run();
        }
    }

private:
    struct Base
    {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <typename Undo>
    struct Step final : Base
    {
        explicit Step(Undo u)
            : undo(std::move(u))
        {}
        void run() override { undo(); }
        Undo undo;
    };
    std::vector<std::unique_ptr<Base>> m_undo;
};

} // namespace zuv
