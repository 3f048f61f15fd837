#pragma once

#include <functional>
#include <string>
#include <vector>

// One engine the contract suite runs against. Each engine's test folder registers its
// targets with DBU_REGISTER_CONTRACT_TARGET; the suite is instantiated over all of them.
struct ContractTarget {
    std::string name;            // shown in test names: letters, digits and '_'
    bool speaksTsql = false;     // false: the T-SQL parts of the contract are skipped
    // A fresh, empty database that a sysadmin login reaches: its connection text.
    std::function<std::string()> freshDatabase;
    // The same database with a wrong password, for the refused log-in.
    std::function<std::string(const std::string& connectionText)> withWrongPassword;
    // Why the target cannot run here (empty: it can), shown as the skip reason.
    std::function<std::string()> unavailableReason;
};

std::vector<ContractTarget>& ContractTargets();

struct ContractTargetRegistrar {
    explicit ContractTargetRegistrar(ContractTarget target) { ContractTargets().push_back(std::move(target)); }
};

#define DBU_REGISTER_CONTRACT_TARGET(var, ...) static ContractTargetRegistrar var{ContractTarget __VA_ARGS__}
