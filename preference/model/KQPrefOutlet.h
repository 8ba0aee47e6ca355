// One control of a pane or sheet as its controller holds it: the state the
// actions read and write and what the view shows, never the widget. A view
// finds its widget by the outlet's name (the widget's object name), so the
// names are the ones the controllers and the test scripts use.
#pragma once

#include <string>
#include <vector>

struct KQPrefOutlet {
  enum class Kind : unsigned char {
    Radio,   // state 1 on; one of a pair that stores one integer
    Check,   // state 1 on
    PopUp,   // items, selection
    Button,  // a push button: its action only
    Table,   // rows are the controller's; selection is the selected row
    Text,    // a line of text the controller sets
    Slider,  // state is its value
  };

  std::string name;
  Kind kind = Kind::Button;
  std::string action;  // sent when the user acts on it; empty: none
  int state = 0;
  bool enabled = true;
  std::string title;
  std::vector<std::string> items;
  int selection = -1;  // -1: none
};
