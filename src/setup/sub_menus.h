// The three sub-menus of the main menu and the view of the modem strings. Each clears the
// screen, shows its items with their values, reads one key, acts on it and redraws, until ESC
// returns to the main menu. They change the record in memory only; the main menu saves.
#pragma once

#include "common/config_record.h"

// [A]: the validation keys for adults, kids and long-distance callers, and the adult age.
void ValidationKeyMenu(ConfigRecord& config);
// [O]: the modem command strings and the dialer's timings.
void ModemMenu(ConfigRecord& config);
// [Z]: nuisance-number tracking.
void NuisanceMenu(ConfigRecord& config);
// The modem menu's [V]: the five command strings on one screen, until Enter or Q.
void ViewModemStrings(const ConfigRecord& config);
