/*
** KQConvertSession: the interactive conversion session.
*/
#include "KQConvertSession.h"

#include <ctype.h>

#include "KQStrokeKeys.h"
#include "KQToolText.h"

// Feeds typed lines to one engine and prints what the engine holds afterwards. handleLine passes a
// line of input to the stroke reader, the v reader or the general reader; each checks the whole
// line first, then acts on it character by character through typeKey, deleteKey, nextPage and
// pick, and finishes with show. page_ indexes the engine's present candidate list, so changed
// input puts it back to 0. stale_ marks keys that a commit left in the engine, which keyCount
// hides until settle drops them. Commits counted in unsaved_ trigger save. The page size is
// clamped to 1 to 9, since one digit picks.
KQConvertSession::KQConvertSession(KQEngineSession *engine, KQUserDictFile *user, u16 pageSize, FILE *out,
                                   FILE *err)
    : engine_(engine),
      user_(user),
      pageSize_(pageSize < 1 ? 1 : (pageSize > 9 ? 9 : pageSize)),
      out_(out),
      err_(err) {}

// The wording restates what classify, handleVLine and handleStrokeLine accept, so a key changed
// there needs its line changed here. Each text holds one %u, filled with kSaveEvery.
void KQConvertSession::printHelp(FILE *out, bool english) {
  if (english) {
    fprintf(out,
            "Type English and press Enter. On a line:\n"
            "  letters ' - . @  keys, added to the composition\n"
            "  1-9              pick that candidate of the page      space  pick the first one\n"
            "  [  =             previous and next page               <      delete the last key\n"
            "The first candidate is the text as typed. An empty line commits it.\n"
            "Lines of their own: :help  :reset (drop the composition)  :save  :quit\n"
            "With --associate, the words that may follow a commit are listed after it: 1-9\n"
            "commits that word and lists what may follow it; any other key starts new input.\n"
            "Learning is saved when you quit and every %u commits.\n",
            kSaveEvery);
    return;
  }
  fprintf(out,
          "Type Pinyin and press Enter. On a line:\n"
          "  letters (and ')  keys, added to the composition\n"
          "  1-9              pick that candidate of the page      space  pick the first one\n"
          "  -  =             previous and next page               <      delete the last key\n"
          "After a leading v: digits and - . / : are keys, a b c ... pick from the page.\n"
          "In an address (www. http: name@) every printable character is a key and\n"
          "space picks the first candidate. An empty line commits the keys as typed.\n"
          "Lines of their own: :help  :reset (drop the composition)  :save  :quit\n"
          "With --associate, what may follow a commit is listed after it: 1-9 commits that\n"
          "item and lists what may follow it; any other key starts new input.\n"
          "A picked candidate that covers every key is committed; learning is saved when\n"
          "you quit and every %u commits.\n"
          "Strokes (--method stroke): h s p n z (d for the dot too), * any stroke, ' between\n"
          "characters, 0 on an empty input the personal phrases; digits and space pick; /N\n"
          "picks component N of the list under the page; :single shows single characters\n"
          "only, or all again. With --digits 1-5 are strokes, 6 any, 7 = 12, 8 = 25, 9 = ',\n"
          "0 the personal phrases, and a b c ... pick.\n",
          kSaveEvery);
}

// Terminals send either 8 or 127 for the backspace key, so both count beside the visible '<'.
static bool isDelete(unsigned char c) { return c == '<' || c == 8 || c == 127; }

// English types '-', so its previous page is '['.
bool KQConvertSession::isPageBack(unsigned char c) const { return c == (engine_->english() ? '[' : '-'); }

// classify asks this only after it has returned Pick for space and 1-9, so there a true result
// means paging or deleting.
bool KQConvertSession::isCommand(unsigned char c) const {
  return isPageBack(c) || c == '=' || c == ' ' || isDelete(c) || (c >= '1' && c <= '9');
}

// column counts from 0 and is printed from 1. rest is true when earlier characters of the line
// have already taken effect, which changes what the message says was not used.
void KQConvertSession::refuse(size_t column, unsigned char c, bool rest) {
  fprintf(err_, "column %zu: %s is neither a key nor a command; %s was not used (:help)\n", column + 1,
          KQToolText::showByte(c).c_str(), rest ? "the rest of the line" : "the line");
  show();
}

