// What every pane and sheet of the program shares: the change step that
// writes the preference file and the host that runs sheets.
#pragma once

class KQPrefChangeStep;
class KQPrefSheetHost;

struct KQPrefContext {
  KQPrefChangeStep &changeStep;
  KQPrefSheetHost &sheets;
};
