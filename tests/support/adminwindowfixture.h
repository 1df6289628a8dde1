// The main-window fixture with the scan screens and the administration hub
// registered, on a clock that stands still at 2026-05-15 10:00.
#pragma once

#include "adminscreens.h"
#include "mainwindowfixture.h"
#include "qrscreens.h"

namespace tallyon::test {

class AdminWindowFixture : public MainWindowFixture {
protected:
    std::unique_ptr<DataServiceFactory> makeServiceFactory() const override
    {
        auto factory = MainWindowFixture::makeServiceFactory();
        factory->setClock([this] { return now; });
        return factory;
    }
    void registerScreens(ProgramContext &c) override
    {
        registerQrScreens(c);
        registerAdminScreens(c);
    }
    void releaseScreens(ProgramContext &c) override { releaseQrScreens(c); }

    JetDateTime now{2026, 5, 15, 10, 0, 0};
};

} // namespace tallyon::test
