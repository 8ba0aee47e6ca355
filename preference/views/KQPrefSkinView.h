// The skin pane's widgets: the plan pop-up with new, edit and delete, the
// preview, the candidates per page and the font with its button. The font
// button opens a (non-native) font dialog on the pane's font.
#pragma once

#include <QWidget>

class KQPrefSkinViewController;

class KQPrefSkinView : public QWidget {
 public:
  KQPrefSkinView(KQPrefSkinViewController &controller, QWidget *parent);
};
