// KQCateDictNode: one node of the online category tree: level 0 a main
// category, 1 a second category, 2 a dictionary (with its item). A node owns
// its first child and its next sibling; the destructor releases the chains
// in a loop, so a list of many thousand entries cannot exhaust the stack.
#pragma once

#include <memory>
#include <string>

#include "KQCateDictItem.h"

class KQCateDictNode {
 public:
  enum Level { kMainCate = 0, kSecondCate = 1, kDictionary = 2 };

  KQCateDictNode(std::string name, int level) : pName(std::move(name)), nLevel(level) {}
  ~KQCateDictNode();
  KQCateDictNode(const KQCateDictNode &) = delete;
  KQCateDictNode &operator=(const KQCateDictNode &) = delete;

  // The index-th node of the chain starting here, or null.
  const KQCateDictNode *sibling(int index) const;
  int chainLength() const;

  std::string pName;
  int nLevel;
  std::unique_ptr<KQCateDictNode> pSiblingNode;
  std::unique_ptr<KQCateDictNode> pChildNode;
  std::shared_ptr<KQCateDictItem> pItem;  // level 2 only
};
