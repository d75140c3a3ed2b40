// The help screens of the validation key menu and the nuisance menu; each waits for Enter.
#pragma once

void ValidationHelp();
void NuisanceHelp();
