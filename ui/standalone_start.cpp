/*
 * Keeps one process-wide copy of the start request; readers get nullptr until the setter has run.
 */
#include "ui/standalone_start.hpp"

namespace tandro::ui {
namespace {

StandaloneStart requested;
bool isSet = false;

} // namespace

void setStandaloneStart(const StandaloneStart& start)
{
    requested = start;
    isSet = true;
}

const StandaloneStart* standaloneStart()
{
    return isSet ? &requested : nullptr;
}

} // namespace tandro::ui
