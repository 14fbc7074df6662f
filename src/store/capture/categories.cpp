/*
 * Flattens a captured category tree into a list and then inserts the list in one Session. The walk
 * is depth first and puts a parent before its children. It ends before the Session is opened.
 */
#include "store/capture/categories.h"

#include "base/loose.h"

namespace tesmar::store {
namespace {

constexpr int DEEPEST_LEVEL = 8;

struct Category {
  std::string id;
  std::string parent;
  std::string name;
  int level = 0;
};

// A node without an id or a name is no category, but its children still are.
void walk_categories(const Json& node, std::string parent, int level, std::vector<Category>& out) {
  if (level > DEEPEST_LEVEL) return;
  // The items of an array share its level and parent; only the step into a node's children goes
  // one deeper.
  for (const Json& item : node.items()) walk_categories(item, parent, level, out);

  const Json& id = first_truthy(node["id"], node["cate_id"], node["category_id"]);
  const Json& name = first_truthy(node["name"], node["cate_name"], node["category_name"]);
  if (!id.is_null() && truthy(name)) {
    out.push_back({to_text(id), parent, to_text(name), level});
    // Children now belong to this category. Below a skipped node they keep the nearest category
    // above as parent, yet the level still counts: under a category of level 0 and a nameless
    // node, a child has level 2.
    parent = out.back().id;
  }
  const Json& children = first_truthy(node["children"], node["sub_list"], node["list"]);
  if (children.is_array()) walk_categories(children, parent, level + 1, out);
}

}  // namespace

JsonObject ingest_categories(Database& db, const Json& tree) {
  const std::string today = db.clock().today();
  std::vector<Category> categories;
  walk_categories(tree, "", 0, categories);

  int64_t added = 0;
  Session sql(db);
  for (const Category& category : categories) {
    // An ignored row adds 0, so the sum counts only new categories.
    added += sql.execute(R"(
        INSERT OR IGNORE INTO categories(cate_id, parent_id, name, level, batch_date)
        VALUES (?,?,?,?,?))",
                         category.id, category.parent, category.name, category.level, today);
  }
  sql.commit();
  return {{"ok", true}, {"categoriesAdded", added}};
}

}  // namespace tesmar::store
