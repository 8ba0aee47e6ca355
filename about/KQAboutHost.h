// What the about program's model asks of the program around it: the real
// window and application in KQInputAbout, a recorder in tests.
#pragma once

class KQAboutHost {
 public:
  virtual ~KQAboutHost() = default;
  // The window state changed; read it again.
  virtual void stateChanged() = 0;
  // Bring the program to the front, the window (when shown) as key window.
  virtual void orderFront() = 0;
  // Quit once the current event is handled.
  virtual void terminate() = 0;
};
