#pragma once

// The engine contract: one suite of test bodies (tests/contract/*Contract*.cpp), run
// against every engine through the same calls the program makes (DB::Database,
// DB::Recordset, rowreader and engine::Connection).
//
// How an engine joins it:
//   1. In its test folder, a registration source defines one target:
//
//        #include "tests/contract/ContractTarget.h"
//        DBU_REGISTER_CONTRACT_TARGET(g_localTarget, {
//            .name = "local",
//            .speaksTsql = true,
//            .freshDatabase = [] { return makeFreshDatabase(); },
//            .withWrongPassword = [](const std::string& text) { return replacePassword(text); },
//            .unavailableReason = [] { return std::string(); },
//        });
//
//   2. Its CMakeLists.txt calls the function that tests/contract/CMakeLists.txt defines:
//
//        dbu_contract_test(local_contract LABEL local SOURCES LocalContractTarget.cpp LIBS dbu_sqlstore_local)
//
//      which links the suite's bodies (an OBJECT library, so the linker drops none) with
//      the registration into one GoogleTest program; its tests carry the labels
//      `local` and `contract`, and are named Engines/<Case>.<Test>/<name>.
//
// Every case runs once per registered target. A target whose unavailableReason() is not
// empty is skipped with that reason; cases that send T-SQL (cursors, single-user use,
// IF/DECLARE) are skipped on a target with speaksTsql false.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"

// Where an error stands: the line of its statement in its batch or module, and the module.
struct ContractErrorPlace {
    int line = 0;
    std::string procedure;  // empty: in no module
};

struct ContractTarget {
    std::string name;         // shown in test names: letters, digits and '_'
    bool speaksTsql = false;  // false: the T-SQL parts of the contract are skipped
    // A fresh, empty database that a sysadmin login reaches: its connection text.
    // Every call gives a new database, so cases never see each other's tables.
    std::function<std::string()> freshDatabase;
    // The same database with a wrong password, for the refused log-in.
    std::function<std::string(const std::string& connectionText)> withWrongPassword;
    // Why the target cannot run here (empty: it can), shown as the skip reason.
    std::function<std::string()> unavailableReason;
    // The embedded engine: it also runs the contract table's local-only cases.
    bool localEngine = false;
    // Where an error of this engine stands, when its errors tell; the case table compares
    // the places its cases give only on an engine that has this.
    std::function<std::optional<ContractErrorPlace>(const sqlstore::engine::EngineError&)> errorPlace{};
};

std::vector<ContractTarget>& ContractTargets();

// Test output names the target, not its bytes.
inline void PrintTo(const ContractTarget& target, std::ostream* out) {
    *out << target.name;
}

struct ContractTargetRegistrar {
    explicit ContractTargetRegistrar(ContractTarget target) { ContractTargets().push_back(std::move(target)); }
};

#define DBU_REGISTER_CONTRACT_TARGET(var, ...) \
    static ContractTargetRegistrar var {       \
        ContractTarget __VA_ARGS__             \
    }
