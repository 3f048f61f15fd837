#include "run/CUpgradeRunBase.h"

namespace {

CUpgradeRunBase* g_pRunApp = nullptr;

}  // namespace

CUpgradeRunBase::CUpgradeRunBase() {
    g_pRunApp = this;
}

CUpgradeRunBase::~CUpgradeRunBase() {
    if (g_pRunApp == this) g_pRunApp = nullptr;
}

CUpgradeRunBase* CUpgradeRunBase::GetRunApp() {
    return g_pRunApp;
}
