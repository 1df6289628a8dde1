// One application object for all the widget tests of a test program, made
// before the first test and destroyed after the last.
#include "tallyonapplication.h"

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "tallyon_tests";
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

[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
