// The preference store: every user setting of the three programs in one
// property-list file, KQInputUserPreference.plist in the support folder,
// and a built-in default for every key that has one. One store per runtime
// (made under a class-wide lock on first use); readers and writers reach it
// through the two shared accessors. The four operations run under the
// store's lock, so any thread may use it. Between programs nothing is
// locked: each save writes the saving program's whole dictionary, so the
// last save wins, key by key.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/KQPrefKeys.h"
#include "platform/core/Plist.h"

class IKQPreferenceConsumer {
 public:
  virtual ~IKQPreferenceConsumer() = default;
  virtual bool updatePreference() = 0;
  // The user's value, else the default, else none; a copy the caller keeps.
  virtual std::optional<kq::plat::plist::Value> valueByKey(std::string_view key) = 0;
  std::optional<kq::plat::plist::Value> valueByKey(KQPrefKey key) { return valueByKey(KQPrefName(key)); }
};

class IKQPreferenceProductor {
 public:
  virtual ~IKQPreferenceProductor() = default;
  virtual bool updatePreference() = 0;
  virtual bool savePreference() = 0;
  virtual std::optional<kq::plat::plist::Value> valueByKey(std::string_view key) = 0;
  // Memory only until savePreference. A null value or an empty key changes
  // nothing.
  virtual void setValueByKey(const kq::plat::plist::Value *value, std::string_view key) = 0;
  void setValueByKey(const kq::plat::plist::Value &value, std::string_view key) { setValueByKey(&value, key); }
  std::optional<kq::plat::plist::Value> valueByKey(KQPrefKey key) { return valueByKey(KQPrefName(key)); }
  void setValueByKey(const kq::plat::plist::Value &value, KQPrefKey key) {
    setValueByKey(&value, KQPrefName(key));
  }
  // The file there did not load at the last read (its defaults serve); the
  // next save keeps it aside as .plist.bad.
  virtual bool fileDidNotLoad() { return false; }
};

class KQPreference final : public IKQPreferenceConsumer, public IKQPreferenceProductor {
 public:
  static constexpr const char *kFileName = "KQInputUserPreference.plist";
  static constexpr size_t kMaxFileBytes = 4u << 20;

  static IKQPreferenceProductor *sharedPreferenceProductor();
  static IKQPreferenceConsumer *sharedPreferenceConsumer();
  // The runtime's store when none exists yet; a second construction gives
  // no object.
  static std::shared_ptr<KQPreference> construct();

  KQPreference(const KQPreference &) = delete;
  KQPreference &operator=(const KQPreference &) = delete;

  bool updatePreference() override;
  // Creates the folders, then writes the whole user dictionary (an empty one
  // too) through a temporary file. A file that was there but did not load
  // is first kept aside as KQInputUserPreference.plist.bad. False only when
  // the write fails.
  bool savePreference() override;
  std::optional<kq::plat::plist::Value> valueByKey(std::string_view key) override;
  std::optional<kq::plat::plist::Value> valueByKey(KQPrefKey key) { return valueByKey(KQPrefName(key)); }
  void setValueByKey(const kq::plat::plist::Value *value, std::string_view key) override;
  using IKQPreferenceProductor::setValueByKey;
  bool fileDidNotLoad() override;

  std::string path() const { return path_; }
  const kq::plat::plist::Dict &defaults() const { return defaults_; }

 private:
  struct Token {};

 public:
  explicit KQPreference(Token);

 private:
  static std::shared_ptr<KQPreference> shared();
  void loadLocked();
  void loadDefaultPref();

  std::mutex mutex_;  // around the four operations
  std::string folder_, path_;
  kq::plat::plist::Dict user_;      // the file's dictionary plus unsaved sets
  kq::plat::plist::Dict defaults_;  // built once, never changed
  bool keepAside_ = false;          // the file there did not load
};

// A preference value as an integer, the one rule every reader uses: an
// integer as it is; a boolean 0 or 1; a real truncated toward 0 and clamped;
// a string's leading spaces, optional sign and leading decimal digits
// (clamped), else 0; anything else, or none, 0.
int64_t KQPrefIntegerValue(const std::optional<kq::plat::plist::Value> &value);
