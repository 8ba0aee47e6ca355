// The web and mail address files kqinput learns into (Dict/KQInputUrl_v1.mvdic
// and Dict/KQInputEmail_v1.mvdic): clearing them through the dictionary
// manager drops every learned address and keeps the shipped ones. Each file
// is read and written back under the lock kqinput's saves take, so that
// neither program's write is lost; a save of kqinput's that came in between
// is read and cleared again.
#pragma once

#include <string>
#include <vector>

namespace KQPrefAddressFiles {

inline constexpr const char *kUrlFileName = "KQInputUrl_v1.mvdic";
inline constexpr const char *kEmailFileName = "KQInputEmail_v1.mvdic";

// A file left as it was, and why, as the user is told.
struct Failure {
  std::string path, why;
};

// Clears both files of dictFolder (temporaries in tempFolder). A missing
// file has nothing learned. The failures; none when both are clear.
std::vector<Failure> clearLearned(const std::string &dictFolder, const std::string &tempFolder);

}  // namespace KQPrefAddressFiles
