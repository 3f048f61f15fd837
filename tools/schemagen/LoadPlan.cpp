#include "tools/schemagen/LoadPlan.h"

#include <optional>

#include "tools/schemagen/SchemaError.h"

namespace dbu::schemagen {

namespace {

// How the rows of one set are kept to the entity.
struct Restriction {
    enum class Kind { Whole, Where, Direct, Join } kind = Kind::Whole;
    std::string where;                       // Where: condition on {a}
    std::size_t parentSet = 0;               // Join: index of the earlier set joined up to
    std::vector<std::string> columns;        // Join: in this set's table
    std::vector<std::string> parentColumns;  // Join: in the parent's table
    std::string notNullColumn;               // also required, for the self-linked rows
};

struct Node {
    PlannedSet set;
    Restriction restriction;
};

std::string Bracket(const std::string& name) {
    return "[" + name + "]";
}

std::string Qualified(const Table& table) {
    return "[dbo]." + Bracket(table.name);
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

std::string ReplaceAlias(std::string text, const std::string& alias) {
    const std::string token = "{a}";
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + alias.size()))
        text.replace(at, token.size(), alias);
    return text;
}

class Planner {
public:
    Planner(const Schema& schema, const Procedure& procedure) : m_schema(schema), m_procedure(procedure) {}

    std::vector<PlannedSet> Run() {
        for (const DescribedSet& described : m_procedure.sets) {
            Add(described);
            const Table& table = *m_nodes.back().set.table;
            if (!table.selfLink.empty()) AddSelfLinked(m_nodes.size() - 1);
        }
        std::vector<PlannedSet> sets;
        for (std::size_t i = 0; i < m_nodes.size(); ++i) {
            Node& node = m_nodes[i];
            const std::string condition = Condition(i, "t", 0);
            std::vector<std::string> columns;
            for (const Column& c : node.set.table->columns) columns.push_back("t." + Bracket(c.name));
            node.set.query = "SELECT " + Join(columns, ", ") + " FROM " + Qualified(*node.set.table) + " AS t" +
                             (condition.empty() ? "" : " WHERE " + condition);
            sets.push_back(node.set);
        }
        if (static_cast<int>(sets.size()) != m_procedure.expectedSets)
            throw SchemaError("Procedure " + m_procedure.name + " returns " + std::to_string(sets.size()) +
                              " sets, not the " + std::to_string(m_procedure.expectedSets) + " it states.");
        return sets;
    }

private:
    std::optional<std::size_t> FirstSetOf(const std::string& table) const {
        for (std::size_t i = 0; i < m_nodes.size(); ++i)
            if (m_nodes[i].set.table->name == table) return i;
        return std::nullopt;
    }

    std::string Where(const std::string& table) const {
        return "set " + std::to_string(m_nodes.size() + 1) + " (" + table + ") of " + m_procedure.name;
    }

    // Every parameter has a column, and the table has them all.
    bool RestrictsDirectly(const Table& table) const {
        if (m_procedure.parameters.empty()) return false;
        for (const Parameter& p : m_procedure.parameters)
            if (p.column.empty() || !table.HasColumn(p.column)) return false;
        return true;
    }

