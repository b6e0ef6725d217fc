/*
 * Builds the runtime's exception objects, each holding its text both as a QString and as UTF-8, so
 * that what() can return a pointer that stays valid as long as the object lives.
 */
#include "legacy/interpreter/zuv_error.h"

namespace zuv {

ZuvError::ZuvError(QString message, Kind kind)
    : ZuvError(std::move(message), kind, false)
{}

// m_utf8 is made from m_message, since message has already been moved from; this relies on
// m_message being declared first.
ZuvError::ZuvError(QString message, Kind kind, bool placed)
    : m_message(std::move(message))
    , m_utf8(m_message.toStdString())
    , m_kind(kind)
    , m_placed(placed)
{}

ZuvError::~ZuvError() = default;

ZuvCancelled::ZuvCancelled()
    : ZuvError(QString::fromUtf16(kZuvCancelledText), Kind::Cancelled)
{}

ZuvCancelled::~ZuvCancelled() = default;

ZuvNumberError::ZuvNumberError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_utf8(m_message.toStdString())
{}

ZuvNumberError::~ZuvNumberError() = default;

// An empty detail stays empty in detail(); only what() gets the general text.
ZuvTypeFailure::ZuvTypeFailure(QString detail)
    : m_detail(std::move(detail))
    , m_utf8(m_detail.isEmpty() ? std::string("neispravan tip parametra") : m_detail.toStdString())
{}

ZuvTypeFailure::~ZuvTypeFailure() = default;

ZuvRangeFailure::ZuvRangeFailure(QString detail)
    : m_detail(std::move(detail))
    , m_utf8(m_detail.isEmpty() ? std::string("nedostaje parametar ili je indeks van opsega")
                                : m_detail.toStdString())
{}

ZuvRangeFailure::~ZuvRangeFailure() = default;

} // namespace zuv
