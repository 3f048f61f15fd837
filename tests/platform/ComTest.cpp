#include <gtest/gtest.h>

#include <thread>

#include "platform/com/ComError.h"
#include "platform/com/ComInit.h"

namespace {

TEST(Com, InitialisationCountsPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeCountForThisThread(), 2);
    int otherThread = -1;
    std::thread([&] {
        otherThread = CoInitialize(nullptr);
        CoUninitialize();
    }).join();
    EXPECT_EQ(otherThread, S_OK);
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // one too many does not go below zero
    EXPECT_EQ(CoInitializeCountForThisThread(), 0);
}

TEST(Com, ErrorCarriesTheServerMessage) {
    _com_error error(E_FAIL, "Invalid object name 'Version'.");
    EXPECT_EQ(error.Error(), E_FAIL);
    EXPECT_STREQ(error.Description(), "Invalid object name 'Version'.");
}

}  // namespace
