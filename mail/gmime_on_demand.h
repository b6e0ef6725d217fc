#pragma once

namespace zuv::mail {

// True when GMime, which reads and writes the messages, can be opened on this machine.
bool gmimeAvailable();

} // namespace zuv::mail
