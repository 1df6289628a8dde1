// The main-window fixture with the scan screens and the administration hub
// registered, on a clock that stands still at 2026-05-15 10:00.
#pragma once

#include "adminscreens.h"
#include "mainwindowfixture.h"
#include "qrscreens.h"

namespace tallyon::test {

class AdminWindowFixture : public StillClockWindowFixture {
protected:
    AdminWindowFixture() : StillClockWindowFixture({2026, 5, 15, 10, 0, 0}) {}

    void registerScreens(ProgramContext &c) override
    {
        registerQrScreens(c);
        registerAdminScreens(c);
    }
    void releaseScreens(ProgramContext &c) override { releaseQrScreens(c); }
};

} // namespace tallyon::test
