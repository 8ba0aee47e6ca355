/*
 * Fetches a version number and then the list with blocking requests, saves the list to disk and
 * parses the saved copy into a tree linked by child and sibling pointers. A run goes from
 * requestCateDictList through parseXML to parseList, where Builder hangs each accepted element in
 * place. A failed step skips the later ones but not the callback. _rootNode is written on the
 * fetching thread without a lock, so readers must wait for that callback.
 */
#include "KQPrefCateDictTool.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <climits>
#include <cstring>

#include "common/KQEndpoints.h"
#include "common/KQNetwork.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"

namespace {

std::string text(const QXmlStreamAttributes &attributes, const char *name) {
  return attributes.value(QLatin1String(name)).toString().toStdString();
}

// The chains being built: where the next node of each counted level hangs.
struct Builder {
  std::unique_ptr<KQCateDictNode> root;
  // Level 0 starts at this object's own root, so a Builder must not be moved. The other levels are
  // null until a node above them exists, and add dereferences its level unchecked; parseList's
  // path check supplies the order.
  std::unique_ptr<KQCateDictNode> *next[3] = {&root, nullptr, nullptr};

  KQCateDictNode *add(int level, std::string name) {
    auto &slot = *next[level];
    slot = std::make_unique<KQCateDictNode>(std::move(name), level);
    KQCateDictNode *node = slot.get();
    // With mains A and B, A fills root and B fills A's pSiblingNode; level 1 then restarts at B's
    // pChildNode, so later children go under B.
    next[level] = &node->pSiblingNode;
    if (level < 2) next[level + 1] = &node->pChildNode;
    return node;
  }
};

}  // namespace

std::shared_ptr<KQPrefCateDictTool> KQPrefCateDictTool::initWithDelegate(std::function<void()> requestFinished,
                                                                         KQCateHandOff handOff) {
  // The tool has to be owned by a shared_ptr, because requestCateDictList calls shared_from_this,
  // which throws without one.
  return std::make_shared<KQPrefCateDictTool>(Token{}, std::move(requestFinished), std::move(handOff));
}

KQPrefCateDictTool::KQPrefCateDictTool(Token, std::function<void()> requestFinished, KQCateHandOff handOff)
    : _requestFinished(std::move(requestFinished)), _handOff(std::move(handOff)) {}

long long KQPrefCateDictTool::versionNumber(kq::plat::ByteView bytes) {
  std::string_view s = kq::plat::asText(bytes);
  size_t k = 0;
  while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\n' || s[k] == '\r')) ++k;
  bool negative = false;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
  long long value = 0;
  for (; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k) {
    int digit = s[k] - '0';
    // The limit is tested before multiplying, so a long digit run sticks at LLONG_MAX instead of
    // overflowing. Text without digits gives 0, which requestCateDictList takes as no list to
    // fetch.
    value = value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : value * 10 + digit;
  }
  return negative ? -value : value;
}

std::string KQPrefCateDictTool::shownType(const std::string &cate) {
  QString whole = QString::fromStdString(cate);
  qsizetype slash = whole.indexOf(QLatin1Char('\\'));
  // A\B\C becomes B\C; text without a backslash, or a lone backslash, comes back unchanged.
  if (slash < 0 || whole.size() < 2) return cate;
  return whole.mid(slash + 1).toStdString();
}

std::unique_ptr<KQCateDictNode> KQPrefCateDictTool::parseList(kq::plat::ByteView bytes, bool *hasRoot) {
  if (hasRoot) *hasRoot = false;
  QXmlStreamReader reader(QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  Builder tree;
  bool rootSeen = false;
  int depth = 0;    // open elements
  int counted = 0;  // how many of them lie on Root > MainCate > SecondCate > CateItem
  static const char *const kPath[] = {"Root", "MainCate", "SecondCate", "CateItem"};
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD:
        return nullptr;  // no declarations, so no entities to expand
      case QXmlStreamReader::StartElement: {
        if (++depth > kMaxDepth) return nullptr;
        // An element counts only if its parent did. In Root > X > SecondCate, X leaves counted at
        // 1 while depth reaches 3, so SecondCate is skipped with its subtree. The bound of 4 keeps
        // children of a CateItem from indexing past kPath.
        if (counted != depth - 1 || counted >= 4 || reader.name() != QLatin1String(kPath[counted])) break;
        if (counted == 0) {
          // Only the document's element can be the Root.
          if (depth != 1) break;
          rootSeen = true;
        } else if (counted < 3) {
          tree.add(counted - 1, text(reader.attributes(), "name"));
        } else {
          const QXmlStreamAttributes a = reader.attributes();
          auto item = std::make_shared<KQCateDictItem>();
          item->pName = text(a, "name");
          item->pType = shownType(text(a, "cate"));
          item->pCount = text(a, "phraseCount");
          item->pDate = text(a, "createDate");
          item->pFileType = text(a, "type");
          item->pGUID = text(a, "id");
          item->pVersion = text(a, "version");
          if (a.hasAttribute(QLatin1String("url")))
            item->pURL = KQEndpoints::categoryPackage(text(a, "url")).value_or("");
          tree.add(2, item->pName)->pItem = std::move(item);
        }
        ++counted;
        break;
      }
      case QXmlStreamReader::EndElement:
        // The two are equal only when the closing element was itself counted; a skipped one lowers
        // depth alone.
        if (counted == depth) --counted;
        --depth;
        break;
      default:
        break;
    }
  }
  // A parse error also ends the loop, so a truncated document arrives here with a partial tree,
  // which is dropped.
  if (reader.hasError() || !rootSeen) return nullptr;
  if (hasRoot) *hasRoot = true;
  return std::move(tree.root);
}

bool KQPrefCateDictTool::parseXML(const std::string &path) {
  std::optional<kq::plat::Bytes> bytes = kq::plat::readFile(path, static_cast<size_t>(kq::plat::rt().settings.maxResponseBytes));
  // Without bytes the previous tree stays; a document that parseList refuses replaces it with
  // null.
  if (!bytes) return false;
  bool hasRoot = false;
  _rootNode = parseList(*bytes, &hasRoot);
  return hasRoot;
}

void KQPrefCateDictTool::requestCateDictList() {
  std::optional<std::string> versionUrl = KQEndpoints::categoryListVersion();
  std::optional<kq::plat::Bytes> version;
  if (versionUrl) version = KQNetwork::syncRequestUrl(*versionUrl, "GET", nullptr);
  std::optional<std::string> listUrl = KQEndpoints::categoryList();
  if (version && versionNumber(*version) != 0 && listUrl) {
    std::optional<kq::plat::Bytes> list = KQNetwork::syncRequestUrl(*listUrl, "GET", nullptr);
    const std::string folder = kq::plat::rt().paths.dict() + "/Cate";
    const std::string path = folder + "/" + kListFileName;
    if (list && kq::plat::makeDirs(folder) && kq::plat::writeAtomic(path, kq::plat::ByteView(*list))) parseXML(path);
  }
  // The tree is complete before the hand-off, which orders it for the main thread.
  _handOff.post([self = shared_from_this()] {
    // The captured self keeps the tool and its tree alive until the callback has run.
    if (self->_requestFinished) self->_requestFinished();
  });
}
