/*
 * Starts real X servers through PrivateDisplay and judges them by two outside signs: the DISPLAY
 * variable and the server's socket file. Both tests remember DISPLAY first, then set the asking
 * variable through a scope guard declared before the display object, so it is in place when that
 * object is constructed.
 */
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty string, so a comparison with
// the earlier value notices either change.
std::optional<std::string> env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

/// Sets ORTIVEX_TEST_OWN_DISPLAY for one scope.
struct OwnDisplayAsked {
    explicit OwnDisplayAsked(const char* value) { ::setenv("ORTIVEX_TEST_OWN_DISPLAY", value, 1); }
    ~OwnDisplayAsked() { ::unsetenv("ORTIVEX_TEST_OWN_DISPLAY"); }
};

// Drops the leading colon, so ":7" looks for /tmp/.X11-unix/X7. `display` must not be empty, as
// substr(1) would throw.
bool serverSocketExists(const std::string& display)
{
    return ::access(("/tmp/.X11-unix/X" + display.substr(1)).c_str(), F_OK) == 0;
}

} // namespace

TEST(PrivateDisplay, StartsNothingUnlessAsked)
{
    const auto before = env("DISPLAY");
    for (const char* value : {"", "0", "yes"}) {
        OwnDisplayAsked asked(value);
        testsupport::PrivateDisplay display;
        EXPECT_TRUE(display.isValid()) << value;
        EXPECT_TRUE(display.display().empty()) << value;
        EXPECT_EQ(env("DISPLAY"), before) << value;
    }
}

TEST(PrivateDisplay, ParallelServersGetTheirOwnDisplayAndEndWithTheObject)
{
    const auto before = env("DISPLAY");
    OwnDisplayAsked asked("1");
    std::string first;
    std::string second;
    {
        testsupport::PrivateDisplay a;
        ASSERT_TRUE(a.isValid()) << a.error();
        first = a.display();
        EXPECT_EQ(env("DISPLAY"), first);
        {
            // Nested on purpose: the value b saves is a's display, so b must end first.
            testsupport::PrivateDisplay b;
            ASSERT_TRUE(b.isValid()) << b.error();
            second = b.display();
            EXPECT_NE(first, second);
            EXPECT_EQ(env("DISPLAY"), second);
            EXPECT_TRUE(serverSocketExists(first));
            EXPECT_TRUE(serverSocketExists(second));
        }
        EXPECT_EQ(env("DISPLAY"), first) << "the outer display comes back";
        EXPECT_FALSE(serverSocketExists(second)) << "the server ended with its object";
    }
    EXPECT_EQ(env("DISPLAY"), before);
    EXPECT_FALSE(serverSocketExists(first));
}
