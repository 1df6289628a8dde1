// One application object for the QR screen tests.
#include "tallyonapplication.h"

#include <gtest/gtest.h>

namespace {

class QrTestEnvironment : public ::testing::Environment {
public:
    // argc and argv are static so they outlive the application. One application is created before
    // the first test and deleted after the last.
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "qr_tests";
        static char *argv[] = {name, nullptr};
        m_app = new tallyon::TallyonApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    tallyon::TallyonApplication *m_app = nullptr;
};

// The initializer registers the environment during static initialization, and gtest takes
// ownership of it.
[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new QrTestEnvironment);

} // namespace
