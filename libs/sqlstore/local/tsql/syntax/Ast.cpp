#include "libs/sqlstore/local/tsql/syntax/Ast.h"

#include <utility>

namespace sqlstore::local::tsql {

Expr::~Expr() {
    if (args.empty()) return;
    // the operands' operands are taken out before each is freed, so none recurses
    std::vector<ExprPtr> pending = std::move(args);
    while (!pending.empty()) {
        ExprPtr next = std::move(pending.back());
        pending.pop_back();
        if (!next) continue;
        for (ExprPtr& arg : next->args) pending.push_back(std::move(arg));
        next->args.clear();
    }
}

IfStmt::~IfStmt() {
    while (otherwise && otherwise->kind == StmtKind::If) {
        StmtPtr rest = std::move(static_cast<IfStmt&>(*otherwise).otherwise);
        otherwise = std::move(rest);
    }
}

}  // namespace sqlstore::local::tsql
