#include "tests/contract/ContractTarget.h"

std::vector<ContractTarget>& ContractTargets() {
    static std::vector<ContractTarget> targets;
    return targets;
}
