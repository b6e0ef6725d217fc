#pragma once

// The characters and the clipboard type the help editor and its parts build its document with,
// and the one-attribute map its formatting commands apply.

#include "ui/help/document/zuv_help_json.h"

#include <QChar>
#include <QString>

#include <utility>

namespace zuv::help_editor {

inline constexpr QChar kLineFeed(0x000A);
inline constexpr QChar kFormFeed(0x000C);
inline constexpr const char* kDeltaMime = "application/x-zuv-help-delta";

inline ZuvDocMap single(const QString& key, ZuvDocValue value)
{
    ZuvDocMap map;
    map.set(key, std::move(value));
    return map;
}

} // namespace zuv::help_editor
