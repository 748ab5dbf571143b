// The tests' name for the in-process host.
#pragma once

#include "static_host.hpp"

namespace tandro_test {
using PluginHost = tandro::StaticPluginHost;
using HostTimeStep = tandro::HostTimeStep;
} // namespace tandro_test
