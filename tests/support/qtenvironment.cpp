// One application object for all the widget tests of a test program, made
// before the first test and destroyed after the last.
#include "tallyonapplication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt's own settings (the file dialog's last folder and its lock file)
        // apart for each test process, so tests running side by side never
        // share or wait for one file, and the user's stay untouched.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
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
