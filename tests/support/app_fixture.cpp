/*
 * Starts the host before app_init, then gives up the screen lock; the flag is set first, so a
 * failed start is not retried.
 */
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "gem/aes.h"
#include "tests/support/host_fixture.h"

namespace vexa_test {

void start_app() {
    static bool started = false;
    if (started) return;
    started = true;
    start_headless_host();
    ASSERT_EQ(app_init(), 1) << "VEXA.RSC did not load";
    wind_update(END_UPDATE);  // app_init returns holding the screen lock
}

}  // namespace vexa_test
