// The system's notifications: their names, payload keys and the change bits
// of the preference notification. The texts are the names themselves, as
// every program of the system (and any older peer) uses them.
#pragma once

#define KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME "KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME"
#define KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME "KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME"
#define KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME "KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME"
// Inside the input method only (the local centre).
#define KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME "KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME"

// Payload keys.
#define KQ_PREF_FLAG_KEY "KQ_Pref_Flag"                   // integer: the change bits below
#define KQ_SWITCH_LANGUAGE_KEY "KQ_Switch_Language_key"   // integer: 0 Chinese, 1 English
#define KQ_RUN_MODE_KEY "KQ_Run_Mode_Key"                 // integer: 0 interactive, 1 service

// Change bits of KQ_Pref_Flag: the key groups a reader reloads.
enum : int64_t {
  KQ_PREF_FLAG_KEYS = 1,        // keys and behaviour
  KQ_PREF_FLAG_DICTIONARIES = 2,
  KQ_PREF_FLAG_APPEARANCE = 4,
  KQ_PREF_FLAG_ENGINE = 8,      // engine options
};
