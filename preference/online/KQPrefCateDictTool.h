// KQPrefCateDictTool: fetches the download host's list of category
// dictionaries and parses it into the category tree. The fetch blocks, so
// the pane runs requestCateDictList on a worker; whatever happened, the
// delegate then hears requestFinished on the main thread, and the tree
// (empty after any failure) is read only from there on.
//
// The list is untrusted: it must fit the response cap, must not declare a
// DTD (no entity expansion) nor nest deeper than kMaxDepth, and an entry's
// url becomes an address only through KQEndpoints::categoryPackage.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "KQCateDictNode.h"
#include "KQCateHandOff.h"
#include "platform/core/Bytes.h"

class KQPrefCateDictTool : public std::enable_shared_from_this<KQPrefCateDictTool> {
 public:
  static constexpr int kMaxDepth = 16;
  static constexpr const char *kListFileName = "cate_list.xml";

  // requestFinished runs on the main thread after every fetch.
  static std::shared_ptr<KQPrefCateDictTool> initWithDelegate(std::function<void()> requestFinished,
                                                              KQCateHandOff handOff);

  // Worker: the version, then the list, saved as Dict/Cate/cate_list.xml
  // and parsed.
  void requestCateDictList();
  // Parses a saved list; true when it has a Root.
  bool parseXML(const std::string &path);
  // The first main category, or null.
  const KQCateDictNode *getRootNode() const { return _rootNode.get(); }

  // The tree of a list document: its first main category, or null when the
  // document is refused; *hasRoot says whether it had a Root at all.
  static std::unique_ptr<KQCateDictNode> parseList(kq::plat::ByteView bytes, bool *hasRoot = nullptr);
  // The version text as a number: leading blanks, a sign, decimal digits.
  static long long versionNumber(kq::plat::ByteView text);
  // A list's cate shown from after its first backslash.
  static std::string shownType(const std::string &cate);

  struct Token {};
  KQPrefCateDictTool(Token, std::function<void()> requestFinished, KQCateHandOff handOff);

 private:
  std::function<void()> _requestFinished;
  KQCateHandOff _handOff;
  std::unique_ptr<KQCateDictNode> _rootNode;
};
