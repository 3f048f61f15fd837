#pragma once

#include <string>

#include "plan/CUpgradePlanBase.h"

// The application as far as the plan sees it.
class PlanTestApp : public CUpgradePlanBase {};

inline std::string ManifestFixture(const char* name) {
    return std::string(DBU_PLAN_FIXTURES "/manifests/") + name;
}
