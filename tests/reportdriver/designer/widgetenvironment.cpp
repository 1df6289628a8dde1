// One QApplication (offscreen) for the designer's widget tests.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class WidgetEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt's own settings (the file dialog's last folder and its lock file)
        // apart for each test process, so tests running side by side never
        // share or wait for one file, and the user's stay untouched.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "reportdesigner_tests";
        static char *argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication *m_app = nullptr;
};

[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

} // namespace