// Compares the whole input so far, without regard to case: after "WWW" a '.' is a key, after "ww"
// it is not. A key outside ASCII becomes '?', which keeps it from matching any of the words. '@'
// passes after anything; the caller makes sure that there are keys before it.
static bool isAddressKey(const std::u16string &keys, unsigned char c) {
  std::string lower;
  for (char16_t k : keys) lower += (char)(k < 0x80 ? tolower(k) : '?');
  if (c == '@') return true;
  if (c == '.') return lower == "www" || lower == "mail" || lower == "tv" || lower == "video" || lower == "news";
  if (c == ':') return lower == "http" || lower == "http:";
  return false;
}

// The order of the tests decides the reading. Inside an address the printable characters are taken
// first, so '<', '=' and the digits are typed there and only bytes 8 and 127 delete. Elsewhere the
// engine's own keys win over picks and commands.
KQConvertSession::Use KQConvertSession::classify(const std::u16string &keys, bool address, unsigned char c) const {
  if (c >= 0x80) return Use::Refused;
  if (address) {
    if (c == ' ') return Use::Pick;
    if (c > 0x20 && c < 0x7F) return Use::Key;
    return isDelete(c) ? Use::Command : Use::Refused;
  }
  if (engine_->isKey(c)) return Use::Key;
  if (!engine_->english() && !keys.empty() && isAddressKey(keys, c)) return Use::Key;
  if (c == ' ' || (c >= '1' && c <= '9')) return Use::Pick;
  return isCommand(c) ? Use::Command : Use::Refused;
}

void KQConvertSession::editOrPage(unsigned char c) {
  if (isDelete(c)) {
    deleteKey();
  } else if (isPageBack(c)) {
    // On the first page this does nothing, which also keeps the unsigned page_ from wrapping.
    if (page_ > 0) page_--;
  } else if (c == '=') {
    nextPage();
  }
}

// A key of 0 stands for "use the byte at this place". On false nothing was added, and the callers
// stop reading the line, because the characters after it were meant to follow the lost key.
bool KQConvertSession::typeKey(const std::string &line, size_t at, u16 key) {
  if (!engine_->addKey(key ? key : (u8)line[at])) {
    fprintf(err_, "the engine takes at most %u keys; \"%s\" was not typed\n", engine_->maxKeys(),
            line.substr(at).c_str());
    return false;
  }
  changedInput();
  return true;
}

void KQConvertSession::deleteKey() {
  // After a commit keyCount reports 0 even if the engine still holds the committed keys, so a
  // delete cannot reopen them.
  if (keyCount() == 0) return;
  engine_->backspace();
  changedInput();
}

void KQConvertSession::nextPage() {
  // Asks for one candidate more than the pages up to this one hold. With 5 to a page on the first
  // page that is 6, and the page turns only if more than 5 come back, so an empty page is never
  // reached.
  const u16 total = engine_->prepare((u16)((page_ + 1) * pageSize_ + 1));
  if (total > (page_ + 1) * pageSize_) {
    page_++;
  } else if (keyCount()) {
    fprintf(err_, "this is the last page\n");
  }
}

// "v" input is read as the input method reads it: digits and separators
// are keys and letters pick, since the digits cannot.
bool KQConvertSession::isVLine(const std::string &line) {
  if (engine_->english()) return false;
  // With keys already in composition, the engine's mode decides and the start of this line does
  // not matter.
  if (keyCount() > 0) return engine_->inVMode();
  if (line.empty() || (u8)line[0] != engine_->vModeKey()) return false;
  // A lone v offers nothing to pick, so the input method types a letter
  // right after it as a key: such a line (video.) is read as any other.
  return line.size() == 1 || !isalpha((unsigned char)line[1]);
}

