// KQCateDictBrowse: what the online pane shows of the category tree: the
// pop-ups' names, a second category's items, and the search, which matches
// "*text*" against each dictionary's name and type without regard to case
// ("*" and "?" in the text act as wildcards too) and lists each name and
// type once. Walks are loops, never recursion.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KQCateDictNode.h"

class KQCateDictBrowse {
 public:
  using Items = std::vector<std::shared_ptr<KQCateDictItem>>;

  // The names of a chain's nodes, in order.
  static std::vector<std::string> names(const KQCateDictNode *first);
  // The main node at index (a negative index counts as 0), or null.
  static const KQCateDictNode *mainCate(const KQCateDictNode *root, int index);
  // The items of the second category at (main, second), in order; none when
  // either is missing or the second one has no children.
  static std::optional<Items> secondCateItems(const KQCateDictNode *root, int main, int second);
  // Depth first from root.
  static Items search(const KQCateDictNode *root, const std::string &text);
  // The platform's case-insensitive "like": '*' any run, '?' one character.
  static bool isLike(const std::string &value, const std::string &pattern);
};
