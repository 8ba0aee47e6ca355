/*
** KQConvertSession: the interactive conversion session over one engine.
** It reads lines of keys and commands, types the keys into the engine,
** shows the composition and the current page of candidates after each line,
** picks, pages and commits, and keeps the learned user dictionary in its
** file (through KQUserDictFile, temporary file and rename).
**
** Under the English method the keys are letters and ' - . @, and '['
** pages back.
**
** Line-based so that it works the same in a terminal and on a pipe. Every
** line is checked before anything of it is used; nothing a user types can
** stop the session except :quit and the end of input.
*/
#ifndef KQCONVERTSESSION_H
#define KQCONVERTSESSION_H

#include <stdio.h>

#include <string>

#include "KQDictFiles.h"
#include "KQEngineSession.h"
#include "KQUserDictFile.h"

class KQConvertSession {
 public:
  // Lines longer than this are refused unread.
  static constexpr size_t kMaxLineBytes = 4096;
  // Complete commits between two saves of the user dictionary.
  static constexpr unsigned kSaveEvery = 10;

  // engine: open, non-owning. user: may be null (nothing persists).
  KQConvertSession(KQEngineSession *engine, KQUserDictFile *user, u16 pageSize, FILE *out, FILE *err);

  // The dictionary files the engine learns into besides the user
  // dictionary (non-owning, may be null); saved with it.
  void setDictFiles(KQDictFiles *files) { files_ = files; }

  // Runs until :quit or the end of input, then saves. 0, or 1 when the
  // user dictionary could not be saved at the end.
  int run(FILE *in);
  // One line; false after :quit.
  bool handleLine(const std::string &line);
  // Saves the user dictionary when it changed; false with a message when
  // that failed.
  bool save();

  // After each complete commit, list the associations; a digit picks one.
  void setAssociate(bool on) { associate_ = on; }
  // Lines of strokes for the stroke method (KQStrokeKeys): by letter, and
  // digits pick; with digits, the digits are strokes and a b c ... pick.
  void setStroke(bool digits) {
    stroke_ = true;
    digits_ = digits;
  }

  static void printHelp(FILE *out, bool english = false);
  const std::string &committed() const { return committed_; }

 private:
  // How a character of a line is read after the given keys: a key, a pick,
  // another command, or refused. In an address every printable character
  // is a key and space picks; '@' while composing, '.' after www, mail,
  // tv, video or news and ':' after http are keys, as the input method
  // reads them.
  enum class Use { Key, Pick, Command, Refused };
  Use classify(const std::u16string &keys, bool address, unsigned char c) const;
  bool isCommand(unsigned char c) const;
  bool isPageBack(unsigned char c) const;
  void refuse(size_t column, unsigned char c, bool rest = false);
  void commitComposition();
  // Types line[at], or key when given; false (with a message) when the
  // engine holds no more keys.
  bool typeKey(const std::string &line, size_t at, u16 key = 0);
  // Backspace and the page keys (- and =).
  void editOrPage(unsigned char c);
  void deleteKey();
  void nextPage();
  bool isVLine(const std::string &line);
  void handleVLine(const std::string &line);
  void pick(u16 onPage);
  void pickAssociation(u16 onList);
  void commitText(const std::u16string &text);
  // A line of strokes: keys, picks, pages, deletes and /N component picks.
  void handleStrokeLine(const std::string &line);
  u16 strokeKey(unsigned char c, bool empty) const;
  int strokePick(unsigned char c) const;  // the place on the page, -1 for none
  void pickComponent(u16 number);
  void show();
  void showComponents();
  void changedInput();
  // The keys that are input: none while a commit's keys await new input.
  u16 keyCount();
  // Drops a commit's keys before new input.
  void settle();

  KQEngineSession *engine_;
  KQUserDictFile *user_;
  KQDictFiles *files_ = nullptr;
  u16 pageSize_;
  FILE *out_;
  FILE *err_;
  u16 page_ = 0;           // current page, from 0
  bool associate_ = false; // associations after a complete commit
  bool stroke_ = false;    // lines of strokes
  bool digits_ = false;    // strokes by digit, picks by letter
  u16 associations_ = 0;   // associations listed; a digit picks one
  bool stale_ = false;     // the engine still holds the keys of the last commit
  unsigned unsaved_ = 0;   // complete commits since the last save
  std::string committed_;  // all committed text of this session
};

#endif