void KQConvertSession::handleVLine(const std::string &line) {
  const size_t first = keyCount() == 0 ? 1 : 0;  // past the leading v
  auto isSeparator = [](unsigned char c) { return c == '-' || c == '.' || c == '/' || c == ':'; };
  // Only as many letters pick as the page has places: with a page size of 5, a to e.
  auto isPick = [this](unsigned char c) { return c >= 'a' && c < 'a' + pageSize_; };
  for (size_t i = first; i < line.size(); i++) {
    const unsigned char c = (unsigned char)line[i];
    if (isdigit(c) || isSeparator(c) || isPick(c) || c == ' ' || c == '=' || isDelete(c)) continue;
    refuse(i, c);
    return;
  }
  for (size_t i = 0; i < line.size(); i++) {
    const unsigned char c = (unsigned char)line[i];
    // i < first is true just for the opening v of a new input, which has to be typed before the
    // engine can enter the mode that the rest of the line relies on.
    if (i < first || isdigit(c) || isSeparator(c)) {
      if (!typeKey(line, i)) break;
    } else if (isDelete(c)) {
      deleteKey();
    } else if (c == '=') {
      nextPage();
    } else {
      // A letter with no candidate at its place is typed, as the input
      // method does; the keys then leave "v" mode.
      const u16 onPage = c == ' ' ? 0 : (u16)(c - 'a');
      // The place on the page becomes an index into the whole list: 'c' on the second page of 5 is
      // 1 * 5 + 2 = 7, and prepare must then report at least 8 candidates.
      const u16 index = (u16)(page_ * pageSize_ + onPage);
      if (keyCount() > 0 && engine_->prepare((u16)(index + 1)) > index) {
        pick(onPage);
      } else if (c != ' ' && !typeKey(line, i)) {
        break;
      }
    }
  }
  show();
}

// A page number belongs to the list it was turned in; once the keys change, the old one could
// point past the new list.
void KQConvertSession::changedInput() { page_ = 0; }

u16 KQConvertSession::keyCount() { return stale_ ? 0 : engine_->keyCount(); }

// A live composition is left alone: the reset runs only while stale_ says that the keys have been
// committed already.
void KQConvertSession::settle() {
  if (!stale_) return;
  stale_ = false;
  engine_->reset();
}

// Selects a candidate and finds out from converted() whether that finished the input. Empty text
// means that only a part was fixed, so there is no commit, no count and no reset. Otherwise the
// text goes out, and the engine is either asked for associations or cleared.
void KQConvertSession::pick(u16 onPage) {
  const u16 index = (u16)(page_ * pageSize_ + onPage);
  const u16 total = engine_->prepare((u16)(index + 1));
  if (keyCount() == 0) {
    fprintf(err_, "nothing to pick: type some keys first\n");
    return;
  }
  if (index >= total) {
    fprintf(err_, "no candidate %u on this page\n", onPage + 1);
    return;
  }
  if (!engine_->select(index)) {
    fprintf(err_, "candidate %u cannot be picked\n", onPage + 1);
    return;
  }
  changedInput();
  const std::u16string text = engine_->converted();
  if (text.empty()) return;  // a part is fixed; the rest stays in composition
  commitText(text);
  // Asking right after the complete commit clears the input; a reset would
  // drop the associations too.
  if (associate_) {
    associations_ = engine_->associate();
    // The English method keeps the committed keys until the next input.
    stale_ = engine_->keyCount() > 0;
  } else {
    engine_->reset();
  }
  // A failed save leaves unsaved_ at or above the limit, so the next complete commit tries again.
  if (++unsaved_ >= kSaveEvery) save();
}

void KQConvertSession::commitText(const std::u16string &text) {
  const std::string utf8 = KQToolText::toUtf8(text);
  committed_ += utf8;
  fprintf(out_, "committed: %s\n", utf8.c_str());
}

// The text is taken from the list before the engine is told of the pick, because the associate
// call that follows makes a new list. If the engine declines the pick, the count becomes 0 and the
// chain ends there.
void KQConvertSession::pickAssociation(u16 onList) {
  if (onList >= associations_) {
    fprintf(err_, "no association %u\n", onList + 1);
    return;
  }
  commitText(engine_->association(onList));
  associations_ = engine_->pickAssociation(onList) ? engine_->associate() : 0;
}

