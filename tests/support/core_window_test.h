// The fixture of the tests that open channels into X11 windows: Core started once per suite, the
// test's own connection to the display, and the renderer kind set back to the default afterwards
// so the next test starts from it. Base is ::testing::Test or a ::testing::TestWithParam<T>.
#pragma once

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "strevo.h"
#include "x11_readback.h"

namespace strevo::test {

template <class Base = ::testing::Test>
class CoreWindowTest : public Base {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
    void SetUp() override {
        conn_ = ConnectTestDisplay();
        ASSERT_NE(conn_, nullptr) << "no X display";
    }
    void TearDown() override {
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
        if (conn_) xcb_disconnect(conn_);
    }

    xcb_connection_t *conn_ = nullptr;
};

}  // namespace strevo::test
