#pragma once

#include <string>

#include "interfaces/apputil/apputil.h"

namespace dbutest {

// The message of the apputil::Exception* that f throws, or "no exception".
template <typename F>
std::string ThrownMessage(F f) {
    try {
        f();
    } catch (apputil::Exception* e) {
        std::string message = e->GetMessage().str();
        e->Delete();
        return message;
    }
    return "no exception";
}

}  // namespace dbutest