// The user dictionary and the address files are both attempted even if the first fails, and the
// result is true only if neither failed. Having nothing to write counts as success.
bool KQConvertSession::save() {
  bool ok = true, userMerged = false, filesMerged = false;
  std::string error;
  if (user_ && user_->writable() && user_->changed()) {
    const KQLearnedFile::Saved saved = user_->write();
    if (!saved.ok()) {
      fprintf(err_, "user dictionary not saved: %s\n", saved.message.c_str());
      ok = false;
    } else if (!saved.message.empty()) {
      // A message beside a successful write is passed on without making the save a failure.
      fprintf(err_, "%s\n", saved.message.c_str());
    }
    userMerged = saved.result == KQLearnedFile::Saved::Result::Merged;
  }
  // The address files learn with the user dictionary and are kept with it.
  if (files_ && !files_->save(&error, &filesMerged)) {
    fprintf(err_, "dictionary file not saved: %s\n", error.c_str());
    ok = false;
  }
  if (userMerged || filesMerged) {
    // Another program's learning came in: the engine takes the merged
    // images (kind 6 replaces the user and address dictionaries, kind 7
    // the address ones), and the previous commit, an id of the old image,
    // is no context any more.
    std::vector<_KQ_DICT_BLOCK> blocks;
    if (userMerged)
      blocks.push_back({KQEngineSession::userDictId(engine_->method()), 0,
                        {user_->image().data(), (u32)user_->image().size()}});
    if (files_) {
      for (const _KQ_DICT_BLOCK &b : files_->writeBackBlocks()) blocks.push_back(b);
    }
    engine_->updateDict(userMerged ? 6 : 7, blocks);
    engine_->resetContext();
  }
  // Kept as it is after a failure, so the count still shows commits that are not on disk.
  if (ok) unsaved_ = 0;
  return ok;
}

// Commits the keys without a candidate being picked. The page and the association list are dropped
// even if the engine returns no text, but only real text is printed and counted towards the next
// save.
void KQConvertSession::commitComposition() {
  const std::u16string text = engine_->commitComposition();
  changedInput();
  associations_ = 0;
  if (text.empty()) return;
  commitText(text);
  if (++unsaved_ >= kSaveEvery) save();
}

// Only :q and :quit return false, which ends the loop in run. A refused or faulty line returns
// true, so the session goes on.
bool KQConvertSession::handleLine(const std::string &line) {
  if (!line.empty() && line[0] == ':') {
    if (line == ":q" || line == ":quit") return false;
    if (line == ":help" || line == ":h") {
      printHelp(out_, engine_->english());
    } else if (line == ":reset") {
      associations_ = 0;
      stale_ = false;
      engine_->reset();
      changedInput();
      show();
    } else if (line == ":save") {
      if (!user_ || !user_->writable()) {
        fprintf(err_, "learning is not kept in this session\n");
      } else if (save()) {
        fprintf(out_, "saved %s\n", user_->path().c_str());
      }
    } else {
      fprintf(err_, "unknown command \"%s\" (:help lists them)\n", KQToolText::showText(line).c_str());
    }
    return true;
  }

  if (stroke_ && line == ":single") {
    if (engine_->keyCount() == 0 || !engine_->setFilter(engine_->filter() ? 0 : 1))
      fprintf(err_, "no strokes to filter\n");
    changedInput();
    show();
    return true;
  }
  // Enter alone commits what is typed, as the Return key does.
  if (line.empty()) {
    associations_ = 0;
    // Must come before the count: keys left from the last commit would otherwise stay in the
    // engine, and they are not to be committed a second time.
    settle();
    if (keyCount() > 0) commitComposition();
    show();
    return true;
  }
  if (stroke_) {
    handleStrokeLine(line);
    return true;
  }
  if (isVLine(line)) {
    handleVLine(line);
    return true;
  }
  // Check the whole line first, so a fault uses none of it: each character
  // as the keys before it make it, a pick taken to commit them.
  std::u16string keys = stale_ ? std::u16string() : engine_->keys();
  for (size_t i = 0; i < line.size(); i++) {
    const unsigned char c = (unsigned char)line[i];
    // The engine has not seen these keys yet, so the address test runs on the local copy, which
    // grows and shrinks as the line would make it.
    switch (classify(keys, KQEngineSession::isAddress(keys), c)) {
      case Use::Refused: refuse(i, c); return true;
      case Use::Key:
        // Stops growing at the engine's limit, so the copy does not run ahead of what the engine
        // can hold.
        if (keys.size() < engine_->maxKeys()) keys += (char16_t)c;
        break;
      case Use::Pick: keys.clear(); break;
      case Use::Command:
        if (isDelete(c) && !keys.empty()) keys.pop_back();
        break;
    }
  }

  for (size_t i = 0; i < line.size(); i++) {
    const unsigned char c = (unsigned char)line[i];
    // While a list is shown the digits belong to it and do not reach classify. A pick can bring up
    // a new list, so "12" can commit an item and then one that follows it.
    if (associations_ && c >= '1' && c <= '9') {
      pickAssociation((u16)(c - '1'));
      continue;
    }
    associations_ = 0;  // anything else starts new input
    settle();
    // This time the engine's real keys and mode decide, which is why settle has to run first.
    const Use use = classify(engine_->keys(), engine_->inUrlMode(), c);
    if (use == Use::Key) {
      if (!typeKey(line, i)) break;
    } else if (use == Use::Pick) {
      pick(c == ' ' ? 0 : (u16)(c - '1'));
    } else if (use == Use::Refused) {
      // The check above took each pick to commit everything. If a pick fixed only a part, keys
      // remain and a later character can read differently, so a refusal is still possible here,
      // after the start of the line has been used.
      refuse(i, c, true);
      return true;
    } else {
      editOrPage(c);
    }
  }
  show();
  return true;
}

