// The about window's controls as the model leaves them: what the view shows.
// The view reads it on every change and never writes it.
#pragma once

#include <string>

struct KQAboutWindowState {
  bool windowVisible = false;   // window: shown (interactive) or hidden (service)
  std::string versionText;      // versionTextField
  std::string resultText;       // checkResultText
  bool resultVisible = false;
  bool checkRunning = false;    // checkIndicator: spinning (shown) or stopped (hidden)
  bool downloadVisible = false; // downloadIndicator, a bar from 0 to 100
  bool downloadRunning = false;
  double downloadValue = 0;
  bool installVisible = false;  // installNowBtn

  bool operator==(const KQAboutWindowState &) const = default;
};
