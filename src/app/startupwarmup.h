// Start-up work that needs no window, run on other threads while the main
// thread connects to the display, claims the single copy and opens the
// database, so that the window is built without waiting for it.
#pragma once

#include <thread>

namespace tallyon {

/// Loads fontconfig's configuration and font caches on a thread of its own
/// (the first text the window measures needs them; reading them is
/// milliseconds of file parsing). join() waits for it, as does the
/// destructor; made first thing in main.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    void join();

private:
    std::thread m_thread;
};

/// Starts connecting to the session bus on a pool thread. Accessibility
/// connects to it when the first label gets its text, and would otherwise
/// hold the main thread until the bus answers (or, without a bus, until
/// its autolaunch has failed). Needs the application object.
void connectSessionBusInBackground();

} // namespace tallyon
