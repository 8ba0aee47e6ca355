// KQCateDictItem: one category dictionary the download host offers, as its
// list entry gave it. Items are shared between the pane's rows, the tree and
// the downloads; a download only reads the fields the list set, and the pane
// alone changes dPercent and nState, on the main thread.
#pragma once

#include <string>

struct KQCateDictItem {
  enum State { kNotInstalled = 0, kInstalled = 1, kDownloading = 2 };

  std::string pName;      // "name"
  std::string pType;      // "cate" from after its first backslash
  std::string pCount;     // "phraseCount"
  std::string pDate;      // "createDate"
  std::string pFileType;  // "type"; kept, not used
  std::string pURL;       // the package's address, empty when "url" is missing or refused
  std::string pGUID;      // "id": the installed file's name and the CateDict GUID
  std::string pVersion;   // "version"
  double dPercent = 0;    // download progress, 0 to 100
  int nState = kNotInstalled;

  // Whether a download may start: an address, and an id fit to name a file.
  bool isDownloadable() const;
};
