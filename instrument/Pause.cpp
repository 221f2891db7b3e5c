/*
 * Gives the Pause that blocks the calling thread for the whole duration.
 */
#include "Pause.h"

#include <thread>

Pause RealPause()
{
    return [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
}
