/*
 * Answers metadata questions about one session by looking them up in its database's object and
 * principal catalogues, or in the server's login catalogue. Every answer is optional: an empty
 * result stands for NULL, so an unknown name, id or property is told apart from a real 0. Property
 * names are lowered once and then tested down a chain of returns, so the order of the tests
 * matters. Nothing is cached here; each call looks its object, columns or principal up again.
 */
#include <algorithm>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogConstraints.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/types/SqlTypes.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

// The catalogue functions of a session: columns, objects, logins and users.
namespace sqlstore::local::tsql {

namespace {

// Returns a pointer into the caller's vector, valid only while that vector lives and is not
// resized. ColumnProperty also derives the column's position from this pointer, so returning the
// address of a copy would break it.
const ColumnInfo* FindColumn(const std::vector<ColumnInfo>& columns, const std::string& name) {
    for (const auto& column : columns)
        if (server::NamesEqual(column.name, name)) return &column;
    return nullptr;
}

// Returns an optional rather than a plain number, so a false property gives 0, not NULL, and the
// result can share a conditional with std::nullopt.
std::optional<long long> Flag(bool value) {
    return value ? 1 : 0;
}

}  // namespace

std::optional<long long> Session::ColumnLength(const std::string& table, const std::string& column) {
    const auto id = ObjectId(table, "U");
    if (!id) return std::nullopt;
    const auto object = m_database->Objects().FindById(*id);
    // The columns are read by the name the catalogue holds, not by the caller's spelling of the
    // table.
    const std::vector<ColumnInfo> columns = TableColumns(*this, object->name);
    const ColumnInfo* found = FindColumn(columns, column);
    if (!found) return std::nullopt;
    return CatalogType(*found).maxLength;
}

std::optional<long long> Session::ColumnProperty(long long objectId, const std::string& column,
                                                 const std::string& property) {
    const auto object = m_database->Objects().FindById(objectId);
    // Only user tables have column properties here; the id of a view, a module or a constraint
    // gives NULL like an unknown id.
    if (!object || object->type != server::ObjectType::UserTable) return std::nullopt;
    const std::vector<ColumnInfo> columns = TableColumns(*this, object->name);
    const ColumnInfo* found = FindColumn(columns, column);
    if (!found) return std::nullopt;
    const ColumnType type = CatalogType(*found);
    const std::string name = Lower(property);
    if (name == "allowsnull") return Flag(found->nullable);
    if (name == "isidentity") return Flag(found->identity);
    // These are answered 0 only after the column was found, so a missing column still gives NULL.
    if (name == "iscomputed" || name == "isrowguidcol" || name == "isfulltextindexed" || name == "issparse" ||
        name == "iscolumnset" || name == "isxmlindexable")
        return 0;
    // The distance from the start of the vector counts from 0 and ids count from 1: the third
    // column gives 2 + 1 = 3.
    if (name == "columnid") return static_cast<long long>(found - columns.data()) + 1;
    if (name == "precision") {
        // the length in characters for text, the digits for numbers
        if (type.collatable || FamilyOf(found->dataType) == TypeFamily::Binary) {
            // A negative length marks a column without a fixed limit. It must be tested before the
            // next line, where any nonzero length is returned as it stands.
            if (found->maxLength < 0 || FamilyOf(found->dataType) == TypeFamily::LongText) return -1;
            // A length of 0 means none was recorded and counts as 1; a recorded 50 gives 50.
            return found->dataType == "sysname" ? 128 : found->maxLength ? found->maxLength : 1;
        }
        return type.precision;
    }
    // Text has no scale, so it gives NULL rather than 0.
    if (name == "scale") return type.collatable ? std::nullopt : std::optional<long long>(type.scale);
    if (name == "charmaxlen") {
        // Only text and binary columns have a length in characters; a number or a date gives NULL.
        if (!type.collatable && FamilyOf(found->dataType) != TypeFamily::Binary) return std::nullopt;
        return found->maxLength ? found->maxLength : 1;
    }
    return std::nullopt;
}

// Settles first whether the id is a constraint, since constraints answer their own set of
// properties and return before the code for tables and modules.
std::optional<long long> Session::ObjectProperty(long long objectId, const std::string& property) {
    using server::ObjectType;
    const std::string name = Lower(property);
    const auto object = m_database->Objects().FindById(objectId);
    // a constraint: an object of the catalog, or one of a table from an older build
    std::string constraint;
    if (object) {
        switch (object->type) {
            case ObjectType::PrimaryKey:
                constraint = "PK";
                break;
            case ObjectType::UniqueKey:
                constraint = "UQ";
                break;
            case ObjectType::ForeignKey:
                constraint = "F";
                break;
            case ObjectType::Check:
                constraint = "C";
                break;
            case ObjectType::Default:
                constraint = "D";
                break;
            // Any other type leaves the constraint kind empty, which sends the object on to the
            // table and module properties below.
            default:
                break;
        }
    } else {
        // Without a catalogue object, the id is sought among the constraints of every table; if
        // none carries it, the id is unknown and the answer is NULL.
        for (const auto& table : CatalogTables(*this))
            for (const auto& c : CatalogConstraints(*this, table))
                if (c.objectId == objectId) constraint = c.type;
        if (constraint.empty()) return std::nullopt;
    }
    // A foreign key, for instance, has kind "F": isforeignkey gives 1, isprimarykey 0, and a
    // property not listed in this block NULL.
    if (!constraint.empty()) {
        if (name == "isconstraint") return 1;
        if (name == "isprimarykey") return Flag(constraint == "PK");
        if (name == "isuniquecnst") return Flag(constraint == "UQ");
        if (name == "isforeignkey") return Flag(constraint == "F");
        if (name == "ischeckcnst") return Flag(constraint == "C");
        if (name == "isdefaultcnst") return Flag(constraint == "D");
        if (name == "ismsshipped" || name == "istable" || name == "isusertable" || name == "isprocedure" ||
            name == "isview" || name == "istrigger" || name == "isscalarfunction" || name == "istablefunction" ||
            name == "isinlinefunction")
            return 0;
        if (name == "ownerid") return 1;
        return std::nullopt;
    }
    // The object is present from here on: without one, the function has already returned, either
    // as unknown or as a constraint.
    const ObjectType type = object->type;
    const bool table = type == ObjectType::UserTable;
    if (name == "isprocedure") return Flag(type == ObjectType::Procedure);
    if (name == "istable" || name == "isusertable") return Flag(table);
    if (name == "isview") return Flag(type == ObjectType::View);
    if (name == "isscalarfunction") return Flag(type == ObjectType::ScalarFunction);
    // An inline function answers 1 here and to isinlinefunction; a TableFunction answers 1 only
    // here.
    if (name == "istablefunction")
        return Flag(type == ObjectType::InlineTableFunction || type == ObjectType::TableFunction);
    if (name == "isinlinefunction") return Flag(type == ObjectType::InlineTableFunction);
    if (name == "istrigger") return Flag(type == ObjectType::Trigger);
    if (name == "isconstraint" || name == "isprimarykey" || name == "isforeignkey" || name == "isdefaultcnst" ||
        name == "ischeckcnst" || name == "isuniquecnst" || name == "ismsshipped" || name == "issystemtable")
        return 0;
    // Properties of a module's text or settings give NULL for a table, not 0.
    if (name == "isencrypted") return table ? std::nullopt : Flag(object->isEncrypted);
    if (name == "ownerid") return 1;
    if (name == "isschemabound" || name == "isdeterministic") return table ? std::nullopt : std::optional<long long>(0);
    if (name == "execisquotedidenton" || name == "execisansinullson")
        return table ? std::nullopt : std::optional<long long>(1);  // modules are created with both on
    if (table) {
        // Gathered only once the simpler properties are ruled out, as it walks the catalogue's
        // tables. If no table there has this id, the list stays empty and the constraint tests
        // below give 0.
        std::vector<CatalogConstraint> constraints;
        for (const auto& t : CatalogTables(*this))
            if (t.objectId == objectId) constraints = CatalogConstraints(*this, t);
        const auto has = [&](const char* kind) {
            return Flag(std::any_of(constraints.begin(), constraints.end(),
                                    [&](const CatalogConstraint& c) { return c.type == kind; }));
        };
        if (name == "tablehasprimarykey") return has("PK");
        if (name == "tablehasforeignkey") return has("F");
        if (name == "tablehasdefaultcnst") return has("D");
        if (name == "tablehascheckcnst") return has("C");
        if (name == "tablehasuniquecnst") return has("UQ");
        if (name == "tablehasidentity") {
            const auto columns = TableColumns(*this, object->name);
            return Flag(std::any_of(columns.begin(), columns.end(), [](const ColumnInfo& c) { return c.identity; }));
        }
    }
    // Reached by unknown property names, and by the tablehas properties when the object is not a
    // table.
    return std::nullopt;
}

// Without a name the session's own login is meant. A principal that exists but is not a login
// gives NULL, a test that LoginSid does not make.
std::optional<long long> Session::LoginId(const std::optional<std::string>& login) {
    const auto principal = m_server->LoginCatalog().FindPrincipal(login ? *login : m_login.name);
    if (!principal || !principal->isLogin()) return std::nullopt;
    return principal->principalId;
}

std::optional<std::string> Session::LoginSid(const std::optional<std::string>& login) {
    const auto principal = m_server->LoginCatalog().FindPrincipal(login ? *login : m_login.name);
    if (!principal) return std::nullopt;
    return principal->sid;
}

std::optional<std::string> Session::LoginNameBySid(const std::string& sid) {
    if (const auto principal = m_server->LoginCatalog().FindLoginBySid(sid)) return principal->name;
    return std::nullopt;
}

// Without a name this is the session's current user; names are looked up among the database's
// principals, not the server's logins.
std::optional<long long> Session::UserId(const std::optional<std::string>& user) {
    const auto principal = m_database->Principals().Find(user ? *user : CurrentUser());
    if (!principal) return std::nullopt;
    return principal->principalId;
}

std::optional<std::string> Session::UserNameById(long long id) {
    if (const auto principal = m_database->Principals().FindById(id)) return principal->name;
    return std::nullopt;
}

// Three answers are possible: empty when the role or the named principal does not exist, or when
// the name given as a role belongs to another kind of principal; otherwise true or false.
std::optional<bool> Session::IsRoleMember(const std::string& role, const std::optional<std::string>& principal) {
    const auto found = m_database->Principals().Find(role);
    if (!found || found->type != server::DatabasePrincipalType::DatabaseRole) return std::nullopt;
    // Without a principal the session answers for itself. The role was checked before this, so an
    // unknown role gives NULL here too, not false.
    if (!principal) return IsDatabaseRoleMember(role);
    if (!m_database->Principals().Find(*principal)) return std::nullopt;
    return m_database->Principals().IsRoleMember(role, *principal);
}

}  // namespace sqlstore::local::tsql
