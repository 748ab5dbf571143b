// Set-up that only the stand-alone program does, before the framework's main opens anything.
// Built into that executable alone: inside a host's process these choices are the host's.
#include "ui/x11_connection_loss.hpp"

namespace {

#if !defined(_WIN32) && !defined(__APPLE__)
[[maybe_unused]] const bool endsOnX11ConnectionLoss = (tandro::ui::quitOnX11ConnectionLoss(), true);
#endif

} // namespace
