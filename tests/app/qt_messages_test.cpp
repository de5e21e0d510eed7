// Qt's messages and the framework's moments of standard error pointed
// elsewhere (while the OpenPGP library runs): a message of another thread
// waits under the framework's lock and reaches the real standard error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "QtMessages.h"
#include "StandardErrorFile.h"
#include "kelvarin/StandardError.h"

using kelvarin::test::StandardErrorFile;

namespace {

TEST(QtMessages, AWarningOfAnotherThreadWaitsForStandardErrorToComeBack) {
    using namespace std::chrono_literals;
    serializeQtMessages();
    serializeQtMessages();  // a second call must not loop
    char folder[] = "/tmp/vandrell-qt-messages.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = folder;
    std::string logText, terminalText;
    std::atomic<bool> said{false};
    {
        StandardErrorFile terminal(dir + "/terminal");
        ASSERT_TRUE(terminal.ok());
        std::thread warner;
        {
            // As the framework does around a library call: the lock, then
            // standard error pointed at its log until the call ends.
            kelvarin::StandardErrorLock lock;
            StandardErrorFile log(dir + "/log");
            ASSERT_TRUE(log.ok());
            warner = std::thread([&said] {
                qWarning("a warning of another thread");
                said = true;
            });
            // Unguarded, the warning would be in the log by now: a moment
            // to let that happen, asserted on nowhere.
            for (int i = 0; i < 200 && !said; ++i) std::this_thread::sleep_for(1ms);
            logText = log.text();
        }
        warner.join();
        terminalText = terminal.text();
    }
    std::remove((dir + "/terminal").c_str());
    std::remove((dir + "/log").c_str());
    ::rmdir(folder);
    EXPECT_TRUE(said);
    EXPECT_EQ(logText, "");
    EXPECT_NE(terminalText.find("a warning of another thread"), std::string::npos) << terminalText;
}

}  // namespace