// Returns 0 for a character that is no stroke. By letter, '0' is a key only on an empty input and
// comes back as the character '0', which is not zero; empty has no effect when digits are the
// strokes.
u16 KQConvertSession::strokeKey(unsigned char c, bool empty) const {
  if (digits_) return KQStrokeKeys::fromDigit(c);
  if (c == '0') return empty ? '0' : 0;
  return KQStrokeKeys::fromLetter(c);
}

int KQConvertSession::strokePick(unsigned char c) const {
  if (c == ' ') return 0;
  if (digits_) return c >= 'a' && c < 'a' + pageSize_ ? c - 'a' : -1;
  return c >= '1' && c <= '9' ? c - '1' : -1;
}

void KQConvertSession::pickComponent(u16 number) {
  // Numbers count from 1. Refusing 0 here matters because 0 - 1 cast to u16 would be 65535.
  if (number == 0 || number > engine_->componentCount()) {
    fprintf(err_, "no component %u\n", number);
    return;
  }
  if (engine_->pickComponent((u16)(number - 1))) changedInput();
}

void KQConvertSession::handleStrokeLine(const std::string &line) {
  // Checked whole first, so a fault uses none of the line.
  for (size_t i = 0; i < line.size(); i++) {
    const unsigned char c = (unsigned char)line[i];
    if (c == '/') {
      if (i + 1 >= line.size() || !isdigit((unsigned char)line[i + 1])) {
        fprintf(err_, "column %zu: / wants a component number\n", i + 1);
        show();
        return;
      }
      while (i + 1 < line.size() && isdigit((unsigned char)line[i + 1])) i++;
      continue;
    }
    // Passing true lets '0' through at any place, since the key count at that point is not known
    // yet. In the second loop a '0' by letter amid strokes is neither key nor pick, and editOrPage
    // ignores it.
    if (strokeKey(c, true) || strokePick(c) >= 0 || c == '-' || c == '=' || isDelete(c)) continue;
    refuse(i, c);
    return;
  }
  for (size_t i = 0; i < line.size(); i++) {
    const unsigned char c = (unsigned char)line[i];
    const int onPage = strokePick(c);
    // A space is left out, so it does not take the first association but ends the list like any
    // other character.
    if (associations_ && onPage >= 0 && c != ' ') {
      pickAssociation((u16)onPage);
      continue;
    }
    if (associations_) {
      // Anything else starts new input, the key with it.
      associations_ = 0;
      engine_->reset();
    }
    if (c == '/') {
      u32 n = 0;
      while (i + 1 < line.size() && isdigit((unsigned char)line[i + 1]) && n < 10000) n = n * 10 + (line[++i] - '0');
      // The loop can leave n as high as 99999. Without the cap the cast would wrap that to 34463
      // and might name a real component.
      pickComponent((u16)(n > 0xFFFF ? 0xFFFF : n));
    } else if (const u16 k = strokeKey(c, engine_->keyCount() == 0)) {
      if (!typeKey(line, i, k)) break;
    } else if (onPage >= 0) {
      pick((u16)onPage);
    } else {
      editOrPage(c);
    }
  }
  show();
}

