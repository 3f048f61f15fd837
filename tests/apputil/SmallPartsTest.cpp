#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interfaces/apputil/apputil.h"
#include "platform/afx/MessageBox.h"
#include "platform/com/ComInit.h"

namespace {

TEST(Exception, ReportErrorShowsTheMessageThroughTheMessageBoxHook) {
    std::vector<std::string> shown;
    UINT type = 0xFFFF;
    MessageBoxHandler previous = AfxSetMessageBoxHandler([&](const char* text, const char*, UINT t) {
        shown.emplace_back(text);
        type = t;
        return IDOK;
    });
    apputil::Exception* e = new apputil::Exception("Expected 'SQL' node.");
    e->ReportError();
    e->Delete();  // the sanitizer build tells a leak or a double free
    AfxSetMessageBoxHandler(std::move(previous));
    EXPECT_EQ(shown, std::vector<std::string>{"Expected 'SQL' node."});
    EXPECT_EQ(type & MB_TYPEMASK, MB_OK);
}

TEST(Strnzcpy, CopiesAtMostNMinusOneAndTerminates) {
    struct Case {
        const char* src;
        std::size_t srcSize;  // bytes of src, a zero byte among them possibly
        std::size_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 5, 6, "hello"}, {"hello", 5, 4, "hel"},
        {"hello", 5, 1, ""},      {"ab\0cd", 5, 6, "ab"},  // stops at a zero byte
        {"", 0, 8, ""},
    };
    for (const Case& c : cases) {
        char dst[16];
        std::memset(dst, 'X', sizeof dst);
        std::string src(c.src, c.srcSize);
        EXPECT_EQ(apputil::strnzcpy(dst, src.c_str(), c.n), dst);
        EXPECT_EQ(std::string(dst), c.expected) << c.src << " n=" << c.n;
        for (std::size_t i = c.n; i < sizeof dst; ++i) EXPECT_EQ(dst[i], 'X') << "wrote past n at " << i;
    }
    char untouched = 'X';
    apputil::strnzcpy(&untouched, "abc", 0);
    EXPECT_EQ(untouched, 'X');
}

TEST(InitialiseCOM, BalancesItsInitialisation) {
    int before = CoInitializeCountForThisThread();
    {
        apputil::InitialiseCOM outer;
        EXPECT_EQ(CoInitializeCountForThisThread(), before + 1);
        {
            apputil::InitialiseCOM inner;
            EXPECT_EQ(CoInitializeCountForThisThread(), before + 2);
        }
        EXPECT_EQ(CoInitializeCountForThisThread(), before + 1);
    }
    EXPECT_EQ(CoInitializeCountForThisThread(), before);
}

}  // namespace