    void Add(const DescribedSet& described) {
        Node node;
        const Table& table = m_schema.GetTable(described.table);
        node.set.table = &table;
        node.set.traversed = FirstSetOf(table.name).has_value();
        Restriction& r = node.restriction;
        if (!described.from.empty()) {
            // Reached from an earlier set through that set's link to this table.
            const std::optional<std::size_t> from = FirstSetOf(described.from);
            if (!from)
                throw SchemaError(Where(table.name) + " is reached from " + described.from +
                                  ", which has no earlier set.");
            const Table& fromTable = *m_nodes[*from].set.table;
            const Link* link = nullptr;
            for (const Link& l : fromTable.parents)
                if (l.parent == table.name && l.role == described.role) link = &l;
            if (link == nullptr)
                throw SchemaError(Where(table.name) + ": table " + described.from + " has no link to it" +
                                  (described.role.empty() ? "" : " with role " + described.role) + ".");
            node.set.links.push_back({link->parentColumns, fromTable.label});
            r.kind = Restriction::Kind::Join;
            r.parentSet = *from;
            r.columns = link->parentColumns;
            r.parentColumns = link->columns;
        } else {
            for (const Link& link : table.parents) {
                if (!link.role.empty()) continue;
                const std::optional<std::size_t> parent = FirstSetOf(link.parent);
                if (!parent) continue;
                node.set.links.push_back({link.columns, m_nodes[*parent].set.table->label});
                if (node.set.links.size() == 1) {  // the join up goes through the first link
                    r.parentSet = *parent;
                    r.columns = link.columns;
                    r.parentColumns = link.parentColumns;
                }
            }
            if (m_procedure.parameters.empty())
                r.kind = Restriction::Kind::Whole;
            else if (!described.where.empty())
                r.kind = Restriction::Kind::Where;
            else if (RestrictsDirectly(table))
                r.kind = Restriction::Kind::Direct;
            else if (!r.columns.empty())
                r.kind = Restriction::Kind::Join;
            else
                throw SchemaError(Where(table.name) + " has no condition, no parameter column and no earlier parent.");
        }
        if (!described.where.empty() && r.kind != Restriction::Kind::Where)
            throw SchemaError(Where(table.name) + " has a condition that cannot apply to it.");
        r.where = described.where;
        m_nodes.push_back(std::move(node));
    }

    // The rows of a self-linked table that name a parent row, labelled as a link to itself.
    void AddSelfLinked(std::size_t index) {
        Node node = m_nodes[index];
        const Table& table = *node.set.table;
        node.set.traversed = true;
        node.set.links = {{{table.selfLink}, table.label}};
        node.restriction.notNullColumn = table.selfLink;
        m_nodes.push_back(std::move(node));
    }

    std::string Condition(std::size_t index, const std::string& alias, int depth) const {
        const Restriction& r = m_nodes[index].restriction;
        std::vector<std::string> parts;
        switch (r.kind) {
            case Restriction::Kind::Whole:
                break;
            case Restriction::Kind::Where:
                parts.push_back(ReplaceAlias(r.where, alias));
                break;
            case Restriction::Kind::Direct:
                for (const Parameter& p : m_procedure.parameters)
                    parts.push_back(alias + "." + Bracket(p.column) + " = @" + p.name);
                break;
            case Restriction::Kind::Join: {
                const std::string parent = "p" + std::to_string(depth + 1);
                std::vector<std::string> pairs;
                for (std::size_t i = 0; i < r.columns.size(); ++i)
                    pairs.push_back(parent + "." + Bracket(r.parentColumns[i]) + " = " + alias + "." +
                                    Bracket(r.columns[i]));
                const std::string inner = Condition(r.parentSet, parent, depth + 1);
                if (!inner.empty()) pairs.push_back(inner);
                parts.push_back("EXISTS (SELECT 1 FROM " + Qualified(*m_nodes[r.parentSet].set.table) + " AS " +
                                parent + " WHERE " + Join(pairs, " AND ") + ")");
                break;
            }
        }
        if (!r.notNullColumn.empty()) parts.push_back(alias + "." + Bracket(r.notNullColumn) + " IS NOT NULL");
        return Join(parts, " AND ");
    }

    const Schema& m_schema;
    const Procedure& m_procedure;
    std::vector<Node> m_nodes;
};

}  // namespace

std::string PlannedSet::Label() const {
    std::string label = traversed ? kTraversedFlag : "";
    if (links.empty()) return label + table->label;
    for (std::size_t i = 0; i < links.size(); ++i) {
        std::vector<std::string> columns;
        for (const std::string& c : links[i].columns) columns.push_back(Bracket(c));
        label += (i == 0 ? "" : ",") + table->label + "(" + Join(columns, ",") + ")<-" + links[i].parentLabel;
    }
    return label;
}

std::vector<PlannedSet> PlanProcedure(const Schema& schema, const Procedure& procedure) {
    return Planner(schema, procedure).Run();
}

}  // namespace dbu::schemagen