void KQConvertSession::showComponents() {
  const u16 n = engine_->componentCount();
  if (n == 0) return;
  fprintf(out_, "  components:");
  // Printed from 1, the same number that pickComponent expects after the slash.
  for (u16 i = 0; i < n; i++) fprintf(out_, " /%u %s", i + 1, KQToolText::toUtf8(engine_->component(i)).c_str());
  fprintf(out_, "\n");
}

void KQConvertSession::show() {
  if (keyCount() == 0) {
    if (associations_) {
      fprintf(out_, "  then:");
      // Stops at 9 because one character has to pick the item.
      for (u16 i = 0; i < associations_ && i < 9; i++) {
        const std::string label = stroke_ && digits_ ? std::string(1, (char)('a' + i)) : std::to_string(i + 1);
        fprintf(out_, " %s.%s", label.c_str(), KQToolText::toUtf8(engine_->association(i)).c_str());
      }
      fprintf(out_, "\n");
    }
    fprintf(out_, "> %s\n", committed_.c_str());
    fflush(out_);
    return;
  }
  const u16 first = (u16)(page_ * pageSize_);
  // One candidate beyond the page is requested so that the line below can tell whether to offer "=
  // more": on the second page of 5, first is 5 and 11 are asked for.
  const u16 total = engine_->prepare((u16)(first + pageSize_ + 1));
  u8 caret = 0;
  // If the list is shorter than the page's start, the composition for candidate 0 is shown
  // instead.
  const std::u16string comp = engine_->composition(first < total ? first : 0, &caret);
  const std::string before = KQToolText::toUtf8(comp.substr(0, caret));
  const std::string after = KQToolText::toUtf8(comp.substr(caret));
  fprintf(out_, "  %s|%s\n  ", before.c_str(), after.c_str());
  if (total == 0) fprintf(out_, "(no candidates)");
  // Where digits are typed as keys the labels are letters, matching what strokePick and
  // handleVLine accept. Labels start again on each page.
  const bool vMode = stroke_ ? digits_ : engine_->inVMode();
  for (u16 i = first; i < total && i < first + pageSize_; i++) {
    const std::string label = vMode ? std::string(1, (char)('a' + i - first)) : std::to_string(i - first + 1);
    fprintf(out_, "%s.%s ", label.c_str(), KQToolText::toUtf8(engine_->phrase(i)).c_str());
  }
  // No paging hint is given here, because in an address the paging characters are typed as keys.
  if (!stroke_ && engine_->inUrlMode()) {
    fprintf(out_, " [address: space picks 1, an empty line commits the keys]\n");
    fflush(out_);
    return;
  }
  fprintf(out_, " [page %u%s%s]\n", page_ + 1, page_ ? (engine_->english() ? ", [ back" : ", - back") : "",
          total > first + pageSize_ ? ", = more" : "");
  if (stroke_) showComponents();
  fflush(out_);
}

int KQConvertSession::run(FILE *in) {
  KQLineReader reader(in, kMaxLineBytes);
  std::string line;
  for (;;) {
    KQLineReader::Result r = reader.next(&line);
    // The end of input and a read error both leave the loop and go on to the final save.
    if (r == KQLineReader::Result::End || r == KQLineReader::Result::Error) break;
    if (r == KQLineReader::Result::TooLong) {
      fprintf(err_, "line %lu is longer than %zu bytes and was not used; the engine takes at most %u keys\n",
              reader.lineNumber(), kMaxLineBytes, engine_->maxKeys());
      // The composition stays as it was, so the next line carries on from it.
      continue;
    }
    if (!handleLine(line)) break;
  }
  // Unfinished keys are dropped, not committed, before the last save.
  engine_->reset();
  return save() ? 0 : 1;
}
